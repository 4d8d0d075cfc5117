// An r taken for a glyph with a bar, told by its height among the small
// letters.

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "ocr/tarvic/postprocessing/CasePostProcessor.h"
#include "ocr/tarvic/postprocessing/ShortRRule.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

/// A line of letters 10 wide and 100 high on the baseline y = 100, 5 apart;
/// the uncertain glyph at `place` is `height` high and its bottom stands
/// `lift` above the baseline (negative below).
TarvicResult lineWith(const std::string& text, size_t place, int32_t height, int32_t lift = 0) {
    std::vector<TarvicChar> chars = lettersLine(text, 5, 100);
    TarvicChar& c = chars[place];
    c.box_.y = 100 - lift - height;
    c.box_.height = height;
    c.certain_ = false;
    return resultOf({chars});
}

TEST(ShortRRuleTest, ABarGlyphAtTheXHeightIsAnR) {
    const struct {
        const char* name;
        std::string text;
        size_t place;
        int32_t height, lift;
        bool r;
    } cases[] = {
        {"an f as high as the small letters", "anfez", 2, 100, 0, true},
        {"1.1 times them", "anfez", 2, 110, 0, true},
        {"higher: an f's ascender", "anfez", 2, 111, 0, false},
        {"0.85 times them", "anfez", 2, 85, 0, true},
        {"0.84 times them: a quote mark", "anfez", 2, 84, 0, false},
        {"its bottom 0.15 of their height above their bottoms", "anfez", 2, 100, 15, true},
        {"0.16 above", "anfez", 2, 100, 16, false},
        {"0.15 below", "anfez", 2, 100, -15, true},
        {"0.16 below", "anfez", 2, 100, -16, false},
        {"a T", "anTez", 2, 100, 0, true},
        {"a quote mark", "an'ez", 2, 100, 0, true},
        {"a comma", "an,ez", 2, 100, 0, true},
        // A t is read well; a short one is a t of a serif face.
        {"a t", "antez", 2, 100, 0, false},
        {"an l", "anlez", 2, 100, 0, false},
        {"three small x-height letters", "bnfez", 2, 100, 0, true},
        {"two", "bnfed", 2, 100, 0, false},
    };
    for (const auto& c : cases) {
        TarvicResult result = lineWith(c.text, c.place, c.height, c.lift);
        EXPECT_EQ(readShortBarAsR(result.blocks_.front().lines_.front()), c.r) << c.name;
        std::string expected = c.text;
        if (c.r) expected[c.place] = 'r';
        EXPECT_EQ(textOf(result), expected) << c.name;
    }
    EXPECT_EQ(kBarReadings, u"fT',");
}

TEST(ShortRRuleTest, TheNearestSmallLettersTell) {
    // An f 105 high between four small letters far left of it (b is none)
    // and three right of it, of heights `far` and `near`.
    const auto read = [](int32_t far, int32_t near) {
        std::vector<TarvicChar> chars = lettersLine("nnnnbbbfaez", 5, 100);
        for (size_t i = 0; i < chars.size(); ++i) {
            const int32_t height = i < 4 ? far : i == 7 ? 105 : i > 7 ? near : 100;
            chars[i].box_ = {chars[i].box_.x, 100 - height, 10, height};
        }
        chars[7].certain_ = false;
        TarvicResult result = resultOf({chars});
        readShortBarAsR(result.blocks_.front().lines_.front());
        return textOf(result);
    };
    EXPECT_EQ(read(80, 100), "nnnnbbbraez");
    EXPECT_EQ(read(100, 80), "nnnnbbbfaez");
}

TEST(ShortRRuleTest, ACertainReadingStaysAndTheCandidatesFollow) {
    TarvicResult result = lineWith("anfez", 2, 100);
    TarvicLine& line = result.blocks_.front().lines_.front();
    TarvicChar& f = *std::next(line.chars_.begin(), 2);
    f.certain_ = true;
    EXPECT_FALSE(readShortBarAsR(line));
    EXPECT_EQ(textOf(result), "anfez");
    f.certain_ = false;
    f.candidates_ = {cand('f', 0.6f, false, 1), cand('t', 0.58f, false, 1), cand('f', 0.5f, false, 1)};
    EXPECT_TRUE(readShortBarAsR(line));
    EXPECT_EQ(f.value_, 'r');
    EXPECT_EQ(f.candidates_[0].value, 'r');
    EXPECT_FLOAT_EQ(f.candidates_[0].score, 0.6f);
    EXPECT_EQ(f.candidates_[1].value, 't');
    EXPECT_EQ(f.candidates_[2].value, 'r');
}

}  // namespace
}  // namespace ocr
