#include "ocr/tarvic/postprocessing/OneStoreyARule.h"

#include "ocr/tarvic/postprocessing/CharMerger.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace ocr {

namespace {

/// The highest row that the background just left of `foot` reaches within
/// the glyph's box, 4-connected and never below the foot's row; the foot's
/// row when no background lies there.
int32_t gapTop(const TarvicChar& c, const TarvicRun& foot) {
    const cv::Rect& box = c.box_;
    std::vector<uint8_t> ink(size_t(box.area()), 0);
    for (const TarvicRun& run : c.shape_->runs_) {
        if (run.row < box.y || run.row >= box.y + box.height) continue;
        for (int32_t x = std::max(run.first, box.x); x <= std::min(run.last, box.x + box.width - 1); ++x)
            ink[size_t((run.row - box.y) * box.width + x - box.x)] = 1;
    }
    const auto at = [&](int32_t x, int32_t y) { return size_t((y - box.y) * box.width + x - box.x); };
    int32_t top = foot.row;
    if (foot.first - 1 < box.x || ink[at(foot.first - 1, foot.row)]) return top;
    std::vector<cv::Point> stack = {{foot.first - 1, foot.row}};
    ink[at(foot.first - 1, foot.row)] = 2;
    while (!stack.empty()) {
        const cv::Point p = stack.back();
        stack.pop_back();
        top = std::min(top, p.y);
        const cv::Point next[] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (const cv::Point& q : next) {
            if (!box.contains(q) || q.y > foot.row || ink[at(q.x, q.y)]) continue;
            ink[at(q.x, q.y)] = 2;
            stack.push_back(q);
        }
    }
    return top;
}

}  // namespace

bool hasStemFoot(const TarvicChar& c) {
    if (!c.shape_ || c.box_.height < kStoreyMinRows) return false;
    const int32_t bottom = c.box_.y + c.box_.height;
    const int32_t rows = std::max(1, int32_t(kStoreyFootRows * float(c.box_.height)));
    const int32_t openRows = std::max(rows, int32_t(kStoreyOpenFootRows * float(c.box_.height)));
    const int32_t right = c.box_.x + c.box_.width - 1;
    const float footFrom = float(c.box_.x) + kStoreyFootFrom * float(c.box_.width);
    for (int32_t row = bottom - openRows; row < bottom; ++row) {
        const TarvicRun* foot = nullptr;
        bool bowl = false;
        for (const TarvicRun& run : c.shape_->runs_) {
            if (run.row != row) continue;
            if (float(run.first) >= footFrom && right - run.last <= kStoreyFootEdge) {
                foot = &run;
            } else if (float(run.last) < footFrom) {
                bowl = true;
            }
        }
        if (!foot || !bowl) continue;
        if (row >= bottom - rows) return true;
        // Higher up, the stem must end there: no ink under its foot.
        bool under = false, stem = false;
        for (const TarvicRun& run : c.shape_->runs_) {
            if (run.row != row + 1 || run.last + kStoreyUnderReach < foot->first ||
                run.first > foot->last + kStoreyUnderReach) {
                continue;
            }
            // Or its stem goes on straight down under it.
            if (run.first >= foot->first && run.last + kStoreyStemNarrowing >= foot->last) {
                stem = true;
            } else {
                under = true;
            }
        }
        if (!under && !stem) return true;
        if (under) continue;
        // A stem going on down stands beside a closed bowl: the background
        // between bowl and foot stays low, where the counter of a ring
        // (closed below the foot or open at its bottom) rises above it.
        if (float(gapTop(c, *foot) - c.box_.y) >= kStoreyGapRise * float(c.box_.height)) return true;
    }
    return false;
}

bool readFootedOAsA(TarvicChar& c) {
    if (charCode(c.value_) != u'o' || !hasStemFoot(c)) return false;
    recodeAs(c, u'o', u'a');
    return true;
}

bool joinBowlAndStemAsA(TarvicLine& line) {
    const auto isStem = [](const TarvicChar& c) {
        const char16_t v = charCode(c.value_);
        return v == u'I' || v == u'l' || v == u'1' || v == u'|';
    };
    bool joined = false;
    for (auto bowl = line.chars_.begin(); bowl != line.chars_.end(); ++bowl) {
        const auto stem = std::next(bowl);
        if (stem == line.chars_.end()) break;
        if (charCode(bowl->value_) != u'c' || !isStem(*stem)) continue;
        if (stem->box_.x > bowl->box_.x + bowl->box_.width) continue;  // a gap between the boxes
        const float most = kBowlStemShare * float(bowl->box_.height);
        const int32_t bowlBottom = bowl->box_.y + bowl->box_.height, stemBottom = stem->box_.y + stem->box_.height;
        if (float(std::abs(stem->box_.y - bowl->box_.y)) > most || float(std::abs(stemBottom - bowlBottom)) > most)
            continue;
        TarvicChar a = CharMerger::mergeAs(*bowl, {&*bowl, &*stem}, u'a');
        *bowl = std::move(a);
        line.chars_.erase(stem);
        joined = true;
    }
    return joined;
}

}  // namespace ocr
