// The places of a machine-readable zone's lines: the kind of each place,
// look-alikes, the zone's width and the rules that settle a reading.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/result/ZonePlaces.h"

namespace ocr {
namespace {

TEST(ZonePlacesTest, KindsOfThePlaces) {
    constexpr ZoneCharKind L = ZoneCharKind::kLetter, D = ZoneCharKind::kDigit, A = ZoneCharKind::kAny,
                           S = ZoneCharKind::kSex;
    const struct {
        int32_t width, line, index;
        ZoneCharKind kind;
    } cases[] = {
        // Three lines of 30: code and state, number, its check, optional.
        {30, 0, 0, L}, {30, 0, 4, L}, {30, 0, 5, A}, {30, 0, 13, A}, {30, 0, 14, D}, {30, 0, 15, A}, {30, 0, 29, A},
        // Birth, check, sex, expiry, check, nationality, optional, check.
        {30, 1, 0, D}, {30, 1, 6, D}, {30, 1, 7, S}, {30, 1, 8, D}, {30, 1, 14, D}, {30, 1, 15, L}, {30, 1, 17, L},
        {30, 1, 18, A}, {30, 1, 28, A}, {30, 1, 29, D},
        // Names.
        {30, 2, 0, L}, {30, 2, 29, L}, {30, 3, 0, A},
        // Two lines: the first all letters; number, check, nationality,
        // birth and check, sex, expiry and check, optional, checks.
        {36, 0, 0, L}, {36, 0, 35, L}, {44, 0, 43, L},
        {36, 1, 0, A}, {36, 1, 8, A}, {36, 1, 9, D}, {36, 1, 10, L}, {36, 1, 12, L}, {36, 1, 13, D}, {36, 1, 19, D},
        {36, 1, 20, S}, {44, 1, 20, S}, {36, 1, 21, D}, {36, 1, 27, D}, {36, 1, 28, A}, {36, 1, 34, A}, {36, 1, 35, D},
        {44, 1, 28, A}, {44, 1, 41, A}, {44, 1, 42, D}, {44, 1, 43, D}, {44, 2, 0, A},
        // Outside the lines and other widths.
        {36, 1, 36, A}, {44, 1, -1, A}, {40, 0, 0, A}, {30, -1, 0, A},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zoneCharKind(c.width, c.line, c.index), c.kind) << c.width << " " << c.line << " " << c.index;
    }
}

TEST(ZonePlacesTest, LookalikesBothWays) {
    const std::string letters = "ODQIZASGTB", digits = "0001245678";
    for (size_t i = 0; i < letters.size(); ++i) EXPECT_EQ(zoneDigitLookalike(letters[i]), digits[i]) << letters[i];
    for (char c : std::string("CEFHJKLMNPRUVWXY<")) EXPECT_EQ(zoneDigitLookalike(c), 0) << c;
    const std::string back = "OIZASGTB", from = "01245678";
    for (size_t i = 0; i < from.size(); ++i) EXPECT_EQ(zoneLetterLookalike(from[i]), back[i]) << from[i];
    for (char c : std::string("39<A")) EXPECT_EQ(zoneLetterLookalike(c), 0) << c;
}

TEST(ZonePlacesTest, WidthOfTheLines) {
    const struct {
        std::vector<int32_t> lengths;
        int32_t width;
    } cases[] = {
        {{30, 30, 30}, 30}, {{29, 31, 12}, 30}, {{44, 44}, 44}, {{36, 35}, 36}, {{43, 44}, 44},
        {{36, 44}, 0},      {{43, 45}, 0},      {{44}, 0},       {{30, 30, 30, 30}, 0}, {{}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(zoneWidthOfLines(c.lengths), c.width) << ::testing::PrintToString(c.lengths);
}

/// The places of `text`, each its own class with no candidates.
std::vector<ZonePlace> placesOf(const std::string& text) {
    std::vector<ZonePlace> places;
    for (char ch : text) places.push_back({ch, {}, -1});
    return places;
}

std::string textOf(const std::vector<ZonePlace>& places) {
    std::string s;
    for (const ZonePlace& p : places) s += char(p.value);
    return s;
}

TEST(ZonePlacesTest, SettledPlacesSayWhichCandidateTheyTook) {
    // The specimen of two lines of 44.
    const std::string names = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
    const std::string numbers = "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
    std::vector<std::vector<ZonePlace>> lines = {placesOf(names), placesOf(numbers)};
    // A letter place read 0 with a weak U and a stronger 8 among its
    // candidates: the best letter, U.
    lines[0][6] = {'0', {{'8', 0.5f}, {'U', 0.2f}, {'Q', 0.1f}}, -1};
    // Read 0 with no letter candidate: its look-alike, no candidate taken.
    lines[0][7] = {'0', {{'8', 0.5f}}, -1};
    // The fillers after the names: a speck with a filler candidate.
    lines[0][30] = {'K', {{'R', 0.4f}, {'<', 0.3f}}, -1};
    // Digit places read O: the candidate 0, and the look-alike.
    lines[1][14] = {'O', {{'0', 0.4f}}, -1};
    lines[1][43] = {'O', {}, -1};
    // The sex read H with M among its candidates.
    lines[1][20] = {'H', {{'N', 0.6f}, {'M', 0.3f}}, -1};
    // Check digits are digits like any other: the place of the number's
    // check read S (no candidate) takes 5, a number's place keeps its O.
    lines[1][9] = {'S', {}, -1};
    lines[1][5] = {'O', {{'0', 0.4f}}, -1};
    // A negative class is left alone.
    lines[0][2] = {-1, {{'U', 0.9f}}, -1};
    settleZonePlaces(lines);
    EXPECT_EQ(textOf(lines[0]).substr(3), "TOEUOKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<");
    EXPECT_EQ(lines[0][2].value, -1);
    EXPECT_EQ(textOf(lines[1]), "L8989O2C35UTO7008122M1204159ZE184226B<<<<<10");
    const struct {
        size_t line, place;
        int32_t taken;
    } taken[] = {{0, 6, 1}, {0, 7, -1}, {0, 30, 1}, {1, 14, 0}, {1, 43, -1}, {1, 20, 1}, {1, 9, -1}, {1, 5, -1}, {0, 2, -1}};
    for (const auto& t : taken) EXPECT_EQ(lines[t.line][t.place].taken, t.taken) << t.line << " " << t.place;

    // Lines of no zone's width are left as they are.
    std::vector<std::vector<ZonePlace>> other = {placesOf(names.substr(0, 40)), placesOf(numbers.substr(0, 40))};
    other[1][14] = {'O', {{'0', 0.4f}}, -1};
    settleZonePlaces(other);
    EXPECT_EQ(other[1][14].value, 'O');
    EXPECT_EQ(other[1][14].taken, -1);
}

}  // namespace
}  // namespace ocr
