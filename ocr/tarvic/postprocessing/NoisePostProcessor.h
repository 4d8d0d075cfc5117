#pragma once
// Removes lines that are a single mark or mostly punctuation.

#include "ocr/result/OcrCharKey.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

class NoisePostProcessor : public PostProcessor {
public:
    /// noiseChars_ holds . , : ' - * _ in any font.
    explicit NoisePostProcessor(TarvicModelStorage* storage);

    /// With noisePostprocessingEnabled_: removes every line of one character,
    /// of four or more characters more than 90 % noise, or less than 48 %
    /// letters and digits and more than 45 % noise; then empty blocks.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    /// The decision for one line.
    bool isNoise(const TarvicLine& line) const;

    OcrCharKeySet noiseChars_;
};

}  // namespace ocr
