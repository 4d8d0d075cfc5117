// The cells of a machine-readable zone's line: the grid, the borders between
// glyphs run together and the ink of a cell.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ocr/tarvic/engine/ZoneCells.h"
#include "tests/ocr/tarvic/engine/ZoneSamples.h"

namespace ocr {
namespace {

TEST(ZoneCellsTest, StraightLinesByLeastSquares) {
    const auto line = fitLine({{0, 10}, {1, 22}, {2, 34}});
    EXPECT_DOUBLE_EQ(line.first, 10.0);
    EXPECT_DOUBLE_EQ(line.second, 12.0);
    // Off the line by +1, -2, +1: the slope and the offset keep.
    const auto noisy = fitLine({{0, 11}, {1, 20}, {2, 35}});
    EXPECT_DOUBLE_EQ(noisy.second, 12.0);
    EXPECT_DOUBLE_EQ(noisy.first, 10.0);
    EXPECT_EQ(fitLine({{3, 7}, {3, 9}}), (std::pair<double, double>{8.0, 0.0}));
    EXPECT_EQ(fitLine({}), (std::pair<double, double>{0.0, 0.0}));
    const ZoneCellGrid grid{10, 12, 40, -0.5};
    EXPECT_DOUBLE_EQ(grid.column(3), 46.0);
    EXPECT_DOUBLE_EQ(grid.row(4), 38.0);
}

TEST(ZoneCellsTest, BordersLieWhereLeastInkIs) {
    // Rows 0 to 9 of a mask; column x holds ink[x] dark pixels. The pitch
    // of 10 lets a border move 3 columns from the middle between cells.
    const auto mask = [](const std::vector<int>& ink) {
        cv::Mat m(10, int(ink.size()), CV_8UC1, cv::Scalar(0));
        for (size_t x = 0; x < ink.size(); ++x) m(cv::Rect(int(x), 0, 1, ink[x])).setTo(255);
        return m;
    };
    const struct {
        const char* what;
        std::vector<int> ink;
        double column;
        int32_t border;
    } cases[] = {
        {"the least ink 3 columns right", {9, 9, 9, 9, 9, 9, 9, 9, 2, 9, 9, 9}, 5.0, 8},
        {"4 columns right: the least within reach", {9, 9, 9, 9, 9, 9, 5, 9, 9, 0, 9, 9}, 5.0, 6},
        {"two as little, the nearer", {9, 9, 1, 9, 9, 9, 1, 9, 9, 9, 9, 9}, 5.0, 6},
        {"two as near, the left", {9, 9, 9, 9, 1, 9, 1, 9, 9, 9, 9, 9}, 5.0, 4},
        {"even ink: the middle", std::vector<int>(12, 4), 5.4, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(cellBorder(mask(c.ink), c.column, 10.0, 0, 10), c.border) << c.what;
    // Only the rows given count.
    cv::Mat m = mask({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    m(cv::Rect(7, 5, 1, 5)).setTo(0);
    EXPECT_EQ(cellBorder(m, 5.0, 10.0, 5, 10), 7);
    EXPECT_EQ(cellBorder(m, 5.0, 10.0, 0, 5), 5);
}

TEST(ZoneCellsTest, TheInkOfACellIsItsLargePieces) {
    cv::Mat ink(40, 40, CV_8UC1, cv::Scalar(0));
    ink(cv::Rect(10, 10, 5, 4)).setTo(255);  // 20 pixels
    ink(cv::Rect(20, 10, 5, 1)).setTo(255);  // 5: a quarter, kept
    ink(cv::Rect(10, 20, 4, 1)).setTo(255);  // 4: dropped
    EXPECT_EQ(cellInkBox(ink, cv::Rect(5, 5, 30, 30)), cv::Rect(10, 10, 15, 4));
    // Cut by the cell's bounds: 12 pixels of the first, 2 of the second
    // are left, too few beside them.
    EXPECT_EQ(cellInkBox(ink, cv::Rect(12, 5, 10, 30)), cv::Rect(12, 10, 3, 4));
    EXPECT_EQ(cellInkBox(ink, cv::Rect(30, 30, 5, 5)), cv::Rect());
    EXPECT_EQ(cellInkBox(ink, cv::Rect(50, 50, 5, 5)), cv::Rect());
}

TEST(ZoneCellsTest, ALineOffItsWidthIsReadCellByCell) {
    // zone_readrate --seed=3, the 25th zone of three lines (noise over faint
    // ink): its names line read "AFJ<<DXJAY..." with "NPQQ" run together
    // reads right cell by cell; the number's 6 read 4 goes by its check
    // digit.
    const auto [read, truth] = readZoneSample(3, 1, 24);
    EXPECT_EQ(read, truth);
}

}  // namespace
}  // namespace ocr
