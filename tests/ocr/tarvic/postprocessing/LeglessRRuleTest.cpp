// The leg of an R, which tells it from a P.

#include <gtest/gtest.h>

#include <vector>

#include "ocr/tarvic/postprocessing/LeglessRRule.h"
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

}  // namespace
}  // namespace ocr
