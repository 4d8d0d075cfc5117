/*
 * Runs matchMonthName on text against an expected month and length, then looks up single entries
 * of the full-name and abbreviation tables. Each row of the first test passes its own language
 * list, because the same text can match differently: "mayo" gives 4 bytes in Spanish but 3 in
 * English.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parsing/parsers/MonthNames.h"

namespace qzx::parser {
namespace {

using L = MonthNameLanguage;

TEST(MonthNamesTest, MatchesTheNameAtTheStartOfTheText) {
    struct Case {
        const char* text;
        std::vector<L> languages;
        // Month counted from 1, then the bytes matched; {0, 0} means no match. Matching starts at
        // the first byte and does not fold the text's case, so " may" and "SEPTEMBER" both give
        // {0, 0}.
        MonthMatch expected;
    };
    const Case cases[] = {
        {"september 2020", {L::English}, {9, 9}},
        {"sept 2020", {L::English}, {9, 3}},
        {"sept", {L::Spanish}, {9, 4}},
        {"set", {L::English}, {9, 3}},
        {"mayo", {L::English}, {5, 3}},
        {"mayo", {L::Spanish}, {5, 4}},
        {"juli", {L::English}, {7, 3}},
        {"juli", {L::German}, {7, 4}},
        {"xyz", {L::English}, {0, 0}},
        {"SEPTEMBER", {L::English}, {0, 0}},
        {" may", {L::English}, {0, 0}},
        // Byte lengths of the lower-cased UTF-8 forms.
        {"m\u00e4rz", {L::German}, {3, 5}},
        {"ao\u00fbt", {L::French}, {8, 5}},
        {"ao\u00fb", {L::French}, {8, 4}},
        {"aout", {L::French}, {8, 4}},
        {"\u00e1prilis", {L::Hungarian}, {4, 8}},
        {"szep", {L::Hungarian}, {9, 4}},
        // A full name in any language of the list wins over abbreviations.
        {"maart", {L::Spanish, L::Dutch}, {3, 5}},
        // Calendar order: June's "Jui" wins over July's "Juil".
        {"juil", {L::French}, {6, 3}},
        {"juil", {L::English, L::French}, {6, 3}},
        // A language row beyond the table is ignored.
        {"may", {static_cast<L>(9), L::English}, {5, 3}},
        {"marzo", {L::English, L::Spanish}, {3, 5}},
        {"dic", {L::Spanish}, {12, 3}},
        {"okt", {L::English}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchMonthName(c.text, c.languages), c.expected) << c.text;
    }
}

TEST(MonthNamesTest, TablesHoldEveryLanguage) {
    // The first index is the language, the second the month counted from 0. The size checked next
    // is 5, not 4, because the umlaut takes two bytes in UTF-8.
    EXPECT_EQ(fullMonthNames()[1][2], "M\u00e4rz");
    EXPECT_EQ(fullMonthNames()[1][2].size(), 5u);
    EXPECT_EQ(fullMonthNames()[6][7], "Ao\u00fbt");
    EXPECT_EQ(fullMonthNames()[4][11], "December");
    EXPECT_EQ(fullMonthNames()[5][4], "Maj");
    // Vector equality also fixes the order of the spellings, here the four-letter one before the
    // three-letter ones.
    EXPECT_EQ(abbreviatedMonthNames()[6][6], (std::vector<std::string_view>{"Juil", "Jul", "Jui"}));
    EXPECT_EQ(abbreviatedMonthNames()[2][8], (std::vector<std::string_view>{"Sept", "Sep", "Set"}));
    EXPECT_EQ(abbreviatedMonthNames()[3][2], (std::vector<std::string_view>{"Maar", "Maa"}));
}

}  // namespace
}  // namespace qzx::parser
