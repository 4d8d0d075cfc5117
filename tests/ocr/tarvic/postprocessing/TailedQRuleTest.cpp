// The tail of a Q read O: its lowest rows lie right of its highest.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ocr/tarvic/postprocessing/SpecialCasePostProcessor.h"
#include "ocr/tarvic/postprocessing/TailedQRule.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

/// A glyph 40 columns wide and `height` rows high at (10, 5), read O 0.8
/// with a Q candidate scoring `q`: every row spans the box but the `ends`
/// highest, which span columns 10 to 29, and the `ends` lowest, which span
/// 10 + `left` to 29 + `right`; `only` > 0 moves only that row from the
/// bottom (1 the lowest) instead.
TarvicChar bowl(int32_t height, int32_t ends, int32_t left, int32_t right, float q = 0.75f, int32_t only = 0) {
    TarvicChar c = makeChar({10, 5, 40, height}, 'O', 0.8f, {cand('O', 0.8f), cand('Q', q)});
    for (int32_t r = 0; r < height; ++r) {
        const int32_t fromBottom = height - r;
        const bool low = only > 0 ? fromBottom == only : fromBottom <= ends;
        if (r < ends) {
            c.shape_->runs_.push_back({20, 39, 5 + r});
        } else if (low) {
            c.shape_->runs_.push_back({20 + left, 39 + right, 5 + r});
        } else {
            c.shape_->runs_.push_back({10, 49, 5 + r});
        }
    }
    return c;
}

TEST(TailedQRuleTest, TheLowestRowsOfAQLieRightOfItsHighest) {
    // 20 rows: 3 rows compared at either end (0.15 of 20); the piece is 40
    // wide, so a pixel is 0.025 of it.
    const struct {
        const char* name;
        int32_t height, left, right;
        float shift, reach;
        bool q;
    } cases[] = {
        {"a tail", 20, 1, 4, 0.0625f, 0.1f, true},
        {"shifted 0.0375", 20, -1, 4, 0.0375f, 0.1f, false},
        {"shifted 0.05", 20, 0, 4, 0.05f, 0.1f, true},
        {"reaching 0.075", 20, 2, 3, 0.0625f, 0.075f, true},
        {"reaching 0.05", 20, 3, 2, 0.0625f, 0.05f, false},
        // 27 rows compare 4 pairs, the fourth unmoved: 3 x 3 / 4 columns.
        {"reaching 0.056", 27, 3, 3, 0.05625f, 0.05625f, false},
        {"a round O", 20, 0, 0, 0.0f, 0.0f, false},
        {"leaning left", 20, -3, -2, -0.0625f, -0.05f, false},
    };
    for (const auto& c : cases) {
        TarvicChar ch = bowl(c.height, 3, c.left, c.right);
        const std::optional<BowlTail> tail = measureBowlTail(ch);
        ASSERT_TRUE(tail) << c.name;
        EXPECT_FLOAT_EQ(tail->shift, c.shift) << c.name;
        EXPECT_FLOAT_EQ(tail->rightReach, c.reach) << c.name;
        EXPECT_EQ(readTailedOAsQ(ch), c.q) << c.name;
        EXPECT_EQ(ch.value_, c.q ? 'Q' : 'O') << c.name;
        // The means' O becomes a Q with its score.
        EXPECT_EQ(ch.candidates_[0].value, c.q ? 'Q' : 'O') << c.name;
        EXPECT_FLOAT_EQ(ch.candidates_[0].score, 0.8f) << c.name;
    }
    // Only the lowest row moved, 5.5 columns on the mean: the three pairs
    // shift 11 / 6 columns, 0.046 of the width, under 0.05.
    TarvicChar low = bowl(20, 3, 5, 6, 0.75f, 1);
    ASSERT_TRUE(measureBowlTail(low));
    EXPECT_FLOAT_EQ(measureBowlTail(low)->shift, 11.0f / 240.0f);
    EXPECT_FALSE(readTailedOAsQ(low));
}

TEST(TailedQRuleTest, RowsComparedAndPieceMeasured) {
    // 20 rows compare 3 at either end: the third row from the bottom
    // counts, the fourth does not; 27 rows compare 4 (0.15 of 27 is 4.05).
    const auto shiftOf = [](const TarvicChar& c) { return measureBowlTail(c).value_or(BowlTail{-1.0f, -1.0f}).shift; };
    EXPECT_FLOAT_EQ(shiftOf(bowl(20, 3, 4, 4, 0.75f, 3)), 0.1f / 3.0f);
    EXPECT_FLOAT_EQ(shiftOf(bowl(20, 3, 4, 4, 0.75f, 4)), 0.0f);
    EXPECT_FLOAT_EQ(shiftOf(bowl(27, 4, 4, 4, 0.75f, 4)), 0.1f / 4.0f);
    // A speck beside the lowest row is no part of the bowl.
    TarvicChar specked = bowl(20, 3, 0, 0);
    specked.box_.width = 46;
    specked.shape_->runs_.push_back({54, 55, 24});
    EXPECT_FLOAT_EQ(shiftOf(specked), 0.0f);
    // Ten rows at least.
    EXPECT_TRUE(measureBowlTail(bowl(10, 2, 1, 4)));
    EXPECT_FALSE(measureBowlTail(bowl(9, 2, 1, 4)));
    TarvicChar bare = bowl(20, 3, 1, 4);
    bare.shape_ = TarvicShapeRef();
    EXPECT_FALSE(measureBowlTail(bare));
}

TEST(TailedQRuleTest, ATailReachesPastAPixelOfRounding) {
    // The O of a photographed "TOTAL" 12 rows high, read O 0.94 with a Q of
    // 0.86: its two lowest rows lie half a pixel and a pixel right of its two
    // highest (shift 0.068 of its 11 columns), their right ends one pixel
    // further each (0.091), the rounding of a small bowl.
    const char* const rows[] = {
        "...#####...", ".########..", ".###...###.", ".##.....###", "##.......##", "##.......##",
        "##.......##", "##.......##", "###.....###", ".###..####.", "..########.", "...######..",
    };
    const auto glyph = [&](int32_t lowestReach, int32_t nextReach) {
        std::vector<TarvicRun> runs;
        for (int32_t r = 0; r < 12; ++r) {
            const std::string row = rows[r];
            const int32_t first = int32_t(row.find('#')), last = int32_t(row.rfind('#'));
            const int32_t more = r == 11 ? lowestReach : r == 10 ? nextReach : 0;
            runs.push_back({26 + first, 26 + last + more, 16 + r});
        }
        TarvicChar c = makeChar({26, 16, 11, 12}, 'O', 0.94f,
                                {cand('O', 0.94f), cand('Q', 0.86f)});
        c.shape_ = TarvicShapeRef(new TarvicShape(std::move(runs)));
        return c;
    };
    const struct {
        const char* name;
        int32_t lowest, next;
        float reachPixels;
        bool q;
    } cases[] = {
        {"the O as photographed", 0, 0, 1.0f, false},
        {"a pixel more on one row", 1, 0, 1.5f, true},
        {"a pixel more on both", 1, 1, 2.0f, true},
    };
    for (const auto& c : cases) {
        TarvicChar ch = glyph(c.lowest, c.next);
        const std::optional<BowlTail> tail = measureBowlTail(ch);
        ASSERT_TRUE(tail) << c.name;
        EXPECT_FLOAT_EQ(tail->reachPixels, c.reachPixels) << c.name;
        EXPECT_GE(tail->shift, kTailShift) << c.name;
        EXPECT_GE(tail->rightReach, kTailReach) << c.name;
        EXPECT_EQ(readTailedOAsQ(ch), c.q) << c.name;
    }
    // An O 17 rows high compares three rows at either end: its two lowest
    // rows reach two columns right of the two highest (4 / 3 = 1.33 pixels,
    // shifted 0.051 of its 13 columns), under 1.5; with its third lowest a
    // column further too (1.67) it is a Q.
    const auto taller = [](int32_t thirdReach) {
        const char* const tallRows[] = {
            "...#####.....", "..#######....", ".###.....###.", "##.........##", "##.........##", "##.........##",
            "##.........##", "##.........##", "##.........##", "##.........##", "##.........##", "##.........##",
            "##.........##", "##.........##", ".###.....###.", "..#########..", "...#######...",
        };
        std::vector<TarvicRun> runs;
        for (int32_t r = 0; r < 17; ++r) {
            const std::string row = tallRows[r];
            const int32_t first = int32_t(row.find('#')), last = int32_t(row.rfind('#'));
            runs.push_back({26 + first, 26 + last + (r == 14 ? thirdReach : 0), 16 + r});
        }
        TarvicChar c = makeChar({26, 16, 13, 17}, 'O', 0.94f, {cand('O', 0.94f), cand('Q', 0.86f)});
        c.shape_ = TarvicShapeRef(new TarvicShape(std::move(runs)));
        return c;
    };
    for (const int32_t thirdReach : {0, 1}) {
        TarvicChar ch = taller(thirdReach);
        const std::optional<BowlTail> tail = measureBowlTail(ch);
        ASSERT_TRUE(tail) << thirdReach;
        EXPECT_FLOAT_EQ(tail->reachPixels, (4.0f + float(thirdReach)) / 3.0f) << thirdReach;
        EXPECT_GE(tail->shift, kTailShift) << thirdReach;
        EXPECT_GE(tail->rightReach, kTailReach) << thirdReach;
        EXPECT_EQ(readTailedOAsQ(ch), thirdReach == 1) << thirdReach;
    }
}

TEST(TailedQRuleTest, TheQMustScoreCloseToTheO) {
    const struct {
        const char* name;
        int32_t code;
        float q;
        bool withQ;
        bool read;
    } cases[] = {
        {"Q 0.09 below", 'O', 0.71f, true, true},
        {"Q 0.11 below", 'O', 0.69f, true, false},
        {"no Q", 'O', 0.0f, false, false},
        {"a zero", '0', 0.75f, true, false},
        {"a small o", 'o', 0.75f, true, false},
    };
    for (const auto& c : cases) {
        TarvicChar ch = bowl(20, 3, 1, 4, c.q);
        ch.value_ = c.code;
        if (!c.withQ) ch.candidates_.pop_back();
        EXPECT_EQ(readTailedOAsQ(ch), c.read) << c.name;
        EXPECT_EQ(ch.value_, c.read ? 'Q' : c.code) << c.name;
    }
}

TEST(TailedQRuleTest, TheSpecialCasesReadATailedOAsAQ) {
    // "BOD" whose O has a tail; a zone's uncertain O keeps its reading.
    SpecialCasePostProcessor special(nullptr);
    OcrEngineDelegate delegate;
    for (const uint8_t type : {15, 11}) {
        std::vector<TarvicChar> chars = lettersLine("BOD", 5, 20);
        for (TarvicChar& c : chars) c.box_.x *= 5;
        TarvicChar tailed = bowl(20, 3, 1, 4);
        tailed.box_.x = chars[1].box_.x;
        for (TarvicRun& run : tailed.shape_->runs_) run.first += chars[1].box_.x - 10, run.last += chars[1].box_.x - 10;
        tailed.certain_ = false;
        chars[1] = std::move(tailed);
        TarvicResult result = resultOf({std::move(chars)});
        TarvicEngineOptions options;
        options.documentType_ = type;
        special.process(result, TarvicImageSet(), options, delegate);
        EXPECT_EQ(textOf(result), type == 11 ? "BOD" : "BQD") << int(type);
    }
}

}  // namespace
}  // namespace ocr
