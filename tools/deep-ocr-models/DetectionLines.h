#pragma once
// The text of an OCR network's reading: the leader of every character group,
// laid out into lines (top to bottom) of characters (left to right).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/Allocator.h"
#include "ocr/deep/DeepOcrDetections.h"

namespace ocr::deepmodels {

struct ReadChar {
    CharBox box;
    CharScore score;
};

/// The leaders of every group, copied out of the reading's arena blocks.
inline std::vector<ReadChar> groupLeaders(const DeepOcrDetections& d) {
    namespace alloc = qzx::allocator;
    std::vector<ReadChar> out;
    alloc::beginRun();
    const auto* boxes = reinterpret_cast<const CharBox*>(d.boxes->data);
    const auto* scores = reinterpret_cast<const CharScore*>(d.scores->data);
    const size_t count = std::min(d.boxes->size / sizeof(CharBox), d.scores->size / sizeof(CharScore));
    auto* const* cells = reinterpret_cast<alloc::Block* const*>(d.cells->data);
    for (size_t c = 0; c < d.cells->size / sizeof(alloc::Block*); ++c) {
        const auto* groups = reinterpret_cast<const CharGroup*>(cells[c]->data);
        for (size_t g = 0; g < cells[c]->size / sizeof(CharGroup); ++g)
            if (groups[g].leader < count) out.push_back({boxes[groups[g].leader], scores[groups[g].leader]});
    }
    alloc::endRun();
    return out;
}

/// Characters into lines: ordered by the centre's row, a new line starts
/// where the centre moves down by more than half the median character
/// height; each line is ordered by the centre's column.
inline std::vector<std::string> readLines(std::vector<ReadChar> chars) {
    std::vector<std::string> lines;
    if (chars.empty()) return lines;
    std::vector<float> heights;
    for (const ReadChar& c : chars) heights.push_back(c.box.y1 - c.box.y0);
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const float gap = 0.5f * heights[heights.size() / 2];
    auto cy = [](const ReadChar& c) { return c.box.y0 + c.box.y1; };
    auto cx = [](const ReadChar& c) { return c.box.x0 + c.box.x1; };
    std::sort(chars.begin(), chars.end(), [&](const ReadChar& a, const ReadChar& b) { return cy(a) < cy(b); });
    size_t start = 0;
    for (size_t i = 1; i <= chars.size(); ++i) {
        if (i < chars.size() && 0.5f * (cy(chars[i]) - cy(chars[i - 1])) <= gap) continue;
        std::sort(chars.begin() + long(start), chars.begin() + long(i),
                  [&](const ReadChar& a, const ReadChar& b) { return cx(a) < cx(b); });
        std::string line;
        for (size_t k = start; k < i; ++k) line += char(chars[k].score.code < 128 ? chars[k].score.code : '?');
        lines.push_back(line);
        start = i;
    }
    return lines;
}

}  // namespace ocr::deepmodels
