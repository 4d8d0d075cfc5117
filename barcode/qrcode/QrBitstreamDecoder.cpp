/*
 * Turns the corrected data bytes of a QR symbol into text by reading segment after segment from
 * one bit reader. The decode loop takes a 4-bit mode indicator, handles the modes that only change
 * state or carry a header itself, and passes the others with their character count to a helper.
 * The helpers share a DecoderState, whose text grows in segment order. A failed read or an invalid
 * value in a segment ends the whole decoding with a failure, so no partial text is returned.
 */
#include "barcode/qrcode/QrBitstreamDecoder.h"

#include <string>
#include <vector>

#include "barcode/common/CharacterSet.h"

namespace qzx::barcode {
namespace {

// The position in the table is the mode indicator. The three numbers are widths of the character
// count, one of which countBitsFor() picks by symbol version; a first width of -1 makes decode()
// reject the indicator, and zeros belong to modes for which no count is read.
constexpr QrSegmentMode kModes[14] = {
    {{0, 0, 0}, "TERMINATOR"},      {{10, 12, 14}, "NUMERIC"},
    {{9, 11, 13}, "ALPHANUMERIC"},  {{0, 0, 0}, "STRUCTURED_APPEND"},
    {{8, 16, 16}, "BYTE"},          {{0, 0, 0}, "FNC1_FIRST_POSITION"},
    {{-1, -1, -1}, "INVALID_MODE"}, {{0, 0, 0}, "ECI"},
    {{8, 10, 12}, "KANJI"},         {{0, 0, 0}, "FNC1_SECOND_POSITION"},
    {{-1, -1, -1}, "INVALID_MODE"}, {{-1, -1, -1}, "INVALID_MODE"},
    {{-1, -1, -1}, "INVALID_MODE"}, {{8, 10, 12}, "HANZI"},
};

constexpr std::string_view kAlphanumeric = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
constexpr char kGroupSeparator = 0x1D;

// State carried across segments. The reader is held by reference, so it must outlive this object
// and each helper continues where the last one stopped. Once set, fnc1Seen stays set for the rest
// of the symbol.
struct DecoderState {
    explicit DecoderState(BitReader& r) : reader(r) {}

    BitReader& reader;
    std::string text;
    std::vector<ByteArrayHandle> segments;
    bool fnc1Seen = false;
    const CharacterSetEntry* characterSet = nullptr;
};

Result<void> decodeNumeric(DecoderState& s, uint32_t count) {
    // Every three digits take 10 bits, two 7 and one 4.
    const int64_t needed = 10 * int64_t(count / 3) + (count % 3 == 2 ? 7 : count % 3 == 1 ? 4 : 0);
    if (needed > s.reader.available()) return kFailure;
    s.text.reserve(s.text.size() + count);
    while (count >= 3) {
        const Result<uint32_t> v = s.reader.readBits(10);
        if (!v) return v.failure();
        // Ten bits reach 1023, but three digits end at 999. Smaller values keep their leading
        // zeros: 7 becomes "007".
        if (v.value() >= 1000) return kFailure;
        s.text.push_back(static_cast<char>('0' + v.value() / 100));
        s.text.push_back(static_cast<char>('0' + (v.value() / 10) % 10));
        s.text.push_back(static_cast<char>('0' + v.value() % 10));
        count -= 3;
    }
    if (count == 2) {
        const Result<uint32_t> v = s.reader.readBits(7);
        if (!v) return v.failure();
        if (v.value() >= 100) return kFailure;
        s.text.push_back(static_cast<char>('0' + v.value() / 10));
        s.text.push_back(static_cast<char>('0' + v.value() % 10));
    } else if (count == 1) {
        const Result<uint32_t> v = s.reader.readBits(4);
        if (!v) return v.failure();
        if (v.value() >= 10) return kFailure;
        s.text.push_back(static_cast<char>('0' + v.value()));
    }
    return kSuccess;
}

Result<void> decodeAlphanumeric(DecoderState& s, uint32_t count) {
    const int64_t needed = 11 * int64_t(count / 2) + (count % 2 == 1 ? 6 : 0);
    if (needed > s.reader.available()) return kFailure;
    // Collected apart from s.text, so that the rewriting for FNC1 below touches only this
    // segment's characters.
    std::string segment;
    segment.reserve(count);
    while (count > 1) {
        const Result<uint32_t> v = s.reader.readBits(11);
        if (!v) return v.failure();
        const uint32_t high = v.value() / 45;
        const uint32_t low = v.value() % 45;
        // Eleven bits reach 2047, and 2047 / 45 is 45, one past the last character. The largest
        // valid pair is 44 * 45 + 44 = 2024; low needs no test, being a remainder.
        if (high >= 45) return kFailure;
        segment.push_back(kAlphanumeric[high]);
        segment.push_back(kAlphanumeric[low]);
        count -= 2;
    }
    if (count == 1) {
        const Result<uint32_t> v = s.reader.readBits(6);
        if (!v) return v.failure();
        if (v.value() >= 45) return kFailure;
        segment.push_back(kAlphanumeric[v.value()]);
    }
    if (s.fnc1Seen) {
        // "%%" stands for "%", a single "%" for the group separator.
        std::string rewritten;
        rewritten.reserve(segment.size());
        // After FNC1, "A%%B%C" becomes "A%B", the group separator, then "C". Pairs are taken from
        // the left, so of three percent signs the first two give "%" and the third the separator.
        for (size_t i = 0; i < segment.size(); ++i) {
            if (segment[i] != '%') {
                rewritten.push_back(segment[i]);
            } else if (i + 1 < segment.size() && segment[i + 1] == '%') {
                rewritten.push_back('%');
                ++i;
            } else {
                rewritten.push_back(kGroupSeparator);
            }
        }
        segment = std::move(rewritten);
    }
    s.text += segment;
    return kSuccess;
}

Result<void> decodeByte(DecoderState& s, uint32_t count) {
    if (8 * int64_t(count) > s.reader.available()) return kFailure;
    auto segment = makeByteArray(count);
    for (uint32_t k = 0; k < count; ++k) {
        const Result<uint32_t> v = s.reader.readBits(8);
        if (!v) return v.failure();
        segment->values[k] = static_cast<uint8_t>(v.value());
    }
    // The bytes enter the text unconverted, and are also kept as a segment of their own so that
    // the limits of each byte segment survive.
    s.text.append(segment->values.begin(), segment->values.end());
    s.segments.push_back(std::move(segment));
    return kSuccess;
}

// Two-byte characters packed into 13 bits: value v stands for
// (v / divisor) * 256 + v % divisor plus the offset of its range.
Result<void> decodeDoubleByte(DecoderState& s, uint32_t count, uint32_t divisor, uint32_t split, uint32_t lowOffset,
                              uint32_t highOffset) {
    if (13 * int64_t(count) > s.reader.available()) return kFailure;
    s.text.reserve(s.text.size() + 2 * size_t(count));
    for (uint32_t k = 0; k < count; ++k) {
        const Result<uint32_t> v = s.reader.readBits(13);
        if (!v) return v.failure();
        // With the Kanji arguments, v = 2000 gives 10 and remainder 80, so w = 0x0A50, below the
        // split, and becomes 0x8B90. v = 6000 gives 0x1F30, above the split, and becomes 0xE070.
        // The comparison must use w before an offset is added. The high byte goes out first.
        uint32_t w = (v.value() / divisor) * 256 + v.value() % divisor;
        w += w < split ? lowOffset : highOffset;
        s.text.push_back(static_cast<char>((w >> 8) & 0xFF));
        s.text.push_back(static_cast<char>(w & 0xFF));
    }
    return kSuccess;
}

// The leading bits of the first byte tell the length: 0 means one byte with 7 value bits, 10 two
// bytes with 14, 110 three bytes with 21; 111 fails. For example, 0x81 0x2C gives (1 << 8) | 0x2C
// = 300.
Result<uint32_t> readEciDesignator(BitReader& reader) {
    const Result<uint32_t> first = reader.readBits(8);
    if (!first) return first.failure();
    const uint32_t b = first.value();
    if ((b & 0x80) == 0) return b;
    uint32_t value;
    if ((b & 0xC0) == 0x80) {
        const Result<uint32_t> next = reader.readBits(8);
        if (!next) return next.failure();
        value = ((b & 0x3F) << 8) | next.value();
    } else if ((b & 0xE0) == 0xC0) {
        const Result<uint32_t> next = reader.readBits(16);
        if (!next) return next.failure();
        value = ((b & 0x1F) << 16) | next.value();
    } else {
        return kFailure;
    }
    if (value >= 900) return kFailure;
    return value;
}

}  // namespace

const QrSegmentMode* QrSegmentMode::forIndicator(uint32_t indicator) noexcept {
    // Four bits can also give 14 and 15, which have no entry; the caller must handle the null
    // pointer.
    return indicator < 14 ? &kModes[indicator] : nullptr;
}

Result<CountedHandle<SymbolDecodeOutcome>> QrBitstreamDecoder::decode(const ByteArrayHandle& bytes, int32_t version,
                                                                      const QrEcLevel& level) {
    BitReader reader(bytes ? bytes : makeByteArray());
    DecoderState s(reader);

    // Fewer than four bits left cannot hold another indicator, so data may also end without a
    // terminator.
    while (reader.available() >= 4) {
        const Result<uint32_t> indicator = reader.readBits(4);
        if (!indicator) return indicator.failure();
        const QrSegmentMode* mode = QrSegmentMode::forIndicator(indicator.value());
        if (mode == nullptr || mode->countBits[0] < 0) return kFailure;

        const uint32_t kind = indicator.value();
        if (kind == QrSegmentMode::kTerminator) break;
        if (kind == QrSegmentMode::kStructuredAppend) {
            // Read only to move past the 16 header bits; otherwise they would be taken for the
            // next indicator.
            const Result<uint32_t> header = reader.readBits(16);
            if (!header) return header.failure();
            continue;
        }
        if (kind == QrSegmentMode::kFnc1First || kind == QrSegmentMode::kFnc1Second) {
            s.fnc1Seen = true;
            continue;
        }
        if (kind == QrSegmentMode::kEci) {
            const Result<uint32_t> value = readEciDesignator(reader);
            if (!value) return value.failure();
            const CharacterSetEntry* entry = CharacterSetRegistry::byValue(value.value());
            // A character set the registry does not know fails the symbol instead of being
            // skipped.
            if (entry == nullptr) return kFailure;
            s.characterSet = entry;
            continue;
        }

        uint32_t subset = 0;
        if (kind == QrSegmentMode::kHanzi) {
            // The subset lies between the indicator and the count, so it has to be read before the
            // count.
            const Result<uint32_t> read = reader.readBits(4);
            if (!read) return read.failure();
            subset = read.value();
        }
        const Result<uint32_t> count = reader.readBits(mode->countBitsFor(version));
        if (!count) return count.failure();

        Result<void> segment = kSuccess;
        switch (kind) {
            case QrSegmentMode::kNumeric:
                segment = decodeNumeric(s, count.value());
                break;
            case QrSegmentMode::kAlphanumeric:
                segment = decodeAlphanumeric(s, count.value());
                break;
            case QrSegmentMode::kByte:
                segment = decodeByte(s, count.value());
                break;
            case QrSegmentMode::kKanji:
                segment = decodeDoubleByte(s, count.value(), 0xC0, 0x1F00, 0x8140, 0xC140);
                break;
            case QrSegmentMode::kHanzi:
                // Only the GB2312 subset is defined; any other cannot be read
                // and must not pass as a shorter text.
                if (subset != kHanziSubsetGb2312) return kFailure;
                segment = decodeDoubleByte(s, count.value(), 0x60, 0x3BF, 0xA1A1, 0xA6A1);
                break;
            default:
                return kFailure;
        }
        if (!segment) return segment.failure();
    }

    // The text is copied here, not moved, because the raw bytes are built from s.text next. They
    // are therefore the decoded characters of all segments, not the input codewords.
    auto text = makeCounted<CountedString>(s.text);
    auto raw = makeCounted<ByteArray>(std::vector<uint8_t>(s.text.begin(), s.text.end()));
    auto segments = makeCounted<ByteSegments>(std::move(s.segments));
    return makeCounted<SymbolDecodeOutcome>(std::move(raw), std::move(text), std::move(segments),
                                            std::string(level.name));
}

}  // namespace qzx::barcode
