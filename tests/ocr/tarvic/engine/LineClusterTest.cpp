#include "ocr/tarvic/engine/LineCluster.h"

#include <gtest/gtest.h>

namespace ocr {
namespace {

struct Words {
    std::vector<CharCandidate> candidates;
    std::vector<CandidateGroup> words;
};

// One word per box, one candidate per word.
Words wordsAt(const std::vector<cv::Rect>& boxes) {
    Words w;
    for (const cv::Rect& b : boxes) {
        CharCandidate c;
        c.box_ = b;
        w.words.push_back({int32_t(w.candidates.size())});
        w.candidates.push_back(c);
    }
    return w;
}

// One word of several glyph boxes, one candidate per box.
Words oneWord(const std::vector<cv::Rect>& glyphs) {
    Words w;
    w.words.emplace_back();
    for (const cv::Rect& b : glyphs) {
        CharCandidate c;
        c.box_ = b;
        w.words.front().push_back(int32_t(w.candidates.size()));
        w.candidates.push_back(c);
    }
    return w;
}

// Glyphs of a word 20 pixels tall whose first glyph rises 8 pixels above the
// others and whose last falls 8 below them, as in "keep" or "dog": glyphs
// `glyph` pixels wide, 2 apart, the last ending at `width`.
std::vector<cv::Rect> risingFallingWord(int width, int glyph) {
    std::vector<cv::Rect> boxes = {{0, 0, glyph, 12}};
    for (int x = glyph + 2; x + glyph + 2 + glyph <= width; x += glyph + 2) boxes.emplace_back(x, 8, glyph, 4);
    boxes.emplace_back(width - glyph, 8, glyph, 12);
    return boxes;
}

std::vector<cv::Rect> shifted(std::vector<cv::Rect> boxes, int dx) {
    for (cv::Rect& b : boxes) b.x += dx;
    return boxes;
}

const TarvicImageSet& page640() {
    static const cv::Mat page(480, 640, CV_8UC1, cv::Scalar(255));
    static const TarvicImageSet images(page, page, page);
    return images;
}

TEST(LineClusterTest, FromWordAndAppend) {
    Words w = wordsAt({{10, 20, 30, 10}, {50, 20, 10, 10}});
    const LineCluster a = LineCluster::fromWord(w.candidates, {0});
    ASSERT_EQ(a.rects.size(), 1u);
    EXPECT_EQ(a.centres[0], cv::Point2f(25.0f, 25.0f));
    EXPECT_EQ(a.midlines[0].first, cv::Point(10, 25));
    EXPECT_EQ(a.midlines[0].second, cv::Point(40, 25));
    EXPECT_FLOAT_EQ(a.heights[0], 10.0f);

    // Two boxes: the rectangle spans both; a middle at .5 rounds to even.
    const LineCluster both = LineCluster::fromWord(w.candidates, {0, 1});
    EXPECT_EQ(both.members, (CandidateGroup{0, 1}));
    EXPECT_EQ(both.centres[0], cv::Point2f(35.0f, 25.0f));
    EXPECT_EQ(both.midlines[0].second, cv::Point(60, 25));
    Words odd = wordsAt({{0, 0, 10, 5}});
    EXPECT_EQ(LineCluster::fromWord(odd.candidates, {0}).midlines[0].first, cv::Point(0, 2));  // 2.5 -> 2

    LineCluster target = LineCluster::fromWord(w.candidates, {1});
    LineCluster::append(target, a);
    EXPECT_EQ(target.members, (CandidateGroup{1, 0}));
    ASSERT_EQ(target.centres.size(), 2u);
    EXPECT_EQ(target.centres[1], a.centres[0]);
    EXPECT_EQ(target.heights.size(), 2u);
}

TEST(LineClusterTest, AWordFourTimesAsWideAsTallShowsItsDirection) {
    // The minimum-area rectangle of a word that rises at one end and falls
    // at the other tilts along that diagonal (11.3 degrees for the four
    // glyphs of "keep", 7.6 for the three of 79 and 80 x 20); below 4 times
    // as wide as tall its direction does not count.
    struct Case {
        const char* what;
        std::vector<cv::Rect> glyphs;
        bool directed;
    };
    const Case cases[] = {
        {"keep, 38 x 20", risingFallingWord(38, 8), false},
        {"79 x 20", risingFallingWord(79, 20), false},
        {"80 x 20", risingFallingWord(80, 20), true},
        {"one box of 39 x 10", {{0, 0, 39, 10}}, false},
        {"one box of 40 x 10", {{0, 0, 40, 10}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Words w = oneWord(c.glyphs);
        const LineCluster cluster = LineCluster::fromWord(w.candidates, w.words[0]);
        ASSERT_EQ(cluster.directed.size(), 1u);
        EXPECT_EQ(cluster.directed[0], c.directed);
    }
}

TEST(LineClusterTest, AShortWordJoinsTheLineItStandsOn) {
    // A word that rises at one end and falls at the other, then another word
    // on its baseline 40 pixels on ("keep your receipt", "keep out", "keep
    // deep"): tilted along its diagonal, the short word stood 7.6 to 11.3
    // degrees off the line through the centres and was a line of its own.
    // Two such words side by side are level with each other.
    struct Case {
        const char* what;
        std::vector<cv::Rect> first, second;
        size_t lines;
    };
    const Case cases[] = {
        {"keep, then a long word", risingFallingWord(38, 8), {{78, 0, 200, 12}}, 1},
        {"79 x 20, then a long word", risingFallingWord(79, 20), {{119, 0, 200, 12}}, 1},
        {"80 x 20 keeps its tilt", risingFallingWord(80, 20), {{120, 0, 200, 12}}, 2},
        {"keep, then a short word", risingFallingWord(38, 8), {{78, 0, 30, 12}}, 1},
        {"keep twice", risingFallingWord(38, 8), shifted(risingFallingWord(38, 8), 78), 1},
    };
    const TarvicEngineOptions options;
    const std::atomic<bool> cancel{false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Words w = oneWord(c.first);
        w.words.emplace_back();
        for (const cv::Rect& b : c.second) {
            CharCandidate next;
            next.box_ = b;
            w.words.back().push_back(int32_t(w.candidates.size()));
            w.candidates.push_back(next);
        }
        EXPECT_EQ(groupLines(w.candidates, w.words, page640(), options, cancel).size(), c.lines);
    }
}

TEST(LineClusterTest, ShortWordsAlongATurnedLineStayOneLine) {
    // Three words of three glyphs on a line falling 1 pixel every 7 (8.1
    // degrees): each word's rectangle shows the turn, so the words join
    // although the line is further from the level than the grouping allows.
    Words w;
    for (int word = 0; word < 3; ++word) {
        w.words.emplace_back();
        for (int glyph = 0; glyph < 3; ++glyph) {
            const int x = 40 * word + 10 * glyph;
            CharCandidate c;
            c.box_ = cv::Rect(x, cvRound(x / 7.0), 8, 10);
            w.words.back().push_back(int32_t(w.candidates.size()));
            w.candidates.push_back(c);
        }
    }
    const std::atomic<bool> cancel{false};
    EXPECT_EQ(groupLines(w.candidates, w.words, page640(), TarvicEngineOptions(), cancel).size(), 1u);
}

TEST(LineClusterTest, Distance) {
    struct Case {
        const char* what;
        cv::Rect a, b;
        float maxAngle;
        float distance;
    };
    // Upright words 100 px apart (centres) on a 640 px page: 100 x 6.5 / 640
    // = 1.015625, plus the angle of the line joining the centres, taken
    // between 16.16 unit directions (atan(3 / 100) = 1.7184 degrees comes out
    // as 1.7337).
    const Case cases[] = {
        {"level", {0, 100, 40, 20}, {100, 100, 40, 20}, 6.5f, 1.015625f},
        {"1.72 degrees", {0, 100, 40, 20}, {100, 103, 40, 20}, 6.5f, 1.015625f + 1.733704f},
        {"6.28 degrees", {0, 100, 40, 20}, {100, 111, 40, 20}, 6.5f, 1.015625f + 6.277853f},
        {"6.84 degrees", {0, 100, 40, 20}, {100, 112, 40, 20}, 6.5f, 360.0f},
        {"6.84 degrees with a wider limit", {0, 100, 40, 20}, {100, 112, 40, 20}, 8.0f, 1.25f + 6.844068f},
        {"8 degrees", {0, 100, 40, 20}, {100, 114, 40, 20}, 6.5f, 360.0f},
        // Half as tall passes the height test; less than half does not.
        {"half height", {0, 100, 40, 20}, {100, 105, 40, 10}, 6.5f, 1.015625f},
        {"less than half", {0, 100, 40, 20}, {100, 105, 40, 9}, 6.5f, 360.0f},
        // Overlapping columns: more than 70 percent of the joint rows shared
        // gives 0; less than 30 percent never merges.
        {"stacked closely", {0, 0, 40, 20}, {30, 2, 40, 20}, 6.5f, 0.0f},
        {"one above the other", {0, 0, 40, 20}, {30, 14, 40, 20}, 6.5f, 360.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Words w = wordsAt({c.a, c.b});
        TarvicEngineOptions options;
        options.lineClusteringMaxAngle_ = c.maxAngle;
        const LineCluster A = LineCluster::fromWord(w.candidates, w.words[0]);
        const LineCluster B = LineCluster::fromWord(w.candidates, w.words[1]);
        EXPECT_NEAR(lineDistance(A, B, page640(), options), c.distance, 1e-4f);
        EXPECT_NEAR(lineDistance(B, A, page640(), options), c.distance, 1e-4f);
    }
}

TEST(LineClusterTest, GroupLines) {
    const TarvicEngineOptions options;
    const std::atomic<bool> cancel{false};
    struct Case {
        const char* what;
        std::vector<cv::Rect> boxes;
        std::vector<CandidateGroup> lines;
    };
    const Case cases[] = {
        {"one word", {{0, 0, 40, 20}}, {{0}}},
        // Equal distances 0-1 and 1-2: the pair found first (1, 0) merges, the
        // survivor is the higher index, so members start with the last word.
        {"three words on a line", {{0, 0, 40, 20}, {50, 0, 40, 20}, {100, 0, 40, 20}}, {{2, 1, 0}}},
        {"word above word", {{0, 0, 40, 20}, {0, 40, 40, 20}}, {{0}, {1}}},
        {"two lines of two words",
         {{0, 0, 40, 20}, {0, 40, 40, 20}, {50, 0, 40, 20}, {50, 40, 40, 20}},
         {{2, 0}, {3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Words w = wordsAt(c.boxes);
        EXPECT_EQ(groupLines(w.candidates, w.words, page640(), options, cancel), c.lines);
    }
    const Words w = wordsAt({{0, 0, 40, 20}, {50, 0, 40, 20}});
    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(groupLines(w.candidates, w.words, page640(), options, cancelled).empty());
}

}  // namespace
}  // namespace ocr
