#pragma once
// Interleaved 2 of 5 (ISO/IEC 16390) on one thresholded row: start guard
// (four narrow elements), digit pairs (five bars for the first digit
// interleaved with five spaces for the second), end guard (wide bar, narrow
// space, narrow bar). Both guards need the standard's quiet zone of ten
// narrow widths, so that runs inside other bar patterns are not taken for a
// symbol. Symbols of 4 to 50 digits are read; no check digit is tested.

#include "barcode/oned/LinearSymbolReader.h"

#include <array>

namespace qzx::barcode {

class ItfSymbolReader : public LinearSymbolReader {
public:
    /// Narrow (1) and wide (3) widths of the five elements of each digit.
    static const std::array<std::array<uint32_t, 5>, 10>& patterns();
    /// Quiet zone on either side, in narrow widths.
    static constexpr uint32_t kQuietZoneModules = 10;
    static constexpr size_t kMinDigits = 4;
    static constexpr size_t kMaxDigits = 50;

    /// Mirrors a copy of the row for the end guard's search.
    DecodeResult readRow(int32_t rowNumber, BitRow& row) override;
    /// The end guard is searched from the right, on `mirrored`.
    DecodeResult readRow(int32_t rowNumber, BitRow& row, const BitRow& mirrored) override;
};

}  // namespace qzx::barcode
