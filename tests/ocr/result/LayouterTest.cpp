/*
 * Exercises the two layout steps: align groups characters into lines, and space then inserts
 * blanks where neighbours stand far apart. Each parameter type selects one method, reached either
 * through the general align and space calls or directly by its own function. Lines are built from
 * hand-placed boxes, and most results are compared as strings of codes. Where geometry matters,
 * whole characters are compared, including the box of an inserted blank.
 */
#include "ocr/result/Layouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace layouter {
namespace {

// Leaves the variants at their default, so comparing a result with ch(...) also expects it to have
// none.
LayoutChar ch(uint16_t code, float x, float y, float width, float height = 20.0f) {
    LayoutChar c;
    c.code = code;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    return c;
}

// Drops all geometry, so equal strings prove the order and the codes but not the boxes. The cast
// to char suits only the small codes used here.
std::string codes(const LayoutLine& line) {
    std::string s;
    for (const LayoutChar& c : line) s.push_back(static_cast<char>(c.code));
    return s;
}

std::vector<std::string> codes(const std::vector<LayoutLine>& lines) {
    std::vector<std::string> out;
    for (const LayoutLine& l : lines) out.push_back(codes(l));
    return out;
}

// A line of `text` in cells of `step` pixels, glyphs `width` wide; spaces in
// the text leave their cell empty.
LayoutLine textLine(const std::string& text, float y, float step = 12.0f, float width = 10.0f, float x0 = 0.0f) {
    LayoutLine line;
    // The index counts spaces too. With the defaults, neighbouring glyphs are 2 pixels apart and
    // glyphs on either side of one space are 14 apart.
    for (size_t i = 0; i < text.size(); ++i) {
        // Going through uint8_t keeps a char above 127 from turning into a sign-extended code.
        if (text[i] != ' ') line.push_back(ch(static_cast<uint8_t>(text[i]), x0 + step * i, y, width));
    }
    return line;
}

const aligner::MaxOverlapAlignerParameter kOverlap{0.1f, 1, 0.13f, 0.13f, 0.5f};

TEST(LayouterTest, NoneParametersKeepTheLines) {
    ocr::CharWithVariants position;
    position.char_.value = 'O';
    position.char_.box = ocr::Box{4, 6, 9, 14};
    ocr::OcrChar variant = position.char_;
    variant.value = '0';
    variant.box = ocr::Box{5, 6, 8, 13};
    position.variants_ = {variant};
    const LayoutChar converted = toLayoutChar(position);
    // The variant keeps its own box, which differs from that of the main character, and has no
    // variants of its own.
    EXPECT_EQ(converted, (LayoutChar{'O', 4, 6, 9, 14, {LayoutChar{'0', 5, 6, 8, 13, {}}}}));

    // The middle line carries a character with a variant, so the comparison also shows that
    // variants pass through both steps.
    const std::vector<LayoutLine> lines = {textLine("AB C", 0), {converted}, textLine("xyz", 5)};
    const auto aligned = align(aligner::NoneAlignerParameter{}, lines);
    EXPECT_EQ(aligned, lines);
    EXPECT_EQ(space(spacer::NoneSpacerParameter{}, aligned), lines);
}

TEST(LayouterTest, SpaceByAverageWidth) {
    struct Case {
        LayoutLine line;
        float threshold;
        std::string expected;
    };
    // The gap is measured from right edge to left edge and compared with threshold times average
    // width. In the first row the gap before c is 20 and the limit 10; in the last, gaps of 5
    // exceed 4.4.
    const Case cases[] = {
        {{ch('a', 0, 0, 10), ch('b', 10, 0, 10), ch('c', 40, 0, 10)}, 1.0f, "ab c"},
        {{ch('a', 0, 0, 10), ch('b', 10, 0, 10), ch('c', 20, 0, 10)}, 0.0f, "abc"},   // touching
        {{ch('a', 0, 0, 10), ch('b', 5, 0, 10), ch('c', 30, 0, 10)}, 0.5f, "ab c"},   // overlapping pair
        {{ch('a', 0, 0, 10), ch(' ', 12, 0, 20), ch('b', 40, 0, 10)}, 0.1f, "a b"},  // spaces never trigger
        {{ch('a', 0, 0, 10)}, 0.0f, "a"},
        {{ch('a', 0, 0, 10), ch('b', 14, 0, 10), ch('c', 28, 0, 10)}, 0.44f, "abc"},  // gap 4 is not above 4.4
        {{ch('a', 0, 0, 10), ch('b', 15, 0, 10), ch('c', 30, 0, 10)}, 0.44f, "a b c"},
    };
    for (const Case& c : cases) {
        const auto out = space(spacer::AvgCharWidthSpacerParameter{c.threshold}, {c.line});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(codes(out.front()), c.expected);
    }
    const auto out = spaceByAvgCharWidth({1.0f}, {{ch('a', 0, 3, 10, 16), ch('b', 10, 0, 10), ch('c', 40, 0, 10)}});
    // The blank fills the gap exactly, from b's right edge at 20 to c's left edge at 40. Its top
    // and height agree with b and c, not with the smaller a.
    EXPECT_EQ(out.front()[2], ch(' ', 20, 0, 20));
}

TEST(LayouterTest, SpaceByCentreDistances) {
    // Centre distances 12, 12, 36, 12: the wide gap is three times the mean.
    const LayoutLine line = {ch('a', 0, 0, 10), ch('b', 12, 0, 10), ch('c', 24, 0, 10), ch('d', 60, 0, 10),
                             ch('e', 72, 0, 10)};
    // The second value is the factor on the mean distance of 12: the limit is 24, and 36 exceeds
    // it.
    const auto byMean = space(spacer::AvgCharCenterDistanceSpacerParameter{2.0f, 2.0f}, {line});
    EXPECT_EQ(codes(byMean.front()), "abc de");
    // The blank starts at c's right edge, 34, but its width is the centre distance 36 and not the
    // gap of 26, so it reaches over d up to 70.
    EXPECT_EQ(byMean.front()[3], ch(' ', 34, 0, 36));
    // Factor 3.5 raises the limit to 42, which 36 does not reach.
    EXPECT_EQ(codes(spaceByAvgCharCenterDistance({2.0f, 3.5f}, {line}).front()), "abcde");

    // Per-code statistics over all lines; codes never seen close to a
    // neighbour have threshold 0, so any distance next to them inserts one.
    const LayoutLine far = {ch('x', 0, 40, 10), ch('y', 100, 40, 10)};
    const auto byCode = space(spacer::AvgRelativeDistanceSpacerParameter{2.0f, 2.0f}, {line, far});
    EXPECT_EQ(codes(byCode), (std::vector<std::string>{"abc de", "x y"}));
    // Again the width is the centre distance, 100, although the gap is 90.
    EXPECT_EQ(byCode[1][1], ch(' ', 10, 40, 100));
    EXPECT_EQ(codes(spaceByAvgRelativeDistance({2.0f, 3.5f}, {line}).front()), "abcde");
}

TEST(LayouterTest, MaxOverlapRealignsShuffledLines) {
    const LayoutLine top = textLine("INVOICE 2024/17", 10);
    LayoutLine bottom = textLine("TOTAL EUR 1,250.00", 38);
    bottom[5].y += 3;  // a glyph set slightly low
    std::vector<LayoutChar> all(top);
    all.insert(all.end(), bottom.begin(), bottom.end());
    std::mt19937 random(7);
    std::shuffle(all.begin(), all.end(), random);
    // The 30 glyphs are cut into pieces of 9, 11 and 10 with no regard to their true line, so the
    // aligner must rebuild both lines from the boxes alone.
    const std::vector<LayoutLine> provisional = {LayoutLine(all.begin(), all.begin() + 9),
                                                 LayoutLine(all.begin() + 9, all.begin() + 20),
                                                 LayoutLine(all.begin() + 20, all.end())};

    const auto lines = align(kOverlap, provisional);
    ASSERT_EQ(lines.size(), 2u);
    // Whole characters are compared: each line must come back sorted by x, the upper line first,
    // with the lowered glyph's y unchanged.
    EXPECT_EQ(lines[0], top);
    EXPECT_EQ(lines[1], bottom);

    // The limit is 0.44 * 10 = 4.4 pixels, between the gap of 2 inside words and that of 14 at the
    // removed spaces.
    const auto spaced = space(spacer::AvgCharWidthSpacerParameter{0.44f}, lines);
    EXPECT_EQ(codes(spaced), (std::vector<std::string>{"INVOICE 2024/17", "TOTAL EUR 1,250.00"}));
}

TEST(LayouterTest, MaxOverlapLineStartsAndLookback) {
    // Nothing overlaps: every character opens a line, whatever its x.
    EXPECT_EQ(codes(alignMaxOverlap(kOverlap, {{ch('a', 0, 0, 10), ch('b', 50, 100, 10), ch('c', 100, 200, 10)}})),
              (std::vector<std::string>{"a", "b", "c"}));

    // c overlaps b by only 0.1 of a height: beyond the line-start limit it
    // joins b's line, before it it opens a line of its own.
    EXPECT_EQ(codes(alignMaxOverlap(kOverlap, {{ch('a', 0, 0, 10), ch('b', 12, 0, 10), ch('c', 100, 18, 10)}})),
              (std::vector<std::string>{"abc"}));
    // Now c stands at 40 and d takes the place at 100. d covers the full height of a and b but
    // shares only 2 pixels with c, so it joins their line.
    EXPECT_EQ(codes(alignMaxOverlap(kOverlap, {{ch('a', 0, 0, 10), ch('b', 12, 0, 10), ch('c', 40, 18, 10),
                                                ch('d', 100, 0, 10)}})),
              (std::vector<std::string>{"abd", "c"}));

    // Only the last `overlapLookback_` characters of a line count.
    const LayoutLine line = {ch('a', 0, 0, 10, 40), ch('b', 12, 0, 10, 10), ch('c', 24, 20, 10, 10)};
    aligner::MaxOverlapAlignerParameter lookback = kOverlap;
    lookback.maxLineStart_ = 0.0f;
    // Only b, spanning 0 to 10, is looked at, and c spans 20 to 30, so they share nothing. With a
    // lookback of 2, a comes into view, and its span of 0 to 40 covers c.
    EXPECT_EQ(codes(alignMaxOverlap(lookback, {line})), (std::vector<std::string>{"ab", "c"}));
    lookback.overlapLookback_ = 2;
    EXPECT_EQ(codes(alignMaxOverlap(lookback, {line})), (std::vector<std::string>{"abc"}));
    EXPECT_TRUE(alignMaxOverlap(kOverlap, {}).empty());
}

TEST(LayouterTest, LineChoiceWeightsTheDistanceOfTheLineEnds) {
    aligner::MaxOverlapAlignerParameter p = kOverlap;
    p.positiveWeight_ = 2.0f;
    p.negativeWeight_ = 0.5f;
    // Ends 30 apart, the narrower 10 wide: r = 3.
    const LayoutChar left = ch('a', 10, 0, 10, 10), right = ch('b', 40, 0, 10, 20);
    // To the right the weight is 1 + 2r / (1 + 2r), here 1 + 6/7; to the left it is 1 / (1 +
    // 0.5r), here 1 / 2.5. Both give 1 at r = 0, so the two branches meet there.
    EXPECT_FLOAT_EQ(lineChoiceWeight(p, right, left), 6.0f / 7.0f + 1.0f);  // best ends to the right
    EXPECT_FLOAT_EQ(lineChoiceWeight(p, left, right), 1.0f / 2.5f);         // best ends to the left
    EXPECT_FLOAT_EQ(lineChoiceWeight(p, left, left), 1.0f);                 // same end: r = 0
}

TEST(LayouterTest, ZeroSizedCharactersStayFinite) {
    // Covers no size at all, zero width and zero height, plus pairs at the same x, each of which
    // could put a zero under a division.
    const LayoutLine line = {ch('a', 0, 0, 0, 0), ch('b', 0, 0, 0, 20), ch('c', 30, 0, 0, 20), ch('d', 30, 0, 10, 0),
                             ch('e', 50, 0, 10, 20)};
    const SpacerParameter spacers[] = {spacer::AvgCharWidthSpacerParameter{0.5f},
                                       spacer::AvgRelativeDistanceSpacerParameter{2.0f, 1.0f},
                                       spacer::AvgCharCenterDistanceSpacerParameter{2.0f, 1.0f}};
    for (const SpacerParameter& s : spacers) {
        for (const LayoutLine& out : space(s, align(kOverlap, {line}))) {
            for (const LayoutChar& c : out) {
                EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.width) && std::isfinite(c.height));
            }
        }
    }
    // Counts the aligner's output alone, because spacers may add blanks. No character may be lost
    // or doubled, even one without height that overlaps nothing.
    size_t count = 0;
    for (const LayoutLine& out : align(kOverlap, {line})) count += out.size();
    EXPECT_EQ(count, line.size());
}

}  // namespace
}  // namespace layouter
