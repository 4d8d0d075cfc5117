// The parser group: one OCR pass per region, its parsers in order, the
// group's state from required and optional parsers, and its lifecycle.

#include "parsing/ParserGroupProcessor.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/imaging/MatCameraFrame.h"
#include "parsing/SharedTarvicEngine.h"
#include "parsing/parsers/RawParser.h"
#include "tests/ocr/result/RenderedText.h"
#include "tests/parsing/GroupFakes.h"

namespace qzx::processor {
namespace parser_group_processor_test {

using fakes::ScriptedParserEntity;
using fakes::TextEngine;
using fakes::TopUpParserEntity;
using State = ParserResultState;
using Group = ParserGroupProcessorEntity;

// Short names keep each row of the validity table on one line.
constexpr State E = State::Empty;
constexpr State U = State::Uncertain;
constexpr State V = State::Valid;

// Runs groups against a scripted engine and a recording delegate. The engine is installed in a
// shared slot rather than passed to the group, so each test puts its own in and takes it out
// again.
class ParserGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<TextEngine>();
        // The raw pointer is taken before the move, since owned is null afterwards. Tests use it
        // to queue results and inspect calls while the shared slot owns the engine.
        engine = owned.get();
        installSharedTarvicEngine(std::move(owned));
        context.setDelegate(&delegate);
        input.recognitionContext = &context;
    }
    // Without this the engine of a finished test would still be installed when the next one
    // starts.
    void TearDown() override { installSharedTarvicEngine(nullptr); }

    // One frame: a fresh input record numbered `index`.
    bool frame(Group& group, uint32_t index = ProcessorInput::kNoFrameIndex) {
        // A new record drops imageReturnEnabled from the frame before, so a test sees only what
        // the latest call set. The context pointer is lost with it and must be set again.
        input = ProcessorInput{};
        input.recognitionContext = &context;
        input.frameIndex = index;
        return group.process(input, image, location, corners);
    }

    TextEngine* engine = nullptr;
    // Declared before the context that is given its address, so it is destroyed after it.
    fakes::RecordingDelegate delegate;
    RecognitionContext context;
    ProcessorInput input;
    cv::Mat image = cv::Mat(40, 120, CV_8UC3, cv::Scalar(200, 200, 200));
    // The region has the size of the image: 130 - 10 = 120 wide and 47 - 7 = 40 high. Its offset
    // of (10, 7) lets a test tell location from corners.
    Quadrangle location = Quadrangle::fromPoints({10, 7}, {130, 7}, {10, 47}, {130, 47});
    Quadrangle corners = Quadrangle::fromSize(120, 40);
};

// Takes one parser through first result, voting over frames, reset, and work without the sieve.
TEST_F(ParserGroupTest, RawParserGroupIsValidOnTheFirstFrameAndSievesLaterOnes) {
    const std::vector<std::string> text = {"INVOICE NO 4711-2024", "DUE 15.03.2024 TOTAL 99.95"};
    ocr::OcrResult frames[] = {ocr::testing::renderedResult(text, 0, 0), ocr::testing::renderedResult(text, 4, 3),
                               ocr::testing::renderedResult(text, -3, 2)};
    // The third frame misreads the 4 of 4711 as an A.
    auto& third = frames[2].blocks_.front().lines_.front().chars_;
    std::next(third.begin(), 12)->char_.value = 'A';
    const std::string clean = frames[0].text();
    const std::string misread = frames[2].text();
    // If the changed character did not show in the text, the comparisons with clean and misread
    // below would prove nothing.
    ASSERT_NE(clean, misread);
    for (const auto& f : frames) engine->results.push_back(f);
    // The misread result is queued twice: once for the third frame and once for the frame after
    // the reset. The engine keeps its last entry, so that one stays available.
    engine->results.push_back(frames[2]);

    // Declared before the group, which holds only a reference to it, so the parser is destroyed
    // last.
    parser::RawParserEntity raw;
    raw.settings_.useSieve = true;
    Group group;
    group.settings_.parserGroupName = "invoice";
    group.settings_.parsers_ = {raw};
    group.initialize();

    EXPECT_FALSE(frame(group));
    EXPECT_EQ(group.state(), V);
    EXPECT_TRUE(input.imageReturnEnabled);
    EXPECT_EQ(raw.result_.rawText_, clean);
    ASSERT_EQ(delegate.reported.size(), 1u);
    EXPECT_EQ(delegate.reported[0].name, "invoice");
    EXPECT_EQ(delegate.reported[0].text, clean);
    ASSERT_EQ(engine->seenOptions.size(), 1u);
    EXPECT_EQ(engine->seenOptions[0].maxCharsExpected_, 3000u);
    EXPECT_EQ(engine->sizes[0], image.size());

    frame(group);
    frame(group);
    // The vote of three frames outweighs the third frame's misreading.
    EXPECT_EQ(raw.result_.rawText_, clean);
    EXPECT_EQ(delegate.reported.size(), 3u);

    // The reset must also drop the collected votes. The next frame is then the only reading, and
    // its error shows in the text instead of being outvoted.
    group.reset(false);
    EXPECT_EQ(group.state(), E);
    EXPECT_EQ(raw.result_.rawText_, "");
    frame(group);
    EXPECT_EQ(raw.result_.rawText_, misread);

    // Without the sieve every frame stands alone.
    raw.settings_.useSieve = false;
    // With no vote, the text after two frames is simply that of the second one.
    engine->results = {frames[0], frames[2]};
    frame(group);
    frame(group);
    EXPECT_EQ(raw.result_.rawText_, misread);
    group.terminate();
}

// Calls the parser directly, with no group or engine involved. A single character is enough to
// make it Valid.
TEST_F(ParserGroupTest, RawParserOfAResultWithoutCharactersIsEmpty) {
    parser::RawParserEntity raw;
    raw.initialize();
    raw.parse(ocr::OcrResult(), context);
    EXPECT_EQ(raw.state(), E);
    EXPECT_EQ(raw.result_.rawText_, "");
    raw.parse(ocr::OcrResult("A"), context);
    EXPECT_EQ(raw.state(), V);
    EXPECT_EQ(raw.kind(), parser::ParserKind::Raw);
}

// One scripted parser of a case; when a case has more frames than script entries, the last entry
// repeats.
struct Member {
    bool required;
    std::vector<State> script;
};

// The length of groupStates also decides how many frames a case runs.
struct ValidityCase {
    const char* name;
    std::vector<Member> members;
    bool oneOptionalShouldBeValid;
    std::vector<State> groupStates;  // after each frame
    bool dataFound;                  // on the last frame
};

TEST_F(ParserGroupTest, ValidityFollowsRequiredAndOptionalParsersAndIsNeverLowered) {
    // Required parsers pull the state down: Valid with Uncertain gives Uncertain. Optional ones
    // count only when asked for, and then one Valid is enough. With no required parser the group
    // is Valid even if nothing was found, so dataFound is checked separately. For the script {V,
    // E} the group stays Valid after the second frame, yet dataFound is false because that frame
    // gave nothing.
    const ValidityCase cases[] = {
        {"required valid and uncertain", {{true, {V}}, {true, {U}}}, false, {U}, true},
        {"required empty", {{true, {E}}}, false, {E}, false},
        {"optional empty, not asked", {{true, {V}}, {false, {E}}}, false, {V}, true},
        {"optional empty, asked", {{true, {V}}, {false, {E}}}, true, {U}, true},
        {"optional valid, asked", {{true, {V}}, {false, {U}}, {false, {V}}}, true, {V}, true},
        {"only optional, all empty", {{false, {E}}, {false, {E}}}, false, {V}, false},
        {"only optional, all empty, asked", {{false, {E}}, {false, {E}}}, true, {E}, false},
        {"valid then empty keeps valid", {{true, {V, E}}}, false, {V, V}, false},
        {"uncertain then empty keeps uncertain", {{true, {U, E}}}, false, {U, U}, false},
        {"valid then uncertain keeps valid", {{true, {V, U}}}, false, {V, V}, true},
    };
    // The engine never drops its last result, so this one entry serves every frame of every case.
    engine->say("TEXT");
    for (const ValidityCase& c : cases) {
        // The group keeps references to the parsers. Holding them by pointer keeps their addresses
        // fixed while the vector grows, and declaring it before the group makes them outlive it.
        std::vector<std::unique_ptr<ScriptedParserEntity>> parsers;
        Group group;
        group.settings_.oneOptionalElementInGroupShouldBeValid = c.oneOptionalShouldBeValid;
        for (const Member& m : c.members) {
            parsers.push_back(std::make_unique<ScriptedParserEntity>());
            parsers.back()->settings_.required = m.required;
            parsers.back()->settings_.script = m.script;
            group.settings_.parsers_.push_back(*parsers.back());
        }
        group.initialize();
        for (size_t f = 0; f < c.groupStates.size(); ++f) {
            EXPECT_FALSE(frame(group)) << c.name;
            EXPECT_EQ(group.state(), c.groupStates[f]) << c.name << " frame " << f;
        }
        // frame() starts from a new input record, so the flag speaks for the last frame only.
        EXPECT_EQ(input.imageReturnEnabled, c.dataFound) << c.name;
        group.terminate();
    }
}

// A true return from process means the run was cancelled. The flag is tested after the OCR pass
// and again after a parser, and a cancelled frame is not reported to the delegate.
TEST_F(ParserGroupTest, CancelStopsTheGroupWithoutReporting) {
    ScriptedParserEntity first;
    ScriptedParserEntity second;
    Group group;
    group.settings_.parsers_ = {first, second};
    group.initialize();
    engine->say("TEXT");

    // During the OCR pass: no parser runs.
    engine->cancelDuringRead = true;
    EXPECT_TRUE(frame(group));
    EXPECT_EQ(first.pImpl_->parses, 0u);
    EXPECT_TRUE(delegate.reported.empty());
    // The OCR result is stored before the cancel flag is acted on, so the text that was read is
    // still there.
    EXPECT_EQ(group.result_.ocrResult_.text(), ocr::OcrResult("TEXT").text());

    // After the first parser: the second does not run.
    engine->cancelDuringRead = false;
    // The fakes only ever set the flag, so the test has to clear it before the next run.
    delegate.cancel_ = false;
    first.settings_.cancelOnParse = &delegate;
    EXPECT_TRUE(frame(group));
    EXPECT_EQ(first.pImpl_->parses, 1u);
    EXPECT_EQ(second.pImpl_->parses, 0u);
    EXPECT_TRUE(delegate.reported.empty());
    // Both parsers are required. The first is Valid and the second never ran and is still Empty,
    // which together make the group Uncertain.
    EXPECT_EQ(group.state(), U);
    group.terminate();
}

// A top-up parser that is not Valid after the first pass triggers a second pass over the same
// region squeezed to half its height. Its position between two ordinary parsers shows which of
// them get the new text.
TEST_F(ParserGroupTest, TopUpParserNotValidRereadsTheRegionAtHalfHeight) {
    ScriptedParserEntity before;
    TopUpParserEntity topUp;
    ScriptedParserEntity after;
    Group group;
    group.settings_.parsers_ = {before, topUp, after};
    group.initialize();

    // The first text lacks "TOPUP", so the parser turns Empty and asks for the second pass, which
    // finds the word.
    engine->results = {ocr::OcrResult("CODE 12"), ocr::OcrResult("TOPUP 12")};
    frame(group);
    ASSERT_EQ(engine->sizes.size(), 2u);
    // Only the height is halved, 40 to 20; the width stays 120.
    EXPECT_EQ(engine->sizes[1], cv::Size(120, 20));
    // Each y halved and truncated: 7 -> 3, 47 -> 23.
    ASSERT_EQ(delegate.locations.size(), 2u);
    EXPECT_EQ(delegate.locations[1], Quadrangle::fromPoints({10, 3}, {130, 3}, {10, 23}, {130, 23}));
    EXPECT_EQ(topUp.state(), V);
    // This parser ran before the second pass and is not run again, so it keeps the first text. The
    // one behind the top-up parser sees only the second.
    EXPECT_EQ(before.result_.seenText, ocr::OcrResult("CODE 12").text());
    EXPECT_EQ(after.result_.seenText, ocr::OcrResult("TOPUP 12").text());
    EXPECT_EQ(group.result_.ocrResult_.text(), ocr::OcrResult("TOPUP 12").text());

    // Valid on the first pass: no second pass.
    engine->sizes.clear();
    engine->results = {ocr::OcrResult("TOPUP 12")};
    frame(group);
    EXPECT_EQ(engine->sizes.size(), 1u);

    // An image of one row has no half to read.
    engine->sizes.clear();
    engine->results = {ocr::OcrResult("CODE")};
    // Half of one row is 1 / 2 = 0 rows in integer division, so the second pass is skipped and the
    // top-up parser stays Empty.
    image = cv::Mat(1, 120, CV_8UC3, cv::Scalar::all(0));
    frame(group);
    EXPECT_EQ(engine->sizes.size(), 1u);
    EXPECT_EQ(topUp.state(), E);
    group.terminate();
}

// Inputs are told apart by frame index alone, and a repeated one is declined only while reuse is
// switched on.
TEST_F(ParserGroupTest, ReuseDeclinesTheInputProcessedLast) {
    ScriptedParserEntity p;
    Group group;
    group.settings_.parsers_ = {p};
    group.initialize();
    engine->say("TEXT");
    input.frameIndex = 5;
    EXPECT_TRUE(group.shouldProcess(input));
    frame(group, 5);
    EXPECT_TRUE(group.shouldProcess(input));
    group.settings_.reuseProcessingResult_ = true;
    EXPECT_FALSE(group.shouldProcess(input));
    input.frameIndex = 6;
    EXPECT_TRUE(group.shouldProcess(input));
    // A reset sets the remembered index to 0: an input numbered 0 is now declined, while 5,
    // processed before the reset, is accepted again.
    group.reset(false);
    input.frameIndex = 0;
    EXPECT_FALSE(group.shouldProcess(input));
    input.frameIndex = 5;
    EXPECT_TRUE(group.shouldProcess(input));
    group.terminate();
}

TEST_F(ParserGroupTest, ResultCarriesTheScreenTransformAndIsDrawnWhenAsked) {
    ScriptedParserEntity p;
    Group group;
    group.settings_.parserGroupName = "amount";
    group.settings_.parsers_ = {p};
    group.initialize();
    engine->say("TEXT");

    // Without a frame the region image stands in for it.
    frame(group);
    // The fake delegate writes the frame size it was given into the first row of the matrix, so
    // the transform shows which size the group passed: here 120 x 40, that of the region image.
    EXPECT_EQ(group.result_.ocrResult_.transform_, cv::Matx33d(120, 40, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_TRUE(delegate.drawn.empty());

    // cv::Mat takes rows first, so this frame is 640 wide and 480 high, as the matrix below
    // expects.
    cv::Mat full(480, 640, CV_8UC3, cv::Scalar::all(90));
    mv::MatCameraFrame cameraFrame(full, mv::MatFrameOptions{}, nullptr, nullptr);
    context.cameraFrame_ = &cameraFrame;
    delegate.imageShowingAvailable_ = true;
    frame(group);
    EXPECT_EQ(group.result_.ocrResult_.transform_, cv::Matx33d(640, 480, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_EQ(delegate.drawn, std::vector<std::string>{"amount"});
    // The frame is a local object and the context belongs to the fixture, so the pointer is
    // cleared before the frame goes away.
    context.cameraFrame_ = nullptr;
    group.terminate();
}

TEST_F(ParserGroupTest, LifecycleDrivesTheParsersOnce) {
    ScriptedParserEntity p;
    // Set before initialize, because that is where the options of the parsers are merged. Until
    // then the group reports color dropout as not disabled.
    p.settings_.engineOptions.tarvic()->colorDropoutEnabled_ = false;
    Group group;
    group.settings_.parsers_ = {p};
    EXPECT_FALSE(group.isColorDropoutDisabled());

    // The counter is static and shared by every test that uses this parser type, so only its
    // increase can be checked.
    const int builds = fakes::AmountKind::Impl::builds;
    group.initialize();
    group.initialize();
    // Two initialize calls build the parser once; the second finds the group already in use.
    EXPECT_EQ(fakes::AmountKind::Impl::builds, builds + 1);
    EXPECT_TRUE(group.isColorDropoutDisabled());

    engine->say("TEXT");
    frame(group, 9);
    EXPECT_EQ(group.state(), V);
    group.reset(true);
    EXPECT_EQ(p.pImpl_->resets, 1);
    EXPECT_TRUE(p.pImpl_->lastHard);
    EXPECT_EQ(group.state(), E);
    EXPECT_TRUE(group.result_.ocrResult_.blocks_.empty());

    // Reconfigure rebuilds each parser and hard-resets it; the merged options
    // stay as they were.
    frame(group, 9);
    p.settings_.engineOptions.tarvic()->colorDropoutEnabled_ = true;
    group.reconfigure();
    EXPECT_EQ(fakes::AmountKind::Impl::builds, builds + 2);
    // The count starts at 0 in the rebuilt implementation, so 1 stands for a single reset since
    // the rebuild, not for the one made earlier.
    EXPECT_EQ(p.pImpl_->resets, 1);
    EXPECT_EQ(group.state(), E);
    EXPECT_TRUE(group.isColorDropoutDisabled());
    group.settings_.reuseProcessingResult_ = true;
    input.frameIndex = 9;
    // Reconfigure also forgets frame 9 as the last one processed, so it is accepted again even
    // with reuse on.
    EXPECT_TRUE(group.shouldProcess(input));

    group.terminate();
    EXPECT_FALSE(p.isInUse());
    EXPECT_FALSE(group.isInUse());
    // Terminating a group that is no longer in use must be accepted.
    group.terminate();
}

// A group whose options cannot be merged reports the error once and is still in use afterwards.
// Its frames then return false, leave the state Empty and never reach the engine.
TEST_F(ParserGroupTest, GroupsThatCannotBeSetUpStayEmptyWithoutEndingTheProcess) {
    std::vector<parser::ParserGroupSetupError> seen;
    parser::setParserGroupSetupObserver([&](parser::ParserGroupSetupError e) { seen.push_back(e); });

    ScriptedParserEntity classic;
    ScriptedParserEntity deep;
    deep.settings_.engineOptions = parser::ParserEngineOptions(ocr::DeepEngineOptions{});
    ScriptedParserEntity other;
    // Both parsers use the classic engine, but 19 differs from the default document type 15, and
    // that alone prevents the merge.
    other.settings_.engineOptions.tarvic()->documentType_ = 19;
    engine->say("TEXT");

    struct Case {
        std::vector<std::reference_wrapper<parser::Parser>> parsers;
        parser::ParserGroupSetupError error;
    };
    const Case cases[] = {
        {{deep, classic}, parser::ParserGroupSetupError::MixedEngines},
        {{classic, other}, parser::ParserGroupSetupError::MixedDocumentTypes},
        {{}, parser::ParserGroupSetupError::NoParsers},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison below also proves that exactly one error was
        // reported.
        seen.clear();
        Group group;
        group.settings_.parsers_ = c.parsers;
        group.initialize();
        EXPECT_EQ(seen, std::vector<parser::ParserGroupSetupError>{c.error});
        EXPECT_TRUE(group.isInUse());
        EXPECT_FALSE(frame(group));
        EXPECT_EQ(group.state(), E);
        // The same parsers appear in several cases, so each group lets go of them before the next
        // one starts.
        group.terminate();
    }
    // A result was queued for the engine, so an empty size list shows that no OCR pass was
    // attempted in any case.
    EXPECT_TRUE(engine->sizes.empty());
    EXPECT_TRUE(delegate.reported.empty());
    // The observer refers to the local list and must not stay installed beyond this test.
    parser::setParserGroupSetupObserver({});
}

}  // namespace parser_group_processor_test
}  // namespace qzx::processor
