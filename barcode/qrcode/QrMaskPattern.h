#pragma once
// The eight data mask patterns of QR Code.

#include <cstdint>

#include "barcode/common/BitGrid.h"
#include "barcode/common/Result.h"

namespace qzx::barcode {

class QrMaskPattern {
public:
    /// The pattern of reference n (0..7), else failure.
    static Result<const QrMaskPattern*> byNumber(uint32_t n) noexcept;

    uint32_t number() const noexcept { return number_; }

    /// Whether the module at row i, column j is inverted by this mask.
    bool isMasked(int32_t i, int32_t j) const noexcept;

    /// Toggles every module (x, y) with x, y < dimension for which
    /// isMasked(y, x) holds; applying it twice restores the grid.
    void applyTo(BitGrid& grid, int32_t dimension) const noexcept;

    explicit constexpr QrMaskPattern(uint32_t number) noexcept : number_(number) {}

private:
    uint32_t number_;
};

}  // namespace qzx::barcode
