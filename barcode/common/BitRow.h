#pragma once
// A packed row of bits: bit i lives in word i / 32 at position i % 32, least
// significant bit first. Every access is bounded: a read outside the row
// yields a clear bit, a write outside it does nothing.

#include "barcode/common/CountedObject.h"
#include "barcode/common/Result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qzx::barcode {

class BitRow : public CountedObject {
public:
    explicit BitRow(uint64_t size = 0);

    uint64_t size() const noexcept { return size_; }
    size_t wordCount() const noexcept { return words_.size(); }
    const std::vector<uint32_t>& words() const noexcept { return words_; }
    /// The words for word-at-a-time writes (same layout as above). The
    /// number of words is fixed; bits at or past size() should stay clear.
    std::span<uint32_t> mutableWords() noexcept { return words_; }

    bool get(uint64_t i) const noexcept {
        return i < size_ && ((words_[i >> 5] >> (i & 31)) & 1u) != 0;
    }
    void set(uint64_t i, bool value = true) noexcept {
        if (i >= size_) return;
        if (value) {
            words_[i >> 5] |= 1u << (i & 31);
        } else {
            words_[i >> 5] &= ~(1u << (i & 31));
        }
    }
    void flip(uint64_t i) noexcept {
        if (i < size_) words_[i >> 5] ^= 1u << (i & 31);
    }

    /// Clears every bit.
    void clear() noexcept;

    /// True when no bit of [start, end) is set. Fails when end < start or
    /// when the range reaches past the row; an empty range is clear.
    Result<bool> isClear(uint64_t start, uint64_t end) const noexcept;

    /// Mirror image: new bit j is old bit size - 1 - j.
    void reverse();

    /// First position at or after `from` whose bit is set (respectively
    /// clear); the row size when there is none.
    uint64_t nextSet(uint64_t from) const noexcept;
    uint64_t nextClear(uint64_t from) const noexcept;

private:
    uint64_t size_;
    std::vector<uint32_t> words_;
};

}  // namespace qzx::barcode
