// The IBAN and VIN parsers in one parser group: one OCR pass with their
// merged options, each parser finding its field in the text read.

#include <gtest/gtest.h>

#include <memory>

#include "parsing/ParserGroupProcessor.h"
#include "parsing/SharedTarvicEngine.h"
#include "parsing/parsers/IbanParser.h"
#include "parsing/parsers/VinParser.h"
#include "tests/parsing/GroupFakes.h"

namespace qzx::processor {
namespace {

TEST(BankAndVehicleGroupTest, BothParsersReadTheirFieldFromOnePass) {
    auto owned = std::make_unique<fakes::TextEngine>();
    fakes::TextEngine* engine = owned.get();
    installSharedTarvicEngine(std::move(owned));
    // The engine's own misreadings: O for 0 in the IBAN, B for 8 in the VIN.
    engine->say("Account DE89 37O4 0044 0532 0130 00\nVehicle 1M8GDM9AXKP0427B8 registered");
    engine->say("nothing readable");

    parser::IbanParserEntity iban;
    parser::VinParserEntity vin;
    ParserGroupProcessorEntity group;
    group.settings_.parserGroupName = "registration";
    group.settings_.parsers_ = {iban, vin};
    group.initialize();

    fakes::RecordingDelegate delegate;
    RecognitionContext context;
    context.setDelegate(&delegate);
    ProcessorInput input;
    input.recognitionContext = &context;
    const cv::Mat image(40, 160, CV_8UC3, cv::Scalar(200, 200, 200));
    const Quadrangle location = Quadrangle::fromSize(160, 40);
    group.process(input, image, location, location);

    EXPECT_EQ(group.state(), ParserResultState::Valid);
    EXPECT_EQ(iban.result_.iban_, "DE89370400440532013000");
    EXPECT_EQ(vin.result_.vin_, "1M8GDM9AXKP042788");
    // One pass with the larger character budget and the union of the
    // whitelists (the VIN characters are among the IBAN's).
    ASSERT_EQ(engine->seenOptions.size(), 1u);
    EXPECT_EQ(engine->seenOptions[0].maxCharsExpected_, 600u);
    EXPECT_EQ(engine->seenOptions[0].whitelist_.size(), 37u);

    // The next frame holds neither: the IBAN is Uncertain, the VIN kept.
    input = ProcessorInput{};
    input.recognitionContext = &context;
    group.process(input, image, location, location);
    EXPECT_EQ(iban.result_.state_, ParserResultState::Uncertain);
    EXPECT_EQ(iban.result_.iban_, "");
    EXPECT_EQ(vin.result_.state_, ParserResultState::Valid);
    EXPECT_EQ(vin.result_.vin_, "1M8GDM9AXKP042788");
    group.terminate();
    installSharedTarvicEngine(nullptr);
}

}  // namespace
}  // namespace qzx::processor
