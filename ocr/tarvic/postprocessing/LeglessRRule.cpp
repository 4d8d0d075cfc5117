#include "ocr/tarvic/postprocessing/LeglessRRule.h"

#include <algorithm>
#include <optional>

namespace ocr {

bool hasLeg(const TarvicChar& c) {
    if (!c.shape_ || c.box_.height < kLegMinRows) return true;
    const int32_t rows = std::max(1, int32_t(kLegRows * float(c.box_.height)));
    const int32_t from = c.box_.y + c.box_.height - rows;
    std::optional<int32_t> reach;
    for (const TarvicRun& run : c.shape_->runs_) {
        if (run.row >= from) reach = std::max(reach.value_or(run.last), run.last);
    }
    return !reach || float(*reach - c.box_.x + 1) > kLegFrom * float(c.box_.width);
}

bool readLeglessRAsP(TarvicChar& c) {
    if (charCode(c.value_) != u'R' || hasLeg(c)) return false;
    recodeAs(c, u'R', u'P');
    return true;
}

}  // namespace ocr
