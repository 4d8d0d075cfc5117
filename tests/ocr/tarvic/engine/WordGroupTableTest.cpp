#include "ocr/tarvic/engine/WordGroupTable.h"

#include <gtest/gtest.h>

namespace ocr {
namespace {

std::vector<CharCandidate> candidatesAt(const std::vector<cv::Rect>& boxes) {
    std::vector<CharCandidate> out;
    for (const cv::Rect& b : boxes) {
        CharCandidate c;
        c.box_ = b;
        out.push_back(c);
    }
    return out;
}

CandidateGroup all(size_t n) {
    CandidateGroup g;
    for (size_t k = 0; k < n; ++k) g.push_back(int32_t(k));
    return g;
}

TEST(WordGroupTableTest, NeighbourPass) {
    struct Case {
        const char* what;
        std::vector<cv::Rect> boxes;
        std::vector<CandidateGroup> words;
    };
    const Case cases[] = {
        {"one candidate", {{0, 0, 10, 20}}, {{0}}},
        // Letters 10 x 20: gaps up to twice the larger short side join.
        {"gap 15", {{0, 0, 10, 20}, {25, 0, 10, 20}}, {{0, 1}}},
        {"gap 20", {{0, 0, 10, 20}, {30, 0, 10, 20}}, {{0, 1}}},
        {"gap 21", {{0, 0, 10, 20}, {31, 0, 10, 20}}, {{0}, {1}}},
        {"gap 25", {{0, 0, 10, 20}, {35, 0, 10, 20}}, {{0}, {1}}},
        // Shared rows over the smaller height: 2/20 joins, 1/20 does not.
        {"tenth of the height shared", {{0, 0, 10, 20}, {10, 18, 10, 20}}, {{0, 1}}},
        {"less than a tenth", {{0, 0, 10, 20}, {10, 19, 10, 20}}, {{0}, {1}}},
        // The union may be at most twice the summed areas: 22 x 35 = 770 of
        // 800 joins, 22 x 41 = 902 of 880 does not.
        {"union within twice the areas", {{0, 0, 10, 20}, {12, 15, 10, 20}, {100, 0, 5, 5}}, {{0, 1}, {2}}},
        {"union too large", {{0, 0, 10, 20}, {12, 17, 10, 24}, {100, 0, 5, 5}}, {{0}, {1}, {2}}},
        // Words are ordered by their leftmost candidate and list candidates
        // left to right, whatever the candidate numbers.
        {"order", {{100, 0, 10, 20}, {0, 0, 10, 20}, {112, 0, 10, 20}, {12, 0, 10, 20}}, {{1, 3}, {0, 2}}},
    };
    const std::atomic<bool> cancel{false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CharCandidate> candidates = candidatesAt(c.boxes);
        EXPECT_EQ(groupWords(candidates, all(candidates.size()), cancel), c.words);
    }
    const std::atomic<bool> cancelled{true};
    const std::vector<CharCandidate> two = candidatesAt({{0, 0, 10, 20}, {25, 0, 10, 20}});
    EXPECT_TRUE(groupWords(two, all(2), cancelled).empty());
}

TEST(WordGroupTableTest, ShapeConflictAndMerging) {
    struct Case {
        cv::Rect u, b;
        bool conflict;
    };
    const Case cases[] = {
        {{2, 2, 5, 5}, {0, 0, 10, 10}, false},   // inside
        {{0, 0, 10, 10}, {5, 5, 10, 10}, true},  // 5 shared rows and an area
        {{0, 0, 10, 10}, {5, 7, 10, 10}, true},  // 3 rows
        {{0, 0, 10, 10}, {5, 8, 10, 10}, false},  // 2 rows are not enough
        {{0, 0, 10, 10}, {10, 0, 10, 10}, false},  // touching, no common area
    };
    for (const Case& c : cases) EXPECT_EQ(shapeConflict(c.u, c.b), c.conflict) << c.b.x << "," << c.b.y;

    const std::vector<CharCandidate> candidates = candidatesAt({{0, 0, 4, 4}, {10, 0, 4, 4}, {20, 8, 4, 4}});
    WordGroupTable table(candidates, all(3));
    mergeGroups(table, 2, 1);
    EXPECT_EQ(table.root(2), 1);
    EXPECT_EQ(table.box[1], cv::Rect(10, 0, 14, 12));
    mergeGroups(table, 2, 0);
    EXPECT_EQ(table.root(1), 0);
    EXPECT_EQ(table.root(2), 0);
    EXPECT_EQ(table.box[0], cv::Rect(0, 0, 24, 12));
    mergeGroups(table, 1, 2);  // one group already
    EXPECT_EQ(table.box[0], cv::Rect(0, 0, 24, 12));
}

TEST(WordGroupTableTest, AbsorbInnerGroups) {
    const std::atomic<bool> cancel{false};
    struct Case {
        const char* what;
        cv::Rect small;
        int32_t containedCount;
        bool absorbed;
    };
    const Case cases[] = {
        {"half inside", {25, 10, 10, 10}, 0, true},        // 50 of 100
        {"40 percent inside", {26, 10, 10, 10}, 2, true},  // 40 of 100
        {"30 percent inside", {27, 10, 10, 10}, 0, false},
        {"container holds three others", {25, 10, 10, 10}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CharCandidate> candidates = candidatesAt({{0, 0, 30, 30}, c.small});
        candidates[0].containedCount = c.containedCount;
        WordGroupTable table(candidates, all(2));
        EXPECT_EQ(absorbInnerGroups(table, cancel), c.absorbed);
        EXPECT_EQ(table.root(1) == 0, c.absorbed);
    }

    // A group that already held several candidates when the pass began stops
    // the scan: it is not absorbed, nor is anything after it.
    const std::vector<CharCandidate> candidates =
        candidatesAt({{0, 0, 40, 40}, {5, 5, 4, 4}, {8, 5, 4, 4}, {20, 20, 4, 4}});
    WordGroupTable table(candidates, all(4));
    mergeGroups(table, 1, 2);
    EXPECT_FALSE(absorbInnerGroups(table, cancel));
    EXPECT_EQ(table.root(3), 3);
}

TEST(WordGroupTableTest, ChainNeighbours) {
    const std::atomic<bool> cancel{false};
    struct Case {
        const char* what;
        std::vector<cv::Rect> boxes;
        int32_t direction;
        std::vector<int32_t> roots;
    };
    const Case cases[] = {
        // Reach: 1.25 x the larger short side (10): gap 12 chains, 13 does not.
        {"gap 12", {{0, 0, 40, 10}, {52, 0, 40, 10}}, +1, {0, 0}},
        {"gap 13", {{0, 0, 40, 10}, {53, 0, 40, 10}}, +1, {0, 1}},
        {"backwards", {{0, 0, 40, 10}, {52, 0, 40, 10}}, -1, {0, 0}},
        {"wider piece stops", {{0, 0, 40, 10}, {52, 0, 41, 10}}, +1, {0, 1}},
        {"overlapping piece stops", {{0, 0, 40, 10}, {39, 0, 40, 10}}, +1, {0, 1}},
        // Chain box at most 1.5 x the summed areas (600): 62 x 14 joins,
        // 62 x 15 does not.
        {"chain box within bounds", {{0, 0, 40, 10}, {42, 4, 20, 10}}, +1, {0, 0}},
        {"chain box too large", {{0, 0, 40, 10}, {42, 5, 20, 10}}, +1, {0, 1}},
        // Less than half the smaller height shared: not a piece of this group.
        {"too little shared height", {{0, 0, 40, 10}, {42, 6, 20, 10}}, +1, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CharCandidate> candidates = candidatesAt(c.boxes);
        WordGroupTable table(candidates, all(candidates.size()));
        const bool merged = chainNeighbours(table, c.direction, cancel);
        std::vector<int32_t> roots;
        for (int32_t k = 0; k < table.size(); ++k) roots.push_back(table.root(k));
        EXPECT_EQ(roots, c.roots);
        EXPECT_EQ(merged, roots.back() == 0);
    }
}

}  // namespace
}  // namespace ocr
