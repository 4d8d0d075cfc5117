#pragma once
// Fixed sizes of Aztec symbols by layer count: module dimension, bits of the
// data layers, codeword size and number of codewords.

#include <cstdint>

namespace qzx::barcode {

struct AztecLayout {
    static constexpr int32_t kMaxCompactLayers = 4;
    static constexpr int32_t kMaxFullLayers = 32;

    /// Whether the tables cover this layer count.
    static bool isValid(bool compact, int32_t layers) noexcept {
        return layers >= 1 && layers <= (compact ? kMaxCompactLayers : kMaxFullLayers);
    }
    /// Modules per side, reference grid included: 15 to 27 for compact
    /// symbols, 19 to 151 for full-size ones; 0 for an invalid layer count.
    static int32_t dimension(bool compact, int32_t layers) noexcept;
    /// Bits in the data layers; 0 for an invalid layer count.
    static int32_t totalBits(bool compact, int32_t layers) noexcept;
    /// Bits per codeword: 6, 8, 10 or 12.
    static int32_t codewordSize(int32_t layers) noexcept;
    /// Codewords of the data layers (data plus error correction).
    static int32_t codewordCount(bool compact, int32_t layers) noexcept;
};

}  // namespace qzx::barcode
