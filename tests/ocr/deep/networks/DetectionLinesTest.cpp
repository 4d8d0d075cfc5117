// The model tool's line layout of a network's characters: stray small
// detections are left out, slanted lines stay apart.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/deep-ocr-models/DetectionLines.h"

namespace ocr::deepmodels {
namespace {

ReadChar at(char code, float x, float y, float height) {
    return {{x, y, x + 0.8f * height, y + height}, {0.9f, static_cast<uint16_t>(code)}};
}

TEST(DetectionLines, CharactersLowerThanTheShareOfTheMedianAreLeftOut) {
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

TEST(DetectionLines, LinesShorterThanAQuarterOfTheLongestAreLeftOut) {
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

TEST(DetectionLines, SlantedLinesStayApartTopToBottom) {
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

}  // namespace
}  // namespace ocr::deepmodels
