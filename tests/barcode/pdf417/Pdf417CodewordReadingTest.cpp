#include "barcode/pdf417/Pdf417ColumnReader.h"
#include "barcode/pdf417/Pdf417PatternTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

using namespace qzx::barcode;

namespace {

std::array<int32_t, 8> widthsOf(uint32_t pattern) {
    std::array<int32_t, 8> w{};
    size_t element = 0;
    for (int bit = 16; bit >= 0; --bit) {
        const bool dark = (pattern >> bit) & 1;
        if (dark != (element % 2 == 0)) ++element;
        if (element < 8) ++w[element];
    }
    return w;
}

std::array<float, 9> edgesOf(const std::array<float, 8>& widthsInModules, float start, float moduleSize) {
    std::array<float, 9> e{};
    e[0] = start;
    for (size_t i = 0; i < 8; ++i) e[i + 1] = e[i] + widthsInModules[i] * moduleSize;
    return e;
}

}  // namespace

TEST(Pdf417PatternTable, ThreeClustersOfEveryCodeword) {
    std::set<int> seen[9];
    uint32_t previous = 0;
    for (const auto& entry : Pdf417PatternTable::entries()) {
        EXPECT_GT(entry.pattern, previous);
        previous = entry.pattern;
        const auto w = widthsOf(entry.pattern);
        int sum = 0;
        for (const int x : w) sum += x;
        EXPECT_EQ(sum, 17);
        EXPECT_EQ(entry.pattern >> 16, 1u);  // starts with a bar
        EXPECT_EQ(entry.pattern & 1, 0u);    // ends with a space
        const int cluster = Pdf417ColumnReader::clusterOf(w);
        ASSERT_TRUE(cluster == 0 || cluster == 3 || cluster == 6);
        seen[cluster].insert(entry.value);
        EXPECT_EQ(Pdf417PatternTable::valueOf(entry.pattern), entry.value);
    }
    for (const int c : {0, 3, 6}) {
        EXPECT_EQ(seen[c].size(), 929u);
        EXPECT_EQ(*seen[c].rbegin(), 928);
    }
    EXPECT_EQ(Pdf417PatternTable::valueOf(0x1ffff), -1);
}

TEST(Pdf417ColumnReader, EveryPatternReadsBackUnderJitter) {
    // 2.3 pixels per module, every edge moved by up to 0.15 module, so that
    // every width is off by up to 0.3 module.
    std::mt19937 rng(2787);
    std::uniform_real_distribution<float> jitter(-0.15f, 0.15f);
    const float module = 2.3f;
    Pdf417ColumnReader reader;
    int failures = 0;
    for (const auto& entry : Pdf417PatternTable::entries()) {
        const auto w = widthsOf(entry.pattern);
        std::array<float, 9> e{};
        e[0] = 10.0f;
        for (size_t i = 0; i < 8; ++i) e[i + 1] = e[i] + static_cast<float>(w[i]) * module;
        for (size_t i = 1; i < 8; ++i) e[i] += jitter(rng) * module;
        const Pdf417Codeword cw = reader.codewordFromEdges(e);
        if (cw.value != entry.value || cw.cluster != Pdf417ColumnReader::clusterOf(w)) ++failures;
    }
    EXPECT_EQ(failures, 0);
}

TEST(Pdf417ColumnReader, WidthRoundingAndClusterRepair) {
    Pdf417ColumnReader reader;
    // Widths 5 1 2 1 1 1 4 2 (cluster 0): a clean read.
    const auto clean = reader.codewordFromEdges(edgesOf({5, 1, 2, 1, 1, 1, 4, 2}, 0, 2));
    EXPECT_EQ(clean.widths, (std::array<int32_t, 8>{5, 1, 2, 1, 1, 1, 4, 2}));
    EXPECT_EQ(clean.cluster, 0);
    EXPECT_FLOAT_EQ(clean.cost, 0.0f);

    // Rounded widths summing to 18: one adjustment takes a module from the
    // element with the largest rounding error (the 1.52 space).
    const auto adjusted = reader.codewordFromEdges(edgesOf({2.58f, 1.52f, 1.9f, 2, 3, 1, 1, 4}, 0, 1));
    EXPECT_FALSE(adjusted.unread);
    EXPECT_EQ(adjusted.widths, (std::array<int32_t, 8>{3, 1, 2, 2, 3, 1, 1, 4}));
    EXPECT_EQ(adjusted.cluster, 3);
    EXPECT_FLOAT_EQ(adjusted.cost, 0.0f);

    // A width of 7 modules is unread.
    const auto seven = reader.codewordFromEdges(edgesOf({7, 1, 1, 1, 1, 1, 1, 4}, 0, 3));
    EXPECT_TRUE(seven.unread);
    EXPECT_EQ(seven.value, -2);
    EXPECT_EQ(seven.cluster, -2);
    // Edges out of order are unread.
    EXPECT_TRUE(reader.codewordFromEdges({0, 2, 1, 3, 4, 5, 6, 7, 17}).unread);

    // Cluster 1 (5 1 1 1 ... w0-w2+w4-w6 = 5-1+1-4 = 1): repaired down to 0
    // by the cheapest one-module move; its cost is that of the move.
    const std::array<float, 8> one = {4.6f, 1.4f, 1.0f, 1.0f, 1.0f, 1.0f, 4.0f, 3.0f};
    const auto repaired = reader.codewordFromEdges(edgesOf(one, 0, 1));
    EXPECT_EQ(Pdf417ColumnReader::clusterOf({5, 1, 1, 1, 1, 1, 4, 3}), 1);
    EXPECT_EQ(repaired.cluster, 0);
    // Bar 0 gives its module to space 1: cost (2 - 1.4) + (4.6 - 4) = 1.2.
    EXPECT_EQ(repaired.widths, (std::array<int32_t, 8>{4, 2, 1, 1, 1, 1, 4, 3}));
    EXPECT_NEAR(repaired.cost, 1.2f, 1e-4f);
}
