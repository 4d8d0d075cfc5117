/*
 * Runs the date parser at three depths. Whole OCR lines go through a parser entity and are judged
 * by the state and date it leaves in its result. Single strings go through matchDateFormat with
 * one format text, and settings go through buildDatePattern, whose regex, weights and alphabet are
 * compared piece by piece. Most line tests take a new parser for each line through read(), so no
 * earlier reading can influence the next. The table and lifecycle tests reuse one parser and
 * therefore reset it between readings.
 */
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/runtime/Unicode.h"
#include "parsing/RecognitionContext.h"
#include "parsing/parsers/DateParser.h"
#include "tests/parsing/support/LogCapture.h"
#include "tests/parsing/support/OcrLines.h"

namespace qzx::parser {
namespace {

using cdc::DateFormat;
using Settings = Parsers::DateParser::Settings;

std::u16string u16(const std::string& s) {
    std::u16string out;
    return unicode::utf8ToUtf16(s.data(), s.data() + s.size(), out);
}

// Noon of 1 June of the year, local time.
std::time_t middleOf(int year) {
    // tm counts years from 1900 and months from 0, so 2026 is stored as 126 and month 5 is June. A
    // moment in mid-year stays in the same year whatever the local time zone is.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = 5;
    t.tm_mday = 1;
    t.tm_hour = 12;
    // A negative value lets mktime work out whether summer time applies. With the zero left by the
    // initialiser, noon would be taken as standard time and could come out an hour off.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Holds copies of the state and the date, because the parser that produced them is destroyed when
// read() returns.
struct Read {
    ParserResultState state;
    Date date;
};

// Builds, initializes and drops a parser for one line. Callers that need the default border should
// put a space on both sides of the date, since the pattern wants a space or a newline there.
Read read(const Settings& settings, const std::string& line) {
    DateParserEntity parser(settings);
    parser.initialize();
    RecognitionContext context;
    parser.parse(testing::ocrLine(u16(line)), context);
    return {parser.result_.state_, parser.result_.date_};
}

// Replaces the default formats instead of adding to them. The set orders its members by enum
// value, so the order in which a caller lists the formats has no effect.
Settings formats(std::set<DateFormat> f) {
    Settings s;
    s.dateFormats = std::move(f);
    return s;
}

TEST(DateParserTest, ReadsDatesInTheirCanonicalForm) {
    // Mode 1 compares the year with the clock, so the clock is fixed in 2026 to keep the result
    // independent of the day the test runs. There 26 becomes 2026 and 30 becomes 1930, while the
    // default pivot at 69 would turn 30 into 2030.
    Settings inTime2026;
    inTime2026.dateInTime = 1;
    inTime2026.clock = [] { return middleOf(2026); };
    Settings always2000s;
    always2000s.dateInTime = 2;
    // The percent sign also introduces the fields of a format text, so this separator checks that
    // it is escaped on the way to the matcher.
    Settings percent;
    percent.separatorChars = {u'%'};

    struct Case {
        const char* name;
        Settings settings;
        const char* line;
        int day, month, year;
        const char* original;
    };
    // Parts a format doesn't contain are expected as 0: " 05/2021 " has day 0, and " 2021 " has
    // day and month 0. In 12.13.2020 the second number can't be a month, so the reading falls to
    // month first and gives 13 December.
    const Case cases[] = {
        {"in a sentence", {}, "born 12.05.2020 in", 12, 5, 2020, "12.05.2020"},
        {"two-digit year below the pivot", {}, " 12.05.20 ", 12, 5, 2020, "12.05.20"},
        {"two-digit year at the pivot", {}, " 12.05.69 ", 12, 5, 1969, "12.05.69"},
        {"two-digit year below the pivot edge", {}, " 12.05.68 ", 12, 5, 2068, "12.05.68"},
        {"two-digit year above the pivot", {}, " 12.05.75 ", 12, 5, 1975, "12.05.75"},
        {"never after the current year", inTime2026, " 12.05.30 ", 12, 5, 1930, "12.05.30"},
        {"the current year", inTime2026, " 12.05.26 ", 12, 5, 2026, "12.05.26"},
        {"always in the 2000s", always2000s, " 12.05.75 ", 12, 5, 2075, "12.05.75"},
        {"year first", {}, " 2020.05.12 ", 12, 5, 2020, "2020.05.12"},
        {"month first when the month cannot be second", {}, " 12.13.2020 ", 13, 12, 2020, "12.13.2020"},
        {"slashes", {}, " 5/6/2021 ", 5, 6, 2021, "5/6/2021"},
        {"day first tried first", formats({DateFormat::DayMonthYear, DateFormat::MonthDayYear}), " 05.06.2020 ", 5,
         6, 2020, "05.06.2020"},
        {"leap day", formats({DateFormat::DayMonthYear}), " 29.02.2020 ", 29, 2, 2020, "29.02.2020"},
        {"leap day of a 400th year", formats({DateFormat::DayMonthYear}), " 29.02.2000 ", 29, 2, 2000, "29.02.2000"},
        {"month name", formats({DateFormat::DayMonthNameYear}), " 12 May 2020 ", 12, 5, 2020, "12 May 2020"},
        {"month name in capitals", formats({DateFormat::MonthNameDayYear}), " SEPTEMBER 3 2021 ", 3, 9, 2021,
         "SEPTEMBER 3 2021"},
        {"month and year", formats({DateFormat::MonthYear}), " 05/2021 ", 0, 5, 2021, "05/2021"},
        {"year alone", formats({DateFormat::Year}), " 2021 ", 0, 0, 2021, "2021"},
        {"final dot dropped", {}, " 12.05.2020. ", 12, 5, 2020, "12.05.2020"},
        {"unusual separator", percent, " 12%05%2020 ", 12, 5, 2020, "12%05%2020"},
        {"OCR letters for digits", {}, " l2.O5.2O2O ", 12, 5, 2020, "12.05.2020"},
    };
    for (const Case& c : cases) {
        const Read r = read(c.settings, c.line);
        EXPECT_EQ(r.state, ParserResultState::Valid) << c.name;
        EXPECT_EQ(r.date.day_, c.day) << c.name;
        EXPECT_EQ(r.date.month_, c.month) << c.name;
        EXPECT_EQ(r.date.year_, c.year) << c.name;
        EXPECT_TRUE(r.date.successfullyParsed_) << c.name;
        // The original string is the matched text after repair, without borders or final dot:
        // "l2.O5.2O2O" is kept as "12.05.2020".
        EXPECT_EQ(r.date.originalString_, c.original) << c.name;
    }
}

// Separates two kinds of failure. Text that fits the pattern but names no accepted date is
// Uncertain, while text in which the pattern finds nothing is Empty.
TEST(DateParserTest, TextsThatAreNoDateStayUncertain) {
    struct Case {
        Settings settings;
        const char* line;
    };
    // The regex knows only number ranges, so 31.04 passes it and fails on the length of April. A
    // two-digit year format could still take 20 out of 2020, which is why the unread remainder
    // must make it fail. 2100 is divisible by 100 but not by 400, so it has no 29 February.
    const Case cases[] = {
        // With every default format: no format may leave digits unread.
        {{}, " 31.04.2020 "},
        {{}, " 29.02.2019 "},
        {{}, " 12.05.1900 "},
        {formats({DateFormat::DayMonthYear}), " 31.04.2020 "},
        {formats({DateFormat::DayMonthYear}), " 29.02.2019 "},
        {formats({DateFormat::DayMonthYear}), " 29.02.2100 "},
        {formats({DateFormat::DayMonthYear}), " 12.05.1900 "},
    };
    for (const Case& c : cases) {
        const Read r = read(c.settings, c.line);
        EXPECT_EQ(r.state, ParserResultState::Uncertain) << c.line;
        EXPECT_FALSE(r.date.successfullyParsed_) << c.line;
        // A failed reading leaves the year at 0, so no half-read date reaches the caller.
        EXPECT_EQ(r.date.year_, 0) << c.line;
    }
    EXPECT_EQ(read({}, "no date here").state, ParserResultState::Empty);
}

// Every row of the table, made with Python's datetime, is a calendar day
// exactly when the parser reads it as Valid.
TEST(DateParserTest, AgreesWithTheCalendarOnAGeneratedTable) {
    std::ifstream in(KELVATRI_SOURCE_DIR "/tests/parsing/parsers/date_table.tsv");
    // Without this stop a missing table would just give a loop with no rows.
    ASSERT_TRUE(in.good());
    DateParserEntity parser(formats({DateFormat::DayMonthYear}));
    parser.initialize();
    RecognitionContext context;
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string text;
        // Each row holds the date text and a number, split at whitespace. Any nonzero number means
        // a real calendar day.
        int valid = 0;
        fields >> text >> valid;
        // One parser serves the whole table, so the reading of the previous row has to be cleared
        // before the next is judged.
        parser.reset(true);
        parser.parse(testing::ocrLine(u16(" " + text + " ")), context);
        // Empty is not accepted for any row: even an impossible date must fit the pattern and fail
        // only at the calendar.
        const ParserResultState expected = valid ? ParserResultState::Valid : ParserResultState::Uncertain;
        ASSERT_EQ(parser.result_.state_, expected) << text;
        if (valid) {
            // The fixed positions need rows written as dd.mm.yyyy with leading zeros: in
            // 05.11.2020 the day starts at 0, the month at 3 and the year at 6.
            EXPECT_EQ(parser.result_.date_.day_, std::stoi(text.substr(0, 2))) << text;
            EXPECT_EQ(parser.result_.date_.month_, std::stoi(text.substr(3, 2))) << text;
            EXPECT_EQ(parser.result_.date_.year_, std::stoi(text.substr(6, 4))) << text;
        }
        ++rows;
    }
    // Catches a table that opens but holds no rows.
    EXPECT_GT(rows, 0);
}

TEST(DateParserTest, SplitByFormatText) {
    using P = Parsers::DateParser;
    struct Case {
        const char* text;
        const char* format;
        P::Split expected;
    };
    // Success needs the whole text used up, apart from trailing space, and a year: "12\t5\t2020"
    // passes but "12\t05" doesn't. Read as "%y.%m.%d", 31.04.2020 would be year 31, April, day 20,
    // with another 20 left over. On failure all three numbers are 0, even when the first parts
    // could be read.
    const Case cases[] = {
        {"12.05.2020", "%d.%m.%Y", {12, 5, 2020, true}},
        {"12.05.2020 ", "%d.%m.%Y", {12, 5, 2020, true}},
        {"12.05.2020x", "%d.%m.%Y", {0, 0, 0, false}},
        {"31.04.2020", "%y.%m.%d", {0, 0, 0, false}},
        {"1899", "%Y", {0, 0, 0, false}},
        {"1801", "%Y", {0, 0, 0, false}},
        {"1901", "%Y", {0, 0, 1901, true}},
        {"12.<5.2020", "%d.%m.%Y", {12, 5, 2020, true}},
        {"12 sept 2020", "%d %b %Y", {0, 0, 0, false}},
        {"12 sep 2020", "%d %b %Y", {12, 9, 2020, true}},
        {"12\t05", "%d %m", {0, 0, 0, false}},
        {"12\t5\t2020", "%d %m %Y", {12, 5, 2020, true}},
        {"31.12", "%d.%m.%Y", {0, 0, 0, false}},
        {"12.2020", "%m.%Y", {0, 12, 2020, true}},
        {"13.2020", "%m.%Y", {0, 0, 0, false}},
        {"12%05", "%m%%%Y", {0, 0, 0, false}},
        {"", "%d", {0, 0, 0, false}},
        {"12", "", {0, 0, 0, false}},
    };
    for (const Case& c : cases) {
        std::string lowered;
        // The matcher takes the text together with its lower-case form, so both have to be made
        // from the same string.
        unicode::toLowerUtf8(lowered, c.text, std::string(c.text).size());
        const P::Split s = P::matchDateFormat(c.text, lowered, c.format, 0, 0);
        EXPECT_EQ(s.success, c.expected.success) << c.text << " / " << c.format;
        EXPECT_EQ(s.day, c.expected.day) << c.text;
        EXPECT_EQ(s.month, c.expected.month) << c.text;
        EXPECT_EQ(s.year, c.expected.year) << c.text;
    }

    // The capture has to exist before the calls below, whose messages it checks. A faulty format
    // text is reported as a log entry and a failed match, not as an exception.
    testing::LogCapture log;
    EXPECT_FALSE(P::matchDateFormat("12.05", "12.05", "%d.%d", 0, 0).success);
    EXPECT_TRUE(log.contains(kLogError, "Duplicate day in format: %d.%d"));
    EXPECT_FALSE(P::matchDateFormat("12.05", "12.05", "%d.%q", 0, 0).success);
    EXPECT_TRUE(log.contains(kLogError, "Unsupported format part: %q in format %d.%q"));

    EXPECT_EQ(P::formatText(DateFormat::DayMonthYear, u'.'), "%d.%m.%Y");
    EXPECT_EQ(P::formatText(DateFormat::MonthYear, u'.'), "%m.%Y");
    EXPECT_EQ(P::formatText(DateFormat::Year, u'.'), "%Y");
    // A literal percent sign is doubled, so the text reads as %y, %%, %b, %%, %d.
    EXPECT_EQ(P::formatText(DateFormat::ShortYearMonthNameDay, u'%'), "%y%%%b%%%d");
    EXPECT_EQ(P::formatText(DateFormat::DayMonthYear, u'\u00b7'), "%d\u00b7%m\u00b7%Y");
    // A value outside the known formats gives an empty text, and matching with an empty format
    // fails, as the last row above shows.
    EXPECT_EQ(P::formatText(static_cast<DateFormat>(16), u'.'), "");
}

TEST(DateParserTest, PatternAndOptionsFromTheSettings) {
    Parsers::DateParser::Layout layout;
    const auto s = Parsers::DateParser::buildDatePattern({}, layout);
    // The optional dot before the closing border is what lets "12.05.2020. " match at the end of a
    // sentence.
    const std::u16string b = u"(\n| )", sep = u"(-|\\.|/)", p = u"(\\.)?";
    const std::u16string d = u"(0?[1-9]|[12]\\d|3[01])", m = u"(0?[1-9]|1[012])", y = u"((19|2[01])?\\d\\d)";
    // The defaults give three alternatives: day first, month first and year first. The century is
    // optional in each, so one alternative covers both 2020 and 20.
    EXPECT_EQ(s.regex, b + d + sep + m + sep + y + p + b + u"|" + b + m + sep + d + sep + y + p + b + u"|" + b + y +
                           sep + m + sep + d + p + b);
    EXPECT_EQ(s.maxSubstitutionCost, 2.0f);
    EXPECT_EQ(s.substitutionCostWeight, -50);
    EXPECT_EQ(s.confidenceWeight, 100);
    EXPECT_EQ(s.uncertainCharWeight, -50);
    EXPECT_EQ(s.maxInnerWhitespace, 2);
    EXPECT_EQ(s.leadingWhitespaceBonus, 60);
    EXPECT_EQ(s.trailingWhitespaceBonus, 40);
    EXPECT_EQ(s.validatorBonus, 100);
    EXPECT_EQ(s.charWeight, 20);
    EXPECT_EQ(s.innerWhitespaceWeight, -10);
    EXPECT_EQ(s.scoreThreshold, 500);
    // The entries are checked by index, so inserting or reordering substitutions breaks the checks
    // below even if the set of them stays equal.
    ASSERT_EQ(s.substitutions.size(), 40u);
    EXPECT_EQ(s.substitutions[0].cost, 0.025f);
    EXPECT_EQ(s.substitutions[27].from, u"K");
    // The replacement is a text and may be longer than what it replaces: one K becomes the two
    // characters "1<".
    EXPECT_EQ(s.substitutions[27].to, u"1<");
    EXPECT_EQ(s.substitutions[39].from, u"-");
    EXPECT_EQ(s.substitutions[39].cost, 0.7f);
    // Ten digits, three separators and two border characters make 15, the size the engine
    // whitelists below must have.
    EXPECT_EQ(s.allowedChars, (regex::Alphabet{u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u'-', u'.',
                                               u'/', u'\n', u' '}));

    // Only one of a pair: the year of its own width; month names add the
    // space separator and the letters; values above 15 are skipped.
    testing::LogCapture log;
    Settings one;
    one.dateFormats = {DateFormat::DayMonthNameShortYear, DateFormat::Year, static_cast<DateFormat>(20)};
    // Both characters have a meaning in a regex, so the expected pattern has them escaped.
    one.separatorChars = {u'*'};
    one.regexBorderChars = {u'|'};
    Parsers::DateParser::Layout l2;
    const auto s2 = Parsers::DateParser::buildDatePattern(one, l2);
    const std::u16string n = u"(JAN(UARY)?|FEB(RUARY)?|MAR(CH)?|APR(IL)?|MAY|JUNE?|JULY?|AUG(UST)?|SEP(TEMBER)?|"
                             u"OCT(OBER)?|NOV(EMBER)?|DEC(EMBER)?|Jan(uary)?|Feb(ruary)?|Mar(ch)?|Apr(il)?|May|June?|"
                             u"July?|Aug(ust)?|Sep(tember)?|Oct(ober)?|Nov(ember)?|Dec(ember)?)";
    EXPECT_EQ(s2.regex, u"(\\|)" + d + u"( |\\*)" + n + u"( |\\*)" + u"(\\d\\d)" + p + u"(\\|)" + u"|" + u"(\\|)" +
                            u"((19|2[01])\\d\\d)" + p + u"(\\|)");
    EXPECT_TRUE(log.contains(kLogWtf, "Unknown date format for date parser!"));
    // No month name contains a q, so its presence shows that the letters allowed go beyond those
    // the names use.
    EXPECT_EQ(s2.allowedChars.count(u'q'), 1u);
    EXPECT_EQ(s2.allowedChars.count(u'Q'), 1u);
    EXPECT_EQ(s2.allowedChars.count(u' '), 1u);
    EXPECT_EQ(s2.allowedChars.count(u'/'), 0u);
    EXPECT_EQ((std::vector<char16_t>(l2.separators_.begin(), l2.separators_.end())),
              (std::vector<char16_t>{u' ', u'*'}));

    // OCR options: the allowed characters as whitelist; the deep engine on
    // request; the hook runs last.
    DateParserEntity classic{Settings{}};
    classic.initialize();
    ocr::TarvicEngineOptions* t = classic.ocrEngineOptions().tarvic();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->maxCharsExpected_, 600u);
    EXPECT_EQ(t->whitelist_.size(), 15u);
    EXPECT_TRUE(t->whitelist_.contains(ocr::OcrCharKey{u'/', ocr::kAnyFont}));
    Settings deep;
    deep.useDeepOcr = true;
    // The hook changes the threshold from the built value of 500 to 900. The check below reads it
    // from the inner parser's pattern, which shows that the change got that far.
    deep.reconfigureRegexParserSettings = [](Parsers::RegexParser::Settings& r) { r.scoreThreshold = 900; };
    DateParserEntity deepParser(deep);
    deepParser.initialize();
    ASSERT_NE(deepParser.ocrEngineOptions().deep(), nullptr);
    EXPECT_EQ(deepParser.ocrEngineOptions().deep()->model_, ocr::DeepOcrModel::IdDocument);
    EXPECT_EQ(deepParser.ocrEngineOptions().deep()->whitelist_.size(), 15u);
    EXPECT_EQ(deepParser.pImpl_->regexParser_.core_->pattern_.scoreThreshold, 900);
    EXPECT_EQ(deepParser.kind(), ParserKind::Date);
}

TEST(DateParserTest, LifecycleKeepsTheDateUntilReset) {
    DateParserEntity parser{Settings{}};
    // The parser counts as in use from initialize() to terminate(), and neither construction nor a
    // finished parse changes that.
    EXPECT_FALSE(parser.isInUse());
    parser.initialize();
    RecognitionContext context;
    parser.parse(testing::ocrLine(u" 12.05.2020 "), context);
    ASSERT_EQ(parser.result_.state_, ParserResultState::Valid);
    // A later frame without a date leaves the date as it was.
    parser.reset(false);
    EXPECT_EQ(parser.result_.date_.year_, 0);
    // New settings are followed by reconfigure() before the next frame. The default formats need
    // three parts, so " 2021 " can be read only once the new format is in effect.
    parser.settings_.dateFormats = {DateFormat::Year};
    parser.reconfigure();
    parser.parse(testing::ocrLine(u" 2021 "), context);
    EXPECT_EQ(parser.result_.date_.year_, 2021);
    parser.terminate();
    EXPECT_FALSE(parser.isInUse());
}

}  // namespace
}  // namespace qzx::parser
