#pragma once
// The text of an OCR network's reading: the leader of every character group,
// laid out into lines (top to bottom) of characters (left to right).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "core/runtime/Allocator.h"
#include "core/runtime/Unicode.h"
#include "ocr/deep/DeepOcrDetections.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "ocr/deep/networks/OcrNetworkPass.h"
#include "ocr/result/ZonePlaces.h"

namespace ocr::deepmodels {

/// A group's leader: its box and score, and the scores of the group's
/// members (other characters read at its place).
struct ReadChar {
    CharBox box;
    CharScore score;
    std::vector<CharScore> others = {};
};

/// The leaders of every group with their members' scores, copied out of the
/// reading's arena blocks.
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
        for (size_t g = 0; g < cells[c]->size / sizeof(CharGroup); ++g) {
            const CharGroup& group = groups[g];
            if (group.leader >= count) continue;
            ReadChar& leader = out.emplace_back(ReadChar{boxes[group.leader], scores[group.leader]});
            for (unsigned m = 0; m < std::min<unsigned>(group.memberCount, CharGroup::kMaxMembers); ++m)
                if (group.members[m] < count) leader.others.push_back(scores[group.members[m]]);
        }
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

/// The lines of a machine-readable zone start and end in the same columns: a
/// character whose centre lies more than this share of the character pitch
/// left of every other line's first character, or right of every other
/// line's last one, is the page beside the zone read as a character (its
/// edge, the engine's black padding, a mark).
inline constexpr float kZoneColumnSlack = 0.5f;

/// One line as laid out: its characters left to right.
struct LaidLine {
    std::vector<ReadChar> chars;
    float lastY = 0.0f;
    float sumY = 0.0f;
};

inline float centreX(const ReadChar& c) { return 0.5f * (c.box.x0 + c.box.x1); }

/// Characters into lines, so that slanted lines stay apart: taken left to
/// right, each character continues the line whose last character's centre
/// is nearest in height, within half the median character height, and
/// starts a new line otherwise. Characters lower than kLeastHeightOfMedian
/// of the median height are left out, and lines shorter than
/// kLeastLengthOfLongest of the longest. Lines come top to bottom (by their
/// mean centre), characters left to right.
inline std::vector<LaidLine> layOutLines(std::vector<ReadChar> chars) {
    std::vector<LaidLine> chains;
    if (chars.empty()) return chains;
    std::vector<float> heights;
    for (const ReadChar& c : chars) heights.push_back(c.box.y1 - c.box.y0);
    std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
    const float median = heights[heights.size() / 2];
    const float reach = 0.5f * median;
    chars.erase(std::remove_if(chars.begin(), chars.end(),
                               [&](const ReadChar& c) { return c.box.y1 - c.box.y0 < kLeastHeightOfMedian * median; }),
                chars.end());
    auto cy = [](const ReadChar& c) { return 0.5f * (c.box.y0 + c.box.y1); };
    std::sort(chars.begin(), chars.end(),
              [&](const ReadChar& a, const ReadChar& b) { return centreX(a) < centreX(b); });
    for (const ReadChar& c : chars) {
        LaidLine* best = nullptr;
        for (LaidLine& chain : chains) {
            const float d = std::abs(chain.lastY - cy(c));
            if (d <= reach && (!best || d < std::abs(best->lastY - cy(c)))) best = &chain;
        }
        if (!best) best = &chains.emplace_back();
        best->chars.push_back(c);
        best->lastY = cy(c);
        best->sumY += cy(c);
    }
    size_t longest = 0;
    for (const LaidLine& chain : chains) longest = std::max(longest, chain.chars.size());
    chains.erase(std::remove_if(chains.begin(), chains.end(),
                                [&](const LaidLine& chain) {
                                    return float(chain.chars.size()) < kLeastLengthOfLongest * float(longest);
                                }),
                 chains.end());
    std::sort(chains.begin(), chains.end(), [](const LaidLine& a, const LaidLine& b) {
        return a.sumY / float(a.chars.size()) < b.sumY / float(b.chars.size());
    });
    return chains;
}

/// Lines of a machine-readable zone: every line's characters beyond the
/// columns of all the other lines by more than kZoneColumnSlack of the
/// median pitch (of all lines) are left out. A single line stays as it is.
inline void trimToZoneColumns(std::vector<LaidLine>& lines) {
    if (lines.size() < 2) return;
    std::vector<float> gaps;
    for (const LaidLine& l : lines)
        for (size_t i = 1; i < l.chars.size(); ++i) gaps.push_back(centreX(l.chars[i]) - centreX(l.chars[i - 1]));
    if (gaps.empty()) return;
    std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
    const float slack = kZoneColumnSlack * gaps[gaps.size() / 2];
    std::vector<std::pair<float, float>> extents;
    for (const LaidLine& l : lines) extents.emplace_back(centreX(l.chars.front()), centreX(l.chars.back()));
    for (size_t i = 0; i < lines.size(); ++i) {
        float start = std::numeric_limits<float>::max(), end = std::numeric_limits<float>::lowest();
        for (size_t j = 0; j < lines.size(); ++j)
            if (j != i) start = std::min(start, extents[j].first), end = std::max(end, extents[j].second);
        std::vector<ReadChar>& c = lines[i].chars;
        c.erase(std::remove_if(c.begin(), c.end(),
                               [&](const ReadChar& r) { return centreX(r) < start - slack || centreX(r) > end + slack; }),
                c.end());
    }
}

/// The place rules of a zone's lines (settleZonePlaces) over laid-out lines
/// of a machine-readable zone: a character of the wrong kind for its place
/// takes its best member of the right kind (with that member's score), else
/// its look-alike.
inline void settleZoneLines(std::vector<LaidLine>& lines) {
    std::vector<std::vector<ZonePlace>> places(lines.size());
    for (size_t l = 0; l < lines.size(); ++l) {
        for (const ReadChar& c : lines[l].chars) {
            ZonePlace& place = places[l].emplace_back();
            place.value = c.score.code;
            for (const CharScore& other : c.others) place.candidates.push_back({other.code, other.score});
        }
    }
    settleZonePlaces(places);
    for (size_t l = 0; l < lines.size(); ++l) {
        for (size_t i = 0; i < lines[l].chars.size(); ++i) {
            ReadChar& c = lines[l].chars[i];
            const ZonePlace& place = places[l][i];
            if (place.taken >= 0) c.score.score = c.others[size_t(place.taken)].score;
            c.score.code = static_cast<uint16_t>(place.value);
        }
    }
}

/// The text (UTF-8) of laid-out lines.
inline std::vector<std::string> lineTexts(const std::vector<LaidLine>& lines) {
    std::vector<std::string> out;
    for (const LaidLine& l : lines) {
        std::string& text = out.emplace_back();
        for (const ReadChar& c : l.chars) qzx::unicode::appendUtf8CodePoint(c.score.code, text);
    }
    return out;
}

/// Characters (as UTF-8) into lines as layOutLines lays them out.
inline std::vector<std::string> readLines(std::vector<ReadChar> chars) {
    return lineTexts(layOutLines(std::move(chars)));
}

/// The lines of a reading of `image` (which the network read extended to its
/// padded size): only the characters whose centre lies inside the image,
/// laid out by layOutLines (for the Mrz network, whose images hold one zone,
/// trimmed to the zone's columns). Releases the reading.
inline std::vector<LaidLine> layOutReading(DeepOcrModel model, const cv::Mat& image, DeepOcrDetections& reading) {
    std::vector<ReadChar> chars = groupLeaders(reading);
    releaseTensorList(reading);
    const float rows = static_cast<float>(image.rows), cols = static_cast<float>(image.cols);
    chars.erase(std::remove_if(chars.begin(), chars.end(),
                               [&](const ReadChar& c) { return !centreInside(c.box, rows, cols); }),
                chars.end());
    std::vector<LaidLine> lines = layOutLines(std::move(chars));
    if (model == DeepOcrModel::Mrz) trimToZoneColumns(lines);
    return lines;
}

/// The text of layOutReading's lines; the Mrz network's settled by the
/// zone's places (settleZoneLines).
inline std::vector<std::string> readingLines(DeepOcrModel model, const cv::Mat& image, DeepOcrDetections& reading) {
    std::vector<LaidLine> lines = layOutReading(model, image, reading);
    if (model == DeepOcrModel::Mrz) settleZoneLines(lines);
    return lineTexts(lines);
}

/// A gray image read as the engine reads it: extended to the network's
/// padded size, read by the network's entry (the Mrz network's with its
/// further readings) and laid out by readingLines. The network must be bound.
inline std::vector<std::string> readImageLines(DeepOcrModel model, const cv::Mat& image) {
    DeepOcrDetections d = deepOcrNetwork(model).recognize(extendToPaddedSize(model, image), nullptr);
    return readingLines(model, image, d);
}

}  // namespace ocr::deepmodels
