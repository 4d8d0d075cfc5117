#include <gtest/gtest.h>

#include "ocr/tarvic/engine/Components.h"
#include "tests/ocr/tarvic/engine/DrawnMasks.h"

namespace {

using ocr::Component;
using ocr::TarvicRun;

using drawnmasks::maskOf;

TEST(Components, EdgePixelsJoinDiagonallyBackgroundOnlyAcross) {
    const cv::Mat m = maskOf({
        "#...#",
        ".#.#.",
        "..#..",
        "#...#",
    });
    const std::vector<Component> fg = ocr::findComponents(m);
    // The V joins through its diagonals; the two bottom corners stay apart.
    ASSERT_EQ(fg.size(), 3u);
    EXPECT_EQ(fg[0].runs, (std::vector<TarvicRun>{{0, 0, 0}, {4, 4, 0}, {1, 1, 1}, {3, 3, 1}, {2, 2, 2}}));
    EXPECT_EQ(fg[0].pixelCount, 5);
    EXPECT_EQ(fg[1].runs, (std::vector<TarvicRun>{{0, 0, 3}}));
    EXPECT_EQ(fg[2].runs, (std::vector<TarvicRun>{{4, 4, 3}}));
    // Scanned on the calling thread, the same components.
    const std::vector<Component> here = ocr::findComponents(m, false);
    ASSERT_EQ(here.size(), fg.size());
    for (size_t i = 0; i < fg.size(); ++i) {
        EXPECT_EQ(here[i].runs, fg[i].runs);
        EXPECT_EQ(here[i].pixelCount, fg[i].pixelCount);
    }
    // The background inside the V touches the rest only diagonally: apart.
    // Outside, the two arms' sides meet below the V's tip (label 2 joins the
    // smaller root 1).
    const std::vector<Component> bg = ocr::findBackgroundComponents(m);
    ASSERT_EQ(bg.size(), 2u);
    EXPECT_EQ(bg[0].runs, (std::vector<TarvicRun>{{1, 3, 0}, {2, 2, 1}}));
    EXPECT_EQ(bg[1].runs, (std::vector<TarvicRun>{{0, 0, 1}, {4, 4, 1}, {0, 1, 2}, {3, 4, 2}, {1, 3, 3}}));
    EXPECT_EQ(bg[1].pixelCount, 9);
}

TEST(Components, UShapeMergesIntoOneAndBoxesFollowTheRuns) {
    const cv::Mat m = maskOf({
        "#..#",
        "#..#",
        "####",
    });
    const auto fg = ocr::findComponents(m);
    ASSERT_EQ(fg.size(), 1u);
    EXPECT_EQ(fg[0].pixelCount, 8);
    EXPECT_EQ(ocr::runsBox(fg[0].runs), cv::Rect(0, 0, 4, 3));
    EXPECT_EQ(ocr::runsBox({}), cv::Rect());
    EXPECT_TRUE(ocr::findComponents(cv::Mat(4, 4, CV_8UC1, cv::Scalar(0))).empty());
    EXPECT_TRUE(ocr::findComponents(cv::Mat(4, 4, CV_8UC3, cv::Scalar(255))).empty());
}

TEST(Components, LabelsBeyondSixteenBits) {
    // 120,000 isolated pixels: every one is its own component.
    cv::Mat m(600, 800, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < m.rows; y += 2)
        for (int x = 0; x < m.cols; x += 2) m.at<uint8_t>(y, x) = 255;
    const auto fg = ocr::findComponents(m);
    ASSERT_EQ(fg.size(), 120000u);
    EXPECT_EQ(fg.back().runs, (std::vector<TarvicRun>{{798, 798, 598}}));
    EXPECT_EQ(ocr::findBackgroundComponents(m).size(), 1u);
}

}  // namespace
