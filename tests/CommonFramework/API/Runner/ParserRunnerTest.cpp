// Public parsers in a field-by-field recognizer driven by a runner: the
// runner puts the parsers in use (their setters refuse), the recognizer's
// parser group reads the image with the shared classic engine (a stand-in
// that answers fixed text, then the real engine on rendered lines) and each
// parser's live result shows its typed value.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "CommonFramework/API/Recognizers/QZVAmountParser.h"
#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Recognizers/QZVDateParser.h"
#include "CommonFramework/API/Recognizers/QZVEmailParser.h"
#include "CommonFramework/API/Recognizers/QZVFennoraRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVParserGroupProcessor.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/API/Recognizers/QZVIbanParser.h"
#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Utils/QZVKelvatriSDK.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "core/runtime/ResourceBundle.h"
#include "parsing/SharedTarvicEngine.h"
#include "tools/tarvic-models/ModelRecipes.h"
#include "tools/tarvic-models/TextRendering.h"

namespace {

/// Answers every read with the same text and keeps the options it was given.
class FixedTextEngine : public ocr::ClassicOcrEngine {
public:
    explicit FixedTextEngine(std::string text) : text_(std::move(text)) {}
    ocr::OcrResult recognize(const cv::Mat&, const ocr::TarvicEngineOptions& options, OcrEngineDelegate&) override {
        seenMaxChars.push_back(options.maxCharsExpected_);
        return ocr::OcrResult(text_);
    }
    std::vector<uint32_t> seenMaxChars;

private:
    std::string text_;
};

class ParserRunnerTest : public ::testing::Test {
protected:
    void TearDown() override {
        QZVCoordinator::terminateProcessingQueues();
        qzx::installSharedTarvicEngine(nullptr);
    }
};

TEST_F(ParserRunnerTest, TypedValuesOfOneFieldImage) {
    auto engine = std::make_unique<FixedTextEngine>(
        "Iznos 1.234,56 EUR\nDatum 05.03.2021\nHR1210010051863000160\nana.horvat@example.org");
    FixedTextEngine* seen = engine.get();
    qzx::installSharedTarvicEngine(std::move(engine));

    auto amount = QZVAmountParser::create();
    auto date = QZVDateParser::create();
    date->setDateFormats({0});
    auto iban = QZVIbanParser::create();
    auto email = QZVEmailParser::create();
    auto recognizer = QZVFennoraRecognizer::create({QZVParserGroupProcessor::create({amount, date, iban, email})});
    auto runner = QZVRecognizerRunner::create(
        std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer}));

    cv::Mat page(120, 480, CV_8UC3, cv::Scalar(255, 255, 255));
    runner->processImage(QZVImage::imageWithUIImage(plat::Image::create(page)));
    QZVCoordinator::terminateProcessingQueues();

    // In use from the first input until the runner goes.
    EXPECT_TRUE(amount->parserImpl()->isInUse());
    EXPECT_THROW(date->setDateFormats({1}), QZVException);
    EXPECT_THROW(amount->setAllowMissingDecimals(true), QZVException);

    ASSERT_FALSE(seen->seenMaxChars.empty());
    EXPECT_EQ(amount->result()->resultState(), 2);
    EXPECT_EQ(amount->result()->amount(), "1.234,56");
    EXPECT_EQ(date->result()->resultState(), 2);
    EXPECT_EQ(date->result()->date()->day(), 5);
    EXPECT_EQ(date->result()->date()->month(), 3);
    EXPECT_EQ(date->result()->date()->year(), 2021);
    EXPECT_EQ(iban->result()->iban(), "HR1210010051863000160");
    EXPECT_EQ(email->result()->email(), "ana.horvat@example.org");

    auto snapshot = amount->result()->copy();
    runner.reset();
    QZVCoordinator::terminateProcessingQueues();
    EXPECT_FALSE(amount->parserImpl()->isInUse());
    amount->setAllowMissingDecimals(true);
    EXPECT_EQ(snapshot->description(), "1.234,56");
}

/// A white page holding one line of `text` in DejaVu Sans at 24 pixels.
std::shared_ptr<QZVImage> renderedLine(const std::string& text) {
    ocr::rendering::LineFont font(ocr::rendering::kDejaVu + "DejaVuSans.ttf", 24);
    EXPECT_TRUE(font.ok());
    cv::Mat line = font.render(ocr::rendering::utf32(text), 24).image;
    cv::Mat page(line.rows + 40, line.cols + 40, line.type(), cv::Scalar::all(255));
    line.copyTo(page(cv::Rect(20, 20, line.cols, line.rows)));
    if (page.channels() == 1) cv::cvtColor(page, page, cv::COLOR_GRAY2BGR);
    return QZVImage::imageWithUIImage(plat::Image::create(page));
}

/// Reads `text` rendered on a page through a runner whose only recognizer
/// holds `parser`.
void readThroughRunner(const std::shared_ptr<QZVParser>& parser, const std::string& text) {
    auto recognizer = QZVFennoraRecognizer::create({QZVParserGroupProcessor::create({parser})});
    auto runner =
        QZVRecognizerRunner::create(std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer}));
    runner->processImage(renderedLine(text));
    QZVCoordinator::terminateProcessingQueues();
    runner.reset();
    QZVCoordinator::terminateProcessingQueues();
}

TEST_F(ParserRunnerTest, ClassicEngineReadsEachRenderedFieldExactly) {
    // The library object sets the application's bundle when it is first
    // made; the models' path is set after it, so that it stays.
    QZVKelvatriSDK::sharedInstance();
    qzx::setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources");
    qzx::installSharedTarvicEngine(nullptr);

    auto amount = QZVAmountParser::create();
    readThroughRunner(amount, "TOTAL 1.234,56");
    EXPECT_EQ(amount->result()->resultState(), 2);
    EXPECT_EQ(amount->result()->amount(), "1.234,56");

    auto date = QZVDateParser::create();
    readThroughRunner(date, "DATE 15.03.2024");
    EXPECT_EQ(date->result()->resultState(), 2);
    EXPECT_EQ(date->result()->date()->day(), 15);
    EXPECT_EQ(date->result()->date()->month(), 3);
    EXPECT_EQ(date->result()->date()->year(), 2024);

    auto iban = QZVIbanParser::create();
    readThroughRunner(iban, "IBAN HR1210010051863000160");
    EXPECT_EQ(iban->result()->resultState(), 2);
    EXPECT_EQ(iban->result()->iban(), "HR1210010051863000160");

    auto email = QZVEmailParser::create();
    readThroughRunner(email, "ana.horvat@example.hr");
    EXPECT_EQ(email->result()->resultState(), 2);
    EXPECT_EQ(email->result()->email(), "ana.horvat@example.hr");

    qzx::setResourcesBundlePath("");
}

}  // namespace
