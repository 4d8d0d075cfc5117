// The fields of a machine-readable zone read by the classic engine: the
// place rules on its characters and check digits.

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/engine/ZoneFields.h"
#include "tests/ocr/tarvic/engine/ZoneSamples.h"

namespace ocr {
namespace {

// The second line of the passport specimen of the two-line layout of 44.
const std::string kNames = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
const std::string kNumbers = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";

TEST(ZoneFieldsTest, CheckDigitsOfTheSpecimen) {
    const struct {
        std::string field;
        char check;
    } cases[] = {
        {"L898902C3", '6'},
        {"740812", '2'},
        {"120415", '9'},
        {"ZE184226B<<<<<", '1'},
        {kNumbers.substr(0, 10) + kNumbers.substr(13, 7) + kNumbers.substr(21, 22), '0'},
        {"<<<<", '0'},
        {"", '0'},
    };
    for (const auto& c : cases) EXPECT_EQ(zoneCheckDigit(c.field), c.check) << c.field;
    EXPECT_EQ(zoneCheckValue('7'), 7);
    EXPECT_EQ(zoneCheckValue('A'), 10);
    EXPECT_EQ(zoneCheckValue('Z'), 35);
    EXPECT_EQ(zoneCheckValue('<'), 0);
}

/// Adds `text` as a line of characters 10 wide and 20 high, 12 apart, at
/// row `y`, each certain with score 0.9 and itself as its one candidate.
TarvicLine& addLine(TarvicResult& result, const std::string& text, int y) {
    TarvicLine& line = result.blocks_.emplace_back().lines_.emplace_back();
    for (size_t i = 0; i < text.size(); ++i) {
        TarvicChar& c = line.chars_.emplace_back();
        c.line_ = &line;
        c.box_ = cv::Rect(10 + 12 * int(i), y, 10, 20);
        c.value_ = text[i];
        c.score_ = 0.9f;
        c.certain_ = true;
        c.candidates_.push_back({text[i], 0, 0.9f, true, 2});
    }
    line.calculateBox();
    return line;
}

TarvicChar& charAt(TarvicLine& line, size_t i) { return *std::next(line.chars_.begin(), long(i)); }

/// Reads `c` as `value` (score 0.9), with `other` at `otherScore` as its
/// second candidate unless `other` is 0.
void misread(TarvicChar& c, char value, char other = 0, float otherScore = 0) {
    c.value_ = value;
    c.candidates_ = {{value, 0, 0.9f, true, 2}};
    if (other != 0) c.candidates_.push_back({other, 0, otherScore, false, 2});
}

std::string textOf(const TarvicLine& line) {
    std::string s;
    for (const TarvicChar& c : line.chars_) s += char(c.value_);
    return s;
}

TEST(ZoneFieldsTest, PlacesTakeTheirKind) {
    // The second line drawn above the first: lines count from the top.
    TarvicResult result;
    TarvicLine& numbers = addLine(result, kNumbers, 60);
    TarvicLine& names = addLine(result, kNames, 20);
    misread(charAt(names, 5), '8', 'B', 0.4f);   // a letter candidate
    misread(charAt(names, 6), '5');              // the look-alike
    misread(charAt(names, 7), '3');              // none: stays
    misread(charAt(numbers, 14), 'I', '7', 0.2f);
    misread(charAt(numbers, 15), 'D');
    misread(charAt(numbers, 5), 'O');  // a number's place takes either
    settleZoneFields(result);
    EXPECT_EQ(textOf(names), "P<UTOBS3KSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<");
    EXPECT_EQ(textOf(numbers), "L8989O2C36UTO7708122F1204159ZE184226B<<<<<10");
    // The candidate brings its score and certainty, a look-alike keeps the
    // glyph's.
    EXPECT_FLOAT_EQ(charAt(names, 5).score_, 0.4f);
    EXPECT_FALSE(charAt(names, 5).certain_);
    EXPECT_FLOAT_EQ(charAt(names, 6).score_, 0.9f);

    // A line off the zone's width is left alone.
    TarvicResult shorter;
    TarvicLine& cut = addLine(shorter, kNames.substr(0, 43), 20);
    addLine(shorter, kNumbers, 60);
    misread(charAt(cut, 5), '8', 'B', 0.4f);
    settleZoneFields(shorter);
    EXPECT_EQ(char(charAt(cut, 5).value_), '8');
}

TEST(ZoneFieldsTest, TheSexIsFemaleMaleUnspecifiedOrAFiller) {
    EXPECT_STREQ(kZoneSexLetters, "FMX<");
    const struct {
        const char* what;
        char read, other;
        float otherScore;
        char expected;
    } cases[] = {
        {"a letter with M among its candidates", 'N', 'M', 0.2f, 'M'},
        {"a filler candidate", 'H', '<', 0.1f, '<'},
        {"no candidate of the four: no look-alike", 'R', 'B', 0.3f, 'R'},
        {"a digit", '4', 'F', 0.05f, 'F'},
        {"unspecified", 'X', 'K', 0.5f, 'X'},
        {"female", 'F', 'E', 0.5f, 'F'},
    };
    for (const auto& c : cases) {
        TarvicResult result;
        addLine(result, kNames, 20);
        TarvicLine& numbers = addLine(result, kNumbers, 60);
        misread(charAt(numbers, 20), c.read, c.other, c.otherScore);
        settleZoneFields(result);
        EXPECT_EQ(char(charAt(numbers, 20).value_), c.expected) << c.what;
    }
    // The three-line layout's sex, on its second line.
    TarvicResult result;
    addLine(result, "I<UTOD231458907<<<<<<<<<<<<<<<", 20);
    TarvicLine& second = addLine(result, "7408122F1204159UTO<<<<<<<<<<<6", 60);
    addLine(result, "ERIKSSON<<ANNA<MARIA<<<<<<<<<<", 100);
    misread(charAt(second, 7), 'E', 'F', 0.3f);
    settleZoneFields(result);
    EXPECT_EQ(textOf(second), "7408122F1204159UTO<<<<<<<<<<<6");
    // zone_readrate --seed=4, the 21st zone of two lines of 44: its M read N,
    // with M the network's second candidate.
    const auto [read, truth] = readZoneSample(4, 3, 20);
    EXPECT_EQ(read, truth);
}

TEST(ZoneFieldsTest, OnlyFillersFollowThreeFillersInTheNames) {
    EXPECT_EQ(zoneNamesStart(30, 2), 0);
    EXPECT_EQ(zoneNamesStart(30, 0), -1);
    EXPECT_EQ(zoneNamesStart(30, 1), -1);
    EXPECT_EQ(zoneNamesStart(36, 0), 5);
    EXPECT_EQ(zoneNamesStart(44, 0), 5);
    EXPECT_EQ(zoneNamesStart(44, 1), -1);
    EXPECT_EQ(zoneNamesStart(40, 0), -1);
    const struct {
        const char* what;
        size_t place;
        char read;
        std::string expected;
    } cases[] = {
        {"a speck in the fillers", 33, 'A', kNames},
        {"right after the third filler", 28, 'K', kNames},
        {"after the surname's two", 15, 'X', "P<UTOERIKSSON<<XNNA<MARIA<<<<<<<<<<<<<<<<<<<"},
    };
    for (const auto& c : cases) {
        TarvicResult result;
        TarvicLine& names = addLine(result, kNames, 20);
        addLine(result, kNumbers, 60);
        misread(charAt(names, c.place), c.read, '<', 0.3f);
        settleZoneFields(result);
        EXPECT_EQ(textOf(names), c.expected) << c.what;
    }
    // The filler takes its candidate's score.
    TarvicResult result;
    TarvicLine& names = addLine(result, kNames, 20);
    addLine(result, kNumbers, 60);
    misread(charAt(names, 30), 'A', '<', 0.3f);
    settleZoneFields(result);
    EXPECT_FLOAT_EQ(charAt(names, 30).score_, 0.3f);
    // "ANN<<<" read for "ANNA<M": the ARIA goes with the rest; the fillers
    // of a state before the names do not count.
    const struct {
        std::string read, expected;
    } lines[] = {
        {"P<UTOERIKSSON<<ANN<<<ARIA<<<<<<<<<<<<<<<<<<<", "P<UTOERIKSSON<<ANN<<<<<<<<<<<<<<<<<<<<<<<<<<"},
        {"P<<<<ERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<", "P<<<<ERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<"},
    };
    for (const auto& l : lines) {
        TarvicResult read;
        TarvicLine& line = addLine(read, l.read, 20);
        addLine(read, kNumbers, 60);
        settleZoneFields(read);
        EXPECT_EQ(textOf(line), l.expected);
    }
}

TEST(ZoneFieldsTest, AgreementWithTheLayout) {
    const struct {
        const char* what;
        std::vector<std::string> lines;
        int32_t agreement, full, count;
    } cases[] = {
        {"the specimen", {kNames, kNumbers}, 5, 5, 2},
        {"the birth date's check wrong", {kNames, kNumbers.substr(0, 19) + "3" + kNumbers.substr(20)}, 3, 5, 2},
        {"a line short", {kNames, kNumbers.substr(0, 43)}, -1, 5, 2},
        {"one line", {kNumbers}, -1, 0, 1},
        {"three of 30", {"I<UTOD231458907<<<<<<<<<<<<<<<", "7408122F1204159UTO<<<<<<<<<<<6", "ERIKSSON<<ANNA<MARIA<<<<<<<<<<"},
         4, 4, 3},
        {"two of 36", {"I<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<", "D231458907UTO7408122F1204159<<<<<<<6"}, 4, 4, 2},
    };
    for (const auto& c : cases) {
        TarvicResult result;
        int y = 20;
        for (const std::string& line : c.lines) addLine(result, line, y += 40);
        EXPECT_EQ(zoneAgreement(result), c.agreement) << c.what;
        EXPECT_EQ(zoneFullAgreement(result), c.full) << c.what;
        EXPECT_EQ(zoneLineCount(result), c.count) << c.what;
    }
}

TEST(ZoneFieldsTest, ZonesThatDisagreeAreReadAgain) {
    // zone_readrate --seed=2, the 49th zone of three lines: its page smoothed
    // with the first two gains reads a filler of the optional data 'C',
    // which the composite check digit refuses; with the third, right.
    const auto [read, truth] = readZoneSample(2, 1, 48);
    EXPECT_EQ(read, truth);
}

TEST(ZoneFieldsTest, PhotographedZonesReadRight) {
    // Zones of zone_readrate's --seed=2 (OCR-B photographed under noise over
    // faint ink) that read wrong without the fields: a name's O read 0 (the
    // 46th of three lines); a speck read C among the fillers after the names
    // (the 21st of two lines of 36).
    const struct {
        int layout, index;
    } zones[] = {{1, 45}, {2, 20}};
    for (const auto& z : zones) {
        const auto [read, truth] = readZoneSample(2, z.layout, z.index);
        EXPECT_EQ(read, truth) << z.layout << " " << z.index;
    }
}

/// `line` (the second line of two of 36 or 44) with its check digits made
/// to hold.
std::string withChecks(std::string line) {
    const size_t width = line.size();
    line[9] = zoneCheckDigit(line.substr(0, 9));
    line[19] = zoneCheckDigit(line.substr(13, 6));
    line[27] = zoneCheckDigit(line.substr(21, 6));
    if (width == 44) line[42] = zoneCheckDigit(line.substr(28, 14));
    line[width - 1] = zoneCheckDigit(line.substr(0, 10) + line.substr(13, 7) + line.substr(21, width - 22));
    return line;
}

TEST(ZoneFieldsTest, FailingChecksTurnTheOneOOrZeroThatMendsThem) {
    const std::string zeroes = withChecks("O12045678<UTO7408122F1204159<<<<<<<<<<<<<<<<");
    const std::string round = withChecks("L8989O2C3<UTO7408122F1204159ZE184226B<<<<<<<");
    const std::string optional = withChecks("O12345678<UTO7408122F12041590<<<<<<<");
    const struct {
        const char* what;
        std::string names, truth;
        std::vector<std::pair<size_t, char>> misreads;
        std::string expected;
    } cases[] = {
        {"a number's 0 read O", kNames, kNumbers, {{5, 'O'}}, kNumbers},
        {"a number's O read 0", kNames, round, {{5, '0'}}, round},
        {"two O that would mend the check alike", kNames, zeroes, {{3, 'O'}}, "O12O" + zeroes.substr(4)},
        {"another check failing besides", kNames, kNumbers, {{5, 'O'}, {19, '3'}},
         kNumbers.substr(0, 5) + "O" + kNumbers.substr(6, 13) + "3" + kNumbers.substr(20)},
        {"the optional data's 0, which only the composite is over, beside a number's O",
         "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<", optional, {{28, 'O'}}, optional},
        {"a date's 0, whose place holds digits alone", kNames, kNumbers, {{18, '8'}},
         kNumbers.substr(0, 18) + "8" + kNumbers.substr(19)},
        {"a check that holds", kNames, round, {}, round},
    };
    for (const auto& c : cases) {
        TarvicResult result;
        addLine(result, c.names, 20);
        TarvicLine& numbers = addLine(result, c.truth, 60);
        for (const auto& [place, read] : c.misreads) misread(charAt(numbers, place), read);
        settleZoneRoundChecks(result);
        EXPECT_EQ(textOf(numbers), c.expected) << c.what;
    }
    // The turned glyph takes its candidate of the other, with its score.
    TarvicResult result;
    addLine(result, kNames, 20);
    TarvicLine& numbers = addLine(result, kNumbers, 60);
    misread(charAt(numbers, 5), 'O', '0', 0.3f);
    settleZoneRoundChecks(result);
    EXPECT_EQ(textOf(numbers), kNumbers);
    EXPECT_FLOAT_EQ(charAt(numbers, 5).score_, 0.3f);
    // zone_readrate: a number's O read 0 by its height, --seed=2's 41st zone
    // of two lines of 36 ("AO71363987") and --seed=4's 8th of two lines of
    // 44 ("TO60974472").
    const struct {
        uint32_t seed;
        int layout, index;
    } zones[] = {{2, 2, 40}, {4, 3, 7}};
    for (const auto& z : zones) {
        const auto [read, truth] = readZoneSample(z.seed, z.layout, z.index);
        EXPECT_EQ(read, truth) << z.seed << " " << z.layout << " " << z.index;
    }
}

TEST(ZoneFieldsTest, OfTurnsThatMendAlikeTheOneDoubtfulGlyphTurns) {
    // "O12045678" read "O12O45678": the O at 0 and the one at 3 (weights 7
    // and 7) mend the number's check alike; their margins from the line
    // between O and 0 choose.
    const std::string zeroes = withChecks("O12045678<UTO7408122F1204159<<<<<<<<<<<<<<<<");
    const std::string unturned = "O12O" + zeroes.substr(4);
    const struct {
        const char* what;
        double first, fourth;
        std::string expected;
    } cases[] = {
        {"the fourth at the doubt's bound, the first just past it", -0.021, -0.02, zeroes},
        {"both within the doubt", -0.02, -0.02, unturned},
        {"neither within it", -0.03, -0.021, unturned},
    };
    for (const auto& c : cases) {
        TarvicResult result;
        addLine(result, kNames, 20);
        TarvicLine& numbers = addLine(result, zeroes, 60);
        misread(charAt(numbers, 3), 'O');
        const std::unordered_map<const TarvicChar*, double> margins = {{&charAt(numbers, 0), c.first},
                                                                         {&charAt(numbers, 3), c.fourth}};
        settleZoneRoundChecks(result, margins);
        EXPECT_EQ(textOf(numbers), c.expected) << c.what;
    }
    // A glyph without a margin is not doubtful.
    TarvicResult result;
    addLine(result, kNames, 20);
    TarvicLine& numbers = addLine(result, zeroes, 60);
    misread(charAt(numbers, 3), 'O');
    settleZoneRoundChecks(result, {{&charAt(numbers, 0), -0.01}});
    EXPECT_EQ(textOf(numbers), "0" + unturned.substr(1));
    // zone_readrate: a number's 0 read O by a hair where another 0 would
    // mend its check alike, --seed=5's 93rd zone of two lines of 44
    // ("NW00058558", the O at 0.017 below the line, the other 0.061 above),
    // --seed=6's 46th of three lines ("D50350047", 0.003 against 0.027 and
    // 0.055) and its 80th of two lines of 44 ("OV54900654" read with a 0,
    // 0.002 against 0.094).
    const struct {
        uint32_t seed;
        int layout, index;
    } zones[] = {{5, 3, 92}, {6, 1, 45}, {6, 3, 79}};
    for (const auto& z : zones) {
        const auto [read, truth] = readZoneSample(z.seed, z.layout, z.index);
        EXPECT_EQ(read, truth) << z.seed << " " << z.layout << " " << z.index;
    }
}

TEST(ZoneFieldsTest, FailingChecksTakeTheOneCandidateNearlyAsSureThatMendsThem) {
    const struct {
        const char* what;
        std::vector<std::pair<size_t, std::pair<char, char>>> misreads;
        float otherScore;
        std::string expected;
    } cases[] = {
        {"an 8 read B, the 8 at half the B's score", {{1, {'B', '8'}}}, 0.45f, kNumbers},
        {"the 8 just under half", {{1, {'B', '8'}}}, 0.44f, "LB" + kNumbers.substr(2)},
        {"a letter in a date's place, though E counts as 4 does", {{14, {'9', 'E'}}}, 0.9f,
         kNumbers.substr(0, 14) + "9" + kNumbers.substr(15)},
        {"another glyph's candidate that mends the checks alike", {{1, {'B', '8'}}, {2, {'9', 'K'}}}, 0.45f,
         "LB" + kNumbers.substr(2)},
    };
    for (const auto& c : cases) {
        TarvicResult result;
        addLine(result, kNames, 20);
        TarvicLine& numbers = addLine(result, kNumbers, 60);
        for (const auto& [place, read] : c.misreads) misread(charAt(numbers, place), read.first, read.second, c.otherScore);
        settleZoneCheckTies(result);
        EXPECT_EQ(textOf(numbers), c.expected) << c.what;
    }
    // zone_readrate: a number's 8 read B at 0.350 against 0.346, --seed=5's
    // 90th zone of two lines of 36 ("QE47048454"), and a 5 read 3,
    // --seed=10's 39th ("XK77181555").
    const struct {
        uint32_t seed;
        int layout, index;
    } zones[] = {{5, 2, 89}, {10, 2, 38}};
    for (const auto& z : zones) {
        const auto [read, truth] = readZoneSample(z.seed, z.layout, z.index);
        EXPECT_EQ(read, truth) << z.seed << " " << z.layout << " " << z.index;
    }
}

TEST(ZoneFieldsTest, AWrongNumberFailsItsCheck) {
    // Zones of --seed=3 (two lines of 36) whose document number reads with
    // a glyph wrong: changing another glyph until the check digit holds
    // gave "LD303717S1", "AL99V14O32" and "XL613A59O2", wrong numbers that
    // the travel-document reader would have taken as checked.
    for (const int index : {14, 68, 93}) {
        const auto [read, truth] = readZoneSample(3, 2, index);
        ASSERT_EQ(read.size(), truth.size()) << index;
        const std::string number = read.substr(36, 9);
        if (number == truth.substr(36, 9)) continue;
        EXPECT_NE(zoneCheckDigit(number), read[45]) << index << " " << read;
    }
}

}  // namespace
}  // namespace ocr
