#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ocr/deep/networks/DocumentMapDecoding.h"

namespace ocr {
namespace {

struct Mask {
    uint16_t rows, cols;
    std::vector<uint8_t> v;
    Mask(uint16_t r, uint16_t c) : rows(r), cols(c), v(size_t(r) * c, 0) {}
    void band(int y0, int y1, int x0, int x1) {  // inclusive rows, columns [x0, x1)
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x < x1; ++x) v[size_t(y) * cols + x] = 1;
    }
    EdgeMask view() const { return {v.data(), rows, cols}; }
};

TEST(ExtractEdgeLines, ScanlinesOf289RowsEvery8) {
    Mask m(289, 20);
    m.band(0, 288, 6, 9);
    const EdgeLineSet set = extractEdgeLines(m.view(), 8, 4, 10);
    ASSERT_EQ(set.lines.size(), 1u);
    EXPECT_EQ(set.lines[0].start, 8.0f);    // first scanline
    EXPECT_EQ(set.lines[0].end, 280.0f);    // 35th scanline
    EXPECT_FLOAT_EQ(set.lines[0].middle, 7.5f);
    EXPECT_NEAR(set.lines[0].slope, 0.0f, 1e-6f);
    Mask shallow(8, 20);
    shallow.band(0, 7, 6, 9);
    EXPECT_TRUE(extractEdgeLines(shallow.view(), 8, 4, 0).lines.empty());  // rows equal to the step
}

TEST(ExtractEdgeLines, RunWidthsAndPositions) {
    struct Case {
        int x0, x1;  // columns [x0, x1) of a band over all rows
        uint16_t maxRunWidth;
        float middle;  // NAN: no line
    };
    const Case cases[] = {
        {0, 4, 4, 2.0f},      // a = 0, b = 4
        {5, 6, 4, 5.5f},      // one pixel
        {10, 14, 4, 12.0f},   // exactly the widest run
        {10, 15, 4, NAN},     // one wider
        {17, 20, 4, 18.5f},   // touching the right edge, b = 20
    };
    for (const Case& c : cases) {
        Mask m(41, 20);
        m.band(0, 40, c.x0, c.x1);
        const EdgeLineSet set = extractEdgeLines(m.view(), 4, c.maxRunWidth, 8);
        if (std::isnan(c.middle)) {
            EXPECT_TRUE(set.lines.empty()) << c.x0 << ".." << c.x1;
            continue;
        }
        ASSERT_EQ(set.lines.size(), 1u) << c.x0 << ".." << c.x1;
        EXPECT_FLOAT_EQ(set.lines[0].middle, c.middle);
        EXPECT_FLOAT_EQ(set.lines[0].offset, c.middle);
    }
}

TEST(ExtractEdgeLines, LinksThroughTheMaskOnly) {
    // A diagonal band one pixel further right per row: linked into one line of slope 1.
    auto diagonal = [](int gapRow) {
        Mask m(41, 60);
        for (int y = 0; y <= 40; ++y)
            if (y != gapRow) m.band(y, y, y + 5, y + 7);
        return m;
    };
    const EdgeLineSet joined = extractEdgeLines(diagonal(-1).view(), 4, 3, 30);
    ASSERT_EQ(joined.lines.size(), 1u);
    EXPECT_NEAR(joined.lines[0].slope, 1.0f, 1e-5f);
    EXPECT_NEAR(joined.lines[0].offset, 6.0f, 1e-4f);
    EXPECT_EQ(joined.lines[0].start, 4.0f);
    EXPECT_EQ(joined.lines[0].end, 36.0f);
    // A row of zeros between scanlines 20 and 24 cuts the chain into two short ones.
    EXPECT_TRUE(extractEdgeLines(diagonal(22).view(), 4, 3, 30).lines.empty());
    // Sideways moves: crossings exactly the step apart on consecutive scanlines are
    // linked through full rows; one pixel further never.
    for (auto [shift, lines] : {std::pair{4, 1u}, {5, 0u}}) {
        Mask m(13, 40);
        m.band(4, 4, 10, 11);
        m.band(5, 7, 0, 40);
        m.band(8, 8, 10 + shift, 11 + shift);
        EXPECT_EQ(extractEdgeLines(m.view(), 4, 1, 4).lines.size(), lines) << shift;
    }
}

TEST(ExtractEdgeLines, LengthLimitAndPairs) {
    Mask m(41, 60);
    m.band(0, 40, 10, 11);
    // Extent 4 .. 36 = 32.
    EXPECT_EQ(extractEdgeLines(m.view(), 4, 2, 32).lines.size(), 1u);
    EXPECT_EQ(extractEdgeLines(m.view(), 4, 2, 33).lines.size(), 0u);

    Mask three(41, 60);
    for (int x : {10, 20, 30}) three.band(0, 40, x, x + 1);  // middles 10.5, 20.5, 30.5
    const EdgeLineSet set = extractEdgeLines(three.view(), 4, 2, 10);
    ASSERT_EQ(set.lines.size(), 3u);
    ASSERT_EQ(set.pairs.size(), 3u);
    const std::pair<uint32_t, uint32_t> want[] = {{0, 1}, {0, 2}, {1, 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(set.pairs[i].first, want[i].first);
        EXPECT_EQ(set.pairs[i].second, want[i].second);
    }
    // Middles closer than the length limit, and extents that do not overlap, give no pair.
    EXPECT_TRUE(extractEdgeLines(three.view(), 4, 2, 11).pairs.size() == 1u);  // only 10.5 -> 30.5
    Mask apart(81, 60);
    apart.band(0, 36, 10, 11);
    apart.band(44, 80, 30, 31);
    const EdgeLineSet disjoint = extractEdgeLines(apart.view(), 4, 2, 10);
    EXPECT_EQ(disjoint.lines.size(), 2u);
    EXPECT_TRUE(disjoint.pairs.empty());
}

TEST(ExtractEdgeLines, CapsTheLinesOfANoisyMask) {
    // 40 vertical bands of growing length: only the 24 longest stay.
    Mask m(201, 200);
    for (int i = 0; i < 40; ++i) m.band(0, 40 + 4 * i, 5 * i, 5 * i + 1);
    const EdgeLineSet set = extractEdgeLines(m.view(), 4, 2, 8);
    ASSERT_EQ(set.lines.size(), kMaxEdgeLines);
    for (const EdgeLine& l : set.lines) EXPECT_GE(l.middle, 5.0f * (40 - kMaxEdgeLines));
}

EdgeLine line(float slope, float offset, float start, float end) {
    return {slope, offset, start, end, slope * 0.5f * (start + end) + offset};
}

TEST(QuadCandidates, CornersNearTheirSegments) {
    // Square 10..90: horizontal lines y = 10, y = 90; vertical x = 10, x = 90.
    const EdgeLine b = line(0, 90, 0, 100), r = line(0, 90, 0, 100);
    struct Case {
        float topStart, topEnd;
        bool kept;
    };
    // Top-left x = 10 must lie below start + 0.75 L, top-right x = 90 above start + 0.25 L.
    for (const Case& c : {Case{0, 100, true}, Case{-10, 30, true},
                          Case{-20, 20, false},   // 10 is exactly the 75 % point of [-20, 20]
                          Case{-30, 10, false},   // 10 beyond 75 %
                          Case{80, 120, false}})  // 90 is exactly the 25 % point of [80, 120]
    {
        QuadCandidate q;
        const bool kept = makeQuadCandidate(line(0, 10, c.topStart, c.topEnd), b, line(0, 10, 0, 100), r, q);
        EXPECT_EQ(kept, c.kept) << c.topStart << ".." << c.topEnd;
    }
    QuadCandidate q;
    ASSERT_TRUE(makeQuadCandidate(line(0.1f, 5, 0, 100), b, line(-0.1f, 12, 0, 100), r, q));
    // TL: y = (0.1 x 12 + 5) / (1 + 0.01), x = -0.1 y + 12.
    const float y = 6.2f / 1.01f;
    EXPECT_FLOAT_EQ(q.corners[1], y);
    EXPECT_FLOAT_EQ(q.corners[0], -0.1f * y + 12.0f);
    EXPECT_FLOAT_EQ(q.corners[6], 90.0f);  // BR
    EXPECT_FLOAT_EQ(q.corners[7], 90.0f);
    QuadCandidate nan;
    EXPECT_FALSE(makeQuadCandidate(line(NAN, 10, 0, 100), b, line(0, 10, 0, 100), r, nan));
}

TEST(QuadCandidates, Scores) {
    QuadCandidate q;
    const EdgeLine t = line(0, 10, 0, 100), b = line(0, 90, 0, 100), l = line(0, 10, 0, 100), r = line(0, 90, 0, 100);
    ASSERT_TRUE(makeQuadCandidate(t, b, l, r, q));
    EXPECT_FLOAT_EQ(scoreQuadCandidate(q, t, b, l, r, 20), 1.0f);
    EXPECT_FLOAT_EQ(scoreQuadCandidate(q, t, b, l, r, 81), 0.0f);  // sides of 80
    // The top line covers x 10 .. 50 of the side 10 .. 90: half.
    EXPECT_FLOAT_EQ(scoreQuadCandidate(q, line(0, 10, 0, 50), b, l, r, 20), 0.875f);
    // A sloped left line: its covered stretch in y counts along the line.
    EXPECT_FLOAT_EQ(scoreQuadCandidate(q, t, b, line(0.75f, 10, 10, 50), r, 20),
                    (3.0f + 40.0f * 1.25f / 80.0f) * 0.25f);
    // A line lying wholly beyond its corners covers nothing of its side.
    EXPECT_FLOAT_EQ(scoreQuadCandidate(q, t, b, l, line(0, 90, 95, 140), 20), 0.75f);
}

TEST(QuadCandidates, SelectionUsesEachLineOnce) {
    auto cand = [](float score, uint32_t l, uint32_t t, uint32_t r, uint32_t b, float tag) {
        QuadCandidate q{score, l, t, r, b, {}};
        q.corners[0] = tag;
        return q;
    };
    std::vector<QuadCandidate> cs = {cand(0.6f, 0, 0, 1, 1, 1), cand(0.9f, 0, 2, 3, 3, 2), cand(0.0f, 4, 7, 5, 8, 3),
                                     cand(0.7f, 2, 5, 6, 6, 4)};
    const std::vector<MapQuad> quads = selectQuadCandidates(cs);
    ASSERT_EQ(quads.size(), 3u);  // the first shares vertical line 0 with the best
    EXPECT_EQ(quads[0].corners[0], 2.0f);
    EXPECT_EQ(quads[1].corners[0], 4.0f);
    EXPECT_EQ(quads[2].corners[0], 3.0f);  // score 0, but its lines are free
    EXPECT_EQ(quads[2].score, 0.0f);
    std::vector<uint64_t> set;
    for (uint64_t v : {5u, 1u, 5u, 3u}) insertUniqueSorted(set, v);
    EXPECT_EQ(set, (std::vector<uint64_t>{1, 3, 5}));
}

TEST(DecodeDocumentMap, DrawnRectangleBorder) {
    // A 3-pixel border of probability 0.9 around (60, 40) .. (300, 220) on 0.1.
    const uint16_t rows = 289, cols = 385;
    std::vector<float> map(size_t(rows) * cols, 0.1f);
    auto fill = [&](int y0, int y1, int x0, int x1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) map[size_t(y) * cols + x] = 0.9f;
    };
    fill(39, 41, 59, 301);
    fill(219, 221, 59, 301);
    fill(39, 221, 59, 61);
    fill(39, 221, 299, 301);
    const DocumentDetectorOutputParams params{4, 6, 0.5f, 20};
    const std::vector<MapQuad> quads = decodeDocumentMap(map.data(), rows, cols, params);
    ASSERT_EQ(quads.size(), 1u);
    const float want[8] = {60.5f, 40.5f, 300.5f, 40.5f, 300.5f, 220.5f, 60.5f, 220.5f};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(quads[0].corners[i], want[i], 1.5f) << i;
    EXPECT_GT(quads[0].score, 0.95f);
    std::vector<float> quiet(size_t(rows) * cols, 0.5f);  // nothing strictly above the threshold
    quiet[100] = NAN;
    EXPECT_TRUE(decodeDocumentMap(quiet.data(), rows, cols, params).empty());
}

}  // namespace
}  // namespace ocr
