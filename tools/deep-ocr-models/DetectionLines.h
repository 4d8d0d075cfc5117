#pragma once
// The text of an OCR network's reading: the leader of every character group,
// laid out into lines (top to bottom) of characters (left to right).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "core/runtime/Allocator.h"
#include "core/runtime/Unicode.h"
#include "ocr/deep/DeepOcrDetections.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "ocr/deep/networks/OcrNetworkPass.h"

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

/// A character box lower than this share of the median is no character: the
/// networks' boxes span cap line to baseline for every character, marks
/// included, while stray detections beside and between lines are small.
inline constexpr float kLeastHeightOfMedian = 0.6f;

/// The renders the model tool and the bench read hold one field or zone: a
/// line with fewer characters than this share of the longest line's is stray
/// marks read on the page beside it (paper patterns, a margin's edge).
inline constexpr float kLeastLengthOfLongest = 0.25f;

/// Characters (as UTF-8) into lines, so that slanted lines stay apart: taken left to
/// right, each character continues the line whose last character's centre
/// is nearest in height, within half the median character height, and
/// starts a new line otherwise. Characters lower than kLeastHeightOfMedian
/// of the median height are left out, and lines shorter than
/// kLeastLengthOfLongest of the longest. Lines come top to bottom (by their
/// mean centre), characters left to right.
inline std::vector<std::string> readLines(std::vector<ReadChar> chars) {
    std::vector<std::string> lines;
    if (chars.empty()) return lines;
    std::vector<float> heights;
    for (const ReadChar& c : chars) heights.push_back(c.box.y1 - c.box.y0);
    std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
    const float median = heights[heights.size() / 2];
    const float reach = 0.5f * median;
    chars.erase(std::remove_if(chars.begin(), chars.end(),
                               [&](const ReadChar& c) { return c.box.y1 - c.box.y0 < kLeastHeightOfMedian * median; }),
                chars.end());
    auto cy = [](const ReadChar& c) { return 0.5f * (c.box.y0 + c.box.y1); };
    auto cx = [](const ReadChar& c) { return 0.5f * (c.box.x0 + c.box.x1); };
    std::sort(chars.begin(), chars.end(), [&](const ReadChar& a, const ReadChar& b) { return cx(a) < cx(b); });
    struct Chain {
        std::string text;
        float lastY = 0.0f;
        float sumY = 0.0f;
        size_t count = 0;  // characters (text is UTF-8)
    };
    std::vector<Chain> chains;
    for (const ReadChar& c : chars) {
        Chain* best = nullptr;
        for (Chain& chain : chains) {
            const float d = std::abs(chain.lastY - cy(c));
            if (d <= reach && (!best || d < std::abs(best->lastY - cy(c)))) best = &chain;
        }
        if (!best) best = &chains.emplace_back();
        qzx::unicode::appendUtf8CodePoint(c.score.code, best->text);
        best->lastY = cy(c);
        best->sumY += cy(c);
        ++best->count;
    }
    size_t longest = 0;
    for (const Chain& chain : chains) longest = std::max(longest, chain.count);
    chains.erase(std::remove_if(chains.begin(), chains.end(),
                                [&](const Chain& chain) {
                                    return float(chain.count) < kLeastLengthOfLongest * float(longest);
                                }),
                 chains.end());
    std::sort(chains.begin(), chains.end(), [](const Chain& a, const Chain& b) {
        return a.sumY / float(a.count) < b.sumY / float(b.count);
    });
    for (Chain& chain : chains) lines.push_back(std::move(chain.text));
    return lines;
}

/// A gray image read as the engine reads it: extended to the network's
/// padded size with its edge pixels, and only the characters whose centre
/// lies inside the image, laid out by readLines. The network must be bound.
inline std::vector<std::string> readImageLines(DeepOcrModel model, const cv::Mat& image) {
    DeepOcrDetections d = deepOcrNetwork(model).recognize(extendToPaddedSize(model, image), nullptr);
    std::vector<ReadChar> chars = groupLeaders(d);
    releaseTensorList(d);
    const float rows = static_cast<float>(image.rows), cols = static_cast<float>(image.cols);
    chars.erase(std::remove_if(chars.begin(), chars.end(),
                               [&](const ReadChar& c) { return !centreInside(c.box, rows, cols); }),
                chars.end());
    return readLines(std::move(chars));
}

}  // namespace ocr::deepmodels
