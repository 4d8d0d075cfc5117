#pragma once
// Code 128 (ISO/IEC 15417) on one thresholded row: start character with a
// light zone before it, the symbol characters, the modulo-103 check
// character and the stop pattern with a light zone after it. Code sets A, B
// and C with SHIFT and code-set changes are decoded; FNC1 becomes the group
// separator 0x1D, FNC2 to FNC4 are dropped.

#include "barcode/oned/LinearSymbolReader.h"

#include <array>

namespace qzx::barcode {

class Code128SymbolReader : public LinearSymbolReader {
public:
    /// Bar and space widths (in modules) of the symbol values 0 to 106; 106
    /// holds the first six elements of the stop pattern.
    static const std::array<std::array<uint32_t, 6>, 107>& patterns();

    static constexpr int kStartA = 103;
    static constexpr int kStartB = 104;
    static constexpr int kStartC = 105;
    static constexpr int kStop = 106;

    DecodeResult readRow(int32_t rowNumber, BitRow& row) override;

    /// Text of the data values between the start character and the check
    /// character (both excluded) in the code set the start character
    /// selects; empty when the values are malformed.
    static std::string valuesToText(int startCode, std::span<const int> data);
};

}  // namespace qzx::barcode
