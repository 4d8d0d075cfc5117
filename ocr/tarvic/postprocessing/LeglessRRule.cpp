#include "ocr/tarvic/postprocessing/LeglessRRule.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <vector>

#include "ocr/tarvic/engine/UnionFind.h"

namespace ocr {

namespace {

/// Some run of `runs` in the lowest kLegRows of `box` reaches right of
/// kLegFrom of its width; also true without runs in those rows.
bool reachesLeg(const std::vector<const TarvicRun*>& runs, const cv::Rect& box) {
    const int32_t rows = std::max(1, int32_t(kLegRows * float(box.height)));
    const int32_t from = box.y + box.height - rows;
    std::optional<int32_t> reach;
    for (const TarvicRun* run : runs) {
        if (run->row >= from) reach = std::max(reach.value_or(run->last), run->last);
    }
    return !reach || float(*reach - box.x + 1) > kLegFrom * float(box.width);
}

}  // namespace

bool hasLeg(const TarvicChar& c) {
    if (!c.shape_ || c.box_.height < kLegMinRows) return true;
    std::vector<const TarvicRun*> runs;
    for (const TarvicRun& run : c.shape_->runs_) runs.push_back(&run);
    return reachesLeg(runs, c.box_);
}

bool readLeglessRAsP(TarvicChar& c) {
    if (charCode(c.value_) != u'R' || hasLeg(c)) return false;
    recodeAs(c, u'R', u'P');
    return true;
}

bool hasCutNeighbourLeg(const TarvicChar& c) {
    if (!c.shape_ || !c.line_ || c.box_.height < kLegMinRows) return false;
    // The next glyph of the line must touch the box: the pair was cut apart.
    const std::list<TarvicChar>& chars = c.line_->chars_;
    auto next = std::next(placeInLine(c));
    while (next != chars.end() && isOcrWhitespace(charCode(next->value_))) ++next;
    if (next == chars.end() || next->box_.x > c.box_.x + c.box_.width) return false;
    // The pieces: runs of neighbouring rows that overlap or touch at a corner.
    const std::vector<TarvicRun>& runs = c.shape_->runs_;
    LabelForest forest;
    for (size_t i = 0; i < runs.size(); ++i) forest.add();
    for (size_t i = 0; i < runs.size(); ++i) {
        for (size_t j = i + 1; j < runs.size(); ++j) {
            if (std::abs(runs[i].row - runs[j].row) == 1 && runs[i].first <= runs[j].last + 1 &&
                runs[j].first <= runs[i].last + 1)
                forest.unite(int32_t(i + 1), int32_t(j + 1));
        }
    }
    std::map<int32_t, int64_t> area;
    for (size_t i = 0; i < runs.size(); ++i) area[forest.find(int32_t(i + 1))] += runs[i].last - runs[i].first + 1;
    if (area.size() < 2) return false;
    const int32_t body = std::max_element(area.begin(), area.end(), [](const auto& a, const auto& b) {
                             return a.second < b.second;
                         })->first;
    std::vector<const TarvicRun*> bodyRuns;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (forest.find(int32_t(i + 1)) == body) bodyRuns.push_back(&runs[i]);
    }
    return !reachesLeg(bodyRuns, c.box_);
}

bool readCutLegRAsP(TarvicChar& c) {
    if (charCode(c.value_) != u'R' || !hasCutNeighbourLeg(c)) return false;
    recodeAs(c, u'R', u'P');
    return true;
}

}  // namespace ocr
