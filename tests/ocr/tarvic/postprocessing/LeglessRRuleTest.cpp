// The leg of an R, which tells it from a P.

#include <gtest/gtest.h>

#include <vector>

#include "ocr/tarvic/postprocessing/LeglessRRule.h"
#include "ocr/tarvic/postprocessing/SpecialCasePostProcessor.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

/// An R 20 columns wide and `height` rows high at (10, 5): a stem of columns
/// 0 to 4 in every row, a bowl of columns 12 to 19 in the upper half, and in
/// row `legRow` (none when negative) a run from column 8 to `legEnd`.
TarvicChar glyph(int32_t height, int32_t legRow, int32_t legEnd, int32_t value = 'R') {
    TarvicChar c = makeChar({10, 5, 20, height}, value, 0.6f, {cand(value, 0.6f), cand('B', 0.4f)}, false);
    for (int32_t r = 0; r < height; ++r) {
        c.shape_->runs_.push_back({10, 14, 5 + r});
        if (r < height / 2) c.shape_->runs_.push_back({22, 29, 5 + r});
        if (r == legRow) c.shape_->runs_.push_back({18, 10 + legEnd, 5 + r});
    }
    return c;
}

TEST(LeglessRRuleTest, AnRWithoutInkRightInItsFootIsAP) {
    const struct {
        const char* name;
        int32_t height, legRow, legEnd;
        bool leg;
    } cases[] = {
        {"leg to the right edge on the lowest row", 20, 19, 19, true},
        {"leg over 0.55 of the width (12 columns)", 20, 19, 11, true},
        {"ink to 0.55 of the width (11 columns)", 20, 19, 10, false},
        {"leg on the fourth lowest row of 20", 20, 16, 19, true},
        {"ink on the fifth lowest row of 20 only", 20, 15, 19, false},
        {"leg on the second lowest row of 12", 12, 10, 19, true},
        {"ink on the third lowest row of 12 only", 12, 9, 19, false},
        {"the stem alone", 20, -1, 0, false},
        {"the stem alone, ten rows high", 10, -1, 0, false},
        {"too low to measure", 9, -1, 0, true},
    };
    for (const auto& c : cases) {
        TarvicChar ch = glyph(c.height, c.legRow, c.legEnd);
        EXPECT_EQ(hasLeg(ch), c.leg) << c.name;
        EXPECT_EQ(readLeglessRAsP(ch), !c.leg) << c.name;
        EXPECT_EQ(ch.value_, c.leg ? 'R' : 'P') << c.name;
        // The means' R becomes a P with its score; the B stays.
        EXPECT_EQ(ch.candidates_[0].value, c.leg ? 'R' : 'P') << c.name;
        EXPECT_EQ(ch.candidates_[0].score, 0.6f) << c.name;
        EXPECT_EQ(ch.candidates_[1].value, 'B') << c.name;
    }
    // Nothing known against a leg: no runs in the lowest rows, or none at all.
    TarvicChar floating = glyph(20, -1, 0);
    std::erase_if(floating.shape_->runs_, [](const TarvicRun& run) { return run.row >= 5 + 16; });
    EXPECT_TRUE(hasLeg(floating));
    TarvicChar bare = makeChar({10, 5, 20, 20}, 'R', 0.6f, {cand('R', 0.6f)});
    EXPECT_FALSE(readLeglessRAsP(bare));
    EXPECT_EQ(bare.value_, 'R');
    // Only an R is read again: a B without a leg stays.
    TarvicChar b = glyph(20, -1, 0, 'B');
    EXPECT_FALSE(readLeglessRAsP(b));
    EXPECT_EQ(b.value_, 'B');
}

/// A P's body 20 columns wide and 20 rows high at (10, 5): a stem of columns
/// 0 to 4, a bowl of a full row 0, its right side at columns 15 to 19 and
/// row 10 closing it to column 15; below the bowl a piece at columns 16 to 19 from row
/// `pieceTop` down (none when negative), and a leg of columns 0 to 12 on
/// the lowest row with `leg`.
TarvicChar cutGlyph(int32_t pieceTop, bool leg, int32_t value = 'R') {
    TarvicChar c = makeChar({10, 5, 20, 20}, value, 0.7f, {cand(value, 0.7f), cand('P', 0.6f)}, false);
    for (int32_t r = 0; r < 20; ++r) {
        if (r == 0 || r == 10) {
            c.shape_->runs_.push_back({10, r == 0 ? 29 : 25, 5 + r});
            continue;
        }
        const bool piece = pieceTop >= 0 && r >= pieceTop;
        c.shape_->runs_.push_back({10, leg && r == 19 ? 22 : 14, 5 + r});
        if (r < 10) c.shape_->runs_.push_back({25, 29, 5 + r});
        if (piece && !(leg && r == 19)) c.shape_->runs_.push_back({26, 29, 5 + r});
    }
    return c;
}

TEST(LeglessRRuleTest, AnRWhoseLegIsACutNeighboursPieceIsAP) {
    const struct {
        const char* name;
        int32_t pieceTop;
        bool leg;
        int32_t nextX;  // the next glyph's left column; the R ends at 29
        bool space;     // a space character stands between them
        bool cut;
    } cases[] = {
        {"a piece apart, the next glyph adjoining", 12, false, 30, false, true},
        {"a piece apart, the next glyph overlapping", 12, false, 28, false, true},
        {"a piece apart, a space and the next glyph adjoining", 12, false, 30, true, true},
        {"a piece apart, the next glyph a column away", 12, false, 31, false, false},
        {"the piece touching the bowl at a corner", 11, false, 30, false, false},
        {"the piece apart, the body with a leg", 12, true, 30, false, false},
        {"no piece: one body", -1, false, 30, false, false},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = {cutGlyph(c.pieceTop, c.leg)};
        if (c.space) chars.push_back(makeChar({30, 5, 0, 20}, ' ', 1.0f));
        chars.push_back(makeChar({c.nextX, 5, 15, 20}, 'A', 0.9f, {cand('A', 0.9f)}));
        TarvicResult result = resultOf({std::move(chars)});
        TarvicChar& r = result.blocks_.front().lines_.front().chars_.front();
        EXPECT_EQ(hasCutNeighbourLeg(r), c.cut) << c.name;
        EXPECT_EQ(readCutLegRAsP(r), c.cut) << c.name;
        EXPECT_EQ(r.value_, c.cut ? 'P' : 'R') << c.name;
        // The means' R becomes a P with its score.
        EXPECT_EQ(r.candidates_[0].value, c.cut ? 'P' : 'R') << c.name;
        EXPECT_EQ(r.candidates_[0].score, 0.7f) << c.name;
    }
    // The special cases run the rule (the piece reaches far enough right for
    // the legless R's rule).
    TarvicResult line = resultOf({{cutGlyph(12, false), makeChar({30, 5, 15, 20}, 'A', 0.9f, {cand('A', 0.9f)})}});
    OcrEngineDelegate delegate;
    SpecialCasePostProcessor(nullptr).process(line, TarvicImageSet(), TarvicEngineOptions(), delegate);
    EXPECT_EQ(textOf(line), "PA");
    // A glyph lower than 10 rows is not measured; only an R is read again.
    TarvicChar low = makeChar({10, 5, 20, 9}, 'R', 0.7f, {cand('R', 0.7f)});
    low.shape_->runs_ = {{10, 14, 5}, {26, 29, 12}};
    TarvicResult lowLine = resultOf({{std::move(low), makeChar({30, 5, 15, 9}, 'A', 0.9f)}});
    EXPECT_FALSE(hasCutNeighbourLeg(lowLine.blocks_.front().lines_.front().chars_.front()));
    TarvicResult bLine = resultOf({{cutGlyph(12, false, 'B'), makeChar({30, 5, 15, 20}, 'A', 0.9f)}});
    TarvicChar& b = bLine.blocks_.front().lines_.front().chars_.front();
    EXPECT_TRUE(hasCutNeighbourLeg(b));
    EXPECT_FALSE(readCutLegRAsP(b));
    EXPECT_EQ(b.value_, 'B');
}

}  // namespace
}  // namespace ocr
