#pragma once
// One codeword read from one profile across a PDF417 codeword column, or a
// row of a column after the profiles have been collapsed.

#include <array>
#include <cstdint>

namespace qzx::barcode {

class Pdf417Codeword {
public:
    virtual ~Pdf417Codeword() = default;

    /// 0 .. 928; -1 when the bar pattern is not a codeword; -2 when unread.
    int32_t value = -1;
    /// 0, 3 or 6; -2 when unread; -1 in an erasure row.
    int32_t cluster = -1;
    /// 0 when read as measured, else the cost of the module shift that
    /// repaired the cluster (infinity when none was possible).
    float cost = 0.0f;
    bool erasure = true;
    bool unread = false;
    /// Profiles that agreed on this row.
    int32_t support = 0;
    /// Element widths in modules, bar first.
    std::array<int32_t, 8> widths{-1, -1, -1, -1, -1, -1, -1, -1};
    /// Measured widths in modules after the width corrections.
    std::array<float, 8> rawWidths{};
};

}  // namespace qzx::barcode
