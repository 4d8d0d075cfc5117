/*
 * Sizes, fills and clears a packed bit grid whose word count is fixed at construction.
 */
#include "barcode/common/BitGrid.h"

#include <algorithm>

namespace qzx::barcode {

BitGrid::BitGrid(uint64_t width, uint64_t height) : width_(width), height_(height) {
    // Dividing keeps the limit check from overflowing, as width * height could; the zero test
    // guards the division.
    if (width != 0 && height > kMaxBits / width) {
        width_ = 0;
        height_ = 0;
    }
    words_.assign(static_cast<size_t>((width_ * height_ + 31) / 32), 0u);
}

Result<void> BitGrid::fillRegion(int64_t left, int64_t top, int64_t width, int64_t height) noexcept {
    if (left < 0 || top < 0 || width <= 0 || height <= 0) return kFailure;
    const uint64_t l = static_cast<uint64_t>(left), t = static_cast<uint64_t>(top);
    const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
    // Testing w first keeps width_ - w from wrapping, and no sum l + w is formed that could
    // overflow.
    if (w > width_ || l > width_ - w || h > height_ || t > height_ - h) return kFailure;
    for (uint64_t y = t; y < t + h; ++y) {
        for (uint64_t x = l; x < l + w; ++x) {
            const uint64_t i = y * width_ + x;
            words_[i >> 5] |= 1u << (i & 31);
        }
    }
    return kSuccess;
}

void BitGrid::clear() noexcept { std::fill(words_.begin(), words_.end(), 0u); }

}  // namespace qzx::barcode
