// The shells shared by every parser and processor.

#include <gtest/gtest.h>

#include "ocr/result/OcrResult.h"
#include "parsing/Parser.h"
#include "parsing/ParserEngineOptions.h"
#include "parsing/Processor.h"
#include "parsing/RecognitionContext.h"

namespace {

// Runs on through all tests without a reset, so serials are compared with one another and not with
// fixed numbers.
int gBuilt = 0;

// Serves as the Impl of both fake kinds. The serial tells whether an implementation was kept or
// rebuilt, and builtFrom is a copy of the setting at construction, so a later change to settings_
// shows up only after a rebuild.
struct CountingImpl {
    explicit CountingImpl(const int& setting) : builtFrom(setting), serial(++gBuilt) {}
    void reset(bool hard) {
        ++resets;
        lastHard = hard;
    }
    int builtFrom;
    int serial;
    int resets = 0;
    bool lastHard = false;
};

// Supplies what the parser shell takes from its kind. Impl hands value on to the counter, which
// lets a test change the setting and see whether it was picked up.
struct FakeParserKind {
    struct Settings {
        bool required = true;
        int value = 0;
    };
    struct Result : qzx::EntityResult {
        int parsed = 0;
    };
    struct Impl : CountingImpl {
        explicit Impl(const Settings& s) : CountingImpl(s.value) {}
    };
    static constexpr qzx::parser::ParserKind kKind = qzx::parser::ParserKind::Raw;
};

// Has a value setting like the parser kind, so that the typed tests can write settings_.value on
// either shell.
struct FakeProcessorKind {
    struct Settings {
        int value = 0;
    };
    struct Result : qzx::EntityResult {};
    struct Impl : CountingImpl {
        explicit Impl(const Settings& s) : CountingImpl(s.value) {}
    };
    static constexpr qzx::processor::ProcessorType kType = qzx::processor::ProcessorType::ImageReturn;
};

}  // namespace

namespace qzx {
namespace parser {
// An explicit specialization has to be declared before anything instantiates the member, so these
// definitions stand ahead of the aliases and tests.
template <>
ParserEngineOptions& ParserImpl<FakeParserKind>::ocrEngineOptions() {
    // Static because the caller gets a reference that must outlive the call; parsers of this kind
    // share the one object.
    static ParserEngineOptions options;
    return options;
}
template <>
void ParserImpl<FakeParserKind>::parse(const ocr::OcrResult&, RecognitionContext&) {
    result_.state_ = ParserResultState::Valid;
    result_.parsed = pImpl_->builtFrom;
}
}  // namespace parser
namespace processor {
template <>
bool ProcessorImpl<FakeProcessorKind>::process(ProcessorInput&, const cv::Mat&, const Quadrangle&, const Quadrangle&) {
    return false;
}
template <>
bool ProcessorImpl<FakeProcessorKind>::shouldProcess(ProcessorInput& input) {
    // Follows the input's flag, so a default ProcessorInput gives false.
    return input.imageReturnEnabled;
}
template <>
bool ProcessorImpl<FakeProcessorKind>::isColorDropoutDisabled() {
    return false;
}
template <>
void ProcessorImpl<FakeProcessorKind>::finishResult() {}
}  // namespace processor
}  // namespace qzx

namespace qzx {
namespace {

using FakeParser = parser::ParserImpl<FakeParserKind>;
using FakeProcessor = processor::ProcessorImpl<FakeProcessorKind>;

// Both shells share one lifecycle; run the same checks over each.
template <class E>
class EntityShellTest : public ::testing::Test {};
using Shells = ::testing::Types<FakeParser, FakeProcessor>;
// Each typed test runs once per shell, so its body may use only members that both shells have.
TYPED_TEST_SUITE(EntityShellTest, Shells);

// A second initialize must leave the implementation in place, seen by the unchanged serial, yet
// still set the result back to Empty.
TYPED_TEST(EntityShellTest, InitializeKeepsAnExistingImplementation) {
    TypeParam entity;
    entity.settings_.value = 7;
    entity.initialize();
    ASSERT_TRUE(entity.isInUse());
    const int serial = entity.pImpl_->serial;
    EXPECT_EQ(entity.pImpl_->builtFrom, 7);
    entity.result_.state_ = RecognizerResultState::Uncertain;

    entity.initialize();
    EXPECT_EQ(entity.pImpl_->serial, serial);
    EXPECT_EQ(entity.state(), RecognizerResultState::Empty);
}

// Before initialize, reconfigure leaves even the result alone, while reset clears the result
// without building an implementation. Afterwards reset reaches the implementation with its flag,
// and reconfigure replaces it with one built from the current settings.
TYPED_TEST(EntityShellTest, ResetAndReconfigureOnlyTouchAnEntityInUse) {
    TypeParam entity;
    entity.result_.state_ = RecognizerResultState::Valid;
    entity.reconfigure();
    EXPECT_FALSE(entity.isInUse());
    EXPECT_EQ(entity.state(), RecognizerResultState::Valid);
    entity.reset(true);
    EXPECT_FALSE(entity.isInUse());
    EXPECT_EQ(entity.state(), RecognizerResultState::Empty);

    entity.initialize();
    entity.reset(true);
    // A count of exactly 1 also shows that initialize did not reset the new implementation itself.
    EXPECT_EQ(entity.pImpl_->resets, 1);
    EXPECT_TRUE(entity.pImpl_->lastHard);
    entity.settings_.value = 3;
    const int serial = entity.pImpl_->serial;
    entity.reconfigure();
    EXPECT_NE(entity.pImpl_->serial, serial);
    EXPECT_EQ(entity.pImpl_->builtFrom, 3);
}

// The receiving entity was not initialized; being in use comes to it with the implementation it
// takes, and the giver is left as if terminated.
TYPED_TEST(EntityShellTest, TakeOverMovesTheInUseCondition) {
    TypeParam other;
    other.initialize();
    TypeParam entity;
    entity.takeOver(other);
    EXPECT_FALSE(other.isInUse());
    EXPECT_TRUE(entity.isInUse());
    other.terminate();  // a second terminate does nothing
    EXPECT_FALSE(other.isInUse());
    EXPECT_TRUE(entity.isInUse());
}

// The source is in use and holds a Valid result, and neither condition may pass to the copy.
TYPED_TEST(EntityShellTest, CopyTakesSettingsOnly) {
    TypeParam entity;
    entity.settings_.value = 5;
    entity.initialize();
    entity.result_.state_ = RecognizerResultState::Valid;
    TypeParam copy(entity);
    EXPECT_EQ(copy.settings_.value, 5);
    EXPECT_FALSE(copy.isInUse());
    EXPECT_EQ(copy.state(), RecognizerResultState::Empty);
    // The base pointers lead to the copy's own members.
    copy.result_.state_ = RecognizerResultState::Uncertain;
    // A base pointer copied from the source would give Valid here, the state of the source's
    // result.
    EXPECT_EQ(copy.state(), RecognizerResultState::Uncertain);
    EXPECT_EQ(entity.state(), RecognizerResultState::Valid);
}

TEST(EntityShellTest, KindAndTypeConstants) {
    // The kind of every parser is a fixed number that results and stored
    // settings carry.
    using parser::ParserKind;
    const std::pair<ParserKind, int> kinds[] = {
        {ParserKind::Iban, 1},  {ParserKind::Amount, 2},         {ParserKind::Raw, 3},  {ParserKind::Regex, 4},
        {ParserKind::EMail, 5}, {ParserKind::Date, 6},           {ParserKind::LicensePlates, 24},
        {ParserKind::Vin, 25},  {ParserKind::TopUp, 31},
    };
    for (const auto& [kind, number] : kinds) EXPECT_EQ(static_cast<int>(kind), number);
    FakeParser parser;
    EXPECT_EQ(parser.kind(), parser::ParserKind::Raw);
    FakeProcessor processor;
    EXPECT_EQ(processor.type, processor::ProcessorType::ImageReturn);
    ProcessorInput input;
    // The default is the largest 32-bit value, so it cannot be mistaken for frame 0.
    EXPECT_EQ(input.frameIndex, 0xFFFFFFFFu);
    EXPECT_EQ(input.glareThreshold, -1.0f);
    EXPECT_EQ(input.glareWeight, -1.0f);
    EXPECT_EQ(input.documentQuality, 0.0);
    EXPECT_FALSE(input.imageReturnEnabled);
    EXPECT_FALSE(processor.shouldProcess(input));
}

// Rank does not follow the numeric value: StageValid has value 3 but rank 2, below Valid with
// value 2 and rank 3, so states have to be compared by rank. Values without a name get rank -1 and
// an empty string, which EXPECT_STREQ tells apart from null.
TEST(ResultStateTest, RanksAndNames) {
    struct Case {
        int value;
        int rank;
        const char* name;
    };
    for (const Case& c : {Case{0, 0, "Empty"}, Case{1, 1, "Uncertain"}, Case{3, 2, "StageValid"}, Case{2, 3, "Valid"},
                          Case{4, -1, ""}, Case{255, -1, ""}}) {
        const auto state = static_cast<RecognizerResultState>(c.value);
        EXPECT_EQ(resultStateRank(state), c.rank) << c.value;
        EXPECT_STREQ(resultStateName(state), c.name) << c.value;
    }
}

}  // namespace
}  // namespace qzx
