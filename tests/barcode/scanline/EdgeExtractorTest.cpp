#include <gtest/gtest.h>

#include "barcode/scanline/EdgeExtractor.h"
#include "core/runtime/Log.h"

namespace {

using namespace qzx::scanline;

cv::Mat runs(std::initializer_list<std::pair<int, uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& [n, value] : parts) v.insert(v.end(), static_cast<size_t>(n), value);
    return cv::Mat(v, true).reshape(1, 1);
}

// Captures log lines while alive.
struct LogCapture {
    LogCapture() {
        qzx::setLogSink([this](qzx::LogLevel level, const std::string&, const std::string& message) {
            lines.push_back(std::to_string(level) + " " + message);
        });
    }
    ~LogCapture() { qzx::setLogSink({}); }
    std::vector<std::string> lines;
};

TEST(EdgeExtractor, SelectsTheCoefficientSets) {
    struct Case {
        std::function<void(EdgeExtractor&)> select;
        int set;
        std::vector<int32_t> coefficients;
    };
    const std::vector<int32_t> a{-1228, -20, 196, 119, -275, -50};
    const std::vector<int32_t> b{-1211, -21, 155, 148, -204, -90};
    const std::vector<int32_t> c{-1419, 134, 606, -892};
    const std::vector<Case> cases = {
        {[](EdgeExtractor& e) { e.selectScanFilter(1); }, 1, c},
        {[](EdgeExtractor& e) { e.selectScanFilter(0); }, 2, a},
        {[](EdgeExtractor& e) { e.selectParameters(0, 2.15f); }, 3, a},
        {[](EdgeExtractor& e) { e.selectParameters(1, 2.16f); }, 8, b},
        {[](EdgeExtractor& e) { e.selectParameters(1, 2.15f); }, 4, b},
        {[](EdgeExtractor& e) { e.selectParameters(0, 2.16f); }, 5, a},
        {[](EdgeExtractor& e) { e.selectParameters(0); }, 7, a},
        {[](EdgeExtractor& e) { e.selectParameters(1); }, 8, b},
        {[](EdgeExtractor& e) { e.selectScanFilter(0); e.selectScanFilter(2); }, 2, a},
        {[](EdgeExtractor& e) { e.selectParameters(1); e.selectParameters(5, 1.0f); }, 8, b},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EdgeExtractor extractor;
        cases[i].select(extractor);
        EXPECT_EQ(extractor.parameterSet(), cases[i].set) << i;
        EXPECT_EQ(extractor.coefficients(), cases[i].coefficients) << i;
    }
}

TEST(EdgeExtractor, ResponseAndEdgesOfOneStep) {
    EdgeExtractor extractor;
    extractor.selectScanFilter(0);
    const cv::Mat step = runs({{10, 200}, {10, 40}});
    std::vector<int32_t> r;
    ASSERT_EQ(extractor.response(step, false, r), 0);
    std::vector<int32_t> expected(6, -7228);
    expected.insert(expected.end(), {772, 44772, 25732, -5628});
    expected.insert(expected.end(), 6, -2428);
    EXPECT_EQ(r, expected);

    EdgeList starts, ends;
    ASSERT_EQ(extractor.findEdgesBothPolarities(step, 0, false, starts, ends), 0);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NEAR(starts.positions[0], 9.198f, 0.0005f);
    EXPECT_EQ(starts.strengths[0], 44772);
    EXPECT_EQ(ends.size(), 0u);
    std::vector<float> edges{1.0f};
    EXPECT_EQ(extractor.extractEdges(step, false, edges), 0);
    EXPECT_TRUE(edges.empty());

    const cv::Mat mirrored = runs({{10, 40}, {10, 200}});
    ASSERT_EQ(extractor.findEdgesBothPolarities(mirrored, 0, false, starts, ends), 0);
    EXPECT_EQ(starts.size(), 0u);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NEAR(ends.positions[0], 9.802f, 0.0005f);

    // The same step read as a column of a wider image.
    cv::Mat image(20, 3, CV_8UC1, cv::Scalar(0));
    cv::Mat(step.t()).copyTo(image.col(1));
    std::vector<int32_t> columnResponse;
    ASSERT_EQ(extractor.response(image.col(1), false, columnResponse), 0);
    EXPECT_EQ(columnResponse, expected);
}

TEST(EdgeExtractor, EdgeListsOfBarsAndUniformLines) {
    EdgeExtractor extractor;
    extractor.selectScanFilter(0);
    std::vector<float> edges;
    ASSERT_EQ(extractor.extractEdges(runs({{8, 200}, {4, 40}, {8, 200}}), false, edges), 0);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_NEAR(edges[0], 7.198f, 0.0005f);
    EXPECT_NEAR(edges[1], 11.802f, 0.0005f);

    ASSERT_EQ(extractor.extractEdges(runs({{30, 128}}), false, edges), 0);
    EXPECT_TRUE(edges.empty());

    // Three-channel pixels go through the gray converter.
    cv::Mat colour;
    cv::merge(std::vector<cv::Mat>(3, runs({{8, 200}, {4, 40}, {8, 200}})), colour);
    ASSERT_EQ(extractor.extractEdges(colour, false, edges), 0);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_NEAR(edges[0], 7.198f, 0.0005f);
}

TEST(EdgeExtractor, MergeCollapsesCloseEdgesIntoTheStronger) {
    EdgeExtractor extractor;
    extractor.selectScanFilter(0);
    struct Case {
        EdgeList starts, ends;
        bool startWithBarEnd;
        std::vector<float> positions;
        std::vector<int32_t> strengths;
    };
    const std::vector<Case> cases = {
        {{{5, 15}, {900, 800}}, {{2, 10, 20}, {700, 600, 500}}, false, {5, 10, 15, 20}, {900, 600, 800, 500}},
        // a bar-end edge before the first bar start is kept with startWithBarEnd (the stronger of
        // two); the bar-end edges run out first, so the last bar start is not appended
        {{{5, 15}, {900, 800}}, {{1, 2, 10}, {300, 700, 600}}, true, {2, 5, 10}, {700, 900, 600}},
        // two bar starts 0.1 apart: the stronger stays
        {{{5, 10.0f, 10.1f}, {900, 300, 400}}, {{8, 14}, {600, 500}}, false, {5, 8, 10.1f, 14}, {900, 600, 400, 500}},
        // a bar end at least 0.2 before the next bar start closes its bar
        // (0.25); a closer one (0.125) is merged into the start's bar
        {{{5, 8.25f}, {900, 800}}, {{8, 12}, {600, 500}}, false, {5, 8, 8.25f, 12}, {900, 600, 800, 500}},
        {{{5, 8.125f}, {900, 800}}, {{8, 12}, {600, 500}}, false, {5, 12}, {900, 500}},
        // the last bar without an end is dropped
        {{{5, 10}, {900, 800}}, {{8, 10.1f}, {600, 500}}, false, {5, 8}, {900, 600}},
        // every bar end at or before the first start: nothing
        {{{5}, {900}}, {{4, 5}, {600, 500}}, false, {}, {}},
        {{{5}, {900}}, {}, false, {}, {}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EdgeList out;
        extractor.mergeEdges(cases[i].starts, cases[i].ends, cases[i].startWithBarEnd, out);
        EXPECT_EQ(out.positions, cases[i].positions) << i;
        EXPECT_EQ(out.strengths, cases[i].strengths) << i;
    }
}

TEST(EdgeExtractor, PeaksSkipTheSameNumberOfEntriesAtBothEnds) {
    EdgeExtractor extractor;
    extractor.selectScanFilter(0);
    // A peak candidate at every odd entry; with start 3 only i = 3 ... 14 count.
    std::vector<int32_t> r(20);
    for (size_t i = 0; i < r.size(); ++i) r[i] = i % 2 ? 1000 : 0;
    EdgeList peaks;
    extractor.findPeaks(r, 3, false, peaks);
    // r1 = r[i + 1] peaks at odd i + 1: i = 4, 6, ..., 14; position i + 1 + 2 + 0
    EXPECT_EQ(peaks.positions, std::vector<float>({7, 9, 11, 13, 15, 17}));
    extractor.findPeaks(r, 0, false, peaks);
    EXPECT_EQ(peaks.positions.front(), 3.0f);
    EXPECT_EQ(peaks.positions.back(), 19.0f);
    // Below the threshold only with acceptAll.
    for (auto& v : r) v = v ? 205 : 0;
    extractor.findPeaks(r, 0, false, peaks);
    EXPECT_EQ(peaks.size(), 0u);
    extractor.findPeaks(r, 0, true, peaks);
    EXPECT_EQ(peaks.size(), 9u);
}

TEST(EdgeExtractor, RefusesInvalidLinesAndMissingParameters) {
    LogCapture log;
    EdgeExtractor none;
    std::vector<int32_t> r;
    EXPECT_EQ(none.response(runs({{10, 1}}), false, r), 7);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "4 Trying to use EdgeExtractor without setting which parameters to use");

    EdgeExtractor extractor;
    extractor.selectScanFilter(0);
    log.lines.clear();
    EXPECT_EQ(extractor.response(runs({{4, 100}}), false, r), 7);  // K - 2 pixels
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(extractor.response(runs({{5, 100}}), false, r), 0);
    EXPECT_EQ(r.size(), 1u);
    EXPECT_EQ(extractor.response(cv::Mat(2, 10, CV_8UC1, cv::Scalar(3)), false, r), 7);
    EXPECT_EQ(log.lines, std::vector<std::string>({"3 Invalid scanLine format"}));
    EXPECT_EQ(extractor.response(cv::Mat(1, 10, CV_16UC1, cv::Scalar(3)), false, r), 7);
}

TEST(EdgeExtractor, FindsAnEdgeNearAPosition) {
    EdgeExtractor extractor;
    extractor.selectParameters(0);
    const cv::Mat step = runs({{10, 200}, {10, 40}});
    struct Case {
        int position, radius;
        bool reversed;
        int status;
        bool found;
        int offset;
    };
    const std::vector<Case> cases = {
        {1, 2, false, 10, false, 0},    // window starts before the line
        {17, 2, false, 10, false, 0},   // ends at the last pixel
        {10, 2, false, 0, true, -1},    // the response peaks one before
        {9, 2, false, 0, true, 0},
        {11, 1, false, 0, true, -1},    // the strongest within the radius, not a peak
        {10, 2, true, 0, false, 2},     // no dark-to-light edge: the least negative is on the dark side
        {4, 2, false, 0, false, -2},    // uniform: not above the threshold
    };
    for (const Case& c : cases) {
        const EdgeExtractor::NearEdge near = extractor.findEdgeNear(step, c.position, c.radius, c.reversed);
        EXPECT_EQ(near.status, c.status) << c.position;
        EXPECT_EQ(near.found, c.found) << c.position;
        if (c.status == 0) {
            EXPECT_EQ(near.offset, c.offset) << c.position;
        }
    }
    EXPECT_EQ(extractor.findEdgeNear(cv::Mat(3, 3, CV_8UC1), 1, 0, false).status, 7);
}

}  // namespace
