/*
 * Max pooling over height x width x channels floats. The shape rule gives the output size and
 * leading padding, then the parallel loop fills whole output rows from windows clipped to the
 * input.
 */
#include "ocr/deep/kernels/Pooling.h"

#include <algorithm>
#include <cfloat>

#include "core/runtime/ParallelLoop.h"
#include "platform/blas/VectorFunctions.h"

namespace ocr {

uint16_t poolingPadding(uint32_t n, uint32_t out, uint32_t kernel) {
    // This is the span of all windows, 2 * (out - 1) + kernel, minus n. The unsigned steps may
    // wrap in between without harm. For n = 7, out = 4, kernel = 2 the total is 1: nothing before,
    // one extra after, result 256. With kernel = 3 it is 2, result 1.
    const uint32_t total = kernel - n + 2 * out - 2;
    const uint32_t before = (total / 2) % 128;
    return static_cast<uint16_t>(before + ((total & 1) ? 256 : 0));
}

PoolingShape poolingOutputShape(uint8_t kernel, uint8_t samePadding, uint16_t channels, uint16_t height,
                                uint16_t width) {
    PoolingShape s;
    s.channels = channels;
    s.height = height;
    s.width = width;
    if (samePadding == 1) {
        s.outHeight = static_cast<uint16_t>((height + 1) / 2);
        s.outWidth = static_cast<uint16_t>((width + 1) / 2);
        const uint16_t rows = poolingPadding(height, s.outHeight, kernel);
        const uint16_t cols = poolingPadding(width, s.outWidth, kernel);
        s.padTop = rows & 0x7F;
        s.padBottomExtra = (rows >> 8) & 1;
        s.padLeft = cols & 0x7F;
        s.padRightExtra = (cols >> 8) & 1;
    } else {
        // Counts only windows that lie fully inside: height 7 with kernel 2 gives 7 / 2 = 3, so
        // the last row is not read.
        s.outHeight = static_cast<uint16_t>(static_cast<uint16_t>(height - kernel + 2) / 2);
        s.outWidth = static_cast<uint16_t>(static_cast<uint16_t>(width - kernel + 2) / 2);
    }
    return s;
}

DeepTensor& maxPool2x2(DeepTensor& output, const PoolingLayerRecord& record, const DeepTensor& input) {
    const PoolingShape s = poolingOutputShape(record.kernel, record.samePadding, static_cast<uint16_t>(input.channels),
                                              static_cast<uint16_t>(input.height), static_cast<uint16_t>(input.width));
    // Too small an input gives a "negative" size that wraps in 16 bits; such a layer yields nothing.
    const bool fits = record.samePadding == 1 || (input.height >= record.kernel && input.width >= record.kernel);
    if (!fits || s.outHeight == 0 || s.outWidth == 0) {
        output = DeepTensor{};
        output.batch = 1;
        return output;
    }
    output = allocateTensor(s.outHeight, s.outWidth, s.channels);
    if (output.block == &qzx::allocator::nullBlock) return output;  // too large for the arena
    const int64_t stride = record.stride, kernel = record.kernel, C = s.channels;
    // The input's address is used after the allocation without a refresh, which relies on the
    // caller's arena run. `output` must not be the input's own record, as it has been overwritten
    // by now.
    const float* in = input.data;
    float* out = output.data;
    const int64_t H = input.height, W = input.width;
    qzx::parallelForBlocks(s.outHeight, [&](unsigned, size_t begin, size_t end) {
        for (size_t oy = begin; oy < end; ++oy) {
            // Signed 64-bit values, since the padding can put a window's start below 0. For 7
            // rows, kernel 3 and padTop 1, output row 0 reads rows 0 to 1 and row 3 reads rows 5
            // to 6. Clipping at H also covers the extra padding after the image.
            const int64_t y0 = std::max<int64_t>(0, int64_t(oy) * stride - s.padTop);
            const int64_t y1 = std::min<int64_t>(H, int64_t(oy) * stride - s.padTop + kernel);
            for (uint32_t ox = 0; ox < s.outWidth; ++ox) {
                const int64_t x0 = std::max<int64_t>(0, int64_t(ox) * stride - s.padLeft);
                const int64_t x1 = std::min<int64_t>(W, int64_t(ox) * stride - s.padLeft + kernel);
                float* px = out + (oy * s.outWidth + ox) * C;
                // The lowest finite float as start value lets negative inputs win the maximum,
                // which 0 would not.
                std::fill(px, px + C, -FLT_MAX);
                for (int64_t y = y0; y < y1; ++y)
                    for (int64_t x = x0; x < x1; ++x) plat::vmax(in + (y * W + x) * C, px, px, C);
            }
        }
    });
    return output;
}

}  // namespace ocr
