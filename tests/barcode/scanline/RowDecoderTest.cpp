#include <gtest/gtest.h>

#include "barcode/scanline/Code128RowDecoder.h"
#include "barcode/scanline/Code39RowDecoder.h"

namespace row_decoder_test {

using namespace qzx::scanline;

ScanLine unregionedRow(int index = 7) {
    ScanLine line(cv::Mat(1, 100, CV_8UC1, cv::Scalar(255)), ScanLine::kRow, index);
    line.regionCheck = 0;
    return line;
}

// Edges of consecutive elements of the given widths from `start`.
std::vector<float> edgesOf(float start, std::initializer_list<float> widths) {
    std::vector<float> e{start};
    for (float w : widths) e.push_back(e.back() + w);
    return e;
}

TEST(RowDecoderMatch, ElementAndMeanTolerances) {
    Code128RowDecoder decoder;
    const BarSpacePattern& startB = Code128RowDecoder::patterns()[1];
    ASSERT_EQ(startB.name, "Start B");
    ASSERT_EQ(startB.totalModules, 11u);
    const ScanLine line = unregionedRow();
    struct Case {
        std::vector<float> edges;
        bool matched;
        double bars, spaces;
        float first, second;
    };
    const std::vector<Case> cases = {
        {{0, 2, 3, 4, 6, 7, 11}, true, 0, 0, 0, 11},
        // first element 1.5 modules wider: 3.5 * 11 / 12.5 = 3.08 modules
        {{0, 3.5f, 4.5f, 5.5f, 7.5f, 8.5f, 12.5f}, false, -1, -1, -1, -1},
        // each element off by 0.6 (limit 0.7) but the mean 0.6 is not below 0.5
        {edgesOf(0, {2.6f, 0.4f, 1.6f, 1.4f, 1.6f, 3.4f}), false, -1, -1, -1, -1},
        // bars 0.2 wider, spaces 0.2 narrower
        {edgesOf(10, {2.2f, 0.8f, 1.2f, 1.8f, 1.2f, 3.8f}), true, 0.6, -0.6, 10, 21},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const PatternMatch m = decoder.matchPattern(line, cases[i].edges, 0, startB);
        EXPECT_EQ(m.matched, cases[i].matched) << i;
        EXPECT_NEAR(m.barSum, cases[i].bars, 1e-5) << i;
        EXPECT_NEAR(m.spaceSum, cases[i].spaces, 1e-5) << i;
        EXPECT_FLOAT_EQ(m.first, cases[i].first) << i;
        EXPECT_FLOAT_EQ(m.second, cases[i].second) << i;
    }
    // A mirrored pattern gives its positions end first.
    const PatternMatch mirrored =
        decoder.matchPattern(line, edgesOf(5, {4, 1, 2, 1, 1, 2}), 0, Code128RowDecoder::patterns()[4]);
    EXPECT_TRUE(mirrored.matched);
    EXPECT_FLOAT_EQ(mirrored.first, 16);
    EXPECT_FLOAT_EQ(mirrored.second, 5);
    // Too few edges after the start index: no match, no read past the list.
    const std::vector<float> seven{0, 2, 3, 4, 6, 7, 11};
    EXPECT_FALSE(decoder.matchPattern(line, seven, 1, startB).matched);
}

TEST(RowDecoderMatch, PatternsCountOnlyInsideTheRegion) {
    Code128RowDecoder decoder;
    const BarSpacePattern& startB = Code128RowDecoder::patterns()[1];
    const std::vector<float> edges{20, 22, 23, 24, 26, 27, 31};
    ScanLine line(cv::Mat(1, 100, CV_8UC1), ScanLine::kRow, 7);
    EXPECT_FALSE(decoder.matchPattern(line, edges, 0, startB).matched);  // region 0, 0, 0, 0
    decoder.setRegionForImage(cv::Size(100, 50));
    EXPECT_EQ(decoder.regionPixels, cv::Rect(0, 0, 100, 50));
    EXPECT_TRUE(decoder.matchPattern(line, edges, 0, startB).matched);
    decoder.scanRegion = cv::Rect2f(0.25f, 0.1f, 0.5f, 0.5f);
    decoder.setRegionForImage(cv::Size(101, 50));
    EXPECT_EQ(decoder.regionPixels, cv::Rect(25, 5, 50, 25));
    EXPECT_TRUE(decoder.isInRegion(line, 25.0f));
    EXPECT_FALSE(decoder.isInRegion(line, 24.9f));
    EXPECT_FALSE(decoder.isInRegion(line, 75.0f));
    EXPECT_FALSE(decoder.matchPattern(line, edges, 0, startB).matched);  // 20 lies left of 25
    line.scale = 0.5f;  // positions are divided by the scale: (40, 14) is inside, (80, 14) not
    EXPECT_TRUE(decoder.isInRegion(line, 20.0f));
    EXPECT_FALSE(decoder.isInRegion(line, 40.0f));
}

TEST(Code128RowDecoder, FindsStartsAndStopsWithTheirLightZones) {
    struct Case {
        std::string name;
        std::vector<float> edges;
        bool start, startReversed, stop, stopReversed;
        float startX1, startX2;
        size_t startEntries, stopEntries;
    };
    // Start B at 2 px per module after 30 px of light, then a character.
    const std::vector<float> startB = edgesOf(30, {4, 2, 2, 4, 2, 8, 4, 2, 2, 4, 2, 4});
    // Stop (2 3 3 1 1 1 2) at 2 px, preceded by a space of 6 px, then light.
    const std::vector<float> stop = edgesOf(10, {4, 6, 6, 2, 2, 2, 4});
    std::vector<float> stopThenEnd = stop;
    // The mirrored symbol: a mirrored stop with light before, a mirrored start B with light after.
    const std::vector<float> mirrored = edgesOf(20, {4, 2, 2, 2, 6, 6, 4, 40, 4});
    // a bar, then Start B mirrored (space 8, bar 2, space 4, bar 2, space 2, bar 4), light, a bar
    const std::vector<float> mirroredStart = edgesOf(20, {4, 8, 2, 4, 2, 2, 4, 30, 4});
    const std::vector<Case> cases = {
        {"start B", startB, true, false, false, false, 30, 52, 1, 0},
        {"start B without light before", edgesOf(0, {6, 4, 2, 2, 4, 2, 8, 4}), false, false, false, false, 0, 0, 0, 0},
        {"stop", stop, false, false, true, false, 10, 36, 0, 1},
        {"mirrored stop", mirrored, false, false, true, true, 0, 0, 0, 1},
        {"mirrored start", mirroredStart, true, true, false, false, 46, 24, 1, 0},
        {"nothing", edgesOf(0, {3, 3, 3, 3, 3, 3, 3, 3}), false, false, false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Code128RowDecoder decoder;
        const ScanLine line = unregionedRow(3);
        StartStop found;
        const int status = decoder.findStartStop(line, c.edges, found);
        EXPECT_EQ(status, c.start || c.stop ? 0 : 8) << c.name;
        EXPECT_EQ(found.startFound, c.start) << c.name;
        EXPECT_EQ(found.stopFound, c.stop) << c.name;
        if (c.start) {
            EXPECT_EQ(found.start.reversed, c.startReversed) << c.name;
            EXPECT_FLOAT_EQ(found.start.x1, c.startX1) << c.name;
            EXPECT_FLOAT_EQ(found.start.x2, c.startX2) << c.name;
            EXPECT_FLOAT_EQ(found.start.y1, 3) << c.name;
            EXPECT_FLOAT_EQ(found.start.length, std::fabs(c.startX2 - c.startX1)) << c.name;
            EXPECT_EQ(found.start.isStart, 1) << c.name;
        }
        if (c.stop) {
            EXPECT_EQ(found.stop.reversed, c.stopReversed) << c.name;
            EXPECT_FLOAT_EQ(found.stop.length, 26) << c.name;
            EXPECT_EQ(found.stop.isStart, 0) << c.name;
        }
        EXPECT_EQ(decoder.startBarDeviations.size(), c.startEntries) << c.name;
        EXPECT_EQ(decoder.startSpaceDeviations.size(), c.startEntries) << c.name;
        EXPECT_EQ(decoder.stopBarDeviations.size(), c.stopEntries) << c.name;
    }
}

TEST(Code128RowDecoder, DeviationsAreMeansPerBarAndPerSpace) {
    Code128RowDecoder decoder;
    // Start B with bars 0.2 module wider and spaces 0.2 narrower (1 px per module).
    const std::vector<float> edges = edgesOf(30, {2.2f, 0.8f, 1.2f, 1.8f, 1.2f, 3.8f, 2, 2});
    StartStop found;
    ASSERT_EQ(decoder.findStartStop(unregionedRow(), edges, found), 0);
    ASSERT_EQ(decoder.startBarDeviations.size(), 1u);
    EXPECT_NEAR(decoder.startBarDeviations[0], 0.2f, 1e-5f);
    EXPECT_NEAR(decoder.startSpaceDeviations[0], -0.2f, 1e-5f);
}

TEST(Code39RowDecoder, TellsStartFromStopByTheLightZone) {
    // '*' at 2 px narrow / 4 px wide: 1 2 1 1 2 1 2 1 1
    const std::initializer_list<float> star{2, 4, 2, 2, 4, 2, 4, 2, 2};
    const std::vector<float> lone = edgesOf(40, star);  // light on both sides
    std::vector<float> start = lone;                     // a character follows after a 2 px gap
    start.push_back(start.back() + 2);
    start.push_back(start.back() + 4);
    // 'A' (W n n n n W n n W), a 2 px gap, then '*' with light after it
    const std::vector<float> stop = edgesOf(10, {4, 2, 2, 2, 2, 4, 2, 2, 4, 2, 2, 4, 2, 2, 4, 2, 4, 2, 2});
    // the same mirrored: '*' mirrored with light before it, a gap, 'A' mirrored
    const std::vector<float> mirroredStop = edgesOf(10, {2, 2, 4, 2, 4, 2, 2, 4, 2, 2, 4, 2, 2, 4, 2, 2, 2, 2, 4});
    struct Case {
        std::string name;
        std::vector<float> edges;
        bool start, stop;
    };
    const std::vector<Case> cases = {
        {"lone", lone, false, false},
        {"start", start, true, false},
        {"stop", stop, false, true},
        {"mirrored stop", mirroredStop, false, true},
    };
    for (const Case& c : cases) {
        Code39RowDecoder decoder;
        StartStop found;
        const int status = decoder.findStartStop(unregionedRow(), c.edges, found);
        EXPECT_EQ(status, c.start || c.stop ? 0 : 8) << c.name;
        EXPECT_EQ(found.startFound, c.start) << c.name;
        EXPECT_EQ(found.stopFound, c.stop) << c.name;
        if (c.start) {
            EXPECT_FLOAT_EQ(found.start.x1, 40) << c.name;
            EXPECT_FLOAT_EQ(found.start.length, 24) << c.name;
            EXPECT_EQ(decoder.startBarDeviations.size(), 1u);
        }
        if (c.stop) {
            EXPECT_FLOAT_EQ(found.stop.length, 24) << c.name;
        }
    }
}

}  // namespace row_decoder_test
