/*
 * Measures ink on both sides of a column limit in the middle rows of a glyph read as o, and
 * recodes it to c when the right side is nearly bare.
 */
#include "ocr/tarvic/postprocessing/OpenCRule.h"

#include <algorithm>
#include <cmath>

namespace ocr {

bool hasOpenRightSide(const TarvicChar& c) {
    if (!c.shape_ || c.box_.height < kOpenSideMinRows) return false;
    const float height = float(c.box_.height);
    // A height of 30 gives rows 13 (floor of 13.5) to 16 (ceil of 16.5, less 1) below the top.
    const int32_t from = c.box_.y + int32_t(std::floor(kOpenSideFrom * height));
    const int32_t to = std::max(from, c.box_.y + int32_t(std::ceil(kOpenSideTo * height)) - 1);
    const float limit = float(c.box_.x) + kOpenSideShare * float(c.box_.width);
    for (int32_t row = from; row <= to; ++row) {
        int32_t left = 0, right = 0;
        for (const TarvicRun& run : c.shape_->runs_) {
            if (run.row != row) continue;
            for (int32_t x = run.first; x <= run.last; ++x) ++(float(x) < limit ? left : right);
        }
        // One failing row settles it: 4 columns left allow 1 right, not 2.
        if (left == 0 || !(float(right) < kOpenSideInkShare * float(left))) return false;
    }
    return true;
}

bool readOpenOAsC(TarvicChar& c) {
    if (charCode(c.value_) != u'o' || !hasOpenRightSide(c)) return false;
    recodeAs(c, u'o', u'c');
    return true;
}

}  // namespace ocr
