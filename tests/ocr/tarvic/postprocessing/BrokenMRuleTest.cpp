// An m broken into its three stems, put together by their height beside the
// small letters and the white between them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/tarvic/postprocessing/BrokenMRule.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

TEST(BrokenMRuleTest, ThreeStemsAsHighAsTheSmallLettersJoinIntoAnM) {
    // A small letter `size` (20) square at (10, 10), then three pieces 4
    // wide from 2 columns after it, `gap` apart, the middle one `top` and `bottom` rows off the
    // letter's top and foot (0.15 x 20 = 3 allowed, gaps up to 0.3 x 20 = 6);
    // `after` the letter follows the pieces instead.
    const struct {
        const char* name;
        char letter;
        const char* pieces;
        int32_t gap, top, bottom;
        bool uncertain, after;
        const char* expected;
        int32_t size = 20;
    } cases[] = {
        {"stems beside an o", 'o', "I11", 2, 0, 0, true, false, "om"},
        {"a stem and an r", 'o', "I)r", 2, 0, 0, true, false, "om"},
        {"six apart", 'o', "I11", 6, 0, 0, true, false, "om"},
        {"seven apart", 'o', "I11", 7, 0, 0, true, false, "oI11"},
        {"3 higher and lower", 'c', "lI|", 2, -3, 3, true, false, "cm"},
        {"4 higher", 'c', "lI|", 2, -4, 0, true, false, "clI|"},
        {"4 lower at the foot", 'c', "lI|", 2, 0, 4, true, false, "clI|"},
        // Beside a letter 40 high: 6 rows off is 0.15 of it, 7 is 0.175.
        {"6 of 40 higher", 'c', "lI|", 2, -6, 0, true, false, "cm", 40},
        {"7 of 40 higher", 'c', "lI|", 2, -7, 0, true, false, "clI|", 40},
        {"a capital's height", 'o', "I11", 2, -7, 0, true, false, "oI11"},
        {"one stem among r's", 'o', "rIr", 2, 0, 0, true, false, "orIr"},
        {"not a piece", 'o', "I1x", 2, 0, 0, true, false, "oI1x"},
        {"read with certainty", 'o', "I11", 2, 0, 0, false, false, "oI11"},
        {"beside an ascender", 'b', "I11", 2, 0, 0, true, false, "bI11"},
        {"the small letter after them", 'x', "(I)", 2, 0, 0, true, true, "mx"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars;
        const auto letter = [&](int32_t x) { return makeChar({x, 10, c.size, c.size}, c.letter, 0.9f, {cand(c.letter, 0.9f)}); };
        const int32_t from = c.after ? 10 : 12 + c.size;
        if (!c.after) chars.push_back(letter(10));
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t top = k == 1 ? c.top : 0, bottom = k == 1 ? c.bottom : 0;
            const float score = k == 2 ? 0.6f : 0.7f;
            chars.push_back(makeChar({from + k * (4 + c.gap), 10 + top, 4, c.size - top + bottom}, c.pieces[k], score,
                                     {cand(c.pieces[k], score, !c.uncertain)}, !c.uncertain));
        }
        if (c.after) chars.push_back(letter(from + 12 + 2 * c.gap + 3));
        TarvicResult result = resultOf({chars});
        TarvicLine& line = result.blocks_.front().lines_.front();
        const std::string expected = c.expected;
        const bool joins = expected.size() == 2;
        EXPECT_EQ(joinStemsAsM(line), joins) << c.name;
        EXPECT_EQ(textOf(result), expected) << c.name;
        if (!joins) continue;
        const TarvicChar& m = *std::next(line.chars_.begin(), c.after ? 0 : 1);
        EXPECT_EQ(m.box_, cv::Rect(from, 10 + std::min(0, c.top), 12 + 2 * c.gap, c.size + std::max(0, c.bottom) - std::min(0, c.top)))
            << c.name;
        EXPECT_FLOAT_EQ(m.score_, 0.6f) << c.name;
        EXPECT_FALSE(m.certain_) << c.name;
        ASSERT_EQ(m.candidates_.size(), 1u) << c.name;
        EXPECT_EQ(m.candidates_[0].value, 'm') << c.name;
    }
}

}  // namespace
}  // namespace ocr
