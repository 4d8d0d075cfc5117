#include "CommonFramework/UI/Controllers/QZVDocumentCaptureOverlayViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"
#include "CommonFramework/API/Utils/QZVKelvatriSDK.h"
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewController.h"
#include "CommonFramework/UI/Controllers/QZVViewControllerFactory.h"
#include "CommonFramework/UI/QZVSystemSound.h"
#include "core/runtime/ResourceBundle.h"
#include "platform/capture/CaptureSession.h"
#include "platform/ui/TreeRenderer.h"
#include "tests/CommonFramework/Camera/CameraTestDevices.h"
#include "tests/CommonFramework/UI/UITestSupport.h"
#include "tests/platform/CaptureTestSources.h"
#include "tests/recognition/IdCardScene.h"

namespace {

using namespace std::chrono_literals;
namespace id_card = qzx::id_card;
using Corners = std::array<cv::Point2f, 4>;

const cv::Size kFrameSize{1280, 960};
// Where the card comes to rest, under a slight tilt.
const Corners kRest{cv::Point2f(190, 180), {1090, 200}, {170, 760}, {1110, 745}};

// The light of the scene: falling off to the right and to the bottom.
float light(float x, float y) { return 1.05f - 0.3f * x / float(kFrameSize.width) - 0.1f * y / float(kFrameSize.height); }

/// The card sliding in from the right over eight frames, then at rest;
/// every frame lit unevenly.
std::vector<cv::Mat> cardMovingIntoView(const cv::Mat& flat, int restingFrames) {
    std::vector<cv::Mat> frames;
    for (int k = 0; k < 8 + restingFrames; ++k) {
        const float shift = k < 8 ? float(8 - k) * 140.0f : 0.0f;
        Corners at = kRest;
        for (auto& p : at) p.x += shift;
        frames.push_back(id_card::place(flat, kFrameSize, at, true).bgr);
    }
    return frames;
}

/// The flat card as it looks under the scene's light at its resting place.
cv::Mat litFlatCard(const cv::Mat& flat) {
    const Corners card{cv::Point2f(0, 0), cv::Point2f(float(flat.cols), 0), cv::Point2f(0, float(flat.rows)),
                       cv::Point2f(float(flat.cols), float(flat.rows))};
    const cv::Mat toFrame = cv::getPerspectiveTransform(card.data(), kRest.data());
    cv::Mat lit(flat.size(), CV_8UC3);
    for (int y = 0; y < flat.rows; ++y)
        for (int x = 0; x < flat.cols; ++x) {
            const cv::Vec3d p = cv::Matx33d(toFrame) * cv::Vec3d(x, y, 1);
            const float v = light(float(p[0] / p[2]), float(p[1] / p[2]));
            const cv::Vec3b c = flat.at<cv::Vec3b>(y, x);
            lit.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(c[0] * v), cv::saturate_cast<uchar>(c[1] * v),
                                                cv::saturate_cast<uchar>(c[2] * v));
        }
    return lit;
}

/// Checks that `document` is the card of `flat` under the scene's light once
/// turned by `turn` (upright as it is without one).
void expectLitCard(const cv::Mat& document, const cv::Mat& flat, std::optional<cv::RotateFlags> turn) {
    ASSERT_FALSE(document.empty());
    cv::Mat straight;
    cv::cvtColor(document, straight, document.channels() == 4 ? cv::COLOR_BGRA2BGR : cv::COLOR_GRAY2BGR);
    // Landscape as it reads; turned a quarter, portrait.
    if (turn && *turn != cv::ROTATE_180) {
        ASSERT_GT(straight.rows, straight.cols);
    } else {
        ASSERT_GT(straight.cols, straight.rows);
    }
    if (turn) cv::rotate(straight, straight, *turn);
    cv::Mat expected;
    cv::resize(litFlatCard(flat), expected, straight.size(), 0, 0, cv::INTER_AREA);
    const double psnr = cv::PSNR(straight, expected);
    std::printf("straightened card: %dx%d, %.2f dB against the lit flat card\n", straight.cols, straight.rows, psnr);
    // The bundled document detector places the corners a few pixels off
    // (21-22 dB measured here); with exact corners the straightening itself
    // gives over 40 dB. Held at what the detector reaches.
    EXPECT_GT(psnr, 20.0);
}

// The application: records the captures with what the screen showed then.
class App : public QZVDocumentCaptureOverlayViewControllerDelegate {
public:
    struct Capture {
        std::shared_ptr<QZVImage> image;
        QZVRecognizerResultState state;
        uint64_t detectionState;
        QZVRecognizerResultState recognizerState;  // the application's recognizer at that moment
        bool flashGone;
        cv::Mat document;  // the straightened document, read in the call (scanning resets it afterwards)
    };
    void documentCaptureOverlayViewControllerDidCaptureHighResolutionImage(
        QZVDocumentCaptureOverlayViewController& overlay, const std::shared_ptr<QZVImage>& image,
        QZVRecognizerResultState state) override {
        const auto result = overlay.documentCaptureRecognizer()->result();
        captures.push_back({image, state, overlay.detectionState(), result->resultState(),
                            overlay.view()->viewNamed("flash") == nullptr, result->fullDocumentImage()->mat().clone()});
        events.push_back("image");
    }
    void documentCaptureOverlayViewControllerDidFinishScanning(QZVDocumentCaptureOverlayViewController&,
                                                               QZVRecognizerResultState state) override {
        finished.push_back(state);
        events.push_back("finished");
    }
    void documentCaptureOverlayViewControllerDidTapClose(QZVDocumentCaptureOverlayViewController&) override {
        ++closes;
    }
    std::vector<Capture> captures;
    std::vector<QZVRecognizerResultState> finished;
    std::vector<std::string> events;
    int closes = 0;
};

class QZVDocumentCaptureOverlayViewControllerTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        QZVKelvatriSDK::sharedInstance();
        qzx::setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources/deep");
        QZVBaseCameraViewController::setStatusBarOrientation(1);
        QZVSystemSound::setOutputEnabled(false);
        folderPath = capture_test::makeTempFolder();
    }
    void TearDown() override {
        if (runner && runner->cameraManager()) runner->cameraManager()->stop();
        settle();
        runner.reset();
        QZVCoordinator::terminateProcessingQueues();
        settle();
        overlay.reset();
        QZVCoordinator::terminateProcessingQueues();
        camera_test::removeCameras();
        qzx::setResourcesBundlePath("");
        ScreenTest::TearDown();
    }
    static void settle() {
        QZVCameraManager::sessionQueue().sync([] {});
        plat::MainQueue::drain();
    }
    static void onProcessingQueue() { QZVCoordinator::frameProcessingQueue().sync([] {}); }

    /// The screen over a camera showing `frames`, shown and scanning.
    void makeScreen(std::vector<cv::Mat> frames, double frameRate = 10) {
        camera_test::installBackCamera(folderPath, [frames, frameRate] {
            return std::make_unique<plat::MatSequenceSource>(frames, frameRate);
        });
        recognizer = QZVDocumentCaptureRecognizer::create();
        recognizer->setReturnFullDocumentImage(true);
        // Held in a portrait screen, the card's short side spans under half
        // of the frame's height.
        recognizer->setMinDocumentScale(0.3);
        auto settings = std::make_shared<QZVDocumentCaptureOverlaySettings>();
        auto camera = std::make_shared<QZVCameraSettings>();
        camera->setCameraPreset(QZVCameraPreset720p);
        settings->setCameraSettings(camera);
        overlay = QZVDocumentCaptureOverlayViewController::create(settings, recognizer, app);
        ASSERT_TRUE(overlay);
        runner = QZVViewControllerFactory::recognizerRunnerViewControllerWithOverlayViewController(overlay);
        ASSERT_TRUE(runner);
        runner->view()->setFrame({0, 0, 375, 667});
        runner->view()->layoutIfNeeded();
    }
    void appear() {
        runner->viewWillAppear(false);
        runner->viewDidAppear(false);
        ASSERT_TRUE(plat::MainQueue::runUntil([&] { return !runner->cameraPaused(); }, 10s));
        // A still needs a picture from the camera.
        const auto session = runner->cameraManager()->session();
        ASSERT_TRUE(plat::MainQueue::runUntil([&] { return session->sourceFrameCount() > 1; }, 10s));
        onProcessingQueue();
        plat::MainQueue::drain();
    }
    /// Pumps the main queue until `done`, advancing the animation clock a
    /// little each time.
    bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            plat::MainQueue::runUntil([] { return false; }, 5ms);
            advance(0.05);
        }
        return true;
    }
    /// A detection with a native status (0 failed, 1 found, 2 too small,
    /// 4 outside the image) of an upright rectangle.
    static std::shared_ptr<QZVDisplayableQuadDetection> quad(uint8_t nativeStatus, cv::Point2d tl, cv::Point2d br) {
        qzx::DisplayableQuad record;
        record.detectionStatus = nativeStatus;
        auto q = std::make_shared<QZVDisplayableQuadDetection>(record);
        q->setDetectionLocation(std::make_shared<QZVQuadrangle>(tl, cv::Point2d(br.x, tl.y), cv::Point2d(tl.x, br.y), br));
        q->setTransform({1, 0, 0, 1, 0.5, 0});
        return q;
    }
    void detect(uint8_t nativeStatus, cv::Point2d tl = {40, 100}, cv::Point2d br = {330, 300}) {
        overlay->recognizerRunnerViewControllerDidFinishDetectionWithDisplayableQuad(*runner, quad(nativeStatus, tl, br));
        plat::MainQueue::drain();
    }
    std::string message() const {
        return overlay->messageContainerView()->isHidden() ? "(hidden)" : overlay->messageLabel()->text();
    }
    static std::vector<cv::Mat> emptyScene(int frames) {
        std::vector<cv::Mat> out;
        for (int k = 0; k < frames; ++k) out.push_back(id_card::place(cv::Mat(10, 10, CV_8UC3, cv::Scalar(30, 30, 30)), kFrameSize, {cv::Point2f(0, 0), {1, 0}, {0, 1}, {1, 1}}).bgr);
        return out;
    }

    std::string folderPath;
    std::shared_ptr<App> app = std::make_shared<App>();
    std::shared_ptr<QZVDocumentCaptureRecognizer> recognizer;
    std::shared_ptr<QZVDocumentCaptureOverlayViewController> overlay;
    std::shared_ptr<QZVRecognizerRunnerViewController> runner;
};


TEST_F(QZVDocumentCaptureOverlayViewControllerTest, CreationAndLayout) {
    EXPECT_FALSE(QZVDocumentCaptureOverlayViewController::create(nullptr, QZVDocumentCaptureRecognizer::create(), app));
    EXPECT_FALSE(QZVDocumentCaptureOverlayViewController::create(
        std::make_shared<QZVDocumentCaptureOverlaySettings>(), nullptr, app));
    makeScreen(emptyScene(1));
    auto settings = overlay->settings();
    EXPECT_EQ(overlay->QZVBaseOverlayViewController::settings() == settings, false) << "the base keeps a copy";
    EXPECT_EQ(overlay->documentCaptureRecognizerCopy()->minDocumentScale(), 0.1f);
    EXPECT_EQ(recognizer->minDocumentScale(), 0.3f);  // the copy alone changes
    EXPECT_NE(overlay->documentCaptureRecognizerCopy(), recognizer);
    EXPECT_EQ(overlay->detectionState(), 0u);
    EXPECT_EQ(overlay->paragraphStyle().lineSpacing, 2.0);
    EXPECT_EQ(overlay->messageLabel()->lineSpacing(), 2.0);
    EXPECT_EQ(overlay->messageLabel()->numberOfLines(), 0);
    EXPECT_EQ(overlay->messageLabel()->font().size, 14.0);
    EXPECT_EQ(overlay->recognizerCollection()->recognizerList()->size(), 1u);

    overlay->view()->setFrame({0, 0, 375, 667});
    overlay->view()->layoutIfNeeded();
    // Subview colours from the settings; button 72 x 72, 54 above the bottom.
    EXPECT_EQ(overlay->documentCaptureSubview()->backgroundColor(), settings->backgroundColor());
    EXPECT_EQ(overlay->documentCaptureSubview()->alphaOpacity(), settings->alphaOpacity());
    const plat::View& root = *overlay->view();
    const auto& button = *overlay->takePictureButton();
    const cv::Rect2d b = button.convertRect(button.bounds(), &root);
    EXPECT_NEAR(b.width, 72, 1e-6);
    EXPECT_NEAR(b.height, 72, 1e-6);
    EXPECT_NEAR(b.x + b.width / 2, root.bounds().width / 2, 1e-6);
    EXPECT_NEAR(b.y + b.height, root.bounds().height - 54, 1e-6);
    EXPECT_NEAR(overlay->documentCaptureSubview()->frame().width, 375, 1e-6);
    EXPECT_NEAR(overlay->documentCaptureSubview()->frame().height, 667, 1e-6);
    // Above the content view, in this order: outline, bubble, button.
    const auto& subviews = root.subviews();
    const auto at = [&](const plat::View* v) {
        return std::find_if(subviews.begin(), subviews.end(), [v](const auto& s) { return s.get() == v; }) -
               subviews.begin();
    };
    EXPECT_LT(at(overlay->contentView().get()), at(overlay->documentCaptureSubview().get()));
    EXPECT_LT(at(overlay->documentCaptureSubview().get()), at(overlay->messageContainerView().get()));
    EXPECT_LT(at(overlay->messageContainerView().get()), at(overlay->takePictureButton().get()));
    EXPECT_EQ(overlay->messageContainerView()->layer()->cornerRadius(), 8.0);
    EXPECT_EQ(overlay->messageContainerView()->backgroundColor(), plat::Color::white(1.0, 0.85));
}

TEST_F(QZVDocumentCaptureOverlayViewControllerTest, ScreenIsLaidOutWhenItAppears) {
    makeScreen(emptyScene(1));
    runner->viewWillAppear(false);
    runner->viewDidAppear(false);
    // Drawn as it is, with no further layout: the button sits at the bottom's
    // middle and the close button in the upper left corner, both in view.
    const plat::View& root = *runner->view();
    const auto& button = *overlay->takePictureButton();
    const cv::Rect2d b = button.convertRect(button.bounds(), &root);
    EXPECT_NEAR(b.x + b.width / 2, 375.0 / 2, 1e-6);
    EXPECT_NEAR(b.y + b.height, 667 - 54, 1e-6);
    const auto& close = *overlay->cancelButton();
    const cv::Rect2d x = close.convertRect(close.bounds(), &root);
    EXPECT_GT(x.width, 0);
    EXPECT_GT(x.x, 0);
    EXPECT_LT(x.br().x, 375.0 / 2);
    const cv::Mat picture = plat::TreeRenderer::render(root, 1.0, plat::Color::black());
    cv::Mat gray;
    cv::cvtColor(picture, gray, cv::COLOR_BGRA2GRAY);
    // The white disc of the button.
    EXPECT_GT(gray.at<uchar>(cv::Point(int(b.x + b.width / 2), int(b.y + b.height / 2))), 200);
}

TEST_F(QZVDocumentCaptureOverlayViewControllerTest, StatusesMapToStates) {
    makeScreen(emptyScene(1));
    overlay->viewDidAppear(false);
    const auto& button = *overlay->takePictureButton();
    EXPECT_EQ(overlay->detectionState(), 1u);
    EXPECT_EQ(message(), "Searching for a document");
    EXPECT_EQ(button.cameraButtonMode(), 2u);
    EXPECT_TRUE(button.isUserInteractionEnabled());
    // Shown again while searching: the bubble stays hidden.
    overlay->viewDidAppear(false);
    EXPECT_EQ(message(), "(hidden)");

    struct Row {
        uint8_t nativeStatus;
        uint64_t state, previous;
        const char* message;
        bool enabled;
    };
    const Row rows[] = {
        {1, 2, 1, "Hold steady", false},                              // found
        {1, 2, 2, "Hold steady", false},                              // found again: nothing changes
        {2, 7, 2, "Move the camera closer to the document", false},   // too small
        {4, 7, 7, "Move the camera closer to the document", false},   // another status keeps the state
        {0, 6, 7, "Move the camera closer to the document", true},    // failed while spinning: bubble stays
    };
    double x = 40;
    for (const Row& r : rows) {
        const cv::Rect2d before = overlay->documentCaptureSubview()->detectionView()->frame();
        detect(r.nativeStatus, {x, 100}, {x + 290, 300});
        EXPECT_EQ(overlay->detectionState(), r.state) << int(r.nativeStatus);
        EXPECT_EQ(overlay->previousDetectionState(), r.previous) << int(r.nativeStatus);
        EXPECT_EQ(message(), r.message) << int(r.nativeStatus);
        EXPECT_EQ(button.isEnabled(), r.enabled) << int(r.nativeStatus);
        // The outline moves whatever the status (shifted by the transform).
        EXPECT_EQ(overlay->documentCaptureSubview()->detectionView()->frame().x, x + 0.5) << int(r.nativeStatus);
        EXPECT_NE(overlay->documentCaptureSubview()->detectionView()->frame(), before);
        advance(0.6);
        x += 10;
    }
    EXPECT_EQ(overlay->documentCaptureSubview()->detectionView()->alpha(), 1.0);

    // A failed detection hides the outline in 0.1 s.
    overlay->recognizerRunnerViewControllerDidFailDetection(*runner);
    plat::MainQueue::drain();
    EXPECT_EQ(overlay->detectionState(), 6u);
    EXPECT_EQ(overlay->previousDetectionState(), 6u);
    advance(0.1);
    EXPECT_EQ(overlay->documentCaptureSubview()->detectionView()->layer()->presentation().opacity, 0.0);

    // Not spinning: state 6 hides the bubble.
    overlay->setDetectionState(5);
    overlay->takePictureButton()->setCameraButtonMode(3);
    overlay->recognizerRunnerViewControllerDidFailDetection(*runner);
    plat::MainQueue::drain();
    EXPECT_EQ(message(), "(hidden)");

    // Resuming brings back the search without recording a transition.
    overlay->recognizerRunnerViewControllerDidResumeScanning(*runner);
    plat::MainQueue::drain();
    EXPECT_EQ(overlay->detectionState(), 1u);
    EXPECT_EQ(overlay->previousDetectionState(), 5u);
    EXPECT_EQ(message(), "Searching for a document");
    EXPECT_EQ(button.cameraButtonMode(), 2u);

    overlay->recognizerRunnerViewControllerDidClose(*runner);
    EXPECT_EQ(app->closes, 1);
}

TEST_F(QZVDocumentCaptureOverlayViewControllerTest, UnauthorizedCameraShowsThePermissionScreen) {
    makeScreen(emptyScene(1));
    overlay->recognizerRunnerViewControllerUnauthorizedCamera(*runner);
    const auto& screen = overlay->permissionDeniedViewController();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->hideCancelButton());
    EXPECT_EQ(screen->parentViewController(), overlay.get());
    EXPECT_EQ(overlay->view()->subviews().back(), screen->view());
    overlay->view()->layoutIfNeeded();
    EXPECT_NEAR(screen->view()->frame().width, overlay->view()->bounds().width, 1e-6);
    EXPECT_NEAR(screen->view()->frame().height, overlay->view()->bounds().height, 1e-6);
}

TEST_F(QZVDocumentCaptureOverlayViewControllerTest, ManualCaptureRunsInOrder) {
    makeScreen(emptyScene(40), 10);
    appear();
    ASSERT_TRUE(overlay->detectionState() == 1 || overlay->detectionState() == 6) << overlay->detectionState();
    auto& button = *overlay->takePictureButton();
    button.sendActions(plat::ControlEventTouchUpInside);
    EXPECT_FALSE(button.isUserInteractionEnabled());
    // The still comes from the camera's thread. The animation clock stands
    // still meanwhile: were it run on while a busy machine keeps the still
    // away, the ring's turn would be over when it comes, and the
    // confirmation, the flash and the capture would follow at once.
    ASSERT_TRUE(plat::MainQueue::runUntil(
        [&] { return overlay->detectionState() == 4 || !app->captures.empty(); }, 60s));
    EXPECT_TRUE(overlay->didTakeManualHighResPicture());
    ASSERT_TRUE(overlay->highResolutionImage());
    EXPECT_EQ(message(), "(hidden)");
    EXPECT_EQ(button.cameraButtonMode(), 3u);
    onProcessingQueue();
    EXPECT_TRUE(runner->isScanningPaused());
    // The confirmation comes after the ring's current turn, then the flash.
    ASSERT_TRUE(waitFor([&] { return overlay->detectionState() == 5; }));
    EXPECT_TRUE(button.detectingConfirmationRingLayer());
    EXPECT_TRUE(overlay->view()->viewNamed("flash"));
    EXPECT_TRUE(app->captures.empty());
    ASSERT_TRUE(waitFor([&] { return !app->captures.empty(); }));
    const App::Capture& c = app->captures[0];
    EXPECT_EQ(c.state, QZVRecognizerResultStateUncertain);
    EXPECT_EQ(c.detectionState, 5u);
    EXPECT_TRUE(c.flashGone);
    ASSERT_TRUE(c.image);
    EXPECT_EQ(c.image->image()->pixels().cols, kFrameSize.width);
    EXPECT_TRUE(app->finished.empty());
    // Then scanning resumes from a reset state: searching (the still is
    // let go), soon followed by the camera's failed detections.
    EXPECT_FALSE(overlay->didTakeManualHighResPicture());
    ASSERT_TRUE(waitFor([&] { return !overlay->highResolutionImage(); }));
    onProcessingQueue();
    EXPECT_FALSE(runner->isScanningPaused());
    EXPECT_EQ(app->events, std::vector<std::string>{"image"});
}

TEST_F(QZVDocumentCaptureOverlayViewControllerTest, FailedStillRecoversTheScreen) {
    makeScreen(emptyScene(40), 10);
    appear();
    runner->cameraManager()->photoStillImageOutput()->injectError({"Test", 7, "injected"});
    auto& button = *overlay->takePictureButton();
    button.sendActions(plat::ControlEventTouchUpInside);
    onProcessingQueue();
    ASSERT_TRUE(waitFor([&] { return button.isUserInteractionEnabled(); }));
    // Searching, or already told of a failed detection by the camera.
    EXPECT_TRUE(overlay->detectionState() == 1 || overlay->detectionState() == 6) << overlay->detectionState();
    EXPECT_TRUE(button.isEnabled());
    onProcessingQueue();
    EXPECT_FALSE(runner->isScanningPaused());
    EXPECT_TRUE(app->captures.empty());
}

TEST_F(QZVDocumentCaptureOverlayViewControllerTest, AutomaticCaptureReportsTheStillsRecognition) {
    const cv::Mat flat = id_card::card();
    makeScreen(cardMovingIntoView(flat, 40), 10);
    appear();
    // The first still fails (the card is still sliding in): the screen
    // recovers and captures the next time.
    runner->cameraManager()->photoStillImageOutput()->injectError({"Test", 7, "injected"});
    ASSERT_TRUE(waitFor([&] { return !app->captures.empty(); }, 120s)) << "state " << overlay->detectionState();
    const App::Capture& c = app->captures[0];
    EXPECT_EQ(app->events, (std::vector<std::string>{"image", "finished"}));
    EXPECT_EQ(c.state, QZVRecognizerResultStateValid);
    EXPECT_EQ(app->finished, std::vector<QZVRecognizerResultState>{QZVRecognizerResultStateValid});
    EXPECT_EQ(c.detectionState, 5u);
    EXPECT_TRUE(c.flashGone);
    // The still's result was handed over before the delegate heard of it.
    EXPECT_EQ(c.recognizerState, QZVRecognizerResultStateValid);
    EXPECT_EQ(overlay->documentCaptureRecognizerCopy()->result()->resultState(), QZVRecognizerResultStateEmpty);
    ASSERT_TRUE(c.image);
    EXPECT_EQ(c.image->orientation(), 3);

    // The still is read in the portrait screen's orientation, as the screen
    // shows the camera: the card, landscape in the camera's picture, comes
    // out turned a quarter, its top to the right.
    expectLitCard(c.document, flat, cv::ROTATE_90_COUNTERCLOCKWISE);
}

TEST_F(QZVDocumentCaptureOverlayViewControllerTest, LandscapeScreenGivesTheCardAsItReads) {
    // A landscape screen shows the camera's pictures as they are, and reads
    // its stills so.
    QZVBaseCameraViewController::setStatusBarOrientation(3);
    const cv::Mat flat = id_card::card();
    // The card lies still from the first frame: a still taken while it slid
    // in would show only part of it.
    makeScreen(std::vector<cv::Mat>(48, id_card::place(flat, kFrameSize, kRest, true).bgr), 10);
    runner->view()->setFrame({0, 0, 667, 375});
    appear();
    ASSERT_TRUE(waitFor([&] { return !app->captures.empty(); }, 120s)) << "state " << overlay->detectionState();
    const App::Capture& c = app->captures[0];
    EXPECT_EQ(c.state, QZVRecognizerResultStateValid);
    ASSERT_TRUE(c.image);
    EXPECT_EQ(c.image->orientation(), 0);
    expectLitCard(c.document, flat, std::nullopt);
}

TEST_F(QZVDocumentCaptureOverlayViewControllerTest, StillThatIsNotValidIsReportedAsItIs) {
    makeScreen(cardMovingIntoView(id_card::card(), 40), 10);
    // The still's recognizer wants a card filling the frame: the still is
    // read, but not Valid.
    overlay->documentCaptureRecognizerCopy()->setMinDocumentScale(0.95);
    appear();
    ASSERT_TRUE(waitFor([&] { return !app->captures.empty(); }, 120s)) << "state " << overlay->detectionState();
    const App::Capture& c = app->captures[0];
    EXPECT_NE(c.state, QZVRecognizerResultStateValid);
    EXPECT_EQ(app->finished, std::vector<QZVRecognizerResultState>{c.state});
    // Nothing moved: the application's recognizer keeps its camera result.
    EXPECT_EQ(c.recognizerState, QZVRecognizerResultStateValid);
}

}  // namespace
