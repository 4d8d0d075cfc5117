// The post-processors that choose a character's class again: ratio, special
// case and word; and the spacer.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "ocr/tarvic/models/CharData.h"
#include "ocr/tarvic/postprocessing/DateMarkRule.h"
#include "ocr/tarvic/postprocessing/IbanGroupRule.h"
#include "ocr/tarvic/postprocessing/RatioPostProcessor.h"
#include "ocr/tarvic/postprocessing/SpacerPostProcessor.h"
#include "ocr/tarvic/postprocessing/SpecialCasePostProcessor.h"
#include "ocr/tarvic/postprocessing/WordPostProcessor.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

std::unique_ptr<CharData> metricsOf(std::initializer_list<std::pair<char, float>> ratios) {
    auto data = std::make_unique<CharData>();
    for (const auto& [code, ratio] : ratios) data->insert(OcrCharKey{uint16_t(code), 255}, CharMetrics{ratio, 1.0f});
    return data;
}

TEST(RatioPostProcessorTest, PenalisesCandidatesByTheirExpectedRatio) {
    // Box ratio 0.5. 'a' expects 0.6 (d = 0.1: loses d/3, stays certain);
    // 'b' expects 0.8 (d = 0.3: loses 0.1, rejected, pushed below maxGood);
    // ' ' and '?' (no metrics) keep everything.
    const std::unique_ptr<CharData> metrics = metricsOf({{'a', 0.6f}, {'b', 0.8f}, {' ', 5.0f}});
    TarvicChar c = makeChar({0, 0, 10, 20}, 'b', 0.95f,
                            {cand('b', 0.95f), cand('a', 0.8f), cand(' ', 0.5f, true, 2), cand('?', 0.4f, false, 2)});
    RatioPostProcessor::adjustChar(c, metrics.get());
    const float aScore = 0.8f - 0.1f * 0.33333334f;
    EXPECT_FLOAT_EQ(c.candidates_[1].score, aScore);
    EXPECT_TRUE(c.candidates_[1].certain);
    EXPECT_EQ(c.candidates_[1].status, 2);
    EXPECT_FLOAT_EQ(c.candidates_[0].score, aScore - 0.01f);  // 0.85 > maxGood
    EXPECT_FALSE(c.candidates_[0].certain);
    EXPECT_EQ(c.candidates_[0].status, 0);
    EXPECT_EQ(c.candidates_[2].score, 0.5f);
    EXPECT_EQ(c.candidates_[3].score, 0.4f);
    EXPECT_EQ(c.value_, 'a');
    EXPECT_FLOAT_EQ(c.score_, aScore);

    // Penalties stop at 0; a rejected candidate without a certain fitting
    // one keeps its lowered score.
    TarvicChar low = makeChar({0, 0, 10, 20}, 'b', 0.05f, {cand('b', 0.05f)});
    RatioPostProcessor::adjustChar(low, metrics.get());
    EXPECT_EQ(low.candidates_[0].score, 0.0f);

    // Zero height: every candidate with metrics takes the full 0.1.
    TarvicChar flat = makeChar({0, 0, 10, 0}, 'a', 0.9f, {cand('a', 0.9f)});
    RatioPostProcessor::adjustChar(flat, metrics.get());
    EXPECT_FLOAT_EQ(flat.candidates_[0].score, 0.8f);
    EXPECT_FALSE(flat.candidates_[0].certain);

    // The band's edge: d = 0.25 is rejected, d = 0.24 fits.
    const std::unique_ptr<CharData> edge = metricsOf({{'c', 0.75f}, {'d', 0.74f}});
    TarvicChar atEdge = makeChar({0, 0, 10, 20}, 'c', 0.9f, {cand('c', 0.9f), cand('d', 0.9f)});
    RatioPostProcessor::adjustChar(atEdge, edge.get());
    EXPECT_FALSE(atEdge.candidates_[0].certain);
    EXPECT_EQ(atEdge.candidates_[0].status, 0);
    EXPECT_TRUE(atEdge.candidates_[1].certain);
    EXPECT_EQ(atEdge.value_, 'd');

    // Equal best scores: the earlier candidate wins.
    TarvicChar tie = makeChar({0, 0, 10, 20}, 'y', 0.5f, {cand('x', 0.7f), cand('y', 0.7f)});
    RatioPostProcessor::adjustChar(tie, nullptr);
    EXPECT_EQ(tie.value_, 'x');
}

TEST(RatioPostProcessorTest, SwitchedOffOrForTheZoneModelChangesNothing) {
    // Without metrics the step only takes the best candidate: 'x' for 'y'.
    const struct {
        bool enabled;
        uint8_t documentType;
        int32_t expected;
    } cases[] = {{true, 15, 'x'}, {false, 15, 'y'}, {true, kZoneDocumentType, 'y'}, {true, 14, 'x'}};
    for (const auto& c : cases) {
        RatioPostProcessor ratio(nullptr);
        TarvicEngineOptions options;
        options.ratioPostprocessorEnabled_ = c.enabled;
        options.documentType_ = c.documentType;
        TarvicChar one = makeChar({0, 0, 10, 20}, 'y', 0.5f, {cand('x', 0.7f)});
        ratio.adjustChar(one, options);
        EXPECT_EQ(one.value_, c.expected) << c.enabled << " " << int(c.documentType);
        TarvicResult result = resultOf({{makeChar({0, 0, 10, 20}, 'y', 0.5f, {cand('x', 0.7f)})}});
        OcrEngineDelegate delegate;
        ratio.process(result, TarvicImageSet(), options, delegate);
        EXPECT_EQ(result.blocks_.front().lines_.front().chars_.front().value_, c.expected);
    }
}

TEST(SpecialCasePostProcessorTest, PunctuationFollowsItsBox) {
    const struct {
        const char* name;
        int32_t from;
        int32_t to;
        float below;  // the other mark's score below the class
        int w, h;
        int32_t expected;
    } cases[] = {
        {"dot 12x5 to dash", '.', '-', 0.05f, 12, 5, '-'},
        {"dot 12x3 stays", '.', '-', 0.05f, 12, 3, '.'},
        {"dot 12x5, dash 0.11 below", '.', '-', 0.11f, 12, 5, '.'},
        {"dot 4x6 to comma", '.', ',', 0.02f, 4, 6, ','},
        {"dot 4x6, comma 0.05 below", '.', ',', 0.05f, 4, 6, '.'},
        {"comma 6x6 to dot", ',', '.', 0.05f, 6, 6, '.'},
        {"comma 4x6 stays", ',', '.', 0.05f, 4, 6, ','},
        {"higher candidate passes the score test", ',', '.', -0.3f, 6, 6, '.'},
        {"other characters stay", 'a', '.', 0.0f, 6, 6, 'a'},
    };
    SpecialCasePostProcessor special(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        TarvicResult result = resultOf({{makeChar({0, 0, c.w, c.h}, c.from, 0.8f,
                                                  {cand(c.from, 0.8f), cand(c.to, 0.8f - c.below, false)})}});
        special.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        const TarvicChar& ch = result.blocks_.front().lines_.front().chars_.front();
        EXPECT_EQ(ch.value_, c.expected) << c.name;
        if (c.expected != c.from) {
            EXPECT_FALSE(ch.certain_) << c.name;
        }
    }
    // A dot turned into a comma is not turned back by the comma rule.
    TarvicResult result = resultOf({{makeChar({0, 0, 4, 6}, '.', 0.8f, {cand('.', 0.8f), cand(',', 0.79f)})}});
    special.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
    EXPECT_EQ(result.blocks_.front().lines_.front().chars_.front().value_, ',');
}

/// A word whose characters have the given classes; `extra` adds candidates
/// to character `at`.
std::vector<TarvicChar> wordLine(const std::string& text, size_t at, std::vector<TarvicCandidate> extra) {
    std::vector<TarvicChar> chars = lettersLine(text);
    for (TarvicCandidate& c : extra) chars[at].candidates_.push_back(c);
    return chars;
}

TEST(WordPostProcessorTest, WordsFollowTheirBestPattern) {
    const struct {
        const char* name;
        const char* text;
        size_t at;
        std::vector<TarvicCandidate> extra;
        const char* expected;
    } cases[] = {
        {"digit one in a small word", "he1lo", 2, {cand('l', 0.85f)}, "hello"},
        {"candidate 0.08 below", "hel1", 3, {cand('l', 0.82f)}, "hel1"},
        {"zero among capitals", "0CR", 0, {cand('O', 0.88f)}, "OCR"},
        {"lowered candidate is never chosen", "hel1", 3, {cand('l', 0.85f, true, 0)}, "hel1"},
        {"capitalised word", "Hel1o", 3, {cand('l', 0.88f)}, "Hello"},
        {"digits", "2O24", 1, {cand('0', 0.85f)}, "2024"},
        {"separators cut words", "a1-b", 1, {cand('l', 0.85f)}, "al-b"},
        {"one-character words stay", "1-x", 0, {cand('l', 0.85f)}, "1-x"},
        // A word glued by '@' or a full stop is not capitalised; one after
        // a hyphen, a space or an empty word may be.
        {"host after an at sign", "ab@Xyz", 3, {cand('x', 0.88f)}, "ab@xyz"},
        {"domain after a full stop", "ab.Xyz", 3, {cand('x', 0.88f)}, "ab.xyz"},
        {"after a hyphen", "ab-Xyz", 3, {cand('x', 0.88f)}, "ab-Xyz"},
        {"after a space", "ab Xyz", 3, {cand('x', 0.88f)}, "ab Xyz"},
        {"after a lone at sign", "@Xyz", 1, {cand('x', 0.88f)}, "@Xyz"},
    };
    WordPostProcessor word(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        TarvicResult result = resultOf({wordLine(c.text, c.at, c.extra)});
        word.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
    // A reading its proportions ruled out (its candidates lowered: a wide
    // serif u) stays, and the word's one still reads l; a ruled-out reading
    // the pattern does not take stops the word as before.
    for (const auto& [text, expected] : {std::pair{"Subtota1", "Subtotal"}, std::pair{"Sub7ota1", "Sub7ota1"}}) {
        std::vector<TarvicChar> chars = wordLine(text, 7, {cand('l', 0.88f)});
        for (TarvicCandidate& k : chars[3].candidates_) k.status = 0;
        for (TarvicCandidate& k : chars[1].candidates_) k.status = 0;
        TarvicResult ruledOut = resultOf({chars});
        word.process(ruledOut, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(ruledOut), expected) << text;
    }
    TarvicEngineOptions off;
    off.wordProcessingEnabled_ = false;
    TarvicResult result = resultOf({wordLine("he1lo", 2, {cand('l', 0.85f)})});
    word.process(result, TarvicImageSet(), off, delegate);
    EXPECT_EQ(textOf(result), "he1lo");
}

TEST(WordPostProcessorTest, LetterOBesideDigitsAsWideAsTheyAreOrBetweenTwoIsAZero) {
    // Digits 20 wide: a zero may be up to 1.2 times that (24), and lose up
    // to 0.15 of score against the letter O; between two digits at any width.
    // White space hides a digit beside the O, but for the narrower width,
    // or for a ring no wider than 0.8 of its height (O's 20 high unless
    // given).
    const struct {
        const char* name;
        const char* text;
        int width;
        float zero;
        const char* expected;
        int height = 20;
    } cases[] = {
        {"as wide as 1.2 digits", "DEO68", 24, 0.75f, "DE068"},
        {"wider", "DEO68", 25, 0.75f, "DEO68"},
        {"zero 0.16 below", "DEO68", 20, 0.74f, "DEO68"},
        {"between letters", "TOTAL25", 20, 0.89f, "TOTAL25"},
        {"a comma between", "O,725", 20, 0.8f, "0,725"},
        {"one digit of 2 to 9", "O51", 20, 0.8f, "O51"},
        {"lines of several zeros", "7OO4", 20, 0.8f, "7004"},
        // The first O stands by a digit only once the second is a zero.
        {"a run of O's before digits", "DOO25", 20, 0.8f, "D0025"},
        // A digit a space away: up to 1.1 digits wide (22).
        {"a space before digits, 1.1 digits wide", "DEO 68", 22, 0.8f, "DE0 68"},
        {"a space before digits, wider", "DEO 68", 23, 0.8f, "DEO 68"},
        {"a run before a space", "DEOO 68", 20, 0.8f, "DE00 68"},
        // A narrow ring, up to 1.2 digits wide (24) then.
        {"a space before digits, a ring 0.79 of its height", "DEO 68", 23, 0.8f, "DE0 68", 29},
        {"a space before digits, a ring 0.82 of its height", "DEO 68", 23, 0.8f, "DEO 68", 28},
        {"a space before digits, 1.2 digits, 0.8 of its height", "DEOO 68", 24, 0.8f, "DE00 68", 30},
        {"a space before digits, a narrow ring wider", "DEO 68", 25, 0.8f, "DEO 68", 40},
        {"a space between letters", "DEO AB 68", 20, 0.8f, "DEO AB 68"},
        {"between digits, wider", "37O8", 30, 0.75f, "3708"},
        {"between digits, zero 0.16 below", "37O8", 30, 0.74f, "37O8"},
        {"between digits none of 2 to 9", "1O1", 30, 0.8f, "101"},
        // A time's or a date's digits stand by the ring across its colon or
        // slash.
        {"a colon before it", "23:OO", 20, 0.8f, "23:00"},
        {"slashes between, wider", "22/O1/2002", 30, 0.75f, "22/01/2002"},
        {"a colon after a letter, wider", "NO:25", 25, 0.8f, "NO:25"},
        {"a digit and a letter, wider", "4OE", 30, 0.8f, "4OE"},
    };
    WordPostProcessor word(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        for (TarvicChar& ch : chars) {
            if (ch.value_ >= '0' && ch.value_ <= '9') ch.box_.width = 20;
            if (ch.value_ == 'O') {
                ch.box_.width = c.width;
                ch.box_.height = c.height;
                ch.candidates_.push_back(cand('0', c.zero));
            }
        }
        TarvicResult result = resultOf({std::move(chars)});
        word.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
}

TEST(SpecialCasePostProcessorTest, ALetterLikeADigitBesideDigitsIsThatDigit) {
    // The one may lose up to 0.05 against the letter I or l (read 0.9), the
    // five, eight or zero up to 0.15 against S, B or Q; a digit must stand on
    // both sides (a full stop or comma between passes), or on one side while
    // the word ends on the other: the line's end, a mark that is neither
    // letter nor digit, or a gap of 0.3 of the height (6 of 20 pixels). With
    // a capital of its word on the other side, a one up to 0.02.
    const struct {
        const char* name;
        const char* text;
        float digit;
        int gap;
        const char* expected;
    } cases[] = {
        {"I, one 0.049 below", "5I7", 0.851f, 5, "517"},
        {"I, one 0.051 below", "5I7", 0.849f, 5, "5I7"},
        {"l, one above", "05l98", 0.95f, 5, "05198"},
        {"a capital on one side, one 0.03 below", "EI7", 0.87f, 5, "EI7"},
        {"a capital a word gap away", "EI7", 0.9f, 6, "E17"},
        {"a capital a word gap away, one 0.03 below", "EI7", 0.87f, 6, "E17"},
        {"a capital just closer, one 0.03 below", "7IE", 0.87f, 5, "7IE"},
        {"a capital and a digit, one 0.019 below", "DEI1", 0.881f, 5, "DE11"},
        {"a capital and a digit, one 0.021 below", "DEI1", 0.879f, 5, "DEI1"},
        {"a digit and a capital, one 0.019 below", "ZI0", 0.881f, 5, "Z10"},
        {"a small letter and a digit", "eI7", 0.89f, 5, "eI7"},
        {"at the line's start", "I27", 0.9f, 5, "127"},
        {"at the line's end", "27l", 0.9f, 5, "271"},
        {"a comma, then the line's start", "I,93", 0.9f, 5, "1,93"},
        {"after a hyphen", "08-I7", 0.9f, 5, "08-17"},
        {"stems ending a date", "01-II", 0.851f, 5, "01-11"},
        {"such stems, one 0.051 below", "01-ll", 0.849f, 5, "01-ll"},
        {"a stem ending it", "01-l", 0.9f, 5, "01-1"},
        {"stems after one digit's hyphen", "2-II", 0.9f, 5, "2-II"},
        {"stems after a letter's hyphen", "A1-II", 0.9f, 5, "A1-II"},
        {"a stem before a small letter", "01-Ib", 0.9f, 5, "01-Ib"},
        {"a full stop between", "3.I4", 0.88f, 5, "3.14"},
        {"no digit beside it", "-I-", 0.9f, 5, "-I-"},
        {"a space between", "5 I 7", 0.9f, 5, "5 I 7"},
        {"other letters stay", "5i7", 0.9f, 5, "5i7"},
        {"S, five 0.149 below", "43S8", 0.751f, 5, "4358"},
        {"S, five 0.151 below", "43S8", 0.749f, 5, "43S8"},
        {"B between digits", "9B27", 0.8f, 5, "9827"},
        {"Q between digits", "2Q43", 0.8f, 5, "2043"},
        {"S at the line's end", "119S", 0.8f, 5, "1195"},
        {"S after a hyphen", "20-S7", 0.8f, 5, "20-57"},
        {"S, a capital a word gap away", "ES7", 0.8f, 6, "E57"},
        {"S, a capital of its word", "ES7", 0.8f, 5, "ES7"},
        {"S and B, capitals on either side", "ESB", 0.8f, 5, "ESB"},
        {"small s stays", "4s8", 0.8f, 5, "4s8"},
    };
    SpecialCasePostProcessor special(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text, c.gap);
        for (TarvicChar& ch : chars) {
            const std::string letters = "IliSsBQ", digits = "1115580";
            const size_t at = letters.find(char(ch.value_));
            if (at != std::string::npos) ch.candidates_.push_back(cand(digits[at], c.digit));
        }
        TarvicResult result = resultOf({std::move(chars)});
        special.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
}

TEST(SpecialCasePostProcessorTest, AnAtEndingAWordBesideADigitIsAZero) {
    // The zero may lose up to 0.05 against the "@"; a digit stands on one
    // side and the word ends on the other, as for the letter-to-one rule,
    // or digits on both sides with no host name after it.
    const struct {
        const char* name;
        const char* text;
        float zero;
        const char* expected;
    } cases[] = {
        {"at the line's end, zero 0.049 below", "2@", 0.851f, "20"},
        {"zero 0.051 below", "2@", 0.849f, "2@"},
        {"at the line's start", "@7", 0.9f, "07"},
        {"before a hyphen", "4@-2", 0.9f, "40-2"},
        {"an address's, digits on both sides", "1@2.com", 0.9f, "1@2.com"},
        {"between digits, no host after", "2@35-09", 0.9f, "2035-09"},
        {"between digits, zero 0.051 below", "2@35", 0.849f, "2@35"},
        {"between digits, no letter after the stop", "1@2.5", 0.9f, "102.5"},
        {"an address's, a digit and a letter", "1@x", 0.9f, "1@x"},
        {"no digit beside it", "a@", 0.9f, "a@"},
    };
    SpecialCasePostProcessor special(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        for (TarvicChar& ch : chars) {
            if (ch.value_ == '@') ch.candidates_.push_back(cand('0', c.zero));
        }
        TarvicResult result = resultOf({std::move(chars)});
        special.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
}

TEST(WordPostProcessorTest, ACapitalTheWordRulesReadForADigitIsSmallAsLowAsItsNeighbours) {
    // "amc2en", the letters 20 high: the 2 of a blurred z, `height` high,
    // with a capital Z among its candidates just below it. Among small letters the word
    // takes the Z for it; no higher than 1.2 times the small letters near
    // it, the Z is a small z.
    const struct {
        int height;
        const char* expected;
    } cases[] = {{20, "amczen"}, {24, "amczen"}, {25, "amcZen"}};
    WordPostProcessor word(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine("amc2en");
        chars[3].box_.height = c.height;
        chars[3].candidates_.push_back(cand('Z', 0.89f));
        TarvicResult result = resultOf({std::move(chars)});
        word.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.height;
    }
    // A capital read so before stays as the word rules leave it: "YMCA
    // YOUng", the capitals 19 and 20 high, the small letters 16, the O and U
    // of the second word with their small case below them. The word makes
    // those two small, which would leave the C as low as 1.2 times them.
    std::vector<TarvicChar> chars = lettersLine("YMCA YOUng");
    for (size_t i = 5; i < chars.size(); ++i) {
        if (i == 5) continue;
        chars[i].box_ = {chars[i].box_.x, 4, 10, 16};
    }
    chars[2].box_ = {chars[2].box_.x, 1, 10, 19};
    chars[6].candidates_.push_back(cand('o', 0.85f));
    chars[7].candidates_.push_back(cand('u', 0.85f));
    TarvicResult result = resultOf({std::move(chars)});
    word.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
    EXPECT_EQ(textOf(result), "YMCA Young");
}

TEST(WordPostProcessorTest, DigitsInARunAmongCapitalsStayDigits) {
    // Every character reads 0.9; `letters` gives letter candidates of some.
    const struct {
        const char* name;
        const char* text;
        std::vector<std::pair<size_t, TarvicCandidate>> letters;
        const char* expected;
    } cases[] = {
        {"two digits after capitals", "DE10", {{2, cand('I', 0.86f)}, {3, cand('O', 0.85f)}}, "DE10"},
        {"a digit of a group read as digits", "0321", {{3, cand('I', 0.91f)}}, "0321"},
        {"one digit among capitals", "D1CR", {{1, cand('I', 0.88f)}}, "DICR"},
        {"digits apart", "D1C0", {{1, cand('I', 0.88f)}, {3, cand('O', 0.88f)}}, "DICO"},
        {"a word with small letters", "he11o", {{2, cand('l', 0.88f)}, {3, cand('l', 0.88f)}}, "hello"},
    };
    WordPostProcessor word(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        for (const auto& [at, letter] : c.letters) chars[at].candidates_.push_back(letter);
        TarvicResult result = resultOf({std::move(chars)});
        word.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
}

/// The line as the word post-processor reads it for a model of `type`.
std::string wordRead(std::vector<TarvicChar> chars, uint8_t type) {
    WordPostProcessor word(nullptr);
    OcrEngineDelegate delegate;
    TarvicResult result = resultOf({std::move(chars)});
    TarvicEngineOptions options;
    options.documentType_ = type;
    word.process(result, TarvicImageSet(), options, delegate);
    return textOf(result);
}

/// wordRead of a line whose characters are all certain; `extra` adds
/// candidates to character `at`.
std::string certainWordRead(const char* text, size_t at, std::vector<TarvicCandidate> extra, uint8_t type) {
    std::vector<TarvicChar> chars = wordLine(text, at, std::move(extra));
    for (TarvicChar& ch : chars) ch.certain_ = true;
    return wordRead(std::move(chars), type);
}

TEST(WordPostProcessorTest, AWordAfterANumberTakesDigits) {
    // Every character reads 0.9; `digits` gives digit candidates of some.
    const struct {
        const char* name;
        const char* text;
        std::vector<std::pair<size_t, TarvicCandidate>> digits;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {"after a space", "1070 OO", {{5, cand('0', 0.85f)}, {6, cand('0', 0.85f)}}, 15, "1070 00"},
        {"after a hyphen", "2063-Ol-15", {{5, cand('0', 0.85f)}, {6, cand('1', 0.85f)}}, 15, "2063-01-15"},
        {"a letter of one", "12 I", {{3, cand('1', 0.85f)}}, 15, "12 1"},
        {"a digit 0.08 below", "1070 OO", {{5, cand('0', 0.82f)}, {6, cand('0', 0.85f)}}, 15, "1070 OO"},
        {"after one digit", "7 OO", {{2, cand('0', 0.85f)}, {3, cand('0', 0.85f)}}, 15, "7 OO"},
        {"after a slash", "1070/OO", {{5, cand('0', 0.85f)}, {6, cand('0', 0.85f)}}, 15, "1070/OO"},
        {"after capitals and digits", "DE12 OO", {{5, cand('0', 0.85f)}, {6, cand('0', 0.85f)}}, 15, "DE12 OO"},
        {"in a zone", "1070 OO", {{5, cand('0', 0.85f)}, {6, cand('0', 0.85f)}}, 11, "1070 OO"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        for (const auto& [at, digit] : c.digits) chars[at].candidates_.push_back(digit);
        EXPECT_EQ(wordRead(std::move(chars), c.type), c.expected) << c.name;
    }
    EXPECT_EQ(WordPostProcessor::kNumberMinDigits, 2);
}

TEST(WordPostProcessorTest, ALoneOneBetweenCapitalsIsAnI) {
    // Every character reads 0.9; the character at `at` has a candidate I.
    const struct {
        const char* name;
        const char* text;
        size_t at;
        float letter;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {"I 0.14 below", "PA1D", 2, 0.76f, 15, "PAID"},
        {"I 0.16 below", "PA1D", 2, 0.74f, 15, "PA1D"},
        {"second word", "TOTAL ZT1WX", 8, 0.76f, 15, "TOTAL ZTIWX"},
        {"first in its word", "1AB", 0, 0.76f, 15, "1AB"},
        {"last in its word", "AB1", 2, 0.76f, 15, "AB1"},
        {"a word with two digits", "A1B2", 1, 0.76f, 15, "A1B2"},
        {"two ones", "A11B", 1, 0.76f, 15, "A11B"},
        {"small letters: an i", "pa1d", 2, 0.76f, 15, "paid"},
        {"in a zone", "PA1D", 2, 0.76f, 11, "PA1D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wordRead(wordLine(c.text, c.at, {cand('I', c.letter)}), c.type), c.expected) << c.name;
    }
    EXPECT_FLOAT_EQ(WordPostProcessor::kLoneOneScore, 0.15f);
}

TEST(WordPostProcessorTest, AOneBetweenSmallLettersIsAnIOrAnL) {
    // Every character reads 0.9 and is 20 high; the one at `at` is `height`
    // high (an i up to 1.2 x 20 = 24) and has the candidates given besides
    // its own.
    const struct {
        const char* name;
        const char* text;
        size_t at;
        int height;
        std::vector<TarvicCandidate> extra;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {"an l candidate 0.4 below", "Who1e", 3, 28, {cand('l', 0.5f)}, 15, "Whole"},
        {"no l candidate", "Who1e", 3, 28, {}, 15, "Whole"},
        {"25 high", "Who1e", 3, 25, {}, 15, "Whole"},
        {"24 high", "Pa1d", 2, 24, {}, 15, "Paid"},
        {"as high as the a", "Pa1d", 2, 20, {cand('i', 0.5f)}, 15, "Paid"},
        {"no small letter to measure", "Pd1d", 2, 20, {}, 15, "Pdld"},
        {"second word", "by Who1e", 6, 28, {}, 15, "by Whole"},
        {"first in its word", "1kg", 0, 28, {}, 15, "1kg"},
        {"last in its word", "Tota1", 4, 28, {}, 15, "Tota1"},
        {"a capital after it", "a1B", 1, 28, {}, 15, "a1B"},
        {"a word with two digits", "a1b2", 1, 28, {}, 15, "a1b2"},
        {"in a zone", "Who1e", 3, 28, {}, 11, "Who1e"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = wordLine(c.text, c.at, c.extra);
        chars[c.at].box_.height = c.height;
        EXPECT_EQ(wordRead(std::move(chars), c.type), c.expected) << c.name;
    }
    EXPECT_FLOAT_EQ(WordPostProcessor::kDotlessIHeight, 1.2f);
    // The letter's candidate is taken with its score; without one the one
    // and its candidates are recoded with theirs.
    for (const bool withL : {true, false}) {
        TarvicResult result = resultOf({lettersLine("Who1e")});
        auto& chars = result.blocks_.front().lines_.front().chars_;
        TarvicChar& one = *std::next(chars.begin(), 3);
        one.box_.height = 28;
        if (withL) one.candidates_.push_back(cand('l', 0.5f));
        EXPECT_TRUE(WordPostProcessor::readOneAmongSmallAsLetter(chars.begin(), chars.end()));
        EXPECT_EQ(one.value_, 'l');
        EXPECT_FLOAT_EQ(one.score_, withL ? 0.5f : 0.9f);
        EXPECT_EQ(one.candidates_[0].value, withL ? '1' : 'l');
    }
}

TEST(WordPostProcessorTest, AStemWhoseDotRanIntoItReadsI) {
    // The stem stands second in the word, its dot (60) joined to it by a
    // neck of `neck` (110 notches it, 60 does not). Its i candidate reads
    // 0.64.
    const struct {
        const char* name;
        const char* text;
        char value;
        float score;
        std::vector<TarvicCandidate> others;
        int32_t neck;
        char expected;
    } cases[] = {
        {"a one", "w1th", '1', 0.88f, {cand('l', 0.86f)}, 110, 'i'},
        {"an l", "slnce", 'l', 0.86f, {cand('1', 0.8f)}, 110, 'i'},
        {"an f as sure as its l", "wfth", 'f', 0.87f, {cand('l', 0.86f)}, 110, 'i'},
        {"an f 0.1 over its l", "wfth", 'f', 0.9f, {cand('l', 0.8f)}, 110, 'i'},
        {"an f 0.11 over its I", "wfth", 'f', 0.91f, {cand('I', 0.8f)}, 110, 'f'},
        {"no notch", "w1th", '1', 0.88f, {cand('l', 0.86f)}, 60, '1'},
        {"a digit after it", "w12h", '1', 0.88f, {}, 110, '1'},
        {"a digit before it", "31th", '1', 0.88f, {}, 110, '1'},
        {"capitals only", "W1TH", '1', 0.88f, {}, 110, '1'},
        {"a t", "wtth", 't', 0.88f, {}, 110, 'i'},
        {"a t without a notch", "wtth", 't', 0.88f, {}, 60, 't'},
        {"a c", "wcth", 'c', 0.88f, {}, 110, 'c'},
    };
    // The line's second character is the stem, 8 wide and 28 high.
    const auto stemOf = [](TarvicResult& result) -> TarvicChar& {
        TarvicChar& stem = *std::next(result.blocks_.front().lines_.front().chars_.begin());
        stem.box_ = {15, 0, 8, 28};
        return stem;
    };
    for (const auto& c : cases) {
        TarvicResult result = resultOf({lettersLine(c.text)});
        auto& chars = result.blocks_.front().lines_.front().chars_;
        TarvicChar& stem = stemOf(result);
        stem.value_ = c.value;
        stem.score_ = c.score;
        stem.candidates_ = {cand(c.value, c.score), cand('i', 0.64f)};
        stem.candidates_.insert(stem.candidates_.end(), c.others.begin(), c.others.end());
        cv::Mat page(40, 70, CV_8UC1, cv::Scalar(255));
        drawDottedStem(page, stem, 17, 0, 60, c.neck);
        EXPECT_EQ(WordPostProcessor::readNotchedStemAsI(chars.begin(), chars.end(), page), c.expected == 'i')
            << c.name;
        EXPECT_EQ(char(stem.value_), c.expected) << c.name;
        if (c.expected == 'i') {
            EXPECT_FLOAT_EQ(stem.score_, 0.64f) << c.name;
        }
    }
    // Without an i candidate the stem keeps its reading.
    TarvicResult result = resultOf({lettersLine("w1th")});
    auto& chars = result.blocks_.front().lines_.front().chars_;
    TarvicChar& stem = stemOf(result);
    stem.value_ = '1';
    stem.candidates_ = {cand('1', 0.88f)};
    cv::Mat page(40, 70, CV_8UC1, cv::Scalar(255));
    drawDottedStem(page, stem, 17, 0, 60, 110);
    EXPECT_FALSE(WordPostProcessor::readNotchedStemAsI(chars.begin(), chars.end(), page));
    EXPECT_EQ(stem.value_, '1');
}

TEST(WordPostProcessorTest, AStemAfterASmallLetterIsAnLOrADotlessI) {
    // Every character reads 0.9 with no candidate but its own and is 20
    // high; the one at `at` is `height` high (an i up to 1.2 x 20 = 24) and
    // read uncertain unless `certain`.
    const struct {
        const char* text;
        size_t at;
        int height;
        uint8_t type;
        const char* expected;
        bool certain = false;
    } cases[] = {
        {"TotaI", 4, 28, 15, "Total"},
        {"miIk", 2, 28, 15, "milk"},
        {"by miIk", 5, 28, 15, "by milk"},
        {"Pald", 2, 24, 15, "Paid"},
        {"Pald", 2, 25, 15, "Pald"},
        {"PaId", 2, 20, 15, "Paid"},
        {"Pald", 2, 20, 15, "Pald", true},
        {"TotaI", 4, 28, 15, "Total", true},
        {"TOTAI", 4, 28, 15, "TOTAI"},
        {"Ikg", 0, 28, 15, "Ikg"},
        {"aIB", 1, 28, 15, "aIB"},
        {"x2aI", 3, 28, 15, "x2aI"},
        {"TotaI", 4, 28, 11, "TotaI"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        chars[c.at].box_.height = c.height;
        chars[c.at].certain_ = c.certain;
        EXPECT_EQ(wordRead(std::move(chars), c.type), c.expected) << c.text << " " << c.height;
    }
    // The letter's candidate is taken with its score; without one the stem
    // is recoded.
    TarvicResult result = resultOf({lettersLine("TotaI")});
    auto& chars = result.blocks_.front().lines_.front().chars_;
    TarvicChar& i = chars.back();
    i.box_.height = 28;
    i.candidates_.push_back(cand('l', 0.5f));
    EXPECT_TRUE(WordPostProcessor::readStemAfterSmallAsLetter(chars.begin(), chars.end()));
    EXPECT_EQ(i.value_, 'l');
    EXPECT_FLOAT_EQ(i.score_, 0.5f);
}

TEST(WordPostProcessorTest, AStemRisingAboveItsReadingAfterASmallLetterIsAnL) {
    // Every glyph stands on a baseline at y = 24 in a line whose capitals
    // and digits stand 20 high and its ascenders 22; the stems read 1 or I
    // ('?' marks them) stand `stem` high.
    const struct {
        const char* text;
        char reading;
        int32_t stem;
        const char* expected;
    } cases[] = {
        {"Subtota?", '1', 22, "Subtotal"},
        {"Subtota?", '1', 21, "Subtota1"},  // halfway
        {"inc?.", '1', 22, "incl."},
        {"bi??ing", '1', 22, "billing"},
        {"fu??", 'I', 22, "full"},
        {"fu??", 'I', 20, "fuII"},
        {"Win?0", '1', 20, "Win10"},
        {"A?B2", '1', 22, "A1B2"},  // after a capital
        {"?199", '1', 22, "1199"},  // first in its word
    };
    const WordPostProcessor::CapitalStemTest risesAbove = [](const TarvicChar& stem) {
        return risesAboveReading(char16_t(stem.value_), 24 - stem.box_.y, StemHeights{20, 22, 20});
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        for (TarvicChar& k : chars) {
            if (k.value_ != '?') continue;
            k.candidates_ = {cand(c.reading, 0.9f)};
            takeCandidate(k, k.candidates_.front());
            k.box_ = {k.box_.x, 24 - c.stem, 4, c.stem};
        }
        TarvicResult result = resultOf({std::move(chars)});
        auto& line = result.blocks_.front().lines_.front().chars_;
        EXPECT_EQ(WordPostProcessor::readRisenStemAsL(line.begin(), line.end(), risesAbove),
                  std::string(c.expected).find('l') != std::string::npos)
            << c.text << " " << c.stem;
        EXPECT_EQ(textOf(result), c.expected) << c.text << " " << c.stem;
    }
}

TEST(WordPostProcessorTest, AStemAfterMcIsACapitalI) {
    // Letters 20 high, the stem at `at` 28 (an l's or a capital's height).
    const struct {
        const char* text;
        size_t at;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {"Mclntosh", 2, 15, "McIntosh"},
        {"Mr Mclver Hill", 5, 15, "Mr McIver Hill"},
        {"Maclean", 3, 15, "Maclean"},
        {"Mcl", 2, 15, "Mcl"},
        {"MclQ", 2, 15, "MclQ"},
        {"mclntosh", 2, 15, "mclntosh"},
        {"MCl2ntosh", 2, 15, "MCl2ntosh"},
        {"Mclntosh", 2, 11, "Mclntosh"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        chars[c.at].box_.height = 28;
        EXPECT_EQ(wordRead(std::move(chars), c.type), c.expected) << c.text << " " << int(c.type);
    }
}

TEST(WordPostProcessorTest, AStemAfterACapitalBeforeSmallLettersIsAnLOrADotlessI) {
    // Letters 20 high; the stems at `at` are `height` high (an i up to
    // 1.2 x 20 = 24), read uncertain unless `certain`.
    const struct {
        const char* text;
        std::vector<size_t> at;
        int height;
        const char* expected;
        bool certain = false;
    } cases[] = {
        {"PIease", {1}, 28, "Please"},
        {"C1audia", {1}, 28, "Claudia"},
        {"IIIinois", {1, 2}, 28, "Illinois"},
        {"I11inois", {1, 2}, 28, "Illinois"},
        {"PIease", {1}, 28, "Please", true},
        {"PInk", {1}, 24, "Pink"},
        {"PInk", {1}, 25, "Plnk"},
        {"PInk", {1}, 24, "PInk", true},
        {"FIow", {1}, 28, "Flow"},
        {"FIo", {1}, 28, "FIo"},
        {"A1b", {1}, 28, "A1b"},
        {"PIN", {1}, 28, "PIN"},
        {"PIeaBe", {1}, 28, "PIeaBe"},
        {"4Iease", {1}, 28, "4Iease"},
        {"PI2ase", {1}, 28, "PI2ase"},
        {"McIntosh", {2}, 28, "McIntosh"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        for (size_t at : c.at) {
            chars[at].box_.height = c.height;
            chars[at].certain_ = c.certain;
        }
        EXPECT_EQ(wordRead(std::move(chars), 15), c.expected) << c.text << " " << c.height;
    }
}

TEST(WordPostProcessorTest, AWordStartingWithAStemBeforeAConsonantStartsWithI) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"lnvoice", "Invoice"},
        {"lssue", "Issue"},
        {"ldentity", "Identity"},
        {"lna", "Ina"},
        {"ln", "ln"},          // no vowel: an abbreviation
        {"lny", "lny"},
        {"lbs", "lbs"},
        {"ltd", "ltd"},
        {"large", "large"},    // an l starts words before a vowel,
        {"llama", "llama"},    // an l,
        {"ljubav", "ljubav"},  // a j,
        {"lhe", "lhe"},        // an h,
        {"lyre", "lyre"},      // a y
        {"ln2ice", "ln2ice"},
        {"Inside", "Inside"},
    };
    for (const auto& c : cases) EXPECT_EQ(wordRead(lettersLine(c.text), 15), c.expected) << c.text;
    // A stem that its line shows at the ascender height, above the capitals,
    // stays an l.
    for (const bool atAscender : {false, true}) {
        TarvicResult result = resultOf({lettersLine("lnvoice")});
        auto& chars = result.blocks_.front().lines_.front().chars_;
        EXPECT_EQ(WordPostProcessor::readInitialStemAsCapitalI(chars.begin(), chars.end(),
                                                               [&](const TarvicChar&) { return atAscender; }),
                  !atAscender);
    }
}

TEST(WordPostProcessorTest, AVehicleNumbersCharactersComeFromItsAlphabet) {
    // Every character reads 0.9, certain; `alternative` gives the characters
    // at `at` a candidate 0.4 lower, too far below for the word patterns.
    const struct {
        const char* name;
        const char* text;
        std::vector<size_t> at;
        char alternative;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {"a one read I", "ZBG68KEJI73429708", {8}, '1', 15, "ZBG68KEJ173429708"},
        {"a zero read O", "PNV71WADO73523790", {8}, '0', 15, "PNV71WAD073523790"},
        {"a nine read q", "MAG58YDLq40948995", {8}, '9', 15, "MAG58YDL940948995"},
        {"a seven read as a slash", "FDY22CNR/39065804", {8}, '7', 15, "FDY22CNR739065804"},
        {"after a label", "VIN: KVCI2SDJ701537488", {8}, '1', 15, "VIN: KVC12SDJ701537488"},
        {"three outside the alphabet", "xTTI6VxUB48078212", {0, 3, 6}, 'X', 15, "XTTX6VXUB48078212"},
        {"four outside it", "xTTI6VxUI48078212", {0, 3, 6, 8}, 'X', 15, "xTTI6VxUI48078212"},
        {"16 characters", "ZBG68KEJI7342970", {8}, '1', 15, "ZBG68KEJI7342970"},
        {"18 characters", "ZBG68KEJI734297081", {8}, '1', 15, "ZBG68KEJI734297081"},
        {"no digit", "ZBGXXKEJIABCDEFGH", {8}, '1', 15, "ZBGXXKEJIABCDEFGH"},
        {"no capital", "01234567I12345678", {8}, '1', 15, "01234567I12345678"},
        {"a candidate outside the alphabet", "ZBG68KEJI73429708", {8}, 'l', 15, "ZBG68KEJI73429708"},
        {"in a zone", "ZBG68KEJI73429708", {8}, '1', 11, "ZBG68KEJI73429708"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        for (size_t at : c.at) chars[at].candidates_.push_back(cand(c.alternative, 0.5f));
        for (TarvicChar& ch : chars) ch.certain_ = true;
        EXPECT_EQ(wordRead(std::move(chars), c.type), c.expected) << c.name;
    }
    EXPECT_EQ(WordPostProcessor::kVinLength, 17);
    EXPECT_EQ(WordPostProcessor::kVinForeignMax, 3);
}

TEST(WordPostProcessorTest, AVehicleNumbersSmallLetterAsHighAsItsCharactersIsItsCapital) {
    // Every character 20 rows high reads 0.9, certain, with no other
    // candidate; the one at `at` is `height` rows high.
    const struct {
        const char* name;
        const char* text;
        size_t at;
        int height;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {"a u as high", "uVH36BKK759740851", 0, 20, 15, "UVH36BKK759740851"},
        {"a j as high", "JVj53SDK166377637", 2, 20, 15, "JVJ53SDK166377637"},
        {"a z kCapitalHeightShare as high", "ZSz07WRR380349577", 2, 18, 15, "ZSZ07WRR380349577"},
        {"a z 0.85 as high", "ZSz07WRR380349577", 2, 17, 15, "ZSz07WRR380349577"},
        {"a small letter unlike its capital", "ZSr07WRR380349577", 2, 20, 15, "ZSr07WRR380349577"},
        {"16 characters", "uVH36BKK75974085", 0, 20, 15, "uVH36BKK75974085"},
        {"in a zone", "uVH36BKK759740851", 0, 20, 11, "uVH36BKK759740851"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        chars[c.at].box_.height = c.height;
        for (TarvicChar& ch : chars) ch.certain_ = true;
        EXPECT_EQ(wordRead(std::move(chars), c.type), c.expected) << c.name;
    }
}

TEST(WordPostProcessorTest, AVehicleNumberSplitByAGapOrASpeckIsOneToken) {
    const struct {
        const char* name;
        const char* text;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {"capitals, then capitals and digits", "ZU A29DYT441864037", 15, "ZUA29DYT441864037"},
        {"capitals and digits, then digits", "ASC71GLM 126023109", 15, "ASC71GLM126023109"},
        {"after a word", "VIN ZGF11 EGS795908633", 15, "VIN ZGF11EGS795908633"},
        {"a word and a number", "TEL 00493012345678", 15, "TEL 00493012345678"},
        {"16 characters", "ZU A29DYT44186403", 15, "ZU A29DYT44186403"},
        {"18 characters", "ZU A29DYT4418640377", 15, "ZU A29DYT4418640377"},
        {"in three pieces", "ZU A29 DYT441864037", 15, "ZU A29 DYT441864037"},
        {"three outside the alphabet", "ZU%% %9YT441864037", 15, "ZU%%%9YT441864037"},
        {"four outside it", "ZU%% %%YT441864037", 15, "ZU%% %%YT441864037"},
        {"in a zone", "ZU A29DYT441864037", 11, "ZU A29DYT441864037"},
        // A full stop or comma among 17 characters of the shape is a speck.
        {"a full stop", "AAR82AGD13583209.8", 15, "AAR82AGD135832098"},
        {"a comma", "FJK34WTN1,02207583", 15, "FJK34WTN102207583"},
        {"17 characters", "AAR82AGD1358320.8", 15, "AAR82AGD1358320.8"},
        {"19 characters", "AAR82AGD135832098.8", 15, "AAR82AGD135832098.8"},
        {"two marks", "AAR82AGD1358.320.8", 15, "AAR82AGD1358.320.8"},
        {"beside a character outside the alphabet", "AAR82AGD1358320%.8", 15, "AAR82AGD1358320%.8"},
        {"no digit", "AARXXAGDXXXXXXXX.X", 15, "AARXXAGDXXXXXXXX.X"},
        {"a speck in a zone", "AAR82AGD13583209.8", 11, "AAR82AGD13583209.8"},
    };
    for (const auto& c : cases) EXPECT_EQ(wordRead(lettersLine(c.text), c.type), c.expected) << c.name;
}

TEST(WordPostProcessorTest, ALetterAmongADatesOrAnAmountsDigitsIsADigit) {
    // Every character reads 0.9, certain; the character at `at` has a digit
    // candidate 0.4 lower, too far below for the word patterns.
    const struct {
        const char* name;
        const char* text;
        size_t at;
        char digit;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {"an amount", "2,79t.00 EUR", 4, '1', 15, "2,791.00 EUR"},
        {"a group of the letter alone", "t,970.88", 0, '1', 15, "1,970.88"},
        {"a date", "2059-U4-21", 5, '0', 15, "2059-04-21"},
        {"four digits", "2,79t.0", 4, '1', 15, "2,791.0"},
        {"three digits", "2,7t.0", 3, '1', 15, "2,7t.0"},
        {"one mark", "279t.00", 3, '1', 15, "279t.00"},
        {"two letters", "2,7tt.00", 3, '1', 15, "2,7tt.00"},
        {"marks side by side", "2,79t..00", 4, '1', 15, "2,79t..00"},
        {"a mark ending it", "2,79t.00.", 4, '1', 15, "2,79t.00."},
        {"another mark", "2/79t.00", 4, '1', 15, "2/79t.00"},
        {"no digit candidate", "2,79t.00", 4, 'l', 15, "2,79t.00"},
        {"in a zone", "2,79t.00", 4, '1', 11, "2,79t.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(certainWordRead(c.text, c.at, {cand(c.digit, 0.5f)}, c.type), c.expected) << c.name;
    }
    EXPECT_EQ(WordPostProcessor::kNumberShapeMarks, 2);
    EXPECT_EQ(WordPostProcessor::kNumberShapeDigits, 4);
}

TEST(WordPostProcessorTest, AnAccountNumbersGroupsTakeTheirShape) {
    // Every character reads 0.9, certain; the character at `at` has the
    // candidate `other` at 0.5, too far below for the word patterns.
    const struct {
        const char* name;
        const char* text;
        size_t at;
        char other;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {"a check digit read as a letter", "DES3 4345 5988 1707 22", 2, '5', 15, "DE53 4345 5988 1707 22"},
        {"a country letter read small", "Dg15 6764 2094 5941 73", 1, 'E', 15, "DE15 6764 2094 5941 73"},
        {"a country letter read as a digit", "D315 6764 2094 5941 73", 1, 'E', 15, "D315 6764 2094 5941 73"},
        {"a small letter among digits", "DE27 2067 445g 7057 02", 13, '9', 15, "DE27 2067 4459 7057 02"},
        {"a mark among digits", "DE21 200? 1192 1299 02", 8, '7', 15, "DE21 2007 1192 1299 02"},
        {"two small letters in a group", "DE27 2067 44gg 7057 02", 13, '9', 15, "DE27 2067 44gg 7057 02"},
        {"a capital among digits", "FR14 2004 1010 0505 0001 3M02 606", 26, '1', 15,
         "FR14 2004 1010 0505 0001 3M02 606"},
        {"no digit candidate", "DE27 2067 445g 7057 02", 13, 'q', 15, "DE27 2067 445g 7057 02"},
        {"a stop after four digits", "DE97 9409 6517 3360.27", 0, 'D', 15, "DE97 9409 6517 3360 27"},
        {"a stop after three digits", "DE97 9409 6517 336.27", 0, 'D', 15, "DE97 9409 6517 336.27"},
        {"a stop inside a group of four", "DE83 437.1 0710 3767 98", 0, 'D', 15, "DE83 4371 0710 3767 98"},
        {"a stop inside a group of three", "DE83 43.1 0710 3767 98", 0, 'D', 15, "DE83 43.1 0710 3767 98"},
        {"a stop inside a group of five", "DE83 437.12 0710 3767 98", 0, 'D', 15, "DE83 437.12 0710 3767 98"},
        {"two groups after the country's", "DE97 9409 6517.27", 0, 'D', 15, "DE97 9409 6517 27"},
        {"one group after it", "DE97 6517.27", 0, 'D', 15, "DE97 6517.27"},
        {"a group of letters after it", "DE97 ABCD 6517.27", 0, 'D', 15, "DE97 ABCD 6517.27"},
        {"no digit in the country's group", "DESS 4345 5988 1707 22", 2, '5', 15, "DESS 4345 5988 1707 22"},
        {"a country's group of five", "DES3X 4345 5988 1707 22", 2, '5', 15, "DES3X 4345 5988 1707 22"},
        {"after other words", "IBAN DES3 4345 5988 1707 22", 7, '5', 15, "IBAN DE53 4345 5988 1707 22"},
        {"in a zone", "DES3 4345 5988 1707 22", 2, '5', 11, "DES3 4345 5988 1707 22"},
        // The groups' spaces.
        {"two groups run together", "DE78 6239 49174221 61", 0, 'D', 15, "DE78 6239 4917 4221 61"},
        {"a group and one digit", "DE78 6239 49174 4221 61", 0, 'D', 15, "DE78 6239 4917 4 4221 61"},
        {"nine digits", "DE78 6239 491742215 61", 0, 'D', 15, "DE78 6239 491742215 61"},
        {"run together last", "DE78 6239 4917 422161", 0, 'D', 15, "DE78 6239 4917 422161"},
        {"with a letter", "DE50 5676 S1634145 72", 0, 'D', 15, "DE50 5676 S1634145 72"},
        {"a group cut in two", "DE90 4395 981 7 1063 97", 0, 'D', 15, "DE90 4395 9817 1063 97"},
        {"cut in the middle", "DE67 4889 92 12 0002 78", 0, 'D', 15, "DE67 4889 9212 0002 78"},
        {"pieces of five digits", "DE90 4395 981 72 1063 97", 0, 'D', 15, "DE90 4395 981 72 1063 97"},
        {"pieces of three digits", "DE90 4395 98 1 1063 97", 0, 'D', 15, "DE90 4395 98 1 1063 97"},
        {"the last two groups", "DE90 4395 9817 10 63", 0, 'D', 15, "DE90 4395 9817 10 63"},
        {"a piece with a letter", "DE94 I 215 6872 7783 90", 0, 'D', 15, "DE94 I 215 6872 7783 90"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(certainWordRead(c.text, c.at, {cand(c.other, 0.5f)}, c.type), c.expected) << c.name;
    }
}

TEST(WordPostProcessorTest, ADatesMarksAreOneMarkTwice) {
    // Every character reads 0.9, certain; `hyphen` gives the character at
    // `at` a hyphen candidate 0.5.
    const struct {
        const char* name;
        const char* text;
        size_t at;
        bool hyphen;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {"a stop and a hyphen", "2027.01-23", 4, true, 15, "2027-01-23"},
        {"a hyphen and a comma", "2027-01,23", 7, true, 15, "2027-01-23"},
        {"without a hyphen candidate", "2027.01-23", 4, false, 15, "2027-01-23"},
        {"the year last", "23-1.2027", 4, false, 15, "23-1-2027"},
        {"two stops", "2027.01.23", 4, true, 15, "2027.01.23"},
        {"two hyphens", "2027-01-23", 4, false, 15, "2027-01-23"},
        {"a year of three digits", "027.01-23", 3, true, 15, "027.01-23"},
        {"a year of five digits", "20271.01-23", 5, true, 15, "20271.01-23"},
        {"a month of three digits", "2027.011-23", 4, true, 15, "2027.011-23"},
        {"a fourth group", "2027.01-23-5", 4, true, 15, "2027.01-23-5"},
        {"a one read as a slash after a mark", "2099-08./9", 7, true, 15, "2099-08-19"},
        {"after a hyphen, the day's last digit", "2099-1-/9", 0, false, 15, "2099-1-19"},
        {"a slash between digits", "2099-1/9", 0, false, 15, "2099-1/9"},
        {"a slash ending the token", "2099-08-19./", 0, false, 15, "2099-08-19./"},
        {"a slash making a group too long", "2099-08-/19", 0, false, 15, "2099-08-/19"},
        {"a comma before it", ",2032-06-14", 0, false, 15, "2032-06-14"},
        {"a stop before it", "x .2032-06-14", 0, false, 15, "x 2032-06-14"},
        {"a stop before an amount", ".2,032.06", 0, false, 15, ".2,032.06"},
        {"in a zone", "2027.01-23", 4, true, 11, "2027.01-23"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicCandidate> hyphen;
        if (c.hyphen) hyphen.push_back(cand('-', 0.5f));
        EXPECT_EQ(certainWordRead(c.text, c.at, hyphen, c.type), c.expected) << c.name;
    }
}

TEST(WordPostProcessorTest, ASmallLetterAsHighAsTheCapitalsOfItsWordIsACapital) {
    // Capitals 20 high; the small letter at `at` is `height` high. Every
    // character reads 0.9 with no candidate of another case.
    const struct {
        const char* name;
        const char* text;
        size_t at;
        int height;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {"as high", "ToTAL", 1, 20, 15, "TOTAL"},
        {"0.9 of the capitals", "ToTAL", 1, 18, 15, "TOTAL"},
        {"0.85 of them", "ToTAL", 1, 17, 15, "ToTAL"},
        {"higher, last in its word", "DXUBx", 4, 22, 15, "DXUBX"},
        {"in the second word", "TOTAL ZsKD", 7, 20, 15, "TOTAL ZSKD"},
        {"two capitals", "ToT", 1, 20, 15, "TOT"},
        {"one capital", "To", 1, 20, 15, "To"},
        {"another small letter", "ToTAl", 1, 20, 15, "ToTAl"},
        {"two same-shape small letters", "ToTAo", 1, 20, 15, "ToTAo"},
        {"a digit in the word", "To7A", 1, 20, 15, "To7A"},
        {"a small letter of another shape", "TaTAL", 1, 20, 15, "TaTAL"},
        {"in a zone", "ToTAL", 1, 20, 11, "ToTAL"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        chars[c.at].box_.height = c.height;
        EXPECT_EQ(wordRead(std::move(chars), c.type), c.expected) << c.name;
    }
    EXPECT_FLOAT_EQ(WordPostProcessor::kCapitalHeightShare, 0.9f);
    EXPECT_EQ(WordPostProcessor::kCapitalsAround, 2u);
    // The capital's candidate is taken with its score; without one the small
    // letter's candidates are recoded.
    for (const bool withCapital : {true, false}) {
        TarvicResult result = resultOf({wordLine("ToTAL", 1, {})});
        TarvicChar& o = *std::next(result.blocks_.front().lines_.front().chars_.begin());
        o.candidates_ = {cand('o', 0.98f), cand('0', 0.79f, false, 1)};
        if (withCapital) o.candidates_.push_back(cand('O', 0.87f, false, 1));
        o.score_ = 0.98f;
        auto& chars = result.blocks_.front().lines_.front().chars_;
        EXPECT_TRUE(WordPostProcessor::readSmallAmongCapitals(chars.begin(), chars.end()));
        EXPECT_EQ(o.value_, 'O');
        EXPECT_FLOAT_EQ(o.score_, withCapital ? 0.87f : 0.98f);
        EXPECT_EQ(o.candidates_[0].value, withCapital ? 'o' : 'O');
    }
}

TEST(WordPostProcessorTest, ATAsHighAsTheCapitalsTakesItsBestCapital) {
    // The L of a photographed Liberation Sans "TOTAL" at 22 pixels, cut from
    // the A with a sliver of its leg, read t 29 rows high beside capitals of
    // 30, its L among its candidates: a t stands below the capitals, and its
    // capital has another shape.
    const struct {
        const char* name;
        char small;
        int32_t height;
        bool withCapital;
        const char* expected;
    } cases[] = {
        {"as high", 't', 29, true, "TOTAL"},
        {"0.9 of the capitals", 't', 27, true, "TOTAL"},
        {"0.87 of them", 't', 26, true, "TOTAt"},
        {"no capital among its candidates", 't', 29, false, "TOTAt"},
        {"a k, as high as capitals of its own", 'k', 29, true, "TOTAk"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine("TOTAL", 5, 30);
        TarvicChar& small = chars[4];
        small.value_ = c.small;
        small.score_ = 0.74f;
        small.box_.height = c.height;
        small.box_.y = 30 - c.height;
        small.candidates_ = {cand(c.small, 0.74f), cand('l', 0.66f), cand('1', 0.64f)};
        if (c.withCapital) small.candidates_.push_back(cand('L', 0.6f));
        EXPECT_EQ(wordRead(std::move(chars), 15), c.expected) << c.name;
    }
}

TEST(WordPostProcessorTest, ZoneResultsKeepCertainReadings) {
    // Each line is read by the printed model (15) and by the zone model
    // (11); `certain` says whether the character with the extra candidate
    // was read with confidence. Every character is 10 wide and reads 0.9.
    const struct {
        const char* name;
        const char* text;
        size_t at;
        TarvicCandidate extra;
        bool certain;
        const char* printed;
        const char* zone;
    } cases[] = {
        {"country code before a date", "UTO7408", 2, cand('0', 0.88f), true, "UT07408", "UTO7408"},
        {"uncertain O before a date", "UTO7408", 2, cand('0', 0.88f), false, "UT07408", "UT07408"},
        {"zero among capitals", "0CR", 0, cand('O', 0.88f), true, "OCR", "0CR"},
        {"uncertain zero among capitals", "0CR", 0, cand('O', 0.88f), false, "OCR", "OCR"},
        {"a capital in a small word", "heLlo", 2, cand('l', 0.88f), true, "hello", "heLlo"},
        {"a same-shape capital as low as small letters", "amXen", 2, cand('K', 0.5f), true, "amxen", "amXen"},
    };
    WordPostProcessor word(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        for (const uint8_t type : {15, 11}) {
            std::vector<TarvicChar> chars = wordLine(c.text, c.at, {c.extra});
            chars[c.at].certain_ = c.certain;
            TarvicResult result = resultOf({std::move(chars)});
            TarvicEngineOptions options;
            options.documentType_ = type;
            word.process(result, TarvicImageSet(), options, delegate);
            EXPECT_EQ(textOf(result), type == 11 ? c.zone : c.printed) << c.name << ", type " << int(type);
        }
    }
}

TEST(SpecialCasePostProcessorTest, ZoneResultsKeepACertainLetterBetweenDigits) {
    SpecialCasePostProcessor special(nullptr);
    OcrEngineDelegate delegate;
    for (const bool certain : {true, false}) {
        for (const uint8_t type : {15, 11}) {
            std::vector<TarvicChar> chars = lettersLine("5I7");
            chars[1].candidates_.push_back(cand('1', 0.88f));
            chars[1].certain_ = certain;
            TarvicResult result = resultOf({std::move(chars)});
            TarvicEngineOptions options;
            options.documentType_ = type;
            special.process(result, TarvicImageSet(), options, delegate);
            EXPECT_EQ(textOf(result), type == 11 && certain ? "5I7" : "517") << certain << ", type " << int(type);
        }
    }
}

TEST(SpecialCasePostProcessorTest, AnOpenOIsAC) {
    // Two o's 10 x 20, rings closed at the top and bottom: the first open on
    // the right across its middle rows, the second closed. A zone's
    // uncertain o keeps its reading.
    const auto ring = [](TarvicChar& c, bool open) {
        for (int32_t r = 0; r < 20; ++r) {
            if (r < 2 || r > 17) {
                c.shape_->runs_.push_back({c.box_.x, c.box_.x + 9, r});
                continue;
            }
            c.shape_->runs_.push_back({c.box_.x, c.box_.x + 2, r});
            if (!open || r < 9 || r > 10) c.shape_->runs_.push_back({c.box_.x + 7, c.box_.x + 9, r});
        }
    };
    SpecialCasePostProcessor special(nullptr);
    OcrEngineDelegate delegate;
    for (const uint8_t type : {15, 11}) {
        std::vector<TarvicChar> chars = lettersLine("oo");
        ring(chars[0], true);
        ring(chars[1], false);
        chars[0].certain_ = false;
        TarvicResult result = resultOf({std::move(chars)});
        TarvicEngineOptions options;
        options.documentType_ = type;
        special.process(result, TarvicImageSet(), options, delegate);
        EXPECT_EQ(textOf(result), type == 11 ? "oo" : "co") << int(type);
    }
}

TEST(SpecialCasePostProcessorTest, AZonesUncertainSBesideDigitsStays) {
    // Its document number mixes letters and digits.
    std::vector<TarvicChar> chars = lettersLine("43S8");
    chars[2].certain_ = false;
    chars[2].candidates_.push_back(cand('5', 0.85f, false));
    TarvicResult zone = resultOf({std::move(chars)});
    TarvicEngineOptions options;
    options.documentType_ = 11;
    SpecialCasePostProcessor special(nullptr);
    OcrEngineDelegate delegate;
    special.process(zone, TarvicImageSet(), options, delegate);
    EXPECT_EQ(textOf(zone), "43S8");
}

TEST(SpecialCasePostProcessorTest, ANumberUsesTwoMarks) {
    // Groups of one to three digits, then threes, then two, all joined by the
    // same mark: the marks between thousands take the other mark.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"6.896.59", "6,896.59"},
        {"7,512,55", "7.512,55"},
        {"1.234.567.89", "1,234,567.89"},
        {"E6.896.59R", "E6,896.59R"},
        {"6,896.59", "6,896.59"},        // two marks already
        {"12.34", "12.34"},              // no thousands
        {"6.896.5", "6.896.5"},          // the last group is not two digits
        {"6.89.59", "6.89.59"},          // nor a middle one three
        {"6896.596.59", "6896.596.59"},  // nor the first one to three
        {"6.896.59.", "6.896.59."},      // a mark ends the run
        {".6.896.59", ".6.896.59"},      // a mark starts it
        {"6..896.59", "6..896.59"},      // marks joined by a single one only
    };
    SpecialCasePostProcessor special(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        TarvicResult result = resultOf({lettersLine(c.text)});
        special.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.text;
    }
    // A comma candidate is taken with its score; a zone's marks stay.
    std::vector<TarvicChar> chars = lettersLine("6.896.59");
    chars[1].candidates_.push_back(cand(',', 0.6f, true, 2, 64));
    TarvicLine line;
    for (TarvicChar& c : chars) line.chars_.push_back(c);
    EXPECT_TRUE(settleNumberMarks(line));
    EXPECT_EQ(std::next(line.chars_.begin())->value_, ',');
    EXPECT_FLOAT_EQ(std::next(line.chars_.begin())->score_, 0.6f);
    EXPECT_EQ(std::next(line.chars_.begin())->font_, 64);
    EXPECT_FALSE(settleNumberMarks(line));
    TarvicResult zone = resultOf({lettersLine("6.896.59")});
    TarvicEngineOptions options;
    options.documentType_ = 11;
    special.process(zone, TarvicImageSet(), options, delegate);
    EXPECT_EQ(textOf(zone), "6.896.59");
    // A last digit read O turns a zero in the word post-processor, which
    // settles the marks again; a zone's stay.
    WordPostProcessor word(nullptr);
    for (const uint8_t type : {15, 11}) {
        std::vector<TarvicChar> number = lettersLine("2.475.7O");
        number.back().certain_ = false;
        number.back().candidates_.push_back(cand('0', 0.85f, false));
        TarvicResult result = resultOf({std::move(number)});
        options.documentType_ = type;
        special.process(result, TarvicImageSet(), options, delegate);
        EXPECT_EQ(textOf(result), "2.475.7O");
        word.process(result, TarvicImageSet(), options, delegate);
        EXPECT_EQ(textOf(result), type == 11 ? "2.475.70" : "2,475.70") << int(type);
    }
}

TEST(SpecialCasePostProcessorTest, ANumbersMarksShowWhichOneWasMisread) {
    // Digits 10 x 20 whose bottoms stand at row 20 (or `lowDigit` at 21),
    // marks 4 wide of the given heights and bottoms. Of a number whose marks
    // all read alike, the last is the one turned when its shape is the other
    // mark's: shorter than every other and standing at least 1 pixel higher
    // against the mean bottom of the digits beside each (a stop among
    // commas), or taller and at least 1 pixel lower (a comma among stops).
    struct Mark {
        int height, bottom;
    };
    const struct {
        const char* name;
        const char* text;
        std::vector<Mark> marks;
        int lowDigit;  // index of a digit whose bottom is row 21; -1 none
        const char* expected;
    } cases[] = {
        {"a stop 1 pixel higher and shorter", "4,071,14", {{6, 22}, {4, 21}}, -1, "4,071.14"},
        {"as low", "4,071,14", {{6, 22}, {4, 22}}, -1, "4.071,14"},
        {"as tall", "4,071,14", {{6, 22}, {6, 21}}, -1, "4.071,14"},
        {"half a pixel higher", "4,071,14", {{6, 22}, {4, 21}}, 2, "4.071,14"},
        {"a comma 1 pixel lower and taller", "1.234.56", {{4, 20}, {6, 21}}, -1, "1.234,56"},
        {"a comma as low", "1.234.56", {{4, 21}, {6, 21}}, -1, "1,234.56"},
        {"both commas lower", "1,234,567,89", {{6, 22}, {6, 22}, {4, 21}}, -1, "1,234,567.89"},
        {"one comma as low", "1,234,567,89", {{6, 22}, {4, 21}, {4, 21}}, -1, "1.234.567,89"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars;
        size_t mark = 0;
        int x = 0, index = 0;
        for (const char* p = c.text; *p; ++p, ++index) {
            if (*p == '.' || *p == ',') {
                const Mark& m = c.marks[mark++];
                chars.push_back(makeChar({x, m.bottom - m.height, 4, m.height}, *p, 0.8f, {cand(*p, 0.8f)}));
                x += 6;
            } else {
                const int bottom = index == c.lowDigit ? 21 : 20;
                chars.push_back(makeChar({x, bottom - 20, 10, 20}, *p, 0.9f, {cand(*p, 0.9f)}));
                x += 12;
            }
        }
        TarvicResult result = resultOf({std::move(chars)});
        EXPECT_TRUE(settleNumberMarks(result.blocks_.front().lines_.front())) << c.name;
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
}

TEST(SpecialCasePostProcessorTest, AFullStopAboveTheBaselineIsAHyphen) {
    // Character height 20 on a level baseline at row 20: the blob's bottom
    // must stand more than 0.15 x 20 = 3 pixels above it, and the hyphen lose
    // at most 0.1 against the full stop.
    const BaselineEstimate level{20, {0, 20}, {100, 20}};
    const struct {
        const char* name;
        int bottom;
        std::vector<TarvicCandidate> candidates;
        char expected;
    } cases[] = {
        {"4 above", 16, {cand('.', 0.8f), cand('-', 0.71f)}, '-'},
        {"3 above", 17, {cand('.', 0.8f), cand('-', 0.71f)}, '.'},
        {"hyphen 0.11 below", 16, {cand('.', 0.8f), cand('-', 0.69f)}, '.'},
        {"no hyphen", 10, {cand('.', 0.8f), cand(',', 0.79f)}, '.'},
    };
    for (const auto& c : cases) {
        TarvicChar dot = makeChar({40, c.bottom - 4, 5, 4}, '.', 0.8f, c.candidates);
        EXPECT_EQ(readLiftedDotAsDash(dot, level), c.expected == '-') << c.name;
        EXPECT_EQ(dot.value_, c.expected) << c.name;
    }
    // Characters 26 high: 4 above is more than 0.15 x 26 = 3.9.
    TarvicChar lifted = makeChar({40, 12, 5, 4}, '.', 0.8f, {cand('.', 0.8f), cand('-', 0.71f)});
    EXPECT_TRUE(readLiftedDotAsDash(lifted, BaselineEstimate{26, {0, 20}, {100, 20}}));
    // Measured across a sloping baseline, at the box's middle column: the
    // baseline passes row 25 at column 50.
    const BaselineEstimate sloping{20, {0, 20}, {100, 30}};
    EXPECT_EQ(heightAboveBaseline({48, 21, 5, 4}, sloping), 0);
    EXPECT_EQ(heightAboveBaseline({48, 16, 5, 4}, sloping), 5);
    EXPECT_EQ(heightAboveBaseline({48, 16, 5, 4}, BaselineEstimate{20, {5, 20}, {5, 20}}), 0);
}

TEST(SpecialCasePostProcessorTest, ALiftedBlobBetweenDigitsIsAHyphen) {
    // The same level baseline; the blob (read '.' at 0.8, '*' beside it) is
    // the middle glyph of `text`. Between two digits (or a digit and an O) it is a hyphen when
    // lifted, whatever its candidates, unless it is above the text (bottom
    // more than 20 above) or tiny (at most 0.08 x 20 = 1.6 pixels both ways).
    const BaselineEstimate level{20, {0, 20}, {100, 20}};
    const struct {
        const char* name;
        const char* text;
        cv::Rect box;
        float hyphen;  // a '-' candidate's score, 0 for none
        char expected;
        float score;
    } cases[] = {
        {"4 above, no hyphen", "2.0", {15, 10, 5, 6}, 0.0f, '-', 0.8f},
        {"3 above: a decimal point", "2.0", {15, 11, 5, 6}, 0.0f, '.', 0.8f},
        {"a hyphen 0.3 below", "2.0", {15, 10, 5, 6}, 0.5f, '-', 0.5f},
        {"a letter before", "a.0", {15, 10, 5, 6}, 0.0f, '.', 0.8f},
        {"an O after", "8.O", {15, 10, 5, 6}, 0.0f, '-', 0.8f},
        {"an O before", "O.8", {15, 10, 5, 6}, 0.0f, '-', 0.8f},
        {"an O on either side", "O.O", {15, 10, 5, 6}, 0.0f, '.', 0.8f},
        {"an o after", "8.o", {15, 10, 5, 6}, 0.0f, '.', 0.8f},
        {"20 above", "2.0", {15, -4, 5, 4}, 0.0f, '-', 0.8f},
        {"21 above: above the text", "2.0", {15, -5, 5, 4}, 0.0f, '.', 0.8f},
        {"2 x 2", "2.0", {15, 10, 2, 2}, 0.0f, '-', 0.8f},
        {"1 x 1: a speck", "2.0", {15, 10, 1, 1}, 0.0f, '.', 0.8f},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        chars[1].box_ = c.box;
        chars[1].candidates_ = {cand('.', 0.8f), cand('*', 0.7f)};
        chars[1].score_ = 0.8f;
        if (c.hyphen > 0.0f) chars[1].candidates_.push_back(cand('-', c.hyphen));
        TarvicResult result = resultOf({std::move(chars)});
        TarvicChar& blob = *std::next(result.blocks_.front().lines_.front().chars_.begin());
        EXPECT_EQ(readLiftedDotAsDash(blob, level), c.expected == '-') << c.name;
        EXPECT_EQ(blob.value_, c.expected) << c.name;
        EXPECT_FLOAT_EQ(blob.score_, c.score) << c.name;
    }
}

TEST(SpecialCasePostProcessorTest, AFullStopAboveTheTextIsASpeck) {
    // Character height 20 on a level baseline at row 20: a full stop whose
    // bottom stands more than 1.0 x 20 pixels above it lies above the text.
    const BaselineEstimate level{20, {0, 20}, {100, 20}};
    const struct {
        const char* name;
        int bottom;
        char value;
        bool speck;
    } cases[] = {
        {"21 above", -1, '.', true},
        {"20 above", 0, '.', false},
        {"on the baseline", 20, '.', false},
        {"an apostrophe 21 above", -1, '\'', false},
    };
    for (const auto& c : cases) {
        const TarvicChar dot = makeChar({40, c.bottom - 4, 5, 4}, c.value, 0.8f, {cand(c.value, 0.8f)});
        EXPECT_EQ(isSpeckAboveText(dot, level), c.speck) << c.name;
    }
}

TEST(SpecialCasePostProcessorTest, ALiftedCommaAndATinyStopAreSpecks) {
    // Character height 50 on a level baseline at row 50: a comma whose bottom
    // stands more than 0.3 x 50 = 15 pixels above it, and a full stop at most
    // 0.08 x 50 = 4 pixels both ways, are specks.
    const BaselineEstimate level{50, {0, 50}, {100, 50}};
    const struct {
        const char* name;
        int bottom, width, height;
        char value;
        bool liftedComma, tinyStop;
    } cases[] = {
        {"a comma 16 above", 34, 5, 8, ',', true, false},
        {"a comma 15 above", 35, 5, 8, ',', false, false},
        {"a comma hanging below", 54, 5, 8, ',', false, false},
        {"a full stop 16 above", 34, 4, 4, '.', false, true},
        {"a full stop 4 by 4", 50, 4, 4, '.', false, true},
        {"a full stop 5 wide", 50, 5, 4, '.', false, false},
        {"a full stop 5 high", 50, 4, 5, '.', false, false},
        {"an apostrophe 4 by 4", 50, 4, 4, '\'', false, false},
    };
    for (const auto& c : cases) {
        const TarvicChar mark =
            makeChar({40, c.bottom - c.height, c.width, c.height}, c.value, 0.6f, {cand(c.value, 0.6f)});
        EXPECT_EQ(isLiftedComma(mark, level), c.liftedComma) << c.name;
        EXPECT_EQ(isTinyStop(mark, level), c.tinyStop) << c.name;
    }
    // In a line 60 high a stop 4 by 4 is a speck (up to 4.8), one 5 by 5
    // (0.083 of the height) is not.
    const BaselineEstimate tall{60, {0, 60}, {100, 60}};
    EXPECT_TRUE(isTinyStop(makeChar({40, 56, 4, 4}, '.', 0.6f, {cand('.', 0.6f)}), tall));
    EXPECT_FALSE(isTinyStop(makeChar({40, 55, 5, 5}, '.', 0.6f, {cand('.', 0.6f)}), tall));
}

TEST(SpecialCasePostProcessorTest, ACommaOrHyphenStandingAsAFullStopIsOne) {
    // Character height 20 on a level baseline at row 20: a comma or hyphen
    // no taller than 0.3 x 20 = 6 whose bottom stands within 0.1 x 20 = 2 of
    // the baseline, above or below, is a full stop, without a full stop
    // among its candidates.
    const BaselineEstimate level{20, {0, 20}, {100, 20}};
    const struct {
        const char* name;
        int bottom, height;
        char value;
        char expected;
    } cases[] = {
        {"on the baseline, 6 high", 20, 6, ',', '.'},
        {"on the baseline, 7 high", 20, 7, ',', ','},
        {"2 below", 22, 4, ',', '.'},
        {"3 below", 23, 4, ',', ','},
        {"2 above", 18, 4, ',', '.'},
        {"3 above", 17, 4, ',', ','},
        {"an apostrophe", 20, 4, '\'', '\''},
        {"a hyphen on the baseline", 20, 4, '-', '.'},
        {"a hyphen 3 above", 17, 4, '-', '-'},
    };
    for (const auto& c : cases) {
        TarvicChar mark = makeChar({40, c.bottom - c.height, 4, c.height}, c.value, 0.66f,
                                   {cand(c.value, 0.66f), cand('\'', 0.5f)});
        EXPECT_EQ(readLowMarkAsStop(mark, level), c.expected != c.value) << c.name;
        EXPECT_EQ(mark.value_, c.expected) << c.name;
        EXPECT_EQ(mark.candidates_[0].value, c.expected) << c.name;
        EXPECT_EQ(mark.candidates_[1].value, '\'') << c.name;
    }
    // With a full stop among its candidates it may stand 0.4 x 20 = 8 high
    // (a photographed stop blurs taller).
    for (const auto& [height, expected] : {std::pair{8, '.'}, std::pair{9, ','}}) {
        TarvicChar mark = makeChar({40, 20 - height, 4, height}, ',', 0.66f, {cand(',', 0.66f), cand('.', 0.6f)});
        EXPECT_EQ(readLowMarkAsStop(mark, level), expected == '.') << height;
        EXPECT_EQ(mark.value_, expected) << height;
    }
    // A baseline of one point gives no position.
    TarvicChar comma = makeChar({40, 16, 4, 4}, ',', 0.66f, {cand(',', 0.66f)});
    EXPECT_FALSE(readLowMarkAsStop(comma, BaselineEstimate{20, {5, 20}, {5, 20}}));
    EXPECT_EQ(comma.value_, ',');
}

TEST(SpecialCasePostProcessorTest, ACommaWhoseTailLeansDownToTheLeftStaysAComma) {
    // A small screen comma read at twice the size (character height 22, a
    // level baseline at row 20): 6 high, in the full stop's band, but its
    // rows step down to the left. Both edges of its lowest row must stand
    // left of those of its highest row, by 3 pixels together, and its bottom
    // below the baseline; a round stop, or one blurred a pixel to the left
    // on each edge, stays read as one.
    const BaselineEstimate level{22, {0, 20}, {100, 20}};
    using Rows = std::vector<std::pair<int32_t, int32_t>>;
    const Rows screenComma = {{2, 3}, {2, 4}, {1, 4}, {1, 3}, {0, 3}, {0, 2}};
    const struct {
        const char* name;
        Rows rows;
        int bottom;
        char expected;
    } cases[] = {
        {"a screen comma 2 below", screenComma, 22, ','},
        {"a screen comma 1 below", screenComma, 21, ','},
        {"a screen comma on the baseline", screenComma, 20, '.'},
        {"the left edge 2 left, the right 1", {{2, 4}, {1, 4}, {0, 3}}, 22, ','},
        {"the left edge 1 left, the right 2", {{1, 4}, {1, 3}, {0, 2}}, 22, ','},
        {"both edges 1 left", {{1, 3}, {1, 3}, {0, 2}}, 22, '.'},
        {"the left edge 3 left, the right under it", {{3, 4}, {1, 4}, {0, 4}}, 22, '.'},
        {"the right edge 3 left, the left under it", {{0, 4}, {0, 3}, {0, 1}}, 22, '.'},
        {"leaning right", {{0, 2}, {0, 3}, {1, 3}}, 22, '.'},
        {"a round stop", {{1, 2}, {0, 3}, {0, 3}, {1, 2}}, 22, '.'},
    };
    for (const auto& c : cases) {
        const int32_t height = int32_t(c.rows.size()), top = c.bottom - height;
        int32_t width = 0;
        for (const auto& row : c.rows) width = std::max(width, row.second + 1);
        TarvicChar mark = makeChar({40, top, width, height}, ',', 0.66f, {cand(',', 0.66f)});
        for (int32_t r = 0; r < height; ++r) mark.shape_->runs_.push_back({40 + c.rows[r].first, 40 + c.rows[r].second, top + r});
        EXPECT_EQ(readLowMarkAsStop(mark, level), c.expected == '.') << c.name;
        EXPECT_EQ(mark.value_, c.expected) << c.name;
    }
}

TEST(SpecialCasePostProcessorTest, AMarkHangingBelowBothDigitsOfANumberIsAComma) {
    // A 4 x 4 mark between digits 10 x 20 (the first resting on row 20), its
    // gaps `gap` wide, its bottom at `bottom`. Hanging at least 2 pixels
    // below the bottoms of both digits, and not a word gap (0.3 of the
    // digits' height, 6 of 20) from either, it is a comma: read as a full
    // stop it becomes one, and read as a comma it stays one, though it
    // stands in the full stop's band round the baseline (within 0.1 x 20 = 2).
    // A ring read as the letter O beside a digit is a zero there ("2O,98").
    const BaselineEstimate level{20, {0, 20}, {100, 20}};
    const struct {
        const char* name;
        int gap, bottom, nextBottom;
        char first, next;
        bool comma;
    } cases[] = {
        {"2 below both", 2, 22, 20, '2', '5', true},
        {"1 below both", 2, 21, 20, '2', '5', false},
        {"2 below the first, 1 below the next", 2, 22, 21, '2', '5', false},
        {"gaps of 5", 5, 22, 20, '2', '5', true},
        {"gaps of 6", 6, 22, 20, '2', '5', false},
        {"a letter after it", 2, 22, 20, '2', 'a', false},
        {"an O before it", 2, 22, 20, 'O', '5', true},
        {"an O after it", 2, 22, 20, '2', 'O', true},
        {"an O on both sides", 2, 22, 20, 'O', 'O', false},
        {"an O, 1 below both", 2, 21, 20, 'O', '5', false},
        {"a C before it", 2, 22, 20, 'C', '5', false},
    };
    for (const auto& c : cases) {
        for (const char read : {'.', ','}) {
            const int markX = 10 + c.gap, nextX = markX + 4 + c.gap;
            std::vector<TarvicChar> chars = {
                makeChar({0, 0, 10, 20}, c.first, 0.9f, {cand(c.first, 0.9f)}),
                makeChar({markX, c.bottom - 4, 4, 4}, read, 0.66f, {cand(read, 0.66f, false)}, false),
                makeChar({nextX, c.nextBottom - 20, 10, 20}, c.next, 0.9f, {cand(c.next, 0.9f)})};
            TarvicResult result = resultOf({std::move(chars)});
            TarvicChar& mark = *std::next(result.blocks_.front().lines_.front().chars_.begin());
            EXPECT_EQ(hangsBelowDigits(mark), c.comma) << c.name;
            if (read == ',') {
                EXPECT_EQ(readLowMarkAsStop(mark, level), !c.comma) << c.name;
                EXPECT_EQ(mark.value_, c.comma ? ',' : '.') << c.name;
            } else {
                OcrEngineDelegate delegate;
                SpecialCasePostProcessor(nullptr).process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
                EXPECT_EQ(textOf(result), std::string(1, c.first) + (c.comma ? ',' : '.') + c.next) << c.name;
            }
        }
    }
}

TEST(SpecialCasePostProcessorTest, AMarkWhoseFaintTailDarkensTheGreyPageBelowBothDigitsIsAComma) {
    // Digits of 10 x 20, black on white down to row 19, at column 0 and two
    // columns after the mark: followed to a quarter of their contrast, their
    // lower edges lie at row 19 + 191.25 / 255 = 19.75. The mark's head is
    // black from column 12, `width` wide, rows 16 to 19 (its top edge at
    // 15.25); its box reaches row `boxBottom`, and rows 20 on of columns
    // `tailX` to `tailX` + `tailWidth` - 1 (the head's columns when 0 wide)
    // take the greys of `tail`. A lower edge 0.5 below the digits' (one row
    // at 170: row 20 + 21.25 / 85 = 20.25) and ink a pixel taller than wide
    // (5 rows from 15.25 to 20.25 over 4 columns) make a comma, when its
    // box hangs a pixel below theirs too.
    const struct {
        const char* name;
        int width, boxBottom;
        std::vector<int> tail;
        int tailX, tailWidth;
        bool comma;
    } cases[] = {
        {"no tail", 4, 21, {}, 12, 0, false},
        {"a row at 170, 0.5 below, 5 tall", 4, 21, {170}, 12, 0, true},
        {"a row at 172, 0.48 below, 3 wide", 3, 21, {172}, 12, 0, false},
        {"two rows at 185, darker than the quarter", 4, 21, {185, 185}, 12, 0, true},
        {"two rows at 195, lighter than the quarter", 4, 21, {195, 195}, 12, 0, false},
        {"a dark tail, the box on the baseline", 4, 20, {100, 100}, 12, 0, false},
        {"a dark tail, the box a pixel low", 4, 21, {100, 100}, 12, 0, true},
        {"a tail a column left of the box", 4, 21, {100, 100}, 11, 1, true},
        {"a tail two columns left of the box", 4, 21, {100, 100}, 10, 1, false},
        {"5.95 tall and 4 wide", 4, 21, {0, 175}, 12, 0, true},
        {"5.95 tall and 5 wide", 5, 21, {0, 175}, 12, 0, false},
    };
    for (const auto& c : cases) {
        const int nextX = 12 + c.width + 2;
        cv::Mat page(40, 40, CV_8UC1, cv::Scalar(255));
        page(cv::Rect(0, 0, 10, 20)).setTo(0);
        page(cv::Rect(nextX, 0, 10, 20)).setTo(0);
        page(cv::Rect(12, 16, c.width, 4)).setTo(0);
        const cv::Rect tail(c.tailX, 20, c.tailWidth > 0 ? c.tailWidth : c.width, 1);
        for (size_t k = 0; k < c.tail.size(); ++k) page(tail + cv::Point(0, int(k))).setTo(c.tail[k]);
        std::vector<TarvicChar> chars = {
            makeChar({0, 0, 10, 20}, '2', 0.9f, {cand('2', 0.9f)}),
            makeChar({12, 16, c.width, c.boxBottom - 16}, '.', 0.66f, {cand('.', 0.66f)}, false),
            makeChar({nextX, 0, 10, 20}, '5', 0.9f, {cand('5', 0.9f)})};
        TarvicResult result = resultOf({std::move(chars)});
        const TarvicChar& mark = *std::next(result.blocks_.front().lines_.front().chars_.begin());
        EXPECT_EQ(hasGreyTailBelowDigits(mark, page), c.comma) << c.name;
        EXPECT_FALSE(hasGreyTailBelowDigits(mark, cv::Mat())) << c.name;
        OcrEngineDelegate delegate;
        SpecialCasePostProcessor(nullptr).process(result, TarvicImageSet(page, page, page), TarvicEngineOptions(),
                                                  delegate);
        EXPECT_EQ(textOf(result), c.comma ? "2,5" : "2.5") << c.name;
    }
}

TEST(SpecialCasePostProcessorTest, ALowApostropheIsACommaAndASemicolonInsideANumberToo) {
    // Character height 20 on a level baseline at row 20: an apostrophe whose
    // top stands less than 0.5 x 20 = 10 above it is a comma, its comma
    // candidate taken when it has one.
    const BaselineEstimate level{20, {0, 20}, {100, 20}};
    const struct {
        const char* name;
        int top;  // the blob's top row
        bool commaCandidate;
        char expected;
        float score;
    } cases[] = {
        {"top 9 above", 11, false, ',', 0.7f},
        {"top 10 above", 10, false, '\'', 0.7f},
        {"hanging below", 15, true, ',', 0.4f},
        {"at the top of the text", 0, true, '\'', 0.7f},
    };
    for (const auto& c : cases) {
        std::vector<TarvicCandidate> candidates = {cand('\'', 0.7f, false)};
        if (c.commaCandidate) candidates.push_back(cand(',', 0.4f, false));
        TarvicChar mark = makeChar({40, c.top, 3, 7}, '\'', 0.7f, candidates, false);
        EXPECT_EQ(readLowApostropheAsComma(mark, level), c.expected == ',') << c.name;
        EXPECT_EQ(mark.value_, c.expected) << c.name;
        EXPECT_FLOAT_EQ(mark.score_, c.score) << c.name;
    }
    // A baseline of one point gives no position.
    TarvicChar low = makeChar({40, 15, 3, 7}, '\'', 0.7f, {cand('\'', 0.7f)}, false);
    EXPECT_FALSE(readLowApostropheAsComma(low, BaselineEstimate{20, {5, 20}, {5, 20}}));
    // A semicolon (its tail 2 below the digits), exclamation mark, division
    // sign ('%') or equals sign between digits of its word (gaps under 0.3 of
    // its height, 6 of 20) is a comma, full stop or hyphen; text keeps its
    // marks.
    const struct {
        const char* text;
        int gap;
        const char* expected;
    } semicolons[] = {
        {"4;935", 5, "4,935"}, {"4;935", 6, "4;935"}, {"a;935", 5, "a;935"}, {"4;b", 5, "4;b"},
        {"4;", 5, "4;"},       {"2!38", 5, "2.38"},   {"06%18", 5, "06-18"}, {"06:18", 5, "06:18"},
        {"06=18", 5, "06-18"}, {"06=18", 6, "06=18"}, {"a=18", 5, "a=18"},
    };
    SpecialCasePostProcessor special(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : semicolons) {
        std::vector<TarvicChar> chars = lettersLine(c.text, c.gap);
        for (TarvicChar& ch : chars) {
            if (ch.value_ == '%') ch.value_ = 0x00F7;
            if (ch.value_ == ';') ch.box_.y = 2;
        }
        TarvicResult result = resultOf({std::move(chars)});
        special.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.text << " " << c.gap;
    }
}

TEST(SpecialCasePostProcessorTest, ASemicolonBetweenDigitsOnTheirBaselineIsAColon) {
    // A 4 x 14 mark read ";" between digits 10 x 20 (the first resting on
    // row 20), gaps of 2. A comma's tail hangs at least 2 below the bottom of
    // a digit beside it: the mark is a comma. Resting on both digits' bottoms
    // (less than 2 below each) it is a colon's two dots ("10:52;24"). Read as
    // a comma it stays one.
    const struct {
        const char* name;
        int bottom, nextBottom;
        char read;
        const char* expected;
    } cases[] = {
        {"on the baseline", 20, 20, ';', "4:9"},
        {"1 below both", 21, 20, ';', "4:9"},
        {"2 below both", 22, 20, ';', "4,9"},
        {"2 below the first, 1 below the next", 22, 21, ';', "4,9"},
        {"1 below the first, 2 below the next", 21, 19, ';', "4,9"},
        {"above the baseline", 18, 20, ';', "4:9"},
        {"a comma 2 below both", 22, 20, ',', "4,9"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = {makeChar({0, 0, 10, 20}, '4', 0.9f, {cand('4', 0.9f)}),
                                         makeChar({12, c.bottom - 14, 4, 14}, c.read, 0.8f, {cand(c.read, 0.8f)}),
                                         makeChar({18, c.nextBottom - 20, 10, 20}, '9', 0.9f, {cand('9', 0.9f)})};
        TarvicResult result = resultOf({std::move(chars)});
        OcrEngineDelegate delegate;
        SpecialCasePostProcessor(nullptr).process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
}

/// The special cases' reading of a line of three characters (lettersLine,
/// gaps of 2) whose middle one, uncertain, has the given candidates.
std::string specialCasesRead(const char* text, std::vector<TarvicCandidate> middle) {
    std::vector<TarvicChar> chars = lettersLine(text, 2);
    chars[1].candidates_ = std::move(middle);
    chars[1].certain_ = false;
    TarvicResult result = resultOf({std::move(chars)});
    OcrEngineDelegate delegate;
    SpecialCasePostProcessor(nullptr).process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
    return textOf(result);
}

TEST(SpecialCasePostProcessorTest, ASpeckedColonBetweenLettersOfAWordIsAFullStop) {
    // The colon, 10 x 20 like the letters (lettersLine), holds a full stop
    // of 16 pixels in its lower half (rows 16 to 19, columns 3 to 6) and
    // `speck` pixels in row 2 of its upper half. Between two letters of its
    // word (gaps under 0.3 of its height, 6 of 20), with less than 0.5 as
    // much ink above as below, it is that full stop with its own score.
    const struct {
        const char* text;
        int gap, speck;
        const char* expected;
    } cases[] = {
        {"f:c", 5, 7, "f.c"}, {"f:c", 5, 8, "f:c"}, {"f:c", 6, 7, "f:c"}, {"4:c", 5, 7, "4:c"},
        {"f:3", 5, 7, "f:3"}, {"f:", 5, 7, "f:"},   {":c", 5, 7, ":c"},   {"F:C", 5, 7, "F.C"},
        {"f;c", 5, 7, "f;c"},
        // A colon's two dots are alike.
        {"f:c", 5, 16, "f:c"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text, c.gap);
        TarvicChar& mark = *std::find_if(chars.begin(), chars.end(),
                                         [](const TarvicChar& ch) { return ch.value_ == ':' || ch.value_ == ';'; });
        const int32_t x = mark.box_.x;
        for (int32_t row = 16; row < 20; ++row) mark.shape_->runs_.push_back({x + 3, x + 6, row});
        for (int32_t i = 0; i < c.speck; i += 4) mark.shape_->runs_.push_back({x + 3, x + 3 + std::min(3, c.speck - 1 - i), 2 + i / 4});
        TarvicResult result = resultOf({std::move(chars)});
        TarvicLine& line = result.blocks_.front().lines_.front();
        TarvicChar& placed = *std::find_if(line.chars_.begin(), line.chars_.end(),
                                           [](const TarvicChar& ch) { return ch.value_ == ':' || ch.value_ == ';'; });
        if (std::string(c.text) == c.expected) {
            EXPECT_FALSE(readSpeckedStopInWord(placed)) << c.text << " " << c.gap << " " << c.speck;
        } else {
            EXPECT_TRUE(readSpeckedStopInWord(placed)) << c.text << " " << c.gap << " " << c.speck;
        }
        EXPECT_EQ(textOf(result), c.expected) << c.text << " " << c.gap << " " << c.speck;
        EXPECT_FLOAT_EQ(placed.score_, 0.9f) << c.text;
    }
    // Without a shape nothing is known of the dots.
    TarvicResult bare = resultOf({lettersLine("f:c", 5)});
    EXPECT_FALSE(readSpeckedStopInWord(*std::next(bare.blocks_.front().lines_.front().chars_.begin())));
    // The special cases run the rule.
    std::vector<TarvicChar> chars = lettersLine("f:c", 5);
    chars[1].shape_->runs_ = {{18, 21, 16}, {18, 21, 17}, {18, 21, 18}, {18, 21, 19}, {18, 18, 2}};
    TarvicResult result = resultOf({std::move(chars)});
    OcrEngineDelegate delegate;
    SpecialCasePostProcessor(nullptr).process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
    EXPECT_EQ(textOf(result), "f.c");
}

TEST(SpecialCasePostProcessorTest, AStarBetweenDigitsIsANumbersMark) {
    // Digits 10 x 20 on the baseline (row 20, character height 20) beside a
    // star (0.6) 6 wide, `gap` columns from each: with a stop or comma
    // candidate within 0.05 a full stop when it rests on the baseline no
    // taller than 0.3 of the height, a comma when it hangs 0.1 below it;
    // else a hyphen. The gaps are measured against the digits (under 0.3 of
    // 20).
    const BaselineEstimate level{20, {0, 20}, {100, 20}};
    const struct {
        const char* name;
        char left;
        int gap, top, height;
        char mark;
        float score;
        bool estimate;
        char expected;
        float expectedScore;
    } cases[] = {
        {"a stop candidate 0.04 below", '4', 2, 14, 6, '.', 0.56f, true, '.', 0.56f},
        {"a comma candidate standing as a stop", '4', 2, 14, 6, ',', 0.56f, true, '.', 0.6f},
        {"a stop candidate hanging 3 below", '4', 2, 17, 6, '.', 0.56f, true, ',', 0.6f},
        {"a stop candidate 7 high", '4', 2, 13, 7, '.', 0.56f, true, ',', 0.6f},
        {"no estimate", '4', 2, 17, 6, ',', 0.56f, false, ',', 0.56f},
        {"the candidate 0.06 below", '4', 2, 14, 6, '.', 0.54f, true, '-', 0.6f},
        {"a hyphen candidate", '4', 2, 14, 6, '-', 0.3f, true, '-', 0.3f},
        {"gaps of 5", '4', 5, 14, 6, '.', 0.56f, true, '.', 0.56f},
        {"gaps of 6", '4', 6, 14, 6, '.', 0.56f, true, '*', 0.6f},
        {"a letter before it", 'a', 2, 14, 6, '.', 0.56f, true, '*', 0.6f},
    };
    for (const auto& c : cases) {
        const int starX = 10 + c.gap, rightX = starX + 6 + c.gap;
        std::vector<TarvicChar> chars = {
            makeChar({0, 0, 10, 20}, c.left, 0.9f, {cand(c.left, 0.9f)}),
            makeChar({starX, c.top, 6, c.height}, '*', 0.6f, {cand('*', 0.6f, false), cand(c.mark, c.score, false)},
                     false),
            makeChar({rightX, 0, 10, 20}, '5', 0.9f, {cand('5', 0.9f)})};
        TarvicResult result = resultOf({std::move(chars)});
        TarvicChar& star = *std::next(result.blocks_.front().lines_.front().chars_.begin());
        EXPECT_EQ(readStarInNumber(star, c.estimate ? &level : nullptr), c.expected != '*') << c.name;
        EXPECT_EQ(star.value_, c.expected) << c.name;
        EXPECT_FLOAT_EQ(star.score_, c.expectedScore) << c.name;
    }
    // The special cases run the rule.
    EXPECT_EQ(specialCasesRead("4*5", {cand('*', 0.9f, false), cand('.', 0.88f, false)}), "4.5");
}

TEST(SpecialCasePostProcessorTest, AStemMarkBetweenLettersOfAWordIsAStem) {
    // The mark (0.9) between two letters of its word (gaps under 0.3 of its
    // height, 6 of 20) takes its best stem candidate within 0.1: the one
    // becomes I between capitals and l otherwise.
    const struct {
        const char* text;  // the mark is the middle character
        int gap;
        char stem;
        float score;
        const char* expected;
    } cases[] = {
        {"A(D", 5, '1', 0.81f, "AID"}, {"A(D", 5, '1', 0.79f, "A(D"}, {"A/D", 5, '1', 0.85f, "AID"},
        {"A!D", 5, '1', 0.85f, "AID"}, {"A)D", 5, '1', 0.85f, "AID"}, {"a(b", 5, '1', 0.85f, "alb"},
        {"A(b", 5, '1', 0.85f, "Alb"}, {"A(D", 5, 'l', 0.85f, "AlD"}, {"A(D", 6, '1', 0.85f, "A(D"},
        {"4(D", 5, '1', 0.85f, "4(D"}, {"A-D", 5, '1', 0.85f, "A-D"}, {"A(", 5, '1', 0.85f, "A("},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text, c.gap);
        TarvicChar& mark = chars[1];
        mark.candidates_ = {cand(mark.value_, 0.9f), cand(c.stem, c.score)};
        TarvicResult result = resultOf({std::move(chars)});
        TarvicChar& placed = *std::next(result.blocks_.front().lines_.front().chars_.begin());
        EXPECT_EQ(readStemMarkInWord(placed), std::string(c.text) != c.expected) << c.text << " " << c.score;
        EXPECT_EQ(textOf(result), c.expected) << c.text << " " << c.gap << " " << c.score;
    }
    // The special cases run the rule.
    EXPECT_EQ(specialCasesRead("A(D", {cand('(', 0.9f), cand('1', 0.85f)}), "AID");
}

TEST(SpecialCasePostProcessorTest, AStopStandsInItsBandRoundTheBaseline) {
    // Character height 20: the default band only bounds how far below the
    // baseline a full stop hangs (0.1 x 20 = 2); kStopOnBaseline bounds both
    // sides. A blob over 0.3 x 20 = 6 high is a comma either way.
    const struct {
        int64_t above, height;
        bool anyHeight, onBaseline;
    } cases[] = {
        {0, 6, true, true},    {0, 7, false, false},  {-2, 4, true, true},   {-3, 4, false, false},
        {2, 4, true, true},    {3, 4, true, false},   {10, 4, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isStopNotComma(c.above, c.height, 20.0f), c.anyHeight) << c.above << " " << c.height;
        EXPECT_EQ(isStopNotComma(c.above, c.height, 20.0f, kStopOnBaseline), c.onBaseline)
            << c.above << " " << c.height;
    }
    EXPECT_FLOAT_EQ(kStopOnBaseline.below, 0.1f);
    EXPECT_FLOAT_EQ(kStopOnBaseline.above, 0.1f);
}

TEST(SpecialCasePostProcessorTest, AFaintStopStartingALineIsASpeck) {
    // A full stop scoring under 0.3 and uncertain, first in its line (spaces
    // aside), is dropped outside the zone model.
    const struct {
        const char* name;
        const char* text;  // '.' marks the stop under test
        float score;
        bool certain;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {"first, 0.29", ".ab", 0.29f, false, 15, "ab"},
        {"first, 0.3", ".ab", 0.3f, false, 15, ".ab"},
        {"first, certain", ".ab", 0.29f, true, 15, ".ab"},
        {"after a space", " .ab", 0.29f, false, 15, " ab"},
        {"between letters", "a.b", 0.29f, false, 15, "a.b"},
        {"zone model", ".ab", 0.29f, false, 11, ".ab"},
    };
    SpecialCasePostProcessor special(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        for (TarvicChar& ch : chars) {
            if (ch.value_ != '.') continue;
            ch.box_ = {ch.box_.x, 16, 4, 4};
            ch.score_ = c.score;
            ch.certain_ = c.certain;
            ch.candidates_ = {cand('.', c.score, c.certain)};
        }
        TarvicResult result = resultOf({std::move(chars)});
        TarvicEngineOptions options;
        options.documentType_ = c.type;
        special.process(result, TarvicImageSet(), options, delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
}

TEST(WordPostProcessorTest, MatchLossIsTheMeanLossOfTheChanges) {
    TarvicResult result = resultOf({wordLine("0CR", 0, {cand('O', 0.88f)})});
    TarvicLine& line = result.blocks_.front().lines_.front();
    const UpperFunctor upper;
    const WordMatch u = WordPostProcessor::matchWord(upper, line.chars_.begin(), line.chars_.end());
    EXPECT_TRUE(u.ok);
    EXPECT_EQ(u.changes, 1);
    EXPECT_FLOAT_EQ(u.loss, 0.9f - 0.88f);
    const LowerFunctor lower;
    const WordMatch l = WordPostProcessor::matchWord(lower, line.chars_.begin(), line.chars_.end());
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.loss, 3.4028235e38f);
    const SerialFunctor serial;
    const WordMatch s = WordPostProcessor::matchWord(serial, line.chars_.begin(), line.chars_.end());
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.changes, 0);
    EXPECT_EQ(s.loss, 0.0f);
}

/// Characters 10 wide and 20 high starting at the given x positions.
std::vector<TarvicChar> lineAt(const std::string& text, std::vector<int> xs) {
    std::vector<TarvicChar> chars;
    for (size_t i = 0; i < text.size(); ++i) chars.push_back(makeChar({xs[i], 0, 10, 20}, text[i], 0.9f));
    return chars;
}

TEST(SpacerPostProcessorTest, SpacesGoWhereGapsAreWide) {
    const struct {
        const char* name;
        const char* text;
        std::vector<int> xs;
        const char* expected;
    } cases[] = {
        {"45 apart in a pair", "ab", {0, 55}, "a b"},
        {"39 apart in a pair", "ab", {0, 49}, "ab"},
        {"30 apart among gaps of 5", "abcdef", {0, 15, 30, 70, 85, 100}, "abc def"},
        {"every gap 30", "abcd", {0, 40, 80, 120}, "abcd"},
        // Words of two letters: letter gaps 4-5, word gaps 14-15 (a mean of
        // the window, 8, would hide every word gap).
        {"two-letter words", "abcdef", {0, 14, 38, 53, 78, 92}, "ab cd ef"},
        {"one gap beside the wide one", "abc", {0, 14, 38}, "ab c"},
        {"just twice the median gap", "abcdef", {0, 15, 30, 50, 65, 80}, "abcdef"},
        // gaps 4 4 [11] 9 9: the upper of the middle two (9), not 4, is typical
        {"median of an even count", "abcdef", {0, 14, 28, 49, 68, 87}, "abcdef"},
        {"just over twice the median", "abcdef", {0, 15, 30, 51, 66, 81}, "abc def"},
        {"wide against 1, not over 0.4 of the width", "abcdef", {0, 11, 22, 36, 47, 58}, "abcdef"},
        {"wide against 1, over 0.4 of the width", "abcdef", {0, 11, 22, 37, 48, 59}, "abc def"},
        {"no space before a comma", "abc,d", {0, 15, 30, 70, 85}, "abc,d"},
        // Gaps measured on "TOTAL ... PAID": the last word has only P-A
        // (kerned, 0) and A-I (3) to compare I-D with; the word gaps before
        // are 13, so I-D must pass (3 + 13) / 2 = 8.
        {"few pairs, gap at halfway to the word gaps", "abcdefPAID", {0, 13, 26, 49, 62, 75, 98, 108, 121, 139},
         "abc def PAID"},
        {"few pairs, gap past halfway to the word gaps", "abcdefPAID", {0, 13, 26, 49, 62, 75, 98, 108, 121, 140},
         "abc def PAI D"},
        // A wide window too: a serif capital's round side and the next
        // stem's serif ("Slow Blue Glass": B-l 5 beside letter gaps of 2
        // and 3 after a word gap of 9) must pass (2 + 9) / 2 = 5.
        {"many pairs, gap at halfway to the word gap", "abcdefghij", {0, 12, 24, 43, 58, 70, 82, 95, 107, 120},
         "abc defghij"},
        {"many pairs, gap past halfway to the word gap", "abcdefghij", {0, 12, 24, 43, 59, 71, 83, 96, 108, 121},
         "abc d efghij"},
        // The narrowest word gap so far counts: a receipt's columns stand
        // two spaces apart (gaps 9 and 18 before a gap of 9).
        {"many pairs after a double gap", "abcdefghijkl", {0, 12, 24, 43, 55, 67, 95, 107, 119, 138, 150, 162},
         "abc def ghi jkl"},
    };
    SpacerPostProcessor spacer(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        TarvicResult result = resultOf({lineAt(c.text, c.xs)});
        spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
    TarvicResult result = resultOf({lineAt("ab", {0, 55})});
    spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
    const TarvicChar& space = *std::next(result.blocks_.front().lines_.front().chars_.begin());
    EXPECT_EQ(space.box_, cv::Rect(10, 0, 45, 20));
    EXPECT_EQ(space.score_, 1.0f);
    EXPECT_TRUE(space.certain_);
    EXPECT_EQ(space.line_, &result.blocks_.front().lines_.front());
}

TEST(SpacerPostProcessorTest, AStopSetAgainstItsLetterTakesAWordGapTwiceTheGapBeforeIt) {
    // Letters 10 wide 4 apart, a stop 3 wide `before` after the c and 8 before
    // the next glyph: 8 is twice the typical gap, no more, and makes a word
    // gap only when it is also twice the gap before the stop, and before a
    // capital or a digit.
    const struct {
        int before;
        char next;
        const char* expected;
    } cases[] = {{4, 'D', "abc. DEF"}, {5, 'D', "abc.DEF"}, {0, '4', "abc. 4EF"}, {4, 'd', "abc.dEF"}};
    SpacerPostProcessor spacer(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lineAt("abc", {0, 14, 28});
        const int stop = 38 + c.before;
        chars.push_back(makeChar({stop, 16, 3, 4}, '.', 0.9f));
        const std::string rest = std::string(1, c.next) + "EF";
        for (const TarvicChar& k : lineAt(rest, {stop + 11, stop + 25, stop + 39})) chars.push_back(k);
        TarvicResult result = resultOf({chars});
        spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.before << " " << c.next;
    }
}

TEST(SpacerPostProcessorTest, AnAddressKeepsNoSpaceBesideItsAt) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"ab @cd.ef", "ab@cd.ef"},
        {"ab@ cd.ef", "ab@cd.ef"},
        {"a1 @c2.de.ef", "a1@c2.de.ef"},
        {"ab @ cd.ef", "ab @ cd.ef"},    // spaced on both sides: "2 @ 5.00"
        {"ab @cd", "ab @cd"},            // a handle: no domain after the '@'
        {"ab @cd.5", "ab @cd.5"},        // a price, not a domain
        {"ab @cd. ef", "ab @cd. ef"},    // the full stop ends the word
        {"ab. @cd.ef", "ab. @cd.ef"},    // no letter or digit before the space
        {"ab @-cd.ef", "ab @-cd.ef"},    // nor after the '@'
        {" @cd.ef", " @cd.ef"},
    };
    for (const auto& c : cases) {
        std::vector<int> xs;
        for (size_t i = 0; c.text[i]; ++i) xs.push_back(int(i) * 15);
        TarvicResult result = resultOf({lineAt(c.text, xs)});
        SpacerPostProcessor::joinAddressSpace(result.blocks_.front().lines_.front().chars_);
        EXPECT_EQ(textOf(result), c.expected) << c.text;
    }
    // The wide gap before the '@' takes a space, which the address then
    // loses; a zone line keeps it.
    SpacerPostProcessor spacer(nullptr);
    OcrEngineDelegate delegate;
    TarvicEngineOptions zone;
    zone.documentType_ = kZoneDocumentType;
    const std::vector<int> xs = {0, 15, 65, 80, 95, 110, 125, 140};
    for (const auto& [options, expected] : {std::pair{TarvicEngineOptions(), "ab@cd.ef"}, std::pair{zone, "ab @cd.ef"}}) {
        TarvicResult result = resultOf({lineAt("ab@cd.ef", xs)});
        spacer.process(result, TarvicImageSet(), options, delegate);
        EXPECT_EQ(textOf(result), expected);
    }
}

/// Glyphs 20 high and `width` wide at the given x; a glyph of `narrow` is
/// `narrowWidth` wide at x + `narrowOffset`.
std::vector<TarvicChar> cellLine(const std::string& text, const std::vector<int>& xs, int width, char narrow,
                                 int narrowOffset, int narrowWidth) {
    std::vector<TarvicChar> chars;
    for (size_t i = 0; i < text.size(); ++i) {
        const cv::Rect box =
            text[i] == narrow ? cv::Rect(xs[i] + narrowOffset, 0, narrowWidth, 20) : cv::Rect(xs[i], 0, width, 20);
        chars.push_back(makeChar(box, text[i], 0.9f));
    }
    return chars;
}

int32_t pitchOf(const std::string& text, const std::vector<int>& xs) {
    return SpacerPostProcessor::typicalPitch(resultOf({lineAt(text, xs)}).blocks_.front().lines_.front().chars_);
}

TEST(SpacerPostProcessorTest, AZoneLineTakesASpaceOnlyWhereACharacterIsMissing) {
    // Cells of 14: glyphs 11 wide leave gaps of 3; a narrow 'I' (1 wide, in
    // the middle of its cell) leaves 8 on either side, over twice the gap.
    const auto zoneLine = [](const std::string& text, std::vector<int> xs) { return cellLine(text, xs, 11, 'I', 5, 1); };
    const struct {
        const char* name;
        const char* text;
        std::vector<int> xs;
        const char* other;
        const char* zone;
    } cases[] = {
        {"narrow I", "MARIA<<", {0, 14, 28, 42, 56, 70, 84}, "MAR I A<<", "MARIA<<"},
        // Centres 21 apart, 1.5 pitches: room for a character (gap 10).
        {"one and a half pitches", "ABCDEFG", {0, 14, 28, 42, 63, 77, 91}, "ABCD EFG", "ABCD EFG"},
        {"just under", "ABCDEFG", {0, 14, 28, 42, 62, 76, 90}, "ABCD EFG", "ABCDEFG"},
        {"a character missing", "ABCDEFG", {0, 14, 28, 42, 70, 84, 98}, "ABCD EFG", "ABCD EFG"},
    };
    SpacerPostProcessor spacer(nullptr);
    OcrEngineDelegate delegate;
    TarvicEngineOptions zone;
    zone.documentType_ = kZoneDocumentType;
    for (const auto& c : cases) {
        TarvicResult other = resultOf({zoneLine(c.text, c.xs)});
        spacer.process(other, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(other), c.other) << c.name;
        TarvicResult read = resultOf({zoneLine(c.text, c.xs)});
        spacer.process(read, TarvicImageSet(), zone, delegate);
        EXPECT_EQ(textOf(read), c.zone) << c.name;
    }
    // The pitch is the upper median of the centre steps, spaces aside.
    EXPECT_EQ(pitchOf("ABCDEFG", {0, 14, 28, 42, 63, 77, 91}), 14);
    EXPECT_EQ(pitchOf("AB", {0, 14}), 0);
    EXPECT_EQ(pitchOf("A BC", {0, 12, 20, 40}), 0);
    EXPECT_EQ(pitchOf("A BCD", {0, 12, 20, 40, 51}), 20);
}

TEST(SpacerPostProcessorTest, AMonospaceLineIsToldByItsNarrowGlyphs) {
    // Digits 16 wide at the given x, a comma 2 wide at x + 7: every centre
    // stands at x + 8. Digit gaps of 4 beside comma gaps of 11 take a space
    // after the comma unless the line is set at a fixed pitch.
    const auto line = [](const std::string& text, std::vector<int> xs) { return cellLine(text, xs, 16, ',', 7, 2); };
    const struct {
        const char* name;
        const char* text;
        std::vector<int> xs;
        int32_t pitch;
        const char* spaced;
    } cases[] = {
        // The comma's neighbours 40 apart, two pitches of 20: a whole cell.
        {"monospace", "1234,5678", {0, 20, 40, 60, 80, 100, 120, 140, 160}, 20, "1234,5678"},
        // 36 apart: 1.8 pitches, the least a whole cell spans (2 - 2 x 0.1).
        {"at the cell's bound", "1234,5678", {0, 20, 40, 60, 78, 96, 116, 136, 156}, 20, "1234,5678"},
        {"just under", "1234,5678", {0, 20, 40, 60, 77, 95, 115, 135, 155}, 0, "1234, 5678"},
        // Two of six digit pairs 16 apart: 0.2 of the pitch off, still on it.
        {"steps at the tolerance", "1234,5678", {0, 16, 36, 56, 76, 96, 112, 132, 152}, 20, "1234,5678"},
        // 15 apart is off: 4 of 6 is under 0.9.
        {"uneven steps", "1234,5678", {0, 15, 35, 55, 75, 95, 110, 130, 150}, 0, "1234, 5678"},
        // One of ten 15 apart: 9 of 10 is enough.
        {"one uneven step", "1234,56789012", {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 195, 215, 235}, 20,
         "1234,56789012"},
        // Two of ten: 8 of 10 is too few.
        {"two uneven steps", "1234,56789012", {0, 20, 40, 60, 80, 100, 120, 135, 155, 175, 190, 210, 230}, 0,
         "1234, 56789012"},
        // Five pairs of digits are the least that tell; four are too few.
        {"five pairs", "1234,567", {0, 20, 40, 60, 80, 100, 120, 140}, 20, "1234,567"},
        {"four pairs", "123,456", {0, 20, 40, 60, 80, 100, 120}, 0, "123, 456"},
    };
    SpacerPostProcessor spacer(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        TarvicResult result = resultOf({line(c.text, c.xs)});
        EXPECT_EQ(SpacerPostProcessor::fixedPitch(result.blocks_.front().lines_.front().chars_), c.pitch) << c.name;
        spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.spaced) << c.name;
    }
    // Without a narrow glyph nothing tells a monospace face.
    TarvicResult digits = resultOf({line("12345678", {0, 20, 40, 60, 80, 100, 120, 140})});
    EXPECT_EQ(SpacerPostProcessor::fixedPitch(digits.blocks_.front().lines_.front().chars_), 0);
    // The cell's bounds, 2 +- 2 x 0.1 pitches: a span of 44 (2.2) still
    // counts; one of 35.5 (a '5' 17 wide, centred half a pixel right) is
    // under 1.8 and tells a proportional face.
    TarvicResult widest = resultOf({line("1234,5678", {0, 20, 40, 60, 82, 104, 124, 144, 164})});
    EXPECT_EQ(SpacerPostProcessor::fixedPitch(widest.blocks_.front().lines_.front().chars_), 20);
    TarvicResult halfUnder = resultOf({line("1234,5678", {0, 20, 40, 60, 77, 95, 115, 135, 155})});
    std::next(halfUnder.blocks_.front().lines_.front().chars_.begin(), 5)->box_.width = 17;
    EXPECT_EQ(SpacerPostProcessor::fixedPitch(halfUnder.blocks_.front().lines_.front().chars_), 0);
}

TEST(SpacerPostProcessorTest, AStopSetAgainstTheGlyphBeforeItTellsAProportionalFace) {
    // Glyphs 16 wide on a pitch of 20 (centres at x + 8), "o" and "4" two
    // pitches apart around the stop: a stop 2 wide at x + 7 is centred; at
    // x + 3 it stands 4 (0.2 of the pitch) left of the centre, still a
    // monospace cell; 3 wide at x + 2, 4.5 left (0.225), it is set against
    // the "o" and the gap after it is a word gap. A comma's tail leans left
    // in a monospace cell: it keeps the pitch however far left it stands.
    const struct {
        const char* name;
        char mark;
        int offset, width;
        int32_t pitch;
        const char* spaced;
    } cases[] = {
        {"centred stop", '.', 7, 2, 20, "No.48338"},
        {"stop at the bound", '.', 3, 2, 20, "No.48338"},
        {"stop past it", '.', 2, 3, 0, "No. 48338"},
        {"stop right of the centre", '.', 12, 2, 20, "No.48338"},
        {"comma past it", ',', 2, 3, 20, "No,48338"},
    };
    const std::vector<int> xs = {0, 20, 40, 60, 80, 100, 120, 140};
    SpacerPostProcessor spacer(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        const std::string text = std::string("No") + c.mark + "48338";
        TarvicResult result = resultOf({cellLine(text, xs, 16, c.mark, c.offset, c.width)});
        EXPECT_EQ(SpacerPostProcessor::fixedPitch(result.blocks_.front().lines_.front().chars_), c.pitch) << c.name;
        spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.spaced) << c.name;
    }
}

TEST(SpacerPostProcessorTest, AFontMarginNeedsTheLinesTypeface) {
    // The '4' of font 15 keeps round(0.2 x 12) = 2 empty on its left when
    // at least 0.4 of the line's characters (spaces aside) are guessed in
    // font 15: 4 of 10, or 3 of 7 beside 3 spaces; 3 of 10 and 7 of 18
    // (0.39) are not.
    const struct {
        int32_t font15, others, spaces;
        int32_t gap;
    } cases[] = {{4, 6, 0, 10 - 2}, {3, 7, 0, 10}, {3, 4, 3, 10 - 2}, {7, 11, 0, 10}};
    SpacerPostProcessor spacer(nullptr);
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = {makeChar({0, 0, 12, 20}, 'B', 0.9f), makeChar({22, 0, 12, 20}, '4', 0.9f)};
        chars.back().font_ = 15;
        for (int32_t i = 1; i < c.font15; ++i) {
            chars.push_back(makeChar({50 + 20 * i, 0, 12, 20}, 'A', 0.9f));
            chars.back().font_ = 15;
        }
        for (int32_t i = 1; i < c.others; ++i) chars.push_back(makeChar({300 + 20 * i, 0, 12, 20}, 'C', 0.9f));
        for (int32_t i = 0; i < c.spaces; ++i) chars.push_back(makeChar({600 + 20 * i, 0, 12, 20}, ' ', 1.0f));
        TarvicResult result = resultOf({chars});
        const auto& line = result.blocks_.front().lines_.front().chars_;
        EXPECT_EQ(spacer.gap(line.front(), *std::next(line.begin())), c.gap)
            << c.font15 << " of " << c.font15 + c.others;
    }
}

TEST(SpacerPostProcessorTest, ADigitAsWideAsTheLinesDigitsKeepsNoMarginBesideADigit) {
    // The '4' of font 15 (12 wide, 10 after its left neighbour) keeps
    // round(0.2 x 12) = 2 empty on its left unless the line's digits are at
    // most 12 wide and the neighbour is a digit.
    const struct {
        char left;
        int32_t digitWidth;
        int32_t gap;
    } cases[] = {{'8', 12, 10}, {'8', 11, 10}, {'8', 13, 10 - 2}, {'8', 0, 10 - 2}, {',', 12, 10 - 2}};
    SpacerPostProcessor spacer(nullptr);
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = {makeChar({0, 0, 12, 20}, c.left, 0.9f), makeChar({22, 0, 12, 20}, '4', 0.9f)};
        for (TarvicChar& k : chars) k.font_ = 15;
        TarvicResult result = resultOf({chars});
        const auto& line = result.blocks_.front().lines_.front().chars_;
        EXPECT_EQ(spacer.gap(line.front(), line.back(), c.digitWidth), c.gap) << c.left << " " << c.digitWidth;
    }
}

TEST(SpacerPostProcessorTest, ANarrowOneBetweenALetterAndADigitIsPlacedByTheDigit) {
    // "R18" with digits 12 wide leaving gaps of 2 ('8' to '3'): the '1' (6
    // wide) lacks 6; its gap to the '8' beyond those 2 is its right margin,
    // the rest its left one. Measured, the left margin stays at most half
    // of 6 and the right one at least half.
    const struct {
        const char* name;
        std::string before;  // the glyphs before the one
        char after;
        int oneToEight;  // the box gap
        std::optional<int32_t> left, right;
    } cases[] = {
        {"most of the cell on the right", "R", '8', 2 + 5, 1, 5},
        {"all of it on the right", "R", '8', 2 + 6, 0, 6},
        {"centred: half on either side", "R", '8', 2 + 3, 3, 3},
        {"most of it on the left: half", "R", '8', 2 + 1, 3, 3},
        {"past a space", "R ", '8', 2 + 5, 1, 5},
        {"a letter read for a zero", "O", '8', 2 + 5, std::nullopt, std::nullopt},
        {"a digit before", "5", '8', 2 + 5, std::nullopt, std::nullopt},
        {"a one after", "R", '1', 2 + 5, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars;
        int x = 0;
        for (const char ch : c.before) {
            chars.push_back(makeChar({x, 0, 12, 20}, ch, 0.9f));
            x += 12 + 9;
        }
        chars.push_back(makeChar({x, 0, 6, 20}, '1', 0.9f));
        x += 6 + c.oneToEight;
        chars.push_back(makeChar({x, 0, 12, 20}, c.after, 0.9f));
        chars.push_back(makeChar({x + 14, 0, 12, 20}, '3', 0.9f));
        chars.push_back(makeChar({x + 28, 0, 12, 20}, '0', 0.9f));
        TarvicResult result = resultOf({chars});
        const auto& line = result.blocks_.front().lines_.front().chars_;
        const TarvicChar& one = *std::next(line.begin(), std::ptrdiff_t(c.before.size()));
        ASSERT_EQ(one.value_, '1') << c.name;
        EXPECT_EQ(SpacerPostProcessor::oneCellMargin(one, false, 12), c.left) << c.name;
        EXPECT_EQ(SpacerPostProcessor::oneCellMargin(one, true, 12), c.right) << c.name;
        // Digits narrower than the line's tell nothing.
        EXPECT_EQ(SpacerPostProcessor::oneCellMargin(one, false, 13), std::nullopt) << c.name;
    }
}

TEST(SpacerPostProcessorTest, DigitsAPitchApartTakeNoSpace) {
    // Digits 12 wide every 14 pixels (gaps 2), a footed '1' 9 wide one pixel
    // into its cell: the gap between the two '1's, 5 and more, is over twice
    // the typical gap, yet centres within 1.1 of the digit pitch (twice the
    // pitch: 28) take no space.
    const auto line = [](std::vector<int> xs) { return cellLine("2345611", xs, 12, '1', 1, 9); };
    const struct {
        const char* name;
        int last;  // the last '1''s cell
        const char* spaced;
    } cases[] = {
        {"a pitch apart", 84, "2345611"},
        {"1.07 pitches apart", 85, "2345611"},
        {"1.14 pitches apart", 86, "234561 1"},
    };
    SpacerPostProcessor spacer(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        TarvicResult result = resultOf({line({0, 14, 28, 42, 56, 70, c.last})});
        EXPECT_EQ(SpacerPostProcessor::typicalDigitPitch(result.blocks_.front().lines_.front().chars_), 28) << c.name;
        spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.spaced) << c.name;
    }
    // Letters keep their space; two pairs of digits are too few for a pitch.
    TarvicResult letters = resultOf({cellLine("abcdeff", {0, 14, 28, 42, 56, 70, 84}, 12, 'f', 1, 9)});
    spacer.process(letters, TarvicImageSet(), TarvicEngineOptions(), delegate);
    EXPECT_EQ(textOf(letters), "abcdef f");
    TarvicResult few = resultOf({line({0, 14, 28, 42, 56, 70, 84})});
    auto& chars = few.blocks_.front().lines_.front().chars_;
    chars.erase(chars.begin(), std::next(chars.begin(), 4));
    EXPECT_EQ(SpacerPostProcessor::typicalDigitPitch(chars), 0);
    // Three pairs are enough.
    TarvicResult three = resultOf({line({0, 14, 28, 42, 56, 70, 84})});
    auto& threePairs = three.blocks_.front().lines_.front().chars_;
    threePairs.erase(threePairs.begin(), std::next(threePairs.begin(), 3));
    EXPECT_EQ(SpacerPostProcessor::typicalDigitPitch(threePairs), 28);
}

TEST(SpacerPostProcessorTest, ANarrowOneTouchingANeighbourIsAPieceWithoutACell) {
    // Under a digits-only whitelist the stem of a 'd' cut from its bowl
    // reads '1': a narrow '1' whose box touches a neighbour's stands in no
    // digit-wide cell. Digits 12 wide: a '1' under 8.4 wide is narrow.
    const struct {
        const char* name;
        int oneX, oneWidth;
        bool piece;
    } cases[] = {
        {"touching the glyph before", 12, 4, true},
        {"one column apart", 13, 4, false},
        {"overlapping", 10, 4, true},
        {"touching the glyph after", 20, 4, true},
        {"footed", 12, 9, false},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = {makeChar({0, 0, 12, 20}, '5', 0.9f),
                                         makeChar({c.oneX, 0, c.oneWidth, 20}, '1', 0.9f),
                                         makeChar({24, 0, 12, 20}, '2', 0.9f)};
        if (c.oneX == 20) chars.front().box_.x = -20;  // only the glyph after touches
        TarvicResult result = resultOf({chars});
        const auto& line = result.blocks_.front().lines_.front().chars_;
        const auto pieces = SpacerPostProcessor::narrowPieces(line, 12);
        EXPECT_EQ(pieces.count(&*std::next(line.begin())), c.piece ? 1u : 0u) << c.name;
        EXPECT_TRUE(SpacerPostProcessor::narrowPieces(line, 0).empty()) << c.name;
    }
    // A space beside the '1' is no neighbour.
    TarvicResult spaced = resultOf({{makeChar({0, 0, 12, 20}, ' ', 1.0f), makeChar({12, 0, 4, 20}, '1', 0.9f),
                                     makeChar({30, 0, 12, 20}, '2', 0.9f)}});
    EXPECT_TRUE(SpacerPostProcessor::narrowPieces(spaced.blocks_.front().lines_.front().chars_, 12).empty());

    // "Paid 2345" read as digits: the stem '1' of the 'd' touches its bowl
    // ('5') and stands 10 columns before the date, whose digits leave gaps
    // of 3. Half the width the stem lacks (4) taken as its margin leaves 6,
    // not over twice 3: the word gap was lost.
    SpacerPostProcessor spacer(nullptr);
    OcrEngineDelegate delegate;
    for (const int bowlWidth : {12, 11}) {
        TarvicResult result = resultOf({{makeChar({0, 0, bowlWidth, 20}, '5', 0.9f), makeChar({12, 0, 4, 20}, '1', 0.9f),
                                         makeChar({26, 0, 12, 20}, '2', 0.9f), makeChar({41, 0, 12, 20}, '3', 0.9f),
                                         makeChar({56, 0, 12, 20}, '4', 0.9f), makeChar({71, 0, 12, 20}, '5', 0.9f)}});
        spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), bowlWidth == 12 ? "51 2345" : "512345") << bowlWidth;
    }
}

TEST(SpacerPostProcessorTest, AMarkBetweenDigitsUnder1Point7PitchesApartTakesNoSpace) {
    // A digit 12 wide at column 0, a mark 3 wide at 14, then the digits
    // "1234" every 14 pixels (digit pitch 28, twice the centres' distance)
    // from column `x`: the gap after the mark, 6 and more, is over twice the
    // gaps around, yet the mark keeps no space when the digits beside it
    // stand at most 1.7 pitches apart (2x against 47.6).
    const struct {
        char before, mark;
        int x;
        const char* spaced;
    } cases[] = {
        {'5', ',', 23, "5,1234"},
        {'5', ',', 24, "5, 1234"},
        {'5', '.', 23, "5.1234"},
        {'a', ',', 23, "a, 1234"},
        {'5', ':', 23, "5: 1234"},
    };
    SpacerPostProcessor spacer(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = {makeChar({0, 0, 12, 20}, c.before, 0.9f),
                                         makeChar({14, 14, 3, 6}, c.mark, 0.9f)};
        for (int i = 0; i < 4; ++i) chars.push_back(makeChar({c.x + 14 * i, 0, 12, 20}, '1' + i, 0.9f));
        TarvicResult result = resultOf({std::move(chars)});
        spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.spaced) << c.before << c.mark << " " << c.x;
    }
}

TEST(SpacerPostProcessorTest, StemsReadAsOnesCountAsDigitsOfThePitch) {
    // The line of DigitsAPitchApartTakeNoSpace, its two last ones read 'I'
    // and 'l' (0.9) with '1' candidates `below` under their reading: within
    // 0.05 they are digits a pitch apart and take no space (0.049 and 0.051
    // for a step either side).
    const struct {
        char first, second;
        float below;
        const char* spaced;
    } cases[] = {
        {'I', 'l', 0.049f, "23456Il"},
        {'I', 'l', 0.051f, "23456I l"},
        {'|', '1', 0.0f, "23456|1"},
        {'i', 'l', 0.0f, "23456i l"},  // no stem of a one
    };
    SpacerPostProcessor spacer(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = cellLine("2345611", {0, 14, 28, 42, 56, 70, 84}, 12, '1', 1, 9);
        for (size_t i : {size_t(5), size_t(6)}) {
            TarvicChar& stem = chars[i];
            stem.value_ = i == 5 ? c.first : c.second;
            stem.candidates_ = {cand(stem.value_, 0.9f), cand('1', 0.9f - c.below)};
        }
        TarvicResult result = resultOf({std::move(chars)});
        spacer.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.spaced) << c.first << c.second << " " << c.below;
    }
}

TEST(SpacerPostProcessorTest, GapLessTheGlyphMargins) {
    SpacerPostProcessor spacer(nullptr);
    TarvicChar left = makeChar({0, 0, 10, 20}, 'a', 0.9f);
    TarvicChar micrOne = makeChar({18, 0, 12, 20}, '1', 0.9f);
    micrOne.font_ = 74;
    EXPECT_EQ(spacer.gap(left, micrOne), 0);  // 8 - round(9)
    micrOne.box_.x = 30;
    EXPECT_EQ(spacer.gap(left, micrOne), 11);
    TarvicChar dot = makeChar({0, 0, 3, 3}, '.', 0.9f);
    EXPECT_EQ(spacer.gap(dot, micrOne), 27 - 2 - 9);  // round(1.5) = 2
    EXPECT_EQ(spacer.gap(left, makeChar({5, 0, 10, 20}, 'b', 0.9f)), 0);  // overlapping
    // A '1' at least 0.7 of the line's digit width has a foot and no empty
    // margin; a narrower one keeps the slack of its font (0.4 on its right,
    // 0.3 on its left for font 3) or half the width it lacks, the larger.
    const struct {
        int oneWidth;
        int digitWidth;
        int gapAfter;
        int gapBefore;
    } ones[] = {
        {7, 10, 11, 11},  // 7 >= 7: footed
        {7, 11, 11 - 3, 11 - 2},  // 7 < 7.7: round(2.8), round(2.1)
        {7, 0, 11 - 3, 11 - 2},  // no other digits: the table holds
        {12, 12, 11, 11},
        {6, 14, 11 - 4, 11 - 4},  // (14 - 6) / 2 over round(2.4), round(1.8)
        {6, 9, 11 - 2, 11 - 2},  // (9 - 6) / 2 = 1 under round(2.4), round(1.8)
    };
    for (const auto& c : ones) {
        TarvicChar one = makeChar({0, 0, c.oneWidth, 20}, '1', 0.9f);
        one.font_ = 3;
        const TarvicChar after = makeChar({c.oneWidth + 11, 0, 10, 20}, '2', 0.9f);
        EXPECT_EQ(spacer.gap(one, after, c.digitWidth), c.gapAfter) << c.oneWidth << "/" << c.digitWidth;
        TarvicChar before = makeChar({0, 0, 10, 20}, '2', 0.9f);
        one.box_.x = 21;
        EXPECT_EQ(spacer.gap(before, one, c.digitWidth), c.gapBefore) << c.oneWidth << "/" << c.digitWidth;
    }
}

}  // namespace
}  // namespace ocr
