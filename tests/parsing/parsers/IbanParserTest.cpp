/*
 * Feeds texts to the IBAN parser, one frame for each parse, and checks the IBAN and state it
 * reports. The first test judges single frames, each with a new parser, because a parser remembers
 * what earlier frames held. Later tests use that memory: one reads the recorded score, another
 * lets frames outvote each other and then resets. The last covers the engine options and added
 * confusions.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parsing/RecognitionContext.h"
#include "parsing/parsers/IbanParser.h"
#include "tests/parsing/support/OcrLines.h"

namespace qzx::parser {
namespace {

struct Parsed {
    ParserResultState state;
    std::string iban;
};

// Each call makes its own context, so whatever carries over from frame to frame lives in the
// parser.
Parsed parse(IbanParserEntity& parser, const ocr::OcrResult& text) {
    RecognitionContext context;
    parser.parse(text, context);
    return {parser.result_.state_, parser.result_.iban_};
}

Parsed parseText(IbanParserEntity& parser, const std::string& text) { return parse(parser, ocr::OcrResult(text)); }

// Returns a parser that is already initialized. Options have to be complete before the call, since
// they go in with the settings at construction.
IbanParserEntity started(const ode::IbanExtractorOptions& options = {}) {
    Parsers::IbanParser::Settings settings;
    settings.extractorOptions = options;
    IbanParserEntity parser(settings);
    parser.initialize();
    return parser;
}

constexpr const char* kGerman = "DE89370400440532013000";
constexpr const char* kPolish = "PL61109010140000071219812874";

TEST(IbanParserTest, WhatOneFrameFinds) {
    ode::IbanExtractorOptions withPrefix;
    withPrefix.alwaysReturnPrefix = true;
    ode::IbanExtractorOptions noImpliedCode;
    noImpliedCode.allowIbanWithoutPrefix = false;
    ode::IbanExtractorOptions germanOnly;
    germanOnly.countryCodeWhitelist = {"DE"};
    // Country codes are compared with case: "de" in the whitelist does not admit an IBAN that
    // starts with DE.
    ode::IbanExtractorOptions lowerCaseCode;
    lowerCaseCode.countryCodeWhitelist = {"de"};

    struct Case {
        const char* text;
        ode::IbanExtractorOptions options;
        const char* iban;  // empty: nothing found (Empty)
    };
    // The row ending in 01 differs from a good IBAN in its last digit only, so the check digits no
    // longer fit. Two D read as 0 stay within the cost limit and three exceed it, so one costs
    // more than 1.0 and at most 1.5. The implied Polish code must pass the whitelist too, so a
    // bare Polish number is refused when only DE is listed.
    const Case cases[] = {
        {"IBAN: DE89 3704 0044 0532 0130 00 BIC", {}, kGerman},
        {"DE89  3704   0044 0532 0130 00", {}, kGerman},
        {"DE89370400440532013000", {}, kGerman},
        {"DE89\t3704 0044 0532 0130 00", {}, ""},
        {"DE89 3704 0044\n0532 0130 00", {}, ""},
        {"DE89- 3704 0044 0532 0130 00", {}, ""},
        {"DE89 3704 0044 0532 0130 01", {}, ""},
        {"de89 3704 0044 0532 0130 00", {}, ""},
        {"GB82 WEST 1234 5698 7654 32", {}, "GB82WEST12345698765432"},
        // Polish without its code: only after whitespace or a line end.
        {"Konto 61 1090 1014 0000 0712 1981 2874", {}, "61109010140000071219812874"},
        {"Konto\n61 1090 1014 0000 0712 1981 2874", {}, "61109010140000071219812874"},
        {"Konto:61 1090 1014 0000 0712 1981 2874", {}, ""},
        {"Konto 61 1090 1014 0000 0712 1981 2874", withPrefix, kPolish},
        {"Konto 61 1090 1014 0000 0712 1981 2874", noImpliedCode, ""},
        {"Konto PL61 1090 1014 0000 0712 1981 2874", withPrefix, kPolish},
        // Country whitelist.
        {"DE89 3704 0044 0532 0130 00", germanOnly, kGerman},
        {"FR14 2004 1010 0505 0001 3M02 606", {}, "FR1420041010050500013M02606"},
        {"FR14 2004 1010 0505 0001 3M02 606", germanOnly, ""},
        {"Konto 61 1090 1014 0000 0712 1981 2874", germanOnly, ""},
        {"DE89 3704 0044 0532 0130 00", lowerCaseCode, ""},
        // Dashes: one or two only in a Hungarian IBAN.
        {"HU42 11773016-11111018-00000000", {}, "HU42117730161111101800000000"},
        {"DE89-3704 0044 0532 0130 00", {}, ""},
        {"DE89-3704-0044 0532 0130 00", {}, ""},
        {"DE89-3704-0044-0532 0130 00", {}, kGerman},
        {"DE89 3704 -0044 0532 0130 00", {}, ""},
        // Confusions repair what they allow, up to a total cost of 3.0.
        {"DE89 37O4 OO44 O532 O13O OO", {}, kGerman},
        {"DE89 37D4 D044 0532 0130 00", {}, kGerman},
        {"DE89 37D4 DD44 0532 0130 00", {}, ""},
        {"DE89 37C4 0044 0532 0130 OO", {}, kGerman},
        {"DE89 37C4 D044 0532 0130 00", {}, ""},
        {"DE89 3704 OO44 O532 Ol3O OO", {}, kGerman},
    };
    for (const Case& c : cases) {
        // With a shared parser, a row without an IBAN would come out Uncertain after an earlier
        // find, not Empty.
        IbanParserEntity parser = started(c.options);
        const Parsed p = parseText(parser, c.text);
        EXPECT_EQ(p.iban, c.iban) << c.text;
        EXPECT_EQ(p.state, *c.iban ? ParserResultState::Valid : ParserResultState::Empty) << c.text;
    }
}

TEST(IbanParserTest, ScoreOfTheRecordedReading) {
    // Whitespace before (80) and after (170), mean quality 1150 / 22 (21
    // characters read at 50, the repaired one at 100: q x 8 - 720 = -301.8),
    // one O read as zero (-0.1 x 35, truncated): 800 + 250 - 301 - 3.
    IbanParserEntity parser = started();
    // The second argument is the quality given to the characters read, which plain text passed
    // through parseText does not set.
    parse(parser, testing::ocrLines({{u" DE89 37O4 0044 0532 0130 00 "}}, 50));
    ASSERT_EQ(parser.pImpl_->history_.size(), 1u);
    EXPECT_EQ(parser.pImpl_->history_[0].value_, kGerman);
    // Each part is cut toward zero before adding: -301.8 counts as -301 and -3.5 as -3. Rounding
    // down instead would give 744.
    EXPECT_EQ(parser.pImpl_->history_[0].confidence_, 746);
    EXPECT_FALSE(parser.pImpl_->history_[0].empty_);
}

TEST(IbanParserTest, FramesVoteUntilReset) {
    IbanParserEntity parser = started();
    // Nothing has been found so far, so the state is Empty; the same text after a find gives
    // Uncertain further down.
    EXPECT_EQ(parseText(parser, "nothing here").state, ParserResultState::Empty);
    const Parsed found = parseText(parser, "DE89 3704 0044 0532 0130 00");
    EXPECT_EQ(found.state, ParserResultState::Valid);
    EXPECT_EQ(found.iban, kGerman);

    // A frame without an IBAN after one that found it: Uncertain, no value.
    const Parsed after = parseText(parser, "nothing here");
    EXPECT_EQ(after.state, ParserResultState::Uncertain);
    EXPECT_EQ(after.iban, "");

    // Two votes for the first IBAN outweigh one for another.
    parseText(parser, "DE89 3704 0044 0532 0130 00");
    // The result is the winner of the vote and not the content of the current frame: this frame
    // shows the GB number, yet the German one is returned, two to one.
    const Parsed other = parseText(parser, "GB82 WEST 1234 5698 7654 32");
    EXPECT_EQ(other.state, ParserResultState::Valid);
    EXPECT_EQ(other.iban, kGerman);

    // The reset drops the votes: the frame without an IBAN is Empty again, and a single GB reading
    // is now enough to win.
    parser.reset(false);
    EXPECT_EQ(parser.result_.state_, ParserResultState::Empty);
    EXPECT_EQ(parseText(parser, "nothing here").state, ParserResultState::Empty);
    EXPECT_EQ(parseText(parser, "GB82 WEST 1234 5698 7654 32").iban, "GB82WEST12345698765432");
}

TEST(IbanParserTest, EngineOptionsAndExtraConfusions) {
    IbanParserEntity parser = started();
    EXPECT_EQ(parser.kind(), ParserKind::Iban);
    const ocr::TarvicEngineOptions* classic = parser.ocrEngineOptions().tarvic();
    ASSERT_NE(classic, nullptr);
    EXPECT_EQ(classic->maxCharsExpected_, 150u);
    // 26 capital letters, 10 digits and the dash add up to 37; lower-case letters are left out, as
    // the check for "a" shows.
    EXPECT_EQ(classic->whitelist_.size(), 37u);
    EXPECT_TRUE(classic->whitelist_.contains(ocr::OcrCharKey{u'-', ocr::kAnyFont}));
    EXPECT_FALSE(classic->whitelist_.contains(ocr::OcrCharKey{u'a', ocr::kAnyFont}));

    // "#" stands for nothing until the application adds it.
    EXPECT_EQ(parseText(parser, "DE89 3704 0044 0532 0130 #0").iban, "");
    ode::IbanExtractorOptions options;
    // The entry holds the cost, the character read and the one it may stand for. It is appended,
    // so the confusions already in the list remain, and 0.5 fits well within the total limit of
    // 3.0.
    options.confusions_.push_back({0.5f, u"#", u"0"});
    IbanParserEntity extended = started(options);
    EXPECT_EQ(parseText(extended, "DE89 3704 0044 0532 0130 #0").iban, kGerman);
}

}  // namespace
}  // namespace qzx::parser
