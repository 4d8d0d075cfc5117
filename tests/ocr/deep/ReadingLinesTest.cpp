// The line layout of a network's characters: stray small
// detections are left out, slanted lines stay apart, a zone's places take
// their kind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/deep/ReadingLines.h"

namespace ocr {
namespace {

ReadChar at(char code, float x, float y, float height) {
    return {{x, y, x + 0.8f * height, y + height}, {0.9f, static_cast<uint16_t>(code)}};
}

TEST(ReadingLines, CharactersLowerThanTheShareOfTheMedianAreLeftOut) {
    // Median height 40: 24 (0.6 of it) stays, 23.9 goes, wherever it lies.
    struct Case {
        float height;
        float y;
        const char* want;
    };
    const Case cases[] = {{24.0f, 10.0f, "AB<C"}, {23.9f, 10.0f, "ABC"}, {24.0f, 70.0f, "ABC|<"}, {23.9f, 70.0f, "ABC"}};
    // (A line of 1 beside one of 3 is a third of it: kept.)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const std::vector<std::string> lines =
            readLines({at('A', 0, 10, 40), at('B', 35, 10, 40), at('<', 70, c.y, c.height), at('C', 105, 10, 40)});
        std::string got;
        for (const std::string& l : lines) got += (got.empty() ? "" : "|") + l;
        EXPECT_EQ(got, c.want);
    }
}

TEST(ReadingLines, LinesShorterThanAQuarterOfTheLongestAreLeftOut) {
    // A line of 8 below a stray line: 2 characters (a quarter) stay, 1 goes.
    for (int stray : {1, 2}) {
        SCOPED_TRACE(stray);
        std::vector<ReadChar> chars;
        for (int i = 0; i < 8; ++i) chars.push_back(at(char('A' + i), 35.0f * float(i), 60.0f, 40));
        for (int i = 0; i < stray; ++i) chars.push_back(at('J', 300.0f + 35.0f * float(i), 5.0f, 30));
        const std::vector<std::string> want =
            stray == 2 ? std::vector<std::string>{"JJ", "ABCDEFGH"} : std::vector<std::string>{"ABCDEFGH"};
        EXPECT_EQ(readLines(chars), want);
    }
    // An accented letter counts once (two bytes of UTF-8): alone beside
    // eight it is a stray line.
    std::vector<ReadChar> chars;
    for (int i = 0; i < 8; ++i) chars.push_back(at(char('a' + i), 35.0f * float(i), 60.0f, 40));
    chars.push_back({{300, 5, 330, 45}, {0.9f, 0xC0}});
    EXPECT_EQ(readLines(chars), (std::vector<std::string>{"abcdefgh"}));
}

TEST(ReadingLines, SlantedLinesStayApartTopToBottom) {
    // Two lines falling 8 pixels per character, 50 apart: each character is
    // nearer its own line's last one than half the height (20).
    std::vector<ReadChar> chars;
    for (int i = 0; i < 5; ++i) {
        chars.push_back(at(char('a' + i), 35.0f * float(i), 60.0f + 8.0f * float(i), 40));
        chars.push_back(at(char('A' + i), 35.0f * float(i), 10.0f + 8.0f * float(i), 40));
    }
    EXPECT_EQ(readLines(chars), (std::vector<std::string>{"ABCDE", "abcde"}));
    EXPECT_TRUE(readLines({}).empty());
}

TEST(ReadingLines, ZoneLinesAreTrimmedToTheOtherLinesColumns) {
    // Two lines of 8 at a pitch of 35 (centres 16 to 261), and one more
    // character on a line: beyond the other line's first or last centre by
    // more than half the pitch (17.5) it goes, within it it stays.
    struct Case {
        float x;  // left edge; the centre is 16 to its right
        float y;  // 10: the first line, 60: the second
        bool one; // the second line left out: a single line is never trimmed
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {245.0f + 35.0f, 60.0f, false, {"ABCDEFGH", "abcdefgh"}},   // a character past the end
        {245.0f + 17.0f, 60.0f, false, {"ABCDEFGH", "abcdefgh<"}},  // within half a pitch
        {245.0f + 18.0f, 60.0f, false, {"ABCDEFGH", "abcdefgh"}},   // beyond it
        {-35.0f, 10.0f, false, {"ABCDEFGH", "abcdefgh"}},           // one before the start
        {-17.0f, 10.0f, false, {"<ABCDEFGH", "abcdefgh"}},
        {-18.0f, 10.0f, false, {"ABCDEFGH", "abcdefgh"}},
        {245.0f + 35.0f, 10.0f, true, {"ABCDEFGH<"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        std::vector<ReadChar> chars;
        for (int i = 0; i < 8; ++i) {
            chars.push_back(at(char('A' + i), 35.0f * float(i), 10.0f, 40));
            if (!c.one) chars.push_back(at(char('a' + i), 35.0f * float(i), 60.0f, 40));
        }
        chars.push_back(at('<', c.x, c.y, 40));
        std::vector<LaidLine> lines = layOutLines(chars);
        EXPECT_EQ(lineTexts(lines), readLines(chars));  // untrimmed, as every network's lines
        trimToZoneColumns(lines);
        EXPECT_EQ(lineTexts(lines), c.want);
    }
}

TEST(ReadingLines, ZonePlacesTakeTheirKindFromTheGroupsMembers) {
    // Two lines of 36 at a pitch of 35; the names above the numbers.
    const std::string names = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<";
    const std::string numbers = "L898902C36UTO7408122F1204159<<<<<<<6";
    for (size_t width : {36u, 35u}) {
        SCOPED_TRACE(width);
        std::vector<LaidLine> lines(2);
        for (size_t i = 0; i < width; ++i) {
            lines[0].chars.push_back(at(names[i], 35.0f * float(i), 10.0f, 40));
            lines[1].chars.push_back(at(numbers[i], 35.0f * float(i), 60.0f, 40));
        }
        // The expiry's first digit read O with a member 0; a name's letter
        // read 0 with members 8 and U; one read 0 alone; the sex read H with
        // members N and M; the last check digit read O alone.
        lines[1].chars[21].score.code = 'O';
        lines[1].chars[21].others = {{0.35f, '0'}};
        lines[0].chars[6].score.code = '0';
        lines[0].chars[6].others = {{0.5f, '8'}, {0.25f, 'U'}};
        lines[0].chars[7].score.code = '0';
        lines[1].chars[20].score.code = 'H';
        lines[1].chars[20].others = {{0.4f, 'N'}, {0.3f, 'M'}};
        lines[1].chars[width - 1].score.code = 'O';
        const std::vector<std::string> before = lineTexts(lines);
        settleZoneLines(lines);
        if (width != 36) {
            // No zone's width: left as read.
            EXPECT_EQ(lineTexts(lines), before);
            continue;
        }
        EXPECT_EQ(lineTexts(lines), (std::vector<std::string>{"P<UTOEUOKSSON<<ANNA<MARIA<<<<<<<<<<<",
                                                              "L898902C36UTO7408122M0204159<<<<<<<0"}));
        // A member brings its score, a look-alike keeps the leader's.
        EXPECT_FLOAT_EQ(lines[1].chars[21].score.score, 0.35f);
        EXPECT_FLOAT_EQ(lines[0].chars[6].score.score, 0.25f);
        EXPECT_FLOAT_EQ(lines[1].chars[20].score.score, 0.3f);
        EXPECT_FLOAT_EQ(lines[0].chars[7].score.score, 0.9f);
        EXPECT_FLOAT_EQ(lines[1].chars[35].score.score, 0.9f);
    }
}

}  // namespace
}  // namespace ocr
