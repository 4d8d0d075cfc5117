#include "ocr/tarvic/postprocessing/OneStoreyARule.h"

#include <algorithm>

namespace ocr {

bool hasStemFoot(const TarvicChar& c) {
    if (!c.shape_ || c.box_.height < kStoreyMinRows) return false;
    const int32_t rows = std::max(1, int32_t(kStoreyFootRows * float(c.box_.height)));
    const int32_t from = c.box_.y + c.box_.height - rows;
    const int32_t right = c.box_.x + c.box_.width - 1;
    const float footFrom = float(c.box_.x) + kStoreyFootFrom * float(c.box_.width);
    for (int32_t row = from; row < c.box_.y + c.box_.height; ++row) {
        bool foot = false, bowl = false;
        for (const TarvicRun& run : c.shape_->runs_) {
            if (run.row != row) continue;
            if (float(run.first) >= footFrom && right - run.last <= kStoreyFootEdge) {
                foot = true;
            } else if (float(run.last) < footFrom) {
                bowl = true;
            }
        }
        if (foot && bowl) return true;
    }
    return false;
}

bool readFootedOAsA(TarvicChar& c) {
    if (charCode(c.value_) != u'o' || !hasStemFoot(c)) return false;
    recodeAs(c, u'o', u'a');
    return true;
}

}  // namespace ocr
