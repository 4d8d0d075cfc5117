#pragma once
// The Code 39 '*' start/stop character on the edges of a scan line; a start
// is told from a stop by the side its quiet zone is on.

#include <vector>

#include "barcode/scanline/RowDecoder.h"

namespace qzx::scanline {

class Code39RowDecoder : public RowDecoder {
public:
    explicit Code39RowDecoder(Ref<mv::PixelConverter> converter = {});

    /// '*' (wide elements as 2 modules) and its mirror image.
    static const std::vector<BarSpacePattern>& patterns();

    float moduleWidth(const BarcodeCandidate& candidate) const override;
    float modulesPerSymbol() const override { return 12.0f; }
    int findStartStop(const ScanLine& line, std::span<const float> edges, StartStop& found) override;
};

}  // namespace qzx::scanline
