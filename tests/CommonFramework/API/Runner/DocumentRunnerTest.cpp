// The document, templating, field-by-field and frame-grabber recognizers
// driven by a runner: a synthetic identity card with a machine-readable zone
// read by templating with the travel-document detector and captured whole,
// two fields of a rendered receipt read one group at a time, and frames
// handed to the application only when they pass the quality gate.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVAmountParser.h"
#include "CommonFramework/API/Recognizers/QZVDateParser.h"
#include "CommonFramework/API/Recognizers/QZVDocumentCaptureRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVFennoraRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVFrameGrabberRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVMrtdDetector.h"
#include "CommonFramework/API/Recognizers/QZVParserGroupProcessor.h"
#include "CommonFramework/API/Recognizers/QZVRawParser.h"
#include "CommonFramework/API/Recognizers/QZVTemplatingRecognizer.h"
#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/API/Utils/QZVKelvatriSDK.h"
#include "core/runtime/ResourceBundle.h"
#include "parsing/SharedTarvicEngine.h"
#include "tests/CommonFramework/API/Runner/RunnerTestFakes.h"
#include "tests/recognition/IdCardScene.h"
#include "tests/recognition/detectors/MrzScenes.h"
#include "tools/tarvic-models/ModelRecipes.h"
#include "tools/tarvic-models/TextRendering.h"

namespace {

using namespace runnertest;
namespace mrz_scenes = qzx::mrz_scenes;

// The bundle path and the shared engine are global to the process, so a test that reads text or
// finds a document calls useBundle first, and TearDown undoes both for the next test.
class DocumentRunnerTest : public ::testing::Test {
protected:
    /// The library object resets the bundle path when it is first made, so
    /// the models' path is set after it.
    void useBundle(const std::string& subfolder) {
        QZVKelvatriSDK::sharedInstance();
        qzx::setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources" + subfolder);
        // Clearing the shared engine keeps one installed earlier, perhaps with another bundle's
        // models, from being used here.
        qzx::installSharedTarvicEngine(nullptr);
    }
    void TearDown() override {
        // The queues are flushed before the engine and the path are cleared, so that work still
        // waiting does not run without them.
        flushQueues();
        qzx::installSharedTarvicEngine(nullptr);
        qzx::setResourcesBundlePath("");
    }

    /// Runs `recognizer` over `image` through a runner and lets the runner go.
    static void runOnce(const std::shared_ptr<QZVRecognizer>& recognizer, const std::shared_ptr<QZVImage>& image) {
        // The first flush lets the posted image be processed before the runner goes; the second
        // lets the work of letting go finish. After that the results can be read and the
        // recognizer's setters accept changes again.
        auto runner = QZVRecognizerRunner::create(collectionOf({recognizer}));
        offMain([&] { runner->processImage(image); });
        flushQueues();
        runner.reset();
        flushQueues();
    }
};

/// An identity card whose lower part carries a three-line travel-document
/// zone, under a slight tilt in a 4:3 frame.
struct IdCardWithZone {
    // The flat card, the frame it was placed in and the text printed on it come from one scene, so
    // tests can compare what was read or straightened with the truth.
    cv::Mat card;
    qzx::id_card::Frame frame;
    std::vector<std::string> lines;
};

IdCardWithZone idCardScene() {
    IdCardWithZone scene;
    scene.lines = mrz_scenes::zoneLines(mrz_scenes::Layout::kTD1);
    cv::Mat card = qzx::id_card::card();
    // A plain light band from row 470 to the bottom covers the card's own artwork, so that the
    // zone's characters stand on an even background.
    cv::rectangle(card, cv::Rect(0, 470, card.cols, card.rows - 470), cv::Scalar(236, 240, 242), cv::FILLED);
    cv::Ptr<cv::freetype::FreeType2> font = mrz_scenes::ocrBFont();
    for (size_t k = 0; k < scene.lines.size(); ++k) {
        // The lines start at x 40 with y at 520, 564 and 608. The text is 34 pixels high and the
        // step is 44, which keeps neighbouring lines apart. Thickness -1 fills the glyphs.
        font->putText(card, scene.lines[k], cv::Point(40, 520 + int(k) * 44), 34, cv::Scalar(25, 25, 30), -1,
                      cv::LINE_AA, true);
    }
    scene.card = card;
    // The corners go in as upper-left, upper-right, lower-left, lower-right, not round the
    // outline; another order would twist the card.
    scene.frame = qzx::id_card::place(card, {1280, 960}, {cv::Point2f(190, 180), {1090, 200}, {170, 760}, {1110, 745}});
    return scene;
}

std::shared_ptr<QZVImage> stillImage(const cv::Mat& bgr) { return QZVImage::imageWithUIImage(plat::Image::create(bgr)); }

TEST_F(DocumentRunnerTest, TemplatingWithTheTravelDocumentDetectorReadsTheZone) {
    useBundle("");
    const IdCardWithZone scene = idCardScene();

    // One class whose only group reads the whole zone with the zone's model.
    auto raw = QZVRawParser::create();
    // The raw parser's own settings are replaced directly with the detector's zone options, so the
    // engine reads the text as a travel-document zone and not as ordinary print.
    raw->parser().settings_.engineOptions =
        qzx::parser::ParserEngineOptions(qzx::detector::Detectors::MRTDDetector::defaultZoneOptions());
    // The rectangle is relative to the detected location, so 0, 0, 1, 1 takes in all of it.
    auto group = QZVProcessorGroup::create({0, 0, 1, 1}, QZVNoUpScalingDewarpPolicy::create(),
                                           {QZVParserGroupProcessor::create({raw})});
    auto idCard = QZVTemplatingClass::create();
    idCard->setClassificationProcessorGroups({group});
    auto detector = QZVMrtdDetector::create();
    // With the full document off, the location is the zone alone, which is what the group's
    // whole-area rectangle relies on.
    detector->setDetectFullDocument(false);
    auto recognizer = QZVDetectorRecognizer::create(detector);
    recognizer->setTemplatingClasses({idCard});

    runOnce(recognizer, stillImage(scene.frame.bgr));

    EXPECT_EQ(recognizer->result()->resultState(), QZVRecognizerResultStateValid);
    EXPECT_EQ(recognizer->result()->getClassID(), 0);
    EXPECT_EQ(recognizer->result()->templatingClass(), idCard);
    EXPECT_NE(detector->result()->detectionCode(), 0);
    // Blank lines in the raw text are skipped, but the rest must equal the printed lines exactly,
    // in number, order and characters.
    std::vector<std::string> lines;
    std::istringstream text(raw->result()->rawText());
    for (std::string line; std::getline(text, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    EXPECT_EQ(lines, scene.lines);
    // The runner has let go: the classes can be changed again.
    idCard->setNonClassificationProcessorGroups({group});
}

TEST_F(DocumentRunnerTest, DocumentCaptureStraightensTheSameCard) {
    useBundle("/deep");
    const IdCardWithZone scene = idCardScene();
    auto recognizer = QZVDocumentCaptureRecognizer::create();
    // Both switches are needed: the image is compared below, and its encoded form is checked for
    // size.
    recognizer->setReturnFullDocumentImage(true);
    recognizer->setEncodeFullDocumentImage(true);

    runOnce(recognizer, stillImage(scene.frame.bgr));

    auto result = recognizer->result();
    ASSERT_EQ(result->resultState(), QZVRecognizerResultStateValid);
    const cv::Mat straight = result->fullDocumentImage()->mat();
    ASSERT_FALSE(straight.empty());
    // The card itself: brought to the card's size, the straightened image
    // holds the middle of the flat card (photo, name and date) nearly where
    // the card has it; the frame's background does not.
    const cv::Rect middle(30, 90, 940, 360);
    // The compared patch covers rows 90 to 450 and so ends above the zone band painted from row
    // 470.
    cv::Mat flatGray;
    cv::cvtColor(scene.card(middle), flatGray, cv::COLOR_BGR2GRAY);
    // Scales an image to the card's size and slides the flat patch over it. The score is a
    // normalised correlation with the means removed, at most 1, so an even change of brightness
    // hardly matters. The place of the best score goes to `at`.
    auto bestMatch = [&](const cv::Mat& bgr, cv::Point* at) {
        cv::Mat resized, gray, score;
        cv::resize(bgr, resized, scene.card.size(), 0, 0, cv::INTER_AREA);
        cv::cvtColor(resized, gray, cv::COLOR_BGR2GRAY);
        cv::matchTemplate(gray, flatGray, score, cv::TM_CCOEFF_NORMED);
        double best = 0;
        cv::minMaxLoc(score, nullptr, &best, nullptr, at);
        return best;
    };
    cv::Point at;
    EXPECT_GT(bestMatch(straight, &at), 0.6);
    // A straight result has the patch near its place on the card, (30, 90). This check must come
    // before the next call, which overwrites `at`.
    EXPECT_LT(cv::norm(at - middle.tl()), 40.0);
    // The counter-check: the card's top corners lie at rows 180 and 200, so the first 180 rows
    // hold background alone. A low score there shows that the 0.6 above is not reached by just any
    // picture.
    EXPECT_LT(bestMatch(scene.frame.bgr(cv::Rect(0, 0, 1280, 180)), &at), 0.3);
    EXPECT_GT(result->encodedFullDocumentImage().size(), 1000u);
    // The location lies on the document's corners.
    const cv::Point2d center = result->detectionLocation()->center();
    const auto& corners = scene.frame.corners;
    // The four corners set in idCardScene average to (640, 471.25), and the public centre is
    // likewise a mean of corners, so the two can be compared directly.
    const cv::Point2f truth = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
    EXPECT_NEAR(center.x, truth.x, 20.0);
    EXPECT_NEAR(center.y, truth.y, 20.0);

    // A snapshot keeps the image after the result has been consumed.
    auto snapshot = std::dynamic_pointer_cast<QZVDocumentCaptureRecognizerResult>(result->copy());
    auto live = QZVDocumentCaptureRecognizer::create();
    // Consuming moves the result: the source becomes empty and the receiver holds the image. The
    // snapshot was taken before this step, so it still has its own.
    live->consumeResultFrom(*recognizer);
    EXPECT_EQ(recognizer->result()->resultState(), QZVRecognizerResultStateEmpty);
    EXPECT_EQ(live->result()->fullDocumentImage()->mat().size(), straight.size());
    EXPECT_EQ(snapshot->fullDocumentImage()->mat().size(), straight.size());
}

TEST_F(DocumentRunnerTest, FieldByFieldReadsTwoFieldsOfAReceipt) {
    useBundle("");
    ocr::rendering::LineFont font(ocr::rendering::kDejaVu + "DejaVuSans.ttf", 24);
    ASSERT_TRUE(font.ok());
    std::vector<cv::Mat> lines;
    // The height starts with a top margin of 20 and grows by 30 beyond each line; the width leaves
    // 20 on both sides of the longest line.
    int width = 0, height = 20;
    for (const std::string text : {"TOTAL 1.234,56", "DATE 15.03.2024"}) {
        lines.push_back(font.render(ocr::rendering::utf32(text), 24).image);
        width = std::max(width, lines.back().cols + 40);
        height += lines.back().rows + 30;
    }
    cv::Mat receipt(height, width, lines[0].type(), cv::Scalar::all(255));
    // This walks down in the same steps that built the height, so the last line fits with 30 rows
    // to spare.
    int y = 20;
    for (const cv::Mat& line : lines) {
        line.copyTo(receipt(cv::Rect(20, y, line.cols, line.rows)));
        y += line.rows + 30;
    }
    if (receipt.channels() == 1) cv::cvtColor(receipt, receipt, cv::COLOR_GRAY2BGR);

    auto amount = QZVAmountParser::create();
    auto date = QZVDateParser::create();
    // Both parsers share one group and so one reading of the page, from which each takes its own
    // field.
    auto group = QZVParserGroupProcessor::create({amount, date});
    auto recognizer = QZVFennoraRecognizer::create({group});

    runOnce(recognizer, stillImage(receipt));

    EXPECT_EQ(recognizer->result()->resultState(), QZVRecognizerResultStateValid);
    EXPECT_EQ(group->result()->resultState(), 2);
    // The amount stays text with its separators as printed; it is not turned into a number.
    EXPECT_EQ(amount->result()->amount(), "1.234,56");
    // An assertion that stops the test, because the date is dereferenced next.
    ASSERT_TRUE(date->result()->date());
    EXPECT_EQ(date->result()->date()->day(), 15);
    EXPECT_EQ(date->result()->date()->month(), 3);
    EXPECT_EQ(date->result()->date()->year(), 2024);
    EXPECT_FALSE(group->result()->ocrLayout()->blocks().empty());
}

// Records the mark and the focus flag of each delivered frame at the same index, so a test can
// tell which frames came, in what order and how they were judged.
class GrabbedFrames : public QZVFrameGrabberRecognizerDelegate {
public:
    void onFrameAvailable(const std::shared_ptr<QZVImage>& image, bool isFocused, double quality) override {
        // The mark is the blue value of the first pixel. The cast expects a matrix-backed image,
        // which is what cameraFrame makes.
        marks.push_back(std::dynamic_pointer_cast<QZVCvMatImage>(image)->mat().at<cv::Vec3b>(0, 0)[0]);
        focused.push_back(isFocused);
    }
    std::vector<int> marks;
    std::vector<bool> focused;
};

/// A sharp camera frame whose first pixel is `mark`; `shaking` fails the
/// quality gate.
std::shared_ptr<QZVImage> cameraFrame(int mark, bool shaking) {
    cv::Mat bgr(240, 320, CV_8UC3, cv::Scalar(200, 200, 200));
    // The fixed seed gives every frame the same dark squares on light grey, so frames differ only
    // in mark and shaking. The hard edges of the squares make the picture sharp.
    cv::RNG rng(7);
    for (int k = 0; k < 300; ++k) {
        // Drawing both numbers in one declaration fixes their order, y before x. As arguments of a
        // single call their order would be up to the compiler and the picture could vary.
        const int y = rng.uniform(0, 240), x = rng.uniform(0, 320);
        const cv::Point p(x, y);
        cv::rectangle(bgr, cv::Rect(p, cv::Size(6, 6)), cv::Scalar::all(rng.uniform(0, 80)), cv::FILLED);
    }
    // Set after the squares are drawn, since one of them could cover the corner.
    bgr.at<cv::Vec3b>(0, 0) = cv::Vec3b(uchar(mark), 0, 0);
    auto image = QZVImage::allocImageWithCvMat(bgr, plat::ImageOrientation::Up);
    image->setShaking(shaking);
    return image;
}

TEST_F(DocumentRunnerTest, FrameGrabberReceivesOnlyGoodFrames) {
    auto delegate = std::make_shared<GrabbedFrames>();
    auto grabber = QZVFrameGrabberRecognizer::create(delegate);
    auto collection = collectionOf({grabber});
    // Without quality estimation there would be no gate for the shaking frame to fail.
    collection->setFrameQualityEstimationMode(QZVFrameQualityEstimationModeOn);
    auto runner = QZVRecognizerRunner::create(collection);
    for (const auto& [mark, shaking] : {std::pair{11, false}, {22, true}, {33, false}}) {
        // The captures are spelled out because a lambda cannot take structured bindings by default
        // capture in C++17. Flushing after each frame handles them one by one, in order.
        offMain([&, mark = mark, shaking = shaking] { runner->processImage(cameraFrame(mark, shaking)); });
        flushQueues();
    }
    EXPECT_EQ(delegate->marks, (std::vector<int>{11, 33}));
    EXPECT_EQ(delegate->focused, (std::vector<bool>{true, true}));
    // The runner still holds the grabber, so its setter refuses. That is why the runner is let go
    // before the copy is made and changed.
    EXPECT_THROW(grabber->setGrabUnfocusedFrames(true), QZVException);
    runner.reset();
    flushQueues();

    // A copy that also grabs the frames failing the gate gets every frame.
    auto all = std::dynamic_pointer_cast<QZVFrameGrabberRecognizer>(grabber->copy());
    all->setGrabUnfocusedFrames(true);
    delegate->marks.clear();
    delegate->focused.clear();
    auto collectionAll = collectionOf({all});
    collectionAll->setFrameQualityEstimationMode(QZVFrameQualityEstimationModeOn);
    runner = QZVRecognizerRunner::create(collectionAll);
    for (const auto& [mark, shaking] : {std::pair{44, true}, {55, false}}) {
        offMain([&, mark = mark, shaking = shaking] { runner->processImage(cameraFrame(mark, shaking)); });
        flushQueues();
    }
    // Now the shaking frame 44 arrives as well, with its focus flag false, so the delegate can
    // still tell it apart. This runner ends with the test body, and TearDown flushes after it.
    EXPECT_EQ(delegate->marks, (std::vector<int>{44, 55}));
    EXPECT_EQ(delegate->focused, (std::vector<bool>{false, true}));
}

}  // namespace
