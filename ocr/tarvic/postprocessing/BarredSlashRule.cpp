/*
 * A slash with an f among its candidates becomes that f only when its own runs show a bar across
 * the glyph.
 */
#include "ocr/tarvic/postprocessing/BarredSlashRule.h"

#include <cmath>

namespace ocr {

bool hasCrossbar(const TarvicChar& c) {
    if (!c.shape_ || c.box_.height < kSlashMinRows || c.box_.width < kSlashMinColumns) return false;
    // The rows are rounded outwards and both ends count: a box 13 rows high is searched from 2 to
    // 8 rows below its top.
    const float height = float(c.box_.height);
    const int32_t from = c.box_.y + int32_t(std::floor(kSlashBarFrom * height));
    const int32_t to = c.box_.y + int32_t(std::ceil(kSlashBarTo * height));
    for (const TarvicRun& run : c.shape_->runs_) {
        if (run.row >= from && run.row <= to && run.last - run.first + 1 + kSlashBarSlack >= c.box_.width) return true;
    }
    return false;
}

bool readBarredSlashAsF(TarvicChar& c) {
    if (charCode(c.value_) != u'/') return false;
    const TarvicCandidate* f = bestCandidateOf(c, u'f');
    if (!f || !hasCrossbar(c)) return false;
    takeCandidate(c, *f);
    return true;
}

}  // namespace ocr
