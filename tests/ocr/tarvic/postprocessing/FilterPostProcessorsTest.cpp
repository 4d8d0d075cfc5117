// The candidate, character, cut-off line, line height and noise filters.

#include <gtest/gtest.h>
#include <vector>

#include "ocr/tarvic/postprocessing/CandidateFilterPostProcessor.h"
#include "ocr/tarvic/postprocessing/CharFilterPostProcessor.h"
#include "ocr/tarvic/postprocessing/CutoffLineFilterPostProcessor.h"
#include "ocr/tarvic/postprocessing/LineHeightFilterPostProcessor.h"
#include "ocr/tarvic/postprocessing/NoisePostProcessor.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

TEST(CandidateFilterTest, TenOrMoreCandidatesKeepTheBestOfEachCodeInCodeOrder) {
    // Nine candidates stay as they are, duplicates included.
    TarvicChar nine = makeChar({0, 0, 10, 20}, 'a', 0.9f);
    for (int i = 0; i < 9; ++i) nine.candidates_.push_back(cand(i % 2 ? 'b' : 'a', 0.1f * float(i)));
    CandidateFilterPostProcessor::filterChar(nine);
    EXPECT_EQ(nine.candidates_.size(), 9u);

    // Ten, of which three share 'x': the best-scored 'x' (the earliest of two
    // equal ones) is kept, the list is sorted by code, the class stays.
    TarvicChar ten = makeChar({0, 0, 10, 20}, 'x', 0.99f);
    const int32_t codes[] = {'x', 'd', 'x', 'c', 'x', 'h', 'g', 'f', 'e', 'b'};
    const float scores[] = {0.5f, 0.1f, 0.7f, 0.2f, 0.7f, 0.3f, 0.4f, 0.6f, 0.8f, 0.9f};
    for (int i = 0; i < 10; ++i) ten.candidates_.push_back(cand(codes[i], scores[i], i != 2, i));
    CandidateFilterPostProcessor::filterChar(ten);
    ASSERT_EQ(ten.candidates_.size(), 8u);
    std::string order;
    for (const TarvicCandidate& c : ten.candidates_) order += char(c.value);
    EXPECT_EQ(order, "bcdefghx");
    EXPECT_EQ(ten.candidates_.back().score, 0.7f);
    EXPECT_EQ(ten.candidates_.back().status, 2);  // the first of the two 0.7
    EXPECT_EQ(ten.value_, 'x');
    EXPECT_EQ(ten.score_, 0.99f);
}

struct CharFilterCase {
    const char* name;
    int w, h;
    int32_t value;
    bool certain;
    int32_t status;  // of the candidate that matches the class
    uint8_t minimal;
    bool deleted;
};

TEST(CharFilterTest, RulesDecideInOrder) {
    const CharFilterCase cases[] = {
        {"capital 9 high", 8, 9, 'A', true, 2, 0, true},
        {"capital 10 high", 8, 10, 'A', true, 2, 0, false},
        {"digit 9 high", 8, 9, '7', true, 2, 0, true},
        {"small letter 9 high", 8, 9, 'a', true, 2, 0, false},
        {"full stop 1 high under any minimum", 2, 2, '.', true, 2, 200, false},
        {"letter under the minimum", 8, 12, 'a', true, 2, 13, true},
        {"uncertain full stop 1 high", 2, 1, '.', false, 2, 0, true},
        {"certain full stop 1 high", 2, 1, '.', true, 2, 0, false},
        {"lowered by the case step, 4 wide", 4, 20, 'a', true, 1, 0, true},
        {"status 2, 4 wide", 4, 20, 'a', true, 2, 0, false},
        {"higher than the maximum", 10, 256, 'a', true, 2, 0, true},
    };
    for (const CharFilterCase& c : cases) {
        TarvicEngineOptions options;
        options.minimalCharHeight_ = c.minimal;
        const TarvicChar ch = makeChar({0, 0, c.w, c.h}, c.value, 0.8f, {cand(c.value, 0.8f, true, c.status)}, c.certain);
        EXPECT_EQ(CharFilterPostProcessor::shouldDelete(ch, options), c.deleted) << c.name;
    }
    TarvicEngineOptions low;
    low.maximalCharHeight_ = 30;
    EXPECT_TRUE(CharFilterPostProcessor::shouldDelete(makeChar({0, 0, 10, 31}, 'a', 0.8f), low));
    EXPECT_FALSE(CharFilterPostProcessor::shouldDelete(makeChar({0, 0, 10, 30}, 'a', 0.8f), low));
}

TEST(CharFilterTest, TheZonesFillerStandsAgainstItsLine) {
    // Capitals 50 high (the upper median of 48, 50, 52; the filler and white
    // space do not count) under a minimal character height of 40: the zone
    // model's '<' stays from 30 high (0.6 of 50) and goes below.
    const struct {
        int h;
        int32_t value;
        uint8_t documentType;
        bool deleted;
    } cases[] = {
        {30, '<', kZoneDocumentType, false}, {29, '<', kZoneDocumentType, true}, {39, '<', 15, true},
        {30, 'A', kZoneDocumentType, true},  {40, '<', 15, false},
    };
    for (const auto& c : cases) {
        TarvicResult result =
            resultOf({{makeChar({0, 0, 30, 48}, 'A', 0.9f), makeChar({40, 0, 30, 50}, 'B', 0.9f),
                       makeChar({80, 10, 20, 12}, '<', 0.9f), makeChar({110, 0, 30, 52}, 'C', 0.9f),
                       makeChar({150, 0, 10, 20}, ' ', 0.9f), makeChar({170, 10, 30, c.h}, c.value, 0.9f)}});
        TarvicEngineOptions options;
        options.minimalCharHeight_ = 40;
        options.documentType_ = c.documentType;
        const TarvicChar& last = result.blocks_.front().lines_.front().chars_.back();
        EXPECT_EQ(CharFilterPostProcessor::shouldDelete(last, options), c.deleted)
            << char(c.value) << " " << c.h << " type " << int(c.documentType);
    }
    // Alone in its line it has nothing to stand against.
    TarvicResult alone = resultOf({{makeChar({0, 0, 30, 30}, '<', 0.9f)}});
    TarvicEngineOptions zone;
    zone.minimalCharHeight_ = 40;
    zone.documentType_ = kZoneDocumentType;
    EXPECT_TRUE(CharFilterPostProcessor::shouldDelete(alone.blocks_.front().lines_.front().chars_.front(), zone));
}

TEST(CharFilterTest, AThinHyphenBetweenDigitsStays) {
    // An uncertain mark one pixel high between `before` and '5': a hyphen at
    // least 3 times as wide as high stays between two digits, else it goes.
    const struct {
        const char* name;
        char before;
        int32_t value;
        int w;
        bool deleted;
    } cases[] = {
        {"3 wide", '0', '-', 3, false},
        {"2 wide", '0', '-', 2, true},
        {"after a letter", 'O', '-', 6, true},
        {"a low line", '0', '_', 6, true},
    };
    for (const auto& c : cases) {
        TarvicResult result = resultOf({{makeChar({0, 0, 10, 20}, c.before, 0.9f), makeChar({12, 10, c.w, 1}, c.value, 0.8f),
                                         makeChar({20, 0, 10, 20}, '5', 0.9f)}});
        TarvicChar& mark = *std::next(result.blocks_.front().lines_.front().chars_.begin());
        mark.certain_ = false;
        EXPECT_EQ(CharFilterPostProcessor::shouldDelete(mark, TarvicEngineOptions()), c.deleted) << c.name;
    }
    // At the line's end there is no digit after it.
    TarvicResult last = resultOf({{makeChar({0, 0, 10, 20}, '0', 0.9f), makeChar({12, 10, 6, 1}, '-', 0.8f)}});
    TarvicChar& end = last.blocks_.front().lines_.front().chars_.back();
    end.certain_ = false;
    EXPECT_TRUE(CharFilterPostProcessor::shouldDelete(end, TarvicEngineOptions()));
}

TEST(CharFilterTest, AnUnsureStemBetweenLettersNoTallerStays) {
    // A stem 2 wide and 19 high read unsure (its own candidate of status 1)
    // between `before` and `after`, 17 high and `taller` high.
    const struct {
        const char* name;
        int32_t value;
        char before, after;
        int32_t taller;
        bool deleted;
    } cases[] = {
        {"l between letters", 'l', 'a', 'E', 17, false},
        {"I between letters", 'I', 'a', 'E', 17, false},
        {"a neighbour as high", 'l', 'a', 'E', 19, false},
        {"a neighbour a tenth taller", 'l', 'a', 'E', 20, false},
        {"a neighbour taller", 'l', 'a', 'E', 21, true},
        {"before a digit", 'l', 'a', '5', 17, true},
        {"before a full stop", 'l', 'a', '.', 17, false},
        {"between marks", 'l', ',', '.', 17, true},
        {"read as a mark", '!', 'a', 'E', 17, true},
    };
    for (const auto& c : cases) {
        TarvicResult result = resultOf({{makeChar({0, 2, 10, 17}, c.before, 0.9f),
                                         makeChar({12, 0, 2, 19}, c.value, 0.86f, {cand(c.value, 0.86f, false, 1)}, false),
                                         makeChar({16, 19 - c.taller, 10, c.taller}, c.after, 0.9f)}});
        const TarvicChar& stem = *std::next(result.blocks_.front().lines_.front().chars_.begin());
        EXPECT_EQ(CharFilterPostProcessor::shouldDelete(stem, TarvicEngineOptions()), c.deleted) << c.name;
    }
    // A stem read i stays with its dot standing apart (`blank` rows under
    // a dot of 2), not without: a bar read i is no glyph of that width.
    for (const int32_t blank : {2, 0}) {
        TarvicResult result = resultOf({{makeChar({0, 2, 10, 17}, 'a', 0.9f),
                                         makeChar({12, 0, 2, 19}, 'i', 0.86f, {cand('i', 0.86f, false, 1)}, false),
                                         makeChar({16, 2, 10, 17}, 'n', 0.9f)}});
        TarvicChar& i = *std::next(result.blocks_.front().lines_.front().chars_.begin());
        for (int32_t row = 0; row < 19; ++row) {
            if (row < 2 || row >= 2 + blank) i.shape_->runs_.push_back({12, 13, row});
        }
        EXPECT_EQ(CharFilterPostProcessor::shouldDelete(i, TarvicEngineOptions()), blank == 0) << blank;
    }
    // At the line's end it has no letter after it.
    TarvicResult last = resultOf({{makeChar({0, 2, 10, 17}, 'a', 0.9f),
                                   makeChar({12, 0, 2, 19}, 'l', 0.86f, {cand('l', 0.86f, false, 1)}, false)}});
    EXPECT_TRUE(CharFilterPostProcessor::shouldDelete(last.blocks_.front().lines_.front().chars_.back(), TarvicEngineOptions()));
}

TEST(CharFilterTest, EmptiedLinesAndBlocksDisappear) {
    TarvicResult result = resultOf({lettersLine("ab"), {makeChar({0, 40, 8, 9}, 'A', 0.9f)}});
    CharFilterPostProcessor filter(nullptr);
    OcrEngineDelegate delegate;
    filter.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
    EXPECT_EQ(textOf(result), "ab");
    EXPECT_EQ(result.box_, cv::Rect(0, 0, 25, 20));
}

TEST(CharFilterTest, ALowMarkBetweenDigitsIsTheNumbersMark) {
    // Digits 10 x 20 on the baseline y = 30; a mark the case step found no
    // fitting candidate for (status 1), which the filter deletes, stands
    // between them: low enough, small enough, twice as high as wide and
    // reaching below the baseline, it is a comma.
    const struct {
        const char* name;
        cv::Rect mark;
        const char* left;
        const char* text;
    } cases[] = {
        {"below the baseline", {22, 29, 2, 5}, "1", "1,2"},
        {"ending on it", {22, 27, 2, 3}, "1", "12"},
        {"its top a quarter of the height up", {22, 25, 2, 6}, "1", "1,2"},
        {"higher", {22, 24, 2, 7}, "1", "12"},
        {"half the digits' height", {22, 26, 2, 10}, "1", "1,2"},
        {"taller", {22, 26, 2, 11}, "1", "12"},
        {"twice as high as wide", {21, 28, 3, 6}, "1", "1,2"},
        {"less", {21, 28, 3, 5}, "1", "12"},
        {"after a letter", {22, 29, 2, 5}, "a", "a2"},
    };
    CharFilterPostProcessor filter(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        TarvicResult result = resultOf({{makeChar({10, 10, 10, 20}, c.left[0], 0.9f),
                                         makeChar(c.mark, '/', 0.68f, {cand('/', 0.68f, false, 1)}, false),
                                         makeChar({26, 10, 10, 20}, '2', 0.9f)}});
        filter.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.text) << c.name;
    }
    // Not in a zone, whose model has no comma.
    TarvicEngineOptions zone;
    zone.documentType_ = kZoneDocumentType;
    TarvicResult result = resultOf({{makeChar({10, 10, 10, 20}, '1', 0.9f),
                                     makeChar({22, 29, 2, 5}, '/', 0.68f, {cand('/', 0.68f, false, 1)}, false),
                                     makeChar({26, 10, 10, 20}, '2', 0.9f)}});
    filter.process(result, TarvicImageSet(), zone, delegate);
    EXPECT_EQ(textOf(result), "12");
    // Nor under a whitelist without it (a date's digits and separators);
    // with it, it is.
    for (const bool withComma : {false, true}) {
        TarvicEngineOptions digits;
        for (const char16_t k : std::u16string(u"0123456789./-")) digits.whitelist_.insert({k, kAnyFont});
        if (withComma) digits.whitelist_.insert({u',', kAnyFont});
        TarvicResult read = resultOf({{makeChar({10, 10, 10, 20}, '1', 0.9f),
                                       makeChar({22, 29, 2, 5}, '/', 0.68f, {cand('/', 0.68f, false, 1)}, false),
                                       makeChar({26, 10, 10, 20}, '2', 0.9f)}});
        filter.process(read, TarvicImageSet(), digits, delegate);
        EXPECT_EQ(textOf(read), withComma ? "1,2" : "12");
    }
}

TEST(CharFilterTest, ABlobFloatingBetweenDigitsIsAHyphen) {
    // Digits 10 wide and 20 high from y = 10 to the baseline y = 30 (or 16
    // high, to y = 26); a blob read '.' with a hyphen candidate, both out of
    // place (status 1), which the filter deletes, stands between them. At
    // least as wide as high and a quarter of the digits' height wide (5 of
    // 20), its bottom above y = 26 and its top below y = 14 (a fifth of the
    // height in from either), it is a hyphen.
    const std::vector<std::pair<char, float>> both = {{'.', 0.65f}, {'-', 0.47f}};
    const struct {
        const char* name;
        cv::Rect mark;
        const char* left;
        std::vector<std::pair<char, float>> candidates;
        const char* text;
        int32_t height;
    } cases[] = {
        {"in the middle", {21, 18, 5, 4}, "1", both, "1-2", 20},
        {"a fifth of the height wide", {21, 18, 4, 4}, "1", both, "12", 20},
        {"its bottom 5 above the baseline", {21, 21, 5, 4}, "1", both, "1-2", 20},
        {"4 above", {21, 22, 5, 4}, "1", both, "12", 20},
        {"its top 5 below the digits' top", {21, 15, 5, 4}, "1", both, "1-2", 20},
        {"4 below", {21, 14, 5, 4}, "1", both, "12", 20},
        {"as wide as high beside digits of 16", {21, 15, 4, 4}, "1", both, "1-2", 16},
        {"higher than wide", {21, 15, 4, 5}, "1", both, "12", 16},
        {"without a hyphen candidate", {21, 18, 5, 4}, "1", {{'.', 0.65f}}, "12", 20},
        {"after a letter", {21, 18, 5, 4}, "a", both, "a2", 20},
    };
    CharFilterPostProcessor filter(nullptr);
    OcrEngineDelegate delegate;
    const auto line = [](const cv::Rect& mark, char left, const std::vector<std::pair<char, float>>& candidates,
                         int32_t height) {
        std::vector<TarvicCandidate> marks;
        for (const auto& [code, score] : candidates) marks.push_back(cand(code, score, false, 1));
        return resultOf({{makeChar({10, 10, 10, height}, left, 0.9f), makeChar(mark, '.', 0.65f, marks, false),
                          makeChar({26, 10, 10, height}, '2', 0.9f)}});
    };
    for (const auto& c : cases) {
        TarvicResult result = line(c.mark, c.left[0], c.candidates, c.height);
        filter.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.text) << c.name;
    }
    // Not in a zone, nor under a whitelist without the hyphen.
    TarvicEngineOptions zone;
    zone.documentType_ = kZoneDocumentType;
    TarvicEngineOptions digits;
    for (const char16_t k : std::u16string(u"0123456789.")) digits.whitelist_.insert({k, kAnyFont});
    for (const TarvicEngineOptions& options : {zone, digits}) {
        TarvicResult result = line({21, 18, 5, 4}, '1', both, 20);
        filter.process(result, TarvicImageSet(), options, delegate);
        EXPECT_EQ(textOf(result).find('-'), std::string::npos) << textOf(result);
    }
}

TEST(CharFilterTest, AStopBetweenLettersStays) {
    // Letters 10 wide on the baseline y = 40: `left` 20 high, an o 20 high
    // (or a p hanging 6 below); between them a mark the case step found out
    // of place (status 1), which the filter deletes, unless it rests on the
    // letters' baseline small enough to be their full stop.
    const struct {
        const char* name;
        cv::Rect mark;
        int32_t value;
        const char* letters;
        const char* text;
    } cases[] = {
        {"a stop on the baseline", {12, 37, 4, 3}, '.', "ho", "h.o"},
        {"read as a hyphen", {12, 37, 4, 3}, '-', "ho", "h.o"},
        {"read as a comma", {12, 37, 4, 3}, ',', "ho", "h.o"},
        {"read as a star", {12, 37, 4, 3}, '*', "ho", "ho"},
        {"0.3 of the letters' height high", {12, 34, 4, 6}, '.', "ho", "h.o"},
        {"higher", {12, 33, 4, 7}, '.', "ho", "ho"},
        {"0.5 of it wide", {11, 37, 10, 3}, '.', "ho", "h.o"},
        {"wider", {11, 37, 11, 3}, '.', "ho", "ho"},
        {"its bottom 3 rows above the baseline", {12, 34, 4, 3}, '.', "ho", "h.o"},
        {"4 rows above", {12, 33, 4, 3}, '.', "ho", "ho"},
        {"3 rows below", {12, 40, 4, 3}, '.', "ho", "h.o"},
        {"4 rows below", {12, 41, 4, 3}, '.', "ho", "ho"},
        {"one row high: a speck", {12, 39, 4, 1}, '.', "ho", "ho"},
        {"one column wide", {12, 37, 1, 3}, '.', "ho", "ho"},
        // A descender does not lower the baseline; the shorter letter
        // measures the mark.
        {"beside a descender", {12, 37, 4, 3}, '.', "hp", "h.p"},
        {"after a digit", {12, 37, 4, 3}, '.', "3o", "3o"},
        {"before a digit", {12, 37, 4, 3}, '.', "h3", "h3"},
    };
    CharFilterPostProcessor filter(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        const char right = c.letters[1];
        TarvicResult result = resultOf(
            {{makeChar({0, 20, 10, 20}, c.letters[0], 0.9f),
              makeChar(c.mark, c.value, 0.7f, {cand(c.value, 0.7f, false, 1)}, false),
              makeChar({24, 20, 10, right == 'p' ? 26 : 20}, right, 0.9f)}});
        filter.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.text) << c.name;
    }
    // Letters 40 high: the mark may rest 6 rows (0.15 of them) above their
    // baseline, not 7.
    for (const auto& [bottom, text] : {std::pair{34, "h.o"}, std::pair{33, "ho"}}) {
        TarvicResult result = resultOf({{makeChar({0, 0, 10, 40}, 'h', 0.9f),
                                         makeChar({12, bottom - 3, 4, 3}, '.', 0.7f, {cand('.', 0.7f, false, 1)}, false),
                                         makeChar({24, 0, 10, 40}, 'o', 0.9f)}});
        filter.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), text) << bottom;
    }
    // Not in a zone, nor under a whitelist without the full stop.
    TarvicEngineOptions zone;
    zone.documentType_ = kZoneDocumentType;
    TarvicEngineOptions letters;
    for (const char16_t k : std::u16string(u"ho")) letters.whitelist_.insert({k, kAnyFont});
    for (const TarvicEngineOptions& options : {zone, letters}) {
        TarvicResult result = resultOf({{makeChar({0, 20, 10, 20}, 'h', 0.9f),
                                         makeChar({12, 37, 4, 3}, '-', 0.7f, {cand('-', 0.7f, false, 1)}, false),
                                         makeChar({24, 20, 10, 20}, 'o', 0.9f)}});
        filter.process(result, TarvicImageSet(), options, delegate);
        EXPECT_EQ(textOf(result), "ho");
    }
}

TEST(CharFilterTest, AStopFloatingOrTouchingTheNextWordGoes) {
    // Glyphs 20 wide and 48 high on the baseline y = 48, the second 20
    // columns after the first; between them a mark read '.', sure of itself
    // or found out of place by the case step (status 1).
    const struct {
        const char* name;
        cv::Rect mark;
        bool sure;
        const char* glyphs;
        const char* text;
    } cases[] = {
        {"a stop on the baseline", {24, 44, 4, 4}, true, "ho", "h.o"},
        {"a speck in the middle of the line", {28, 20, 4, 4}, true, "ho", "ho"},
        {"between digit and letter", {28, 20, 4, 4}, true, "5P", "5P"},
        {"its bottom a quarter of the height up", {28, 32, 4, 4}, true, "ho", "h.o"},
        {"a row higher", {28, 31, 4, 4}, true, "ho", "ho"},
        {"0.125 of the height wide and high", {27, 29, 6, 6}, true, "ho", "ho"},
        {"a column wider", {27, 29, 7, 6}, true, "ho", "h.o"},
        {"a row higher still", {27, 28, 6, 7}, true, "ho", "h.o"},
        {"after a hyphen", {28, 20, 4, 4}, true, "-o", "-.o"},
        // A piece of the next glyph's foot a word's gap after the first.
        {"a quarter of the height after, touching", {32, 44, 8, 4}, true, "ho", "ho"},
        {"before a digit", {32, 44, 8, 4}, true, "h4", "h.4"},
        {"after a digit", {32, 44, 8, 4}, true, "1o", "1.o"},
        {"a column nearer", {31, 44, 9, 4}, true, "ho", "h.o"},
        {"a column short of the next", {32, 44, 7, 4}, true, "ho", "h.o"},
        {"out of place, touching", {32, 44, 8, 4}, false, "ho", "ho"},
        {"out of place, a column nearer", {31, 44, 9, 4}, false, "ho", "h.o"},
    };
    CharFilterPostProcessor filter(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        const TarvicChar mark = c.sure ? makeChar(c.mark, '.', 0.9f, {cand('.', 0.9f)})
                                       : makeChar(c.mark, '.', 0.7f, {cand('.', 0.7f, false, 1)}, false);
        TarvicResult result = resultOf({{makeChar({0, 0, 20, 48}, c.glyphs[0], 0.9f), mark,
                                         makeChar({40, 0, 20, 48}, c.glyphs[1], 0.9f)}});
        filter.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.text) << c.name;
    }
}

TEST(CharFilterTest, AFrameAroundGlyphsGoes) {
    // The edge of a dark band read as one '_' whose box holds the band's
    // text, a line of its own: it goes when it holds two letters or digits,
    // not one, nor marks; letters merely touching its box stay outside it.
    const struct {
        const char* name;
        std::vector<TarvicChar> inside;
        const char* text;
    } cases[] = {
        {"two letters", {makeChar({40, 30, 10, 20}, 'a', 0.9f), makeChar({55, 30, 10, 20}, '7', 0.9f)}, "a7"},
        {"one letter", {makeChar({40, 30, 10, 20}, 'a', 0.9f)}, "_|a"},
        {"marks", {makeChar({40, 45, 3, 3}, '.', 0.9f), makeChar({55, 45, 3, 3}, ',', 0.9f)}, "_|.,"},
        {"one sticking out", {makeChar({40, 30, 10, 20}, 'a', 0.9f), makeChar({195, 30, 10, 20}, 'b', 0.9f)}, "_|ab"},
    };
    CharFilterPostProcessor filter(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        TarvicResult result = resultOf({{makeChar({10, 10, 190, 60}, '_', 0.9f)}, c.inside});
        filter.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.text) << c.name;
    }
    // Glyphs of its own line are no frame's: a blurred zone line's wide T
    // holds the boxes of the glyphs on either side.
    TarvicResult zone = resultOf({{makeChar({10, 10, 6, 20}, 'I', 0.9f), makeChar({0, 8, 30, 24}, 'T', 0.9f),
                                   makeChar({20, 10, 6, 20}, 'I', 0.9f)}});
    filter.process(zone, TarvicImageSet(), TarvicEngineOptions(), delegate);
    EXPECT_EQ(textOf(zone), "ITI");
}

TEST(CharFilterTest, ALoneRuleBesideGlyphsGoes) {
    // The side of a dark band, a line of its own beside a line of letters 20
    // high: it goes when at least 8 times as high as wide and twice the
    // letters' height, and when nothing else stands in its line.
    const struct {
        const char* name;
        std::vector<TarvicChar> rule;
        const char* text;
    } cases[] = {
        {"a rule", {makeChar({0, 0, 5, 40}, 'l', 0.9f)}, "ab"},
        {"too wide", {makeChar({0, 0, 6, 45}, 'l', 0.9f)}, "l|ab"},
        {"too low", {makeChar({0, 0, 4, 39}, 'l', 0.9f)}, "l|ab"},
        {"beside a space", {makeChar({0, 0, 5, 40}, 'l', 0.9f), makeChar({5, 0, 10, 40}, ' ', 1.0f)}, " |ab"},
        {"beside a letter", {makeChar({0, 0, 5, 40}, 'l', 0.9f), makeChar({10, 0, 20, 40}, 'B', 0.9f)}, "lB|ab"},
    };
    CharFilterPostProcessor filter(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        TarvicResult result = resultOf({c.rule, {makeChar({100, 10, 10, 20}, 'a', 0.9f),
                                                 makeChar({115, 10, 10, 20}, 'b', 0.9f)}});
        filter.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.text) << c.name;
    }
    // Without letters in other lines there is nothing to measure it by.
    TarvicResult alone = resultOf({{makeChar({0, 0, 5, 40}, 'l', 0.9f)}});
    filter.process(alone, TarvicImageSet(), TarvicEngineOptions(), delegate);
    EXPECT_EQ(textOf(alone), "l");
}

/// A character whose shape has `count` runs of `length` pixels starting in
/// column `first` on rows `row0` onwards.
TarvicChar cutChar(cv::Rect box, int count, int first, int length, int row0) {
    TarvicChar c = makeChar(box, 'A', 0.9f);
    for (int i = 0; i < count; ++i) c.shape_->runs_.push_back({first, first + length - 1, row0 + i});
    return c;
}

TEST(CutoffLineFilterTest, HorizontalPassCountsRunsAtTheSideBorders) {
    TarvicImageSet images;
    images.image_ = cv::Mat(100, 200, CV_8UC1);
    CutoffLineFilterPostProcessor filter(nullptr);
    OcrEngineDelegate delegate;
    TarvicEngineOptions options;
    // 11 runs in column 0: deleted whatever the height; 3 runs on a box 40
    // high stay (3/40 is not above 0.1); 5 on 40 go (0.125).
    TarvicResult result = resultOf({{cutChar({0, 10, 10, 200}, 11, 0, 3, 10), cutChar({20, 10, 10, 20}, 0, 0, 1, 0)},
                                    {cutChar({0, 50, 10, 40}, 3, 0, 3, 50), cutChar({20, 50, 10, 40}, 0, 0, 1, 0)},
                                    {cutChar({190, 50, 10, 40}, 5, 190, 10, 50), cutChar({20, 50, 10, 40}, 0, 0, 1, 0)}});
    filter.process(result, images, options, delegate);
    std::vector<size_t> counts;
    for (const TarvicLine& line : result.blocks_.front().lines_) counts.push_back(line.chars_.size());
    EXPECT_EQ(counts, (std::vector<size_t>{1, 2, 1}));
}

TEST(CutoffLineFilterTest, VerticalPassNeedsMoreThanAThirdOfTheLine) {
    TarvicImageSet images;
    images.image_ = cv::Mat(100, 200, CV_8UC1);
    CutoffLineFilterPostProcessor filter(nullptr);
    OcrEngineDelegate delegate;
    TarvicEngineOptions options;
    const auto line = [](int n) {
        std::vector<TarvicChar> chars;
        chars.push_back(cutChar({30, 0, 20, 30}, 1, 30, 11, 0));  // 11 pixels in row 0
        for (int i = 1; i < n; ++i) chars.push_back(cutChar({30 + 25 * i, 10, 20, 30}, 0, 0, 1, 0));
        return chars;
    };
    TarvicResult four = resultOf({line(4)});
    filter.process(four, images, options, delegate);
    EXPECT_EQ(four.blocks_.front().lines_.front().chars_.size(), 4u);  // 0.25
    TarvicResult three = resultOf({line(3)});
    filter.process(three, images, options, delegate);
    EXPECT_EQ(three.blocks_.front().lines_.front().chars_.size(), 2u);  // 1/3 > 0.33

    EXPECT_FALSE(CutoffLineFilterPostProcessor::isCutOffVertically(cutChar({30, 0, 200, 30}, 1, 30, 10, 0), 100));
    EXPECT_TRUE(CutoffLineFilterPostProcessor::isCutOffVertically(cutChar({30, 70, 50, 30}, 1, 30, 6, 99), 100));
    EXPECT_FALSE(CutoffLineFilterPostProcessor::isCutOffVertically(cutChar({30, 70, 50, 30}, 0, 0, 1, 0), 100));

    // Switched off: nothing changes, not even the boxes.
    options.cutoffCharFilterEnabled_ = false;
    TarvicResult off = resultOf({line(3)});
    off.box_ = cv::Rect(1, 2, 3, 4);
    filter.process(off, images, options, delegate);
    EXPECT_EQ(off.blocks_.front().lines_.front().chars_.size(), 3u);
    EXPECT_EQ(off.box_, cv::Rect(1, 2, 3, 4));
}

TEST(LineHeightFilterTest, KeepsLinesWithinTheLimits) {
    TarvicResult result;
    for (int h : {14, 15, 200, 201}) {
        TarvicBlock& block = result.blocks_.emplace_back();
        addLine(block, {makeChar({0, 0, 10, h}, 'a', 0.9f)});
    }
    LineHeightFilterPostProcessor filter(nullptr);
    OcrEngineDelegate delegate;
    filter.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
    std::vector<int> heights;
    for (const TarvicBlock& block : result.blocks_) heights.push_back(block.lines_.front().box_.height);
    EXPECT_EQ(heights, (std::vector<int>{15, 200}));
    EXPECT_EQ(result.box_.height, 200);
    EXPECT_EQ(result.lowLinesDropped_, 0);  // a line of one character is no text

    // Low lines of three characters or more that twice the size lets pass
    // (half the least height, 7.5) are counted; too high ones are not.
    const struct {
        int height;
        size_t chars;
        int32_t counted;
    } cases[] = {{14, 3, 1}, {8, 3, 1}, {7, 3, 0}, {14, 2, 0}, {201, 3, 0}, {15, 3, 0}};
    for (const auto& k : cases) {
        TarvicResult low;
        TarvicBlock& block = low.blocks_.emplace_back();
        std::vector<TarvicChar> chars;
        for (size_t i = 0; i < k.chars; ++i) chars.push_back(makeChar({int(i) * 12, 0, 10, k.height}, 'a', 0.9f));
        addLine(block, chars);
        filter.process(low, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(low.lowLinesDropped_, k.counted) << k.height << " " << k.chars;
    }
}

TEST(LineHeightFilterTest, KeepsALowLineOfSmallLettersAtThePagesXHeight) {
    // A page of 28-pixel lines and one of small letters alone ("come see us")
    // at its x-height: from 0.4 of the passing lines' median height (28 x 0.4
    // = 11.2) the low line stays, below it goes; either way it counts as a
    // low line, so a page of small print is still read at twice the size.
    // The median, not the tallest line, stands for the page; under a median
    // of 24 (small print, read again at twice the size) nothing low stays,
    // nor without lines that pass or with too few characters.
    const struct {
        std::vector<int> passing;
        int low;
        size_t chars;
        bool kept;
    } cases[] = {{{28, 28, 30}, 12, 3, true},  {{28, 28, 30}, 11, 3, false}, {{24, 24, 40}, 10, 3, true}, {{23, 23, 40}, 10, 3, false},
                 {{25, 25, 25}, 10, 3, true},  {{26, 26, 26}, 10, 3, false}, {{}, 14, 3, false},
                 {{28, 28, 30}, 14, 2, false}, {{28, 28, 30}, 7, 3, false}};
    LineHeightFilterPostProcessor filter(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& k : cases) {
        TarvicResult result;
        TarvicBlock& block = result.blocks_.emplace_back();
        for (int h : k.passing) addLine(block, {makeChar({0, 0, 10, h}, 'a', 0.9f), makeChar({12, 0, 10, h}, 'a', 0.9f)});
        std::vector<TarvicChar> chars;
        for (size_t i = 0; i < k.chars; ++i) chars.push_back(makeChar({int(i) * 12, 0, 10, k.low}, 'a', 0.9f));
        addLine(block, chars);
        filter.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        // A page whose every line went has no block left.
        const bool kept = !result.blocks_.empty() && result.blocks_.front().lines_.size() == k.passing.size() + 1 &&
                          result.blocks_.front().lines_.back().box_.height == k.low;
        EXPECT_EQ(kept, k.kept) << k.low << " " << k.chars << " " << k.passing.size();
        EXPECT_EQ(result.lowLinesDropped_, (k.low >= 8 && k.chars >= 3) ? 1 : 0) << k.low;
    }
}

TEST(NoisePostProcessorTest, RemovesMarksAndPunctuationLines) {
    const struct {
        const char* text;
        bool removed;
    } cases[] = {
        {"A", true},   {"....", true}, {"...", true},  {"a-b-c", false}, {"--a", true},
        {"1.2", false}, {"a a", false}, {"ab", false}, {"*_:", true},    {"ab.,", false},
    };
    NoisePostProcessor noise(nullptr);
    for (const auto& c : cases) {
        TarvicResult result = resultOf({lettersLine(c.text)});
        EXPECT_EQ(noise.isNoise(result.blocks_.front().lines_.front()), c.removed) << c.text;
    }
    TarvicLine empty;
    EXPECT_FALSE(noise.isNoise(empty));

    TarvicEngineOptions options;
    OcrEngineDelegate delegate;
    TarvicResult result = resultOf({lettersLine("ab"), lettersLine("....")});
    result.box_ = cv::Rect(1, 2, 3, 4);
    noise.process(result, TarvicImageSet(), options, delegate);
    EXPECT_EQ(textOf(result), "ab|....");  // off by default: untouched
    EXPECT_EQ(result.box_, cv::Rect(1, 2, 3, 4));
    options.noisePostprocessingEnabled_ = true;
    noise.process(result, TarvicImageSet(), options, delegate);
    EXPECT_EQ(textOf(result), "ab");
}

}  // namespace
}  // namespace ocr
