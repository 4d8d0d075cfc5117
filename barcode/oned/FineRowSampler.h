#pragma once
// Thresholds one luminance row at four samples per pixel. The row is
// sharpened as the histogram binarizer does it ((4c - l - r) / 2), the
// sharpened profile is interpolated linearly between pixel centres and
// compared with the level half-way between the row's dark and light peaks.
// A row part of which lies in shadow (or glare) can be sampled again
// against local levels: half-way between the darkest and lightest pixels
// nearby.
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

    /// Samples the last row again against local levels (the middle of the
    /// darkest and lightest pixels within 16 pixels, where they differ
    /// clearly more than the row's noise; elsewhere the level of the nearest
    /// pixel that has one). Only for a row that unevenlyLit() finds so and
    /// that has such contrast somewhere; false otherwise, the rows untouched.
    bool resampleLocally(CountedHandle<BitRow>& forward, CountedHandle<BitRow>& mirrored);
    /// True when a stretch of 32 pixels of the last row has contrast but the
    /// row's level lies outside the middle half of its range, so that the
    /// level loses or thins its bars.
    bool unevenlyLit() const noexcept { return unevenlyLit_; }

    /// Number of changes between dark and light along the last sampled row.
    uint32_t edgeCount() const noexcept { return edges_; }

    /// Pixel coordinate of the centre of fine sample `x`.
    static float toPixel(float x) noexcept { return (x + 0.5f) / static_cast<float>(kFactor) - 0.5f; }

private:
    /// Thresholds pixels_ against levels_ into the two rows.
    void threshold(CountedHandle<BitRow>& forward, CountedHandle<BitRow>& mirrored);

    std::vector<uint8_t> pixels_;
    std::vector<int16_t> sharpened_;
    std::vector<int16_t> levels_;  // twice the level of each pixel
    std::vector<int32_t> distance_;  // from a plain pixel to the nearest one with a level on its left
    std::vector<uint8_t> padded_, span_, darkest_, lightest_;
    int32_t rowThreshold_ = -1;
    bool unevenlyLit_ = false;
    uint32_t edges_ = 0;
};

}  // namespace qzx::barcode
