/*
 * Removes characters that the image border cuts through, and lines this leaves empty. Characters
 * cut at the left or right go one by one; those cut at the top or bottom go only when they make up
 * more than about a third of what remains in their line. The result's box is recomputed last,
 * after the removals.
 */
#include "ocr/tarvic/postprocessing/CutoffLineFilterPostProcessor.h"

namespace ocr {

bool CutoffLineFilterPostProcessor::isCutOffHorizontally(const TarvicChar& c, int32_t width) {
    if (c.box_.x != 0 && c.box_.x + c.box_.width != width) return false;
    if (!c.shape_) return false;
    int32_t count = 0;
    // A run spanning the full width counts twice. At 20 rows high, 3 edge runs give 0.15 and count
    // as cut, 1 gives 0.05 and does not.
    for (const TarvicRun& run : c.shape_->runs_) {
        if (run.first == 0) ++count;
        if (run.last == width - 1) ++count;
    }
    return count > 10 || float(count) / float(c.box_.height) > 0.1f;
}

bool CutoffLineFilterPostProcessor::isCutOffVertically(const TarvicChar& c, int32_t height) {
    if (c.box_.y != 0 && c.box_.y + c.box_.height != height) return false;
    if (!c.shape_ || c.shape_->runs_.empty()) return false;
    int32_t sum = 0;
    for (const TarvicRun& run : c.shape_->runs_) {
        // Run ends are inclusive, hence the + 1: columns 4 to 9 add 6 pixels.
        if (run.row == 0 || run.row == height - 1) sum += run.last - run.first + 1;
    }
    return sum > 10 || float(sum) / float(c.box_.width) > 0.1f;
}

void CutoffLineFilterPostProcessor::process(TarvicResult& result, const TarvicImageSet& images,
                                            const TarvicEngineOptions& options, OcrEngineDelegate&) {
    stamp(kCutoffLineFilterPostProcessor);
    if (!options.cutoffCharFilterEnabled_) return;
    const int32_t width = images.image_.cols;
    const int32_t height = images.image_.rows;
    removeLines(result, [&](TarvicLine& line) {
        line.chars_.remove_if([&](const TarvicChar& c) { return isCutOffHorizontally(c, width); });
        // Leaving here also keeps the share below from dividing by zero.
        if (line.chars_.empty()) return true;
        size_t cut = 0;
        for (const TarvicChar& c : line.chars_) cut += isCutOffVertically(c, height) ? 1 : 0;
        // One cut character in three (0.333) is enough, one in four is not.
        if (float(cut) / float(line.chars_.size()) > 0.33f) {
            line.chars_.remove_if([&](const TarvicChar& c) { return isCutOffVertically(c, height); });
        }
        return line.chars_.empty();
    });
    result.calculateBox();
}

}  // namespace ocr
