#pragma once
// Deletes characters whose size makes them implausible.

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

class CharFilterPostProcessor : public PostProcessor {
public:
    using PostProcessor::PostProcessor;

    /// Always runs, within the options' character height limits; lines and
    /// blocks left empty go, and the boxes are recomputed.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    /// The character filter's decision for one character.
    static bool shouldDelete(const TarvicChar& character, const TarvicEngineOptions& options);
};

}  // namespace ocr
