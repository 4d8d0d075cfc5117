#pragma once
// A packed grid of bits, rows following each other directly: bit (x, y) has
// index y * width + x and lives in word index / 32 at position index % 32. A
// set bit is a dark module or pixel. Reads outside the grid yield a clear
// bit; writes outside it do nothing.

#include "barcode/common/CountedObject.h"
#include "barcode/common/Result.h"

#include <cstdint>
#include <vector>

namespace qzx::barcode {

class BitGrid : public CountedObject {
public:
    /// Largest number of bits a grid holds; a larger request builds an empty
    /// (0 x 0) grid.
    static constexpr uint64_t kMaxBits = uint64_t{1} << 34;

    BitGrid(uint64_t width, uint64_t height);
    /// A square grid.
    explicit BitGrid(uint64_t dimension) : BitGrid(dimension, dimension) {}

    uint64_t width() const noexcept { return width_; }
    uint64_t height() const noexcept { return height_; }
    uint64_t wordCount() const noexcept { return words_.size(); }
    const std::vector<uint32_t>& words() const noexcept { return words_; }

    bool contains(int64_t x, int64_t y) const noexcept {
        return x >= 0 && y >= 0 && static_cast<uint64_t>(x) < width_ && static_cast<uint64_t>(y) < height_;
    }
    bool get(int64_t x, int64_t y) const noexcept {
        if (!contains(x, y)) return false;
        const uint64_t i = static_cast<uint64_t>(y) * width_ + static_cast<uint64_t>(x);
        return ((words_[i >> 5] >> (i & 31)) & 1u) != 0;
    }
    void set(int64_t x, int64_t y, bool value = true) noexcept {
        if (!contains(x, y)) return;
        const uint64_t i = static_cast<uint64_t>(y) * width_ + static_cast<uint64_t>(x);
        if (value) {
            words_[i >> 5] |= 1u << (i & 31);
        } else {
            words_[i >> 5] &= ~(1u << (i & 31));
        }
    }
    void flip(int64_t x, int64_t y) noexcept {
        if (!contains(x, y)) return;
        const uint64_t i = static_cast<uint64_t>(y) * width_ + static_cast<uint64_t>(x);
        words_[i >> 5] ^= 1u << (i & 31);
    }

    /// Sets, in row y, the pixels x + k for which bit k of `mask` is set
    /// (k < count <= 32); pixels past the row's end are left alone.
    void setRowBits(int64_t x, int64_t y, uint32_t mask, int32_t count) noexcept {
        if (!contains(x, y) || count <= 0) return;
        const uint64_t room = width_ - static_cast<uint64_t>(x);
        if (static_cast<uint64_t>(count) > room) count = static_cast<int32_t>(room);
        if (count < 32) mask &= (1u << count) - 1u;
        const uint64_t i = static_cast<uint64_t>(y) * width_ + static_cast<uint64_t>(x);
        const uint64_t bits = static_cast<uint64_t>(mask) << (i & 31);
        words_[i >> 5] |= static_cast<uint32_t>(bits);
        if (bits >> 32) words_[(i >> 5) + 1] |= static_cast<uint32_t>(bits >> 32);
    }

    /// The first bit index from `from` on (bits counted along the rows, as
    /// stored) whose value is not `value`, or `end` when the bits up to it
    /// all are; read a word at a time. `end` is at most width * height.
    uint64_t runEnd(uint64_t from, uint64_t end, bool value) const noexcept {
        const uint32_t other = value ? ~0u : 0u;
        uint64_t p = from;
        while (p < end) {
            // Set bits: positions of the other value, from p on within this word.
            const uint32_t changes = (words_[p >> 5] ^ other) >> (p & 31);
            if (changes != 0) {
                p += static_cast<uint64_t>(__builtin_ctz(changes));
                return p < end ? p : end;
            }
            p = (p | 31) + 1;
        }
        return end;
    }

    /// Sets every bit of the rectangle. Fails, leaving the grid unchanged,
    /// for an empty rectangle or one reaching past the grid.
    Result<void> fillRegion(int64_t left, int64_t top, int64_t width, int64_t height) noexcept;

    void clear() noexcept;

private:
    uint64_t width_;
    uint64_t height_;
    std::vector<uint32_t> words_;
};

}  // namespace qzx::barcode
