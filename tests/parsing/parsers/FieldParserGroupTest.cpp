// The field parsers read through a parser group from one OCR pass, with
// characters laid out as an engine reports printed text.

#include <gtest/gtest.h>

#include <memory>

#include "parsing/ParserGroupProcessor.h"
#include "parsing/SharedTarvicEngine.h"
#include "parsing/parsers/AmountParser.h"
#include "parsing/parsers/DateParser.h"
#include "parsing/parsers/EMailParser.h"
#include "parsing/parsers/LicensePlatesParser.h"
#include "parsing/parsers/TopUpParser.h"
#include "tests/ocr/result/RenderedText.h"
#include "tests/parsing/GroupFakes.h"

namespace qzx::processor {
namespace {

// Gives five parsers one recognised text in which each has its own line, and checks that each
// picks out its part. The letter O in the date line also shows that repairs still work inside a
// group.
TEST(FieldParserGroupTest, EveryParserReadsItsFieldFromOnePass) {
    auto owned = std::make_unique<fakes::TextEngine>();
    // The pointer is taken before the move, which leaves owned null. The test needs it later to
    // look at the options the engine received.
    fakes::TextEngine* engine = owned.get();
    installSharedTarvicEngine(std::move(owned));
    engine->results = {ocr::testing::renderedResult(
        {"DATE 12.O5.2020", "TOTAL 1.234,56 EUR", "PLATE M AB 1234", "MAIL name@example.com", "*123*12345678901234#"},
        2, 1)};

    parser::DateParserEntity date;
    parser::AmountParserEntity amount;
    parser::LicensePlatesParserEntity plate;
    parser::EMailParserEntity email;
    parser::TopUpParserEntity topUp;
    // The preset must be set before the group initializes its parsers.
    topUp.settings_.prefixLengthPair = TopUp::Preset::Preset0;
    ParserGroupProcessorEntity group;
    // The results are read from the local entities afterwards, so the group has to work on the
    // same result objects as they do.
    group.settings_.parsers_ = {date, amount, plate, email, topUp};
    group.initialize();

    fakes::RecordingDelegate delegate;
    RecognitionContext context;
    context.setDelegate(&delegate);
    ProcessorInput input;
    input.recognitionContext = &context;
    // Mat takes rows first and fromSize takes width first, so 200 by 400 here and 400 by 200 below
    // are the same area.
    cv::Mat image(200, 400, CV_8UC3, cv::Scalar(200, 200, 200));
    group.process(input, image, Quadrangle::fromSize(400, 200), Quadrangle::fromSize(400, 200));

    EXPECT_EQ(group.state(), ParserResultState::Valid);
    EXPECT_EQ(date.result_.date_.day_, 12);
    EXPECT_EQ(date.result_.date_.month_, 5);
    EXPECT_EQ(date.result_.date_.year_, 2020);
    EXPECT_EQ(amount.result_.amount_, "1.234,56");
    EXPECT_EQ(plate.result_.licensePlateString_, "M AB 1234");
    EXPECT_EQ(email.result_.email_, "name@example.com");
    EXPECT_EQ(topUp.result_.topUp_, "*123*12345678901234#");
    // One pass with the parsers' options merged: 600 characters each, the
    // union of the whitelists.
    ASSERT_EQ(engine->seenOptions.size(), 1u);
    // Merging takes the largest budget, not the sum, which would be 3000 for five parsers.
    EXPECT_EQ(engine->seenOptions[0].maxCharsExpected_, 600u);
    EXPECT_TRUE(engine->seenOptions[0].whitelist_.empty());
    // The group ends while its engine is still installed; removing the fake afterwards keeps it
    // out of later tests.
    group.terminate();
    installSharedTarvicEngine(nullptr);
}

}  // namespace
}  // namespace qzx::processor
