#include "ocr/tarvic/postprocessing/HyphenArcRule.h"

#include <algorithm>
#include <vector>

#include "core/runtime/Unicode.h"
#include "ocr/tarvic/engine/Components.h"
#include "ocr/tarvic/postprocessing/HorizontalSplitPostProcessor.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

namespace {

bool isRightArcCode(char16_t code) { return code == u')' || code == u'1'; }

/// Shares are compared in whole percents of the height, so that a column
/// right at a bound is measured alike on every compiler.
int32_t share(int32_t rows) { return rows * 100; }

/// The top and bottom row of each column of a shape within its runs' box;
/// a column without ink has its low below its high.
struct ColumnProfile {
    ColumnProfile(const TarvicShape& shape, const cv::Rect& box)
        : low(size_t(box.width), box.y + box.height), high(size_t(box.width), box.y - 1), top(box.y),
          height(box.height) {
        for (const TarvicRun& run : shape.runs_) {
            for (int32_t x = run.first; x <= run.last; ++x) {
                low[size_t(x - box.x)] = std::min(low[size_t(x - box.x)], run.row);
                high[size_t(x - box.x)] = std::max(high[size_t(x - box.x)], run.row);
            }
        }
    }
    bool empty(int32_t column) const { return high[size_t(column)] < low[size_t(column)]; }
    /// The column holds a hyphen's bar: short, its middle at mid-height.
    bool isBar(int32_t column) const {
        const int32_t tall = high[size_t(column)] - low[size_t(column)] + 1;
        if (tall <= 0 || share(tall) > kHyphenBarHeightPercent * height) return false;
        // Twice the middle row's distance from the top.
        const int32_t middle2 = low[size_t(column)] + high[size_t(column)] - 2 * top;
        return share(middle2) >= 2 * kHyphenBarTopPercent * height &&
               share(middle2) <= 2 * kHyphenBarBottomPercent * height;
    }

    std::vector<int32_t> low, high;
    int32_t top, height;
};

}  // namespace

int32_t hyphenBarColumns(const TarvicChar& character) {
    if (!character.shape_ || character.shape_->runs_.empty()) return 0;
    const TarvicShape& shape = *character.shape_;
    const cv::Rect box = runsBox(shape.runs_);
    const ColumnProfile profile(shape, box);
    const std::vector<int32_t>& low = profile.low;
    const std::vector<int32_t>& high = profile.high;
    const int32_t width = box.width, height = box.height;
    int32_t bar = 0;
    while (bar < width && profile.isBar(bar)) ++bar;
    if (bar < kHyphenBarColumns || bar >= width) return 0;
    for (int32_t x = bar; x < width && share(x - bar) <= kArcRisePercent * height; ++x) {
        if (share(high[size_t(x)] - low[size_t(x)] + 1) >= kArcHeightPercent * height) return bar;
    }
    return 0;
}

int32_t trailingHyphenColumns(const TarvicChar& character) {
    if (!character.shape_ || character.shape_->runs_.empty()) return 0;
    const cv::Rect box = runsBox(character.shape_->runs_);
    const ColumnProfile profile(*character.shape_, box);
    // The rows each column holds, to find where two columns share none.
    std::vector<std::vector<bool>> ink(size_t(box.width), std::vector<bool>(size_t(box.height), false));
    for (const TarvicRun& run : character.shape_->runs_) {
        for (int32_t x = run.first; x <= run.last; ++x) ink[size_t(x - box.x)][size_t(run.row - box.y)] = true;
    }
    const auto touch = [&](int32_t a, int32_t b) {
        for (int32_t r = 0; r < box.height; ++r) {
            if (ink[size_t(a)][size_t(r)] && ink[size_t(b)][size_t(r)]) return true;
        }
        return false;
    };
    for (int32_t bar = 0; bar < box.width - 1 && profile.isBar(box.width - 1 - bar); ++bar) {
        // The bar's first column shares no row with the column before it: a
        // blank column, or ink that meets the bar at a corner only.
        const int32_t first = box.width - 1 - bar;
        if (bar + 1 >= kHyphenBarColumns && !touch(first - 1, first)) return bar + 1;
    }
    return 0;
}

bool readTrailingHyphen(std::list<TarvicChar>& chars, std::list<TarvicChar>::iterator first,
                        std::list<TarvicChar>::iterator end) {
    bool changed = false;
    for (auto c = first; c != end; ++c) {
        const auto after = std::next(c);
        if (after == end || !qzx::unicode::isDigit(charCode(c->value_)) ||
            !qzx::unicode::isDigit(charCode(after->value_))) {
            continue;
        }
        const int32_t bar = trailingHyphenColumns(*c);
        if (bar == 0) continue;
        const cv::Rect bounds = runsBox(c->shape_->runs_);
        const int32_t cut = bounds.x + bounds.width - bar;
        TarvicChar hyphen(*c);
        hyphen.shape_ = restrictShape(*c->shape_, cv::Rect(cut, bounds.y, bar, bounds.height));
        hyphen.box_ = runsBox(hyphen.shape_->runs_);
        takeOrRecodeAs(hyphen, u'-');
        c->shape_ = restrictShape(*c->shape_, cv::Rect(bounds.x, bounds.y, cut - bounds.x, bounds.height));
        c->box_ = runsBox(c->shape_->runs_);
        c = chars.insert(after, std::move(hyphen));
        changed = true;
    }
    return changed;
}

bool readHyphenRunIntoArc(std::list<TarvicChar>& chars, std::list<TarvicChar>::iterator first,
                          std::list<TarvicChar>::iterator end) {
    bool changed = false;
    for (auto c = first; c != end; ++c) {
        if (c == first || charCode(c->value_) != u'4') continue;
        const auto paren = std::next(c);
        if (paren == end || !isRightArcCode(charCode(paren->value_))) continue;
        const auto after = std::next(paren);
        if (after == end) continue;
        const char16_t next = charCode(after->value_);
        const auto before = std::prev(c);
        const char16_t previous = charCode(before->value_);
        // A right arc read as a one stands after a hyphen of its own only:
        // after a digit, "41" is a four and a one as often.
        const bool cutHyphen = previous == u'-';
        if (!(qzx::unicode::isDigit(previous) || cutHyphen) || !(qzx::unicode::isDigit(next) || next == u'-')) continue;
        if (charCode(paren->value_) == u'1' && !cutHyphen) continue;
        const int32_t bar = hyphenBarColumns(*c);
        if (bar == 0) continue;
        const cv::Rect bounds = runsBox(c->shape_->runs_);
        TarvicShapeRef hyphen = restrictShape(*c->shape_, cv::Rect(bounds.x, bounds.y, bar, bounds.height));
        TarvicShapeRef arc =
            restrictShape(*c->shape_, cv::Rect(bounds.x + bar, bounds.y, bounds.width - bar, bounds.height));
        paren->box_ |= cv::Rect(bounds.x + bar, c->box_.y, c->box_.x + c->box_.width - bounds.x - bar, c->box_.height);
        TarvicShapeRef round(new TarvicShape(paren->shape_ ? paren->shape_->runs_ : std::vector<TarvicRun>{}));
        TarvicShape::appendRuns(*round, *arc);
        paren->shape_ = round;
        takeOrRecodeAs(*paren, u'0');
        changed = true;
        if (cutHyphen) {
            // The hyphen before was cut off the rest of its bar.
            before->box_ |= runsBox(hyphen->runs_);
            if (before->shape_) {
                TarvicShapeRef whole(new TarvicShape(before->shape_->runs_));
                TarvicShape::appendRuns(*whole, *hyphen);
                before->shape_ = whole;
            }
            c = std::prev(chars.erase(c));
            continue;
        }
        c->box_ = runsBox(hyphen->runs_);
        c->shape_ = hyphen;
        takeOrRecodeAs(*c, u'-');
    }
    return changed;
}

}  // namespace ocr
