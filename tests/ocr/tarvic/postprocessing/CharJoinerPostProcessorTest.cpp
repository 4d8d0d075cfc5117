// The character joiner: inner characters, overlapping fragments, division
// signs and the cross-line join rules, with a fixed reading of merged
// characters.

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "ocr/tarvic/postprocessing/CharJoinerPostProcessor.h"
#include "ocr/tarvic/postprocessing/HorizontalSplitPostProcessor.h"
#include "ocr/tarvic/postprocessing/JoinRule.h"
#include "tests/ocr/tarvic/postprocessing/PostProcessorTestSupport.h"

namespace ocr {
namespace char_joiner_post_processor_test {

using namespace ocr::testing;

struct Reading {
    int32_t value;
    float score;
    bool certain;
    /// 1 when the case metrics turned the reading down.
    int32_t status = 2;
    /// A second candidate, none when 0.
    int32_t other = 0;
    float otherScore = 0.0f;
};

/// Reads every merged character as `read` says, or as `whitelisted` says
/// when the reading is limited to a few classes and that is given.
class FixedMerger : public CharMerger {
public:
    explicit FixedMerger(std::function<Reading(const TarvicChar&)> read) : CharMerger(nullptr), read_(std::move(read)) {}
    void classifyMerged(TarvicChar& m, const TarvicChar&, const TarvicImageSet&,
                        const TarvicEngineOptions& options) override {
        const Reading r = !options.whitelist_.empty() && whitelisted ? *whitelisted : read_(m);
        m.value_ = r.value;
        m.score_ = r.score;
        m.certain_ = r.certain;
        m.candidates_ = {cand(r.value, r.score, r.certain, r.status)};
        if (r.other != 0) m.candidates_.push_back(cand(r.other, r.otherScore, false));
        ++calls;
    }
    int calls = 0;
    std::optional<Reading> whitelisted;

private:
    std::function<Reading(const TarvicChar&)> read_;
};

TarvicChar piece(cv::Rect box, int32_t value, float score = 0.9f, bool certain = true) {
    TarvicChar c = makeChar(box, value, score, {cand(value, score, certain)}, certain);
    c.shape_ = TarvicShapeRef(new TarvicShape({{box.x, box.x + box.width - 1, box.y}}));
    return c;
}

std::string joined(std::vector<std::vector<TarvicChar>> lines, Reading reading, int* calls = nullptr,
                   uint8_t documentType = TarvicEngineOptions().documentType_,
                   std::optional<Reading> whitelisted = std::nullopt,
                   CharJoinerPostProcessor::Pass pass = CharJoinerPostProcessor::Pass::kFirst,
                   const TarvicImageSet& images = TarvicImageSet()) {
    CharJoinerPostProcessor joiner(nullptr, pass);
    auto merger = std::make_unique<FixedMerger>([reading](const TarvicChar&) { return reading; });
    FixedMerger* fixed = merger.get();
    fixed->whitelisted = whitelisted;
    joiner.merger_ = std::move(merger);
    TarvicResult result = resultOf(std::move(lines));
    OcrEngineDelegate delegate;
    TarvicEngineOptions options;
    options.documentType_ = documentType;
    joiner.process(result, images, options, delegate);
    if (calls) *calls = fixed->calls;
    std::string out;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            if (!out.empty()) out += '|';
            for (const TarvicChar& c : line.chars_) out += c.value_ < 128 ? std::string(1, char(c.value_)) : "#";
        }
    }
    return out;
}

TEST(CharJoinerTest, AbsorbsUpToFiveInnerCharacters) {
    for (const int inner : {2, 6}) {
        std::vector<TarvicChar> chars = {piece({0, 0, 60, 20}, 'O')};
        chars.front().joinBlocked_ = true;
        for (int i = 0; i < inner; ++i) chars.push_back(piece({2 + 9 * i, 5, 6, 6}, '.', 0.5f));
        TarvicResult result = resultOf({std::move(chars)});
        CharJoinerPostProcessor::ConsumedSet consumed;
        CharJoinerPostProcessor::absorbInnerChars(result.blocks_.front(), consumed);
        const TarvicChar& big = result.blocks_.front().lines_.front().chars_.front();
        if (inner == 2) {
            EXPECT_EQ(consumed.size(), 2u);
            EXPECT_FALSE(big.joinBlocked_);
            EXPECT_EQ(big.shape_->runs_.size(), 3u);
        } else {
            EXPECT_TRUE(consumed.empty());
            EXPECT_TRUE(big.joinBlocked_);
        }
    }
}

TEST(CharJoinerTest, RuleGeometry) {
    CharMerger merger(nullptr);
    const TarvicImageSet images;
    const TarvicEngineOptions options;
    const ExclamationJoinRule exclamation(merger);
    const EqualsJoinRule equals(merger);
    const DiacriticJoinRule diacritic(merger);
    const ColonJoinRule colon(merger);
    const DashJoinRule dash(merger);
    TarvicResult page = resultOf({{piece({0, 10, 20, 20}, 'A')}});
    const TarvicChar& capital = page.blocks_.front().lines_.front().chars_.front();
    const struct {
        const char* name;
        const JoinRule& rule;
        TarvicChar a, b;
        bool expected;
    } cases[] = {
        {"dot three widths under a stroke", exclamation, piece({10, 0, 4, 20}, 'l'), piece({10, 32, 4, 4}, '.'), true},
        {"dot further down", exclamation, piece({10, 0, 4, 20}, 'l'), piece({10, 33, 4, 4}, '.'), false},
        {"dot off centre", exclamation, piece({10, 0, 4, 20}, 'l'), piece({13, 22, 4, 4}, '.'), false},
        {"dashes 3 apart", equals, piece({0, 0, 20, 5}, '-'), piece({0, 8, 20, 5}, '-'), true},
        {"dashes 30 apart", equals, piece({0, 0, 20, 5}, '-'), piece({0, 35, 20, 5}, '-'), true},
        {"dashes 31 apart", equals, piece({0, 0, 20, 5}, '-'), piece({0, 36, 20, 5}, '-'), false},
        {"dashes of unlike width", equals, piece({0, 0, 20, 5}, '-'), piece({0, 8, 14, 5}, '-'), false},
        {"accent above a capital", diacritic, capital, piece({5, 2, 10, 5}, '\''), true},
        {"accent touching the capital", diacritic, capital, piece({5, 6, 10, 5}, '\''), false},
        {"accent beside the capital", diacritic, capital, piece({18, 2, 10, 5}, '\''), false},
        {"dot over a comma", colon, piece({0, 0, 4, 4}, '.'), piece({0, 10, 4, 6}, ','), true},
        {"dot far over a comma", colon, piece({0, 0, 4, 4}, '.'), piece({0, 21, 4, 6}, ','), false},
        {"dashes end to end", dash, piece({0, 0, 40, 4}, '-'), piece({42, 0, 40, 4}, '-'), true},
        {"dashes 3 apart side by side", dash, piece({0, 0, 40, 4}, '-'), piece({43, 0, 40, 4}, '-'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rule.matches(c.a, c.b, images, options), c.expected) << c.name;
}

TEST(CharJoinerTest, AccentedLetterStandsAtMostSoTallInItsLine) {
    // A letter and the mark above it span at most 1.2 heights of a line with
    // taller glyphs, 1.4 of a line the letter fills (0.9 of its height or
    // more); the mark is 4 high and starts at `markTop`.
    CharMerger merger(nullptr);
    const DiacriticJoinRule diacritic(merger);
    const struct {
        const char* name;
        cv::Rect letter, other;
        int markTop;
        bool expected;
    } cases[] = {
        {"capitals, span 1.4", {0, 10, 20, 20}, {30, 10, 20, 20}, 2, true},
        {"capitals, span 1.45", {0, 10, 20, 20}, {30, 10, 20, 20}, 1, false},
        {"beside a descender, span 1.17", {0, 10, 20, 20}, {30, 10, 10, 24}, 2, true},
        {"beside a descender, span 1.21", {0, 10, 20, 20}, {30, 10, 10, 24}, 1, false},
        {"filling 0.9 of the line, span 1.35", {0, 12, 20, 18}, {30, 10, 20, 20}, 3, true},
        {"filling 0.85 of the line, span 1.3", {0, 13, 20, 17}, {30, 10, 20, 20}, 4, false},
    };
    for (const auto& c : cases) {
        TarvicResult page = resultOf({{piece(c.letter, 'A'), piece(c.other, 'B')}});
        const TarvicChar& letter = page.blocks_.front().lines_.front().chars_.front();
        EXPECT_EQ(diacritic.matches(letter, piece({5, c.markTop, 10, 4}, '.'), TarvicImageSet(), TarvicEngineOptions()),
                  c.expected)
            << c.name;
    }
}

TEST(CharJoinerTest, JoinsAcrossLinesWhenTheReadingIsGood) {
    const auto stroke = [] { return std::vector<TarvicChar>{piece({10, 0, 4, 20}, 'l', 0.9f)}; };
    const auto dot = [] { return std::vector<TarvicChar>{piece({10, 24, 4, 4}, '.', 0.8f)}; };
    EXPECT_EQ(joined({stroke(), dot()}, {'!', 0.8f, true}), "!");
    EXPECT_EQ(joined({stroke(), dot()}, {'!', 0.79f, true}), "l|.");  // loses more than 0.1
    EXPECT_EQ(joined({stroke(), dot()}, {'!', 0.85f, false}), "l|.");  // uncertain
    // A dotted 1 read as i loses more than 0.05: it stays 1.
    const std::vector<TarvicChar> one = {piece({10, 10, 4, 20}, '1', 0.9f), piece({30, 10, 10, 20}, 'n', 0.9f)};
    const std::vector<TarvicChar> dotAbove = {piece({10, 6, 4, 4}, '.', 0.8f)};
    EXPECT_EQ(joined({one, dotAbove}, {'i', 0.84f, true}), "1n|.");
    EXPECT_EQ(joined({one, dotAbove}, {'i', 0.86f, true}), "in");
    // A blocked piece never joins (an uncertain one: absorbing inner
    // characters unblocks every certain character).
    std::vector<TarvicChar> blocked = {piece({10, 0, 4, 20}, 'l', 0.9f, false)};
    blocked.front().joinBlocked_ = true;
    EXPECT_EQ(joined({blocked, dot()}, {'!', 0.9f, true}), "l|.");
}

TEST(CharJoinerTest, OverlappingFragmentsAndDivisionSigns) {
    // 30 % of the narrower width: a group of uncertain fragments, not of certain ones.
    const auto pair = [](bool certain) {
        return std::vector<TarvicChar>{piece({0, 0, 10, 20}, 'r', 0.6f, certain),
                                       piece({7, 0, 10, 20}, 'n', 0.7f, certain)};
    };
    EXPECT_EQ(joined({pair(false)}, {'m', 0.66f, true}), "m");
    int calls = 0;
    EXPECT_EQ(joined({pair(true)}, {'m', 0.9f, true}, &calls), "rn");
    EXPECT_EQ(calls, 0);
    // A reading 0.1 below the largest member keeps only that member (the
    // first of equal areas) when the other lies half over it; one lying
    // mostly beside it is a glyph of its own.
    const std::vector<TarvicChar> halfOver = {piece({0, 0, 10, 20}, 'r', 0.6f, false),
                                              piece({5, 0, 10, 20}, 'n', 0.7f, false)};
    EXPECT_EQ(joined({halfOver}, {'m', 0.5f, true}), "r");
    EXPECT_EQ(joined({pair(false)}, {'m', 0.5f, true}), "rn");
    // The zone model's pieces are glyphs of their own, read well or not.
    for (const Reading reading : {Reading{'m', 0.66f, true}, Reading{'m', 0.5f, true}}) {
        EXPECT_EQ(joined({pair(false)}, reading, &calls, kZoneDocumentType), "rn");
        EXPECT_EQ(calls, 0);
    }

    const std::vector<TarvicChar> bar = {piece({0, 10, 20, 3}, '-', 0.7f)};
    const std::vector<TarvicChar> upper = {piece({8, 4, 4, 4}, '.', 0.7f)};
    const std::vector<TarvicChar> lower = {piece({8, 15, 4, 4}, '.', 0.7f)};
    // Read below the pieces' scores, so that no stacked-pair rule joins them.
    EXPECT_EQ(joined({bar, upper, lower}, {0x00F7, 0.6f, true}), "#");
    EXPECT_EQ(joined({bar, upper, lower}, {0x00F7, 0.6f, false}), "-|.|.");
    EXPECT_EQ(joined({bar, upper}, {0x00F7, 0.6f, true}), "-|.");
    // A fourth character meeting the union's box on 4 x 6 pixels prevents the
    // join; on 3 x 5 (less than 17) it does not.
    EXPECT_EQ(joined({bar, upper, lower, {piece({16, 0, 6, 10}, 'x', 0.7f)}}, {0x00F7, 0.6f, true}), "-|.|.|x");
    EXPECT_EQ(joined({bar, upper, lower, {piece({17, 0, 6, 9}, 'x', 0.7f)}}, {0x00F7, 0.6f, true}), "#|x");
    // The bar and dots fell in one line: the merged group reads 0.1 below
    // the bar, which would keep the bar alone; read as a division sign only,
    // a certain one takes the group's place.
    EXPECT_EQ(joined({{bar[0], upper[0], lower[0]}}, {0x00F7, 0.6f, true}), "#");
    EXPECT_EQ(joined({{bar[0], upper[0], lower[0]}}, {0x00F7, 0.6f, false}), "-");
    // Dots off the bar's middle are no division sign's.
    EXPECT_EQ(joined({{bar[0], piece({14, 4, 4, 4}, '.', 0.7f), lower[0]}}, {0x00F7, 0.6f, true}), "-");
}

TEST(CharJoinerTest, ALoneNarrowSpeckOverALetterIsNoDiaeresis) {
    // A letter 20 wide with one speck 2 pixels over it: under 0.35 of its
    // width (7 pixels) the speck gives no two-dot letter, in the letter's line
    // or in a line of its own; an accent of one mark it still gives.
    const auto letter = [] { return piece({0, 10, 20, 20}, 'A', 0.99f); };
    const auto speck = [](int32_t width) { return piece({8, 6, width, 2}, '.', 0.8f, false); };
    struct Case {
        int32_t speckWidth;
        int32_t reading;
        const char* inLine;
        const char* apart;
    };
    for (const Case& c : {Case{6, 0x00C4, "A", "A|."}, Case{7, 0x00C4, "#", "#"}, Case{6, 0x00C1, "#", "#"},
                          Case{6, 0x00F6, "A", "A|."}}) {
        SCOPED_TRACE(c.speckWidth);
        SCOPED_TRACE(c.reading);
        EXPECT_EQ(joined({{letter(), speck(c.speckWidth)}}, {c.reading, 0.96f, true}), c.inLine);
        EXPECT_EQ(joined({{letter()}, {speck(c.speckWidth)}}, {c.reading, 0.96f, true}), c.apart);
    }
    // Two such specks are the two dots.
    const TarvicChar left = piece({2, 6, 6, 2}, '.', 0.8f, false), right = piece({12, 6, 6, 2}, '.', 0.8f, false);
    EXPECT_EQ(joined({{letter(), left, right}}, {0x00C4, 0.96f, true}), "#");
    EXPECT_EQ(joined({{letter()}, {left, right}}, {0x00C4, 0.96f, true}), "#");
}

TEST(CharJoinerTest, AFullStopUnderALettersArmStaysAGlyph) {
    // An r 10 wide and 20 high: a stem down its first 3 columns and an arm
    // across its top 3 rows. A certain mark 4 wide lies half under the arm's
    // end (half its width over the r's box) and the pair merged reads an r
    // well below the r alone. A full stop with 7 clear rows (0.35 of 20) over
    // it, in its columns, stays; with 6 it is a piece of the r, and so is any
    // other mark however far below the arm, and a stop reaching below the
    // r's box.
    const auto r = [] {
        TarvicChar c = piece({0, 0, 10, 20}, 'r', 0.9f);
        std::vector<TarvicRun> runs;
        for (int32_t row = 0; row < 20; ++row) runs.push_back({0, row < 3 ? 9 : 2, row});
        c.shape_ = TarvicShapeRef(new TarvicShape(std::move(runs)));
        return c;
    };
    const struct {
        int32_t markTop;
        int32_t mark;
        const char* read;
    } cases[] = {{10, '.', "r."}, {9, '.', "r"}, {17, '.', "r."}, {18, '.', "r"}, {17, ',', "r"}, {17, '-', "r"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markTop);
        SCOPED_TRACE(c.mark);
        EXPECT_EQ(joined({{r(), piece({8, c.markTop, 4, 3}, c.mark, 0.9f)}}, {'r', 0.5f, true}), c.read);
    }
    // An unsure stop is a piece however clear of the arm.
    EXPECT_EQ(joined({{r(), piece({8, 17, 4, 3}, '.', 0.9f, false)}}, {'r', 0.5f, true}), "r");
}

TEST(CharJoinerTest, AnUnsureGlyphMostlyBesideABlobStaysAGlyph) {
    // A blob 40 wide and 20 high (a run of touching bold digits) and an
    // unsure piece 12 wide whose last 3 columns lie over its box (a 0
    // kerned into the 9 after it): the two merged read far below the blob,
    // so the group is refused. A piece 16 high (0.8 of the blob's) is a
    // glyph of its own; 15 high it is a fragment, and so is a full-height
    // piece with half its width over the blob.
    const TarvicChar blob = piece({10, 0, 40, 20}, '_', 0.7f, false);
    const struct {
        int32_t x, height;
        const char* read;
    } cases[] = {{1, 16, "m_"}, {1, 20, "m_"}, {1, 15, "_"}, {4, 20, "_"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        SCOPED_TRACE(c.height);
        EXPECT_EQ(joined({{piece({c.x, 20 - c.height, 12, c.height}, 'm', 0.1f, false), blob}}, {'x', 0.3f, true}),
                  c.read);
    }
}

TEST(CharJoinerTest, TouchingUnsureStemsJoinIntoALetter) {
    // An x-height stem 7 wide read `left` and the next read `right`, both
    // uncertain or both certain with the scores given.
    const struct {
        const char* name;
        int32_t left, right;
        int x;  // the right stem's left column; the left stem ends at 6
        bool certain;
        Reading reading;
        const char* expected;
        float leftScore = 0.8f, rightScore = 0.85f;
    } cases[] = {
        {"touching", 'l', '1', 7, false, {'u', 0.8f, true}, "ux"},
        {"overlapping by a column", 'l', 'I', 6, false, {'u', 0.8f, true}, "ux"},
        {"an r and an l", 'r', 'l', 7, false, {'n', 0.8f, true}, "nx"},
        {"a t and a 1", 't', '1', 7, false, {'u', 0.8f, true}, "ux"},
        {"a column apart", 'l', '1', 8, false, {'u', 0.8f, true}, "ux"},
        {"two columns apart", 'l', '1', 9, false, {'u', 0.8f, true}, "l1x"},
        {"certain stems", 'l', 'l', 7, true, {'u', 0.8f, true}, "llx"},
        {"certain stems below 0.7", 'r', 'I', 7, true, {'u', 0.8f, true}, "ux", 0.69f, 0.69f},
        {"a certain r at 0.7", 'r', 'I', 7, true, {'u', 0.8f, true}, "rIx", 0.7f, 0.69f},
        {"a certain I at 0.7", 'r', 'I', 7, true, {'u', 0.8f, true}, "rIx", 0.69f, 0.7f},
        {"an uncertain reading", 'l', '1', 7, false, {'u', 0.8f, false}, "l1x"},
        {"read as a digit", 'l', '1', 7, false, {'4', 0.8f, true}, "l1x"},
        {"read as an accented letter", 'l', 'J', 7, false, {0x00DC, 0.8f, true}, "lJx"},
        {"other classes", 'c', '1', 7, false, {'u', 0.8f, true}, "c1x"},
        {"a J on the right: an n's stem under the end of its arch", 'I', 'J', 7, false, {'n', 0.8f, true}, "nx"},
        {"an r on the right", 'l', 'r', 7, false, {'u', 0.8f, true}, "lrx"},
        {"a t on the right", 'l', 't', 7, false, {'u', 0.8f, true}, "ltx"},
    };
    for (const auto& c : cases) {
        const std::vector<TarvicChar> line = {piece({0, 6, 7, 14}, c.left, c.leftScore, c.certain),
                                              piece({c.x, 6, 5, 14}, c.right, c.rightScore, c.certain),
                                              piece({20, 6, 10, 14}, 'x', 0.9f)};
        EXPECT_EQ(joined({line}, c.reading), c.expected) << c.name;
    }
}

TEST(CharJoinerTest, AnNAndAnUncertainStemBesideItJoinIntoAnM) {
    // A certain x-height piece 10 wide read `left` over columns 0 to 9 and
    // a stem 4 wide read `right` from column `x`, or the stem first and the
    // piece after it (`stemFirst`).
    const struct {
        const char* name;
        int32_t left, right;
        int x;
        bool stemCertain;
        Reading reading;
        const char* expected;
        bool stemFirst = false;
    } cases[] = {
        {"a touching 1", 'n', '1', 10, false, {'m', 0.9f, true}, "mx"},
        {"an l two columns apart", 'n', 'l', 12, false, {'m', 0.9f, true}, "mx"},
        {"an I three columns apart", 'n', 'I', 13, false, {'m', 0.9f, true}, "nIx"},
        {"a certain stem", 'n', '1', 10, true, {'m', 0.9f, true}, "n1x"},
        {"read uncertain together", 'n', '1', 10, false, {'m', 0.9f, false}, "n1x"},
        {"an h and a stem", 'h', '1', 10, false, {'m', 0.9f, true}, "h1x"},
        {"an n and an r", 'n', 'r', 10, false, {'m', 0.9f, true}, "nrx"},
        {"a stem before the n", 'I', 'n', 6, false, {'m', 0.9f, true}, "mx", true},
        {"a stem two columns before the n", 'I', 'n', 8, false, {'m', 0.9f, true}, "mx", true},
        {"a stem three columns before the n", 'I', 'n', 9, false, {'m', 0.9f, true}, "Inx", true},
    };
    for (const auto& c : cases) {
        // With the stem first, it lies over columns 2 to 5 and the n starts at x.
        const std::vector<TarvicChar> line =
            c.stemFirst ? std::vector<TarvicChar>{piece({2, 6, 4, 14}, c.left, 0.6f, c.stemCertain),
                                                  piece({c.x, 6, 10, 14}, c.right, 0.9f, true),
                                                  piece({30, 6, 10, 14}, 'x', 0.9f)}
                        : std::vector<TarvicChar>{piece({0, 6, 10, 14}, c.left, 0.9f, true),
                                                  piece({c.x, 6, 4, 14}, c.right, 0.6f, c.stemCertain),
                                                  piece({30, 6, 10, 14}, 'x', 0.9f)};
        EXPECT_EQ(joined({line}, c.reading), c.expected) << c.name;
    }
}

TEST(CharJoinerTest, ABarEndBesideTheRestOfItsTJoinsIntoTheT) {
    // The rest of a T, 10 wide and 20 high from row 6, read `glyph`, and the
    // end of its bar, 3 wide and `height` high from row `top`, read `mark`,
    // `gap` columns left of it or, with `markAfter`, right of it.
    const Reading t{'T', 0.9f, true};
    const struct {
        const char* name;
        int32_t mark, glyph;
        int gap, top, height;
        Reading reading;
        const char* expected;
        bool markAfter = false;
        bool markCertain = true;
    } cases[] = {
        {"a left end a column before an f", '\'', 'f', 1, 6, 5, t, "Tx"},
        {"a right end a column after a 7", '.', '7', 1, 6, 5, t, "Tx", true},
        {"each listed mark", '*', 'r', 0, 6, 5, t, "Tx"},
        {"a grave", '`', 'I', 0, 6, 5, t, "Tx"},
        {"a comma", ',', 'y', 0, 6, 5, t, "Tx"},
        {"a hyphen", '-', '1', 0, 6, 5, t, "Tx"},
        {"two columns apart", '\'', 'f', 2, 6, 5, t, "'fx"},
        {"0.35 of the height", '\'', 'f', 1, 6, 7, t, "Tx"},
        {"0.4 of the height", '\'', 'f', 1, 6, 8, t, "'fx"},
        {"ending at the middle", '\'', 'f', 1, 11, 5, t, "Tx"},
        {"ending a row below the middle", '\'', 'f', 1, 12, 5, t, "'fx"},
        {"above the rest", '\'', 'f', 1, 1, 5, t, "'fx"},
        {"read together as another letter", '\'', 'f', 1, 6, 5, {'f', 0.9f, true}, "'fx"},
        {"read as an uncertain T", '\'', 'f', 1, 6, 5, {'T', 0.9f, false}, "'fx"},
        {"a mark not listed", '^', 'f', 1, 6, 5, t, "^fx"},
        {"beside no letter or digit", '\'', '(', 1, 6, 5, t, "'(x"},
        // An r's arm broken off its stem is joined as the arm it is.
        {"an arm beside a stem", '-', 'I', 0, 6, 4, {'r', 0.9f, true}, "rx", true, false},
    };
    for (const auto& c : cases) {
        const int glyphX = c.markAfter ? 0 : 3 + c.gap;
        const int markX = c.markAfter ? 10 + c.gap : 0;
        TarvicChar mark = piece({markX, c.top, 3, c.height}, c.mark, 0.7f, c.markCertain);
        TarvicChar glyph = piece({glyphX, 6, 10, 20}, c.glyph, 0.6f);
        std::vector<TarvicChar> line;
        if (c.markAfter) line = {glyph, mark};
        else line = {mark, glyph};
        line.push_back(piece({40, 6, 10, 20}, 'x'));
        EXPECT_EQ(joined({line}, c.reading, nullptr, TarvicEngineOptions().documentType_, std::nullopt,
                         CharJoinerPostProcessor::Pass::kAfterSplits),
                  c.expected)
            << c.name;
    }
}

TEST(CharJoinerTest, TheTipOfABarBesideTheBlobHoldingItsTJoinsTheBlob) {
    // An uncertain blob 30 wide and 20 high from row 10 (a photographed
    // "TOT" read as an m) whose last T's bar runs in rows 10 to 13, to its
    // last column unless `barShort`, and the tip of that bar, 4 wide and
    // `height` high from row `top`, read `mark`, `gap` columns after the
    // blob; an A stands well apart. The tip is taken into the blob, which
    // is read again whole (here still an uncertain m) and is cut later.
    const Reading blob{'m', 0.2f, false};
    const struct {
        const char* name;
        int32_t mark;
        int gap, top, height;
        const char* expected;
        bool markCertain = false;
        bool blobCertain = false;
        bool barShort = false;
    } cases[] = {
        {"a comma touching the blob", ',', 0, 9, 6, "mA"},
        {"a star kBarTipGap columns after it", '*', 1, 9, 6, "mA"},
        {"two columns after it", '*', 2, 9, 6, "m*A"},
        {"each listed mark", '\'', 0, 10, 4, "mA"},
        {"a mark not listed", '^', 0, 10, 4, "m^A"},
        {"kBarTipRise rows above the blob's top", ',', 0, 8, 6, "mA"},
        {"three rows above it", ',', 0, 7, 6, "m,A"},
        {"kBarTipRise rows under it", ',', 0, 12, 6, "mA"},
        {"three rows under it", ',', 0, 13, 6, "m,A"},
        {"kBarEndHeightShare of the blob's height", ',', 0, 9, 7, "mA"},
        {"0.4 of it", ',', 0, 9, 8, "m,A"},
        {"a certain mark", ',', 0, 9, 6, "m,A", true},
        {"beside a certain glyph", ',', 0, 9, 6, "m,A", false, true},
        // The round side of an O ends short of the blob's last column at
        // its top: a mark there is the bar of the glyph after it.
        {"the blob's top not reaching its last column", ',', 0, 9, 6, "m,A", false, false, true},
    };
    for (const auto& c : cases) {
        TarvicChar m = piece({0, 10, 30, 20}, 'm', 0.2f, c.blobCertain);
        std::vector<TarvicRun> runs;
        for (int32_t row = 10; row < 14; ++row) runs.push_back({20, c.barShort ? 27 : 29, row});
        runs.push_back({0, 29, 20});
        m.shape_ = TarvicShapeRef(new TarvicShape(runs));
        const std::vector<TarvicChar> line = {m, piece({30 + c.gap, c.top, 4, c.height}, c.mark, 0.7f, c.markCertain),
                                              piece({60, 10, 20, 20}, 'A')};
        EXPECT_EQ(joined({line}, blob), c.expected) << c.name;
    }
    // After the splits the tip is left to the bar-end rules.
    const std::vector<TarvicChar> line = {piece({0, 10, 30, 20}, 'm', 0.2f, false), piece({30, 9, 4, 6}, ',', 0.7f, false),
                                          piece({60, 10, 20, 20}, 'A')};
    EXPECT_EQ(joined({line}, blob, nullptr, TarvicEngineOptions().documentType_, std::nullopt,
                     CharJoinerPostProcessor::Pass::kAfterSplits),
              "m,A");
}

TEST(CharJoinerTest, TheEndsOfABarOnBothSidesOfTheRestOfItsTJoinIntoTheT) {
    // The rest of a T, 10 wide and 20 high from row 6, read `glyph`, and the
    // ends of its bar, 3 wide and `height` high from row `top`, read `mark`,
    // `left` columns before it and `right` columns after it.
    const Reading t{'T', 0.9f, true};
    const struct {
        const char* name;
        int32_t mark, glyph;
        int left, right, top, height;
        Reading reading;
        const char* expected;
    } cases[] = {
        {"two commas kBarEndsGap columns either side of an I", ',', 'I', 2, 2, 6, 4, t, "Tx"},
        {"two stops touching a one", '.', '1', 0, 0, 6, 4, t, "Tx"},
        {"three columns before", ',', 'I', 3, 2, 6, 4, t, ",I,x"},
        {"three columns after", ',', 'I', 2, 3, 6, 4, t, ",I,x"},
        {"kBarEndHeightShare of the height", '\'', 'I', 2, 2, 6, 7, t, "Tx"},
        {"0.4 of the height", '\'', 'I', 2, 2, 6, 8, t, "'I'x"},
        {"ending at the middle", ',', 'I', 2, 2, 11, 5, t, "Tx"},
        {"ending a row below the middle", ',', 'I', 2, 2, 12, 5, t, ",I,x"},
        {"a mark not listed", '^', 'I', 2, 2, 6, 4, t, "^I^x"},
        {"around no letter or digit", ',', '(', 2, 2, 6, 4, t, ",(,x"},
        {"read together as another letter", ',', 'I', 2, 2, 6, 4, {'f', 0.9f, true}, ",I,x"},
        {"read as an uncertain T", ',', 'I', 2, 2, 6, 4, {'T', 0.9f, false}, ",I,x"},
    };
    for (const auto& c : cases) {
        const std::vector<TarvicChar> line = {piece({0, c.top, 3, c.height}, c.mark, 0.7f, true),
                                              piece({3 + c.left, 6, 10, 20}, c.glyph, 0.6f),
                                              piece({13 + c.left + c.right, c.top, 3, c.height}, c.mark, 0.7f, true),
                                              piece({50, 6, 10, 20}, 'x')};
        EXPECT_EQ(joined({line}, c.reading, nullptr, TarvicEngineOptions().documentType_, std::nullopt,
                         CharJoinerPostProcessor::Pass::kAfterSplits),
                  c.expected)
            << c.name;
    }
}

TEST(CharJoinerTest, AStemAndTheFootThatCameOffItJoinIntoAnL) {
    // A stem 4 wide and 20 high from row 6 (its lowest row 25), read l, and
    // the pieces of its foot from row 20 on: a full stop `gap` columns right
    // of the stem and a comma `gap2` columns right of the stop, or a lone
    // piece read `lone`.
    const Reading l{'L', 0.9f, true};
    const struct {
        const char* name;
        int gap, gap2;
        int32_t lone;
        Reading reading;
        const char* expected;
    } cases[] = {
        {"two stops a column and two apart", 1, 2, 0, l, "Lx"},
        {"two stops touching", 0, 0, 0, l, "Lx"},
        {"the comma three columns after the stop", 1, 3, 0, l, "l.,x"},
        {"the stop three columns after the stem", 3, 1, 0, l, "l.,x"},
        {"a lone hyphen", 1, 0, '-', l, "Lx"},
        {"a lone full stop", 1, 0, '.', l, "l.x"},
        {"read as an uncertain L", 1, 2, 0, {'L', 0.9f, false}, "l.,x"},
        {"read as another letter", 1, 2, 0, {'I', 0.9f, true}, "l.,x"},
    };
    for (const auto& c : cases) {
        std::vector<TarvicChar> line = {piece({2, 6, 4, 20}, 'l', 0.9f, true)};
        if (c.lone) {
            line.push_back(piece({6 + c.gap, 22, 5, 4}, c.lone, 0.8f, true));
        } else {
            line.push_back(piece({6 + c.gap, 22, 3, 4}, '.', 0.8f, true));
            line.push_back(piece({9 + c.gap + c.gap2, 20, 3, 6}, ',', 0.8f, true));
        }
        line.push_back(piece({40, 6, 10, 20}, 'x'));
        EXPECT_EQ(joined({line}, c.reading), c.expected) << c.name;
    }
}

TEST(CharJoinerTest, AfterTheSplitsOnlyPiecesOfOneLineJoinAndNoneIsDropped) {
    const auto after = [](std::vector<std::vector<TarvicChar>> lines, Reading reading, uint8_t documentType =
                                                                                          TarvicEngineOptions().documentType_) {
        return joined(std::move(lines), reading, nullptr, documentType, std::nullopt,
                      CharJoinerPostProcessor::Pass::kAfterSplits);
    };
    // Uncertain pieces overlapping by 30 % of the narrower: joined when they
    // read well together, and both kept when not (the first pass keeps the
    // larger piece only).
    const std::vector<TarvicChar> pair = {piece({0, 0, 10, 20}, 'r', 0.6f, false),
                                          piece({7, 0, 10, 20}, 'n', 0.7f, false)};
    EXPECT_EQ(after({pair}, {'m', 0.66f, true}), "m");
    EXPECT_EQ(after({pair}, {'m', 0.5f, true}), "rn");
    const std::vector<TarvicChar> halfOver = {piece({0, 0, 10, 20}, 'r', 0.6f, false),
                                              piece({5, 0, 10, 20}, 'n', 0.7f, false)};
    EXPECT_EQ(after({halfOver}, {'m', 0.5f, true}), "rn");
    EXPECT_EQ(joined({halfOver}, {'m', 0.5f, true}), "r");
    // Touching uncertain stems (a serif u the split cut at its lost arch) join.
    const std::vector<TarvicChar> stems = {piece({0, 6, 7, 14}, 'l', 0.8f, false),
                                           piece({7, 6, 5, 14}, 'I', 0.85f, false)};
    EXPECT_EQ(after({stems}, {'u', 0.8f, true}), "u");
    // A zone model's result stays as it is.
    EXPECT_EQ(after({stems}, {'u', 0.8f, true}, kZoneDocumentType), "lI");
    EXPECT_EQ(joined({stems}, {'u', 0.8f, true}, nullptr, kZoneDocumentType), "u");
    // The cross-line rules and division signs had their pass: a bar and its
    // dots in lines of their own stay apart.
    const std::vector<TarvicChar> bar = {piece({0, 10, 20, 3}, '-', 0.7f)};
    const std::vector<TarvicChar> upper = {piece({8, 4, 4, 4}, '.', 0.7f)};
    const std::vector<TarvicChar> lower = {piece({8, 15, 4, 4}, '.', 0.7f)};
    EXPECT_EQ(after({bar, upper, lower}, {0x00F7, 0.6f, true}), "-|.|.");
    EXPECT_EQ(joined({bar, upper, lower}, {0x00F7, 0.6f, true}), "#");
}

TEST(CharJoinerTest, TheArcsOfARingInOneLineJoinIntoIt) {
    // A '(' 13 rows high in columns 12 to 16 and a ')' beside it: the two
    // arcs of a ring whose top and bottom were lost, between a c and an m.
    // An arc read as another glyph counts when the arc is among its
    // candidates: the case post-processor reads a lone '(' of x-height or
    // more as 't' or 'l', and a ')' reads '1' or 'J' as well ("2t)99").
    const struct {
        const char* name;
        int x;  // the right arc's left column
        int rows;
        Reading reading;
        const char* expected;
        int32_t left = '(', right = ')';
        bool leftArcCandidate = false, rightArcCandidate = false;
    } cases[] = {
        {"a column apart", 18, 12, {'o', 0.88f, true}, "com"},
        {"read as a capital", 18, 12, {'O', 0.8f, true}, "cOm"},
        {"read as a zero", 18, 12, {'0', 0.8f, false}, "c0m"},
        {"three columns apart", 20, 12, {'o', 0.88f, true}, "com"},
        {"four columns apart", 21, 12, {'o', 0.88f, true}, "c()m"},
        {"of unlike height", 18, 11, {'o', 0.88f, true}, "c()m"},
        {"read as another letter", 18, 12, {'D', 0.88f, true}, "c()m"},
        {"left arc read t, '(' its candidate", 18, 12, {'0', 0.85f, true}, "c0m", 't', ')', true, false},
        {"right arc read 1, ')' its candidate", 18, 12, {'0', 0.85f, true}, "c0m", '(', '1', false, true},
        {"both read otherwise, arcs their candidates", 18, 12, {'0', 0.85f, true}, "c0m", 't', '1', true, true},
        {"left read t without a '(' candidate", 18, 12, {'0', 0.85f, true}, "ct)m", 't', ')'},
        {"right read 1 without a ')' candidate", 18, 12, {'0', 0.85f, true}, "c(1m", '(', '1'},
    };
    for (const auto& c : cases) {
        TarvicChar left = piece({12, 0, 5, 13}, c.left, 1.0f), right = piece({c.x, 1, 6, c.rows}, c.right, 0.88f);
        if (c.leftArcCandidate) left.candidates_.push_back(cand('(', 0.7f, false));
        if (c.rightArcCandidate) right.candidates_.push_back(cand(')', 0.6f, false));
        const std::vector<TarvicChar> line = {piece({0, 0, 10, 13}, 'c'), left, right, piece({32, 1, 19, 14}, 'm')};
        EXPECT_EQ(joined({line}, c.reading), c.expected) << c.name;
    }
}

TEST(CharJoinerTest, TheHalvesOfASplitCapitalJoinIntoIt) {
    // An E, the two stems of a U 20 rows high and 5 wide whose bottom was
    // lost (the left in columns 14 to 18), and an R: a photographed "EUR".
    // The stem and bowl of a D split the same way.
    const struct {
        const char* name;
        int32_t left, right;
        int gap;   // columns between the stems
        int rows;  // the right stem's height, from row 0
        Reading reading;
        const char* expected;
        int top = 0;  // the right stem's first row
    } cases[] = {
        {"l and I", 'l', 'I', 2, 20, {'U', 0.95f, true}, "EUR"},
        {"t and ')'", 't', ')', 2, 20, {'U', 0.9f, true}, "EUR"},
        {"a one and a J", '1', 'J', 2, 20, {'U', 0.9f, true}, "EUR"},
        {"a stem and an arc read as a D", 'I', 'J', 2, 20, {'D', 0.9f, true}, "EDR"},
        {"an arc and an arc read as a D", 't', ')', 2, 20, {'D', 0.9f, true}, "Et)R"},
        {"two stems read as an H", 'I', 'l', 2, 20, {'H', 0.9f, true}, "EHR"},
        {"a stem and a J read as an H", 'I', 'J', 2, 20, {'H', 0.76f, true}, "EHR"},
        {"an H read below kSplitCapitalScore", 'I', 'l', 2, 20, {'H', 0.74f, true}, "EIlR"},
        {"an arc and a stem read as an H", 't', 'l', 2, 20, {'H', 0.9f, true}, "EtlR"},
        {"read just above kSplitCapitalScore", 'l', 'I', 2, 20, {'U', 0.76f, true}, "EUR"},
        {"read just below it (an I beside a J)", 'I', 'J', 2, 20, {'U', 0.74f, true}, "EIJR"},
        {"an uncertain U", 'l', 'I', 2, 20, {'U', 0.9f, false}, "ElIR"},
        {"read as another letter", 'l', 'I', 2, 20, {'N', 0.9f, true}, "ElIR"},
        {"kSplitCapitalGapShare of the height apart", 'l', 'I', 6, 20, {'U', 0.9f, true}, "EUR"},
        // Up to kBrokenUGapShare as the pieces of a broken glyph.
        {"further apart", 'l', 'I', 7, 20, {'U', 0.9f, true}, "EUR"},
        {"further still", 'l', 'I', 8, 20, {'U', 0.9f, true}, "ElIR"},
        {"touching", 'l', 'I', 0, 20, {'U', 0.9f, true}, "EUR"},
        // Joined as the pieces of a broken glyph (kBrokenGlyphOverlap).
        {"overlapping by a column", 'l', 'I', -1, 20, {'U', 0.9f, true}, "EUR"},
        {"the right one 0.85 of the height", 'l', 'I', 2, 17, {'U', 0.9f, true}, "EUR"},
        {"the right one 0.8 of it", 'l', 'I', 2, 16, {'U', 0.9f, true}, "ElIR"},
        {"sharing 0.9 of their rows", 'l', 'I', 2, 20, {'U', 0.9f, true}, "EUR", 2},
        {"sharing 0.85 of them", 'l', 'I', 2, 20, {'U', 0.9f, true}, "ElIR", 3},
        {"no stem on the left", 'c', 'I', 2, 20, {'U', 0.9f, true}, "EcIR"},
        {"no stem on the right", 'l', 'r', 2, 20, {'U', 0.9f, true}, "ElrR"},
        // A W's first stroke and the V of the rest.
        {"a stem and a V read as a W", 'l', 'V', 2, 20, {'W', 0.9f, true}, "EWR"},
        {"a $ and a V", '$', 'V', 2, 20, {'W', 0.76f, true}, "EWR"},
        {"a v and a V", 'v', 'V', 0, 20, {'W', 0.9f, true}, "EWR"},
        {"a V and a V read as a W", 'V', 'V', 0, 20, {'W', 0.9f, true}, "EWR"},
        {"two Vs read as a W below kSplitCapitalScore", 'V', 'V', 0, 20, {'W', 0.74f, true}, "EVVR"},
        {"two Vs a word's gap apart", 'V', 'V', 7, 20, {'W', 0.9f, true}, "EVVR"},
        {"a W read below kSplitCapitalScore", 'l', 'V', 2, 20, {'W', 0.74f, true}, "ElVR"},
        {"an uncertain W", 'v', 'V', 2, 20, {'W', 0.9f, false}, "EvVR"},
        {"a V beside a V read as a U", 'l', 'V', 2, 20, {'U', 0.9f, true}, "ElVR"},
        {"a stem and a J read as a W", 'l', 'J', 2, 20, {'W', 0.9f, true}, "ElJR"},
        {"a c and a V", 'c', 'V', 2, 20, {'W', 0.9f, true}, "EcVR"},
        {"a small v on the right", 'l', 'v', 2, 20, {'W', 0.9f, true}, "ElvR"},
        {"a W's halves further apart", 'l', 'V', 7, 20, {'W', 0.9f, true}, "ElVR"},
    };
    for (const auto& c : cases) {
        const std::vector<TarvicChar> line = {piece({0, 0, 11, 20}, 'E'), piece({14, 0, 5, 20}, c.left, 0.9f),
                                              piece({19 + c.gap, c.top, 5, c.rows}, c.right, 0.9f),
                                              piece({34, 0, 11, 20}, 'R')};
        EXPECT_EQ(joined({line}, c.reading), c.expected) << c.name;
    }
}

TEST(CharJoinerTest, TheHalvesOfAWCutAtItsApexMayLeanOverEachOther) {
    // An E, the halves of a W 12 columns wide and 20 rows high, the right
    // one `overlap` columns over the left (too little of their widths to be
    // fragments of one glyph), and an R.
    const struct {
        const char* name;
        int32_t left;
        int overlap;
        Reading reading;
        const char* expected;
    } cases[] = {
        {"two Vs kWHalvesOverlap columns over each other", 'V', 2, {'W', 0.9f, true}, "EWR"},
        {"a $ and a V", '$', 2, {'W', 0.9f, true}, "EWR"},
        {"two Vs three columns over each other", 'V', 3, {'W', 0.9f, true}, "EVVR"},
        {"read together below kSplitCapitalScore", 'V', 2, {'W', 0.74f, true}, "EVVR"},
    };
    for (const auto& c : cases) {
        const std::vector<TarvicChar> line = {piece({0, 0, 11, 20}, 'E'), piece({14, 0, 12, 20}, c.left, 0.9f),
                                              piece({26 - c.overlap, 0, 12, 20}, 'V', 0.9f),
                                              piece({42, 0, 11, 20}, 'R')};
        EXPECT_EQ(joined({line}, c.reading), c.expected) << c.name;
    }
}

TEST(CharJoinerTest, TheHalvesOfASmallWJoinWhereTheySpanLessThanTwoLetters) {
    // "ax", the halves of a small w 14 rows high starting at column 24 and
    // spanning `span` columns, "oc": the other letters 10 wide. Halves of
    // 9 columns lean a column over each other at 17 and meet at 18; two v's
    // of a real "vv" span 20 or more.
    const struct {
        const char* name;
        int32_t left, right;
        int span;
        Reading reading;
        const char* expected;
    } cases[] = {
        {"kSmallWHalvesWidth of the letters", 'v', 'v', 16, {'w', 0.9f, true}, "axwoc"},
        {"a column wider", 'v', 'v', 17, {'w', 0.9f, true}, "axvvoc"},
        {"a real vv touching", 'v', 'v', 18, {'w', 0.9f, true}, "axvvoc"},
        {"a $ and a v", '$', 'v', 16, {'w', 0.9f, true}, "axwoc"},
        {"read below kSplitCapitalScore", 'v', 'v', 16, {'w', 0.74f, true}, "axvvoc"},
        {"read as a capital W", 'v', 'v', 16, {'W', 0.9f, true}, "axvvoc"},
        {"an x and a v", 'x', 'v', 16, {'w', 0.9f, true}, "axxvoc"},
    };
    for (const auto& c : cases) {
        const std::vector<TarvicChar> line = {piece({0, 0, 10, 14}, 'a'), piece({12, 0, 10, 14}, 'x'),
                                              piece({24, 0, 9, 14}, c.left, 0.6f),
                                              piece({24 + c.span - 9, 0, 9, 14}, c.right, 0.9f),
                                              piece({46, 0, 10, 14}, 'o'), piece({58, 0, 10, 14}, 'c')};
        EXPECT_EQ(joined({line}, c.reading), c.expected) << c.name;
    }
}

TEST(CharJoinerTest, TheBowlAndStemOfASmallDJoinWhereTheySpanLessThanALetterAndAQuarter) {
    // "ax", the bowl of a small d (8 columns from column 24, rows 6 to 19)
    // and its stem (5 columns, rows 0 to 19) spanning `span` columns, "oc":
    // the other letters 10 wide and 14 high. The bowl and stem lean a column
    // over each other at 12 and meet at 13; a real "cl" spans 14 or more.
    const struct {
        const char* name;
        int32_t right;
        int span;
        int bowlTop;
        Reading reading;
        const char* expected;
    } cases[] = {
        {"kSmallDHalvesWidth of the letters", 'l', 12, 6, {'d', 0.9f, true}, "axdoc"},
        {"a column wider", 'l', 13, 6, {'d', 0.9f, true}, "axcloc"},
        {"a stem read !", '!', 12, 6, {'d', 0.9f, true}, "axdoc"},
        {"read below kSplitCapitalScore", 'l', 12, 6, {'d', 0.74f, true}, "axcloc"},
        {"read as another letter", 'l', 12, 6, {'a', 0.9f, true}, "axcloc"},
        {"the bowl a row below the stem", 'l', 12, 7, {'d', 0.9f, true}, "axdoc"},
        {"two rows below it", 'l', 12, 8, {'d', 0.9f, true}, "axcloc"},
    };
    for (const auto& c : cases) {
        const std::vector<TarvicChar> line = {piece({0, 6, 10, 14}, 'a'), piece({12, 6, 10, 14}, 'x'),
                                              piece({24, c.bowlTop, 8, 14}, 'c', 0.9f),
                                              piece({24 + c.span - 5, 0, 5, 20}, c.right, 0.9f),
                                              piece({42, 6, 10, 14}, 'o'), piece({54, 6, 10, 14}, 'c')};
        EXPECT_EQ(joined({line}, c.reading), c.expected) << c.name;
    }
}

TEST(CharJoinerTest, ThePiecesOfABrokenCapitalOrDigitJoinBesideANumber) {
    // Two pieces 20 rows high and 8 wide (the left in columns 14 to 21)
    // between two glyphs: a photographed serif capital or digit whose thin
    // strokes were lost ("(;C;59", "774!)4fi845", "UI1A72", "ZL1A29").
    const struct {
        const char* name;
        int32_t before, left, right, after;
        int gap;   // columns between the pieces
        Reading reading;
        const char* expected;
        int rows = 20;  // the right piece's height, from row `top`
        int top = 0;
    } cases[] = {
        {"the arc and the bar of a G", 'E', '(', ';', 'R', 4, {'G', 0.89f, true}, "EGR"},
        {"a C and the bar of a G", '5', 'C', ';', '9', 4, {'G', 0.89f, true}, "5G9"},
        {"the pieces of a 9", '4', '!', ')', '4', 0, {'9', 0.9f, true}, "494"},
        {"a 9 of a stem and a slash", '2', '!', '/', '4', 2, {'9', 0.81f, true}, "294"},
        {"an 8 of an f and a stem", '5', 'f', '1', '2', 1, {'8', 0.92f, true}, "582"},
        {"a 5 cut into an f and an i (its bar's end a dot)", '2', 'f', 'i', '7', 0, {'5', 0.7f, true}, "257"},
        {"a 9 cut into an f and a one", '5', 'f', '1', '.', 0, {'9', 0.7f, true}, "59."},
        {"a 5 of an f and a stem, as a word's fi", 'A', 'f', 'i', 'B', 0, {'5', 0.9f, true}, "AfiB"},
        {"a 5 of an f and an l", '2', 'f', 'l', '7', 0, {'5', 0.9f, true}, "2fl7"},
        {"the pieces of a 6 over a column", '3', 'f', 'i', '8', -1, {'6', 0.83f, true}, "368"},
        // A serif D's stem keeps the right ends of its serifs, over its bowl.
        {"a D of a stem kBrokenDOverlap columns over a J", 'P', 'I', 'J', 'K', -2, {'D', 0.9f, true}, "PDK"},
        {"three columns over it", 'P', 'I', 'J', 'K', -3, {'D', 0.9f, true}, "PIJK"},
        {"an l two columns over a J read as a U", 'Y', 'l', 'J', 'K', -2, {'U', 0.92f, true}, "YlJK"},
        {"such a D among small letters", 'a', 'I', 'J', 'b', -2, {'D', 0.9f, true}, "aIJb"},
        {"such a D read uncertain", 'P', 'I', 'J', 'K', -2, {'D', 0.9f, false}, "PIJK"},
        {"over two columns", '3', 'f', 'i', '8', -2, {'6', 0.83f, true}, "3fi8"},
        {"a 6 beside a digit on one side only", 'a', 't', 'i', '8', 0, {'6', 0.83f, true}, "a68"},
        {"a 6 between letters (a word's fi)", 'A', 'f', 'i', 'B', 0, {'6', 0.9f, true}, "AfiB"},
        {"an H of an f and a stem", 'U', 'f', '1', 'A', 2, {'H', 0.94f, true}, "UHA"},
        {"a U of an L and a stem", 'Z', 'L', '1', 'A', 1, {'U', 0.81f, true}, "ZUA"},
        {"a U of a stem over a J", 'Y', 'l', 'J', 'K', -1, {'U', 0.92f, true}, "YUK"},
        {"a U's stems kBrokenUGapShare apart", 'Z', 'L', '1', 'A', 7, {'U', 0.9f, true}, "ZUA"},
        {"further apart", 'Z', 'L', '1', 'A', 8, {'U', 0.9f, true}, "ZL1A"},
        {"a U of a stem and a slash", 'B', 'l', '/', 'V', 1, {'U', 0.95f, true}, "BUV"},
        {"a U of a t over a stem", '4', 't', 'l', 'Z', -1, {'U', 0.79f, true}, "4UZ"},
        {"stems read as an H", 'C', 'l', 'I', 'Y', 2, {'H', 0.87f, true}, "CHY"},
        {"a t and a stem read as an H", 'C', 't', 'I', 'Y', 2, {'H', 0.87f, true}, "CtIY"},
        {"a capital between small letters", 'a', 'L', '1', 'b', 1, {'U', 0.9f, true}, "aL1b"},
        {"read below kSplitCapitalScore", 'E', '(', ';', 'R', 4, {'G', 0.74f, true}, "E(;R"},
        {"a 6 read as the 6 of a date's month is", '0', 'f', 'i', '-', 0, {'6', 0.65f, true}, "06-"},
        {"a 3 of a colon and a one", '7', ':', '1', '1', 0, {'3', 0.94f, true}, "731"},
        {"a 9 of a dollar and a bowl", '0', '$', ')', '-', 0, {'9', 0.7f, true}, "09-"},
        {"a D of an f and a bowl", 'Q', 'f', ')', 'E', 0, {'D', 0.95f, true}, "QDE"},
        {"such a D among small letters", 'a', 'f', ')', 'b', 0, {'D', 0.95f, true}, "af)b"},
        {"a 0 of two stems", '6', 'I', '1', 'T', 0, {'0', 0.69f, true}, "60T"},
        {"a 0 of a t and a stem", '4', 't', 'I', '7', 0, {'0', 0.69f, true}, "407"},
        {"two ones", '2', '1', '1', '4', 0, {'0', 0.9f, true}, "2114"},
        {"a 0 of a stem and a J", '6', 'I', 'J', '7', 0, {'0', 0.69f, true}, "607"},
        {"a 0 of a t and a j (the top of its arc a dot)", '2', 't', 'j', '6', 0, {'0', 0.69f, true}, "206"},
        {"a 0 of a stem and a D (the arc kept its ends)", '8', 'I', 'D', '7', 0, {'0', 0.69f, true}, "807"},
        {"read O, its 0 at kBrokenDigitScore", '6', 'I', 'J', '7', 0, {'O', 0.65f, true, 2, '0', 0.6f}, "607"},
        {"read O, its 0 just below it", '6', 'I', 'J', '7', 0, {'O', 0.65f, true, 2, '0', 0.59f}, "6IJ7"},
        {"read O between capitals", 'A', 'I', 'J', 'B', 0, {'O', 0.65f, true, 2, '0', 0.6f}, "AIJB"},
        {"a 6 read at kBrokenDigitScore", '3', 'f', 'i', '8', 0, {'6', 0.6f, true}, "368"},
        {"a 6 read just below it", '3', 'f', 'i', '8', 0, {'6', 0.59f, true}, "3fi8"},
        {"a G read as well as such a 6", 'E', '(', ';', 'R', 4, {'G', 0.65f, true}, "E(;R"},
        {"read just above it", 'E', '(', ';', 'R', 4, {'G', 0.76f, true}, "EGR"},
        {"read uncertain", 'E', '(', ';', 'R', 4, {'G', 0.9f, false}, "E(;R"},
        {"read as another glyph of the table", 'E', '(', ';', 'R', 4, {'H', 0.9f, true}, "E(;R"},
        {"kSplitCapitalGapShare of the height apart", 'E', '(', ';', 'R', 6, {'G', 0.9f, true}, "EGR"},
        {"further apart", 'E', '(', ';', 'R', 7, {'G', 0.9f, true}, "E(;R"},
        {"an H's stems kBrokenStemsGapShare apart", 'C', 'l', 'l', 'Y', 9, {'H', 0.87f, true}, "CHY"},
        {"further apart", 'C', 'l', 'l', 'Y', 10, {'H', 0.87f, true}, "CllY"},
        {"a U's stems as far apart", 'C', 'l', 'l', 'Y', 9, {'U', 0.87f, true}, "CllY"},
        {"the right piece 0.85 of the height", 'E', '(', ';', 'R', 4, {'G', 0.9f, true}, "EGR", 17},
        {"0.8 of it", 'E', '(', ';', 'R', 4, {'G', 0.9f, true}, "E(;R", 16},
        {"sharing 0.9 of their rows", 'E', '(', ';', 'R', 4, {'G', 0.9f, true}, "EGR", 20, 2},
        {"sharing 0.85 of them", 'E', '(', ';', 'R', 4, {'G', 0.9f, true}, "E(;R", 20, 3},
        {"pieces of no entry", 'E', 'c', ';', 'R', 4, {'G', 0.9f, true}, "Ec;R"},
    };
    for (const auto& c : cases) {
        const std::vector<TarvicChar> line = {piece({0, 0, 11, 20}, c.before), piece({14, 0, 8, 20}, c.left, 0.9f),
                                              piece({22 + c.gap, c.top, 8, c.rows}, c.right, 0.9f),
                                              piece({50, 0, 11, 20}, c.after)};
        EXPECT_EQ(joined({line}, c.reading), c.expected) << c.name;
    }
    // At a line's end one glyph beside the pair decides.
    const std::vector<TarvicChar> first = {piece({14, 0, 8, 20}, '('), piece({26, 0, 8, 20}, ';'),
                                           piece({50, 0, 11, 20}, 'C')};
    EXPECT_EQ(joined({first}, {'G', 0.89f, true}), "GC");
    EXPECT_EQ(joined({{first[0], first[1]}}, {'G', 0.89f, true}), "(;");
}

TEST(CharJoinerTest, AStemTouchingAnUncertainBowlJoinsIntoALetter) {
    // A full-height stem 6 wide read as `stem` (certain or not), then an
    // uncertain ')' 12 wide: the stem and bowl of a serif D.
    const struct {
        const char* name;
        int32_t stem, bowl;
        bool stemCertain, bowlCertain;
        int x;  // the bowl's left column; the stem ends at 6
        Reading reading;
        const char* expected;
    } cases[] = {
        {"a certain l, touching", 'l', ')', true, false, 6, {'D', 0.8f, true}, "Dx"},
        {"an uncertain I, overlapping", 'I', ')', false, false, 4, {'D', 0.8f, true}, "Dx"},
        {"a one", '1', ')', true, false, 6, {'D', 0.8f, true}, "Dx"},
        // Below kSplitCapitalScore, which joins a D's halves apart as well.
        {"a column apart", 'l', ')', true, false, 7, {'D', 0.7f, true}, "l)x"},
        {"a certain bowl", 'l', ')', true, true, 6, {'D', 0.7f, true}, "l)x"},
        {"an uncertain reading", 'l', ')', true, false, 6, {'D', 0.8f, false}, "l)x"},
        {"read as a digit", 'l', ')', true, false, 6, {'0', 0.8f, true}, "l)x"},
        {"an opening parenthesis", 'l', '(', true, false, 6, {'D', 0.8f, true}, "l(x"},
        {"no stem", 't', ')', true, false, 6, {'D', 0.8f, true}, "t)x"},
    };
    for (const auto& c : cases) {
        const std::vector<TarvicChar> line = {piece({0, 0, 6, 20}, c.stem, 0.8f, c.stemCertain),
                                              piece({c.x, 0, 12, 20}, c.bowl, 0.7f, c.bowlCertain),
                                              piece({30, 0, 10, 20}, 'x', 0.9f)};
        EXPECT_EQ(joined({line}, c.reading), c.expected) << c.name;
    }
}

TEST(CharJoinerTest, AStemTouchingAnUncertainArmOrShortStemJoinsIntoALetter) {
    // A certain full-height stem 6 wide over rows 0 to 19 read as `stem`,
    // then an uncertain piece read as `right` in the box `box`: the stem and
    // the broken-off bar of a serif F (a piece 5 wide and 4 high within the
    // stem's rows), or the stem and the arch-less right stem of a serif h (a
    // stem at most 0.8 of the first one's height, 16, on the same baseline,
    // touching it or a column off).
    const struct {
        const char* name;
        int32_t stem, right;
        bool rightCertain;
        cv::Rect box;  // the first stem ends at column 6
        Reading reading;
        const char* expected;
    } cases[] = {
        {"an arm touching, at the middle", 'I', '-', false, {6, 8, 5, 4}, {'F', 0.8f, true}, "Fx"},
        {"an arm overlapping an l", 'l', '-', false, {5, 8, 5, 4}, {'F', 0.8f, true}, "Fx"},
        {"an arm flush with the stem's top", '1', '-', false, {6, 0, 5, 4}, {'F', 0.8f, true}, "Fx"},
        {"an arm flush with the stem's foot", 'I', '-', false, {6, 16, 5, 4}, {'E', 0.8f, true}, "Ex"},
        {"an arm a column apart", 'I', '-', false, {7, 8, 5, 4}, {'F', 0.8f, true}, "I-x"},
        {"an arm a row above the stem", 'I', '-', false, {6, -1, 5, 4}, {'F', 0.8f, true}, "I-x"},
        {"an arm a row below the stem", 'I', '-', false, {6, 17, 5, 4}, {'F', 0.8f, true}, "I-x"},
        {"a certain hyphen", 'I', '-', true, {6, 8, 5, 4}, {'F', 0.8f, true}, "I-x"},
        {"an arm read uncertain together", 'I', '-', false, {6, 8, 5, 4}, {'F', 0.8f, false}, "I-x"},
        {"an arm read as a digit together", 'I', '-', false, {6, 8, 5, 4}, {'4', 0.8f, true}, "I-x"},
        {"a low line", 'I', '_', false, {6, 8, 5, 4}, {'F', 0.8f, true}, "I_x"},
        {"an arm after no stem", 't', '-', false, {6, 8, 5, 4}, {'F', 0.8f, true}, "t-x"},
        {"a short 1 touching an l", 'l', '1', false, {6, 6, 5, 14}, {'h', 0.8f, true}, "hx"},
        {"a short l after an I", 'I', 'l', false, {6, 6, 5, 14}, {'h', 0.8f, true}, "hx"},
        {"a stem at 0.8 of the height", '1', 'I', false, {6, 4, 5, 16}, {'h', 0.8f, true}, "hx"},
        {"a stem over 0.8 of the height", 'l', '1', false, {6, 3, 5, 17}, {'h', 0.8f, true}, "l1x"},
        // A column apart the two are also an l and an i whose dot faded:
        // joined only when read surely.
        {"a short stem a column apart", 'l', '1', false, {7, 6, 5, 14}, {'h', 0.8f, true}, "l1x"},
        {"a column apart, read at kApartShortStemScore", 'l', '1', false, {7, 6, 5, 14}, {'h', 0.9f, true}, "hx"},
        {"a column apart, read just below it", 'I', 'I', false, {7, 6, 5, 14}, {'h', 0.89f, true}, "IIx"},
        {"two columns apart", 'l', '1', false, {8, 6, 5, 14}, {'h', 0.95f, true}, "l1x"},
        {"a certain short stem", 'l', '1', true, {6, 6, 5, 14}, {'h', 0.8f, true}, "l1x"},
        {"a short stem read uncertain together", 'l', '1', false, {6, 6, 5, 14}, {'h', 0.8f, false}, "l1x"},
        {"a short stem read as a digit together", 'l', '1', false, {6, 6, 5, 14}, {'4', 0.8f, true}, "l1x"},
        {"a short stem after no stem", 'c', '1', false, {6, 6, 5, 14}, {'d', 0.8f, true}, "c1x"},
        {"a short J", 'l', 'J', false, {6, 6, 5, 14}, {'h', 0.8f, true}, "lJx"},
    };
    for (const auto& c : cases) {
        const std::vector<TarvicChar> line = {piece({0, 0, 6, 20}, c.stem, 0.8f, true),
                                              piece(c.box, c.right, 0.5f, c.rightCertain),
                                              piece({30, 0, 10, 20}, 'x', 0.9f)};
        EXPECT_EQ(joined({line}, c.reading), c.expected) << c.name;
    }
}

TEST(CharJoinerTest, AStemAndTheTopOfAThinStrokeOrAnUpperBowlJoinIntoAVOrAP) {
    // A certain stem 6 wide over rows 4 to 23 read as `stem`, then a piece
    // read as `right` in the box `box`: the upper part of a serif V's thin
    // stroke, read '/', or a P's bowl, read ')' or ','.
    const struct {
        const char* name;
        int32_t stem, right;
        bool rightCertain;
        cv::Rect box;  // the stem ends at column 6
        Reading reading;
        const char* expected;
    } cases[] = {
        {"a slash a column after an l", 'l', '/', false, {7, 4, 5, 12}, {'V', 0.9f, true}, "Vx"},
        {"a slash touching a one", '1', '/', false, {6, 4, 5, 12}, {'V', 0.9f, true}, "Vx"},
        {"a slash two columns apart", 'l', '/', false, {8, 4, 5, 12}, {'V', 0.9f, true}, "l/x"},
        {"a slash kStrokeTopShare of the height", 'I', '/', false, {7, 4, 5, 16}, {'V', 0.9f, true}, "Vx"},
        {"a slash 0.85 of it", 'I', '/', false, {7, 4, 5, 17}, {'V', 0.9f, true}, "I/x"},
        {"a slash a row lower", 'l', '/', false, {7, 5, 5, 12}, {'V', 0.9f, true}, "Vx"},
        {"a slash a row higher", 'l', '/', false, {7, 3, 5, 12}, {'V', 0.9f, true}, "Vx"},
        {"a slash two rows lower", 'l', '/', false, {7, 6, 5, 12}, {'V', 0.9f, true}, "l/x"},
        {"a slash two rows higher", 'l', '/', false, {7, 2, 5, 12}, {'V', 0.9f, true}, "l/x"},
        {"a certain slash", 'l', '/', true, {7, 4, 5, 12}, {'V', 0.9f, true}, "l/x"},
        {"a slash read together as a Y", 'l', '/', false, {7, 4, 5, 12}, {'Y', 0.9f, true}, "l/x"},
        {"a slash read as an uncertain V", 'l', '/', false, {7, 4, 5, 12}, {'V', 0.9f, false}, "l/x"},
        {"a slash after no stem", 'c', '/', false, {7, 4, 5, 12}, {'V', 0.9f, true}, "c/x"},
        {"a bowl read as a comma", 'I', ',', false, {7, 4, 8, 10}, {'P', 0.9f, true}, "Px"},
        {"a bowl read as a parenthesis", 'l', ')', false, {7, 5, 8, 12}, {'P', 0.9f, true}, "Px"},
        {"a bowl kUpperBowlShare of the height", 'I', ',', false, {7, 4, 8, 15}, {'P', 0.9f, true}, "Px"},
        {"a bowl 0.8 of it", 'I', ',', false, {7, 4, 8, 16}, {'P', 0.9f, true}, "I,x"},
        {"a bowl two columns apart", 'I', ',', false, {8, 4, 8, 10}, {'P', 0.9f, true}, "I,x"},
        {"a bowl two rows lower", 'I', ',', false, {7, 6, 8, 10}, {'P', 0.9f, true}, "I,x"},
        {"a comma on the baseline", '1', ',', false, {7, 17, 3, 7}, {'P', 0.9f, true}, "1,x"},
        {"a certain comma", 'I', ',', true, {7, 4, 8, 10}, {'P', 0.9f, true}, "I,x"},
        {"a bowl read together as an R", 'I', ',', false, {7, 4, 8, 10}, {'R', 0.9f, true}, "I,x"},
    };
    for (const auto& c : cases) {
        const std::vector<TarvicChar> line = {piece({0, 4, 6, 20}, c.stem, 0.8f, true),
                                              piece(c.box, c.right, 0.5f, c.rightCertain),
                                              piece({30, 4, 10, 20}, 'x', 0.9f)};
        EXPECT_EQ(joined({line}, c.reading, nullptr, TarvicEngineOptions().documentType_, std::nullopt,
                         CharJoinerPostProcessor::Pass::kAfterSplits),
                  c.expected)
            << c.name;
    }
}

TEST(CharJoinerTest, TwoStemsAndASpeckOfTheBarBetweenThemJoinIntoAnH) {
    // Two stems 5 wide over rows 4 to 23, the right one `gap` columns after
    // the left, and a speck 2 wide and 2 high read `speck` between them from
    // row `top`: an H whose thin bar was lost but for a speck.
    const Reading h{'H', 0.9f, true};
    const struct {
        const char* name;
        int32_t left, speck, right;
        int gap, top;
        Reading reading;
        const char* expected;
    } cases[] = {
        {"a full stop at the middle", '1', '.', 'l', 4, 13, h, "Hx"},
        {"a hyphen between an I and a one", 'I', '-', '1', 4, 13, h, "Hx"},
        {"a quote after a !", '!', '\'', 'I', 4, 13, h, "Hx"},
        {"the speck a quarter down the rows", '1', '.', 'l', 4, 8, h, "Hx"},
        {"a row higher", '1', '.', 'l', 4, 7, h, "1.lx"},
        {"three quarters down", '1', '.', 'l', 4, 18, h, "Hx"},
        {"a row lower", '1', '.', 'l', 4, 19, h, "1.lx"},
        {"a stop on the baseline", '1', '.', '1', 4, 22, h, "1.1x"},
        {"kBrokenStemsGapShare of the height apart", '1', '.', 'l', 9, 13, h, "Hx"},
        {"a column further", '1', '.', 'l', 10, 13, h, "1.lx"},
        {"a speck not listed", '1', 'o', 'l', 4, 13, h, "1olx"},
        {"no stem on the left", 't', '.', 'l', 4, 13, h, "t.lx"},
        {"no stem on the right", '1', '.', 'J', 4, 13, h, "1.Jx"},
        {"read together as another letter", '1', '.', 'l', 4, 13, {'N', 0.9f, true}, "1.lx"},
        {"read as an uncertain H", '1', '.', 'l', 4, 13, {'H', 0.9f, false}, "1.lx"},
    };
    for (const auto& c : cases) {
        const std::vector<TarvicChar> line = {piece({0, 4, 5, 20}, c.left, 0.8f, true),
                                              piece({5 + c.gap / 2 - 1, c.top, 2, 2}, c.speck, 0.6f, false),
                                              piece({5 + c.gap, 4, 5, 20}, c.right, 0.8f, true),
                                              piece({40, 4, 10, 20}, 'x', 0.9f)};
        EXPECT_EQ(joined({line}, c.reading, nullptr, TarvicEngineOptions().documentType_, std::nullopt,
                         CharJoinerPostProcessor::Pass::kAfterSplits),
                  c.expected)
            << c.name;
    }
}

/// A stem of `page` black over `box` read `value`, its shape the box.
TarvicChar blackStem(cv::Mat& page, cv::Rect box, int32_t value, float score, bool certain) {
    page(box).setTo(0);
    TarvicChar c = makeChar(box, value, score, {cand(value, score, certain)}, certain);
    c.shape_ = TarvicShapeRef(new TarvicShape());
    for (int32_t row = box.y; row < box.br().y; ++row) c.shape_->runs_.push_back({box.x, box.br().x - 1, row});
    return c;
}

TEST(CharJoinerTest, AnUnsureGlyphGrownOverItsFaintArmsTakesTheBetterReading) {
    // A photographed serif T at low contrast: the stem black (columns 13 to
    // 18, rows 4 to 33), the arms (rows 4 and 5, columns 4 to 27) light
    // gray, cut off by the page's threshold; the stem was read `seed`. A
    // stroke 2 wide and 20 high read l stands under the right arm's end from
    // row `strokeTop`, an x from column 40.
    const struct {
        const char* name;
        int arm;
        float seedScore;
        bool seedCertain;
        int strokeTop;
        Reading reading;
        const char* expected;
    } cases[] = {
        {"an unsure seven", 150, 0.6f, false, 24, {'T', 0.9f, true}, "Tlx"},
        {"a sure seven grows only with a piece of its glyph", 150, 0.5f, true, 24, {'T', 0.9f, true}, "7lx"},
        {"the grown glyph scores no better", 150, 0.6f, false, 24, {'T', 0.6f, true}, "7lx"},
        {"the grown glyph scores just better", 150, 0.6f, false, 24, {'T', 0.61f, true}, "Tlx"},
        {"the grown glyph is unsure", 150, 0.6f, false, 24, {'T', 0.9f, false}, "7lx"},
        {"the grown glyph reads no letter", 150, 0.6f, false, 24, {'+', 0.9f, true}, "7lx"},
        {"no faint arms", 255, 0.6f, false, 24, {'T', 0.9f, true}, "7lx"},
        {"kFaintTakenShare of the stroke in the grown box", 150, 0.6f, false, 24, {'T', 0.9f, true}, "Tlx"},
        {"a row more of it", 150, 0.6f, false, 23, {'T', 0.9f, true}, "7lx"},
    };
    for (const auto& c : cases) {
        cv::Mat page(50, 60, CV_8UC1, cv::Scalar(255));
        page(cv::Rect(4, 4, 24, 2)).setTo(c.arm);
        const std::vector<TarvicChar> line = {
            blackStem(page, {13, 4, 6, 30}, '7', c.seedScore, c.seedCertain),
            blackStem(page, {26, c.strokeTop, 2, 20}, 'l', 0.9f, true),
            blackStem(page, {40, 4, 10, 30}, 'x', 0.9f, true)};
        EXPECT_EQ(joined({line}, c.reading, nullptr, TarvicEngineOptions().documentType_, std::nullopt,
                         CharJoinerPostProcessor::Pass::kAfterSplits, TarvicImageSet(page, page, page)),
                  c.expected)
            << c.name;
    }
}

TEST(CharJoinerTest, TwoStemsGrownOverTheFaintBarBetweenThemJoinIntoAnH) {
    // A photographed serif H at low contrast: two stems black (columns 4 to
    // 9 and 22 to 27, rows 4 to 33), the bar between them (rows 18 and 19)
    // gray `bar`; the left stem read `left`, the right a sure I. An x
    // stands from column 40.
    const struct {
        const char* name;
        int bar;
        float leftScore;
        bool leftCertain;
        Reading reading;
        const char* expected;
    } cases[] = {
        {"an unsure one", 150, 0.6f, false, {'H', 0.95f, true}, "Hx"},
        {"a sure one just below kFaintSeedScore", 150, 0.79f, true, {'H', 0.95f, true}, "Hx"},
        {"a sure one at kFaintSeedScore", 150, 0.8f, true, {'H', 0.95f, true}, "1Ix"},
        {"the H scores as the sure I", 150, 0.79f, true, {'H', 0.9f, true}, "1Ix"},
        {"the H scores just above it", 150, 0.79f, true, {'H', 0.91f, true}, "Hx"},
        {"no bar", 255, 0.6f, false, {'H', 0.95f, true}, "1Ix"},
    };
    for (const auto& c : cases) {
        cv::Mat page(40, 60, CV_8UC1, cv::Scalar(255));
        page(cv::Rect(10, 18, 12, 2)).setTo(c.bar);
        const std::vector<TarvicChar> line = {blackStem(page, {4, 4, 6, 30}, '1', c.leftScore, c.leftCertain),
                                              blackStem(page, {22, 4, 6, 30}, 'I', 0.9f, true),
                                              blackStem(page, {40, 4, 10, 30}, 'x', 0.9f, true)};
        EXPECT_EQ(joined({line}, c.reading, nullptr, TarvicEngineOptions().documentType_, std::nullopt,
                         CharJoinerPostProcessor::Pass::kAfterSplits, TarvicImageSet(page, page, page)),
                  c.expected)
            << c.name;
    }
}

TEST(CharJoinerTest, AFullStopTouchingTheFootOfAnUncertainBlobStaysAGlyph) {
    // An uncertain blob 22 wide and 20 high ("rv" read as an m) and a mark 4
    // wide and 4 high over its last `overlap` columns; the pair merged reads
    // an m surer than the blob. A certain full stop less than half its width
    // over the blob, its top 10 rows down or lower (0.5 of 20) and its foot
    // within the blob's rows, stays after it; otherwise it is a piece.
    const struct {
        int32_t overlap;
        int32_t top;
        int32_t mark;
        bool certain;
        const char* read;
    } cases[] = {
        {1, 14, '.', true, "m."}, {1, 10, '.', true, "m."}, {1, 9, '.', true, "m"},  {1, 16, '.', true, "m."},
        {1, 17, '.', true, "m"},  {2, 14, '.', true, "m"},  {1, 14, '.', false, "m"}, {1, 14, ',', true, "m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.overlap << " over, top " << c.top << " " << char(c.mark) << " "
                                          << c.certain);
        const std::vector<TarvicChar> line = {piece({0, 0, 22, 20}, 'm', 0.27f, false),
                                              piece({22 - c.overlap, c.top, 4, 4}, c.mark, 0.9f, c.certain)};
        EXPECT_EQ(joined({line}, {'m', 0.37f, false}), c.read);
    }
    // A stop over the blob's left edge is no stop after it.
    EXPECT_EQ(joined({{piece({3, 14, 4, 4}, '.', 0.9f), piece({6, 0, 22, 20}, 'm', 0.27f, false)}},
                     {'m', 0.37f, false}),
              "m");
}

TEST(CharJoinerTest, ACertainGlyphBesideARefusedGroupStays) {
    // An uncertain blob 29 wide and a glyph 14 (or 20) wide laid over its
    // last columns; their merge reads far below the blob, so the blob stays.
    // The glyph stays beside it while less than half its width (7, or 10,
    // columns) lies over the blob, certain or, as high as the blob, not.
    const struct {
        int32_t overlap;
        int32_t width;
        bool certain;
        const char* expected;
    } cases[] = {
        {3, 14, true, "MT"}, {6, 14, true, "MT"}, {7, 14, true, "M"},
        {3, 14, false, "MT"}, {7, 14, false, "M"}, {9, 20, true, "MT"}, {10, 20, true, "M"},
    };
    for (const auto& c : cases) {
        const std::vector<TarvicChar> line = {piece({0, 0, 29, 16}, 'M', 0.3f, false),
                                              piece({29 - c.overlap, 0, c.width, 16}, 'T', 0.8f, c.certain)};
        EXPECT_EQ(joined({line}, {'-', 0.04f, true}), c.expected) << c.overlap << " of " << c.width << " " << c.certain;
    }
}

TEST(CharJoinerTest, GlyphsJoinedOutsideTheTextMoveIntoIt) {
    // The bars of "x=y" fell in lines of their own; the equals sign they make
    // goes into the text line, between x and y.
    const std::vector<TarvicChar> text = {piece({0, 0, 10, 20}, 'x'), piece({40, 0, 10, 20}, 'y')};
    const auto bar = [](int y) { return std::vector<TarvicChar>{piece({15, y, 20, 2}, '-', 0.8f)}; };
    EXPECT_EQ(joined({text, bar(7), bar(12)}, {'=', 0.8f, true}), "x=y");
    // Its middle row (30) below the text's rows: it keeps its own line.
    EXPECT_EQ(joined({text, bar(27), bar(32)}, {'=', 0.8f, true}), "xy|=");
    // Its middle column more than a line height past the text's end: too.
    const std::vector<TarvicChar> far = {piece({60, 7, 20, 2}, '-', 0.8f)}, farBelow = {piece({60, 12, 20, 2}, '-', 0.8f)};
    EXPECT_EQ(joined({text, far, farBelow}, {'=', 0.8f, true}), "xy|=");
    // The bars fell in the text line: their merge reads 0.08 below a bar
    // (measured on '=' at 24 px: bar .99, whole .91), which refuses the group;
    // the cross-line rule for stacked bars still makes the equals sign, where
    // dropping the smaller bar would read "x-y".
    const auto lineBar = [](int y) { return piece({15, y, 20, 2}, '-', 0.99f); };
    EXPECT_EQ(joined({{text[0], lineBar(7), lineBar(12), text[1]}}, {'=', 0.91f, true}), "x=y");
    // A division sign joined from a bar and dots in lines of their own.
    const std::vector<TarvicChar> around = {piece({0, 2, 10, 18}, 'a'), piece({50, 2, 10, 18}, 'b')};
    const std::vector<TarvicChar> divider = {piece({20, 10, 20, 3}, '-', 0.7f)};
    EXPECT_EQ(joined({around, divider, {piece({28, 4, 4, 4}, '.', 0.7f)}, {piece({28, 15, 4, 4}, '.', 0.7f)}},
                     {0x00F7, 0.6f, true}),
              "a#b");
}

TEST(CharJoinerTest, TheArcsOfARingCloseAcrossACut) {
    // Arcs 13 rows high and 5 wide; the pieces of a cut character are the
    // characters from `first` to `end` of the line. An arc beside the cut
    // closes the ring with the piece next to it when the two stand under 4
    // columns apart and the merge reads a ring; the returned end moves past
    // a ')' taken in after the pieces.
    const struct {
        const char* name;
        std::vector<TarvicChar> line;
        size_t first, end;
        int32_t reading;
        const char* expected;
        size_t returnedEnd;
    } cases[] = {
        {"left arc before the pieces",
         {piece({12, 0, 5, 13}, '('), piece({18, 0, 5, 13}, ')'), piece({25, 0, 8, 13}, '4'),
          piece({35, 0, 8, 13}, '5')},
         1, 3, '0', "045", 2},
        {"3 columns apart",
         {piece({12, 0, 5, 13}, '('), piece({20, 0, 5, 13}, ')'), piece({27, 0, 8, 13}, '4')}, 1, 3, '0', "04",
         2},
        {"4 columns apart",
         {piece({12, 0, 5, 13}, '('), piece({21, 0, 5, 13}, ')'), piece({28, 0, 8, 13}, '4')}, 1, 3, '0', "()4",
         3},
        {"the merge reads no ring",
         {piece({12, 0, 5, 13}, '('), piece({18, 0, 5, 13}, ')'), piece({25, 0, 8, 13}, '4')}, 1, 3, 'D', "()4",
         3},
        {"right arc after the pieces",
         {piece({0, 0, 8, 13}, '2'), piece({10, 0, 5, 13}, '('), piece({16, 0, 5, 13}, ')'),
          piece({23, 0, 8, 13}, '4')},
         0, 2, 'O', "2O4", 2},
        {"the arcs inside the cut",
         {piece({12, 0, 5, 13}, '('), piece({18, 0, 5, 13}, ')'), piece({25, 0, 8, 13}, '4')}, 0, 2, '0', "()4",
         2},
    };
    for (const auto& c : cases) {
        HorizontalSplitPostProcessor split(nullptr);
        split.merger_ = std::make_unique<FixedMerger>([&](const TarvicChar&) { return Reading{c.reading, 0.9f, true}; });
        TarvicResult result = resultOf({c.line});
        TarvicLine& line = result.blocks_.front().lines_.front();
        const auto end = split.joinRingHalves(line, std::next(line.chars_.begin(), std::ptrdiff_t(c.first)),
                                              std::next(line.chars_.begin(), std::ptrdiff_t(c.end)), TarvicImageSet(),
                                              TarvicEngineOptions());
        std::string text;
        for (const TarvicChar& ch : line.chars_) text += char(ch.value_);
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_EQ(std::distance(line.chars_.begin(), end), std::ptrdiff_t(c.returnedEnd)) << c.name;
    }
}

TEST(CharJoinerTest, ADotOverAStemIsReadAsIOrJOnly) {
    // The stem of a 28 pixel sans i, 2 wide and 15 high, its dot 3 rows over it.
    const auto over = [](cv::Rect dot, cv::Rect stem, int32_t stemValue = 'I') {
        return CharJoinerPostProcessor::isDotOverStem(piece(dot, '.', 0.7f, false), piece(stem, stemValue, 0.87f, false));
    };
    const cv::Rect stem{0, 10, 2, 15};
    const struct {
        const char* name;
        cv::Rect dot, stem;
        int32_t stemValue;
        bool expected;
    } cases[] = {
        {"an i's dot", {0, 4, 2, 3}, stem, 'I', true},
        {"over a !", {0, 4, 2, 3}, stem, '!', true},
        {"over an o", {0, 4, 2, 3}, stem, 'o', false},
        {"touching the stem", {0, 7, 2, 3}, stem, 'I', false},
        {"6 rows over it (0.4 of 15)", {0, 1, 2, 3}, stem, 'I', true},
        {"7 rows over it", {0, 0, 2, 3}, stem, 'I', false},
        {"5 rows high (0.35 of 15 is 5.25)", {0, 2, 2, 5}, stem, 'I', true},
        {"6 rows high", {0, 1, 2, 6}, stem, 'I', false},
        {"over a stem 5 wide", {1, 4, 3, 3}, {0, 10, 5, 15}, 'I', true},
        {"over a stem 6 wide", {1, 4, 4, 3}, {0, 10, 6, 15}, 'I', false},
        {"a column aside", {1, 4, 2, 3}, stem, 'I', true},
        {"two columns aside", {2, 4, 2, 3}, stem, 'I', false},
        {"under the stem", {0, 28, 2, 3}, stem, 'I', false},
    };
    for (const auto& c : cases) EXPECT_EQ(over(c.dot, c.stem, c.stemValue), c.expected) << c.name;

    // The merge reads l, too far below the stem's own reading to be kept, and
    // read as i or j only it reads as the whitelisted reading says.
    const std::vector<TarvicChar> line = {piece({0, 4, 2, 3}, '.', 0.7f, false), piece(stem, 'I', 0.87f, false),
                                          piece({20, 14, 9, 11}, 'x', 0.9f)};
    const Reading merged{'l', 0.71f, true};
    const uint8_t type = TarvicEngineOptions().documentType_;
    EXPECT_EQ(joined({line}, merged, nullptr, type, Reading{'i', 0.38f, false}), "ix");
    EXPECT_EQ(joined({line}, merged, nullptr, type, Reading{'j', 0.5f, true}), "jx");
    // Not fitting the line's case metrics, or not read as either: the dot is
    // dropped as before.
    EXPECT_EQ(joined({line}, merged, nullptr, type, Reading{'i', 0.38f, false, 1}), "Ix");
    EXPECT_EQ(joined({line}, merged, nullptr, type, Reading{'l', 0.5f, true}), "Ix");
    // Apart from the stem by more than the gap allowed: the same.
    std::vector<TarvicChar> far = line;
    far[0].box_.y = 0;
    far[0].shape_ = TarvicShapeRef(new TarvicShape({{0, 1, 0}}));
    EXPECT_EQ(joined({far}, merged, nullptr, type, Reading{'i', 0.38f, false}), "Ix");
}

}  // namespace char_joiner_post_processor_test
}  // namespace ocr
