/*
 * Checks the top-up parser as a whole and in its steps. resolve turns a preset or a given pair
 * into a prefix and a code length, pattern makes the regular expression from them, and
 * regexSettings adds scoring, character substitutions and the formatter that puts a match in its
 * final form. The first test runs all of this on OCR lines; the later ones look at single steps.
 */
#include <string>

#include <gtest/gtest.h>

#include "parsing/RecognitionContext.h"
#include "parsing/parsers/TopUpParser.h"
#include "tests/parsing/support/OcrLines.h"

namespace qzx::parser {
namespace top_up_parser_test {

using Settings = Parsers::TopUpParser::Settings;
using TopUp::Preset;

// The flags are independent: allowNoPrefix lets digits alone count as a code, withoutPrefix cuts
// the result down to the digits.
Settings make(std::variant<Preset, TopUp::PrefixAndLength> prefix, bool allowNoPrefix = false,
              bool withoutPrefix = false) {
    Settings s;
    s.prefixLengthPair = std::move(prefix);
    s.allowNoPrefix = allowNoPrefix;
    s.returnCodeWithoutPrefix = withoutPrefix;
    return s;
}

TEST(TopUpParserTest, ReadsCodesInTheirCanonicalForm) {
    struct Case {
        const char* name;
        Settings settings;
        std::u16string line;
        const char* code;  // empty: nothing read
    };
    // Lines have blanks at both ends because the settings demand whitespace around a match.
    // Preset0 means prefix 123 with 14 digits and Preset2 means 131 with 13, so fourteen digits
    // after 131 fail. Length 0 takes 13 to 16 digits. In the last row O is read as 0 and S as 5.
    const Case cases[] = {
        {"as read", make(Preset::Preset0), u" *123*12345678901234# ", "*123*12345678901234#"},
        {"code alone", make(Preset::Preset0, false, true), u" *123*12345678901234# ", "12345678901234"},
        {"final # added", make(Preset::Preset0), u" *123*12345678901234 ", "*123*12345678901234#"},
        {"prefix added to the digits", make(Preset::Preset0, true), u" 1234 5678 9012 34 ", "*123*12345678901234#"},
        {"no prefix to add", make(Preset::Any, true), u" 1234 5678 9012 34 ", "12345678901234"},
        {"any three-digit prefix", make(Preset::Any), u" *555*1234567890123456# ", "*555*1234567890123456#"},
        {"digits alone not allowed", make(Preset::Preset0), u" 1234 5678 9012 34 ", ""},
        {"wrong prefix", make(Preset::Preset0), u" *124*12345678901234# ", ""},
        {"wrong length", make(Preset::Preset2), u" *131*12345678901234# ", ""},
        {"groups of 3, 4, 4, 3", make(Preset::Preset0, true), u" 123 4567 8901 234 ", ""},
        {"preset above 3", make(static_cast<Preset>(7)), u" *555*1234567890123# ", "*555*1234567890123#"},
        {"pair trimmed", make(TopUp::PrefixAndLength{" 42 ", 5}), u" *42*12345# ", "*42*12345#"},
        {"pair of length 0", make(TopUp::PrefixAndLength{"42", 0}), u" *42*1234567890123# ", "*42*1234567890123#"},
        {"pair of length 0, too short", make(TopUp::PrefixAndLength{"42", 0}), u" *42*123456789012# ", ""},
        {"metacharacters literal", make(TopUp::PrefixAndLength{"1+2.3", 4}), u" *1+2.3*1234# ", "*1+2.3*1234#"},
        {"metacharacters not operators", make(TopUp::PrefixAndLength{"1+2.3", 4}), u" *112x3*1234# ", ""},
        {"letters read for digits", make(Preset::Preset0), u" *123*123456789O12S4# ", "*123*12345678901254#"},
    };
    for (const Case& c : cases) {
        // A new parser for each row keeps the votes for one line out of the next.
        TopUpParserEntity parser(c.settings);
        parser.initialize();
        RecognitionContext context;
        parser.parse(testing::ocrLine(c.line), context);
        EXPECT_EQ(parser.result_.topUp_, c.code) << c.name;
        if (*c.code) {
            EXPECT_EQ(parser.result_.state_, ParserResultState::Valid) << c.name;
        }
    }
}

TEST(TopUpParserTest, PatternFromPrefixAndLength) {
    using P = Parsers::TopUpParser;
    // Each digit may be followed by one blank, and the final # is optional because the formatter
    // adds it when it is missing.
    EXPECT_EQ(P::pattern(P::resolve(make(Preset::Preset0)), false), u"\\*123\\*(\\d ?){14}#?");
    EXPECT_EQ(P::pattern(P::resolve(make(Preset::Preset1)), false), u"\\*103\\*(\\d ?){14}#?");
    EXPECT_EQ(P::pattern(P::resolve(make(Preset::Preset2)), false), u"\\*131\\*(\\d ?){13}#?");
    // Allowing codes without a prefix adds the bare digits as a second alternative.
    EXPECT_EQ(P::pattern(P::resolve(make(Preset::Any)), true),
              u"\\*\\d{3}(\\*\\d)?\\*(\\d ?){13,16}#?|(\\d ?){13,16}");
    EXPECT_EQ(P::pattern(P::resolve(make(TopUp::PrefixAndLength{"(1)*[2]", 64})), false),
              u"\\*\\(1\\)\\*\\[2\\]\\*(\\d ?){64}#?");
    // Lengths beyond 64 read the 13 to 16 digit form, like lengths below 1.
    EXPECT_EQ(P::resolve(make(TopUp::PrefixAndLength{"9", 65})).codeLength, -1);
    EXPECT_EQ(P::resolve(make(TopUp::PrefixAndLength{"9", -3})).codeLength, -1);
    EXPECT_EQ(P::resolve(make(TopUp::PrefixAndLength{"9", 1})).codeLength, 1);

    const auto s = P::regexSettings(make(Preset::Preset0), P::resolve(make(Preset::Preset0)));
    EXPECT_EQ(s.maxSubstitutionCost, 0.4f);
    EXPECT_EQ(s.uncertainCharWeight, -800);
    EXPECT_EQ(s.maxInnerWhitespace, 1);
    EXPECT_TRUE(s.startWithWhitespace);
    EXPECT_TRUE(s.endWithWhitespace);
    EXPECT_EQ(s.charWeight, 3);
    EXPECT_EQ(s.scoreThreshold, 720);
    ASSERT_EQ(s.substitutions.size(), 13u);
    EXPECT_EQ(s.substitutions[10].from, u"CJ");
    EXPECT_EQ(s.substitutions[12].from, u"o");
    EXPECT_EQ(s.substitutions[12].to, u"#");
    EXPECT_EQ(s.skippableChars.at(u' '), regex::SkippableChar(3, 0));
    EXPECT_EQ(s.charBonuses.at(u'#'), 40);
    EXPECT_EQ(s.charBonuses.at(u'*'), 25);
    const auto* t = s.ocrEngineOptions.tarvic();
    // Ends the test here on a null pointer, since the lines below read through it.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->maxCharsExpected_, 600u);
    EXPECT_EQ(t->minimalLineHeight_, 30);
    EXPECT_EQ(t->whitelist_.size(), 36u + 11u + 2u);
    EXPECT_TRUE(t->whitelist_.contains(ocr::OcrCharKey{u'v', ocr::kAnyFont}));
    EXPECT_FALSE(t->whitelist_.contains(ocr::OcrCharKey{u'c', ocr::kAnyFont}));
    // The formatter.
    EXPECT_EQ(s.postProcess("1234 5678\t9012 34"), "*123*12345678901234#");
    EXPECT_EQ(s.postProcess("*123*12345678901234#"), "*123*12345678901234#");
    // With returnCodeWithoutPrefix the formatter removes the prefix, the blanks and the # instead.
    const auto bare = P::regexSettings(make(Preset::Preset0, false, true), P::resolve(make(Preset::Preset0)));
    EXPECT_EQ(bare.postProcess("*123* 1234 5678 9012 34 #"), "12345678901234");
}

TEST(TopUpParserTest, GroupLengths) {
    struct Case {
        const char* text;
        int answer;
    };
    // In these rows a code gets 1 if all groups but the last are equally long: 4, 4, 4, 2 passes
    // and 3, 4, 4, 3 does not. A prefix is not counted in the first group, a single group passes,
    // and two blanks in a row separate groups like one.
    const Case cases[] = {
        {"1234 5678 9012 34", 1}, {"*123*1234 5678 9012 34#", 1}, {"123 4567 8901 234", 0},
        {"12 345 6789", 0},       {"12345678901234", 1},           {"", 1},
        {"*123*", 1},             {"12 34 5 6", 0},                {"1234  5678 9012 34", 1},
    };
    TopUp::GroupLengthValidator validator;
    for (const Case& c : cases) {
        EXPECT_EQ(validator.validate(c.text, std::string(c.text).size()), c.answer) << c.text;
    }
    // Here both the prefix and the final # are cut off. A prefix with no digits after it comes
    // back whole, and 4567##, which has no prefix, loses only its outer blanks.
    EXPECT_EQ(TopUp::codePart("*123*4567#"), "4567");
    EXPECT_EQ(TopUp::codePart("*123*"), "*123*");
    EXPECT_EQ(TopUp::codePart(" 4567## "), "4567##");
}

TEST(TopUpParserTest, Lifecycle) {
    TopUpParserEntity parser(make(Preset::Preset0));
    parser.initialize();
    EXPECT_EQ(parser.kind(), ParserKind::TopUp);
    EXPECT_EQ(parser.pImpl_->prefix, "123");
    EXPECT_EQ(parser.pImpl_->codeLength, 14);
    // The new preset takes effect through reconfigure, which works out prefix and length again:
    // 123 and 14 become 131 and 13.
    parser.settings_.prefixLengthPair = Preset::Preset2;
    parser.reconfigure();
    EXPECT_EQ(parser.pImpl_->prefix, "131");
    EXPECT_EQ(parser.pImpl_->codeLength, 13);
    parser.terminate();
    EXPECT_FALSE(parser.isInUse());
}

}  // namespace top_up_parser_test
}  // namespace qzx::parser
