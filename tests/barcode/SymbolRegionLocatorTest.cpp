#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstdlib>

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
    const cv::Mat image = labels.labelImage();
    ASSERT_EQ(image.size(), cv::Size(width, height));
    std::vector<int> areas;
    for (int k = 1; k < labels.count; ++k) areas.push_back(labels.stats.at<int>(k, cv::CC_STAT_AREA));
    EXPECT_EQ(areas, (std::vector<int>{6, 2, 1}));
    EXPECT_EQ(labels.stats.at<int>(1, cv::CC_STAT_LEFT), 30);
    EXPECT_EQ(labels.stats.at<int>(3, cv::CC_STAT_LEFT), 36);
    EXPECT_EQ(labels.stats.at<int>(3, cv::CC_STAT_TOP), 6);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(image.at<int>(y, x) != 0, grid.get(x, y)) << x << "," << y;
        }
    }
}

// The labelling against OpenCV's on thresholded camera-like images: the
// same regions (one label of ours for each of theirs), with the same boxes
// and areas, in the order of their first pixel.
TEST(SymbolRegionLocatorTest, LabelsAsOpenCvDoesOnThresholdedImages) {
    struct Case {
        int width, height;
        double blur;  // of the noise: larger, fewer and bigger regions
    };
    for (const Case& c : {Case{101, 67, 0.0}, Case{320, 240, 1.5}, Case{257, 130, 4.0}}) {
        cv::Mat noise(c.height, c.width, CV_8UC1);
        cv::theRNG().state = static_cast<uint64>(c.width * 7 + c.height);
        cv::randu(noise, 0, 256);
        if (c.blur > 0) cv::GaussianBlur(noise, noise, cv::Size(), c.blur);
        const double mid = cv::mean(noise)[0];
        BitGrid grid(static_cast<uint64_t>(c.width), static_cast<uint64_t>(c.height));
        cv::Mat dark(c.height, c.width, CV_8UC1);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                dark.at<uint8_t>(y, x) = noise.at<uint8_t>(y, x) < mid ? 1 : 0;
                if (dark.at<uint8_t>(y, x)) grid.set(x, y);
            }
        }
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(dark, labels, stats, centroids, 8, CV_32S);
        const RegionLabels ours = SymbolRegionLocator::label(grid);
        const cv::Mat image = ours.labelImage();
        ASSERT_EQ(ours.count, count) << c.width;
        ASSERT_GT(count, 3);
        std::vector<int> theirsFor(static_cast<size_t>(count), -1);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int mine = image.at<int>(y, x);
                const int theirs = labels.at<int>(y, x);
                ASSERT_EQ(mine == 0, theirs == 0) << x << "," << y;
                if (mine == 0) continue;
                if (theirsFor[static_cast<size_t>(mine)] < 0) theirsFor[static_cast<size_t>(mine)] = theirs;
                ASSERT_EQ(theirsFor[static_cast<size_t>(mine)], theirs) << x << "," << y;
            }
        }
        int previousTop = -1, previousLeft = -1;
        for (int k = 1; k < count; ++k) {
            const int theirs = theirsFor[static_cast<size_t>(k)];
            for (int stat : {cv::CC_STAT_LEFT, cv::CC_STAT_TOP, cv::CC_STAT_WIDTH, cv::CC_STAT_HEIGHT,
                             cv::CC_STAT_AREA}) {
                EXPECT_EQ(ours.stats.at<int>(k, stat), stats.at<int>(theirs, stat)) << k << " " << stat;
            }
            // Labels follow the first pixel of each region in reading order.
            const int top = ours.stats.at<int>(k, cv::CC_STAT_TOP);
            int first = 0;
            while (image.at<int>(top, first) != k) ++first;
            EXPECT_TRUE(top > previousTop || (top == previousTop && first > previousLeft)) << k;
            previousTop = top;
            previousLeft = first;
        }
        EXPECT_EQ(ours.stats.at<int>(0, cv::CC_STAT_AREA), stats.at<int>(0, cv::CC_STAT_AREA));
    }
}

// A region is cut out with the regions lying wholly inside its box and
// without those reaching out of it, enlarged when small, on a margin; a
// second grid adds the regions that lie in the margin, wholly inside the box
// widened by it (a turned symbol's corner modules stand out of the box of
// those that hang together).
TEST(SymbolRegionLocatorTest, CutsOutARegionWithWhatLiesInsideItsBox) {
    BitGrid grid(120, 80);
    // A comb at (x0, 20): a solid back 3 pixels wide and 22 high, teeth of
    // two rows every five rows, 30 wide: 0.41 of its box dark.
    auto comb = [](int x, int y, int x0) {
        return x >= x0 && x < x0 + 30 && y >= 20 && y < 42 && (x < x0 + 3 || (y - 20) % 5 < 2);
    };
    auto dot = [](int x, int y) { return x == 35 && y == 23; };        // inside the box, touching nothing
    auto corner = [](int x, int y) { return x >= 16 && x < 18 && y >= 43 && y < 46; };  // in the margin's corner
    auto bar = [](int x, int y) { return x >= 47 && x < 56 && y == 28; };  // leaves the widened box on the right
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 120; ++x) {
            // The second comb touches the image edge: not a candidate.
            if (comb(x, y, 20) || dot(x, y) || corner(x, y) || bar(x, y) || comb(x, y, 90)) grid.set(x, y);
        }
    }
    for (int y = 0; y < 80; ++y) grid.set(119, y);  // joins the second comb to the edge
    const std::vector<SymbolRegion> regions = SymbolRegionLocator::locate(grid, 12, 6);
    ASSERT_EQ(regions.size(), 1u);
    const SymbolRegion& r = regions[0];
    // Margin max(4, 30 / 8) round the 30 x 22 box, twice enlarged (48 / 30 + 1).
    EXPECT_EQ(r.scale, 2);
    EXPECT_EQ(r.offsetX, 16);
    EXPECT_EQ(r.offsetY, 16);
    ASSERT_EQ(r.grid->width(), 76u);
    ASSERT_EQ(r.grid->height(), 60u);
    ASSERT_TRUE(r.withMargin);
    ASSERT_EQ(r.withMargin->width(), 76u);
    ASSERT_EQ(r.withMargin->height(), 60u);
    for (int gy = 0; gy < 60; ++gy) {
        for (int gx = 0; gx < 76; ++gx) {
            const int x = gx / 2 + 16, y = gy / 2 + 16;
            ASSERT_EQ(r.grid->get(gx, gy), comb(x, y, 20) || dot(x, y)) << gx << "," << gy;
            ASSERT_EQ(r.withMargin->get(gx, gy), comb(x, y, 20) || dot(x, y) || corner(x, y)) << gx << "," << gy;
        }
    }
}

// A region's fill is taken within its outline, the octagon of its box and
// its extents along the diagonals: a symbol turned by 45 degrees covers half
// its box, and its dark share of the box falls below the least fill.
TEST(SymbolRegionLocatorTest, MeasuresTheFillOfATurnedRegionWithinItsOutline) {
    // The diamond |x - 5| + |y - 5| <= 5: its 11 x 11 box less four corners
    // of 5 * 6 / 2 pixels.
    EXPECT_EQ(SymbolRegionLocator::octagonArea(0, 0, 11, 11, {5, 15, -5, 5}), 61);
    EXPECT_EQ(SymbolRegionLocator::octagonArea(0, 0, 11, 11, {0, 20, -10, 10}), 121);
    EXPECT_TRUE(SymbolRegionLocator::roundEnough(10, 50));
    EXPECT_FALSE(SymbolRegionLocator::roundEnough(10, 51));

    // A diamond of radius 30 with stripes 3 of every 8 pixels across it,
    // held together by one solid side: 714 dark pixels in a 59 x 61 box
    // (0.20 of it), 0.38 of its outline.
    BitGrid turned(90, 90);
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 90; ++x) {
            if (std::abs(x - 45) + std::abs(y - 45) <= 30 && ((x + y) % 8 < 3 || x - y >= 29)) turned.set(x, y);
        }
    }
    const std::vector<SymbolRegion> regions = SymbolRegionLocator::locate(turned, 12, 6);
    ASSERT_EQ(regions.size(), 1u);
    // Margin 61 / 8 round the 59 x 61 box at (17, 15).
    EXPECT_EQ(regions[0].offsetX, 10);
    EXPECT_EQ(regions[0].offsetY, 8);

    // A stroke at 45 degrees has a square box but is long and thin along
    // the diagonals.
    BitGrid stroke(90, 90);
    for (int t = 10; t < 70; ++t) {
        for (int w = 0; w < 3; ++w) stroke.set(t + w, t);
    }
    EXPECT_TRUE(SymbolRegionLocator::locate(stroke, 12, 6).empty());
}

// Without regions in its margin a region has no second grid.
TEST(SymbolRegionLocatorTest, LeavesOutTheSecondGridOfAClearMargin) {
    BitGrid grid(60, 60);
    for (int y = 20; y < 40; ++y) {
        for (int x = 20; x < 40; ++x) {
            if ((x / 4 + y / 4) % 2 == 0 || x < 22) grid.set(x, y);
        }
    }
    grid.set(10, 10);  // beyond the margin (max(4, 20 / 8)) of the 20 x 20 box
    const std::vector<SymbolRegion> regions = SymbolRegionLocator::locate(grid, 12, 6);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_FALSE(regions[0].withMargin);
}

}  // namespace
