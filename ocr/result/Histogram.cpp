/*
 * Counts pixel values into equal bins and derives from such counts the threshold that best
 * separates dark from bright. The two functions are independent, so the threshold also takes
 * histograms from elsewhere.
 */
#include "ocr/result/Histogram.h"

#include <bit>

#include "core/runtime/Log.h"

namespace ocr {

void computeHistogram(std::vector<int32_t>& histogram, const cv::Mat& image, int32_t bins, int32_t step) {
    histogram.clear();
    if (bins < 1 || bins > 256 || !std::has_single_bit(static_cast<uint32_t>(bins))) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Histogram bin count %d is not a power of two up to 256",
                 bins);
        return;
    }
    if (!image.empty() && image.type() != CV_8UC1) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Histogram needs an 8-bit single-channel image");
        return;
    }
    histogram.assign(static_cast<size_t>(bins), 0);
    if (step < 1) step = 1;
    // For 64 bins the shift is 8 - 6 = 2, so the values 252 to 255 fall into bin 63.
    const int shift = 8 - std::countr_zero(static_cast<uint32_t>(bins));
    for (int row = 0; row < image.rows; row += step) {
        const uint8_t* pixels = image.ptr<uint8_t>(row);
        for (int col = 0; col < image.cols; col += step) ++histogram[pixels[col] >> shift];
    }
}

uint32_t otsuThreshold(const std::vector<int32_t>& histogram) {
    const size_t n = histogram.size();
    if (n < 1) return 0;
    float total = 0.0f;
    float moment = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        total += static_cast<float>(histogram[i]);
        if (i >= 1) moment += static_cast<float>(histogram[i]) * static_cast<float>(i);
    }
    float best = 0.0f;
    size_t first = 0;
    size_t last = 0;
    float w0 = 0.0f;
    float s0 = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        w0 += static_cast<float>(histogram[i]);
        s0 += static_cast<float>(histogram[i]) * static_cast<float>(i);
        if (w0 == 0.0f) continue;
        const float w1 = total - w0;
        // Nothing is left above this bin, and going on would divide by zero.
        if (w1 == 0.0f) break;
        // Mean of the lower class minus mean of the upper one; the sign vanishes in the square.
        const float d = s0 / w0 + (s0 - moment) / w1;
        const float score = d * d * w1 * w0;
        // Empty bins between two peaks score alike, so the run is kept. With only bins 2 and 10 of
        // 16 occupied it spans 2 to 9, giving 11 * 127.5 / 16 = 87.
        if (score >= best) {
            if (score > best) first = i;
            last = i;
            best = score;
        }
    }
    return static_cast<uint32_t>(static_cast<float>(first + last) * 127.5f / static_cast<float>(n));
}

}  // namespace ocr
