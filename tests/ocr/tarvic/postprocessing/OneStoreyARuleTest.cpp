// The foot of a one-storey a's stem, which tells it from an o.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ocr/tarvic/postprocessing/OneStoreyARule.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

/// An o 20 columns wide and `height` rows high at (10, 5): the rows above
/// `footRow` one run across the box, row `footRow` the runs given (columns
/// within the box), the rows below it the ring's bottom, closed in one run.
TarvicChar glyph(int32_t height, int32_t footRow, const std::vector<std::pair<int32_t, int32_t>>& runs) {
    TarvicChar c = makeChar({10, 5, 20, height}, 'o', 0.6f, {cand('o', 0.6f), cand('O', 0.4f)});
    for (int32_t r = 0; r < height; ++r) {
        if (r == footRow) {
            for (const auto& [first, last] : runs) c.shape_->runs_.push_back({10 + first, 10 + last, 5 + r});
        } else {
            c.shape_->runs_.push_back({r < footRow ? 10 : 14, r < footRow ? 29 : 25, 5 + r});
        }
    }
    return c;
}

TEST(OneStoreyARuleTest, AStemFootApartFromTheBowlMakesAnA) {
    const struct {
        const char* name;
        int32_t height, footRow;
        std::vector<std::pair<int32_t, int32_t>> runs;
        bool foot;
    } cases[] = {
        {"foot at the edge beside the bowl", 12, 11, {{2, 9}, {15, 19}}, true},
        {"foot one column from the edge", 12, 11, {{2, 9}, {15, 18}}, true},
        {"foot two columns from the edge", 12, 11, {{2, 9}, {15, 17}}, false},
        {"foot starting at 0.6 of the width", 12, 11, {{2, 9}, {12, 19}}, true},
        {"foot starting left of 0.6 of the width", 12, 11, {{2, 9}, {11, 19}}, false},
        {"no bowl beside the foot", 12, 11, {{15, 19}}, false},
        {"a ring closed in one run", 12, 11, {{4, 15}}, false},
        {"split in the second lowest row of 12", 12, 10, {{2, 9}, {15, 19}}, false},
        {"split in the second lowest row of 20", 20, 18, {{2, 9}, {15, 19}}, true},
        {"split in the third lowest row of 20", 20, 17, {{2, 9}, {15, 19}}, false},
        {"split in the third lowest row of 24", 24, 21, {{2, 9}, {15, 19}}, false},
        {"ten rows high, the lowest looked at", 10, 9, {{2, 9}, {15, 19}}, true},
        {"too low to measure", 9, 8, {{2, 9}, {15, 19}}, false},
    };
    for (const auto& c : cases) {
        TarvicChar ch = glyph(c.height, c.footRow, c.runs);
        EXPECT_EQ(hasStemFoot(ch), c.foot) << c.name;
        EXPECT_EQ(readFootedOAsA(ch), c.foot) << c.name;
        EXPECT_EQ(ch.value_, c.foot ? 'a' : 'o') << c.name;
        // The means' o becomes an a with its score; the O stays.
        EXPECT_EQ(ch.candidates_[0].value, c.foot ? 'a' : 'o') << c.name;
        EXPECT_EQ(ch.candidates_[0].score, 0.6f) << c.name;
        EXPECT_EQ(ch.candidates_[1].value, 'O') << c.name;
    }
}

/// A glyph read o from rows of '#' (ink) and '.', at (0, 0).
TarvicChar drawn(const std::vector<std::string>& rows) { return drawnChar(rows, 'o', 0.6f, {cand('o', 0.6f)}); }

TEST(OneStoreyARuleTest, AFootAboveTheSaggingBowlOfAPhotographedAMakesAnA) {
    // The a and the o of "caete" in a photographed Andika line, 15 rows high
    // (the lowest row looked at alone, kStoreyFootRows; three, 0.2 of 15,
    // kStoreyOpenFootRows, where the row below holds no ink under the foot).
    // The a's foot stands in the second lowest row, the bowl's bottom a row
    // below it.
    const std::vector<std::string> a = {
        "....########.", "..###########", "..###########", ".#####...####", ".###.....####",
        "####.....####", "###......####", "###.....#####", "###.....#####", "###....######",
        "####..#######", "#########.###", ".########.###", "..#####...###", ".....#.......",
    };
    TarvicChar footed = drawn(a);
    EXPECT_TRUE(readFootedOAsA(footed));
    EXPECT_EQ(footed.value_, 'a');
    // The foot in the third lowest row, the row below it empty or inked
    // under it; in the fourth it is not looked at.
    std::vector<std::string> third = a;
    third[12] = "..#####...###";
    third[13] = "...####......";
    EXPECT_TRUE(hasStemFoot(drawn(third)));
    third[13] = "..###########";
    EXPECT_FALSE(hasStemFoot(drawn(third)));
    // Ink of the row below ending two columns left of the foot is the
    // bowl's; ending one column left, it meets the foot at a corner.
    third[13] = "...######....";
    EXPECT_TRUE(hasStemFoot(drawn(third)));
    third[13] = "...#######...";
    EXPECT_FALSE(hasStemFoot(drawn(third)));
    std::vector<std::string> fourth = a;
    fourth[11] = "..#####...###";
    fourth[12] = "...####......";
    fourth[13] = "...####......";
    EXPECT_FALSE(hasStemFoot(drawn(fourth)));
    // The same a drawn 20 rows high (its bowl five rows taller): four rows,
    // 0.2 of 20, are looked at, so the foot in the fourth lowest row counts
    // and one in the fifth does not.
    std::vector<std::string> tall(5, a[3]);
    tall.insert(tall.end(), fourth.begin(), fourth.end());
    EXPECT_TRUE(hasStemFoot(drawn(tall)));
    std::vector<std::string> fifth(4, a[3]);
    fifth.insert(fifth.end(), fourth.begin(), fourth.end());
    fifth.push_back(".............");
    EXPECT_FALSE(hasStemFoot(drawn(fifth)));
    // The o's ring splits at the right in a low row and closes below it.
    const std::vector<std::string> o = {
        ".....####....", "...########..", ".###########.", ".#####..####.", "####.....####",
        "###.......###", "###.......###", "###.......###", "###.......###", "###.......###",
        "####.....####", "#####...####.", ".###########.", "..#########..", "....####.....",
    };
    TarvicChar ring = drawn(o);
    EXPECT_FALSE(readFootedOAsA(ring));
    EXPECT_EQ(ring.value_, 'o');
    // A small serif o (Nimbus Roman at 24 pixels): its sides part in the
    // second lowest row, the bottom run meeting the right side at a corner.
    const std::vector<std::string> serifO = {
        "...####...", ".##...###.", ".#.....##.", "##......##", "##......##", "##......##",
        "##......##", "##......##", ".##.....#.", ".###...##.", "...####...",
    };
    EXPECT_FALSE(hasStemFoot(drawn(serifO)));
}

TEST(OneStoreyARuleTest, AStemGoingOnBelowTheBowlMakesAnA) {
    // The a of "vannw" in a photographed Andika line, 18 rows high: its foot
    // stands beside the bowl in the third lowest row, and the stem goes on
    // down two rows more, a column narrower (kStoreyStemNarrowing); the
    // background between bowl and foot rises one row, to the bowl's bottom.
    const std::vector<std::string> a = {
        "......########..", ".....###########", "....############", "..##############", "..#######..#####",
        "..####.....#####", ".#####.....#####", ".####......#####", "#####......#####", "#####.....######",
        "#####....#######", "#####....#######", "#####...########", "################", ".###############",
        "..########..####", "...#######...###", ".............##.",
    };
    TarvicChar footed = drawn(a);
    EXPECT_TRUE(readFootedOAsA(footed));
    EXPECT_EQ(footed.value_, 'a');
    // The stem a column narrower under the foot goes on down; two columns
    // narrower, it is a ring's side curving in.
    std::vector<std::string> narrower = a;
    narrower[16] = "...#######...##.";
    EXPECT_TRUE(hasStemFoot(drawn(narrower)));
    narrower[16] = "...#######...#..";
    EXPECT_FALSE(hasStemFoot(drawn(narrower)));

    // The o of "vfouh" in a photographed Liberation Serif line read at twice
    // the size, 16 rows high: its thin bottom is lost, and its right side
    // goes down under the split like a stem; the background between its
    // sides rises into the counter, to row 3.
    const std::vector<std::string> o = {
        ".....#..........", "....########....", "...############.", ".#####...#######", ".#####....######",
        "#####......####.", "#####......####.", "####.......####.", "####.......#####", "####.......#####",
        "#####......#####", ".#####.....#####", "..####.....####.", "...####...#####.", "...####...####..",
        "....####...###..",
    };
    EXPECT_FALSE(hasStemFoot(drawn(o)));
    // Its counter filled from the top down to half the height
    // (kStoreyGapRise), the background stays low enough; filled a row less,
    // it rises above. Also with a row more on top (17 rows: 9 rows down is
    // low enough, 8 not).
    for (const size_t extra : {0, 1}) {
        std::vector<std::string> filled(extra, "......#.........");
        filled.insert(filled.end(), o.begin(), o.end());
        for (size_t r = 3; r < 8; ++r) filled[extra + r] = r < 5 ? ".###############" : "###############.";
        EXPECT_TRUE(hasStemFoot(drawn(filled))) << extra;
        filled[extra + 7] = o[7];
        EXPECT_FALSE(hasStemFoot(drawn(filled))) << extra;
    }

    // A ring closed below its split (FreeSerif's o, 15 rows), its inner
    // side going straight down a row: its counter rises from the split.
    const std::vector<std::string> ring = {
        "......#####....", "...##########..", "..####...#####.", ".####.....####.", ".###.......####",
        ".###.......####", "####.......####", "####.......####", "####........###", "####.......####",
        ".####......####", ".####......###.", "..####....####.", "...####...###..", "....######.....",
    };
    EXPECT_FALSE(hasStemFoot(drawn(ring)));
}

TEST(OneStoreyARuleTest, ABowlAndAStemAsHighAsItJoinIntoAnA) {
    // A c 10 x 20 at (10, 10), then a glyph 3 wide: `x` its left column,
    // `top` and `bottom` its rows' offsets against the c's (0.15 x 20 = 3
    // allowed), then an x 20 columns on.
    const struct {
        const char* name;
        char bowl, stem;
        int32_t x, top, bottom;
        const char* expected;
    } cases[] = {
        {"touching", 'c', 'I', 20, 0, 0, "ax"},
        {"overlapping", 'c', '1', 18, 0, 0, "ax"},
        {"a column apart", 'c', 'I', 21, 0, 0, "cIx"},
        {"3 higher and lower", 'c', 'l', 20, -3, 3, "ax"},
        {"4 higher", 'c', 'l', 20, -4, 0, "clx"},
        {"4 lower", 'c', 'l', 20, 0, 4, "clx"},
        {"3 lower at the top, 3 higher at the foot", 'c', '|', 20, 3, -3, "ax"},
        {"an ascender's stem", 'c', 'l', 20, -8, 0, "clx"},
        {"not a stem", 'c', 't', 20, 0, 0, "ctx"},
        {"not a c", 'o', 'I', 20, 0, 0, "oIx"},
    };
    for (const auto& c : cases) {
        TarvicResult result = resultOf({{makeChar({10, 10, 10, 20}, c.bowl, 0.9f, {cand(c.bowl, 0.9f)}),
                                         makeChar({c.x, 10 + c.top, 3, 20 - c.top + c.bottom}, c.stem, 0.8f,
                                                  {cand(c.stem, 0.8f)}),
                                         makeChar({c.x + 20, 10, 10, 20}, 'x', 0.9f, {cand('x', 0.9f)})}});
        TarvicLine& line = result.blocks_.front().lines_.front();
        const bool joins = std::string(c.expected) == "ax";
        EXPECT_EQ(joinBowlAndStemAsA(line), joins) << c.name;
        EXPECT_EQ(textOf(result), c.expected) << c.name;
        if (!joins) continue;
        const TarvicChar& a = line.chars_.front();
        EXPECT_EQ(a.box_, cv::Rect(10, std::min(10, 10 + c.top), c.x + 3 - 10,
                                   std::max(30, 30 + c.bottom) - std::min(10, 10 + c.top)))
            << c.name;
        EXPECT_FLOAT_EQ(a.score_, 0.8f) << c.name;
        EXPECT_FALSE(a.certain_) << c.name;
        ASSERT_EQ(a.candidates_.size(), 1u) << c.name;
        EXPECT_EQ(a.candidates_[0].value, 'a') << c.name;
        EXPECT_EQ(a.candidates_[0].status, 2) << c.name;
    }
    // A c 40 high allows 6 rows (0.15 x 40): a stem rising 6 above it joins,
    // one rising 7 (0.175) does not.
    for (const int32_t rise : {6, 7}) {
        TarvicResult result = resultOf({{makeChar({10, 10, 20, 40}, 'c', 0.9f, {cand('c', 0.9f)}),
                                         makeChar({30, 10 - rise, 5, 40 + rise}, 'l', 0.8f, {cand('l', 0.8f)})}});
        EXPECT_EQ(joinBowlAndStemAsA(result.blocks_.front().lines_.front()), rise == 6) << rise;
    }
}

}  // namespace
}  // namespace ocr
