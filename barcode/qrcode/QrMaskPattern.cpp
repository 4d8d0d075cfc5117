/*
 * Keeps the eight data masks as shared constants and evaluates their rules module by module, so
 * that a mask can be applied to or removed from a grid.
 */
#include "barcode/qrcode/QrMaskPattern.h"

#include <array>

namespace qzx::barcode {
namespace {

constexpr std::array<QrMaskPattern, 8> kPatterns{QrMaskPattern(0), QrMaskPattern(1), QrMaskPattern(2),
                                                 QrMaskPattern(3), QrMaskPattern(4), QrMaskPattern(5),
                                                 QrMaskPattern(6), QrMaskPattern(7)};

}  // namespace

Result<const QrMaskPattern*> QrMaskPattern::byNumber(uint32_t n) noexcept {
    if (n > 7) return kFailure;
    return &kPatterns[n];
}

bool QrMaskPattern::isMasked(int32_t i, int32_t j) const noexcept {
    switch (number_) {
        case 0:
            return ((i + j) & 1) == 0;
        case 1:
            return (i & 1) == 0;
        case 2:
            return j % 3 == 0;
        case 3:
            return (i + j) % 3 == 0;
        case 4:
            return (((i / 2) + (j / 3)) & 1) == 0;
        case 5:
            // Neither remainder is negative, so the sum is zero only when i * j is divisible by 6:
            // row 2, column 3 is masked, row 1, column 3 (3 % 2 = 1) is not.
            return (i * j) % 2 + (i * j) % 3 == 0;
        case 6:
            return (((i * j) % 2 + (i * j) % 3) & 1) == 0;
        default:
            return (((i + j) % 2 + (i * j) % 3) & 1) == 0;
    }
}

void QrMaskPattern::applyTo(BitGrid& grid, int32_t dimension) const noexcept {
    for (int32_t y = 0; y < dimension; ++y) {
        for (int32_t x = 0; x < dimension; ++x) {
            // isMasked takes the row first and the grid the column first, hence the swapped
            // arguments. Function modules are toggled too.
            if (isMasked(y, x)) grid.flip(x, y);
        }
    }
}

}  // namespace qzx::barcode
