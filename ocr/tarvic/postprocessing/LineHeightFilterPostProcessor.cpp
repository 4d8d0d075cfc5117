/*
 * Drops lines by box height and spares some low lines that hold text. The median height of the
 * lines inside the allowed range is taken first, while the result is still whole, and each line is
 * then judged against it. Page boxes are recalculated last, from what is left.
 */
#include "ocr/tarvic/postprocessing/LineHeightFilterPostProcessor.h"

#include <utility>
#include <vector>

namespace ocr {

int32_t keptLinesMedianHeight(const TarvicResult& result, int32_t low, int32_t high) {
    std::vector<int32_t> heights;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            const int32_t h = line.box_.height;
            if (h >= low && h <= high) heights.push_back(h);
        }
    }
    // upperMedian needs at least one value. The 0 returned instead lies below
    // kSmallLettersLeastMedian, so no low line is then spared.
    return heights.empty() ? 0 : upperMedian(std::move(heights));
}

void LineHeightFilterPostProcessor::process(TarvicResult& result, const TarvicImageSet&,
                                            const TarvicEngineOptions& options, OcrEngineDelegate&) {
    stamp(kLineHeightFilterPostProcessor);
    const int32_t low = options.minimalLineHeight_;
    const int32_t high = options.maximalLineHeight_;
    const int32_t median = keptLinesMedianHeight(result, low, high);
    removeLines(result, [&](TarvicLine& line) {
        const int32_t h = line.box_.height;
        const bool text = h < low && 2 * h >= low && line.chars_.size() >= size_t(kLowLineLeastChars);
        if (!text) return h < low || h > high;
        // Counted either way: on a page of small print the read at twice
        // the size still reads them better.
        ++result.lowLinesDropped_;
        return median < kSmallLettersLeastMedian || float(h) < kSmallLettersShare * float(median);
    });
    result.calculateBox();
}

}  // namespace ocr
