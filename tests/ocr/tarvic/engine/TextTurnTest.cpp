// Turned text: its turn measured on a read, the image levelled, and the
// levelled read's boxes brought back.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "ocr/tarvic/engine/TextTurn.h"

namespace ocr {
namespace {

constexpr double kPi = 3.14159265358979323846;

/// Glyphs of `size` whose box centres lie at (x, y), one line each call.
void addLine(TarvicResult& result, std::initializer_list<std::pair<cv::Point2f, cv::Size>> glyphs) {
    TarvicBlock& block = result.blocks_.empty() ? result.blocks_.emplace_back() : result.blocks_.back();
    TarvicLine& line = block.lines_.emplace_back();
    line.block_ = &block;
    for (const auto& [centre, size] : glyphs) {
        TarvicChar& c = line.chars_.emplace_back();
        c.line_ = &line;
        c.value_ = 'a';
        c.box_ = cv::Rect(int(std::lround(centre.x - 0.5f * float(size.width))),
                          int(std::lround(centre.y - 0.5f * float(size.height))), size.width, size.height);
    }
}

/// `count` glyphs 10 x 20 every 40 pixels along a line turned by `degrees`.
void addTurnedLine(TarvicResult& result, double degrees, int count, float top = 100.0f) {
    TarvicBlock& block = result.blocks_.empty() ? result.blocks_.emplace_back() : result.blocks_.back();
    TarvicLine& line = block.lines_.emplace_back();
    line.block_ = &block;
    const double slope = std::tan(degrees * kPi / 180.0);
    for (int k = 0; k < count; ++k) {
        TarvicChar& c = line.chars_.emplace_back();
        c.line_ = &line;
        c.value_ = 'a';
        // Even sizes put the centre exactly where the slope says.
        c.box_ = cv::Rect(400 * k / 10, int(std::lround(top + 40.0 * k * slope)), 10, 20);
    }
}

TEST(TextTurnTest, TheTurnIsTheMedianSlopeOfALinesGlyphCentres) {
    for (const double degrees : {4.0, -6.0, 10.0}) {
        TarvicResult result;
        addTurnedLine(result, degrees, 8);
        EXPECT_NEAR(textTurn(result), degrees, 0.25) << degrees;
    }
    // Spaces are no glyphs; an empty read and a level line give no turn.
    TarvicResult result;
    EXPECT_EQ(textTurn(result), 0.0f);
    addLine(result, {{{5, 50}, {10, 20}}, {{45, 50}, {10, 20}}, {{85, 50}, {10, 20}}});
    TarvicChar& space = result.blocks_.back().lines_.back().chars_.emplace_back();
    space.value_ = ' ';
    space.box_ = cv::Rect(100, 90, 10, 20);
    EXPECT_EQ(textTurn(result), 0.0f);
}

TEST(TextTurnTest, GlyphsUnderHalfTheLinesHeightAreLeftOut) {
    // Three level glyphs 20 high and two low marks at the line's end: counted,
    // the marks' pairs outnumber the level ones and the line seems to fall.
    for (const auto& [height, counted] : {std::pair{10, true}, {9, false}}) {
        TarvicResult result;
        addLine(result, {{{5, 50}, {10, 20}},
                         {{25, 50}, {10, 20}},
                         {{45, 50}, {10, 20}},
                         {{105, 70}, {10, height}},
                         {{125, 70}, {10, height}}});
        EXPECT_EQ(textTurn(result) > 1.0f, counted) << height;
    }
}

TEST(TextTurnTest, LinesOfThreeGlyphsOrMoreCountByTheirGlyphs) {
    {
        TarvicResult result;
        addTurnedLine(result, 5.0, 2);
        EXPECT_EQ(textTurn(result), 0.0f);
        addTurnedLine(result, 5.0, 3, 300.0f);
        EXPECT_NEAR(textTurn(result), 5.0, 0.3);
    }
    // Two lines that disagree: the one of more glyphs decides.
    for (const auto& [first, second, turn] : {std::tuple{5, 3, 4.0}, {5, 6, -3.0}}) {
        TarvicResult result;
        addTurnedLine(result, 4.0, first);
        addTurnedLine(result, -3.0, second, 300.0f);
        EXPECT_NEAR(textTurn(result), turn, 0.3) << first << " against " << second;
    }
}

TEST(TextTurnTest, OnlyTurnsBetweenTheBoundsAreLevelled) {
    for (const auto& [degrees, levels] :
         {std::pair{2.99f, false}, {3.0f, true}, {-3.0f, true}, {15.0f, true}, {-15.01f, false}, {0.0f, false}}) {
        EXPECT_EQ(levelsTurn(degrees), levels) << degrees;
    }
}

TEST(TextTurnTest, TheLevelledImageHoldsAllOfItAndCarriesItsGround) {
    // Bright ink on a dark ground; a dot whose place goes through the map
    // back to where it was drawn.
    cv::Mat image(60, 200, CV_8UC1, cv::Scalar(40));
    image.at<uint8_t>(20, 150) = 255;
    cv::Matx23d back;
    const cv::Mat level = levelImage(image, 8.0f, back);
    const double c = std::cos(8.0 * kPi / 180.0), s = std::sin(8.0 * kPi / 180.0);
    EXPECT_EQ(level.cols, int(std::ceil(60 * s + 200 * c)));
    EXPECT_EQ(level.rows, int(std::ceil(60 * c + 200 * s)));
    // The uncovered corners take the ground's tone, not black or white.
    EXPECT_NEAR(level.at<uint8_t>(0, 0), 40, 2);
    EXPECT_NEAR(level.at<uint8_t>(level.rows - 1, level.cols - 1), 40, 2);
    cv::Point brightest;
    cv::minMaxLoc(level, nullptr, nullptr, nullptr, &brightest);
    const double x = back(0, 0) * brightest.x + back(0, 1) * brightest.y + back(0, 2);
    const double y = back(1, 0) * brightest.x + back(1, 1) * brightest.y + back(1, 2);
    EXPECT_NEAR(x, 150.0, 1.0);
    EXPECT_NEAR(y, 20.0, 1.0);
    // Colour images keep their channels.
    EXPECT_EQ(levelImage(cv::Mat(30, 40, CV_8UC3, cv::Scalar(1, 2, 3)), 5.0f, back).type(), CV_8UC3);
}

TEST(TextTurnTest, TheUncoveredCornersCarryTheGroundWithoutItsNoise) {
    // A bright column in every 15: blurred by a box of 15, the ground is 17
    // everywhere away from the side edges; 13 or 17 leave stripes.
    cv::Mat image(60, 300, CV_8UC1, cv::Scalar(0));
    for (int x = 0; x < image.cols; x += 15) image.col(x).setTo(255);
    cv::Matx23d back;
    const cv::Mat level = levelImage(image, 8.0f, back);
    int checked = 0;
    for (int y = 0; y < level.rows; ++y) {
        for (int x = 0; x < level.cols; ++x) {
            const double sx = back(0, 0) * x + back(0, 1) * y + back(0, 2);
            const double sy = back(1, 0) * x + back(1, 1) * y + back(1, 2);
            if (sy > -2.0 && sy < image.rows + 1.0) continue;  // on the image or at its rim
            if (sx < 10.0 || sx > image.cols - 10.0) continue;
            EXPECT_NEAR(level.at<uint8_t>(y, x), 17, 1) << x << ", " << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(TextTurnTest, BoxesGoBackToTheBoundsOfTheirCornersWithinTheImage) {
    // (x, y) maps to (100 - y, x): a quarter turn and a shift.
    const cv::Matx23d back(0, -1, 100, 1, 0, 0);
    TarvicResult result;
    addLine(result, {{{25, 22.5f}, {30, 5}}});
    TarvicChar& mark = result.blocks_.back().lines_.back().chars_.emplace_back();
    mark.value_ = ' ';
    mark.box_ = cv::Rect(10, 20, 0, 5);
    result.calculateBox();
    mapBoxesBack(result, back, cv::Size(90, 35));
    const TarvicLine& line = result.blocks_.back().lines_.back();
    // Columns 75..80 from rows 20..25; rows 10..40 clipped to 35.
    EXPECT_EQ(line.chars_.front().box_, cv::Rect(75, 10, 5, 25));
    // A box without area moves with its corner and keeps its size.
    EXPECT_EQ(line.chars_.back().box_, cv::Rect(80, 10, 0, 5));
    EXPECT_EQ(line.box_, cv::Rect(75, 10, 5, 25));
    EXPECT_EQ(result.box_, cv::Rect(75, 10, 5, 25));
}

}  // namespace
}  // namespace ocr
