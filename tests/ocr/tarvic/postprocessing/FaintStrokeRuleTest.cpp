// Growing a glyph over the faint strokes the page's threshold cut off.

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "ocr/tarvic/postprocessing/FaintStrokeRule.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace faint_stroke_rule_test {

using namespace ocr::testing;

/// The ink of `page` darker than 128 inside `box` as the character's shape.
void takeInk(const cv::Mat& page, TarvicChar& c) {
    c.shape_ = TarvicShapeRef(new TarvicShape());
    for (int32_t row = c.box_.y; row < c.box_.br().y; ++row) {
        for (int32_t col = c.box_.x; col < c.box_.br().x; ++col) {
            if (page.at<uint8_t>(row, col) >= 128 || (col > c.box_.x && page.at<uint8_t>(row, col - 1) < 128)) continue;
            int32_t last = col;
            while (last + 1 < c.box_.br().x && page.at<uint8_t>(row, last + 1) < 128) ++last;
            c.shape_->runs_.push_back({col, last, row});
        }
    }
}

/// A photographed serif T at low contrast on white paper: its stem (columns
/// 13 to 18) and foot serif black, its arm (rows 4 to 5, columns 4 to
/// `armEnd`) at gray `arm`; and a glyph black from column `next` on.
cv::Mat serifT(int arm, int armEnd = 27, int next = 32) {
    cv::Mat page(40, 60, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(4, 4, armEnd - 3, 2)).setTo(arm);
    page(cv::Rect(13, 4, 6, 30)).setTo(0);
    page(cv::Rect(10, 32, 12, 2)).setTo(0);
    page(cv::Rect(next, 4, 10, 30)).setTo(0);
    return page;
}

TEST(FaintStrokeRuleTest, TheArmsOfATGrowBackBelowTheRegionsOwnThreshold) {
    // Ink 0 and paper 255 put the region's threshold at 178.
    const struct {
        const char* name;
        int arm, armEnd;
        bool partner;
        bool grows;
        cv::Rect box;
    } cases[] = {
        {"arms just darker than kFaintInkShare of the way to the paper", 177, 27, false, true, {4, 4, 24, 30}},
        {"arms at the threshold", 178, 27, false, false, {}},
        {"arms stop a pixel short of the next glyph", 150, 31, false, true, {4, 4, 27, 30}},
        {"arms run into the next glyph taken as partner", 150, 31, true, true, {4, 4, 38, 30}},
        {"arms short of the partner do not take it", 150, 27, true, false, {}},
    };
    for (const auto& c : cases) {
        const cv::Mat page = serifT(c.arm, c.armEnd);
        TarvicChar stem = makeChar({10, 4, 12, 30}, '7', 0.6f, {cand('7', 0.6f, false)}, false);
        takeInk(page, stem);
        TarvicChar next = makeChar({32, 4, 10, 30}, 'x', 0.9f, {cand('x', 0.9f)});
        takeInk(page, next);
        const TarvicResult result = resultOf({{stem, next}});
        const TarvicLine& line = result.blocks_.front().lines_.front();
        FaintGrowth growth;
        const TarvicChar* partner = c.partner ? &line.chars_.back() : nullptr;
        EXPECT_EQ(growFaintStrokes(page, line, line.chars_.front(), partner, growth), c.grows) << c.name;
        if (!c.grows) continue;
        EXPECT_EQ(growth.box, c.box) << c.name;
        EXPECT_EQ(growth.partner, partner) << c.name;
    }
}

TEST(FaintStrokeRuleTest, AnImageThatIsNotGrayGrowsNothing) {
    const cv::Mat page = serifT(150);
    TarvicChar stem = makeChar({10, 4, 12, 30}, '7', 0.6f, {cand('7', 0.6f, false)}, false);
    takeInk(page, stem);
    const TarvicResult result = resultOf({{stem}});
    const TarvicLine& line = result.blocks_.front().lines_.front();
    FaintGrowth growth;
    cv::Mat colour;
    cv::Mat channels[] = {page, page, page};
    cv::merge(channels, 3, colour);
    EXPECT_FALSE(growFaintStrokes(colour, line, line.chars_.front(), nullptr, growth));
    EXPECT_TRUE(growFaintStrokes(page, line, line.chars_.front(), nullptr, growth));
}

}  // namespace faint_stroke_rule_test
}  // namespace ocr
