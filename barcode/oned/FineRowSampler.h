#pragma once
// Thresholds one luminance row at four samples per pixel. The row is
// sharpened as the histogram binarizer does it ((4c - l - r) / 2), the
// sharpened profile is interpolated linearly between pixel centres and
// compared with the level half-way between the row's dark and light peaks.
// Edges then fall on quarter pixels instead of whole ones, which keeps the
// widths of one-module bars and spaces apart from two-module ones when a
// module is only one and a half to two pixels wide.

#include "barcode/common/BitRow.h"
#include "barcode/common/LuminanceView.h"

#include <cstdint>
#include <vector>

namespace qzx::barcode {

class FineRowSampler {
public:
    static constexpr int32_t kFactor = 4;

    /// Row y of `view` at kFactor samples per pixel into `forward`, and the
    /// same samples mirrored into `mirrored` (each replaced when its size
    /// differs). Fails for a row outside the view or a row without two
    /// distinct luminance peaks.
    bool sample(const LuminanceView& view, int32_t y, CountedHandle<BitRow>& forward,
                CountedHandle<BitRow>& mirrored);

    /// Number of changes between dark and light along the last sampled row.
    uint32_t edgeCount() const noexcept { return edges_; }

    /// Pixel coordinate of the centre of fine sample `x`.
    static float toPixel(float x) noexcept { return (x + 0.5f) / static_cast<float>(kFactor) - 0.5f; }

private:
    std::vector<uint8_t> pixels_;
    std::vector<int32_t> sharpened_;
    uint32_t edges_ = 0;
};

}  // namespace qzx::barcode
