#pragma once
// Error-correction levels of QR Code and the format information (level and
// data mask) read from the two copies next to the finder patterns.

#include <cstdint>
#include <string_view>

#include "barcode/common/Result.h"

namespace qzx::barcode {

struct QrEcLevel {
    int32_t ordinal;        // 0 L, 1 M, 2 Q, 3 H (index of the block layouts)
    int32_t bits;           // the two format-information bits
    std::string_view name;  // "L", "M", "Q", "H"

    static const QrEcLevel& L();
    static const QrEcLevel& M();
    static const QrEcLevel& Q();
    static const QrEcLevel& H();
    /// The level of two format bits: 0 M, 1 L, 2 H, 3 Q (only the low two
    /// bits are looked at).
    static const QrEcLevel& forBits(uint32_t bits) noexcept;
    static const QrEcLevel& forOrdinal(int32_t ordinal) noexcept;
};

struct QrFormatInfo {
    const QrEcLevel* ecLevel = nullptr;
    uint8_t maskPattern = 0;  // 0..7

    /// From the five data bits of a format information code.
    static QrFormatInfo fromDataBits(uint32_t dataBits) noexcept;

    /// The format both readings (15 bits each, as printed) agree on best: an
    /// exact match with any code wins at once; otherwise the code nearest to
    /// either reading (earliest code on a tie), when at most 3 bits away.
    static Result<QrFormatInfo> decode(uint32_t reading1, uint32_t reading2) noexcept;

    /// The printed (masked) 15-bit code of five data bits.
    static uint32_t encode(uint32_t dataBits) noexcept;

    static constexpr uint32_t kMask = 0x5412;
    static constexpr int kMaxBitErrors = 3;
};

/// Number of differing bits.
inline int bitDistance(uint32_t a, uint32_t b) noexcept { return __builtin_popcount(a ^ b); }

}  // namespace qzx::barcode
