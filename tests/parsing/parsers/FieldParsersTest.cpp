// The parsers with a fixed pattern: licence plates and e-mail addresses.
#include <string>

#include <gtest/gtest.h>

#include "parsing/RecognitionContext.h"
#include "parsing/parsers/EMailParser.h"
#include "parsing/parsers/LicensePlatesParser.h"
#include "tests/parsing/support/OcrLines.h"

namespace qzx::parser {
namespace {

using testing::ocrLine;

// Checks which misread characters may stand for the first space: in "MoAB", "McAB" and "M:AB" the
// middle character is replaced by one. The second space is optional, so "HH A12" stays as printed.
// Nothing is inserted, so "MAB1234" fails for lack of the first space, and lower-case letters are
// not raised to capitals.
TEST(LicensePlatesParserTest, ReadsPlatesWithTheSpacesThePatternMeans) {
    struct Case {
        std::u16string line;
        const char* plate;  // empty: nothing read
    };
    // Each line ends in a space, as a line end reads in a page.
    const Case cases[] = {
        {u"M AB 1234 ", "M AB 1234"},
        {u"MoAB 123 ", "M AB 123"},
        {u"McAB 123 ", "M AB 123"},
        {u"M:AB 123 ", "M AB 123"},
        {u"B MW 1 ", "B MW 1"},
        {u"HH A 12 ", "HH A 12"},
        {u"HH A12 ", "HH A12"},
        {u"L\u00d6 AB 12 ", "L\u00d6 AB 12"},
        {u"M AB 12O4 ", "M AB 1204"},
        {u"m ab 1234 ", ""},
        {u"MAB1234 ", ""},
    };
    for (const Case& c : cases) {
        // A new parser for each line keeps plates read earlier from influencing the result.
        LicensePlatesParserEntity parser;
        parser.initialize();
        RecognitionContext context;
        parser.parse(ocrLine(c.line), context);
        // The conversion cuts each UTF-16 unit to a char, which garbles the umlaut, but only in
        // the failure message.
        EXPECT_EQ(parser.result_.licensePlateString_, c.plate) << std::string(c.line.begin(), c.line.end());
        // The first character of an empty string is the terminating zero, so rows without a plate
        // expect Empty.
        EXPECT_EQ(parser.result_.state_, *c.plate ? ParserResultState::Valid : ParserResultState::Empty) << c.plate;
    }
}

// The settings come from a static function, so the values can be checked without starting a
// parser. Substitutions are checked by index, which fixes their order as well.
TEST(LicensePlatesParserTest, Options) {
    const auto s = Parsers::LicensePlatesParser::regexSettings();
    EXPECT_EQ(s.regex, u"[A-Z\u00c4\u00d6\u00dc]{1,3} [A-Z\u00c4\u00d6\u00dc]{1,2} ?[0-9]{1,4}");
    EXPECT_EQ(s.maxInnerWhitespace, 4);
    EXPECT_EQ(s.trailingWhitespaceBonus, 50);
    EXPECT_EQ(s.innerWhitespaceWeight, -5);
    EXPECT_EQ(s.charWeight, 5);
    EXPECT_EQ(s.leadingWhitespaceBonus, 20);
    ASSERT_EQ(s.substitutions.size(), 20u);
    EXPECT_EQ(s.substitutions[12].from, u"D");
    EXPECT_EQ(s.substitutions[12].cost, 0.1f);
    EXPECT_EQ(s.substitutions[19].from, u"3");
    EXPECT_EQ(s.substitutions[19].cost, 0.2f);
    EXPECT_EQ(s.filters.size(), 1u);
    const auto* t = s.ocrEngineOptions.tarvic();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->maxCharsExpected_, 600u);
    EXPECT_TRUE(t->noisePostprocessingEnabled_);
    EXPECT_FALSE(t->horizontalSplitPostprocessorEnabled_);
    EXPECT_EQ(t->minimalCharHeight_, 60);
    EXPECT_EQ(t->whitelist_.size(), 36u + 14u);
    EXPECT_TRUE(t->whitelist_.contains(ocr::OcrCharKey{u'"', ocr::kAnyFont}));
    LicensePlatesParserEntity parser;
    EXPECT_EQ(parser.kind(), ParserKind::LicensePlates);
}

// Follows one parser over two frames, a reset and a third frame, looking at its inner state as
// well as its result.
TEST(EMailParserTest, ReadsAnAddressOverMergedFrames) {
    EMailParserEntity parser;
    parser.initialize();
    RecognitionContext context;
    parser.parse(ocrLine(u"write to name.surname@example.com today"), context);
    EXPECT_EQ(parser.result_.state_, ParserResultState::Valid);
    EXPECT_EQ(parser.result_.email_, "name.surname@example.com");
    parser.parse(ocrLine(u"write to name.surname@example.com today", 60), context);
    EXPECT_EQ(parser.result_.state_, ParserResultState::Valid);
    EXPECT_EQ(parser.result_.email_, "name.surname@example.com");
    // This refers to the filter held inside the parser, so after the reset the same object can be
    // checked for having been emptied.
    const auto& combiner = parser.pImpl_->core_->filters_.at(0);
    EXPECT_NE(combiner->accumulated().text().find("name.surname@example.com"), std::string::npos);
    // Each of the two parses has added one entry, even though both read the same address.
    EXPECT_EQ(parser.pImpl_->core_->history_.size(), 2u);

    // A reset empties the frame merge and the history.
    parser.reset(false);
    EXPECT_EQ(combiner->accumulated().text(), "");
    EXPECT_TRUE(parser.pImpl_->core_->history_.empty());
    // The text has no @, which the pattern requires. With the history just emptied, no earlier
    // reading can fill in, so the state is Empty.
    parser.parse(ocrLine(u"write to name.surname example.com"), context);
    EXPECT_EQ(parser.result_.state_, ParserResultState::Empty);
    EXPECT_EQ(parser.result_.email_, "");

    EXPECT_EQ(parser.ocrEngineOptions().tarvic()->maxCharsExpected_, 600u);
    EXPECT_EQ(parser.kind(), ParserKind::EMail);
    // The last class contains the dot itself, so a domain of three labels matches as first label,
    // dot, and the other two together.
    EXPECT_EQ(parser.pImpl_->settings_.regex, u"[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]+");
}

}  // namespace
}  // namespace qzx::parser
