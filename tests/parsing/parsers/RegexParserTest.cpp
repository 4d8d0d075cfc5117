/*
 * Feeds OCR lines to the regex parser and its public variant and checks the state, the value and
 * the history of readings behind them. Readings collect in a parser's history from one parse call
 * to the next, so the order of parse, reconfigure and reset calls inside a test decides the
 * outcome. Changes to settings_ are followed by reconfigure before the next parse.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "core/imaging/MatCameraFrame.h"
#include "parsing/RecognitionContext.h"
#include "parsing/parsers/RegexParser.h"
#include "parsing/parsers/RegexParserPublic.h"
#include "tests/parsing/support/OcrLines.h"

namespace qzx::parser {
namespace regex_parser_test {

using testing::ocrLine;

struct Parsed {
    ParserResultState state;
    std::string value;
};

// Takes the outcome from result_ after the call and copies it. The parser comes in by reference,
// so its history carries on from call to call.
Parsed parse(RegexParserEntity& parser, const ocr::OcrResult& text, RecognitionContext& context) {
    parser.parse(text, context);
    return {parser.result_.state_, parser.result_.value_};
}

// A context whose frame is a still image.
struct StillImageContext {
    // The frame is built over image, so image has to be declared before it. context keeps the
    // address of this object's own frame, so the object must stay where it was built.
    StillImageContext() : image(8, 8, CV_8UC1, cv::Scalar(0)), frame(image, options(), nullptr, nullptr) {
        context.cameraFrame_ = &frame;
    }
    static mv::MatFrameOptions options() {
        mv::MatFrameOptions still;
        still.isStillImage = true;
        return still;
    }
    cv::Mat image;
    mv::MatCameraFrame frame;
    RecognitionContext context;
};

// Wants three digits, but its validator also lets a field without them count as valid and empty.
RegexParserEntity emptyIsValid() {
    Parsers::RegexParser::Settings s;
    s.regex = u"\\d{3}";
    s.emptyValidator = std::make_shared<ode::ElementEmptyValidator>();
    s.emptyValidator->emptyIsValid = true;
    return RegexParserEntity(s);
}

// The count is added to the character '0' to make one digit, so it has to lie between 0 and 9;
// digits(3) builds \d{3}.
RegexParserEntity digits(int count) {
    Parsers::RegexParser::Settings s;
    s.parserName = "digits";
    s.regex = u"\\d{" + std::u16string(1, static_cast<char16_t>(u'0' + count)) + u"}";
    return RegexParserEntity(s);
}

TEST(RegexParserTest, ThresholdJudgesTheScoreWithoutTheCharacterTerm) {
    RecognitionContext context;
    // 500 + 60 + 3 x 10 = 590, judged on 560.
    RegexParserEntity parser = digits(3);
    parser.initialize();
    const Parsed valid = parse(parser, ocrLine(u"123"), context);
    EXPECT_EQ(valid.state, ParserResultState::Valid);
    EXPECT_EQ(valid.value, "123");
    ASSERT_EQ(parser.pImpl_->history_.size(), 1u);
    // The history keeps the full 590, although the threshold was applied to 560.
    EXPECT_EQ(parser.pImpl_->history_[0].confidence_, 590);
    EXPECT_EQ(parser.pImpl_->history_[0].name_, "digits");

    // A bonus of -70 gives 520, judged on 490: not Valid, nothing recorded;
    // with nothing voted yet the parser is Empty.
    parser.settings_.charBonuses[u'1'] = -70;
    parser.reconfigure();
    const Parsed below = parse(parser, ocrLine(u"123"), context);
    EXPECT_EQ(below.state, ParserResultState::Empty);
    EXPECT_EQ(below.value, "");
    EXPECT_TRUE(parser.pImpl_->history_.empty());
    // With a voted value in the history the same reading is Uncertain.
    parser.pImpl_->history_.push_back(ode::ElementValue{});
    // A reading of 999 is placed in the history by hand. The weak 123 then gives Uncertain with an
    // empty value; the stored 999 is not reported in its place.
    parser.pImpl_->history_.back().value_ = "999";
    parser.pImpl_->history_.back().confidence_ = 700;
    const Parsed uncertain = parse(parser, ocrLine(u"123"), context);
    EXPECT_EQ(uncertain.state, ParserResultState::Uncertain);
    EXPECT_EQ(uncertain.value, "");
}

TEST(RegexParserTest, LongMatchIsNotHeldBelowTheThresholdByTheClamp) {
    RecognitionContext context;
    Parsers::RegexParser::Settings s;
    s.regex = u"\\d+";
    RegexParserEntity parser(s);
    parser.initialize();
    // Sixty digits add up to 500 + 60 + 60 x 10 = 1160, held at 1000. Taking the 600 from the held
    // score would leave 400, less than the 490 that failed in the test above; without the clamp
    // the remainder is 560, which passes.
    const Parsed p = parse(parser, ocrLine(std::u16string(60, u'4')), context);
    EXPECT_EQ(p.state, ParserResultState::Valid);
    EXPECT_EQ(p.value, std::string(60, '4'));
    EXPECT_EQ(parser.pImpl_->history_[0].confidence_, 1000);
}

TEST(RegexParserTest, HistoryVotesAcrossFramesUntilReset) {
    RecognitionContext context;
    RegexParserEntity parser = digits(3);
    parser.initialize();
    // Below the threshold first: nothing recorded.
    parser.settings_.charBonuses[u'1'] = -70;
    parser.reconfigure();
    EXPECT_EQ(parse(parser, ocrLine(u"123"), context).state, ParserResultState::Empty);
    EXPECT_TRUE(parser.pImpl_->history_.empty());
    parser.settings_.charBonuses.clear();
    parser.reconfigure();
    EXPECT_EQ(parse(parser, ocrLine(u"123"), context).value, "123");
    EXPECT_EQ(parse(parser, ocrLine(u"123"), context).value, "123");
    // One better reading of another value loses against two: 590 x 1.1 > 660.
    const Parsed outvoted = parse(parser, ocrLine(u" 124 "), context);
    EXPECT_EQ(outvoted.state, ParserResultState::Valid);
    EXPECT_EQ(outvoted.value, "123");
    // 590 plus 40 for the blanks on both sides of 124; the two votes for 123 still win.
    EXPECT_EQ(parser.pImpl_->history_.back().confidence_, 630);

    // Empties the result and the votes, so a single 124 is enough to win afterwards.
    parser.reset(false);
    EXPECT_EQ(parser.result_.state_, ParserResultState::Empty);
    EXPECT_TRUE(parser.pImpl_->history_.empty());
    EXPECT_EQ(parse(parser, ocrLine(u"124"), context).value, "124");
}

TEST(RegexParserTest, EmptyFieldOnAStillImageAndPostProcessing) {
    RegexParserEntity parser = emptyIsValid();
    parser.initialize();
    StillImageContext still;
    RecognitionContext& context = still.context;
    // There are no three digits to find, and on a still image the field then counts as read and
    // empty.
    const Parsed empty = parse(parser, ocrLine(u"no digits"), context);
    EXPECT_EQ(empty.state, ParserResultState::Valid);
    EXPECT_EQ(empty.value, "");
    // From camera frames the same reading leaves the parser Empty.
    RecognitionContext camera;
    parser.reset(false);
    EXPECT_EQ(parse(parser, ocrLine(u"no digits"), camera).state, ParserResultState::Empty);

    Parsers::RegexParser::Settings post;
    post.regex = u"\\d{3}";
    // The added "!" shows that the function ran. An empty return for 000 leaves the parser Empty,
    // not Valid with an empty value.
    post.postProcess = [](const std::string& v) { return v == "000" ? std::string() : v + "!"; };
    RegexParserEntity processed(post);
    processed.initialize();
    EXPECT_EQ(parse(processed, ocrLine(u"123"), camera).value, "123!");
    processed.reset(false);
    EXPECT_EQ(parse(processed, ocrLine(u"000"), camera).state, ParserResultState::Empty);
}

TEST(RegexParserTest, FiltersMergeFramesAndResetWithTheParser) {
    // Shared with the parser so the test can look at the merged text; resetting the parser has to
    // empty it too.
    auto filter = std::make_shared<OcrResultCombiner>();
    Parsers::RegexParser::Settings s;
    s.regex = u"\\d{3}";
    s.filters = {filter};
    RegexParserEntity parser(s);
    parser.initialize();
    RecognitionContext context;
    EXPECT_EQ(parse(parser, ocrLine(u"123"), context).value, "123");
    EXPECT_EQ(filter->accumulated().text(), "123\n");
    parser.reset(false);
    EXPECT_EQ(filter->accumulated().text(), "");
}

TEST(RegexParserTest, CancelledSearchReportsSomethingConsumed) {
    RegexParserEntity parser = emptyIsValid();
    parser.initialize();
    StillImageContext still;
    RecognitionContext& context = still.context;
    // Set before the parse of 300 characters without a digit. On a still image a finished search
    // could count as an empty field; a cancelled one has to record a reading with empty_ false,
    // since it cannot tell that nothing was there.
    context.delegate().cancel_ = true;
    parse(parser, ocrLine(std::u16string(300, u'x')), context);
    ASSERT_EQ(parser.pImpl_->history_.size(), 1u);
    EXPECT_FALSE(parser.pImpl_->history_[0].empty_);
}

TEST(RegexParserTest, PublicParserOptions) {
    RecognitionContext context;
    auto run = [&](RegexParserPublicEntity& parser, const std::u16string& text) {
        parser.parse(ocrLine(text), context);
        return std::make_pair(parser.result_.state_, parser.result_.parsedString_);
    };
    // A whitelist of digits is the alphabet of '.' and negated classes.
    Parsers::RegexParserPublic::Settings s;
    s.regex = u"[^5]..";
    ocr::TarvicEngineOptions classic = defaultParserTarvicOptions();
    // The default characters go first, so that the ten digits are the whole alphabet of the
    // pattern.
    classic.whitelist_.clear();
    for (char16_t c = u'0'; c <= u'9'; ++c) classic.whitelist_.insert(ocr::OcrCharKey{c, 0});
    s.ocrEngineOptions = ParserEngineOptions(classic);
    RegexParserPublicEntity parser(s);
    parser.initialize();
    EXPECT_EQ(run(parser, u"a123"), std::make_pair(ParserResultState::Valid, std::string("123")));
    parser.reset(false);
    // The 5 is excluded by the class and the letters are outside the alphabet, so nothing matches.
    EXPECT_EQ(run(parser, u"5ab"), std::make_pair(ParserResultState::Empty, std::string()));

    Parsers::RegexParserPublic::Settings broken;
    // The unclosed group makes the pattern unusable; initialize and parse can still be called, and
    // the parser stays Empty.
    broken.regex = u"(12";
    RegexParserPublicEntity never(broken);
    never.initialize();
    EXPECT_EQ(run(never, u"12"), std::make_pair(ParserResultState::Empty, std::string()));

    Parsers::RegexParserPublic::Settings start;
    start.regex = u"12";
    // The blank before the match is required but is not part of the value: " 12" gives "12".
    start.startWithWhitespace = true;
    RegexParserPublicEntity spaced(start);
    spaced.initialize();
    EXPECT_EQ(run(spaced, u"12").first, ParserResultState::Empty);
    EXPECT_EQ(run(spaced, u" 12"), std::make_pair(ParserResultState::Valid, std::string("12")));

    Parsers::RegexParserPublic::Settings sieve;
    sieve.regex = u"12";
    sieve.useSieve = true;
    RegexParserPublicEntity merged(sieve);
    merged.initialize();
    // With useSieve the parser makes one filter of its own, which reset has to clear along with
    // the history.
    ASSERT_EQ(merged.pImpl_->core_->filters_.size(), 1u);
    run(merged, u"12");
    EXPECT_EQ(merged.pImpl_->core_->filters_[0]->accumulated().text(), "12\n");
    merged.reset(false);
    EXPECT_EQ(merged.pImpl_->core_->filters_[0]->accumulated().text(), "");
    EXPECT_TRUE(merged.pImpl_->core_->history_.empty());
    EXPECT_EQ(merged.kind(), ParserKind::Regex);
}

}  // namespace regex_parser_test
}  // namespace qzx::parser
