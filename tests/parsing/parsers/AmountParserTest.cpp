/*
 * Reads amounts of money from single lines of OCR text and checks the settings behind them. Four
 * switches decide whether a minus sign, spaces between thousands, missing decimals and
 * Arabic-Indic digits are accepted. The first test goes the whole way from a line to the parser's
 * state and amount; the second checks the regular expression, the substitutions and the OCR
 * options made from the switches. A parser is initialized before it parses or hands out its OCR
 * options.
 */
#include <string>

#include <gtest/gtest.h>

#include "parsing/RecognitionContext.h"
#include "parsing/parsers/AmountParser.h"
#include "tests/parsing/support/OcrLines.h"

namespace qzx::parser {
namespace {

using Settings = Parsers::AmountParser::Settings;

// Uses a new parser and a new context for every line, so no earlier read can influence the result.
std::pair<ParserResultState, std::string> read(const Settings& settings, const std::u16string& line) {
    AmountParserEntity parser(settings);
    parser.initialize();
    RecognitionContext context;
    parser.parse(testing::ocrLine(line), context);
    return {parser.result_.state_, parser.result_.amount_};
}

// Four bools in a row: swapping two of them in a call still compiles and silently tests another
// switch.
Settings with(bool negative, bool spaces, bool missingDecimals, bool arabicIndic) {
    Settings s;
    s.allowNegativeAmounts = negative;
    s.allowSpaceSeparators = spaces;
    s.allowMissingDecimals = missingDecimals;
    s.arabicIndicMode = arabicIndic;
    return s;
}

TEST(AmountParserTest, ReadsAmountsInTheCanonicalForm) {
    const Settings plain;
    const Settings missing = with(false, false, true, false);
    const Settings spaces = with(false, true, false, false);
    const Settings negative = with(true, false, false, false);
    const Settings arabic = with(false, false, false, true);
    struct Case {
        const char* name;
        Settings settings;
        std::u16string line;
        const char* amount;  // empty: nothing read (Empty)
    };
    // Without the switches the pattern demands a comma and exactly two decimals, so 1234 and 12,5
    // give nothing. Dots between thousands stay in the amount, as in 1.234.567, while spaces are
    // dropped, so 1 234 567 becomes 1234567. A minus that is not allowed does not spoil the read:
    // the amount comes out without it.
    const Case cases[] = {
        {"thousands and decimals", plain, u"1.234,56", "1.234,56"},
        {"separators swapped by the OCR", plain, u"1,234.56", "1.234,56"},
        {"in a sentence", plain, u"total 12,50 EUR", "12,50"},
        {"zero as the whole integer part", plain, u"0,50", "0,50"},
        {"no decimals refused", plain, u"1234", ""},
        {"one decimal refused", plain, u"12,5", ""},
        {"no decimals allowed", missing, u"1234", "1234"},
        {"thousands without decimals allowed", missing, u"1.234.567", "1.234.567"},
        // The space may stand for the thousands separator at cost 0.5, but the
        // amount after it scores higher with its leading-space bonus.
        {"space before the thousands", plain, u"1 234,56", "234,56"},
        {"space-grouped thousands", spaces, u"1 234 567", "1234567"},
        {"space-grouped without the switch", plain, u"1 234 567", ""},
        {"negative", negative, u"-12,50", "-12,50"},
        {"underscore read for the minus", negative, u"_12,50", "-12,50"},
        {"minus without the switch", plain, u" -12,50", "12,50"},
        {"letters read for digits", plain, u"1O,S5", "10,55"},
        {"Arabic-Indic digits", arabic, u"\u0661\u0662,\u0663\u0664", "\u0661\u0662,\u0663\u0664"},
        {"Arabic-Indic zero read as a dot", arabic, u".,\u0665\u0660", "\u0660,\u0665\u0660"},
        {"Latin digits in Arabic-Indic mode", arabic, u"12,34", ""},
        {"Arabic-Indic digits in Latin mode", plain, u"\u0661\u0662,\u0663\u0664", ""},
    };
    for (const Case& c : cases) {
        const auto [state, amount] = read(c.settings, c.line);
        EXPECT_EQ(amount, c.amount) << c.name;
        // An expected amount that begins with the terminating zero is the empty string and asks
        // for the state Empty.
        EXPECT_EQ(state, *c.amount ? ParserResultState::Valid : ParserResultState::Empty) << c.name;
    }
}

TEST(AmountParserTest, PatternAndOptionsFromTheSwitches) {
    // i is a whole number, t the same with dots between thousands, d a number with two decimals,
    // td both together, and sg groups separated by spaces. A leading zero is accepted only in d,
    // as the whole integer part.
    const std::u16string i = u"([1-9]\\d*)", t = u"([1-9]\\d{0,2}(\\.\\d{3})+)", d = u"(([1-9]\\d*|0),\\d{2})",
                         td = u"([1-9]\\d{0,2}(\\.\\d{3})+,\\d{2})", sg = u"([1-9]\\d{0,2} (\\d{3} )*\\d{3})";
    auto plain = Parsers::AmountParser::regexSettings({});
    EXPECT_EQ(plain.regex, u" ?(" + td + u"|" + d + u") ?");
    auto all = Parsers::AmountParser::regexSettings(with(true, true, true, false));
    // Missing decimals add t and i, spaces add sg after them, and the sign becomes a group of its
    // own in front. The forms with decimals stay first.
    EXPECT_EQ(all.regex, u" ?([-]?)(" + td + u"|" + d + u"|" + t + u"|" + i + u"|" + sg + u") ?");
    EXPECT_EQ(plain.leadingWhitespaceBonus, 30);
    EXPECT_EQ(plain.trailingWhitespaceBonus, 30);
    EXPECT_EQ(plain.charWeight, 15);
    EXPECT_EQ(plain.maxInnerWhitespace, 0);
    ASSERT_EQ(plain.substitutions.size(), 42u);
    // Entries are checked by index, so one inserted earlier shifts them all. This one is the space
    // read as a dot, at the cost of 0.5 named in the first test.
    EXPECT_EQ(plain.substitutions[4].from, u" ");
    EXPECT_EQ(plain.substitutions[4].to, u".");
    EXPECT_EQ(plain.substitutions[4].cost, 0.5f);
    EXPECT_EQ(plain.substitutions[13].from, u" , ");
    EXPECT_EQ(plain.substitutions[17].cost, 0.025f);
    EXPECT_EQ(plain.substitutions[41].from, u"T");
    EXPECT_EQ(plain.substitutions[41].to, u"7");

    const auto* latin = plain.ocrEngineOptions.tarvic();
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(latin->maxCharsExpected_, 600u);
    EXPECT_EQ(latin->documentType_, 15);
    EXPECT_EQ(latin->whitelist_.size(), 36u + 14u);
    EXPECT_TRUE(latin->whitelist_.contains(ocr::OcrCharKey{u'\u20AC', ocr::kAnyFont}));

    auto arabic = Parsers::AmountParser::regexSettings(with(false, false, false, true));
    // One more entry than in Latin mode. It yields the Arabic-Indic zero at cost 0.5, which the
    // line starting with a dot relies on.
    ASSERT_EQ(arabic.substitutions.size(), 43u);
    EXPECT_EQ(arabic.substitutions[42].to, u"\u0660");
    EXPECT_EQ(arabic.substitutions[42].cost, 0.5f);
    const auto* indic = arabic.ocrEngineOptions.tarvic();
    EXPECT_EQ(indic->documentType_, 19);
    EXPECT_EQ(indic->whitelist_.size(), 10u + 14u);
    // The Latin digits are missing from this whitelist, while the share of 14 characters is the
    // same size in both modes.
    EXPECT_FALSE(indic->whitelist_.contains(ocr::OcrCharKey{u'7', ocr::kAnyFont}));

    AmountParserEntity parser{Settings{}};
    parser.initialize();
    EXPECT_EQ(parser.kind(), ParserKind::Amount);
    EXPECT_EQ(parser.ocrEngineOptions().tarvic()->maxCharsExpected_, 600u);

    // The hook runs last: it sees the filled settings and may replace the
    // OCR options, here by the deep engine's.
    Settings deep;
    deep.reconfigureRegexParserSettings = [](Parsers::RegexParser::Settings& r) {
        EXPECT_EQ(r.ocrEngineOptions.tarvic()->maxCharsExpected_, 600u);
        ocr::DeepEngineOptions options;
        options.maxCharsExpected_ = 40;
        r.ocrEngineOptions = ParserEngineOptions(options);
    };
    AmountParserEntity deepParser(deep);
    deepParser.initialize();
    // The hook swapped the whole options value, so the parser now holds the deep engine's options
    // with the hook's 40 in place of 600.
    ASSERT_NE(deepParser.ocrEngineOptions().deep(), nullptr);
    // The hook did not set a model, so General is the default of those options.
    EXPECT_EQ(deepParser.ocrEngineOptions().deep()->model_, ocr::DeepOcrModel::General);
    EXPECT_EQ(deepParser.ocrEngineOptions().deep()->maxCharsExpected_, 40u);
}

}  // namespace
}  // namespace qzx::parser
