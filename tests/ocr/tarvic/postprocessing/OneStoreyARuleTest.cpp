// The foot of a one-storey a's stem, which tells it from an o.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ocr
