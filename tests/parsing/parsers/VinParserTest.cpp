#include <string>

#include <gtest/gtest.h>

#include "parsing/RecognitionContext.h"
#include "parsing/parsers/VinCandidate.h"
#include "parsing/parsers/VinExtractor.h"
#include "parsing/parsers/VinParser.h"
#include "tests/parsing/support/OcrLines.h"

namespace qzx::parser {
namespace {

struct Parsed {
    ParserResultState state;
    std::string vin;
    int32_t confidence;  // of the last recorded reading, 0 when none
};

Parsed parse(VinParserEntity& parser, const std::u16string& line) {
    RecognitionContext context;
    const size_t before = parser.pImpl_->history_.size();
    parser.parse(testing::ocrLines({{line}}), context);
    const auto& history = parser.pImpl_->history_;
    return {parser.result_.state_, parser.result_.vin_, history.size() > before ? history.back().confidence_ : 0};
}

VinParserEntity started() {
    VinParserEntity parser;
    parser.initialize();
    return parser;
}

TEST(VinParserTest, WhatOneFrameFindsAndItsScore) {
    struct Case {
        const char16_t* line;
        const char* vin;  // empty: nothing found
        int32_t confidence;
    };
    const Case cases[] = {
        // 17 + 255 - 15 x 17, 50 + 50 for the spaces, 20 for quality, North
        // American layout 40 x 3 and 100 for its check digit: 500 + 357.
        {u" 1M8GDM9AXKP042788 ", "1M8GDM9AXKP042788", 857},
        // Wrong check digit: complete through the whole layout alone (with
        // some other digits one confusion would make the check hold).
        {u" 1M8GDM9A1KP042788 ", "1M8GDM9A1KP042788", 637},
        {u" 1M8GDM9A9KP042788 ", "1M8GDM9A9KP042788", 637},
        // European layout: 20 x 3.
        {u" WVWZZZ1JZXW000001 ", "WVWZZZ1JZXW000001", 697},
        // Without the spaces around it.
        {u"1M8GDM9AXKP042788", "1M8GDM9AXKP042788", 757},
        {u" 1M8GDM9AXKP04278O ", "", 0},
        {u" 1M8GDM9AXKP04278Q ", "", 0},
        {u" 1M8GDM9AXKP04278I ", "", 0},
        {u" 1m8GDM9AXKP042788 ", "", 0},
        {u" 1M8GDM9AX KP042788 ", "", 0},
        {u" 1M8GDM9AXKP04278\u00c8 ", "", 0},
        {u" 1M8GDM9AXKP04278 ", "", 0},
        // Two confusions (B read for 8, cost 0.9f + 0.9f just below 1.8) repair
        // the check digit's layout: 857 - 215 beats the whole layout as read.
        {u" 1M8GDM9AXKP0427BB ", "1M8GDM9AXKP042788", 642},
        {u" 1M8GDM9A7KPD0D000 ", "1M8GDM9A7KP000000", 653},
        // A third confusion takes the cost above 2.0: the text stays as read.
        {u" 1M8GDM9A7KPDDD000 ", "1M8GDM9A7KPDDD000", 637},
        // 18 characters: both windows complete through the whole layout with
        // equal scores (space before one, after the other); the later wins.
        {u" WVWZZZ1JZXW0000013 ", "VWZZZ1JZXW0000013", 647},
    };
    for (const Case& c : cases) {
        VinParserEntity parser = started();
        const Parsed p = parse(parser, c.line);
        const std::u16string line = c.line;
        EXPECT_EQ(p.vin, c.vin) << std::string(line.begin(), line.end());
        EXPECT_EQ(p.state, *c.vin ? ParserResultState::Valid : ParserResultState::Empty);
        EXPECT_EQ(p.confidence, c.confidence) << std::string(line.begin(), line.end());
    }
}

TEST(VinParserTest, CandidateScoreTerms) {
    ocr::OcrResult text = testing::ocrLines({{u"1M8GDM9AXKP042788"}}, 60, true);
    const ode::VinExtractor extractor;
    ode::VinCandidate c(ocr::OcrResultCharIterator(&text), &extractor);
    EXPECT_EQ(c.score(), 255);
    for (int i = 0; i < 17; ++i) c.advance();
    ASSERT_EQ(c.state_, ode::ElementState::Complete);
    // 17 (length), no quality bonus at 60, -150 for all uncertain, +220 for
    // the North American layout: 87 + 500.
    EXPECT_EQ(c.score(), 587);
    c.cost_ = 0.5f;
    EXPECT_EQ(c.score(), 527);  // -60 for the cost
    c.cost_ = 0.85f;
    EXPECT_EQ(c.score(), 500);  // 87 - 102, held at the floor of a complete one
    // North American and whole layouts are left; a copy's follow its value.
    ASSERT_EQ(c.matchers_.size(), 2u);
    ode::VinCandidate copy = c;
    for (const ode::VinLayoutMatcher& m : copy.matchers_) EXPECT_EQ(m.text_, &copy.value_);
    ocr::OcrChar extra;
    extra.value = u'4';
    copy.step(&extra);  // an 18th character
    EXPECT_EQ(copy.state_, ode::ElementState::Dead);
    EXPECT_EQ(c.state_, ode::ElementState::Complete);
    EXPECT_EQ(c.value_, u"1M8GDM9AXKP042788");
}

TEST(VinParserTest, FramesKeepTheVinUntilReset) {
    VinParserEntity parser = started();
    EXPECT_EQ(parse(parser, u" no vin here ").state, ParserResultState::Empty);
    EXPECT_EQ(parse(parser, u" 1M8GDM9AXKP042788 ").vin, "1M8GDM9AXKP042788");
    const Parsed later = parse(parser, u" no vin here ");
    EXPECT_EQ(later.state, ParserResultState::Valid);
    EXPECT_EQ(later.vin, "1M8GDM9AXKP042788");
    parser.reset(false);
    EXPECT_EQ(parser.result_.state_, ParserResultState::Empty);
    EXPECT_EQ(parse(parser, u" no vin here ").state, ParserResultState::Empty);
}

TEST(VinParserTest, EngineOptions) {
    VinParserEntity parser;
    EXPECT_EQ(parser.kind(), ParserKind::Vin);
    const ocr::TarvicEngineOptions* classic = parser.ocrEngineOptions().tarvic();
    ASSERT_NE(classic, nullptr);
    EXPECT_EQ(classic->maxCharsExpected_, 600u);
    EXPECT_EQ(classic->whitelist_.size(), 33u);
    for (char16_t refused : {u'I', u'O', u'Q', u'a', u'-'}) {
        EXPECT_FALSE(classic->whitelist_.contains(ocr::OcrCharKey{refused, ocr::kAnyFont}));
    }
    parser.initialize();
    EXPECT_EQ(&parser.ocrEngineOptions(), &parser.pImpl_->ocrEngineOptions_);
}

}  // namespace
}  // namespace qzx::parser
