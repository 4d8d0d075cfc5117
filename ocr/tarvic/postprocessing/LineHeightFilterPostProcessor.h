#pragma once
// Removes lines whose height lies outside the range the caller allows.

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// A dropped line of at least this many characters counts as text the
/// engine may read at twice the size (TarvicResult::lowLinesDropped_).
inline constexpr int32_t kLowLineLeastChars = 3;

class LineHeightFilterPostProcessor : public PostProcessor {
public:
    using PostProcessor::PostProcessor;

    /// Always runs: lines lower than minimalLineHeight_ or higher than
    /// maximalLineHeight_ go, then empty blocks; the boxes are recomputed.
    /// Low lines of text that twice the size would let pass are counted.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;
};

}  // namespace ocr
