/*
 * Recognises a few signs from geometry alone. RuleContext turns the runs of a shape into row and
 * column extremes once and keeps them, and the rules compare these with fractions of the box. Each
 * rule is a chain of early rejections that return -1, ordered so that the sizes and indices used
 * later are already known to be valid. The cache is filled from a const method without a lock, so
 * a context belongs to one thread at a time.
 */
#include "ocr/tarvic/models/RuleClassifier.h"

#include <algorithm>
#include <cstdint>

#include <opencv2/imgproc.hpp>

namespace ocr {

const RuleContext::Profiles& RuleContext::profiles() const {
    if (computed_) return profiles_;
    computed_ = true;
    const cv::Rect& box = character_.box_;
    // A negative size would become a huge count in the size_t casts below.
    const int32_t w = std::max(box.width, 0);
    const int32_t h = std::max(box.height, 0);
    // The start values are impossible extremes: a row without pixels keeps min = w and max = 0,
    // which fillsBox() recognises as max below min.
    profiles_.rowMin.assign(size_t(h), w);
    profiles_.rowMax.assign(size_t(h), 0);
    profiles_.colMin.assign(size_t(w), h);
    profiles_.colMax.assign(size_t(w), 0);
    if (!character_.shape_) return profiles_;
    for (const TarvicRun& run : character_.shape_->runs_) {
        const int64_t row = int64_t(run.row) - box.y;
        const int64_t first = std::max<int64_t>(int64_t(run.first) - box.x, 0);
        // Run ends are inclusive. With box.x = 10 and w = 5, a run from 8 to 20 is clipped to
        // columns 0 to 4.
        const int64_t last = std::min<int64_t>(int64_t(run.last) - box.x, int64_t(w) - 1);
        if (row < 0 || row >= h || first > last) continue;
        const int32_t r = int32_t(row);
        profiles_.rowMin[r] = std::min(profiles_.rowMin[r], int32_t(first));
        profiles_.rowMax[r] = std::max(profiles_.rowMax[r], int32_t(last));
        for (int64_t c = first; c <= last; ++c) {
            profiles_.colMin[c] = std::min(profiles_.colMin[c], r);
            profiles_.colMax[c] = std::max(profiles_.colMax[c], r);
        }
    }
    return profiles_;
}

bool RuleContext::fillsBox() const {
    const Profiles& p = profiles();
    for (size_t i = 0; i < p.rowMin.size(); ++i) {
        // An empty row in a box 8 wide holds max 0 and min 8 and fails; a row whose one pixel is
        // in column 0 holds 0 and 0 and passes.
        if (p.rowMax[i] < p.rowMin[i]) return false;
    }
    for (size_t i = 0; i < p.colMin.size(); ++i) {
        if (p.colMax[i] < p.colMin[i]) return false;
    }
    return true;
}

int32_t RadicalRuleClassifier::classify(const RuleContext& context) const {
    const TarvicChar& character = context.character();
    const int32_t w = character.box_.width;
    const int32_t h = character.box_.height;
    if (!character.joinBlocked_ || w < 1 || h < 1) return -1;
    const std::vector<int32_t>& colMax = context.colMax();
    const std::vector<int32_t>& colMin = context.colMin();
    const float fw = float(w);
    const float fh = float(h);

    // The stroke that reaches the bottom row, in the left half.
    int32_t c0 = -1;
    for (int32_t c = 0; c < w; ++c) {
        if (colMax[c] == h - 1) {
            c0 = c;
            break;
        }
    }
    if (c0 < 0 || c0 > w / 2) return -1;

    // Follow it up and right until it jumps down or reaches the top fifth.
    int32_t last = w - 1;
    int32_t e = w;
    for (int32_t k = c0; k + 1 < w; ++k) {
        // Rows grow downwards, so the first test finds a lower edge that drops by more than 5
        // rows. With h = 50 the second stops where the edge rises above row 10.
        if (colMax[k] + 5 < colMax[k + 1] || float(colMax[k + 1]) < 0.2f * fh) {
            last = k;
            e = k + 1;
            break;
        }
    }
    // Also guards the index below: if the loop never stopped, e is still w, which always fails
    // here.
    if (float(e) > 0.75f * fw) return -1;
    // Turns away a stop caused by a jump to a low row: with h = 50 the edge at e may be no lower
    // than row 15.
    if (float(colMax[e]) > 0.3f * fh) return -1;
    // The bar over the radicand stays in the top fifth.
    for (int32_t c = last + 6; c < w; ++c) {
        // The five columns from e on are skipped as a tolerance for the corner. Empty columns hold
        // 0 and pass.
        if (float(colMax[c]) > 0.2f * fh) return -1;
    }
    int32_t m = 0;
    // An empty column gives 0 - h and cannot raise m.
    for (int32_t c = 0; c < e; ++c) m = std::max(m, colMax[c] - colMin[c]);
    const float r = float(m) / fh;
    // A nearly full-height stroke can only be a long division: with w = 100 it must touch the
    // bottom by column 10 and end by column 50.
    if (r > 0.75f) return 0.1f * fw >= float(c0) && 0.5f * fw >= float(e) ? kLongDivision : -1;
    int32_t t = h;
    for (int32_t c = 0; c < c0; ++c) t = std::min(t, colMin[c]);
    // Asks for a tick left of the stroke's foot that starts within the upper 80 % of the box. With
    // c0 = 0 there is no such column, t stays h and the rule fails.
    return 0.8f * fh >= float(t) ? kSquareRoot : -1;
}

int32_t BarRuleClassifier::classify(const RuleContext& context) const {
    const TarvicChar& character = context.character();
    const int32_t w = character.box_.width;
    const int32_t h = character.box_.height;
    if (w < 1 || h < 1 || !character.shape_ || !context.fillsBox()) return -1;
    if (float(std::max(w, h)) / float(std::min(w, h)) < 4.0f) return -1;
    const std::vector<TarvicRun>& runs = character.shape_->runs_;
    std::vector<cv::Point2f> points;
    points.reserve(runs.size() * 2);
    int64_t pixels = 0;
    for (const TarvicRun& run : runs) {
        // The two ends of a run are enough, since pixels between them cannot widen the enclosing
        // rectangle.
        points.emplace_back(float(run.first), float(run.row));
        points.emplace_back(float(run.last), float(run.row));
        pixels += int64_t(run.last) - run.first + 1;
    }
    if (points.empty()) return -1;
    const cv::RotatedRect rect = cv::minAreaRect(points);
    // The rectangle joins pixel coordinates, not pixel edges, so a solid bar of 40 by 5 has an
    // area of about 39 * 4 = 156 for 200 pixels; the ratio can exceed 1.
    const int64_t area = int64_t(rect.size.width * rect.size.height);
    if (area == 0) return -1;
    if (float(pixels) / float(area) < 0.85f) return -1;
    return w > h ? '-' : '|';
}

int32_t FractionSlashRuleClassifier::classify(const RuleContext& context) const {
    const TarvicChar& character = context.character();
    const int32_t x = character.box_.x;
    const int32_t w = character.box_.width;
    const int32_t h = character.box_.height;
    if (h < 20 || w < 1 || !character.shape_ || !context.fillsBox()) return -1;
    const std::vector<int32_t>& rowMin = context.rowMin();
    const std::vector<int32_t>& rowMax = context.rowMax();
    const float fw = float(w);
    // With w = 50 the top row must start at column 40 or later and the bottom row end at column 10
    // or earlier.
    if (float(rowMin[0]) < 0.8f * fw || float(rowMax[h - 1]) > 0.2f * fw) return -1;
    const std::vector<TarvicRun>& runs = character.shape_->runs_;
    if (runs.empty()) return -1;
    int64_t left = 0;
    int64_t right = 0;
    for (const TarvicRun& run : runs) {
        const int64_t row = int64_t(run.row) - character.box_.y;
        // The row indexes the profiles below, so a run outside the box ends the rule.
        if (row < 0 || row >= h) return -1;
        const int32_t length = run.last - run.first;
        if (float(length) > 0.15f * fw) return -1;
        const int32_t span = rowMax[row] - rowMin[row];
        // Compares the run with the whole spread of its row: runs 2 to 4 and 7 to 9 give 2 / 7 and
        // fail, so a gap in the stroke is refused. The zero test comes first to protect the
        // division.
        if (span == 0 || float(length) / float(span) < 0.9f) return -1;
        left += int64_t(run.first) - x;
        right += int64_t(x) + w - run.last;
    }
    if (left == 0 || right == 0) return -1;
    // A straight diagonal leaves similar space on both sides: sums of 900 and 1000 give 0.9 and
    // pass, 800 and 1000 fail.
    const float ratio = float(std::min(left, right)) / float(std::max(left, right));
    return ratio >= 0.85f ? kFractionSlash : -1;
}

}  // namespace ocr
