/*
 * Pins down which rows and columns of an image are read as scan lines, in what order, and how a
 * line is cut to a range. scanLineLayout is compared as a plain list of placements, buildScanLines
 * turns placements into views of a real image, and crop narrows one line in place while recording
 * its new start. A placement may lie outside the image; it is dropped only when the lines are
 * built.
 */
#include <gtest/gtest.h>

#include "barcode/scanline/ScanLine.h"

namespace {

using qzx::scanline::ScanLine;
using qzx::scanline::ScanLinePlacement;

constexpr int kRow = ScanLine::kRow;
constexpr int kCol = ScanLine::kColumn;

struct LayoutCase {
    int rows, cols;
    std::vector<ScanLinePlacement> expected;
};

TEST(ScanLineLayout, StartsAtTheCentreAndAlternatesOutwards) {
    const std::vector<LayoutCase> cases = {
        {100, 100, {{kRow, 49}, {kCol, 49}, {kRow, 74}, {kCol, 74}, {kRow, 24}, {kCol, 24}}},
        // one row (rnd 2 is even), nine columns: the surplus columns follow
        {60, 300, {{kRow, 29}, {kCol, 149}, {kCol, 179}, {kCol, 119}, {kCol, 209}, {kCol, 89}, {kCol, 239},
                   {kCol, 59}, {kCol, 269}, {kCol, 29}}},
        // a side under 15 pixels still has its middle line
        {10, 300, {{kRow, 4}, {kCol, 149}, {kCol, 179}, {kCol, 119}, {kCol, 209}, {kCol, 89}, {kCol, 239},
                   {kCol, 59}, {kCol, 269}, {kCol, 29}}},
        // 5 rows (150 / 30), 3 columns: rows at 25-step positions, two surplus rows
        {150, 100, {{kRow, 74}, {kCol, 49}, {kRow, 99}, {kCol, 74}, {kRow, 49}, {kCol, 24}, {kRow, 124}, {kRow, 24}}},
    };
    for (const LayoutCase& c : cases) {
        EXPECT_EQ(qzx::scanline::scanLineLayout(c.rows, c.cols), c.expected) << c.rows << "x" << c.cols;
    }
}

TEST(ScanLineLayout, LinesShareTheImageAndSkipPlacementsOutsideIt) {
    cv::Mat image(100, 100, CV_8UC1);
    cv::randu(image, 0, 256);
    const std::vector<ScanLine> lines = qzx::scanline::buildScanLines(image);
    ASSERT_EQ(lines.size(), 6u);
    // Equal data pointers show that the line is a view of row 49 and not a copy.
    EXPECT_EQ(lines[0].line.data, image.ptr<uint8_t>(49));
    EXPECT_EQ(lines[1].line.cols, 1);
    EXPECT_EQ(lines[1].line.at<uint8_t>(7, 0), image.at<uint8_t>(7, 49));
    // A one-row image puts its middle row at rnd(-0.5) = -1: left out.
    EXPECT_EQ(qzx::scanline::scanLineLayout(1, 100).front(), (ScanLinePlacement{kRow, -1}));
    const std::vector<ScanLine> thin = qzx::scanline::buildScanLines(cv::Mat(1, 100, CV_8UC1, cv::Scalar(9)));
    for (const ScanLine& l : thin) EXPECT_EQ(l.orientation, kCol);
}

TEST(ScanLineCrop, KeepsTheRangeWithoutTheLastPixel) {
    cv::Mat row(1, 200, CV_8UC1);
    // Pixel value equals position, and 200 values fit in a byte, so the first pixel after a crop
    // tells where the crop starts.
    for (int i = 0; i < 200; ++i) row.at<uint8_t>(0, i) = static_cast<uint8_t>(i);
    struct Case {
        int start, end;
        bool kept;
        int length, first;
        float offset;
    };
    // The end is exclusive and clamped to the last index: 1000 becomes 199, which keeps pixels 0
    // to 198. A negative start becomes 0, but a start beyond the line is still reported as the
    // offset.
    const std::vector<Case> cases = {
        {-5, 1000, true, 199, 0, 0.0f},
        {40, 60, true, 20, 40, 40.0f},
        {150, 199, true, 49, 150, 150.0f},
        {120, 120, false, 0, 0, 120.0f},
        {300, 400, false, 0, 0, 300.0f},  // outside the line: nothing read
    };
    for (const Case& c : cases) {
        // crop changes the line it is called on, so a full one is made for each case.
        ScanLine line(row, kRow, 3);
        EXPECT_EQ(line.crop(c.start, c.end), c.kept) << c.start;
        EXPECT_EQ(line.length(), c.length) << c.start;
        EXPECT_FLOAT_EQ(line.offset, c.offset);
        if (c.kept) {
            EXPECT_EQ(line.line.at<uint8_t>(0, 0), c.first);
        }
    }
    ScanLine column(cv::Mat(row.t()), kCol, 0);
    ASSERT_TRUE(column.crop(40, 60));
    EXPECT_EQ(column.line.rows, 20);
    // Index 19 is the last kept pixel: 40 + 19 = 59.
    EXPECT_EQ(column.line.at<uint8_t>(19, 0), 59);
}

}  // namespace
