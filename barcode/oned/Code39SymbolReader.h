#pragma once
// Code 39 (ISO/IEC 16388) on one thresholded row: '*' start character with
// light before it, narrow/wide characters up to the '*' stop character,
// light after it. The text is returned as read: a check character is not
// removed and full-ASCII pairs are not combined (the recognizer does that
// when asked to).

#include "barcode/oned/LinearSymbolReader.h"

#include <array>
#include <string_view>

namespace qzx::barcode {

class Code39SymbolReader : public LinearSymbolReader {
public:
    /// The 44 characters; index i is the character of the i-th pattern.
    static constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%";
    /// Nine bits per character, the first element in bit 8; a set bit is a
    /// wide element.
    static const std::array<uint16_t, 44>& patterns();
    static constexpr uint16_t kAsteriskPattern = 0x094;

    /// The wide/narrow pattern of nine runs: three of them wide, none of
    /// them half of the wide total or more; -1 when there is no such split.
    static int narrowWidePattern(std::span<const uint32_t> counters) noexcept;
    /// The same for measured (sub-pixel) widths.
    static int narrowWidePattern(std::span<const float> widths) noexcept;

    DecodeResult readRow(int32_t rowNumber, BitRow& row) override;

    const std::string& alphabet() const noexcept { return alphabet_; }

private:
    std::string alphabet_{kAlphabet};
};

}  // namespace qzx::barcode
