#pragma once
// Lowers the candidates whose expected width-to-height ratio does not fit the
// character's box, and chooses each character's class again.

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

class CharData;

class RatioPostProcessor : public PostProcessor {
public:
    using PostProcessor::PostProcessor;

    /// A candidate whose expected width over height lies this far or farther
    /// from the box's is rejected.
    static constexpr float kRejectDistance = 0.25f;

    /// When checksRatios (PostProcessor.h): adjustChar on every character.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    /// The step for one character with the metrics of the options' type,
    /// when checksRatios.
    void adjustChar(TarvicChar& character, const TarvicEngineOptions& options);

    /// The step with the given metrics (none: only the new choice).
    static void adjustChar(TarvicChar& character, const CharData* metrics);
};

/// The character takes the first candidate of the highest score as its
/// class; unchanged without candidates.
void chooseBestCandidate(TarvicChar& character);

}  // namespace ocr
