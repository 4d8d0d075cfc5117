// The open right side of a c, which tells it from an o.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ocr/tarvic/postprocessing/OpenCRule.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

/// An o 20 columns wide and `height` rows high at (10, 5): a ring 4 columns
/// thick on either side, except in rows `from` to `to`, which hold the runs
/// given (columns within the box).
TarvicChar glyph(int32_t height, int32_t from, int32_t to, const std::vector<std::pair<int32_t, int32_t>>& runs) {
    TarvicChar c = makeChar({10, 5, 20, height}, 'o', 0.8f, {cand('o', 0.8f), cand('c', 0.7f)});
    for (int32_t r = 0; r < height; ++r) {
        if (r >= from && r <= to) {
            for (const auto& [first, last] : runs) c.shape_->runs_.push_back({10 + first, 10 + last, 5 + r});
        } else {
            c.shape_->runs_.push_back({10, 13, 5 + r});
            c.shape_->runs_.push_back({26, 29, 5 + r});
        }
    }
    return c;
}

TEST(OpenCRuleTest, AMiddleOpenOnTheRightMakesAC) {
    // 20 rows: the middle rows are 9 and 10; the right side starts at column 12.
    const struct {
        const char* name;
        int32_t height, from, to;
        std::vector<std::pair<int32_t, int32_t>> runs;
        bool open;
    } cases[] = {
        {"a hairline across the opening", 20, 9, 10, {{0, 3}, {16, 16}}, true},
        {"no ink on the right", 20, 9, 10, {{0, 3}}, true},
        {"right ink half the left", 20, 9, 10, {{0, 3}, {18, 19}}, false},
        {"right ink 0.4 of the left", 20, 9, 10, {{0, 4}, {18, 19}}, true},
        {"ink up to column 11 counts left", 20, 9, 10, {{0, 1}, {11, 12}}, true},
        {"ink from column 12 counts right", 20, 9, 10, {{0, 1}, {12, 13}}, false},
        {"row 8 open too", 20, 8, 10, {{0, 3}}, true},
        {"row 9 closed", 20, 10, 10, {{0, 3}}, false},
        {"row 10 closed", 20, 9, 9, {{0, 3}}, false},
        {"no ink in a middle row", 20, 9, 10, {}, false},
        {"8 rows, its middle rows 3 and 4 open", 8, 3, 4, {{0, 3}}, true},
        {"too low to measure", 7, 3, 4, {{0, 3}}, false},
    };
    for (const auto& c : cases) {
        TarvicChar ch = glyph(c.height, c.from, c.to, c.runs);
        EXPECT_EQ(hasOpenRightSide(ch), c.open) << c.name;
        EXPECT_EQ(readOpenOAsC(ch), c.open) << c.name;
        EXPECT_EQ(ch.value_, c.open ? 'c' : 'o') << c.name;
        // The means' o becomes a c with its score.
        EXPECT_EQ(ch.candidates_[0].value, c.open ? 'c' : 'o') << c.name;
        EXPECT_EQ(ch.candidates_[0].score, 0.8f) << c.name;
    }
}

TEST(OpenCRuleTest, OnlyAnOIsReadAgain) {
    for (const int32_t code : {'c', 'O', 'a', '0'}) {
        TarvicChar ch = glyph(20, 9, 10, {{0, 3}});
        ch.value_ = code;
        EXPECT_FALSE(readOpenOAsC(ch)) << char(code);
        EXPECT_EQ(ch.value_, code);
    }
    TarvicChar bare = glyph(20, 9, 10, {{0, 3}});
    bare.shape_ = TarvicShapeRef();
    EXPECT_FALSE(hasOpenRightSide(bare));
}

}  // namespace
}  // namespace ocr
