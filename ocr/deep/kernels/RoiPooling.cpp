/*
 * Reduces each box of a region list to a fixed grid of feature values. runRoiPooling splits the
 * regions into blocks and hands each block to one of two kernels, which share the read-only job.
 * Output positions follow from the region index alone, so a block can start at any region and
 * writes only its own part of the output without locking.
 */
#include "ocr/deep/kernels/RoiPooling.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/runtime/ParallelLoop.h"

namespace ocr {

namespace {

// Edges are full-width integers: a wide bin keeps its true extent.
int64_t truncEdge(double v, int64_t limit) { return std::min<int64_t>(limit, static_cast<int64_t>(static_cast<float>(v))); }
// The running sum is narrowed to float before rounding up, which drops the error of repeated
// additions: 7.000000000000001 becomes 7, not 8, so a bin does not gain an extra pixel row.
int64_t ceilEdge(double v, int64_t limit) {
    return std::min<int64_t>(limit, static_cast<int64_t>(std::ceil(static_cast<float>(v))));
}

// Bilinear weights of a coordinate: the lower index and the weights of it
// and of the next; both 0 outside [0, last + 1.0728836e-6] and for NaN.
struct Tap {
    int64_t low, high;
    float wLow, wHigh;
};
// For v = 2.25 and size 5 this gives indices 2 and 3 with weights 0.75 and 0.25. At v = 4, the
// last pixel, both indices are 4 and the weights 1 and 0. Needs size >= 1.
Tap tapOf(float v, uint32_t size) {
    const float last = static_cast<float>(size) - 1.0f;
    const float f = std::floor(v);
    Tap t{0, 0, 0.0f, 0.0f};
    if (v >= 0.0f && v <= last + 1.0728836e-6f) {
        t.wLow = (f + 1.0f) - v;
        t.wHigh = v - f;
    }
    const int64_t top = static_cast<int64_t>(size) - 1;
    // Clamped before the cast, since converting a huge or non-finite float to an integer is
    // undefined. The indices must be valid even at zero weight, because the crop reads all four
    // taps regardless.
    const int64_t fi = std::isfinite(f) ? static_cast<int64_t>(std::clamp(f, -1.0f, static_cast<float>(size))) : 0;
    t.low = std::clamp<int64_t>(fi, 0, top);
    t.high = std::clamp<int64_t>(fi + 1, 0, top);
    return t;
}

}  // namespace

void roiMaxPool(const RoiPoolingJob& job, size_t begin, size_t end) {
    const DeepTensor& f = *job.features;
    const uint32_t rows = job.record.rows, cols = job.record.cols, shift = job.record.shift;
    const uint32_t c = f.channels;
    const int64_t H = f.height, W = f.width;
    for (size_t r = begin; r < end; ++r) {
        const float* b = job.boxes + 4 * r;
        // Boxes lie in the image; anything else (a NaN from broken weights) is held to it.
        auto feature = [&](float v) {
            // The cap at 1e9 keeps the cast in range, and NaN fails the comparison and becomes 0.
            // With shift 4, 100.7 becomes 100 >> 4 = 6.
            return v > 0.0f ? static_cast<int64_t>(std::min(v, 1.0e9f)) >> shift : int64_t{0};
        };
        const int64_t X0 = feature(b[0]), Y0 = feature(b[1]), X1 = feature(b[2]), Y1 = feature(b[3]);
        // Both corners belong to the box, hence the + 1: rows 2 to 5 are 4 pixels.
        const double binH = static_cast<double>(Y1 - Y0 + 1) / rows;
        const double binW = static_cast<double>(X1 - X0 + 1) / cols;
        double y = static_cast<double>(Y0);
        for (uint32_t i = 0; i < rows; ++i) {
            const int64_t ys = truncEdge(y, H);
            y += binH;
            // Start rounds down and end rounds up, so neighbouring bins may share pixels: 3 rows
            // in 2 bins give [0, 2) and [1, 3).
            const int64_t ye = ceilEdge(y, H);
            double x = static_cast<double>(X0);
            for (uint32_t j = 0; j < cols; ++j) {
                const int64_t xs = truncEdge(x, W);
                x += binW;
                const int64_t xe = ceilEdge(x, W);
                float* out = job.output + ((r * rows + i) * cols + j) * c;
                // Happens when the box starts past the map edge, where both ends clamp to the
                // limit. Without this branch the cell would keep -FLT_MAX.
                if (ys >= ye || xs >= xe) {
                    std::fill(out, out + c, 0.0f);
                    continue;
                }
                std::fill(out, out + c, -FLT_MAX);
                for (int64_t yy = ys; yy < ye; ++yy)
                    for (int64_t xx = xs; xx < xe; ++xx) {
                        const float* p = f.data + (yy * W + xx) * c;
                        // With out[k] as first argument, a NaN feature loses the comparison and is
                        // skipped.
                        for (uint32_t k = 0; k < c; ++k) out[k] = std::max(out[k], p[k]);
                    }
            }
        }
    }
}

void roiBilinearCrop(const RoiPoolingJob& job, size_t begin, size_t end) {
    const DeepTensor& f = *job.features;
    const uint32_t rows = job.record.rows, cols = job.record.cols;
    const float scale = 1.0f / static_cast<float>(1u << job.record.shift);
    const uint32_t c = f.channels;
    const size_t W = f.width;
    // tapOf cannot clamp into an empty range, so an empty map is answered here.
    if (f.height == 0 || f.width == 0) {
        std::fill(job.output + begin * rows * cols * c, job.output + end * rows * cols * c, 0.0f);
        return;
    }
    for (size_t r = begin; r < end; ++r) {
        const float* b = job.boxes + 4 * r;
        const float x0 = b[0] * scale, y0 = b[1] * scale, x1 = b[2] * scale, y1 = b[3] * scale;
        for (uint32_t i = 0; i < rows; ++i) {
            // Three rows over y0 = 2, y1 = 6 sample 2, 4 and 6; a single row samples 4.
            const float y = rows > 1 ? (y1 - y0) * static_cast<float>(i) / static_cast<float>(rows - 1) + y0
                                     : (y1 - y0) * 0.5f + y0;
            const Tap ty = tapOf(y, f.height);
            for (uint32_t j = 0; j < cols; ++j) {
                const float x = cols > 1 ? (x1 - x0) * static_cast<float>(j) / static_cast<float>(cols - 1) + x0
                                         : (x1 - x0) * 0.5f + x0;
                const Tap tx = tapOf(x, f.width);
                float* out = job.output + ((r * rows + i) * cols + j) * c;
                std::fill(out, out + c, 0.0f);
                const struct {
                    int64_t y, x;
                    float w;
                } taps[4] = {{ty.low, tx.low, ty.wLow * tx.wLow},
                             {ty.high, tx.low, ty.wHigh * tx.wLow},
                             {ty.low, tx.high, ty.wLow * tx.wHigh},
                             {ty.high, tx.high, ty.wHigh * tx.wHigh}};
                for (const auto& t : taps) {
                    const float* p = f.data + (t.y * W + t.x) * c;
                    for (uint32_t k = 0; k < c; ++k) out[k] = std::fma(t.w, p[k], out[k]);
                }
            }
        }
    }
}

void runRoiPooling(const RoiPoolingJob& job, uint32_t regions, bool bilinear) {
    qzx::parallelForBlocks(regions, [&](unsigned, size_t begin, size_t end) {
        if (bilinear)
            roiBilinearCrop(job, begin, end);
        else
            roiMaxPool(job, begin, end);
    });
}

}  // namespace ocr
