#pragma once
// Deletes characters that the border of the region has cut off.

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

class CutoffLineFilterPostProcessor : public PostProcessor {
public:
    using PostProcessor::PostProcessor;

    /// With cutoffCharFilterEnabled_: per line, characters cut at the left or
    /// right border, then, when more than a third of the line is cut at the
    /// top or bottom border, those characters. Does nothing otherwise.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    /// Runs touching the left or right border of a region `width` wide are
    /// more than 10, or more than a tenth of the box height.
    static bool isCutOffHorizontally(const TarvicChar& character, int32_t width);
    /// The pixels of the top or bottom row of a region `height` high are more
    /// than 10, or more than a tenth of the box width.
    static bool isCutOffVertically(const TarvicChar& character, int32_t height);
};

}  // namespace ocr
