/*
 * Turns the character groups of a network reading into lines of text. groupLeaders copies the
 * characters out of the arena, layOutLines chains them into lines, and for the Mrz network
 * trimToZoneColumns and settleZoneLines then drop strays and correct characters by their place.
 * layOutReading, settledReading and readingLines each add one step to the one before, and all of
 * them use up the reading they are given.
 */
#include "ocr/deep/ReadingLines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/runtime/Allocator.h"
#include "core/runtime/Unicode.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "ocr/deep/networks/OcrNetworkPass.h"
#include "ocr/result/ZonePlaces.h"

namespace ocr {

namespace {

float centreX(const ReadChar& c) { return 0.5f * (c.box.x0 + c.box.x1); }
float centreY(const ReadChar& c) { return 0.5f * (c.box.y0 + c.box.y1); }

}  // namespace

std::vector<ReadChar> groupLeaders(const DeepOcrDetections& d) {
    namespace alloc = qzx::allocator;
    std::vector<ReadChar> out;
    // The blocks' data is read only between beginRun and endRun; the returned characters are
    // copies and outlive the reading.
    alloc::beginRun();
    const auto* boxes = reinterpret_cast<const CharBox*>(d.boxes->data);
    const auto* scores = reinterpret_cast<const CharScore*>(d.scores->data);
    const size_t count = std::min(d.boxes->size / sizeof(CharBox), d.scores->size / sizeof(CharScore));
    auto* const* cells = reinterpret_cast<alloc::Block* const*>(d.cells->data);
    for (size_t c = 0; c < d.cells->size / sizeof(alloc::Block*); ++c) {
        if (cells[c] == nullptr || cells[c]->data == nullptr) continue;
        const auto* groups = reinterpret_cast<const CharGroup*>(cells[c]->data);
        for (size_t g = 0; g < cells[c]->size / sizeof(CharGroup); ++g) {
            const CharGroup& group = groups[g];
            // A group whose leader index lies outside the records is dropped whole, members
            // included.
            if (group.leader >= count) continue;
            ReadChar& leader = out.emplace_back(ReadChar{boxes[group.leader], scores[group.leader]});
            for (unsigned m = 0; m < std::min<unsigned>(group.memberCount, CharGroup::kMaxMembers); ++m)
                if (group.members[m] < count) leader.others.push_back(scores[group.members[m]]);
        }
    }
    alloc::endRun();
    return out;
}

// Follows each line from character to character instead of fitting a fixed height. With a median
// height of 20 the reach is 10, so a line that sinks 3 pixels per character stays whole even after
// sinking 90 in all.
std::vector<LaidLine> layOutLines(std::vector<ReadChar> chars) {
    std::vector<LaidLine> chains;
    if (chars.empty()) return chains;
    std::vector<float> heights;
    for (const ReadChar& c : chars) heights.push_back(c.box.y1 - c.box.y0);
    // For an even count this picks the upper middle value: heights 10, 10, 11 and 30 give 11. It
    // is taken before small boxes are dropped, so they count in it.
    std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
    const float median = heights[heights.size() / 2];
    const float reach = 0.5f * median;
    chars.erase(std::remove_if(chars.begin(), chars.end(),
                               [&](const ReadChar& c) { return c.box.y1 - c.box.y0 < kLeastHeightOfMedian * median; }),
                chars.end());
    // The chaining compares a character with the last one of each line, which only works when they
    // arrive from left to right.
    std::sort(chars.begin(), chars.end(),
              [&](const ReadChar& a, const ReadChar& b) { return centreX(a) < centreX(b); });
    for (const ReadChar& c : chars) {
        // The pointer is looked up afresh for each character, because adding a line can move the
        // others in memory.
        LaidLine* best = nullptr;
        for (LaidLine& chain : chains) {
            const float d = std::abs(chain.lastY - centreY(c));
            if (d <= reach && (!best || d < std::abs(best->lastY - centreY(c)))) best = &chain;
        }
        if (!best) best = &chains.emplace_back();
        best->chars.push_back(c);
        best->lastY = centreY(c);
        best->sumY += centreY(c);
    }
    size_t longest = 0;
    for (const LaidLine& chain : chains) longest = std::max(longest, chain.chars.size());
    // With a longest line of 44 characters, a line of 10 goes and one of 11 stays. The longest
    // itself passes the test.
    chains.erase(std::remove_if(chains.begin(), chains.end(),
                                [&](const LaidLine& chain) {
                                    return float(chain.chars.size()) < kLeastLengthOfLongest * float(longest);
                                }),
                 chains.end());
    // Each line holds at least one character here, so the mean centre never divides by zero.
    std::sort(chains.begin(), chains.end(), [](const LaidLine& a, const LaidLine& b) {
        return a.sumY / float(a.chars.size()) < b.sumY / float(b.chars.size());
    });
    return chains;
}

// Each line must hold a character on entry, since its first and last are read. A line lying wholly
// outside the others' columns comes out empty but keeps its index.
void trimToZoneColumns(std::vector<LaidLine>& lines) {
    if (lines.size() < 2) return;
    std::vector<float> gaps;
    for (const LaidLine& l : lines)
        for (size_t i = 1; i < l.chars.size(); ++i) gaps.push_back(centreX(l.chars[i]) - centreX(l.chars[i - 1]));
    // Lines of one character each give no pitch to measure by, so they are left alone.
    if (gaps.empty()) return;
    std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
    const float slack = kZoneColumnSlack * gaps[gaps.size() / 2];
    std::vector<std::pair<float, float>> extents;
    // The extents are taken before anything is erased, so the outcome does not depend on the order
    // in which lines are trimmed.
    for (const LaidLine& l : lines) extents.emplace_back(centreX(l.chars.front()), centreX(l.chars.back()));
    for (size_t i = 0; i < lines.size(); ++i) {
        float start = std::numeric_limits<float>::max(), end = std::numeric_limits<float>::lowest();
        // The widest reach of the other lines counts: if they start at 100 and 104 and the slack
        // is 10, only centres left of 90 are cut at this side.
        for (size_t j = 0; j < lines.size(); ++j)
            if (j != i) start = std::min(start, extents[j].first), end = std::max(end, extents[j].second);
        std::vector<ReadChar>& c = lines[i].chars;
        c.erase(std::remove_if(c.begin(), c.end(),
                               [&](const ReadChar& r) { return centreX(r) < start - slack || centreX(r) > end + slack; }),
                c.end());
    }
}

void settleZoneLines(std::vector<LaidLine>& lines) {
    // Built with the same shape as the lines, so that places[l][i] belongs to character i of line
    // l when the results are copied back.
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
            // The candidates were added in the order of others, so taken indexes both lists. When
            // it is negative the character keeps its score, even if its code changes.
            if (place.taken >= 0) c.score.score = c.others[size_t(place.taken)].score;
            c.score.code = static_cast<uint16_t>(place.value);
        }
    }
}

// Gives one string per line; a line emptied by trimming yields an empty string, so indices still
// match.
std::vector<std::string> lineTexts(const std::vector<LaidLine>& lines) {
    std::vector<std::string> out;
    for (const LaidLine& l : lines) {
        std::string& text = out.emplace_back();
        for (const ReadChar& c : l.chars) qzx::unicode::appendUtf8CodePoint(c.score.code, text);
    }
    return out;
}

std::vector<std::string> readLines(std::vector<ReadChar> chars) { return lineTexts(layOutLines(std::move(chars))); }

std::vector<LaidLine> layOutReading(DeepOcrModel model, const cv::Mat& image, DeepOcrDetections& reading) {
    std::vector<ReadChar> chars = groupLeaders(reading);
    // The characters have been copied by now, so the reading can be released before the layout.
    releaseTensorList(reading);
    const float rows = static_cast<float>(image.rows), cols = static_cast<float>(image.cols);
    // Characters centred in the padding go before the layout, or they would affect the median
    // height and the longest line.
    chars.erase(std::remove_if(chars.begin(), chars.end(),
                               [&](const ReadChar& c) { return !centreInside(c.box, rows, cols); }),
                chars.end());
    std::vector<LaidLine> lines = layOutLines(std::move(chars));
    if (model == DeepOcrModel::Mrz) trimToZoneColumns(lines);
    return lines;
}

std::vector<LaidLine> settledReading(DeepOcrModel model, const cv::Mat& image, DeepOcrDetections& reading) {
    std::vector<LaidLine> lines = layOutReading(model, image, reading);
    // Settling comes after trimming, because a stray character at the start would push the rest of
    // its line one place along.
    if (model == DeepOcrModel::Mrz) settleZoneLines(lines);
    return lines;
}

std::vector<std::string> readingLines(DeepOcrModel model, const cv::Mat& image, DeepOcrDetections& reading) {
    return lineTexts(settledReading(model, image, reading));
}

std::vector<std::string> readImageLines(DeepOcrModel model, const cv::Mat& image) {
    // The network sees the padded image, while readingLines gets the original one, whose size
    // decides which characters count.
    DeepOcrDetections d = deepOcrNetwork(model).recognize(extendToPaddedSize(model, image), nullptr);
    return readingLines(model, image, d);
}

}  // namespace ocr
