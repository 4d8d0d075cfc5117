/*
 * Rebuilds a result as a single block by joining lines that sit at about the same height. Pointers
 * to the lines of all blocks are sorted by top edge; each unclaimed line is copied, trimmed and
 * then grown with later lines whose mean spans overlap it enough. Every copy ends in a line feed,
 * and when two copies are sorted together by x, an inner line feed becomes the space between them.
 * The source result is replaced only at the end, since the pointers refer into it.
 */
#include "ocr/result/LineRegrouper.h"
#include "ocr/result/Box.h"

#include <algorithm>
#include <vector>

namespace ocr {
namespace {

OcrLine trimmedWithLineFeed(const std::list<CharWithVariants>& positions) {
    OcrLine line = makeTrimmedLine(positions);
    line.appendLineFeed();
    return line;
}

// Twice the shared height over the summed heights: 1 for identical spans, negative across a gap.
// Spans 0 to 20 and 5 to 25 share 40 + 0 - 25 = 15, and 30 / 40 = 0.75 passes; starting the second
// at 8 gives 0.6, which fails.
bool sameHeight(const OcrLine& a, const OcrLine& b) {
    const Box sa = lineSpanBox(a.chars_);
    const Box sb = lineSpanBox(b.chars_);
    const int heights = int{sa.height} + int{sb.height};
    // Two lines trimmed to nothing hold just a line feed of height 0, which would divide by zero.
    if (heights <= 0) return false;
    const int overlap = heights + std::min<int>(sa.y, sb.y) - std::max<int>(sa.y + sa.height, sb.y + sb.height);
    return 2.0f * static_cast<float>(overlap) / static_cast<float>(heights) >= 0.65f;
}

// Positions of both lines ordered by x; inner tabs and line feeds become
// spaces filling the gap between their neighbours.
std::list<CharWithVariants> mergedPositions(const OcrLine& a, const OcrLine& b) {
    std::vector<CharWithVariants> sorted(a.chars_.begin(), a.chars_.end());
    sorted.insert(sorted.end(), b.chars_.begin(), b.chars_.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const CharWithVariants& l, const CharWithVariants& r) {
        return l.char_.box.x < r.char_.box.x;
    });
    std::list<CharWithVariants> merged;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const uint16_t value = sorted[i].char_.value;
        if ((value != 9 && value != 10) || i == 0 || i + 1 == sorted.size()) {
            merged.push_back(sorted[i]);
            continue;
        }
        const Box& prev = sorted[i - 1].char_.box;
        const Box& next = sorted[i + 1].char_.box;
        CharWithVariants space = sorted[i];
        space.char_.value = 32;
        // A left neighbour at x 10, 20 wide, and a right one at x 50 give a space at x 30, 20
        // wide.
        const int prevRight = prev.x + prev.width;
        space.char_.box = Box{wrap16(prevRight), wrap16((prev.y + next.y) / 2), wrap16(next.x - prevRight),
                              wrap16((prev.height + next.height) / 2)};
        merged.push_back(std::move(space));
    }
    return merged;
}

}  // namespace

Box lineSpanBox(const std::list<CharWithVariants>& positions) {
    if (positions.empty()) return Box{};
    int minX = positions.front().char_.box.x;
    int maxRight = minX + positions.front().char_.box.width;
    int32_t sumY = 0;
    int32_t sumBottom = 0;
    for (const CharWithVariants& p : positions) {
        const Box& b = p.char_.box;
        minX = std::min<int>(minX, b.x);
        maxRight = std::max<int>(maxRight, b.x + b.width);
        sumY += b.y;
        sumBottom += b.y + b.height;
    }
    const int32_t count = static_cast<int32_t>(positions.size());
    return Box{wrap16(minX), wrap16(sumY / count), wrap16(maxRight - minX), wrap16((sumBottom - sumY) / count)};
}

void LineRegrouper::process(OcrResult& result) {
    // The sort below reads the line boxes.
    if (!result.boxCalculated_) result.calculateBox(false);
    std::vector<const OcrLine*> lines;
    for (const OcrBlock& block : result.blocks_) {
        for (const OcrLine& line : block.lines_) lines.push_back(&line);
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const OcrLine* a, const OcrLine* b) { return a->box_.y < b->box_.y; });

    std::vector<bool> merged(lines.size(), false);
    std::list<OcrLine> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (merged[i]) continue;
        OcrLine cur = trimmedWithLineFeed(lines[i]->chars_);
        // A line joins at most one other line: once merged, its positions
        // belong to that line and are not taken again.
        for (size_t j = i + 1; j < lines.size(); ++j) {
            if (merged[j]) continue;
            OcrLine other = trimmedWithLineFeed(lines[j]->chars_);
            if (!sameHeight(cur, other)) continue;
            // The merged line replaces cur, so later candidates are measured against the joined
            // span.
            cur = trimmedWithLineFeed(mergedPositions(cur, other));
            merged[j] = true;
        }
        // Added after merging; an earlier leading line feed would be trimmed off again.
        if (out.empty()) cur.prependLineFeed();
        out.push_back(std::move(cur));
    }
    std::list<OcrBlock> blocks;
    blocks.emplace_back(std::move(out), Box{});
    result = OcrResult(std::move(blocks), Box{}, false);
}

}  // namespace ocr
