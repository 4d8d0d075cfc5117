// An amount parser and a date parser that ask for the general deep OCR
// network share one parser group in a field-by-field recognizer driven by a
// runner: the group reads a line rendered in a real font with the network of
// the bundle and each parser's live result shows its exact value.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVAmountParser.h"
#include "CommonFramework/API/Recognizers/QZVDateParser.h"
#include "CommonFramework/API/Recognizers/QZVDeepOcrEngineOptions.h"
#include "CommonFramework/API/Recognizers/QZVFennoraRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVOcrLayout.h"
#include "CommonFramework/API/Recognizers/QZVParserGroupProcessor.h"
#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "CommonFramework/API/Utils/QZVKelvatriSDK.h"
#include "core/runtime/ResourceBundle.h"
#include "tools/tarvic-models/ModelRecipes.h"
#include "tools/tarvic-models/TextRendering.h"

namespace {

constexpr char16_t kAmountAndDateChars[] = u"0123456789.,-/";

class DeepParserRunnerTest : public ::testing::Test {
protected:
    /// The library object resets the bundle path when it is first made, so
    /// the models' path is set after it. The folder holds the deep models
    /// only: the classic engine cannot read here.
    void SetUp() override {
        QZVKelvatriSDK::sharedInstance();
        qzx::setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources/deep");
    }
    void TearDown() override {
        QZVCoordinator::terminateProcessingQueues();
        qzx::setResourcesBundlePath("");
    }
};

/// `text` in the font at `path`, `size` pixels to the em, on a white page
/// with a margin of one em, blurred by a Gaussian of `sigma`.
std::shared_ptr<QZVImage> renderedLine(const std::string& path, int size, double sigma, const std::string& text) {
    ocr::rendering::LineFont font(path, size);
    EXPECT_TRUE(font.ok()) << path;
    cv::Mat line = font.render(ocr::rendering::utf32(text), size).image;
    if (sigma > 0.0) cv::GaussianBlur(line, line, cv::Size(), sigma);
    if (line.channels() == 1) cv::cvtColor(line, line, cv::COLOR_GRAY2BGR);
    return QZVImage::imageWithUIImage(plat::Image::create(line));
}

TEST_F(DeepParserRunnerTest, GroupOnTheGeneralNetworkReadsAmountAndDateExactly) {
    struct Case {
        std::string font;
        int size;
        double sigma;
    };
    const std::string dejaVu = ocr::rendering::kDejaVu + "DejaVuSans.ttf";
    const std::string liberation = ocr::rendering::kLiberation + "LiberationSans-Regular.ttf";
    const Case cases[] = {
        {dejaVu, 32, 0.5}, {dejaVu, 40, 0.8}, {liberation, 38, 0.0}, {liberation, 38, 0.8}, {liberation, 48, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font + " " + std::to_string(c.size) + " px, blur " + std::to_string(c.sigma));
        // The public deep options (the general network), kept to the
        // characters of amounts and dates; each parser puts them in place of
        // its classic options.
        auto deep = QZVDeepOcrEngineOptions::create();
        ocr::DeepEngineOptions& native = *deep->deepOcrEngineOptions();
        for (const char16_t* p = kAmountAndDateChars; *p != 0; ++p)
            native.whitelist_.insert(ocr::OcrCharKey{*p, ocr::kAnyFont});
        auto readWithDeepOptions = [native](qzx::parser::Parsers::RegexParser::Settings& settings) {
            settings.ocrEngineOptions = qzx::parser::ParserEngineOptions(native);
        };
        auto amount = QZVAmountParser::create();
        auto date = QZVDateParser::create();
        amount->parser().settings_.reconfigureRegexParserSettings = readWithDeepOptions;
        date->parser().settings_.reconfigureRegexParserSettings = readWithDeepOptions;
        auto group = QZVParserGroupProcessor::create({amount, date});
        auto recognizer = QZVFennoraRecognizer::create({group});
        auto runner =
            QZVRecognizerRunner::create(std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer}));

        runner->processImage(renderedLine(c.font, c.size, c.sigma, "Total 1.234,56 Date 15.03.2024"));
        QZVCoordinator::terminateProcessingQueues();

        // The group read one line with the network, every character one the
        // options allow (the words are left out).
        const std::shared_ptr<QZVOcrLayout> layout = group->result()->ocrLayout();
        ASSERT_EQ(layout->blocks().size(), 1u);
        ASSERT_EQ(layout->blocks()[0]->lines().size(), 1u);
        const std::string text = layout->blocks()[0]->lines()[0]->string();
        EXPECT_NE(text.find("15.03.2024"), std::string::npos) << text;
        EXPECT_EQ(text.find_first_not_of("0123456789.,-/ \n"), std::string::npos) << text;

        EXPECT_EQ(amount->result()->resultState(), 2);
        EXPECT_EQ(amount->result()->amount(), "1.234,56");
        EXPECT_EQ(date->result()->resultState(), 2);
        ASSERT_TRUE(date->result()->date());
        EXPECT_EQ(date->result()->date()->day(), 15);
        EXPECT_EQ(date->result()->date()->month(), 3);
        EXPECT_EQ(date->result()->date()->year(), 2024);
        EXPECT_EQ(date->result()->date()->originalDateString(), "15.03.2024");

        runner.reset();
        QZVCoordinator::terminateProcessingQueues();
    }
}

}  // namespace
