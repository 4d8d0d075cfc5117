#pragma once
// The 2787 bar-space patterns of PDF417 (929 codewords in each of the
// clusters 0, 3 and 6), sorted by pattern for a binary search. A pattern is
// the 17 modules of a codeword, bars as 1, the first bar in bit 16. The
// entries are written by tools/pdf417-patterns.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace qzx::barcode {

class Pdf417PatternTable {
public:
    static constexpr size_t kSize = 3 * 929;
    struct Entry {
        uint32_t pattern;
        uint16_t value;
    };

    /// The codeword of a pattern, or -1 when it is none.
    static int32_t valueOf(uint32_t pattern) noexcept {
        const auto it = std::lower_bound(kEntries.begin(), kEntries.end(), pattern,
                                         [](const Entry& e, uint32_t p) { return e.pattern < p; });
        if (it == kEntries.end() || it->pattern != pattern) return -1;
        return it->value;
    }
    static const std::array<Entry, kSize>& entries() noexcept { return kEntries; }

private:
    static const std::array<Entry, kSize> kEntries;
};

}  // namespace qzx::barcode
