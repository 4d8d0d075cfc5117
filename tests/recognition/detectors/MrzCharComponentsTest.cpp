/*
 * Checks the steps that turn dark pixels into text lines, using small synthetic inputs with
 * results worked out by hand. Pixel rows become dark runs, runs join into components, components
 * are filtered by shape and pixel count, and the survivors are linked by a distance-like affinity
 * into groups, of which the straight ones are kept as lines. The early tests draw real pixels,
 * while the later ones build components directly, so each stage is tested without relying on the
 * one before. The last test drives the line type alone, including its cached statistics.
 */
#include "recognition/detectors/MrzCharComponents.h"

#include <random>

#include <gtest/gtest.h>

namespace qzx {
namespace {

// Builds a one-row image in which '#' is 0 (dark) and any other character is 255 (light), so a
// threshold of 128 separates them.
cv::Mat rowImage(const std::string& pattern) {
    cv::Mat m(1, int(pattern.size()), CV_8UC1);
    for (int x = 0; x < m.cols; ++x) m.at<std::uint8_t>(0, x) = pattern[std::size_t(x)] == '#' ? 0 : 255;
    return m;
}

TEST(MrzCharComponents, DarkRunsOfARow) {
    struct Case {
        const char* row;
        // First and last column of each run, both inclusive: "#.##..#" gives 0-0, 2-3 and 6-6.
        // Runs touching the right edge must still be closed and reported.
        std::vector<std::pair<int, int>> runs;
    };
    const Case cases[] = {
        {"######", {{0, 5}}},
        {"......", {}},
        {"#.##..#", {{0, 0}, {2, 3}, {6, 6}}},
        {".#####", {{1, 5}}},
        {"#####.", {{0, 4}}},
        {"#", {{0, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<DarkRun> runs;
        appendDarkRuns(rowImage(c.row), 0, 128, runs);
        // Fatal on mismatch, because the loop below indexes both vectors by the same k.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.row;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            EXPECT_EQ(runs[k].start, c.runs[k].first) << c.row;
            EXPECT_EQ(runs[k].end, c.runs[k].second) << c.row;
        }
    }
    // The threshold is exclusive: a pixel equal to it is light.
    cv::Mat m(1, 3, CV_8UC1, cv::Scalar(100));
    std::vector<DarkRun> runs;
    appendDarkRuns(m, 0, 100, runs);
    EXPECT_TRUE(runs.empty());
}

TEST(MrzCharComponents, EightConnectedComponentsInRasterOrderWithStatistics) {
    const char* rows[] = {
        "......##",
        "#.....#.",
        ".#......",
        "..#..###",
        "......#.",
    };
    cv::Mat m(5, 8, CV_8UC1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) m.at<std::uint8_t>(y, x) = rows[y][x] == '#' ? 0 : 255;
    const std::vector<CharComponent> c = findDarkComponents(m, 128);
    // Numbered by first run: (6,0) first, then the diagonal from (0,1), then the blob at row 3.
    struct Expected {
        int x, y, width, height;
        std::uint32_t pixels;
        float cx, cy;
        std::size_t runs;
    };
    // The centre is the midpoint of the box in inclusive pixel coordinates, not the mean of the
    // pixels: the first component spans columns 6 to 7, giving 6.5, though its three pixels
    // average 6.33. The second joins only through corners, so 4-connectivity would split it into
    // three.
    const Expected expected[] = {{6, 0, 2, 2, 3, 6.5f, 0.5f, 2}, {0, 1, 3, 3, 3, 1.0f, 2.0f, 3}, {5, 3, 3, 2, 4, 6.0f, 3.5f, 2}};
    ASSERT_EQ(c.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const Expected& e = expected[k];
        EXPECT_EQ(cv::Rect(c[k].x, c[k].y, c[k].width, c[k].height), cv::Rect(e.x, e.y, e.width, e.height)) << k;
        EXPECT_EQ(c[k].pixelCount, e.pixels) << k;
        EXPECT_FLOAT_EQ(c[k].centre.x, e.cx) << k;
        EXPECT_FLOAT_EQ(c[k].centre.y, e.cy) << k;
        EXPECT_EQ(c[k].runs.size(), e.runs) << k;
    }
}

// Makes a component without any pixels or runs. Here x and y are just the truncated centre, not a
// corner worked out from the size, so only tests that don't depend on the box position should use
// it.
CharComponent box(float cx, float cy, int width, int height, std::uint32_t pixels) {
    CharComponent c;
    c.width = width;
    c.height = height;
    c.x = int(cx);
    c.y = int(cy);
    c.centre = {cx, cy};
    c.pixelCount = pixels;
    return c;
}

TEST(MrzCharComponents, CandidateShapeAndSizeBounds) {
    const std::int64_t area = 2000 * 600;  // pixel counts strictly between 31 and 938
    struct Case {
        int width, height;
        std::uint32_t pixels;
        bool candidate;
    };
    // The ratio is height over width, and 4 itself still passes. Pixel counts are set
    // independently of the box, so the ratio rows hold a valid count of 100 and the square rows
    // vary only the count.
    const Case cases[] = {
        {3, 1, 100, true},     // ratio 0.33
        {5, 1, 100, false},    // ratio 0.2
        {1, 4, 100, true},     // ratio 4
        {1, 5, 100, false},
        {10, 10, 31, false},
        {10, 10, 32, true},
        {40, 40, 937, true},
        {40, 40, 938, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isCharCandidate(box(0, 0, c.width, c.height, c.pixels), area), c.candidate)
            << c.width << "x" << c.height << " " << c.pixels;
    // The search for small print takes counts from over a 76800th of the
    // area (15.625, rounded to 16).
    EXPECT_FALSE(isCharCandidate(box(0, 0, 10, 10, 16), area, kSmallCharAreaDivisor));
    EXPECT_TRUE(isCharCandidate(box(0, 0, 10, 10, 17), area, kSmallCharAreaDivisor));
}

TEST(MrzCharComponents, AffinityDoublesForShapeAndSizeDifferences) {
    const cv::Size size(1000, 280);
    // Offsets from the first box are (3, 4) and (6, 8), so the squared distances are 25 and 100
    // before any doubling. A pixel ratio of 1.5 doesn't double, while 2.1 does.
    const std::vector<CharComponent> parts = {
        box(10, 10, 10, 20, 100),   // ratio 2
        box(13, 14, 10, 20, 150),   // same shape, similar size: 25
        box(16, 18, 10, 40, 100),   // ratio 4: 100 doubled
        box(16, 18, 10, 40, 210),   // ratio 4 and 2.1 x the pixels: 100 doubled twice
    };
    const MrzCharGroups groups(parts, size);
    ASSERT_EQ(groups.candidates().size(), 4u);
    EXPECT_FLOAT_EQ(groups.affinity(0, 1), 25.0f);
    EXPECT_FLOAT_EQ(groups.affinity(1, 0), 25.0f);
    EXPECT_FLOAT_EQ(groups.affinity(0, 2), 200.0f);
    EXPECT_FLOAT_EQ(groups.affinity(0, 3), 400.0f);
    EXPECT_FLOAT_EQ(groups.affinity(2, 2), 0.0f);
}

TEST(MrzCharComponents, GroupingThresholdIsInclusive) {
    // rows + columns = 1280, so the factor 19 links centres up to 19 pixels apart.
    const cv::Size size(1000, 280);
    for (const auto& [gap, together] : {std::pair{19.0f, true}, std::pair{19.5f, false}}) {
        // Equal shapes and counts avoid any doubling, leaving the squared distance alone to
        // decide: 361 at a gap of 19 meets the limit, 380.25 at 19.5 exceeds it.
        const std::vector<CharComponent> parts = {box(100, 100, 10, 20, 100), box(100 + gap, 100, 10, 20, 100)};
        const MrzCharGroups::Grouping g = MrzCharGroups(parts, size).group(19.0f);
        EXPECT_EQ(g.groupCount, together ? 1u : 2u) << gap;
    }
}

TEST(MrzCharComponents, StraightGroupsPassAndScatteredBlobsAreDropped) {
    const cv::Size size(1000, 280);
    std::vector<CharComponent> parts;
    // A lone candidate: a group of one, straightness 1.
    parts.push_back(box(900, 20, 10, 20, 100));
    // A slanted row of twelve characters 15 pixels apart.
    for (int i = 0; i < 12; ++i) parts.push_back(box(50.0f + 15.0f * float(i), 200.0f + 3.0f * float(i), 10, 20, 100));
    // A square blob of uncorrelated points 12 pixels apart.
    std::mt19937 rng(7);
    // For each i, j * 3 modulo 8 takes every value once, so the points fill a whole 8 by 8 grid.
    // They link into one group but have no linear trend.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) parts.push_back(box(500.0f + 12.0f * float(i), 60.0f + 12.0f * float((i * 5 + j * 3) % 8), 10, 20, 100));
    const MrzCharGroups::Grouping g = MrzCharGroups(parts, size).group(19.0f);
    // Three groups form, but the blob is missing from the straight ones. The lone box comes first,
    // as it does in the input.
    EXPECT_EQ(g.groupCount, 3u);
    ASSERT_EQ(g.straight.size(), 2u);
    MrzTextLine lone = g.straight[0];
    EXPECT_EQ(lone.count(), 1u);
    EXPECT_FLOAT_EQ(lone.straightness(), 1.0f);
    MrzTextLine row = g.straight[1];
    EXPECT_EQ(row.count(), 12u);
    EXPECT_NEAR(row.straightness(), 1.0f, 1e-3);
    EXPECT_EQ(row.centres.front(), cv::Point(50, 200));
    // Centres run from 50 to 215 in x, so their mean is 132.5.
    EXPECT_FLOAT_EQ(row.mean().x, 132.5f);
}

TEST(MrzTextLine, MediansAreUpperAndCachesAreInvalidatedByMerge) {
    MrzTextLine a;
    a.add(0, {0, 0}, 10.0f, 4.0f);
    a.add(1, {10, 0}, 30.0f, 8.0f);
    // With an even count the upper middle value is taken: 30 from {10, 30}. Asking before the
    // merge also fills the caches that merging has to discard.
    EXPECT_FLOAT_EQ(a.medianHeight(), 30.0f);
    EXPECT_FLOAT_EQ(a.medianWidth(), 8.0f);
    MrzTextLine b;
    b.add(7, {20, 3}, 20.0f, 6.0f);
    a.merge(b);
    // The heights are now {10, 20, 30}; a stale cache would still answer 30.
    EXPECT_FLOAT_EQ(a.medianHeight(), 20.0f);
    EXPECT_FLOAT_EQ(a.mean().x, 10.0f);
    EXPECT_FLOAT_EQ(a.mean().y, 1.0f);
    EXPECT_EQ(a.members, (std::set<std::uint32_t>{0, 1, 7}));
    // The mean() calls above filled the cache, and a copy must carry both the flag and the value.
    const MrzTextLine copy = a;
    EXPECT_TRUE(copy.meanCached);
    EXPECT_FLOAT_EQ(copy.meanValue.x, 10.0f);
}

}  // namespace
}  // namespace qzx
