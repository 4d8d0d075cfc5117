#pragma once
// Reads PDF417 codewords from the edges found across a codeword column:
// element widths in modules, rounded to a sum of 17, a one-module repair of
// an invalid cluster, and the pattern look-up.

#include "barcode/pdf417/Pdf417Codeword.h"
#include "barcode/scanline/EdgeExtractor.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qzx::barcode {

class Pdf417ColumnReader {
public:
    /// Edges of a codeword profile before the closing edge, and of a start or
    /// stop pattern check.
    static constexpr size_t kCodewordEdges = 8;
    static constexpr size_t kPatternEdges = 10;

    /// A null converter means the default gray converter. Starts with filter
    /// kind 0.
    explicit Pdf417ColumnReader(Ref<mv::PixelConverter> converter = {});
    virtual ~Pdf417ColumnReader() = default;
    Pdf417ColumnReader(const Pdf417ColumnReader&) = delete;
    Pdf417ColumnReader& operator=(const Pdf417ColumnReader&) = delete;

    /// Kind 0: the first edge coefficient set, kind 1: the second.
    void selectFilterKind(int kind) { extractor_.selectParameters(kind); }

    /// The alternating edges of a profile (the first a bar start): for a
    /// codeword the eight edges of its four bars and spaces plus the start of
    /// the next codeword's first bar (nine), for a pattern check ten. Status 0,
    /// or 1 when the profile does not give them.
    int findEdges(const std::vector<uint8_t>& profile, std::vector<float>& edges, bool pattern);
    /// Appends one codeword per profile (unread where its edges were not found).
    void readCodewords(const std::vector<std::vector<uint8_t>>& profiles, std::vector<Pdf417Codeword>& codewords);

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

private:
    scanline::EdgeExtractor extractor_;
    scanline::EdgeList barStarts_, barEnds_, merged_;
    std::vector<float> edges_;
};

}  // namespace qzx::barcode
