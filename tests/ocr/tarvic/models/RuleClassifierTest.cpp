#include "ocr/tarvic/models/RuleClassifier.h"

#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ClassifierTestSupport.h"

namespace ocr {
namespace {

using testing::charOf;
using testing::Scored;
using testing::scoredOf;

cv::Mat filled(int width, int height) { return cv::Mat(height, width, CV_8UC1, cv::Scalar(1)); }

/// Marks rows [top, bottom] of column `c`.
void column(cv::Mat& mask, int c, int top, int bottom) { mask(cv::Range(top, bottom + 1), cv::Range(c, c + 1)) = 1; }

/// A square root sign, 40 × 30: a tick down to column 4, which reaches the
/// bottom row, a stroke rising to the top fifth at column 12 and the bar
/// along the top to the right edge.
cv::Mat squareRoot() {
    cv::Mat m = cv::Mat::zeros(30, 40, CV_8UC1);
    for (int c = 0; c < 4; ++c) column(m, c, 15 + 3 * c, 17 + 3 * c);
    column(m, 4, 26, 29);
    for (int c = 5; c <= 12; ++c) column(m, c, 26 - 3 * (c - 5) - 3, 26 - 3 * (c - 5));
    m(cv::Rect(12, 0, 28, 3)) = 1;
    return m;
}

/// The square root with its tick only in column 0, rows [top, top + 2].
cv::Mat squareRootWithTickAt(int top) {
    cv::Mat m = squareRoot();
    m(cv::Rect(0, 0, 4, 30)) = 0;
    column(m, 0, top, top + 2);
    return m;
}

/// A 40 × 8 bar with `holes` pixels cleared inside (rows 1 to 4 from column
/// 2, 22 per row): its rotated rectangle stays 39 × 7 = 273.
cv::Mat barWithHoles(int holes) {
    cv::Mat m = filled(40, 8);
    for (int i = 0; i < holes; ++i) m.at<uint8_t>(1 + i / 22, 2 + i % 22) = 0;
    return m;
}

/// A long division sign, 40 × 30: a tall stroke in the two first columns and
/// the bar along the top.
cv::Mat longDivision() {
    cv::Mat m = cv::Mat::zeros(30, 40, CV_8UC1);
    column(m, 0, 0, 29);
    column(m, 1, 0, 28);
    m(cv::Rect(2, 0, 38, 4)) = 1;
    return m;
}

/// A slash 3 pixels wide from the top right to the bottom left.
cv::Mat slash(int width, int height) {
    cv::Mat m = cv::Mat::zeros(height, width, CV_8UC1);
    for (int r = 0; r < height; ++r) {
        const int first = int(std::lround((width - 3) * (1.0 - double(r) / (height - 1))));
        m(cv::Rect(first, r, 3, 1)) = 1;
    }
    return m;
}

int32_t ruleAnswer(const RuleClassifier& rule, const TarvicChar& c) {
    const cv::Mat page;
    const TarvicImageSet images(page, page, page);
    return rule.classify(RuleContext(c, images));
}

TEST(RuleContextTest, ProfilesHoldTheExtremePixelsOfRowsAndColumns) {
    cv::Mat m = cv::Mat::zeros(3, 4, CV_8UC1);
    m.at<uint8_t>(0, 1) = 1;
    m(cv::Rect(1, 2, 3, 1)) = 1;
    TarvicChar c = charOf(m, {5, 7});
    // A run beyond the box is left out.
    c.shape_->runs_.push_back({0, 30, 50});
    const cv::Mat page;
    const TarvicImageSet images(page, page, page);
    const RuleContext context(c, images);
    EXPECT_EQ(context.rowMin(), (std::vector<int32_t>{1, 4, 1}));
    EXPECT_EQ(context.rowMax(), (std::vector<int32_t>{1, 0, 3}));
    EXPECT_EQ(context.colMin(), (std::vector<int32_t>{3, 0, 2, 2}));
    EXPECT_EQ(context.colMax(), (std::vector<int32_t>{0, 2, 2, 2}));
    EXPECT_FALSE(context.fillsBox());
}

TEST(RuleClassifierTest, EachRuleAnswersItsShapes) {
    const RadicalRuleClassifier radical;
    const BarRuleClassifier bar;
    const FractionSlashRuleClassifier fraction;
    struct Case {
        const char* what;
        const RuleClassifier& rule;
        TarvicChar character;
        int32_t expected;
    };
    const Case cases[] = {
        {"square root", radical, charOf(squareRoot(), {10, 20}, true), 0x221A},
        {"square root not holding a character", radical, charOf(squareRoot(), {10, 20}, false), -1},
        {"tick top at 0.8 h", radical, charOf(squareRootWithTickAt(24), {10, 20}, true), 0x221A},
        {"tick top below 0.8 h", radical, charOf(squareRootWithTickAt(25), {10, 20}, true), -1},
        {"long division", radical, charOf(longDivision(), {3, 4}, true), 0x27CC},
        {"bar for a radical", radical, charOf(filled(40, 8), {0, 0}, true), -1},
        {"flat bar", bar, charOf(filled(40, 8)), '-'},
        {"tall bar", bar, charOf(filled(8, 40)), '|'},
        {"ratio 3.75", bar, charOf(filled(30, 8)), -1},
        {"ratio 4 exactly", bar, charOf(filled(32, 8)), '-'},
        {"bar of 233 pixels in 273", bar, charOf(barWithHoles(87)), '-'},
        {"bar of 232 pixels in 273", bar, charOf(barWithHoles(88)), -1},
        {"hollow bar", bar, charOf([] { cv::Mat m = filled(40, 8); m(cv::Rect(1, 1, 38, 6)) = 0; return m; }()), -1},
        {"slash", fraction, charOf(slash(20, 40)), 0x2044},
        {"slash 19 high", fraction, charOf(slash(20, 19)), -1},
        {"backslash", fraction, charOf([] { cv::Mat m; cv::flip(slash(20, 40), m, 1); return m; }()), -1},
        {"square root for a slash", fraction, charOf(squareRoot()), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ruleAnswer(c.rule, c.character), c.expected) << c.what;
}

TEST(CompositeClassifierTest, FirstRuleThatAnswersGivesOneCertainCandidate) {
    const CompositeClassifier composite;
    const cv::Mat page(100, 100, CV_8UC1, cv::Scalar(255));
    const TarvicImageSet images(page, page, page);
    const auto run = [&](const TarvicChar& c) {
        std::vector<TarvicCandidate> out;
        composite.classify(out, images, c, false, {}, TarvicEngineOptions());
        return scoredOf(out);
    };
    EXPECT_EQ(run(charOf(filled(40, 8))), (std::vector<Scored>{{'-', 1.0f, true}}));
    EXPECT_EQ(run(charOf(squareRoot(), {10, 20}, true)), (std::vector<Scored>{{0x221A, 1.0f, true}}));
    EXPECT_EQ(run(charOf(slash(20, 40))), (std::vector<Scored>{{0x2044, 1.0f, true}}));
    EXPECT_TRUE(run(charOf(filled(20, 20))).empty());
    // Without a shape nothing is asked.
    EXPECT_TRUE(run(testing::charWithBox(cv::Rect(0, 0, 40, 8))).empty());
}

}  // namespace
}  // namespace ocr
