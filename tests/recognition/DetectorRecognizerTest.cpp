#include "recognition/DetectorRecognizer.h"

#include <gtest/gtest.h>

#include <memory>

#include <opencv2/imgproc.hpp>

#include "core/imaging/MatCameraFrame.h"
#include "core/runtime/ResourceBundle.h"
#include "parsing/ParserGroupProcessor.h"
#include "parsing/SharedTarvicEngine.h"
#include "parsing/parsers/DateParser.h"
#include "parsing/parsers/RawParser.h"
#include "recognition/detectors/DocumentDetector.h"
#include "tests/recognition/IdCardScene.h"
#include "tests/recognition/RecognitionFakes.h"

namespace qzx {
namespace {

using State = RecognizerResultState;
using detector::Detectors::DocumentDetector;
using detector::Detectors::DocumentDetectorEntity;
using templating::ProcessorGroup;
using templating::TClass;

// The lines of a raw text that hold characters (the classic engine marks
// where each line starts and ends with line breaks).
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::unique_ptr<mv::MatCameraFrame> stillFrame(const cv::Mat& bgr) {
    return std::make_unique<mv::MatCameraFrame>(bgr, mv::MatFrameOptions{.isStillImage = true}, nullptr, nullptr);
}

// Reads the card's name line and date through the classic engine: the date
// group classifies, the name group is read once the class matched.
struct CardReader {
    explicit CardReader(bool allowFlipped) {
        DocumentDetector::Settings settings;
        settings.specifications = {scanner::DocumentSpecification::createFromPreset(scanner::DocumentSpecification::kIdCard)};
        detector = std::make_unique<DocumentDetectorEntity>(settings);
        dateGroup.settings_.parsers_ = {date};
        nameGroup.settings_.parsers_ = {name};
        dateRegion = ProcessorGroup(id_card::kDateField, templating::dewarpPolicies::DPIBased{200}, {&dateGroup});
        nameRegion = ProcessorGroup(id_card::kNameField, templating::dewarpPolicies::DPIBased{200}, {&nameGroup});
        card = TClass({&dateRegion}, {&nameRegion}, [this] { return date.result_.state_ == State::Valid; });
        recognizer.settings_.pDetector = detector.get();
        recognizer.settings_.classes_ = {&card};
        recognizer.settings_.allowFlipped = allowFlipped;
        recognizer.initialize();
    }
    ~CardReader() { recognizer.terminate(); }

    State read(const cv::Mat& bgr) {
        auto frame = stillFrame(bgr);
        RecognitionContext context;
        context.cameraFrame_ = frame.get();
        recognizer.recognize(context);
        return recognizer.state();
    }

    std::unique_ptr<DocumentDetectorEntity> detector;
    parser::DateParserEntity date;
    parser::RawParserEntity name;
    processor::ParserGroupProcessorEntity dateGroup, nameGroup;
    ProcessorGroup dateRegion, nameRegion;
    TClass card;
    DetectorRecognizerEntity recognizer;
};

class TemplatingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources");
        installSharedTarvicEngine(nullptr);
    }
    void TearDown() override {
        installSharedTarvicEngine(nullptr);
        setResourcesBundlePath("");
    }
};

// The card under a slight perspective, lit from one side, in a 4:3 frame.
id_card::Frame litCard() {
    return id_card::place(id_card::card(), {1280, 960},
                          {cv::Point2f(200, 190), {1080, 215}, {185, 760}, {1095, 745}}, true);
}

TEST_F(TemplatingEndToEnd, ReadsTheFieldsOfAClassifiedCard) {
    CardReader reader(false);
    EXPECT_EQ(reader.read(litCard().bgr), State::Valid);
    EXPECT_EQ(reader.recognizer.result_.documentClassification_, &reader.card);
    EXPECT_TRUE(reader.recognizer.result_.currentFrameClassified_);
    EXPECT_EQ(textLines(reader.name.result_.rawText_), std::vector<std::string>{id_card::kName});
    EXPECT_EQ(reader.date.result_.date_.day_, 15);
    EXPECT_EQ(reader.date.result_.date_.month_, 3);
    EXPECT_EQ(reader.date.result_.date_.year_, 1988);
}

TEST_F(TemplatingEndToEnd, ReadsTheSameCardUpsideDown) {
    cv::Mat turned;
    cv::rotate(litCard().bgr, turned, cv::ROTATE_180);
    CardReader reader(true);
    EXPECT_EQ(reader.read(turned), State::Valid);
    EXPECT_EQ(textLines(reader.name.result_.rawText_), std::vector<std::string>{id_card::kName});
    EXPECT_EQ(reader.date.result_.date_.day_, 15);
    EXPECT_EQ(reader.date.result_.date_.month_, 3);
    EXPECT_EQ(reader.date.result_.date_.year_, 1988);
    EXPECT_EQ(reader.recognizer.pImpl_->orientationMode, Recognizers::DetectorRecognizer_v2<0>::OrientationMode::HalfTurn);

    CardReader upright(false);
    EXPECT_EQ(upright.read(turned), State::Empty);  // without the flipped attempt
}

}  // namespace
}  // namespace qzx
