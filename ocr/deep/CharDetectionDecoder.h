#pragma once
// The last stage of an OCR network: class scores and per-class box deltas
// of every region become character detections (probability above the
// score threshold, classes from the first scored one), best first, grouped
// on a grid of 32-pixel cells into character positions: a leader and up to
// eight overlapping detections that read other characters (those may score
// lower than a leader must, down to the input's member score).

#include <cstdint>

#include "ocr/deep/DeepOcrDetections.h"
#include "ocr/deep/ModelRecords.h"

namespace ocr {

/// What the decoder reads; the score rows are rewritten with their softmax.
struct CharDetectionInput {
    float* scores = nullptr;         // regions x classes raw outputs
    const float* deltas = nullptr;   // regions x 4 classes (dx, dy, dw, dh), de-normalised
    const float* regions = nullptr;  // regions x (x0, y0, x1, y1)
    uint32_t regionCount = 0;
    uint32_t classes = 0;
    const uint16_t* charCodes = nullptr;  // one per class
    uint32_t imageSize = 0;               // rows | cols << 16
    float scaleY = 1.0f;
    float scaleX = 1.0f;
    /// A detection of a probability above this but not above the score
    /// threshold only joins the groups it overlaps, as a member: it leads
    /// none. At or above the threshold (as by default) it has no effect.
    float memberScore = 1.0f;
};

/// The most detections a reading holds (indices are 16-bit): the best ones
/// are kept.
inline constexpr uint32_t kMaxCharDetections = 0xFFFF;

/// Fills `result` (which must be empty) with the detections and the group
/// grid. The caller holds an arena run; the inputs' addresses stay valid.
void decodeCharDetections(DeepOcrDetections& result, const CharDecoderParams& params, const CharDetectionInput& input);

}  // namespace ocr
