// Pieces of a zone's lines: joined to the line at whose end they stand, or
// dropped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/engine/ZoneLines.h"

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

}  // namespace
}  // namespace ocr
