#pragma once
// The first layer of the document detector and of the General OCR network:
// a 3x3 convolution with stride 2 from one input channel to 16, as one
// matrix product of 3x3 patches per output row, followed by the ReLU; and
// the shape rule that sizes its scratch.

#include <cstddef>
#include <cstdint>

#include "ocr/deep/kernels/DeepTensor.h"

namespace ocr {

/// Output channels of the first layer.
inline constexpr uint32_t kFirstStageChannels = 16;

struct FirstStageShape {
    uint32_t batch = 1;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t channels = kFirstStageChannels;
    uint64_t outputBytes = 0;
    uint32_t peakBytes = 0;
};

/// `geometry` points to a u32 with rows in its low 16 bits and cols in its
/// high 16 bits; `weights` is not read. Height and width are (n + 1) / 2,
/// outputBytes = height x width x 64 and peakBytes = outputBytes +
/// 36 x cols x min(rows, workers).
FirstStageShape firstStageLayout(const float* weights, const void* geometry);

/// Padding of one dimension of n input pixels: bits 0-6 the pixels before,
/// bit 8 set when one more pixel follows the end.
uint16_t directConvolutionPadding(uint32_t n);

/// out[r][c][o] = max(0, bias[o] + sum over (ky, kx) of
/// weights[(3 ky + kx) x 16 + o] x in[2r - top + ky][2c - left + kx]), zero
/// outside the input; the 16 biases lie 160 floats behind the weights. The
/// input is a single-channel tensor the caller keeps; the caller holds an
/// arena run and gets it back held. Returns the empty tensor for an empty
/// input.
DeepTensor directConvolutionStride2(const float* weights, const DeepTensor& input);

/// Output rows [rowBegin, rowEnd) with `patches` room for wo x 9 floats.
struct DirectConvolutionJob {
    const float* weights = nullptr;
    const float* input = nullptr;
    float* output = nullptr;
    uint32_t rows = 0, cols = 0;
    uint32_t outRows = 0, outCols = 0;
    uint32_t padTop = 0, padLeft = 0;
};
void directConvolutionStride2Rows(const DirectConvolutionJob& job, float* patches, size_t rowBegin, size_t rowEnd);

}  // namespace ocr
