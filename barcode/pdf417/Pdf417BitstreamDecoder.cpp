/*
 * Turns corrected PDF417 codewords into text and byte segments. The declared length and the
 * codeword range are checked first; then a loop looks at each codeword that is not plain data,
 * switches the compaction mode or skips it, and hands runs of values below 900 to the reader for
 * the current mode. Each reader returns the index where it stopped, and the loop goes on from
 * there. All readers append to one shared output, and the text sub-mode is kept by the loop so
 * that it survives interruptions within a text run.
 */
#include "barcode/pdf417/Pdf417BitstreamDecoder.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qzx::barcode {

namespace {

using D = Pdf417BitstreamDecoder;

constexpr char kMixed[25] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '&', '\r', '\t',
                             ',', ':', '#', '-', '.', '$', '/', '+', '%', '*', '=', '^'};
constexpr char kPunctuation[29] = {';', '<', '>', '@', '[', '\\', ']', '_', '`', '~', '!', '\r', '\t', ',', ':',
                                   '\n', '-', '.', '$', '/', '"', '|', '*', '(', ')', '?', '{', '}', '\''};

bool isEci(int32_t code) { return code >= D::kEciUserDefined && code <= D::kEciCharacterSet; }

/// Number of parameter codewords that follow an ECI designator.
int32_t eciParameters(int32_t code) { return code == D::kEciGeneralPurpose ? 2 : 1; }

/// Collects text and segments: a new segment starts whenever the kind of
/// the appended bytes changes.
class Output {
public:
    void append(uint8_t byte, uint8_t kind) {
        if (!current_ || current_->values[0] != kind) {
            // The first byte of a segment is its kind, so the data starts at index 1. Bytes
            // appended after the push still reach the stored segment, because both handles share
            // one array.
            current_ = makeCounted<ByteArray>(std::vector<uint8_t>{kind});
            segments_->segments.push_back(current_);
        }
        current_->values.push_back(byte);
        text_->text.push_back(static_cast<char>(byte));
    }
    void append(const std::string& s, uint8_t kind) {
        for (const char c : s) append(static_cast<uint8_t>(c), kind);
    }

    CountedHandle<SymbolDecodeOutcome> finish() {
        return makeCounted<SymbolDecodeOutcome>(makeCounted<ByteArray>(std::vector<uint8_t>{0}), text_, segments_,
                                                std::string("-1"));
    }

private:
    CountedHandle<CountedString> text_ = makeCounted<CountedString>();
    ByteSegmentsHandle segments_ = makeCounted<ByteSegments>();
    ByteArrayHandle current_;
};

// The two shift modes last for a single value, after which the mode saved in `prior_` returns.
enum class SubMode { Alpha, Lower, Mixed, Punctuation, AlphaShift, PunctuationShift };

/// The text sub-mode machine; it lives as long as one text compaction run.
class TextState {
public:
    /// One text value (0 .. 29).
    void value(int32_t v, Output& out) {
        switch (mode_) {
            case SubMode::Alpha:
            case SubMode::Lower:
                if (v < 26) return out.append(static_cast<uint8_t>((mode_ == SubMode::Alpha ? 'A' : 'a') + v), 0);
                if (v == 26) return out.append(' ', 0);
                // The same value latches to lower case from Alpha but shifts just one capital from
                // Lower.
                if (v == 27) return mode_ == SubMode::Alpha ? setMode(SubMode::Lower) : shift(SubMode::AlphaShift);
                if (v == 28) return setMode(SubMode::Mixed);
                return shift(SubMode::PunctuationShift);
            case SubMode::Mixed:
                if (v < 25) return out.append(static_cast<uint8_t>(kMixed[v]), 0);
                if (v == 25) return setMode(SubMode::Punctuation);
                if (v == 26) return out.append(' ', 0);
                if (v == 27) return setMode(SubMode::Lower);
                if (v == 28) return setMode(SubMode::Alpha);
                return shift(SubMode::PunctuationShift);
            case SubMode::Punctuation:
                if (v < 29) return out.append(static_cast<uint8_t>(kPunctuation[v]), 0);
                return setMode(SubMode::Alpha);
            case SubMode::AlphaShift:
                // Restored before the value is looked at, so the shift ends even when the value,
                // 27 to 29, prints nothing.
                mode_ = prior_;
                if (v < 26) return out.append(static_cast<uint8_t>('A' + v), 0);
                if (v == 26) return out.append(' ', 0);
                return;
            case SubMode::PunctuationShift:
                mode_ = prior_;
                if (v < 29) return out.append(static_cast<uint8_t>(kPunctuation[v]), 0);
                // Value 29 latches to Alpha here, overriding the mode just restored.
                mode_ = SubMode::Alpha;
                return;
        }
    }
    /// A byte shifted in by 913: emitted, and a pending shift ends.
    void shiftedByte(int32_t byte, Output& out) {
        if (mode_ == SubMode::AlphaShift || mode_ == SubMode::PunctuationShift) mode_ = prior_;
        out.append(static_cast<uint8_t>(byte & 0xFF), 0);
    }

private:
    void setMode(SubMode m) { mode_ = m; }
    void shift(SubMode m) {
        prior_ = mode_;
        mode_ = m;
    }

    SubMode mode_ = SubMode::Alpha;
    SubMode prior_ = SubMode::Alpha;
};

enum class Mode { Text, Byte, ByteSix, Numeric };

class Decoder {
public:
    // Holds a reference, so the vector must outlive the decoder. The first `length` entries must
    // exist and have been range-checked, as decode does.
    Decoder(const std::vector<int32_t>& c, int32_t length) : c_(c), length_(length) {}

    Result<CountedHandle<SymbolDecodeOutcome>> run() {
        // Codeword 0 is the length itself, so data starts at 1, in text mode and the Alpha
        // sub-mode.
        int32_t i = 1;
        Mode mode = Mode::Text;
        TextState text;
        while (i < length_) {
            const int32_t code = c_[static_cast<size_t>(i)];
            if (code == D::kTextLatch) {
                mode = Mode::Text;
                // A text latch resets the sub-mode to Alpha even when text mode is already active.
                text = TextState();
                ++i;
                continue;
            }
            if (code == D::kByteLatch || code == D::kByteLatchSix || code == D::kNumericLatch) {
                mode = code == D::kByteLatch ? Mode::Byte : code == D::kByteLatchSix ? Mode::ByteSix : Mode::Numeric;
                ++i;
                continue;
            }
            if (code == D::kMacroControlBlock) break;  // the rest of the data is the macro block
            if (isEci(code)) {
                // The parameters are stepped over here because they could otherwise be taken for
                // data. Mode and sub-mode stay as they were; parameters cut off by the end of the
                // data are a failure.
                i += 1 + eciParameters(code);
                if (i > length_) return kFailure;
                continue;
            }
            if (code == D::kByteShift) {
                if (i + 1 >= length_) return kFailure;
                text.shiftedByte(c_[static_cast<size_t>(i + 1)], out_);
                i += 2;
                continue;
            }
            if (code >= 900) {  // 922, 923 outside a macro block and unassigned codewords
                ++i;
                continue;
            }
            // The codeword at i is below 900 at this point, so whichever reader runs consumes at
            // least one and the loop advances.
            Result<int32_t> next = mode == Mode::Text      ? readText(i, text)
                                   : mode == Mode::Numeric ? readNumeric(i)
                                                           : readBytes(i, mode == Mode::ByteSix);
            if (!next) return next.failure();
            i = next.value();
        }
        return out_.finish();
    }

private:
    /// Text compaction from i up to the next codeword above 899.
    Result<int32_t> readText(int32_t i, TextState& text) {
        while (i < length_ && c_[static_cast<size_t>(i)] < 900) {
            const int32_t code = c_[static_cast<size_t>(i)];
            // A codeword holds two values from 0 to 29: 63 = 2 x 30 + 3 gives "CD" in Alpha.
            text.value(code / 30, out_);
            text.value(code % 30, out_);
            ++i;
        }
        return i;
    }

    /// Byte compaction: groups of five codewords hold six bytes; in 901 mode
    /// a last group of fewer than six bytes is one codeword per byte, in 924
    /// mode an incomplete last group is dropped.
    Result<int32_t> readBytes(int32_t i, bool six) {
        const int32_t start = i;
        while (i < length_ && c_[static_cast<size_t>(i)] < 900) ++i;
        const int32_t count = i - start;
        // In 901 mode a run of exactly 5k codewords ends with five single bytes.
        const int32_t whole = six || count % 5 != 0 ? count / 5 : count / 5 - 1;
        for (int32_t g = 0; g < whole; ++g) {
            uint64_t value = 0;
            for (int32_t k = 0; k < 5; ++k) value = value * 900 + static_cast<uint64_t>(c_[static_cast<size_t>(start + 5 * g + k)]);
            // Five codewords can reach almost 900^5, about 5.9 x 10^14, which is more than the 2.8
            // x 10^14 that six bytes hold.
            if (value >> 48) return kFailure;
            for (int shiftBits = 40; shiftBits >= 0; shiftBits -= 8) out_.append(static_cast<uint8_t>(value >> shiftBits), 1);
        }
        if (!six) {
            for (int32_t k = start + 5 * whole; k < i; ++k) out_.append(static_cast<uint8_t>(c_[static_cast<size_t>(k)] & 0xFF), 1);
        }
        return i;
    }

    /// Numeric compaction: groups of up to 15 codewords; a 902 closes a group.
    Result<int32_t> readNumeric(int32_t i) {
        while (i < length_) {
            int32_t count = 0;
            const int32_t start = i;
            while (i < length_ && count < 15 && c_[static_cast<size_t>(i)] < 900) {
                ++i;
                ++count;
            }
            // Reached at a codeword of 900 or above, which is left for run() to interpret.
            if (count == 0) break;
            Result<std::string> digits = D::numericGroup(&c_[static_cast<size_t>(start)], static_cast<size_t>(count));
            if (!digits) return digits.failure();
            out_.append(digits.value(), 0);
            // Without this step the 902 would end the loop; consuming it lets the next group
            // follow directly.
            if (i < length_ && c_[static_cast<size_t>(i)] == D::kNumericLatch) ++i;  // closes the group early
        }
        return i;
    }

    const std::vector<int32_t>& c_;
    int32_t length_;
    Output out_;
};

}  // namespace

Result<std::string> Pdf417BitstreamDecoder::numericGroup(const int32_t* digits, size_t count) {
    if (count == 0 || count > 15) return kFailure;
    // Base 10^9 limbs, least significant first; 900^15 has 45 decimal digits.
    std::array<uint64_t, 6> limbs{};
    constexpr uint64_t kBase = 1000000000;
    for (size_t k = 0; k < count; ++k) {
        if (digits[k] < 0 || digits[k] >= 900) return kFailure;
        // Each codeword multiplies the whole number by 900 and adds itself, with the carry moving
        // up through the limbs. Six limbs hold 54 digits, so nothing is carried out of the last
        // one.
        uint64_t carry = static_cast<uint64_t>(digits[k]);
        for (uint64_t& limb : limbs) {
            const uint64_t v = limb * 900 + carry;
            limb = v % kBase;
            carry = v / kBase;
        }
    }
    std::string s;
    bool leading = true;
    for (size_t l = limbs.size(); l-- > 0;) {
        std::string part = std::to_string(limbs[l]);
        if (leading) {
            if (limbs[l] == 0) continue;
            leading = false;
            s = part;
        } else {
            // Limbs below the top one need their leading zeros: a limb of 5 stands for
            // "000000005".
            s += std::string(9 - part.size(), '0') + part;
        }
    }
    // The leading 1 protects zeros at the start of the digits: codewords 1 and 123 give 900 + 123
    // = 1023, hence "023". A number that does not begin with 1 is rejected.
    if (s.empty() || s[0] != '1') return kFailure;
    return s.substr(1);
}

Result<CountedHandle<SymbolDecodeOutcome>> Pdf417BitstreamDecoder::decode(const IntArrayHandle& codewords) {
    if (!codewords || codewords->values.empty()) return kFailure;
    const std::vector<int32_t>& c = codewords->values;
    const int32_t length = c[0];
    // This must precede the range check, which walks `length` entries. Codewords past the declared
    // length are neither checked nor decoded.
    if (length < 1 || static_cast<size_t>(length) > c.size()) return kFailure;
    if (std::any_of(c.begin(), c.begin() + length, [](int32_t v) { return v < 0 || v > 928; })) return kFailure;
    return Decoder(c, length).run();
}

}  // namespace qzx::barcode
