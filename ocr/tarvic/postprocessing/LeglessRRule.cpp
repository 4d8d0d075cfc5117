#include "ocr/tarvic/postprocessing/LeglessRRule.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <list>
#include <optional>
#include <vector>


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
    size_t pieces = 0;
    const std::vector<const TarvicRun*> bodyRuns = largestPiece(*c.shape_, &pieces);
    if (pieces < 2) return false;
    return !reachesLeg(bodyRuns, c.box_);
}

bool readCutLegRAsP(TarvicChar& c) {
    if (charCode(c.value_) != u'R' || !hasCutNeighbourLeg(c)) return false;
    recodeAs(c, u'R', u'P');
    return true;
}

}  // namespace ocr
