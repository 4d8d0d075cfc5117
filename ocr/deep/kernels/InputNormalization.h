#pragma once
// Turns an 8-bit gray image into a network's single-channel input: each
// pixel p becomes (p - mean) * scale; positions of the (possibly larger)
// tensor outside the image get the value a pixel of 0 would get.

#include <cstdint>

namespace ocr {

struct NormalizationParams {
    float mean = 0.0f;
    float scale = 1.0f;
};

/// Writes `rows` rows of `dstWidth` values (the `cols` pixels, then the fill
/// value), then the fill value up to `dstTotal` values. Needs
/// dstWidth >= cols and rows * dstWidth <= dstTotal; otherwise writes only
/// the fill value. Runs on the calling thread.
void normalizeInput(const uint8_t* source, float* destination, uint32_t dstWidth, uint32_t dstTotal, uint16_t rows,
                    uint16_t cols, uint16_t srcStride, const NormalizationParams& params);

}  // namespace ocr
