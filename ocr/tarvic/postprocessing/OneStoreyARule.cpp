#include "ocr/tarvic/postprocessing/OneStoreyARule.h"

#include "ocr/tarvic/postprocessing/CharMerger.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ocr {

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
        const bool under = std::any_of(c.shape_->runs_.begin(), c.shape_->runs_.end(), [&](const TarvicRun& run) {
            return run.row == row + 1 && run.last + kStoreyUnderReach >= foot->first &&
                   run.first <= foot->last + kStoreyUnderReach;
        });
        if (!under) return true;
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
