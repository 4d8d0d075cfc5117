#include "ocr/tarvic/postprocessing/HyphenArcRule.h"

#include <algorithm>
#include <vector>

#include "core/runtime/Unicode.h"
#include "ocr/tarvic/postprocessing/HorizontalSplitPostProcessor.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

namespace {

/// The box of the runs of a shape that has some.
cv::Rect runsBox(const TarvicShape& shape) {
    int32_t left = shape.runs_.front().first, right = left, top = shape.runs_.front().row, bottom = top;
    for (const TarvicRun& run : shape.runs_) {
        left = std::min(left, run.first), right = std::max(right, run.last);
        top = std::min(top, run.row), bottom = std::max(bottom, run.row);
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

int32_t hyphenBarColumns(const TarvicChar& character) {
    if (!character.shape_ || character.shape_->runs_.empty()) return 0;
    const TarvicShape& shape = *character.shape_;
    const cv::Rect box = runsBox(shape);
    const int32_t left = box.x, top = box.y, bottom = box.y + box.height - 1;
    const int32_t width = box.width, height = box.height;
    std::vector<int32_t> low(size_t(width), bottom + 1), high(size_t(width), top - 1);
    for (const TarvicRun& run : shape.runs_) {
        for (int32_t x = run.first; x <= run.last; ++x) {
            low[size_t(x - left)] = std::min(low[size_t(x - left)], run.row);
            high[size_t(x - left)] = std::max(high[size_t(x - left)], run.row);
        }
    }
    // Shares are compared in whole percents of the height, so that a column
    // right at a bound is measured alike on every compiler.
    const auto share = [](int32_t rows) { return rows * 100; };
    int32_t bar = 0;
    while (bar < width) {
        const int32_t tall = high[size_t(bar)] - low[size_t(bar)] + 1;
        if (tall <= 0 || share(tall) > kHyphenBarHeightPercent * height) break;
        // Twice the middle row's distance from the top.
        const int32_t middle2 = low[size_t(bar)] + high[size_t(bar)] - 2 * top;
        if (share(middle2) < 2 * kHyphenBarTopPercent * height || share(middle2) > 2 * kHyphenBarBottomPercent * height)
            break;
        ++bar;
    }
    if (bar < kHyphenBarColumns || bar >= width) return 0;
    for (int32_t x = bar; x < width && share(x - bar) <= kArcRisePercent * height; ++x) {
        if (share(high[size_t(x)] - low[size_t(x)] + 1) >= kArcHeightPercent * height) return bar;
    }
    return 0;
}

bool readHyphenRunIntoArc(std::list<TarvicChar>::iterator first, std::list<TarvicChar>::iterator end) {
    bool changed = false;
    for (auto c = first; c != end; ++c) {
        if (c == first || charCode(c->value_) != u'4') continue;
        const auto paren = std::next(c);
        if (paren == end || charCode(paren->value_) != u')') continue;
        const auto after = std::next(paren);
        if (after == end) continue;
        const char16_t next = charCode(after->value_);
        if (!qzx::unicode::isDigit(charCode(std::prev(c)->value_)) || !(qzx::unicode::isDigit(next) || next == u'-'))
            continue;
        const int32_t bar = hyphenBarColumns(*c);
        if (bar == 0) continue;
        const cv::Rect bounds = runsBox(*c->shape_);
        TarvicShapeRef hyphen = restrictShape(*c->shape_, cv::Rect(bounds.x, bounds.y, bar, bounds.height));
        TarvicShapeRef arc =
            restrictShape(*c->shape_, cv::Rect(bounds.x + bar, bounds.y, bounds.width - bar, bounds.height));
        paren->box_ |= cv::Rect(bounds.x + bar, c->box_.y, c->box_.x + c->box_.width - bounds.x - bar, c->box_.height);
        TarvicShapeRef round(new TarvicShape(paren->shape_ ? paren->shape_->runs_ : std::vector<TarvicRun>{}));
        TarvicShape::appendRuns(*round, *arc);
        paren->shape_ = round;
        takeOrRecodeAs(*paren, u'0');
        c->box_ = runsBox(*hyphen);
        c->shape_ = hyphen;
        takeOrRecodeAs(*c, u'-');
        changed = true;
    }
    return changed;
}

}  // namespace ocr
