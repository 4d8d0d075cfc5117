#pragma once
// Code 128 start and stop patterns (also mirrored) on the edges of a scan
// line, and the tolerances and width corrections the Code 128 detector
// decodes characters with.

#include <vector>

#include "barcode/scanline/RowDecoder.h"

namespace qzx::scanline {

class Code128RowDecoder : public RowDecoder {
public:
    explicit Code128RowDecoder(Ref<mv::PixelConverter> converter = {});

    /// Start A, B, C, their mirror images, the stop pattern and its mirror
    /// image, in this order.
    static const std::vector<BarSpacePattern>& patterns();

    float moduleWidth(const BarcodeCandidate& candidate) const override;
    float modulesPerSymbol() const override { return 11.0f; }
    int findStartStop(const ScanLine& line, std::span<const float> edges, StartStop& found) override;

    double maxSymbolElementDeviation = 0.65;
    double maxSymbolMeanDeviation = 0.45;
    float barCorrection = 0;    // subtracted from every bar width (pixels) before decoding
    float spaceCorrection = 0;  // the same for spaces
};

}  // namespace qzx::scanline
