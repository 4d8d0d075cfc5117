/*
 * Turns the data codewords of a Data Matrix symbol into a byte string with a state machine over
 * one shared BitReader. decode starts in ASCII mode and runs one segment function per step; it
 * consumes bits, appends to the shared Output and returns the mode to run next. The other modes
 * are latched from ASCII and hand back to it when they end. The loop stops at the pad codeword or
 * when the bits run out, and a failed read or rejected value ends the whole decode without text.
 */
#include "barcode/datamatrix/DataMatrixBitStreamDecoder.h"

#include "barcode/common/BitReader.h"

#include <array>
#include <string>

namespace qzx::barcode {
namespace {

enum class Mode { Pad, Ascii, C40, Text, AnsiX12, Edifact, Base256 };

constexpr char kGroupSeparator = 0x1D;
constexpr char kRecordSeparator = 0x1E;
constexpr char kEndOfTransmission = 0x04;

// Second shift set of C40 and Text: values 0-26.
constexpr char kShift2Set[] = "!\"#$%&'()*+,-./:;<=>?@[\\]^_";
// Third shift set of Text: values 0-31.
constexpr char kTextShift3Set[] = "`ABCDEFGHIJKLMNOPQRSTUVWXYZ{|}~\x7F";

// The segments append to text in turn. trailer is kept apart because the ending of a macro
// codeword belongs after the text of later segments; decode appends it once its loop is over.
struct Output {
    std::string text;
    std::string trailer;
};

void appendByte(std::string& text, int value) { text.push_back(static_cast<char>(value & 0xFF)); }

// Returns after one character, so decode calls it again for the next; digit pairs and most control
// codewords stay inside the loop. That is how the local upperShift lasts from codeword 235 to the
// character it applies to.
Result<Mode> decodeAsciiSegment(BitReader& bits, Output& out) {
    bool upperShift = false;
    do {
        const Result<uint32_t> read = bits.readBits(8);
        if (!read) return read.failure();
        const uint32_t codeword = read.value();
        if (codeword == 0) return kFailure;
        if (codeword <= 128) {
            // Codeword 66 gives 65, 'A'; after an upper shift it gives 193.
            appendByte(out.text, static_cast<int>(codeword) - 1 + (upperShift ? 128 : 0));
            return Mode::Ascii;
        }
        if (codeword == 129) return Mode::Pad;
        if (codeword <= 229) {
            // Codewords 130 to 229 stand for the digit pairs 00 to 99: 135 gives 5, which needs
            // the leading zero, and 142 gives 12.
            const uint32_t value = codeword - 130;
            if (value < 10) out.text.push_back('0');
            out.text += std::to_string(value);
            continue;
        }
        switch (codeword) {
            case 230: return Mode::C40;
            case 231: return Mode::Base256;
            case 238: return Mode::AnsiX12;
            case 239: return Mode::Text;
            case 240: return Mode::Edifact;
            case 232:  // FNC1
                out.text.push_back(kGroupSeparator);
                break;
            case 233: {  // structured append: sequence indicator and two file identification codewords
                const Result<uint32_t> parameters = bits.readBits(24);
                if (!parameters) return parameters.failure();
                break;
            }
            case 234:  // reader programming
                break;
            case 235:
                upperShift = true;
                break;
            case 236:
            case 237:
                out.text += "[)>";
                out.text.push_back(kRecordSeparator);
                out.text += codeword == 236 ? "05" : "06";
                out.text.push_back(kGroupSeparator);
                out.trailer = std::string{kRecordSeparator, kEndOfTransmission};
                break;
            case 241: {  // ECI designator: one to three codewords
                const Result<uint32_t> first = bits.readBits(8);
                if (!first) return first.failure();
                // The first codeword tells how many follow. They must be consumed here, or the
                // loop would read them as ASCII codewords.
                const int extra = first.value() <= 127 ? 0 : first.value() <= 191 ? 1 : 2;
                const Result<uint32_t> rest = bits.readBits(8 * extra);
                if (!rest) return rest.failure();
                break;
            }
            case 254:
                if (bits.available() != 0) return kFailure;
                break;
            default:
                return kFailure;
        }
    } while (bits.available() > 0);
    return Mode::Ascii;
}

// The three values packed in the next codeword pair of a C40, Text or X12
// segment. False when the segment ends first: at a last single codeword
// (which is ASCII) or at the unlatch codeword 254.
Result<bool> readValueTriple(BitReader& bits, std::array<int, 3>& values) {
    // A pair needs 16 bits, so a lone last codeword stays unread for the ASCII function, whereas
    // the unlatch below is consumed.
    if (bits.available() == 8) return false;
    const Result<uint32_t> first = bits.readBits(8);
    if (!first) return first.failure();
    if (first.value() == 254) return false;
    const Result<uint32_t> second = bits.readBits(8);
    if (!second) return second.failure();
    const int packed = static_cast<int>(first.value() * 256 + second.value()) - 1;
    values = {packed / 1600, (packed % 1600) / 40, packed % 40};
    return true;
}

// C40 and Text: three values per codeword pair.
Result<Mode> decodeC40OrTextSegment(BitReader& bits, Output& out, bool text) {
    // shift selects the set for the next value (0 is the basic set). It is declared outside the
    // loop, like upperShift, since a shift may be the last value of one pair and its character the
    // first of the next.
    int shift = 0;
    bool upperShift = false;
    // Adds the pending 128 once and clears the flag, so an upper shift reaches a single character:
    // the values 1, 30, 14 yield 'A' + 128 = 193.
    auto emit = [&](int value) {
        if (upperShift) {
            value += 128;
            upperShift = false;
        }
        appendByte(out.text, value);
    };
    while (bits.available() > 0) {
        std::array<int, 3> values;
        const Result<bool> read = readValueTriple(bits, values);
        if (!read) return read.failure();
        if (!read.value()) return Mode::Ascii;
        for (int value : values) {
            switch (shift) {
                case 0:
                    if (value < 3) {
                        shift = value + 1;
                    } else if (value == 3) {
                        emit(' ');
                    } else if (value < 14) {
                        emit('0' + value - 4);
                    } else if (value < 40) {
                        emit((text ? 'a' : 'A') + value - 14);
                    } else {
                        return kFailure;
                    }
                    break;
                case 1:
                    emit(value);
                    shift = 0;
                    break;
                case 2:
                    if (value < 27) {
                        emit(kShift2Set[value]);
                    } else if (value == 27) {  // FNC1
                        emit(kGroupSeparator);
                    } else if (value == 30) {
                        upperShift = true;
                    } else {
                        return kFailure;
                    }
                    shift = 0;
                    break;
                default:  // shift 3
                    if (!text) {
                        emit(value + 96);
                    } else if (value < 32) {
                        emit(kTextShift3Set[value]);
                    } else {
                        return kFailure;
                    }
                    shift = 0;
                    break;
            }
        }
    }
    return Mode::Ascii;
}

Result<Mode> decodeAnsiX12Segment(BitReader& bits, Output& out) {
    while (bits.available() > 0) {
        std::array<int, 3> values;
        const Result<bool> read = readValueTriple(bits, values);
        if (!read) return read.failure();
        if (!read.value()) return Mode::Ascii;
        for (int value : values) {
            if (value == 0) {
                out.text.push_back('\r');
            } else if (value == 1) {
                out.text.push_back('*');
            } else if (value == 2) {
                out.text.push_back('>');
            } else if (value == 3) {
                out.text.push_back(' ');
            } else if (value < 14) {
                appendByte(out.text, '0' + value - 4);
            } else if (value < 40) {
                appendByte(out.text, 'A' + value - 14);
            } else {
                return kFailure;
            }
        }
    }
    return Mode::Ascii;
}

Result<Mode> decodeEdifactSegment(BitReader& bits, Output& out) {
    while (bits.available() > 0) {
        // One or two codewords left are ASCII, without an unlatch.
        if (bits.available() <= 16) return Mode::Ascii;
        // Four 6-bit values fill exactly three codewords, which is why the group is read only with
        // more than two codewords left.
        for (int i = 0; i < 4; ++i) {
            const Result<uint32_t> read = bits.readBits(6);
            if (!read) return read.failure();
            uint32_t value = read.value();
            if (value == 0x1F) {
                // Unlatch: ASCII resumes at the next codeword boundary.
                const int rest = (8 - bits.bitOffset()) & 7;
                // An unlatch that is the first value of a group ends at bit 6, so 2 bits are
                // skipped; as the fourth it ends on a boundary and 0 are.
                const Result<uint32_t> padding = bits.readBits(rest);
                if (!padding) return padding.failure();
                return Mode::Ascii;
            }
            // Values with bit 0x20 clear belong to the range from 64 up: 0x01 becomes 0x41, 'A',
            // while 0x31 stays '1'.
            if ((value & 0x20) == 0) value |= 0x40;
            appendByte(out.text, static_cast<int>(value));
        }
    }
    return Mode::Ascii;
}

// Base 256 codewords are randomised with their 1-based position.
int unrandomize255(uint32_t codeword, int position) {
    // Position 2 gives 298 % 255 + 1 = 44, so codeword 47 there stands for 3. The mask wraps
    // negative differences: 10 - 44 = -34 becomes 222.
    const int pseudoRandom = ((149 * position) % 255) + 1;
    return (static_cast<int>(codeword) - pseudoRandom) & 0xFF;
}

Result<Mode> decodeBase256Segment(BitReader& bits, Output& out) {
    // Must advance with each codeword read, length codewords included, or the bytes after it come
    // out wrong.
    int position = bits.byteOffset() + 1;
    const Result<uint32_t> first = bits.readBits(8);
    if (!first) return first.failure();
    const int d1 = unrandomize255(first.value(), position++);
    int64_t count;
    // A length of 0 means the rest of the data. From 250 on, a second codeword extends it: 251
    // followed by 20 gives 250 * 2 + 20 = 520 bytes.
    if (d1 == 0) {
        count = bits.available() / 8;
    } else if (d1 < 250) {
        count = d1;
    } else {
        const Result<uint32_t> second = bits.readBits(8);
        if (!second) return second.failure();
        count = 250 * (d1 - 249) + unrandomize255(second.value(), position++);
    }
    if (count * 8 > bits.available()) return kFailure;
    for (int64_t i = 0; i < count; ++i) {
        const Result<uint32_t> read = bits.readBits(8);
        if (!read) return read.failure();
        appendByte(out.text, unrandomize255(read.value(), position++));
    }
    return Mode::Ascii;
}

}  // namespace

// Empty input fails, as the loop body runs once before the remaining bits are checked and the
// ASCII read then finds nothing.
Result<CountedHandle<SymbolDecodeOutcome>> DataMatrixBitStreamDecoder::decode(const ByteArrayHandle& dataBytes) {
    BitReader bits(dataBytes);
    Output out;
    Mode mode = Mode::Ascii;
    do {
        Result<Mode> next = kFailure;
        switch (mode) {
            case Mode::Ascii: next = decodeAsciiSegment(bits, out); break;
            case Mode::C40: next = decodeC40OrTextSegment(bits, out, false); break;
            case Mode::Text: next = decodeC40OrTextSegment(bits, out, true); break;
            case Mode::AnsiX12: next = decodeAnsiX12Segment(bits, out); break;
            case Mode::Edifact: next = decodeEdifactSegment(bits, out); break;
            case Mode::Base256: next = decodeBase256Segment(bits, out); break;
            case Mode::Pad: break;
        }
        if (!next) return next.failure();
        mode = next.value();
    } while (mode != Mode::Pad && bits.available() > 0);
    // Reached from the pad codeword as well as from the end of the bits, so a padded macro symbol
    // gets its trailer too.
    out.text += out.trailer;
    return makeCounted<SymbolDecodeOutcome>(dataBytes ? dataBytes : makeByteArray(),
                                            makeCounted<CountedString>(std::move(out.text)), ByteSegmentsHandle{},
                                            std::string());
}

}  // namespace qzx::barcode
