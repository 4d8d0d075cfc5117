/*
 * Rebuilds a recognition result line by line, so that gaps between words are single positions and
 * line feeds stand at fixed places. Each line passes through trimming, ordering by x, merging of
 * whitespace and the adding of line feeds. The new blocks gather in a separate list that replaces
 * the result at the end, so the loops read the unchanged input throughout.
 */
#include "ocr/result/WhitespaceNormalizer.h"
#include "ocr/result/Box.h"

#include <algorithm>
#include <vector>

namespace ocr {
void WhitespaceNormalizer::process(OcrResult& result) {
    std::list<OcrBlock> blocks;
    // Spans all blocks: the leading line feed goes to the first kept line of the whole result, not
    // of each block.
    bool firstLine = true;
    for (const OcrBlock& block : result.blocks_) {
        std::list<OcrLine> kept;
        for (const OcrLine& line : block.lines_) {
            OcrLine trimmed = makeTrimmedLine(line.chars_);
            if (trimmed.chars_.empty()) continue;
            std::vector<CharWithVariants> sorted(trimmed.chars_.begin(), trimmed.chars_.end());
            // Stable, so characters with the same x keep their reading order.
            std::stable_sort(sorted.begin(), sorted.end(), [](const CharWithVariants& l, const CharWithVariants& r) {
                return l.char_.box.x < r.char_.box.x;
            });
            std::list<CharWithVariants> positions;
            for (size_t i = 0; i < sorted.size(); ++i) {
                if (!isOcrWhitespace(sorted[i].char_.value)) {
                    positions.push_back(sorted[i]);
                    continue;
                }
                // The merged position keeps the value and variants of the run's first whitespace;
                // only its box is replaced.
                CharWithVariants run = sorted[i];
                const Box& first = run.char_.box;
                int left = first.x, top = first.y, right = first.x + first.width, bottom = first.y + first.height;
                while (i + 1 < sorted.size() && isOcrWhitespace(sorted[i + 1].char_.value)) {
                    // Advancing i here consumes the run, so the outer loop resumes at the
                    // character after it. Boxes at x 10 (width 5) and x 18 (width 4) give left 10,
                    // right 22, width 12.
                    const Box& b = sorted[++i].char_.box;
                    left = std::min<int>(left, b.x);
                    top = std::min<int>(top, b.y);
                    right = std::max<int>(right, b.x + b.width);
                    bottom = std::max<int>(bottom, b.y + b.height);
                }
                run.char_.box = Box{wrap16(left), wrap16(top), wrap16(right - left), wrap16(bottom - top)};
                positions.push_back(std::move(run));
            }
            OcrLine normalised(std::move(positions), Box{});
            if (firstLine) {
                normalised.prependLineFeed();
                firstLine = false;
            }
            normalised.appendLineFeed();
            kept.push_back(std::move(normalised));
        }
        if (!kept.empty()) blocks.emplace_back(std::move(kept), Box{});
    }
    result = OcrResult(std::move(blocks), Box{}, false);
}

}  // namespace ocr
