// The stem tests that tell a one from a capital I among capitals and digits,
// and a serif I from a J.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ocr/tarvic/postprocessing/SpecialCasePostProcessor.h"
#include "ocr/tarvic/postprocessing/StemFlagRule.h"
#include "ocr/tarvic/postprocessing/WordPostProcessor.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

/// A stem `width` columns wide from column 4 of the box, over all its rows,
/// whose three top rows reach `left` columns further left and `right`
/// further right.
void drawStem(TarvicChar& c, int32_t width, int32_t left, int32_t right) {
    c.shape_ = TarvicShapeRef(new TarvicShape());
    const int32_t x = c.box_.x + 4;
    for (int32_t r = c.box_.y; r < c.box_.y + c.box_.height; ++r) {
        const bool top = r < c.box_.y + 3;
        c.shape_->runs_.push_back({top ? x - left : x, x + width - 1 + (top ? right : 0), r});
    }
}

TEST(StemFlagRuleTest, AOneFlagsItsStemToTheLeftOnly) {
    const struct {
        const char* name;
        int32_t height, width, left, right;
        bool flagged;
    } cases[] = {
        {"flagged one", 20, 4, 3, 0, true},
        {"bar I", 20, 4, 0, 0, false},
        {"serif I", 20, 4, 2, 2, false},
        {"flag half the stem", 20, 4, 2, 0, true},
        {"flag under half the stem", 20, 5, 2, 0, false},
        {"flag of one pixel", 20, 2, 1, 0, false},
        {"flag of two pixels", 20, 2, 2, 0, true},
        {"top reaching right a quarter of the stem", 20, 4, 4, 1, true},
        {"top reaching right half the stem", 20, 4, 4, 2, false},
        {"top reaching right a third of the stem", 20, 6, 5, 2, false},
        {"lowest measured", 10, 4, 3, 0, true},
    };
    for (const auto& c : cases) {
        TarvicChar ch = makeChar({10, 0, 10, c.height}, 'I', 0.9f);
        drawStem(ch, c.width, c.left, c.right);
        const std::optional<StemFlags> flags = measureStemFlags(ch);
        ASSERT_TRUE(flags) << c.name;
        EXPECT_EQ(flags->stemWidth, c.width) << c.name;
        EXPECT_EQ(flags->topLeft, c.left) << c.name;
        EXPECT_EQ(flags->topRight, c.right) << c.name;
        EXPECT_EQ(isFlagged(*flags), c.flagged) << c.name;
    }
    TarvicChar low = makeChar({10, 0, 10, 9}, 'I', 0.9f);
    drawStem(low, 4, 3, 0);
    EXPECT_FALSE(measureStemFlags(low));
}

TEST(StemFlagRuleTest, TheStemIsMeasuredOnRowsFourToSevenTenths) {
    // A stem 4 wide leaning one column a row over 30 rows: the rows from 12
    // up to 21 put its left edge at row 16's, 16 columns right of the top
    // row's.
    TarvicChar c = makeChar({10, 0, 33, 30}, 'I', 0.9f);
    c.shape_ = TarvicShapeRef(new TarvicShape());
    for (int32_t r = 0; r < 30; ++r) c.shape_->runs_.push_back({10 + r, 13 + r, r});
    const std::optional<StemFlags> flags = measureStemFlags(c);
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->stemWidth, 4);
    EXPECT_EQ(flags->topLeft, 16);
    EXPECT_EQ(flags->topRight, 0);
}

TEST(StemFlagRuleTest, TheTopAndTheFootAreTheOuterThreeTenths) {
    // A stem 4 wide (columns 14 to 17) over 30 rows: its top is rows 0 to 8,
    // its foot rows 21 to 29. A run of one row reaches 3 columns left (a
    // flag) or right (a foot).
    const struct {
        int32_t row;
        bool left;
        int32_t topLeft, footRight;
    } cases[] = {
        {8, true, 3, 0}, {9, true, 0, 0}, {20, false, 0, 0}, {21, false, 0, 3},
    };
    for (const auto& k : cases) {
        TarvicChar c = makeChar({10, 0, 12, 30}, 'I', 0.9f);
        c.shape_ = TarvicShapeRef(new TarvicShape());
        for (int32_t r = 0; r < 30; ++r) {
            const bool reach = r == k.row;
            c.shape_->runs_.push_back({reach && k.left ? 11 : 14, reach && !k.left ? 20 : 17, r});
        }
        const std::optional<StemFlags> flags = measureStemFlags(c);
        ASSERT_TRUE(flags) << k.row;
        EXPECT_EQ(flags->stemWidth, 4) << k.row;
        EXPECT_EQ(flags->topLeft, k.topLeft) << k.row;
        EXPECT_EQ(flags->footRight, k.footRight) << k.row;
    }
}

TEST(StemFlagRuleTest, AFlaggedIAmongCapitalsAndDigitsIsAOne) {
    const struct {
        const char* name;
        const char* text;
        size_t at;
        int32_t left, right;
        float one;
        uint8_t type;
        const char* expected;
    } cases[] = {
        {"flagged", "DEI1", 2, 3, 0, 0.75f, 15, "DE11"},
        {"flagged beside digits", "4I0", 1, 3, 0, 0.75f, 15, "410"},
        {"one scoring 0.155 below", "DEI1", 2, 3, 0, 0.745f, 15, "DEI1"},
        {"bar", "DEI1", 2, 0, 0, 0.85f, 15, "DEI1"},
        {"serifs both sides", "DEI1", 2, 2, 2, 0.85f, 15, "DEI1"},
        {"beside a lower-case letter", "DIe", 1, 3, 0, 0.85f, 15, "DIe"},
        {"between marks", "-I-", 1, 3, 0, 0.85f, 15, "-I-"},
        {"zone model", "DEI1", 2, 3, 0, 0.85f, 11, "DEI1"},
    };
    WordPostProcessor word(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine(c.text);
        chars[c.at].candidates_.push_back(cand('1', c.one));
        drawStem(chars[c.at], 3, c.left, c.right);
        TarvicResult result = resultOf({std::move(chars)});
        TarvicEngineOptions options;
        options.documentType_ = c.type;
        word.process(result, TarvicImageSet(), options, delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
}

TEST(StemFlagRuleTest, AOneReadByItsFlagGivesTheRingBesideItADigitToStandBy) {
    // "IO:26": the ring after the I, 13 wide, is wider than 1.2 times the
    // digits (10), and stands by the 2 across the colon as a letter O; once
    // the I's flag makes it a one, it stands between two digits and is a
    // zero. A bar I stays a capital, and the ring a letter O.
    const struct {
        const char* name;
        int32_t left;
        const char* expected;
    } cases[] = {
        {"flagged", 3, "10:26"},
        {"bar", 0, "IO:26"},
    };
    WordPostProcessor word(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine("IO:26");
        chars[0].candidates_.push_back(cand('1', 0.85f));
        drawStem(chars[0], 3, c.left, 0);
        chars[1].candidates_.push_back(cand('0', 0.85f));
        chars[1].box_.width = 13;
        TarvicResult result = resultOf({std::move(chars)});
        word.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
}

TEST(StemFlagRuleTest, AFlaggedLAtTheDigitsHeightBeginningAWordIsAOne) {
    // The heights above the baseline: digits 18, ascenders 21 (halfway 19.5);
    // the stem is 2 wide.
    const struct {
        const char* name;
        const char* text;
        int32_t top, digits, ascenders, left;
        float one;
        const char* expected;
    } cases[] = {
        {"flagged at the digits' height", "a lkg", 18, 18, 21, 3, 0.75f, "a 1kg"},
        {"line start", "lkg", 18, 18, 21, 3, 0.75f, "1kg"},
        {"just below halfway", "lkg", 19, 18, 21, 3, 0.75f, "1kg"},
        {"just above halfway", "lkg", 20, 18, 21, 3, 0.75f, "lkg"},
        {"at the ascenders' height", "lkg", 21, 18, 21, 3, 0.75f, "lkg"},
        {"ascenders no taller than the digits", "lkg", 18, 18, 18, 3, 0.75f, "1kg"},
        {"as high, a flag of the stem's width", "lkg", 18, 18, 18, 2, 0.75f, "lkg"},
        {"no ascenders in the line", "lkg", 18, 18, 0, 3, 0.75f, "1kg"},
        {"no ascenders, higher than the digits", "lkg", 19, 18, 0, 3, 0.75f, "lkg"},
        {"no ascenders, a flag of the stem's width", "lkg", 18, 18, 0, 2, 0.75f, "lkg"},
        {"no digits in the line", "lkg", 18, 0, 21, 3, 0.75f, "lkg"},
        {"an l's short serif", "lkg", 18, 18, 21, 1, 0.75f, "lkg"},
        {"one scoring 0.155 below", "lkg", 18, 18, 21, 3, 0.745f, "lkg"},
        {"in its word", "milk", 18, 18, 21, 3, 0.75f, "milk"},
        {"alone", "a l 5", 18, 18, 21, 3, 0.75f, "a l 5"},
        {"before a digit", "l5", 18, 18, 21, 3, 0.75f, "l5"},
    };
    for (const auto& c : cases) {
        TarvicResult result = resultOf({lettersLine(c.text)});
        TarvicLine& line = result.blocks_.front().lines_.front();
        TarvicChar& stem = *std::find_if(line.chars_.begin(), line.chars_.end(),
                                         [](const TarvicChar& k) { return k.value_ == 'l'; });
        stem.candidates_.push_back(cand('1', c.one));
        drawStem(stem, 2, c.left, 0);
        EXPECT_EQ(readFlaggedLAsOne(stem, c.top, StemHeights{0, c.ascenders, c.digits}),
                  std::string(c.expected) != c.text)
            << c.name;
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
}

/// A stem 3 columns wide from column 4 of a box 20 rows high, whose three
/// bottom rows reach `left` columns further left and `right` further right,
/// with a speck of one pixel `speck` columns right of the stem in the bottom
/// row (none at 0).
void drawFoot(TarvicChar& c, int32_t left, int32_t right, int32_t speck) {
    c.shape_ = TarvicShapeRef(new TarvicShape());
    const int32_t x = c.box_.x + 4, bottom = c.box_.y + c.box_.height - 1;
    for (int32_t r = c.box_.y; r <= bottom; ++r) {
        const bool foot = r > bottom - 3;
        c.shape_->runs_.push_back({foot ? x - left : x, x + 2 + (foot ? right : 0), r});
    }
    if (speck > 0) c.shape_->runs_.push_back({x + 2 + speck, x + 2 + speck, bottom});
}

TEST(StemFlagRuleTest, AStemWhoseFootReachesRightIsNoJ) {
    const struct {
        const char* name;
        int32_t height, left, right, speck;
        int32_t footRight;
        char expected;
    } cases[] = {
        {"hook to the left", 20, 3, 0, 0, 0, 'J'},
        {"foot one pixel right", 20, 3, 1, 0, 1, 'J'},
        {"serif foot two pixels right", 20, 2, 2, 0, 2, 'I'},
        {"foot of the I and the neighbour's piece", 20, 4, 3, 0, 3, 'I'},
        {"speck apart from the stem", 20, 3, 0, 3, 0, 'J'},
        {"too low to measure", 9, 2, 2, 0, -1, 'J'},
    };
    for (const auto& c : cases) {
        TarvicChar ch = makeChar({10, 0, 12, c.height}, 'J', 0.85f, {cand('J', 0.85f), cand('j', 0.43f)});
        drawFoot(ch, c.left, c.right, c.speck);
        const std::optional<StemFlags> flags = measureStemFlags(ch);
        if (c.footRight >= 0) {
            ASSERT_TRUE(flags) << c.name;
            EXPECT_EQ(flags->footRight, c.footRight) << c.name;
        }
        EXPECT_EQ(readFootedJAsI(ch), c.expected == 'I') << c.name;
        EXPECT_EQ(ch.value_, c.expected) << c.name;
        // The means' J becomes an I with its score; other candidates stay.
        EXPECT_EQ(ch.candidates_[0].value, c.expected) << c.name;
        EXPECT_EQ(ch.candidates_[0].score, 0.85f) << c.name;
        EXPECT_EQ(ch.candidates_[1].value, 'j') << c.name;
    }
    TarvicChar l = makeChar({10, 0, 12, 20}, 'l', 0.85f);
    drawFoot(l, 2, 2, 0);
    EXPECT_FALSE(readFootedJAsI(l));
}

TEST(StemFlagRuleTest, TheSpecialCasesReadAFootedJAsIOutsideZones) {
    SpecialCasePostProcessor special(nullptr);
    OcrEngineDelegate delegate;
    for (const uint8_t type : {uint8_t(15), kZoneDocumentType}) {
        std::vector<TarvicChar> chars = lettersLine("PAJD");
        chars[2].certain_ = false;
        drawFoot(chars[2], 2, 2, 0);
        TarvicResult result = resultOf({std::move(chars)});
        TarvicEngineOptions options;
        options.documentType_ = type;
        special.process(result, TarvicImageSet(), options, delegate);
        EXPECT_EQ(textOf(result), type == kZoneDocumentType ? "PAJD" : "PAID") << int(type);
    }
}

TEST(StemFlagRuleTest, AStemWithASerifFootHasNoJCandidate) {
    // A one among capitals whose J candidate outscores its I: the J turns I
    // when the foot reaches two right of the stem, and the words then read
    // the capital I; a hooked foot leaves the J.
    const struct {
        const char* name;
        int32_t left, right;
        const char* expected;
    } cases[] = {
        {"serif foot", 2, 2, "PAID"},
        {"hook to the left", 3, 0, "PAJD"},
    };
    SpecialCasePostProcessor special(nullptr);
    WordPostProcessor words(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine("PA1D");
        chars[2].candidates_ = {cand('1', 0.85f), cand('I', 0.82f), cand('J', 0.83f)};
        drawFoot(chars[2], c.left, c.right, 0);
        TarvicResult result = resultOf({std::move(chars)});
        special.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        words.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
    // A stem without a J candidate is left as it is.
    TarvicChar one = makeChar({10, 0, 12, 20}, '1', 0.85f, {cand('1', 0.85f), cand('I', 0.82f)});
    drawFoot(one, 2, 2, 0);
    EXPECT_FALSE(readFootedJAsI(one));
}

TEST(StemFlagRuleTest, AStemWhoseLowestRowStartsRightOfItHasNoHook) {
    // A stem 4 columns wide from column 4 of a box 20 rows high, a piece of
    // the neighbour's foot at columns 0 and 1 of rows 14 to 16 joined to it
    // over rows 15 and 16 (three rows left of the stem), and a lowest row
    // `lowest` (first and last column): the rounded end of a bare stem starts
    // right of the stem's left edge, a hook's bowl at or left of it.
    const struct {
        const char* name;
        int32_t first, last;
        int32_t bottomLeft;
        const char* expected;
    } cases[] = {
        {"rounded end one column in", 5, 6, -1, "PAID"},
        {"two columns in", 6, 7, -2, "PAID"},
        {"flush with the stem", 4, 7, 0, "PAJD"},
        {"a bowl left of the stem", 1, 5, 3, "PAJD"},
    };
    SpecialCasePostProcessor special(nullptr);
    WordPostProcessor words(nullptr);
    OcrEngineDelegate delegate;
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine("PA1D");
        TarvicChar& stem = chars[2];
        stem.candidates_ = {cand('1', 0.859f), cand('J', 0.859f), cand('I', 0.824f)};
        stem.shape_ = TarvicShapeRef(new TarvicShape());
        const int32_t x = stem.box_.x;
        for (int32_t r = 0; r < 19; ++r) {
            if (r == 14) stem.shape_->runs_.push_back({x, x, r});
            const int32_t from = r == 15 || r == 16 ? x : x + 4;
            stem.shape_->runs_.push_back({from, x + 7, r});
        }
        stem.shape_->runs_.push_back({x + c.first, x + c.last, 19});
        const std::optional<StemFlags> flags = measureStemFlags(stem);
        ASSERT_TRUE(flags) << c.name;
        EXPECT_EQ(flags->bottomLeft, c.bottomLeft) << c.name;
        TarvicResult result = resultOf({std::move(chars)});
        special.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        words.process(result, TarvicImageSet(), TarvicEngineOptions(), delegate);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
    // A glyph read J keeps its reading whatever its lowest row.
    TarvicChar j = makeChar({10, 0, 12, 20}, 'J', 0.85f, {cand('J', 0.85f)});
    for (int32_t r = 0; r < 20; ++r) j.shape_->runs_.push_back({r < 19 ? 14 : 15, r < 19 ? 17 : 16, r});
    ASSERT_EQ(measureStemFlags(j)->bottomLeft, -1);
    EXPECT_FALSE(readFootedJAsI(j));
}

/// A stem 3 columns wide from column 4 of the box whose row `rightRow` rows
/// above the bottom one reaches `right` columns right of it, and whose
/// bottom `hookRows` rows reach `left` columns left of it.
void drawBottom(TarvicChar& c, int32_t hookRows, int32_t left, int32_t right, int32_t rightRow = 0) {
    c.shape_ = TarvicShapeRef(new TarvicShape());
    const int32_t x = c.box_.x + 4, bottom = c.box_.y + c.box_.height - 1;
    for (int32_t r = c.box_.y; r <= bottom; ++r) {
        c.shape_->runs_.push_back(
            {r > bottom - hookRows ? x - left : x, x + 2 + (r == bottom - rightRow ? right : 0), r});
    }
}

TEST(StemFlagRuleTest, ALevelJWithoutAHookIsASerifI) {
    // Between P and D (20 high, bottoms at 20): a foot one pixel right of the
    // stem is enough when the J stands level and turns left on one row only,
    // or when that pixel lies in its lowest row, under the stem.
    const struct {
        const char* name;
        int32_t sunk, hookRows, left, right, rightRow;
        char expected;
    } cases[] = {
        {"serif foot, one row left", 0, 1, 3, 1, 0, 'I'},
        {"one row left, the lowest row under the stem", 0, 1, 3, 1, 1, 'I'},
        {"hook over two rows", 0, 2, 3, 1, 1, 'J'},
        {"two rows left, the lowest row one right", 0, 2, 3, 1, 0, 'I'},
        {"one row a pixel left", 0, 1, 1, 1, 0, 'I'},
        {"foot not right of the stem", 0, 1, 3, 0, 0, 'J'},
        {"two below its neighbours", 2, 1, 3, 1, 0, 'I'},
        {"three below its neighbours", 3, 1, 3, 1, 0, 'J'},
        {"two rows left and three below its neighbours", 3, 2, 3, 1, 0, 'J'},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine("PAJD");
        chars[2].box_.y += c.sunk;
        chars[2].candidates_ = {cand('J', 0.85f)};
        drawBottom(chars[2], c.hookRows, c.left, c.right, c.rightRow);
        TarvicResult result = resultOf({std::move(chars)});
        TarvicChar& jay = *std::next(result.blocks_.front().lines_.front().chars_.begin(), 2);
        const std::optional<StemFlags> flags = measureStemFlags(jay);
        ASSERT_TRUE(flags) << c.name;
        EXPECT_EQ(flags->footRight, c.right) << c.name;
        EXPECT_EQ(flags->bottomRight, c.rightRow == 0 ? c.right : 0) << c.name;
        EXPECT_EQ(flags->footLeftRows, c.left >= 2 ? c.hookRows : 0) << c.name;
        EXPECT_EQ(isLevelWithNeighbours(jay), c.sunk <= 2) << c.name;
        EXPECT_EQ(readFootedJAsI(jay), c.expected == 'I') << c.name;
        EXPECT_EQ(textOf(result), std::string("PA") + c.expected + "D") << c.name;
    }
    // In a line 40 high a bottom 4 below the neighbours' (0.1 of the height)
    // is level, 5 below is not.
    for (const int32_t sunk : {4, 5}) {
        TarvicResult result = resultOf({lettersLine("PAJD", 5, 40)});
        TarvicChar& jay = *std::next(result.blocks_.front().lines_.front().chars_.begin(), 2);
        jay.box_.y += sunk;
        EXPECT_EQ(isLevelWithNeighbours(jay), sunk == 4) << sunk;
    }
    // Level needs a neighbour: a J alone, or between spaces, is not.
    TarvicChar alone = makeChar({0, 0, 10, 20}, 'J', 0.85f);
    drawBottom(alone, 1, 3, 1);
    EXPECT_FALSE(isLevelWithNeighbours(alone));
    EXPECT_FALSE(readFootedJAsI(alone));
    TarvicResult spaced = resultOf({lettersLine(" J ")});
    EXPECT_FALSE(isLevelWithNeighbours(*std::next(spaced.blocks_.front().lines_.front().chars_.begin())));
}

TEST(StemFlagRuleTest, ALevelJWhoseLowestRowRunsUnderTheStemIsASerifI) {
    // Real pieces, runs given from the box's top left as {row, first, last}:
    // the I of a Noto Serif "PAID" at 22 pixels cut with the tip of the A's
    // foot in its box (two rows left of the stem, the lowest one a pixel
    // right of it), and a photographed Nimbus Sans J of a VIN at 33 pixels,
    // whose hook also turns left over two rows but bottoms out left of the
    // stem.
    struct Run {
        int32_t row, first, last;
    };
    const struct {
        const char* name;
        int32_t width, height;
        std::vector<Run> runs;
        int32_t bottomRight;
        const char* expected;
    } cases[] = {
        {"serif I with the A's foot",
         7,
         12,
         {{0, 2, 6}, {1, 4, 5}, {2, 4, 5}, {3, 4, 5}, {4, 4, 5}, {5, 4, 5}, {6, 4, 5}, {7, 3, 5}, {8, 3, 5},
          {9, 0, 0}, {9, 3, 5}, {10, 0, 6}, {11, 0, 0}, {11, 2, 6}},
         1,
         "PAID"},
        {"sans J",
         13,
         22,
         {{0, 9, 11},  {1, 9, 11},  {2, 9, 11},  {3, 9, 11},  {4, 9, 11},  {5, 9, 11},  {6, 9, 11},
          {7, 9, 11},  {8, 9, 11},  {9, 9, 11},  {10, 9, 11}, {11, 9, 11}, {12, 9, 11}, {13, 9, 11},
          {14, 0, 2},  {14, 9, 12}, {15, 0, 2},  {15, 9, 12}, {16, 0, 3},  {16, 9, 12}, {17, 0, 3},
          {17, 9, 12}, {18, 0, 4},  {18, 8, 11}, {19, 1, 11}, {20, 2, 10}, {21, 3, 8}},
         -3,
         "PAJD"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> chars = lettersLine("PAJD", 5, c.height);
        TarvicChar& jay = chars[2];
        jay.box_ = cv::Rect(jay.box_.x, 0, c.width, c.height);
        jay.candidates_ = {cand('J', 0.85f)};
        jay.shape_ = TarvicShapeRef(new TarvicShape());
        for (const Run& r : c.runs) jay.shape_->runs_.push_back({jay.box_.x + r.first, jay.box_.x + r.last, r.row});
        TarvicResult result = resultOf({std::move(chars)});
        TarvicChar& read = *std::next(result.blocks_.front().lines_.front().chars_.begin(), 2);
        const std::optional<StemFlags> flags = measureStemFlags(read);
        ASSERT_TRUE(flags) << c.name;
        EXPECT_EQ(flags->footRight, 1) << c.name;
        EXPECT_EQ(flags->footLeftRows, 2) << c.name;
        EXPECT_EQ(flags->bottomRight, c.bottomRight) << c.name;
        readFootedJAsI(read);
        EXPECT_EQ(textOf(result), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ocr
