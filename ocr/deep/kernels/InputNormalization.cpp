/*
 * Scales gray pixels to floats row by row and pads the rest of the tensor.
 */
#include "ocr/deep/kernels/InputNormalization.h"

#include <algorithm>

namespace ocr {

void normalizeInput(const uint8_t* source, float* destination, uint32_t dstWidth, uint32_t dstTotal, uint16_t rows,
                    uint16_t cols, uint16_t srcStride, const NormalizationParams& params) {
    const float fill = params.scale * -params.mean;
    float* d = destination;
    if (dstWidth >= cols && uint64_t{rows} * dstWidth <= dstTotal) {
        for (uint32_t y = 0; y < rows; ++y, source += srcStride) {
            for (uint32_t x = 0; x < cols; ++x) *d++ = (static_cast<float>(source[x]) - params.mean) * params.scale;
            d = std::fill_n(d, dstWidth - cols, fill);
        }
    }
    // Fills the rows below the image, or the whole tensor when the size check failed, since d then
    // still points at the start.
    std::fill(d, destination + dstTotal, fill);
}

}  // namespace ocr
