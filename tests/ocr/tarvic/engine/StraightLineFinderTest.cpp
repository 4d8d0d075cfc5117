#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ocr/tarvic/engine/StraightLineFinder.h"

namespace {

using ocr::StraightLineFinder;

std::vector<std::pair<cv::Point, cv::Point>> ends(const std::vector<mv::LineSegment>& segments) {
    std::vector<std::pair<cv::Point, cv::Point>> out;
    for (const mv::LineSegment& s : segments) out.emplace_back(s.start(), s.end());
    return out;
}

// A dark band along rows 40..49 of a light page; the mask marks dashes of
// `dash` pixels starting every `period` pixels along the row above the band,
// so each dash is one region of one direction.
std::vector<mv::LineSegment> findDashes(int dash, int period) {
    cv::Mat source(100, 400, CV_8UC1, cv::Scalar(230));
    source.rowRange(40, 50).setTo(20);
    cv::Mat mask(source.size(), CV_8UC1, cv::Scalar(0));
    for (int x = 20; x + dash <= 380; x += period) mask(cv::Rect(x, 39, dash, 1)).setTo(255);
    std::vector<mv::LineSegment> out;
    StraightLineFinder(20, 40).findInEdges(out, mask, source);
    return out;
}

TEST(StraightLineFinder, DashesMergeOnlyAcrossShortGaps) {
    // Dashes 30 pixels wide give segments of length 29. Every 40 pixels the
    // gap 40 - 29 = 11 is within min(29 / 2, 40) = 14: one line across all.
    const auto close = ends(findDashes(30, 40));
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(close[0].first, cv::Point(20, 39));
    EXPECT_EQ(close[0].second, cv::Point(369, 39));
    // Every 50 pixels the gap is 21 > 14: the dashes stay apart.
    const auto apart = ends(findDashes(30, 50));
    ASSERT_EQ(apart.size(), 7u);
    for (size_t i = 0; i < apart.size(); ++i) {
        EXPECT_EQ(apart[i].first, cv::Point(20 + 50 * int(i), 39));
        EXPECT_EQ(apart[i].second, cv::Point(49 + 50 * int(i), 39));
    }
    // The merge gap is also capped by maxGap: with 5 the 40-pixel dashes stay apart.
    cv::Mat source(100, 400, CV_8UC1, cv::Scalar(230)), mask(100, 400, CV_8UC1, cv::Scalar(0));
    source.rowRange(40, 50).setTo(20);
    mask(cv::Rect(20, 39, 30, 1)).setTo(255);
    mask(cv::Rect(60, 39, 30, 1)).setTo(255);
    std::vector<mv::LineSegment> out;
    StraightLineFinder(20, 5).findInEdges(out, mask, source);
    EXPECT_EQ(out.size(), 2u);
}

TEST(StraightLineFinder, SizeLimits) {
    // A region whose box has width + height 19 is not fitted; 20 is fitted
    // but its segment of length 19 is dropped; 21 gives a segment of 20.
    cv::Mat source(60, 200, CV_8UC1, cv::Scalar(230));
    source.rowRange(30, 40).setTo(20);
    for (const auto& [width, expected] : {std::pair{18, 0}, {19, 0}, {20, 0}, {21, 1}}) {
        cv::Mat mask(source.size(), CV_8UC1, cv::Scalar(0));
        mask(cv::Rect(50, 29, width, 1)).setTo(255);
        std::vector<mv::LineSegment> out;
        StraightLineFinder(20, 40).findInEdges(out, mask, source);
        EXPECT_EQ(static_cast<int>(out.size()), expected) << width;
    }
    std::vector<mv::LineSegment> none;
    StraightLineFinder(20, 40).findInEdges(none, cv::Mat(source.size(), CV_8UC1, cv::Scalar(0)), source);
    StraightLineFinder(20, 40).findInEdges(none, cv::Mat(10, 10, CV_8UC1, cv::Scalar(255)), source);
    StraightLineFinder(20, 40).findInEdges(none, cv::Mat(), cv::Mat());
    EXPECT_TRUE(none.empty());
}

TEST(StraightLineFinder, RegionGrowthJoinsUpToTwoBinsAboveTheSeedCyclically) {
    struct Case {
        uint8_t seed, next;
        size_t regions;
    };
    const Case cases[] = {{31, 1, 1}, {1, 31, 2}, {5, 7, 1}, {5, 8, 2}, {5, 4, 2}, {32, 2, 1}, {32, 3, 2}};
    for (const Case& c : cases) {
        cv::Mat bins(3, 4, CV_8UC1, cv::Scalar(0));
        bins.at<uint8_t>(1, 1) = c.seed;
        bins.at<uint8_t>(1, 2) = c.next;
        EXPECT_EQ(StraightLineFinder::growRegions(bins, 32).size(), c.regions) << int(c.seed) << " " << int(c.next);
    }
    // The join is tested against the seed of the region, not the neighbour's
    // own bin: 10, 12 joins, then 14 does not (14 - 10 = 4).
    cv::Mat chain(1, 3, CV_8UC1);
    chain.at<uint8_t>(0, 0) = 10;
    chain.at<uint8_t>(0, 1) = 12;
    chain.at<uint8_t>(0, 2) = 14;
    const auto regions = StraightLineFinder::growRegions(chain, 32);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0], (std::vector<cv::Point>{{0, 0}, {1, 0}}));
    EXPECT_EQ(regions[1], (std::vector<cv::Point>{{2, 0}}));
}

TEST(StraightLineFinder, FitClipsTheLineToTheBox) {
    // A diagonal through (0, 0) .. (9, 9) runs corner to corner.
    std::vector<cv::Point> diagonal;
    for (int i = 0; i < 10; ++i) diagonal.emplace_back(i, i);
    auto fit = StraightLineFinder::fitSegment(diagonal, cv::Rect(0, 0, 10, 10));
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->first, cv::Point(0, 0));
    EXPECT_EQ(fit->second, cv::Point(9, 9));
    // Slope 1/2 through a 21 x 11 box: left and right crossings are kept.
    std::vector<cv::Point> shallow;
    for (int i = 0; i <= 20; i += 2) shallow.emplace_back(i, 5 + i / 2);
    fit = StraightLineFinder::fitSegment(shallow, cv::Rect(0, 5, 21, 11));
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->first, cv::Point(0, 5));
    EXPECT_EQ(fit->second, cv::Point(20, 15));
    // Vertical points: the segment spans the box's rows at the rounded x.
    fit = StraightLineFinder::fitSegment({{7, 3}, {7, 4}, {7, 12}}, cv::Rect(7, 3, 1, 10));
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->first, cv::Point(7, 3));
    EXPECT_EQ(fit->second, cv::Point(7, 12));
    // A line that misses the box leaves no segment (and no crash).
    EXPECT_FALSE(StraightLineFinder::fitSegment(diagonal, cv::Rect(50, 0, 10, 10)));
}

TEST(StraightLineFinder, RuleGivesOneSegmentAlongEachEdge) {
    cv::Mat page(120, 300, CV_8UC1, cv::Scalar(235));
    page(cv::Rect(40, 60, 200, 4)).setTo(15);
    std::vector<mv::LineSegment> out;
    StraightLineFinder(20, 40).findInImage(out, page);
    ASSERT_EQ(out.size(), 2u);
    for (const mv::LineSegment& s : out) {
        EXPECT_EQ(s.start().y, s.end().y);
        EXPECT_NEAR(s.start().x, 40, 2);
        EXPECT_NEAR(s.end().x, 239, 2);
    }
    EXPECT_NEAR(out[0].start().y, 59.5, 1);
    EXPECT_NEAR(out[1].start().y, 63.5, 1);
}

}  // namespace
