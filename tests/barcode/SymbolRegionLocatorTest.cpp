#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "barcode/common/BitGrid.h"
#include "barcode/common/SymbolRegionLocator.h"

namespace {

using namespace qzx::barcode;

// Rows of 37 bits run across word boundaries; the last word is partly used.
TEST(SymbolRegionLocatorTest, LabelsDarkRegionsOfAGridWhoseRowsCrossWords) {
    const int width = 37, height = 7;
    BitGrid grid(width, height);
    // A 3 x 2 block straddling bits 31/32 of row 0, a diagonal pair (one
    // region with 8 neighbours), the last pixel of the grid alone.
    for (int y = 0; y < 2; ++y) {
        for (int x = 30; x < 33; ++x) grid.set(x, y);
    }
    grid.set(5, 4);
    grid.set(6, 5);
    grid.set(36, 6);

    const RegionLabels labels = SymbolRegionLocator::label(grid);
    ASSERT_EQ(labels.count, 4);  // the light background and three regions
    ASSERT_EQ(labels.labels.size(), cv::Size(width, height));
    std::vector<int> areas;
    for (int k = 1; k < labels.count; ++k) areas.push_back(labels.stats.at<int>(k, cv::CC_STAT_AREA));
    EXPECT_EQ(areas, (std::vector<int>{6, 2, 1}));
    EXPECT_EQ(labels.stats.at<int>(1, cv::CC_STAT_LEFT), 30);
    EXPECT_EQ(labels.stats.at<int>(3, cv::CC_STAT_LEFT), 36);
    EXPECT_EQ(labels.stats.at<int>(3, cv::CC_STAT_TOP), 6);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(labels.labels.at<int>(y, x) != 0, grid.get(x, y)) << x << "," << y;
        }
    }
}

}  // namespace
