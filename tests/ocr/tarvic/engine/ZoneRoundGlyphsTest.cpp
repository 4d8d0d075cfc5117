// O and 0 of a machine-readable zone told apart by the glyph's height in its
// line.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "core/runtime/ResourceBundle.h"
#include "ocr/result/ZonePlaces.h"
#include "ocr/tarvic/engine/TarvicEngine.h"
#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/engine/ZoneRoundGlyphs.h"
#include "tests/ocr/tarvic/engine/ZoneSamples.h"
#include "tools/tarvic-models/ModelRecipes.h"
#include "tools/tarvic-models/TextRendering.h"

namespace ocr {
namespace {

using namespace ocr::rendering;

TEST(ZoneRoundGlyphsTest, InkHeightToAFractionOfAPixel) {
    // A bar of rows 10 to 29 in a white page: the darkness falls to half of
    // the peak half a pixel outside its first and last rows.
    cv::Mat page(48, 40, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(8, 10, 16, 20)).setTo(0);
    EXPECT_DOUBLE_EQ(inkHeight(page, cv::Rect(8, 10, 16, 20)), 20.0);
    // A grey row of darkness 64 above it moves the upper crossing up by
    // (127.5 - 64) / (255 - 64) of a row from that row's top.
    page(cv::Rect(8, 9, 16, 1)).setTo(191);
    EXPECT_NEAR(inkHeight(page, cv::Rect(8, 9, 16, 21)), 20.0 + 0.5 - 63.5 / 191.0, 1e-12);
    // Only the middle half of the columns counts: ink in the outer quarters
    // does not make the glyph taller.
    page(cv::Rect(8, 2, 3, 40)).setTo(0);
    EXPECT_NEAR(inkHeight(page, cv::Rect(8, 9, 16, 21)), 20.0 + 0.5 - 63.5 / 191.0, 1e-12);
    // Too few rows, no ink, and the box outside the page measure nothing.
    EXPECT_EQ(inkHeight(cv::Mat(3, 40, CV_8UC1, cv::Scalar(0)), cv::Rect(8, 0, 16, 3)), 0.0);
    EXPECT_EQ(inkHeight(cv::Mat(48, 40, CV_8UC1, cv::Scalar(255)), cv::Rect(8, 10, 16, 20)), 0.0);
    EXPECT_EQ(inkHeight(page, cv::Rect(100, 100, 10, 10)), 0.0);
    EXPECT_EQ(inkHeight(cv::Mat(), cv::Rect(0, 0, 10, 10)), 0.0);
}

TEST(ZoneRoundGlyphsTest, HeightSharesOfTheReferenceDigits) {
    const struct {
        char32_t code;
        double share;
    } shares[] = {{U'2', 1.006}, {U'3', 1.002}, {U'5', 0.990}, {U'7', 0.979}, {U'8', 1.003}};
    for (const auto& s : shares) {
        ASSERT_TRUE(zoneInkHeightShare(s.code)) << char(s.code);
        EXPECT_DOUBLE_EQ(*zoneInkHeightShare(s.code), s.share) << char(s.code);
    }
    // O and 0 are what is decided; capitals stand higher or lower against
    // them as the renderer treats overshoots, and the other digits' middle
    // columns miss a stroke.
    for (char32_t code : U"O0EIS<1469") {
        if (code) {
            EXPECT_FALSE(zoneInkHeightShare(code)) << char(code);
        }
    }
}

/// A line of `references` certain 8's drawn as solid bars on row 40, the
/// first `first` rows high and each next one `step` rows higher, and one
/// glyph read `value` drawn as a bar `height` rows high after them, with
/// candidates O and 0 of the given scores (negative: no such candidate).
struct BarLine {
    cv::Mat page = cv::Mat(60, 400, CV_8UC1, cv::Scalar(255));
    TarvicResult result;
    TarvicChar* glyph = nullptr;

    BarLine(int references, int height, int32_t value, float letterScore, float digitScore, bool certain = true,
            int first = 20, int step = 0) {
        result.blocks_.emplace_back();
        TarvicLine& line = result.blocks_.back().lines_.emplace_back();
        for (int i = 0; i < references; ++i) {
            const cv::Rect box(10 + 20 * i, 40 - first - step * i, 12, first + step * i);
            page(box).setTo(0);
            TarvicChar& c = line.chars_.emplace_back();
            c.box_ = box, c.value_ = '8', c.score_ = 0.9f, c.certain_ = true;
        }
        const cv::Rect box(10 + 20 * references, 40 - height, 12, height);
        page(box).setTo(0);
        TarvicChar& c = line.chars_.emplace_back();
        c.box_ = box, c.value_ = value, c.certain_ = certain;
        if (letterScore >= 0) c.candidates_.push_back({'O', 3, letterScore, letterScore > 0.5f, 2});
        if (digitScore >= 0) c.candidates_.push_back({'0', 3, digitScore, digitScore > 0.5f, 2});
        c.score_ = value == 'O' ? letterScore : digitScore;
        glyph = &c;
    }
};

TEST(ZoneRoundGlyphsTest, TheGlyphsHeightAndTheNetworksScoresDecide) {
    // The 8's give a 0 of 20 / 1.003 rows: a glyph of 19 rows stands at
    // 0.95285 of it, 0.00715 below the line between O and 0, and the
    // network's scores count 0.02 of their difference.
    const struct {
        int height;
        int32_t read;
        float letter, digit;
        int32_t expected;
    } cases[] = {
        {22, 'O', 0.9f, 0.1f, '0'},   // 1.1033 - 0.016: a digit's height
        {18, '0', 0.1f, 0.9f, 'O'},   // 0.9027 + 0.016: a letter's height
        {19, 'O', 0.0f, 0.4f, '0'},   // 0.95285 + 0.008 = 0.96085
        {19, 'O', 0.0f, 0.35f, 'O'},  // 0.95285 + 0.007 = 0.95985
        {19, '0', 0.05f, 0.4f, 'O'},  // the same from the other side
        {19, 'O', -1.0f, 0.4f, '0'},  // no O candidate counts 0
        {19, 'O', 0.0f, -1.0f, 'O'},  // nor does a missing 0
    };
    for (const auto& c : cases) {
        BarLine line(6, c.height, c.read, c.letter, c.digit);
        settleRoundGlyphs(line.result, line.page);
        EXPECT_EQ(line.glyph->value_, c.expected) << c.height << " " << c.letter << " " << c.digit;
    }
}

TEST(ZoneRoundGlyphsTest, TheChosenClassTakesTheBetterScoreAndCertainty) {
    BarLine both(6, 22, 'O', 0.9f, 0.1f);
    settleRoundGlyphs(both.result, both.page);
    ASSERT_EQ(both.glyph->value_, '0');
    EXPECT_FLOAT_EQ(both.glyph->score_, 0.9f);
    EXPECT_TRUE(both.glyph->certain_);
    for (const TarvicCandidate& k : both.glyph->candidates_) {
        EXPECT_FLOAT_EQ(k.score, k.value == '0' ? 0.9f : 0.1f);
        EXPECT_EQ(k.certain, k.value == '0');
    }
    // Without a candidate of the chosen class, the other one becomes it.
    BarLine alone(6, 22, 'O', 0.9f, -1.0f);
    settleRoundGlyphs(alone.result, alone.page);
    ASSERT_EQ(alone.glyph->value_, '0');
    ASSERT_EQ(alone.glyph->candidates_.size(), 1u);
    EXPECT_EQ(alone.glyph->candidates_[0].value, '0');
    EXPECT_FLOAT_EQ(alone.glyph->score_, 0.9f);
    EXPECT_EQ(alone.glyph->font_, 3);
}

TEST(ZoneRoundGlyphsTest, ALineNeedsThreeCertainReferences) {
    // Two references in the only line: nothing to measure against.
    BarLine two(2, 22, 'O', 0.9f, 0.1f);
    settleRoundGlyphs(two.result, two.page);
    EXPECT_EQ(two.glyph->value_, 'O');
    BarLine three(3, 22, 'O', 0.9f, 0.1f);
    settleRoundGlyphs(three.result, three.page);
    EXPECT_EQ(three.glyph->value_, '0');
    // Uncertain references do not count.
    BarLine unsure(3, 22, 'O', 0.9f, 0.1f);
    for (TarvicChar& c : unsure.result.blocks_.front().lines_.front().chars_) {
        if (&c != unsure.glyph) c.certain_ = false;
    }
    settleRoundGlyphs(unsure.result, unsure.page);
    EXPECT_EQ(unsure.glyph->value_, 'O');
    // A line without enough references takes the whole page's: a second line
    // of three 8's below.
    BarLine shared(2, 22, 'O', 0.9f, 0.1f);
    TarvicLine& below = shared.result.blocks_.front().lines_.emplace_back();
    for (int i = 0; i < 3; ++i) {
        const cv::Rect box(10 + 20 * i, 45, 12, 20);
        shared.page.resize(70, cv::Scalar(255));
        shared.page(box).setTo(0);
        TarvicChar& c = below.chars_.emplace_back();
        c.box_ = box, c.value_ = '8', c.score_ = 0.9f, c.certain_ = true;
    }
    settleRoundGlyphs(shared.result, shared.page);
    EXPECT_EQ(shared.glyph->value_, '0');
}

TEST(ZoneRoundGlyphsTest, FourReferencesGiveTheHeightOfAZeroWhereTheGlyphStands) {
    // 8's growing by 2 rows a glyph, as a zone photographed at a slant: from
    // four on, the straight line through their heights puts a 0 after them
    // at 24 / 1.003 rows, and a glyph of 22 rows stands at 0.919 of it
    // (+ 0.016 for the scores): an O. Three give their median, 18 / 1.003,
    // and a glyph of 20 rows stands at 1.114 of it: a 0 (their line would put
    // a 0 at 22 / 1.003, and the glyph at 0.912 of it).
    BarLine four(4, 22, '0', 0.1f, 0.9f, true, 16, 2);
    settleRoundGlyphs(four.result, four.page);
    EXPECT_EQ(four.glyph->value_, 'O');
    BarLine three(3, 20, '0', 0.1f, 0.9f, true, 16, 2);
    settleRoundGlyphs(three.result, three.page);
    EXPECT_EQ(three.glyph->value_, '0');
}

/// A line of `capitals` certain flat capitals (E) drawn as solid bars 100
/// rows high and one glyph read `value` (candidates O at 0.3 and 0 at 0.6)
/// drawn `height` rows high after them: no digit to measure it by.
struct CapitalLine {
    cv::Mat page = cv::Mat(140, 300, CV_8UC1, cv::Scalar(255));
    TarvicResult result;
    TarvicChar* glyph = nullptr;

    CapitalLine(int capitals, int height, int32_t value, int32_t capital = 'E') {
        TarvicLine& line = result.blocks_.emplace_back().lines_.emplace_back();
        for (int i = 0; i < capitals; ++i) {
            const cv::Rect box(10 + 30 * i, 120 - 100, 20, 100);
            page(box).setTo(0);
            TarvicChar& c = line.chars_.emplace_back();
            c.box_ = box, c.value_ = capital, c.score_ = 0.9f, c.certain_ = true;
        }
        const cv::Rect box(10 + 30 * capitals, 120 - height, 20, height);
        page(box).setTo(0);
        TarvicChar& c = line.chars_.emplace_back();
        c.box_ = box, c.value_ = value, c.certain_ = true;
        c.candidates_ = {{'O', 3, 0.3f, false, 2}, {'0', 3, 0.6f, true, 2}};
        c.score_ = value == 'O' ? 0.3f : 0.6f;
        glyph = &c;
    }
};

TEST(ZoneRoundGlyphsTest, WithoutDigitsAZeroNoHigherThanTheFlatCapitalsIsAnO) {
    // Against capitals of 100 rows, a glyph of 105 stands at 1.05 of them,
    // one of 106 at 1.06.
    const struct {
        int capitals, height;
        int32_t read, capital, expected;
    } cases[] = {
        {3, 105, '0', 'E', 'O'},  // an O's height
        {3, 106, '0', 'E', '0'},  // past it: a 0 may stand there
        {1, 105, '0', 'Z', 'O'},  // one capital is enough
        {1, 105, '0', 'I', 'O'},  //
        {1, 105, '0', 'D', 'O'},  //
        {1, 105, '0', 'B', 'O'},  //
        {1, 105, '0', 'H', '0'},  // an H's middle columns cross its bar alone
        {1, 105, '0', 'T', '0'},  // nor a T's: only flat capitals measure
        {0, 105, '0', 'E', '0'},  // nothing to measure against
        {3, 90, 'O', 'E', 'O'},  // a glyph read O keeps its class either way
        {3, 115, 'O', 'E', 'O'},  //
    };
    for (const auto& c : cases) {
        CapitalLine line(c.capitals, c.height, c.read, c.capital);
        settleRoundGlyphs(line.result, line.page);
        EXPECT_EQ(line.glyph->value_, c.expected) << c.capitals << " " << c.height << " " << char(c.capital);
    }
    // The O taken gets the 0's better score and certainty.
    CapitalLine taken(3, 100, '0');
    settleRoundGlyphs(taken.result, taken.page);
    ASSERT_EQ(taken.glyph->value_, 'O');
    EXPECT_FLOAT_EQ(taken.glyph->score_, 0.6f);
    EXPECT_TRUE(taken.glyph->certain_);
    // Uncertain capitals do not measure.
    CapitalLine unsure(3, 100, '0');
    for (TarvicChar& c : unsure.result.blocks_.front().lines_.front().chars_) {
        if (&c != unsure.glyph) c.certain_ = false;
    }
    settleRoundGlyphs(unsure.result, unsure.page);
    EXPECT_EQ(unsure.glyph->value_, '0');
    // Three digits on the page measure instead, and a glyph of 105 rows
    // against 8's of 100 is a 0 there.
    CapitalLine digits(3, 105, '0', '8');
    settleRoundGlyphs(digits.result, digits.page);
    EXPECT_EQ(digits.glyph->value_, '0');
}

/// Two zone lines of `width` 44 or another: '<' above, and below 8's drawn
/// as solid bars 20 rows high but for place `place`, a glyph read O drawn 19
/// rows high with candidates O and 0 of the given scores.
struct BarZone {
    cv::Mat page = cv::Mat(60, 920, CV_8UC1, cv::Scalar(255));
    TarvicResult result;
    TarvicChar* glyph = nullptr;

    BarZone(int width, int place, float letterScore, float digitScore) {
        result.blocks_.emplace_back();
        TarvicLine& top = result.blocks_.back().lines_.emplace_back();
        TarvicLine& bottom = result.blocks_.back().lines_.emplace_back();
        for (int i = 0; i < width; ++i) {
            TarvicChar& filler = top.chars_.emplace_back();
            filler.box_ = cv::Rect(10 + 20 * i, 2, 12, 8), filler.value_ = '<', filler.score_ = 0.9f;
            const int height = i == place ? 19 : 20;
            const cv::Rect box(10 + 20 * i, 40 - height, 12, height);
            page(box).setTo(0);
            TarvicChar& c = bottom.chars_.emplace_back();
            c.box_ = box, c.value_ = '8', c.score_ = 0.9f, c.certain_ = true;
            if (i != place) continue;
            c.value_ = 'O', c.score_ = letterScore, c.certain_ = false;
            c.candidates_ = {{'O', 3, letterScore, false, 2}, {'0', 3, digitScore, false, 2}};
            glyph = &c;
        }
        top.calculateBox();
        bottom.calculateBox();
    }
};

TEST(ZoneRoundGlyphsTest, PlacesOfEitherDrawTheLineLower) {
    // A glyph of 19 rows against 8's of 20 stands at 0.95285 of a 0, above
    // 0.95 and below 0.96; 0.2 more for O takes 0.004, to 0.94885.
    ASSERT_EQ(zoneCharKind(44, 1, 2), ZoneCharKind::kAny);
    ASSERT_EQ(zoneCharKind(44, 1, 13), ZoneCharKind::kDigit);
    const struct {
        int width, place;
        float letter;
        int32_t expected;
    } cases[] = {
        {44, 2, 0.0f, '0'},   // the document number
        {44, 2, 0.2f, 'O'},   // below 0.95
        {44, 13, 0.0f, 'O'},  // a date's place: the place rules decide there
        {43, 2, 0.0f, 'O'},   // lines of no zone width have no places
    };
    for (const auto& c : cases) {
        BarZone zone(c.width, c.place, c.letter, 0.0f);
        settleRoundGlyphs(zone.result, zone.page);
        EXPECT_EQ(zone.glyph->value_, c.expected) << c.width << " " << c.place << " " << c.letter;
    }
}

/// O and 0 beside the digits they are measured against.
const std::string kRoundLine = "O0O2850O30O7O028O5O3O0O8O270O";

/// `drawn` (kRoundLine) in OCR-B `face` at `size`, photographed at 0.6 of its size with
/// blur `blur` on toned paper with noise (turned upside down with `turn`),
/// read by the zone model with the zone reader's options (looking for
/// upside-down text with `turn`); the text without line feeds and spaces.
std::string readPhotographed(const char* face, int size, double blur, bool turn, bool* flipped = nullptr,
                             const std::string& drawn = kRoundLine) {
    qzx::setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources");
    TarvicEngine engine;
    TarvicEngineOptions options = zoneReaderOptions();
    options.detectFlippedTextEnabled_ = turn;
    LineFont font(kOcrB + face, size);
    EXPECT_TRUE(font.ok());
    RenderedLine line = font.render(utf32(drawn), size);
    PhotoConditions p;
    p.paper = 220, p.ink = 40, p.blurSigma = blur, p.scale = 0.6, p.contrast = 0.6, p.noiseSigma = 8, p.jpegQuality = 70;
    std::mt19937 rng(5);
    photograph(line, p, rng);
    if (turn) cv::rotate(line.image, line.image, cv::ROTATE_180);
    OcrEngineDelegate delegate;
    const OcrResult result = engine.recognize(line.image, options, delegate);
    if (flipped) *flipped = result.flipped_;
    std::string text = result.text();
    text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return ch == '\n' || ch == ' '; }), text.end());
    qzx::setResourcesBundlePath("");
    return text;
}

/// A glyph read Q in a 25 by 25 box of five-pixel cells, all black but the
/// lower counter's cell (fourth row, middle column) and the bottom right
/// cell, which take `tail` darkness, with candidates Q, O and G of the
/// given scores (negative: no such candidate).
struct TailCell {
    cv::Mat page = cv::Mat(45, 45, CV_8UC1, cv::Scalar(255));
    TarvicResult result;
    TarvicChar* glyph = nullptr;

    TailCell(int tail, float q, float o, float g) {
        const cv::Rect box(10, 10, 25, 25);
        page(box).setTo(0);
        page(cv::Rect(20, 25, 5, 5)).setTo(255 - tail);
        page(cv::Rect(30, 30, 5, 5)).setTo(255 - tail);
        TarvicChar& c = result.blocks_.emplace_back().lines_.emplace_back().chars_.emplace_back();
        c.box_ = box, c.value_ = 'Q', c.score_ = q, c.certain_ = false;
        c.candidates_.push_back({'Q', 3, q, false, 2});
        if (o >= 0) c.candidates_.push_back({'O', 3, o, false, 2});
        if (g >= 0) c.candidates_.push_back({'G', 3, g, false, 2});
        glyph = &c;
    }
};

TEST(ZoneRoundGlyphsTest, TailInkOfTheLowerCounterAndTheCorner) {
    EXPECT_NEAR(tailInk(TailCell(155, 0.3f, 0.1f, 0.0f).page, cv::Rect(10, 10, 25, 25)), 155.0 / 255.0, 1e-12);
    // The two cells average, over the darkest cell.
    cv::Mat grey(45, 45, CV_8UC1, cv::Scalar(255));
    grey(cv::Rect(10, 10, 25, 25)).setTo(255 - 200);
    grey(cv::Rect(20, 25, 5, 5)).setTo(255 - 100);
    grey(cv::Rect(30, 30, 5, 5)).setTo(255);
    EXPECT_NEAR(tailInk(grey, cv::Rect(10, 10, 25, 25)), 50.0 / 200.0, 1e-12);
    // Every other cell black, those two white: no tail.
    TailCell open(0, 0.3f, 0.1f, 0.0f);
    EXPECT_EQ(tailInk(open.page, cv::Rect(10, 10, 25, 25)), 0.0);
    // Fewer than five rows or columns on the page measure nothing, and a Q
    // there keeps its class.
    EXPECT_EQ(tailInk(open.page, cv::Rect(41, 10, 25, 25)), -1.0);
    EXPECT_GE(tailInk(open.page, cv::Rect(40, 10, 25, 25)), 0.0);
    EXPECT_EQ(tailInk(cv::Mat(), cv::Rect(0, 0, 25, 25)), -1.0);
    TailCell off(155, 0.44f, 0.02f, 0.01f);
    off.glyph->box_ = cv::Rect(41, 10, 25, 25);
    settleTailedGlyphs(off.result, off.page);
    EXPECT_EQ(off.glyph->value_, 'Q');
}

TEST(ZoneRoundGlyphsTest, AWeakQWithoutItsTailReadsItsOOrG) {
    // Darkness 155 of 255 is a tail ink of 0.608, 159 of 0.624.
    const struct {
        int tail;
        float q, o, g;
        int32_t expected;
    } cases[] = {
        {155, 0.44f, 0.02f, 0.01f, 'O'},   // no tail, weak: the better letter
        {155, 0.44f, 0.01f, 0.02f, 'G'},   //
        {155, 0.44f, -1.0f, 0.01f, 'G'},   // the one candidate there is
        {155, 0.44f, -1.0f, -1.0f, 'Q'},   // neither: it stays
        {159, 0.44f, 0.02f, 0.01f, 'Q'},   // the tail's ink
        {155, 0.46f, 0.02f, 0.01f, 'Q'},   // a sure Q keeps its class
    };
    for (const auto& c : cases) {
        TailCell glyph(c.tail, c.q, c.o, c.g);
        settleTailedGlyphs(glyph.result, glyph.page);
        EXPECT_EQ(glyph.glyph->value_, c.expected) << c.tail << " " << c.q << " " << c.o << " " << c.g;
    }
    // The letter taken gets the Q's score.
    TailCell taken(155, 0.44f, 0.02f, 0.01f);
    settleTailedGlyphs(taken.result, taken.page);
    EXPECT_FLOAT_EQ(taken.glyph->score_, 0.44f);
}

TEST(ZoneRoundGlyphsTest, APhotographedGReadQWithoutItsTail) {
    // zone_readrate --seed=2, the 90th zone of three lines: the network reads
    // the G of "NGGEQ" in the first line Q, at 0.25, over a tail ink of 0.57.
    const auto [read, truth] = readZoneSample(2, 1, 89);
    EXPECT_EQ(read, truth);
}

TEST(ZoneRoundGlyphsTest, PhotographedZoneLinesKeepOAndZeroApart) {
    // The zone networks alone read at most two of these eight lines right
    // (zeros read O and O read 0: 11 to 17 of their 136 O and 0 wrong); with
    // the heights, seven or eight lines and all but at most one of the O and 0.
    size_t exact = 0, roundGlyphs = 0, roundRight = 0;
    for (const char* face : {"OCRB.otf", "OCRBS.otf"}) {
        for (int size : {26, 30}) {
            for (double blur : {0.6, 1.0}) {
                const std::string text = readPhotographed(face, size, blur, false);
                exact += text == kRoundLine;
                ASSERT_EQ(text.size(), kRoundLine.size()) << face << " " << size << " " << blur << " " << text;
                for (size_t i = 0; i < kRoundLine.size(); ++i) {
                    if (kRoundLine[i] != 'O' && kRoundLine[i] != '0') continue;
                    ++roundGlyphs;
                    roundRight += text[i] == kRoundLine[i];
                }
            }
        }
    }
    EXPECT_GE(exact, 6u);
    EXPECT_EQ(roundGlyphs, 136u);
    EXPECT_GE(roundRight, 133u);
}

TEST(ZoneRoundGlyphsTest, APhotographedLineOfNamesReadAloneKeepsItsOs) {
    // The first line of a passport's zone read alone: no digit to measure an
    // O by. The zone network reads the O of "OHLSSON" 0 at 26 pixels and
    // blur 1.0 in both faces; against the line's E, I, D and Z it stands no
    // higher than an O.
    const std::string names = "P<UTOERIKSON<<ANNA<MARIA<OHLSSON<DIZ<<<<<<<<";
    size_t exact = 0, os = 0;
    for (const char* face : {"OCRB.otf", "OCRBS.otf"}) {
        for (int size : {26, 30}) {
            for (double blur : {0.6, 1.0}) {
                const std::string text = readPhotographed(face, size, blur, false, nullptr, names);
                exact += text == names;
                os += size_t(std::count(text.begin(), text.end(), 'O'));
            }
        }
    }
    EXPECT_EQ(exact, 8u);
    EXPECT_EQ(os, 8u * 4u);
}

TEST(ZoneRoundGlyphsTest, UpsideDownZonesAreMeasuredOnTheTurnedPage) {
    // A zone read upside down is turned with its page: its glyphs are
    // measured where the turned result puts them.
    bool flipped = false;
    EXPECT_EQ(readPhotographed("OCRB.otf", 30, 0.6, true, &flipped), kRoundLine);
    EXPECT_TRUE(flipped);
}

/// A line of six letters drawn as solid bars 100 rows high (rows 20 to 119)
/// and one glyph read '<' after them, drawn as a bar `height` rows high
/// centred on the line, with candidates '<' at 0.5 and K of `rival`
/// (negative: no K candidate).
struct FillerLine {
    cv::Mat page = cv::Mat(140, 200, CV_8UC1, cv::Scalar(255));
    TarvicResult result;
    TarvicChar* glyph = nullptr;

    FillerLine(int height, float rival) {
        TarvicLine& line = result.blocks_.emplace_back().lines_.emplace_back();
        for (int i = 0; i < 6; ++i) {
            const cv::Rect box(10 + 20 * i, 20, 12, 100);
            page(box).setTo(0);
            TarvicChar& c = line.chars_.emplace_back();
            c.box_ = box, c.value_ = 'E', c.score_ = 0.9f, c.certain_ = true;
        }
        const cv::Rect box(130, 70 - height / 2, 12, height);
        page(box).setTo(0);
        TarvicChar& c = line.chars_.emplace_back();
        c.box_ = box, c.value_ = '<', c.score_ = 0.5f, c.certain_ = false;
        c.candidates_.push_back({'<', 3, 0.5f, false, 2});
        if (rival >= 0) c.candidates_.push_back({'K', 3, rival, false, 2});
        line.calculateBox();
        glyph = &c;
    }
};

TEST(ZoneRoundGlyphsTest, AFillerAsHighAsTheLineReadsItsRival) {
    // The line's boxes reach over 100 rows: a bar of 75 rows stands at 0.75
    // of them, one of 74 at 0.74.
    const FillerLine bar(75, 0.3f);
    EXPECT_DOUBLE_EQ(lineInkShare(bar.page, cv::Rect(130, 33, 12, 75), 20, 120), 0.75);
    EXPECT_EQ(lineInkShare(bar.page, cv::Rect(130, 33, 12, 75), 120, 120), 0.0);
    const struct {
        int height;
        float rival;
        int32_t expected;
    } cases[] = {
        {75, 0.15f, 'K'},   // at both bounds
        {74, 0.3f, '<'},    // a chevron's height
        {75, 0.14f, '<'},   // a rival too weak
        {100, -1.0f, '<'},  // no rival
    };
    for (const auto& c : cases) {
        FillerLine line(c.height, c.rival);
        settleFillerGlyphs(line.result, line.page);
        EXPECT_EQ(line.glyph->value_, c.expected) << c.height << " " << c.rival;
    }
    // The rival taken gets the filler's score.
    FillerLine taken(100, 0.3f);
    settleFillerGlyphs(taken.result, taken.page);
    EXPECT_FLOAT_EQ(taken.glyph->score_, 0.5f);
}

TEST(ZoneRoundGlyphsTest, PhotographedFillersAndLettersReadAsFillers) {
    // zone_readrate --seed=7, the first zone of two lines of 36: the network
    // reads the K of "KXK" in the second line '<' at 0.5, K at 0.32, over
    // 0.82 of the line's height.
    const auto [read, truth] = readZoneSample(7, 2, 0);
    EXPECT_EQ(read, truth);
    // --seed=8, the 34th zone of two lines of 44: the C of "LOCV", '<' at
    // 0.5, C at 0.17, over 0.88 of the line's height.
    const auto [c, cTruth] = readZoneSample(8, 3, 33);
    EXPECT_EQ(c.substr(0, 6), cTruth.substr(0, 6));
    // A filler that stays: --seed=11, the third zone of two lines of 36, a
    // '<' over 0.79 of the line's height with K at 0.11.
    const auto [weak, weakTruth] = readZoneSample(11, 2, 2);
    EXPECT_EQ(weak, weakTruth);
}

}  // namespace
}  // namespace ocr
