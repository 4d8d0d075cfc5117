#pragma once
// Reads PDF417 codewords from the edges found across a codeword column:
// element widths in modules, rounded to a sum of 17, a one-module repair of
// an invalid cluster, and the pattern look-up.

#include "barcode/pdf417/Pdf417Codeword.h"

#include <array>

namespace qzx::barcode {

class Pdf417ColumnReader {
public:
    virtual ~Pdf417ColumnReader() = default;

    /// Subtracted from every bar width, in modules.
    float barCorrection = 0.0f;
    /// Subtracted from every space width, in modules.
    float spaceCorrection = 0.0f;

    /// The codeword between nine edges (the start of the first bar to the
    /// end of the last space). Unread (value -2) when the widths do not
    /// round to 17 modules of elements 1 to 6 wide or the edges are not
    /// increasing.
    Pdf417Codeword codewordFromEdges(const std::array<float, 9>& edges) const;

    /// An unread codeword.
    static Pdf417Codeword unreadCodeword();
    /// (w0 - w2 + w4 - w6) mod 9.
    static int32_t clusterOf(const std::array<int32_t, 8>& widths);
};

}  // namespace qzx::barcode
