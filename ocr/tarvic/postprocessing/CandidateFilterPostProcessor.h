#pragma once
// Reduces long candidate lists to the best candidate of each character code.

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

class CandidateFilterPostProcessor : public PostProcessor {
public:
    using PostProcessor::PostProcessor;

    /// Always runs: filterChar on every character.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    /// A character with 10 or more candidates keeps one per code (the first
    /// of the highest score), in ascending order of code. The chosen class
    /// stays as it is.
    static void filterChar(TarvicChar& character);
};

}  // namespace ocr
