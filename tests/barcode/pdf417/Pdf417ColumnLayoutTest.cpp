// Codewords read from drawn profiles, the repair of a column's rows with the
// cluster rule, the start and stop pattern finder and the votes over frames.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <random>

#include "barcode/pdf417/CodewordVoteAccumulator.h"
#include "barcode/pdf417/Pdf417LayoutReader.h"
#include "barcode/pdf417/Pdf417PatternTable.h"
#include "barcode/pdf417/Pdf417RowDecoder.h"
#include "barcode/scanline/BarcodeCandidate.h"

using namespace qzx::barcode;

namespace {

// Element widths of a 17-module pattern, bar first.
std::vector<int> elementsOf(uint32_t pattern) {
    std::vector<int> w;
    bool dark = true;
    int run = 0;
    for (int bit = 16; bit >= 0; --bit) {
        const bool d = (pattern >> bit) & 1;
        if (d != dark) {
            w.push_back(run);
            run = 0;
            dark = d;
        }
        ++run;
    }
    w.push_back(run);
    return w;
}

// A profile across one codeword as the column sampler takes it: the end of
// the previous codeword, the codeword, the start of the next, `module`
// pixels per module, edges moved by up to `jitter` modules, blurred.
std::vector<uint8_t> drawnProfile(const std::vector<int>& widths, float module, float jitter, std::mt19937& rng) {
    std::uniform_real_distribution<float> shift(-jitter, jitter);
    // Previous codeword's last bar and space, the codeword, the next one's
    // first bar and space.
    std::vector<int> elements{2, 1};
    elements.insert(elements.end(), widths.begin(), widths.end());
    elements.insert(elements.end(), {2, 2});
    std::vector<float> edges{0.0f};
    for (const int w : elements) edges.push_back(edges.back() + static_cast<float>(w));
    for (size_t i = 1; i + 1 < edges.size(); ++i) edges[i] += shift(rng);
    const float codewordStart = edges[2] * module;
    const float codewordEnd = edges[2 + widths.size()] * module;
    const float extension = std::round(3.0f + (codewordEnd - codewordStart) / 17.0f);
    const int first = static_cast<int>(std::floor(codewordStart - extension));
    const int last = static_cast<int>(std::ceil(codewordEnd + extension));
    cv::Mat row(1, last - first + 1, CV_32F);
    for (int x = first; x <= last; ++x) {
        // Area of the pixel [x, x + 1) covered by bars.
        float dark = 0.0f;
        for (size_t e = 0; e + 1 < edges.size(); e += 2) {
            const float a = std::max(static_cast<float>(x), edges[e] * module);
            const float b = std::min(static_cast<float>(x + 1), edges[e + 1] * module);
            if (b > a) dark += b - a;
        }
        row.at<float>(0, x - first) = 230.0f - 200.0f * dark;
    }
    cv::GaussianBlur(row, row, cv::Size(0, 0), 0.5, 0.5, cv::BORDER_REPLICATE);
    std::vector<uint8_t> out(static_cast<size_t>(row.cols));
    for (int i = 0; i < row.cols; ++i) out[static_cast<size_t>(i)] = cv::saturate_cast<uint8_t>(row.at<float>(0, i));
    return out;
}

Pdf417Codeword row(int32_t value, int32_t cluster, int32_t support) {
    Pdf417Codeword r;
    r.value = value;
    r.cluster = cluster;
    r.erasure = false;
    r.support = support;
    return r;
}

std::vector<int32_t> clustersOf(const Pdf417ColumnRows& c) {
    std::vector<int32_t> out;
    for (const auto& r : c.rows) out.push_back(r.erasure ? -1 : r.cluster);
    return out;
}

}  // namespace

TEST(Pdf417ColumnReader, EveryPatternReadsBackFromADrawnProfile) {
    // 2.3 pixels per module, blurred, every edge moved by up to 0.1 module
    // (widths off by up to 0.2 module) before the pixels are sampled. One
    // profile alone can still misread a pattern whose sampled edges land
    // half a module off (a column votes over many profiles); with this
    // seed one of the 2787 does.
    std::mt19937 rng(417);
    Pdf417ColumnReader reader;
    std::vector<Pdf417Codeword> read;
    Pdf417Profiles profiles;
    for (const auto& entry : Pdf417PatternTable::entries()) {
        profiles.push_back(drawnProfile(elementsOf(entry.pattern), 2.3f, 0.1f, rng));
    }
    reader.readCodewords(profiles, read);
    ASSERT_EQ(read.size(), Pdf417PatternTable::kSize);
    int wrong = 0;
    for (size_t i = 0; i < read.size(); ++i) {
        const auto& entry = Pdf417PatternTable::entries()[i];
        std::array<int32_t, 8> w{};
        const auto e = elementsOf(entry.pattern);
        std::copy(e.begin(), e.end(), w.begin());
        if (read[i].value != entry.value || read[i].cluster != Pdf417ColumnReader::clusterOf(w)) ++wrong;
    }
    EXPECT_LE(wrong, 1);

    // A flat profile has no edges: unread.
    read.clear();
    reader.readCodewords({std::vector<uint8_t>(60, 200)}, read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0].unread);
    EXPECT_EQ(read[0].value, -2);
}

TEST(Pdf417LayoutReader, RepairsColumnsWithTheClusterRule) {
    struct Case {
        const char* name;
        std::vector<Pdf417Codeword> rows;
        int32_t target;
        int status;
        std::vector<int32_t> clusters;  // -1 for an erasure row
    };
    const std::vector<Case> cases = {
        {"complete", {row(1, 0, 5), row(2, 3, 5), row(3, 6, 5), row(4, 0, 5)}, 4, 0, {0, 3, 6, 0}},
        {"top row missed", {row(2, 3, 5), row(3, 6, 5), row(4, 0, 3)}, 4, 0, {-1, 3, 6, 0}},
        {"two top rows missed", {row(3, 6, 5), row(4, 0, 5), row(5, 3, 3)}, 5, 0, {-1, -1, 6, 0, 3}},
        {"weak first row of another cluster dropped", {row(2, 3, 2), row(4, 0, 5), row(5, 3, 5)}, 2, 0, {0, 3}},
        {"row skipped inside", {row(1, 0, 5), row(3, 6, 5), row(4, 0, 5)}, 4, 0, {0, -1, 6, 0}},
        {"same cluster, other values", {row(1, 0, 5), row(9, 0, 5), row(5, 3, 5)}, 5, 0, {0, -1, -1, 0, 3}},
        {"same value split", {row(1, 0, 5), row(1, 0, 4), row(2, 3, 6), row(3, 6, 6)}, 3, 0, {0, 3, 6}},
        {"one row too many at the bottom",
         {row(1, 0, 6), row(2, 3, 6), row(3, 6, 6), row(4, 0, 2)},
         3,
         0,
         {0, 3, 6}},
        {"bottom rows missing", {row(1, 0, 5), row(2, 3, 5), row(3, 6, 5), row(4, 0, 5)}, 6, 0, {0, 3, 6, 0, -1, -1}},
        {"too few rows", {row(1, 0, 5)}, 3, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pdf417ColumnRows column;
        column.rows = c.rows;
        EXPECT_EQ(Pdf417LayoutReader::repairColumn(column, c.target), c.status);
        EXPECT_EQ(clustersOf(column), c.clusters);
    }
    // Support added up when a row is split.
    Pdf417ColumnRows split;
    split.rows = {row(1, 0, 5), row(1, 0, 4), row(2, 3, 6), row(3, 6, 6)};
    Pdf417LayoutReader::repairColumn(split, 3);
    EXPECT_EQ(split.rows[0].support, 9);
}

TEST(Pdf417LayoutReader, RowIndicatorValuesNeedASixthOfTheRows) {
    // A left row-indicator column of 12 rows (clusters 0, 3, 6, ...), three
    // drawn profiles per row: cluster 0 rows tell (rows - 1) / 3, cluster 3
    // rows the level and (rows - 1) mod 3, cluster 6 rows columns - 1. Here
    // 11 rows, 5 columns, level 2, unless the cluster 0 rows disagree so much
    // that no value has 12 / 6 = 2 of them.
    const auto patternOf = [](int32_t value, int32_t cluster) {
        for (const auto& entry : Pdf417PatternTable::entries()) {
            std::array<int32_t, 8> w{};
            const auto e = elementsOf(entry.pattern);
            std::copy(e.begin(), e.end(), w.begin());
            if (entry.value == value && Pdf417ColumnReader::clusterOf(w) == cluster) return e;
        }
        return std::vector<int>{};
    };
    struct Case {
        const char* name;
        std::array<int32_t, 4> quotients;  // (rows - 1) / 3 of the four cluster 0 rows
        int status;
    };
    const std::vector<Case> cases = {
        {"all agree", {3, 3, 3, 3}, 0},
        {"two of twelve agree", {3, 8, 3, 9}, 0},
        {"no two agree", {3, 8, 5, 9}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(6);
        Pdf417Profiles profiles;
        for (int32_t r = 0; r < 12; ++r) {
            const int32_t cluster = (r % 3) * 3;
            // Every row's value differs (30 apart) and keeps its meaning mod 30.
            const int32_t meaning = cluster == 0 ? c.quotients[static_cast<size_t>(r / 3)] : cluster == 3 ? 3 * 2 + 1 : 4;
            const auto widths = patternOf(30 * r + meaning, cluster);
            ASSERT_FALSE(widths.empty());
            for (int p = 0; p < 3; ++p) profiles.push_back(drawnProfile(widths, 3.0f, 0.0f, rng));
        }
        Pdf417LayoutReader layout;
        EXPECT_EQ(layout.readRowIndicators(Pdf417LayoutReader::Indicator::Left, profiles, 0), c.status);
        EXPECT_EQ(layout.indicatorRows.rows.size(), 12u);
        if (c.status == 0) {
            EXPECT_EQ(layout.rows, 11);
            EXPECT_EQ(layout.columns, 5);
            EXPECT_EQ(layout.ecLevel, 2);
        }
    }
}

TEST(Pdf417RowDecoder, FindsStartAndStopPatternsBothWays) {
    Pdf417RowDecoder decoder;
    qzx::scanline::ScanLine line;
    line.regionCheck = 0;
    const auto edgesOf = [](std::vector<int> widths, float module) {
        std::vector<float> e{5.0f};
        for (const int w : widths) e.push_back(e.back() + static_cast<float>(w) * module);
        return e;
    };
    qzx::scanline::StartStop found;
    // The start pattern's nine edges; without its closing edge nothing.
    EXPECT_EQ(decoder.findStartStop(line, edgesOf({8, 1, 1, 1, 1, 1, 1}, 2.0f), found), 8);
    EXPECT_EQ(decoder.findStartStop(line, edgesOf({8, 1, 1, 1, 1, 1, 1, 3}, 2.0f), found), 0);
    EXPECT_TRUE(found.startFound);
    EXPECT_FALSE(found.stopFound);
    EXPECT_FALSE(found.start.reversed);
    EXPECT_FLOAT_EQ(found.start.length, 34.0f);
    // A row read backwards: the stop pattern reversed, data, the start reversed.
    const std::vector<float> backwards =
        edgesOf({1, 2, 1, 1, 1, 3, 1, 1, 7, 1, 5, 1, 2, 1, 1, 2, 4, 3, 1, 1, 1, 1, 1, 1, 8}, 2.0f);
    EXPECT_EQ(decoder.findStartStop(line, backwards, found), 0);
    EXPECT_TRUE(found.startFound && found.stopFound);
    EXPECT_TRUE(found.start.reversed && found.stop.reversed);
    EXPECT_FLOAT_EQ(found.stop.length, 36.0f);
    // The module width the candidate's current hit gives: 17 modules for a
    // start, 18 for a stop.
    qzx::scanline::BarcodeCandidate candidate;
    candidate.stops.push_back(found.stop);
    candidate.useFirstStop();
    EXPECT_FLOAT_EQ(decoder.moduleWidth(candidate), 2.0f);
    EXPECT_EQ(decoder.findStartStop(line, {}, found), 8);
}

TEST(CodewordVoteAccumulator, VotesOverFrames) {
    CodewordVoteAccumulator votes;
    IntArrayHandle result;
    votes.add({4, 900, 10, 11});
    EXPECT_EQ(votes.vote(result), 1);  // one frame never decides
    votes.add({4, 900, 12, 11});
    EXPECT_EQ(votes.vote(result), 1);  // two frames must agree everywhere
    votes.add({4, 900, 10, 11});
    ASSERT_EQ(votes.vote(result), 0);  // from the third on the majority wins
    EXPECT_EQ(result->values, (std::vector<int32_t>{4, 900, 10, 11, 0}));
    EXPECT_EQ(votes.frames(), 0);  // cleared by a decision

    // An unread codeword that no frame read cuts the data before it.
    for (int i = 0; i < 3; ++i) votes.add({4, 900, -1, 11});
    ASSERT_EQ(votes.vote(result), 0);
    EXPECT_EQ(result->values[0], 2);
    // A known value wins over unread ones; a descriptor beyond the positions
    // is cut to them.
    votes.add({9, 900, -1});
    votes.add({9, 900, 7});
    votes.add({9, 900, -1});
    ASSERT_EQ(votes.vote(result), 0);
    EXPECT_EQ(result->values, (std::vector<int32_t>{3, 900, 7, 0}));
}
