#pragma once
// Removes lines whose height lies outside the range the caller allows.

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

class LineHeightFilterPostProcessor : public PostProcessor {
public:
    using PostProcessor::PostProcessor;

    /// Always runs: lines lower than minimalLineHeight_ or higher than
    /// maximalLineHeight_ go, then empty blocks; the boxes are recomputed.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;
};

}  // namespace ocr
