#include "ocr/tarvic/postprocessing/LineHeightFilterPostProcessor.h"

namespace ocr {

void LineHeightFilterPostProcessor::process(TarvicResult& result, const TarvicImageSet&,
                                            const TarvicEngineOptions& options, OcrEngineDelegate&) {
    stamp(kLineHeightFilterPostProcessor);
    const int32_t low = options.minimalLineHeight_;
    const int32_t high = options.maximalLineHeight_;
    removeLines(result, [&](TarvicLine& line) {
        const int32_t h = line.box_.height;
        if (h < low && 2 * h >= low && line.chars_.size() >= size_t(kLowLineLeastChars)) ++result.lowLinesDropped_;
        return h < low || h > high;
    });
    result.calculateBox();
}

}  // namespace ocr
