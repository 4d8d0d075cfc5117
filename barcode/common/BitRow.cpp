/*
 * Scans and mirrors a packed row of bits. The searches and isClear work a word at a time, masking
 * the partial words at the ends, while reverse moves single bits into a new word array.
 */
#include "barcode/common/BitRow.h"

#include <algorithm>

namespace qzx::barcode {

BitRow::BitRow(uint64_t size) : size_(size), words_(static_cast<size_t>((size + 31) / 32), 0u) {}

void BitRow::clear() noexcept { std::fill(words_.begin(), words_.end(), 0u); }

Result<bool> BitRow::isClear(uint64_t start, uint64_t end) const noexcept {
    if (end < start || end > size_) return kFailure;
    // Returning here keeps end - 1 from wrapping when both bounds are 0.
    if (end == start) return true;
    const uint64_t last = end - 1;
    const uint64_t firstWord = start >> 5;
    const uint64_t lastWord = last >> 5;
    for (uint64_t w = firstWord; w <= lastWord; ++w) {
        // For start 5 and end 40, last is 39: word 0 is tested in bits 5 to 31 and word 1 in bits
        // 0 to 7.
        const uint32_t lo = (w == firstWord) ? static_cast<uint32_t>(start & 31) : 0u;
        const uint32_t hi = (w == lastWord) ? static_cast<uint32_t>(last & 31) : 31u;
        // Bits lo..hi inclusive.
        const uint32_t mask = (hi == 31 ? ~0u : ((1u << (hi + 1)) - 1u)) & ~((1u << lo) - 1u);
        if ((words_[w] & mask) != 0) return false;
    }
    return true;
}

void BitRow::reverse() {
    std::vector<uint32_t> reversed(words_.size(), 0u);
    for (uint64_t j = 0; j < size_; ++j) {
        const uint64_t i = size_ - 1 - j;
        if ((words_[i >> 5] >> (i & 31)) & 1u) reversed[j >> 5] |= 1u << (j & 31);
    }
    words_.swap(reversed);
}

namespace {

// First position >= from in [from, size) whose bit equals `wanted`.
uint64_t nextWithValue(const std::vector<uint32_t>& words, uint64_t size, uint64_t from, bool wanted) {
    if (from >= size) return size;
    uint64_t w = from >> 5;
    uint32_t current = wanted ? words[w] : ~words[w];
    // Drops matches below from in the first word; later words are searched whole.
    current &= ~((1u << (from & 31)) - 1u);
    while (current == 0) {
        if (++w >= words.size()) return size;
        current = wanted ? words[w] : ~words[w];
    }
    const uint64_t pos = (w << 5) + static_cast<uint64_t>(__builtin_ctz(current));
    // Padding bits can match too. In a full 40-bit row the search for a clear bit stops at 40, and
    // the cap covers matches further into the padding.
    return std::min(pos, size);
}

}  // namespace

uint64_t BitRow::nextSet(uint64_t from) const noexcept { return nextWithValue(words_, size_, from, true); }

uint64_t BitRow::nextClear(uint64_t from) const noexcept { return nextWithValue(words_, size_, from, false); }

}  // namespace qzx::barcode
