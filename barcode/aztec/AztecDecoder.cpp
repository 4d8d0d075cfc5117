/*
 * Decodes a sampled Aztec module grid in stages: the layers become one bit row, the row is cut
 * into codewords and corrected, and the remaining data bits drive a character-mode state machine
 * that builds text and byte segments. readLayerBits walks its coordinates without gaps, so a
 * reference grid has to be removed first. correctCodewords packs its output to the front, and
 * decodeText needs the codeword size and stuffed-bit count of that same call to know where the
 * data ends. Bad geometry or uncorrectable codewords give a failure, while text decoding just
 * stops early.
 */
#include "barcode/aztec/AztecDecoder.h"

#include "barcode/aztec/AztecLayout.h"
#include "barcode/common/GaloisField.h"
#include "barcode/common/ReedSolomonCorrector.h"

#include <string>
#include <string_view>
#include <vector>

namespace qzx::barcode {
namespace {

// Binary has no character table: it is entered by a binary shift, after which decodeText reads
// whole bytes.
enum class Mode { Upper, Lower, Mixed, Punct, Digit, Binary };

// Character tables by code. Latches and shifts are control entries:
// "CTRL_" + target mode letter + L (latch) or S (shift).
constexpr std::string_view kUpper[32] = {
    "CTRL_PS", " ", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N",
    "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "CTRL_LL", "CTRL_ML", "CTRL_DL", "CTRL_BS"};
// Code 28 is a one-character shift to Upper here, while in kUpper it latches Lower. A lasting
// return to Upper goes through Mixed or Digit.
constexpr std::string_view kLower[32] = {
    "CTRL_PS", " ", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",
    "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "CTRL_US", "CTRL_ML", "CTRL_DL", "CTRL_BS"};
constexpr std::string_view kMixed[32] = {
    "CTRL_PS", " ", "\x01", "\x02", "\x03", "\x04", "\x05", "\x06", "\x07", "\x08", "\x09", "\x0A", "\x0B",
    "\x0C", "\x0D", "\x1B", "\x1C", "\x1D", "\x1E", "\x1F", "@", "\\", "^", "_", "`", "|", "~", "\x7F",
    "CTRL_LL", "CTRL_UL", "CTRL_PL", "CTRL_BS"};
// Entry 0 is empty because code 0 is FLG(n), which decodeText handles before it would emit the
// entry. Codes 2 to 5 each yield two characters.
constexpr std::string_view kPunct[32] = {
    "", "\r", "\r\n", ". ", ", ", ": ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*",
    "+", ",", "-", ".", "/", ":", ";", "<", "=", ">", "?", "[", "]", "{", "}", "CTRL_UL"};
// Sixteen entries, since Digit codes are four bits long; digit d has code d + 2.
constexpr std::string_view kDigit[16] = {"CTRL_PS", " ", "0", "1", "2", "3", "4", "5",
                                         "6", "7", "8", "9", ",", ".", "CTRL_UL", "CTRL_US"};

std::string_view entryFor(Mode mode, uint32_t code) {
    switch (mode) {
        case Mode::Upper: return kUpper[code & 31];
        case Mode::Lower: return kLower[code & 31];
        case Mode::Mixed: return kMixed[code & 31];
        case Mode::Punct: return kPunct[code & 31];
        case Mode::Digit: return kDigit[code & 15];
        case Mode::Binary: break;
    }
    return {};
}

Mode modeFromLetter(char letter) {
    switch (letter) {
        case 'B': return Mode::Binary;
        case 'D': return Mode::Digit;
        case 'L': return Mode::Lower;
        case 'M': return Mode::Mixed;
        case 'P': return Mode::Punct;
        default: return Mode::Upper;
    }
}

// Each codeword is one field element, so the field must match the codeword width: 6-bit words run
// from 0 to 63.
const GaloisField& fieldFor(int32_t codewordSize) {
    switch (codewordSize) {
        case 6: return GaloisField::aztecData6();
        case 8: return GaloisField::aztecData8();
        case 10: return GaloisField::aztecData10();
        default: return GaloisField::aztecData12();
    }
}

}  // namespace

// Shifts each bit in from the right, so bits 1, 0, 1 give 1, 2, 5. More than 32 bits would push
// the first ones out.
uint32_t AztecDecoder::readCode(const BitRow& bits, uint64_t start, int32_t n) noexcept {
    uint32_t value = 0;
    for (int32_t i = 0; i < n; ++i) value = (value << 1) | (bits.get(start + static_cast<uint64_t>(i)) ? 1u : 0u);
    return value;
}

Result<CountedHandle<BitGrid>> AztecDecoder::removeReferenceGrid(const BitGrid& grid) const {
    const int64_t width = static_cast<int64_t>(grid.width());
    const int64_t height = static_cast<int64_t>(grid.height());
    if (width < 1 || height < 1) return kFailure;
    // Lines lie symmetrically around the centre one, so their number is odd, which the | 1
    // ensures. Width 37 gives 36 >> 4 = 2, then 3: columns 2, 18 and 34 around centre 18.
    const int64_t lines = ((width - 1) >> 4) | 1;
    if (lines >= width || lines >= height) return kFailure;
    // The centre comes from the width but is tested against rows too, which fits a square grid.
    const int64_t centre = width / 2;
    auto kept = [&](int64_t i) { return (centre - i) % 16 != 0; };
    auto result = makeCounted<BitGrid>(static_cast<uint64_t>(width - lines), static_cast<uint64_t>(height - lines));
    int64_t ny = 0;
    for (int64_t y = 0; y < height; ++y) {
        if (!kept(y)) continue;
        int64_t nx = 0;
        for (int64_t x = 0; x < width; ++x) {
            if (!kept(x)) continue;
            if (grid.get(x, y)) result->set(nx, ny);
            ++nx;
        }
        ++ny;
    }
    return result;
}

Result<CountedHandle<BitRow>> AztecDecoder::readLayerBits(const BitGrid& grid, bool compact, int32_t layers) {
    if (!AztecLayout::isValid(compact, layers)) return kFailure;
    codewordCount_ = AztecLayout::codewordCount(compact, layers);
    const int64_t totalBits = AztecLayout::totalBits(compact, layers);
    auto bits = makeCounted<BitRow>(static_cast<uint64_t>(totalBits));
    // s is the side of the square still to be read, m its distance from the grid's edge and o the
    // index of the layer's first bit.
    int64_t s = static_cast<int64_t>(grid.height());
    int64_t m = 0;
    int64_t o = 0;
    auto put = [&](int64_t index, int64_t x, int64_t y) {
        if (index >= 0 && grid.get(x, y)) bits->set(static_cast<uint64_t>(index));
    };
    // Each side is a strip two modules wide and s - 2 long, leaving the corner to the next side.
    // The order is left side downwards, bottom rightwards, right side upwards, top leftwards. With
    // s = 15 a side has 26 bits, so the sides start at o, o + 26, o + 52 and o + 78.
    for (int32_t layer = 0; layer < layers && s > 2; ++layer) {
        for (int64_t i = 0; i <= 2 * s - 5; ++i) {
            const int64_t f = i % 2;
            put(o + i, m + f, m + i / 2);
            put(o + 2 * s - 4 + i, m + i / 2, m + s - 1 - f);
        }
        for (int64_t j = 0; j <= 2 * s - 5; ++j) {
            const int64_t f = j % 2;
            // Falls by one per pair of bits: with s = 15, j = 0 and 1 give 14, j = 2 and 3 give
            // 13, and j = 25 gives 2.
            const int64_t k = (2 * s + 1 - j) / 2 - 1;
            put(o + 4 * s - 8 + j, m + s - 1 - f, m + k);
            put(o + 6 * s - 12 + j, m + k, m + f);
        }
        // A layer takes two modules from every edge, hence 4 off the side, and holds 8s - 16 bits,
        // 104 for s = 15. o must be advanced before s shrinks.
        m += 2;
        o += 8 * s - 16;
        s -= 4;
    }
    return bits;
}

Result<CountedHandle<BitRow>> AztecDecoder::correctCodewords(const BitRow& bits, bool compact, int32_t layers,
                                                             int32_t dataBlocks) {
    if (!AztecLayout::isValid(compact, layers)) return kFailure;
    const int32_t size = AztecLayout::codewordSize(layers);
    const int32_t count = AztecLayout::codewordCount(compact, layers);
    // Set before the steps that can still fail, whereas stuffedBitCount_ changes only after a
    // successful correction; after a failure the two may describe different symbols.
    codewordSize_ = size;
    if (dataBlocks < 1 || dataBlocks > count) return kFailure;
    // Bits that do not fill a codeword come first and are skipped: 104 bits holding 17 codewords
    // of 6 bits start at bit 2.
    const int64_t offset = AztecLayout::totalBits(compact, layers) - static_cast<int64_t>(size) * count;

    std::vector<int32_t> codewords(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        codewords[static_cast<size_t>(i)] =
            static_cast<int32_t>(readCode(bits, static_cast<uint64_t>(offset + static_cast<int64_t>(i) * size), size));
    }
    const ReedSolomonCorrector corrector(fieldFor(size));
    const Result<void> corrected = corrector.decode(codewords, count - dataBlocks);
    if (!corrected) return corrected.failure();

    // A data codeword whose first size - 1 bits are equal carries a stuffed
    // bit of the other value.
    stuffedBitCount_ = 0;
    // Sized as if nothing were stuffed; each dropped bit leaves one unused position at the end.
    auto out = makeCounted<BitRow>(static_cast<uint64_t>(size) * static_cast<uint64_t>(dataBlocks));
    uint64_t position = 0;
    const uint32_t mask = (1u << (size - 1)) - 1;  // the first size - 1 bits, shifted down
    for (int32_t i = 0; i < dataBlocks; ++i) {
        const uint32_t word = static_cast<uint32_t>(codewords[static_cast<size_t>(i)]);
        const uint32_t head = word >> 1;
        if (head == 0 || head == mask) {
            // With 6-bit words, 000001 yields 00000 and 111110 yields 11111, but 000000 and 111111
            // cannot come from stuffing and are rejected.
            if ((word & 1u) == (head & 1u)) return kFailure;  // all bits equal
            for (int32_t b = size - 1; b >= 1; --b) out->set(position++, ((word >> b) & 1u) != 0);
            ++stuffedBitCount_;
        } else {
            for (int32_t b = size - 1; b >= 0; --b) out->set(position++, ((word >> b) & 1u) != 0);
        }
    }
    return out;
}

CountedHandle<SymbolDecodeOutcome> AztecDecoder::decodeText(const BitRow& corrected, int32_t codewordSize,
                                                            int32_t dataBlocks, int32_t stuffedBitCount) const {
    // Ten 6-bit blocks with two stuffed bits end at 58, so the unused tail is not read as codes.
    int64_t end = static_cast<int64_t>(codewordSize) * dataBlocks - stuffedBitCount;
    if (end > static_cast<int64_t>(corrected.size())) end = static_cast<int64_t>(corrected.size());
    int64_t position = 0;
    auto left = [&] { return end - position; };
    auto read = [&](int32_t n) {
        const uint32_t value = readCode(corrected, static_cast<uint64_t>(position), n);
        position += n;
        return value;
    };

    std::string text;
    auto segments = makeCounted<ByteSegments>();
    // The first byte is the segment's marker, so closeSegment drops a segment that holds nothing
    // else.
    std::vector<uint8_t> segment{0};
    bool binarySegment = false;
    auto closeSegment = [&] {
        if (segment.size() > 1) segments->segments.push_back(makeCounted<ByteArray>(segment));
    };
    auto emit = [&](std::string_view bytes) {
        text.append(bytes);
        segment.insert(segment.end(), bytes.begin(), bytes.end());
    };

    Mode mode = Mode::Upper;
    Mode previous = Mode::Upper;
    bool shift = false;
    bool binaryShift = false;
    for (;;) {
        // Runs before the step reads anything, so the bytes it emits land in a segment with the
        // right marker.
        if (!binarySegment && mode == Mode::Binary) {
            closeSegment();
            segment.assign(1, 1);
            binarySegment = true;
        } else if (binarySegment && mode != Mode::Binary) {
            closeSegment();
            segment.assign(1, 0);
            binarySegment = false;
        }
        // Remembers whether this step was itself shifted, because the step may set shift for the
        // next one. After CTRL_PS in Upper, the next step reads one Punct code and then returns to
        // Upper.
        const bool shiftedStep = shift;
        if (!shift) previous = mode;

        if (binaryShift) {
            if (left() < 5) break;
            // Five bits give lengths 1 to 31; zero announces an 11-bit length offset by 31,
            // reaching 2078.
            uint32_t length = read(5);
            if (length == 0) {
                if (left() < 11) break;
                length = read(11) + 31;
            }
            bool complete = true;
            // Bytes already emitted stay in the text when the data runs out inside the run.
            for (uint32_t i = 0; i < length; ++i) {
                if (left() < 8) {
                    complete = false;
                    break;
                }
                const char byte = static_cast<char>(read(8));
                emit(std::string_view(&byte, 1));
            }
            if (!complete) break;
            binaryShift = false;
        } else {
            const int32_t size = mode == Mode::Digit ? 4 : 5;
            if (left() < size) break;
            const uint32_t code = read(size);
            const std::string_view entry = entryFor(mode, code);
            // Character entries are at most two bytes long, so the length and prefix cannot match
            // one.
            if (entry.size() == 7 && entry.substr(0, 5) == "CTRL_") {
                mode = modeFromLetter(entry[5]);
                if (entry[6] == 'S') {
                    shift = true;
                    if (entry[5] == 'B') binaryShift = true;
                }
            } else if (mode == Mode::Punct && code == 0) {
                // FLG(n): n = 0 is FNC1, 1 to 6 the digits of an ECI designator.
                if (left() < 3) break;
                const uint32_t n = read(3);
                if (n == 7) break;  // reserved
                if (n == 0) {
                    emit("\x1D");
                } else {
                    if (left() < 4 * static_cast<int64_t>(n)) break;
                    // Each designator digit takes four bits, so n = 2 skips 8; nothing reaches the
                    // text.
                    read(static_cast<int32_t>(4 * n));
                }
            } else {
                emit(entry);
            }
        }
        if (shiftedStep) {
            mode = previous;
            shift = false;
        }
    }
    // Every exit from the loop lands here, so the segment in progress is kept even when the data
    // broke off.
    closeSegment();

    // Copied in its own statement because the next one moves text away.
    auto raw = makeCounted<ByteArray>(std::vector<uint8_t>(text.begin(), text.end()));
    return makeCounted<SymbolDecodeOutcome>(raw, makeCounted<CountedString>(std::move(text)), segments,
                                            std::string());
}

}  // namespace qzx::barcode
