// The column boundaries of a symbol rebuilt from the traced lines that
// reached its top or bottom edge.

#include "barcode/pdf417/Pdf417BoundaryGrid.h"

#include <gtest/gtest.h>

using namespace qzx::barcode;

namespace {

std::vector<cv::Point> vertical(int x, int top, int bottom) {
    std::vector<cv::Point> line;
    for (int y = top; y <= bottom; ++y) line.emplace_back(x, y);
    return line;
}

}  // namespace

TEST(Pdf417BoundaryGrid, ModulePositionsOfTheBoundaries) {
    // Two data columns: 103 modules from one outer edge to the other.
    const std::vector<float> fromStart = {0, 17, 34, 51, 68, 85, 103};
    const std::vector<float> fromStop = {0, 18, 35, 52, 69, 86, 103};
    for (size_t k = 0; k < fromStart.size(); ++k) {
        EXPECT_EQ(Pdf417BoundaryGrid::modulePosition(k, 1, 2), fromStart[k]) << k;
        EXPECT_EQ(Pdf417BoundaryGrid::modulePosition(k, 2, 2), fromStop[k]) << k;
    }
}

TEST(Pdf417BoundaryGrid, BoundariesStoppedOrMissedAreRebuiltFromTheOthers) {
    // Two data columns, 2 pixels per module from x = 10, rows from y = 5 to
    // 65. Line 3 stops halfway (glare), line 4 was not traced, line 2 was
    // traced on an edge 6 modules off its place.
    const auto x = [](float modules) { return static_cast<int>(10 + 2 * modules); };
    std::vector<std::vector<cv::Point>> lines;
    for (size_t k = 0; k < 7; ++k) lines.push_back(vertical(x(Pdf417BoundaryGrid::modulePosition(k, 1, 2)), 5, 65));
    lines[3] = vertical(x(51), 5, 30);
    lines[4] = {cv::Point(x(68), 40)};
    lines[2] = vertical(x(34) + 12, 5, 65);

    Pdf417BoundaryGrid grid;
    ASSERT_TRUE(grid.fit(lines, 1, 2, 10));
    EXPECT_EQ(grid.completeLines, 4);
    ASSERT_EQ(grid.top.size(), 7u);
    ASSERT_EQ(grid.bottom.size(), 7u);
    for (size_t k = 0; k < 7; ++k) {
        const float expected = static_cast<float>(x(Pdf417BoundaryGrid::modulePosition(k, 1, 2)));
        EXPECT_NEAR(grid.top[k].x, expected, 0.01) << k;
        EXPECT_NEAR(grid.top[k].y, 5.0, 0.01) << k;
        EXPECT_NEAR(grid.bottom[k].x, expected, 0.01) << k;
        EXPECT_NEAR(grid.bottom[k].y, 65.0, 0.01) << k;
    }

    // One traced line and placeholders: no grid.
    for (size_t k = 1; k < 7; ++k) lines[k] = {lines[k].front()};
    EXPECT_FALSE(grid.fit(lines, 1, 2, 10));
    EXPECT_TRUE(grid.top.empty());
}
