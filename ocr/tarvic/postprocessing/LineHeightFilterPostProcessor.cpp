#include "ocr/tarvic/postprocessing/LineHeightFilterPostProcessor.h"

namespace ocr {

void LineHeightFilterPostProcessor::process(TarvicResult& result, const TarvicImageSet&,
                                            const TarvicEngineOptions& options, OcrEngineDelegate&) {
    stamp(kLineHeightFilterPostProcessor);
    const int32_t low = options.minimalLineHeight_;
    const int32_t high = options.maximalLineHeight_;
    removeLines(result, [&](TarvicLine& line) { return line.box_.height < low || line.box_.height > high; });
    result.calculateBox();
}

}  // namespace ocr
