#pragma once
// The document detector: an encoder-decoder network over the frame scaled to
// 385 columns gives a map of the document's borders, decoded into
// quadrangles in the caller's pixel coordinates.

#include <atomic>
#include <cstdint>
#include <vector>

#include "ocr/deep/networks/PackedImage.h"

namespace ocr {

/// Four corners, each x then y, in the caller's image: top-left, top-right,
/// bottom-right, bottom-left.
struct DocumentQuad {
    float corners[8] = {};
};

/// Width of the network's input.
inline constexpr uint16_t kDetectorInputWidth = 385;

/// Sizes of the network's input for a frame of `rows` x `cols` pixels.
struct DetectorFrameGeometry {
    uint32_t scaledHeight = 0;  // h0 = rows x 385 / cols
    uint32_t inputHeight = 0;   // the smallest 32k + 1 not below h0
    float sx = 0.0f;            // cols / 385
    float sy = 0.0f;            // rows / h0
    /// False when h0 is 0 or the input would be taller than 65,535 rows.
    bool usable() const { return scaledHeight >= 1 && inputHeight <= 0xFFFF; }
};
DetectorFrameGeometry detectorFrameGeometry(uint32_t rows, uint32_t cols);

/// The smallest 32k + 1 that is at least h.
uint32_t detectorInputHeight(uint32_t h);

struct DetectorInputGeometry {
    uint16_t rows = 0;
    uint16_t cols = 0;
    uint32_t tensorBytes = 0;
    uint32_t reserved = 0;
    uint32_t inputStageBytes = 0;
};
static_assert(sizeof(DetectorInputGeometry) == 16);

/// The input for an aspect ratio: byte 0 the width part a, byte 1 the
/// height part b; h0 = b x 385 / a (0 when a is 0).
DetectorInputGeometry documentDetectorInputGeometry(uint32_t aspect);

/// Fills `result` (emptied first) with the documents found in the 8-bit gray
/// image, best first. Needs the detector's model bound; an unbound model, a
/// cancel (read between stages; may be null), a frame whose scaled height
/// is 0 or above 65,535 give an empty result.
void runDocumentDetectorNetwork(std::vector<DocumentQuad>& result, const uint8_t* pixels, uint64_t image,
                                const std::atomic<bool>* cancel);

/// The probability map of the last stage for an image, H x 385 values row by
/// row (empty on the same conditions as above); for tests and tools.
std::vector<float> documentDetectorMap(const uint8_t* pixels, uint64_t image, const std::atomic<bool>* cancel);

/// Replaces every value by 1 / (1 + e^-v): groups of four with a
/// single-precision exponential, the last count mod 4 with expf.
void logisticInPlace(float* values, size_t count);

}  // namespace ocr
