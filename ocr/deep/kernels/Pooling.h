#pragma once
// Max pooling with stride 2 and its shape rule: with "same" padding the
// output is half the input rounded up and the padding is split before and
// after (the odd extra row or column after); without it the windows start
// at the first pixel.

#include <cstdint>

#include "ocr/deep/ModelRecords.h"
#include "ocr/deep/kernels/DeepTensor.h"

namespace ocr {

struct PoolingShape {
    uint16_t channels = 0;
    uint16_t height = 0;
    uint16_t width = 0;
    uint16_t outHeight = 0;
    uint16_t outWidth = 0;
    uint8_t padTop = 0;
    uint8_t padLeft = 0;
    uint8_t padBottomExtra = 0;
    uint8_t padRightExtra = 0;
};

/// Padding of a stride-2 layer: bits 0-6 the padding before, bit 8 set when
/// the total k - n + 2 * out - 2 is odd.
uint16_t poolingPadding(uint32_t n, uint32_t out, uint32_t kernel);

PoolingShape poolingOutputShape(uint8_t kernel, uint8_t samePadding, uint16_t channels, uint16_t height,
                                uint16_t width);

/// Pools `input` into a new tensor (1, outHeight, outWidth, channels) that it
/// also writes into `output`: each output pixel is the channel-wise maximum
/// of the part of its window inside the input (items: output rows). Allocates
/// while the caller's run stays held; the input stays the caller's. An empty
/// output (no rows or columns) allocates nothing.
DeepTensor& maxPool2x2(DeepTensor& output, const PoolingLayerRecord& record, const DeepTensor& input);

}  // namespace ocr
