#pragma once
// The table of OCR network entry points, one constant record per
// DeepOcrModel value. Set-up loads a network and reserves its scratch; each
// recognition writes the thresholds, runs `recognize`, reads the detections
// inside an arena run and frees them with releaseTensorList; termination
// drops one use of every network (releaseAllOcrNetworks).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "ocr/deep/DeepOcrDetections.h"
#include "ocr/deep/DeepOcrModel.h"

namespace ocr {

struct DeepOcrNetwork {
    /// Binds the weights of "<directory>/<model-file name>.strop" (the
    /// directory is not zero-terminated; an empty one gives the bare file
    /// name) and counts one use. True when bound, also when it already was;
    /// false (nothing bound, no use counted) when the file is missing,
    /// unreadable or malformed.
    bool (*load)(const char* directory, size_t directoryLength);
    /// True while the weights are bound.
    bool (*isLoaded)();
    /// Drops one use of a bound network; the last one unbinds the weights.
    /// Does nothing for an unbound network.
    void (*release)();
    /// Reads an 8-bit single-channel image whose rows, columns and row step
    /// each fit 16 bits. The cancel flag (may be null) is read between
    /// stages. An unbound network, a cancelled run or an unusable image give
    /// an empty reading (no cell table, group count 0). The Mrz network
    /// reads a zone unsure of a character again and votes (readMrzZone).
    DeepOcrDetections (*recognize)(const cv::Mat& image, const std::atomic<bool>* cancel);
    /// The network's constant size record; needs no bound weights.
    DeepOcrInputGeometry (*inputGeometry)();
    /// Writes the decoder's two thresholds into the bound weights, where
    /// they stay until the next call or until the weights are unbound. Does
    /// nothing (and logs) for an unbound network.
    void (*setPostprocessorThresholds)(float nmsThreshold, float scoreThreshold);
    /// Arena bytes one `recognize` on an image of that size needs at its
    /// peak (for the Mrz network, with its further readings); 0 for an
    /// unbound network.
    uint32_t (*scratchSize)(uint32_t rows, uint32_t cols);
};

/// The entry points of an OCR network; `model` must be one of the four values.
const DeepOcrNetwork& deepOcrNetwork(DeepOcrModel model);

/// Drops one use of each OCR network (IdDocument, Mrz, General, PaymentCard,
/// in this order), as the scanning coordinator does when it terminates.
void releaseAllOcrNetworks();

}  // namespace ocr
