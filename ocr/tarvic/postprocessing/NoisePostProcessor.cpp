/*
 * Decides from the share of noise marks and of letters and digits in a line whether it is dropped.
 * Every line is judged alone, and the boxes are recalculated after the removal.
 */
#include "ocr/tarvic/postprocessing/NoisePostProcessor.h"

#include "core/runtime/Unicode.h"

namespace ocr {

NoisePostProcessor::NoisePostProcessor(TarvicModelStorage* storage) : PostProcessor(storage) {
    for (char c : {'.', ',', ':', '\'', '-', '*', '_'}) noiseChars_.insert(OcrCharKey{uint16_t(c), 255});
}

bool NoisePostProcessor::isNoise(const TarvicLine& line) const {
    const size_t n = line.chars_.size();
    if (n == 1) return true;
    size_t alnum = 0, noise = 0;
    for (const TarvicChar& c : line.chars_) {
        const uint32_t code = uint32_t(c.value_) & 0xFFFFu;
        if (qzx::unicode::isDigit(code) || qzx::unicode::isLetter(code)) ++alnum;
        if (findCharKey(noiseChars_, OcrCharKey{uint16_t(code), c.font_}) != noiseChars_.end()) ++noise;
    }
    // An empty line gives 0 / 0 here; both comparisons with NaN are false, so isNoise keeps it.
    const float pf = float(noise) / float(n);
    const float af = float(alnum) / float(n);
    if (n >= 4 && pf > 0.9f) return true;
    // "a--" goes with 0.33 letters and 0.67 noise, while "a-" stays because its 0.5 letters are
    // not below 0.48.
    return af < 0.48f && pf > 0.45f;
}

void NoisePostProcessor::process(TarvicResult& result, const TarvicImageSet&, const TarvicEngineOptions& options,
                                 OcrEngineDelegate&) {
    stamp(kNoisePostProcessor);
    if (!options.noisePostprocessingEnabled_) return;
    removeLines(result, [&](TarvicLine& line) { return isNoise(line); });
    result.calculateBox();
}

}  // namespace ocr
