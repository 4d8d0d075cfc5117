#pragma once
// The forward passes of the four OCR networks. Each is a two-stage
// character detector: input normalisation, a convolutional backbone, region
// proposals from anchors, pooled regions, three dense layers, a class head
// and a box head, and the decoding into character detections. Shapes are
// fixed per network; only the input's rows and columns vary.
//
// A pass reads the cancel flag at fixed points between stages; a cancelled
// run logs once, releases what it holds and gives the empty reading. Every
// arena block a pass allocates is released before it returns, except the
// blocks of the reading.

#include <atomic>
#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "ocr/deep/DeepOcrDetections.h"
#include "ocr/deep/DeepOcrModel.h"
#include "ocr/deep/networks/PackedImage.h"

namespace ocr {

/// The size a network's input is padded to: General and IdDocument keep it,
/// PaymentCard rounds each side up to 16k + 1 and Mrz to 8k + 1. Sides
/// that would exceed 16 bits come back as 0 (no run).
struct PaddedSize {
    uint32_t rows = 0;
    uint32_t cols = 0;
};
PaddedSize ocrPaddedSize(DeepOcrModel model, uint32_t rows, uint32_t cols);

/// The image enlarged to its network's padded size by repeating its last row
/// and column (the image itself when the network pads nothing, or when the
/// image cannot run). A pass fills its padding with black: a hard dark edge
/// right of and below the text, on which the networks read dashes, dots and
/// hooks; repeated edge pixels continue the page instead. Characters then
/// lie where they lay in the image.
cv::Mat extendToPaddedSize(DeepOcrModel model, const cv::Mat& image);

/// The passes; the network's weights must be bound. An empty image, or one
/// whose padded size exceeds 16 bits, gives the empty reading. Detections
/// scoring above `memberScore` but not above the decoder's score threshold
/// join the groups they overlap as members (CharDetectionInput); by default
/// none do.
void runGeneralOcrNetwork(DeepOcrDetections& result, const uint8_t* pixels, uint64_t image,
                          const std::atomic<bool>* cancel, float memberScore = 1.0f);
void runIdDocumentOcrNetwork(DeepOcrDetections& result, const cv::Mat& image, const std::atomic<bool>* cancel,
                             float memberScore = 1.0f);
void runPaymentCardOcrNetwork(DeepOcrDetections& result, const uint8_t* pixels, uint64_t image,
                              const std::atomic<bool>* cancel, float memberScore = 1.0f);
void runMrzOcrNetwork(DeepOcrDetections& result, const uint8_t* pixels, uint64_t image,
                      const std::atomic<bool>* cancel, float memberScore = 1.0f);

/// Arena bytes one run on a rows x cols image needs at its peak: the
/// pass's buffers replayed on shapes alone (padded input, the proposal
/// block's most kept regions, the region pooling grid, 64 bytes per decoder
/// candidate and 16 per cell), with 64-byte rounding. The weights must be
/// bound; 0 for an image that cannot run.
uint32_t ocrScratchSize(DeepOcrModel model, uint32_t rows, uint32_t cols);

/// Called at every cancel point of a pass, numbered from 0 in pass order,
/// right before the cancel flag is read; lets tests and tools cancel at a
/// chosen point. Null (the default) calls nothing.
using CancelPointProbe = void (*)(unsigned point, void* context);
void setCancelPointProbe(CancelPointProbe probe, void* context);

/// Logs that a pass stops at a cancel point: level 3, function "func",
/// file "line", line 64, "Aborting because the user has cancelled the
/// process". Every network pass writes this one line when it is cancelled.
void checkCancelled();

/// The pass of `model` over an 8-bit single-channel image, with members
/// down to `memberScore` as the passes above.
DeepOcrDetections runOcrNetwork(DeepOcrModel model, const cv::Mat& image, const std::atomic<bool>* cancel,
                                float memberScore = 1.0f);

}  // namespace ocr
