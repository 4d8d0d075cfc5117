#pragma once
// The PDF417 start and stop patterns (each also read backwards) on the edges
// of a scan line, for candidate localisation, the width check of the boundary
// tracing and the pattern tests of the retry without quiet zone.

#include <vector>

#include "barcode/scanline/RowDecoder.h"

namespace qzx::barcode {

class Pdf417RowDecoder : public scanline::RowDecoder {
public:
    static constexpr double kMaxElementDeviation = 1.0;
    static constexpr double kMaxMeanDeviation = 0.7;
    static constexpr float kPreferredModuleWidth = 2.05f;

    explicit Pdf417RowDecoder(Ref<mv::PixelConverter> converter = {});
    /// A copy with the same tolerances and region and empty deviation lists.
    Pdf417RowDecoder(const Pdf417RowDecoder& other);
    ~Pdf417RowDecoder() override = default;

    /// Start, start read backwards, stop, stop read backwards.
    static const std::vector<scanline::BarSpacePattern>& patterns();

    /// The current hit's length over 17 (start) or 18 (stop) modules.
    float moduleWidth(const scanline::BarcodeCandidate& candidate) const override;
    float modulesPerSymbol() const override { return 17.0f; }
    /// The first start and the first stop pattern; no quiet zone is required.
    /// Status 8 when neither was found.
    int findStartStop(const scanline::ScanLine& line, std::span<const float> edges,
                      scanline::StartStop& found) override;
};

}  // namespace qzx::barcode
