#pragma once
// Model files of the OCR networks with seeded random weights, for tests,
// references and benchmarks: the same bytes on every platform.

#include <cstdint>

#include "ocr/deep/DeepModelWriter.h"

namespace ocr {

/// Weights and biases uniform from a 32-bit Mersenne twister (He-scaled),
/// same-padded pooling, anchors of several sizes at the feature stride, a
/// region pooling grid at that stride and decoder thresholds (0.3,
/// 4 / classes). `id` is one of the four OCR networks.
DeepModelWriter seededOcrModel(DeepModelId id, uint32_t seed);

}  // namespace ocr
