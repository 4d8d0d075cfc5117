// Pieces of a zone's lines: joined to the line at whose end they stand, or
// dropped.

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/engine/ZoneLines.h"
#include "tests/ocr/tarvic/engine/ZoneSamples.h"

namespace ocr {
namespace {

/// Adds a line to a new block of `result`: `text`'s characters in boxes 10
/// wide and 20 high, 12 apart, the first at `x`, the top at `y`.
TarvicLine& addLine(TarvicResult& result, const std::string& text, int x, int y) {
    TarvicLine& line = result.blocks_.emplace_back().lines_.emplace_back();
    for (size_t i = 0; i < text.size(); ++i) {
        TarvicChar& c = line.chars_.emplace_back();
        c.line_ = &line;
        c.box_ = cv::Rect(x + 12 * int(i), y, 10, 20);
        c.value_ = text[i];
    }
    line.calculateBox();
    return line;
}

std::vector<std::string> texts(const TarvicResult& result) {
    std::vector<std::string> out;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            std::string s;
            for (const TarvicChar& c : line.chars_) {
                s += char(c.value_);
                EXPECT_EQ(c.line_, &line);
            }
            out.push_back(s);
        }
    }
    return out;
}

const std::string kLine = "P<UTOERIKSSON<<ANNA<MARIA<<<<<";  // 30 characters, the last at 358..367

TEST(ZoneLinesTest, PiecesJoinTheLineAtWhoseEndTheyStand) {
    const struct {
        const char* what;
        std::string piece;
        int x, y;
        std::vector<std::string> expected;
    } cases[] = {
        {"after the end, a little higher", "<<<<", 380, 15, {kLine + "<<<<"}},
        {"three heights after the end", "<<<<", 368 + 60, 20, {kLine + "<<<<"}},
        {"farther than three heights", "<<<<", 368 + 61, 20, {kLine}},
        {"half a height higher", "<<", 380, 10, {kLine + "<<"}},
        {"more than half a height higher", "<<", 380, 9, {kLine}},
        {"before the start", "12", -20, 22, {"12" + kLine}},
        {"over the line's middle", "1", 150, 20, {kLine}},
        {"seven characters of thirty", "<<<<<<<", 380, 20, {kLine + "<<<<<<<"}},
        {"eight are a line of their own", "<<<<<<<<", 380, 60, {kLine, "<<<<<<<<"}},
    };
    for (const auto& c : cases) {
        TarvicResult result;
        addLine(result, kLine, 10, 20);
        addLine(result, c.piece, c.x, c.y);
        joinZonePieces(result);
        EXPECT_EQ(texts(result), c.expected) << c.what;
        // Empty lines and blocks are gone and the boxes follow.
        for (const TarvicBlock& block : result.blocks_) EXPECT_FALSE(block.lines_.empty()) << c.what;
        ASSERT_FALSE(result.blocks_.empty());
        const cv::Rect& box = result.blocks_.front().lines_.front().box_;
        EXPECT_EQ(box.x, c.expected[0][0] == '1' ? -20 : 10) << c.what;
    }
}

TEST(ZoneLinesTest, APieceJoinsTheNearestOfTwoLines) {
    // 3 below the first line's middle row and 8 above the second's: it
    // joins the first, whichever comes first.
    for (bool firstBefore : {true, false}) {
        TarvicResult result;
        addLine(result, kLine, 10, firstBefore ? 20 : 31);
        addLine(result, kLine, 10, firstBefore ? 31 : 20);
        addLine(result, "<<", 390, 23);
        joinZonePieces(result);
        const std::vector<std::string> read = texts(result);
        EXPECT_EQ(read[firstBefore ? 0 : 1], kLine + "<<");
        EXPECT_EQ(read[firstBefore ? 1 : 0], kLine);
        EXPECT_EQ(result.box_, cv::Rect(10, 20, 402, 31));
    }
}

TEST(ZoneLinesTest, ShortResultsStayAsTheyAre) {
    // The longest line has fewer than eight characters: nothing is a piece.
    TarvicResult result;
    addLine(result, "1234567", 10, 20);
    addLine(result, "<", 300, 90);
    joinZonePieces(result);
    EXPECT_EQ(texts(result), (std::vector<std::string>{"1234567", "<"}));
    // With eight, a lone character far from it goes.
    TarvicResult longer;
    addLine(longer, "12345678", 10, 20);
    addLine(longer, "<", 300, 90);
    joinZonePieces(longer);
    EXPECT_EQ(texts(longer), (std::vector<std::string>{"12345678"}));
    // White space does not count.
    TarvicResult spaced;
    addLine(spaced, "1234 567", 10, 20);
    addLine(spaced, "<", 300, 90);
    joinZonePieces(spaced);
    EXPECT_EQ(texts(spaced).size(), 2u);
    TarvicResult empty;
    joinZonePieces(empty);
    EXPECT_TRUE(empty.blocks_.empty());
}

/// Adds a line like addLine, the characters' boxes starting at `xs`.
TarvicLine& addPlacedLine(TarvicResult& result, const std::string& text, const std::vector<int>& xs, int y) {
    TarvicLine& line = addLine(result, text, 0, y);
    size_t i = 0;
    for (TarvicChar& c : line.chars_) c.box_.x = xs[i++];
    line.calculateBox();
    return line;
}

/// Left edges from `x`, `steps` apart.
std::vector<int> placed(int x, const std::vector<int>& steps) {
    std::vector<int> xs = {x};
    for (int step : steps) xs.push_back(xs.back() + step);
    return xs;
}

TEST(ZoneLinesTest, TheZonesWidthComesFromItsLines) {
    const struct {
        std::vector<size_t> lengths;
        int32_t width;
    } cases[] = {
        {{30, 30, 30}, 30}, {{29, 31, 28}, 30}, {{36, 36}, 36}, {{37, 36}, 36}, {{44, 45}, 44},
        {{43, 44}, 44},     {{37, 37}, 0},      {{36, 44}, 0},  {{30}, 0},       {{30, 30, 30, 30}, 0},
    };
    for (const auto& c : cases) {
        TarvicResult result;
        int y = 20;
        for (size_t n : c.lengths) addLine(result, std::string(n, '<'), 10, y += 40);
        EXPECT_EQ(zoneWidth(result), c.width) << c.lengths.size() << " lines, the first " << c.lengths[0];
    }
}

TEST(ZoneLinesTest, CharactersTooManyGo) {
    // Three lines of a 30-character zone, 12 pixels apart; the middle one
    // holds one character too many. The other lines' ends lie at middles 15
    // and 363.
    const std::vector<int> oneMore(30, 12);
    // 25 steps of 12, 4 of 11 and one of `s` between the 16th and 17th
    // character: the ends stay within the others' ends.
    const auto squeezed = [](int s) {
        std::vector<int> steps(25, 12);
        steps.insert(steps.end(), 4, 11);
        steps.insert(steps.begin() + 15, s);
        return steps;
    };
    const std::string longer = kLine.substr(0, 16) + "<" + kLine.substr(16);
    const struct {
        const char* what;
        std::string text;
        std::vector<int> xs;
        std::string expected;
    } cases[] = {
        {"an end character half a pitch and one pixel outside", kLine + "<", placed(5, oneMore), kLine},
        {"the first character as far outside", "<" + kLine, placed(3, oneMore), kLine},
        {"both ends half a pitch outside", kLine + "<", placed(4, oneMore), kLine + "<"},
        {"two characters 7 apart at a pitch of 12", longer, placed(10, squeezed(7)), kLine},
        {"8 apart", longer, placed(10, squeezed(8)), longer},
        {"a speck in the fillers", kLine.substr(0, 27) + "A" + kLine.substr(27), {}, kLine},
        {"two too many", kLine + "<<", placed(10, std::vector<int>(31, 12)), kLine},
        {"three too many stay", kLine + "<<<", placed(10, std::vector<int>(32, 12)), kLine + "<<<"},
    };
    for (const auto& c : cases) {
        TarvicResult result;
        addLine(result, kLine, 10, 20);
        if (c.xs.empty()) {
            // The speck, 4 pixels square, between the 27th and 28th
            // characters: 5 and 7 from their middles.
            TarvicLine& line = addLine(result, c.text, 10, 60);
            auto it = line.chars_.begin();
            std::advance(it, 27);
            it->box_ = cv::Rect(10 + 12 * 26 + 5 + 5, 68, 4, 4);
            for (++it; it != line.chars_.end(); ++it) it->box_.x -= 12;
            line.calculateBox();
        } else {
            addPlacedLine(result, c.text, c.xs, 60);
        }
        addLine(result, kLine, 10, 100);
        trimZoneLines(result);
        EXPECT_EQ(texts(result)[1], c.expected) << c.what;
        EXPECT_EQ(texts(result)[0], kLine) << c.what;
    }
}

TEST(ZoneLinesTest, LinesOfNoWidthStayAsTheyAre) {
    // Two lines of 37: neither names the width.
    TarvicResult result;
    const std::string line37 = kLine + "1234567";
    addLine(result, line37, 10, 20);
    addLine(result, line37, 10, 60);
    trimZoneLines(result);
    EXPECT_EQ(texts(result), (std::vector<std::string>{line37, line37}));
}

TEST(ZoneLinesTest, GlyphsRunTogetherAreCutApart) {
    // A photographed 2 × 36 zone of zone_readrate's --seed=2 (its 87th: OCR-B
    // at 24.4 pixels after the down-scaling, ink 57 levels deep under noise
    // of sigma 18.7): its second line holds 35 characters while the "99"
    // run together stays one (read O), and reads right when the widest
    // character is cut at its middle.
    const auto [read, truth] = readZoneSample(2, 2, 86);
    EXPECT_EQ(read, truth);
}

}  // namespace
}  // namespace ocr
