#include "CommonFramework/UI/Controllers/QZVBarcodeOverlayViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../Views/UiTestSupport.h"
#include "CommonFramework/API/Recognizers/QZVBarcodeRecognizer.h"
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewController.h"
#include "CommonFramework/UI/Controllers/QZVViewControllerFactory.h"
#include "CommonFramework/UI/QZVSystemSound.h"
#include "parsing/DisplayableQuad.h"
#include "platform/capture/CaptureSession.h"
#include "platform/ui/TreeRenderer.h"
#include "tests/CommonFramework/Camera/CameraTestDevices.h"
#include "tests/barcode/ZintSymbols.h"
#include "tests/platform/CaptureTestSources.h"

namespace {

using namespace std::chrono_literals;

// Records what the overlay tells the application. Scan results arrive on the processing thread
// while a test polls read() from its own, so both take the mutex. The vectors are public and may
// be read without it only once the reporting thread has been joined.
class RecordingDelegate : public QZVBarcodeOverlayViewControllerDelegate {
public:
    explicit RecordingDelegate(std::shared_ptr<QZVBarcodeRecognizer> recognizer = nullptr)
        : recognizer_(std::move(recognizer)) {}
    void barcodeOverlayViewControllerDidFinishScanning(QZVBarcodeOverlayViewController&,
                                                       QZVRecognizerResultState state) override {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(state);
        threads.push_back(std::this_thread::get_id());
        // The text is taken inside the callback, while the processing thread is still held here
        // and cannot go on to change the recognizer's result. Without a recognizer only states and
        // threads are recorded.
        if (recognizer_ && state == QZVRecognizerResultStateValid) texts.insert(recognizer_->result()->stringData());
    }
    void barcodeOverlayViewControllerDidTapClose(QZVBarcodeOverlayViewController&) override { ++closes; }
    bool read(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        return texts.count(text) > 0;
    }

    std::mutex mutex;
    std::vector<QZVRecognizerResultState> states;
    std::vector<std::thread::id> threads;
    std::set<std::string> texts;
    int closes = 0;

private:
    std::shared_ptr<QZVBarcodeRecognizer> recognizer_;
};

// Frames for the capture stand-in, handed out one at a time as the test lets
// them go, so that each snapshot shows a known frame.
class SteppedFrames final : public plat::FrameSource {
public:
    // Shared by the test and the source. `released` is a running total, not an increment:
    // release(2) after release(1) lets exactly one more frame through.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        size_t released = 0;
        bool closed = false;
        void release(size_t count) {
            std::lock_guard<std::mutex> lock(mutex);
            released = count;
            changed.notify_all();
        }
        // Ends the source for good: a waiting read() wakes and returns false, even if released
        // frames are left.
        void close() {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
            changed.notify_all();
        }
    };
    SteppedFrames(std::vector<cv::Mat> frames, std::shared_ptr<Gate> gate)
        : frames_(std::move(frames)), gate_(std::move(gate)) {}
    bool open(plat::Error*) override { return true; }
    bool read(cv::Mat& frame) override {
        std::unique_lock<std::mutex> lock(gate_->mutex);
        // The predicate guards against spurious wake-ups and against a release that came before
        // the wait. The 60 seconds are real time, so a test that never releases a frame ends the
        // source instead of hanging.
        gate_->changed.wait_for(lock, 60s, [&] { return gate_->closed || gate_->released > next_; });
        // Reached after a close, a timeout or a release beyond the last frame. With just as many
        // releases as frames, the read after the last frame waits for the close, so the source
        // does not end while the test still looks at the picture.
        if (gate_->closed || gate_->released <= next_ || next_ >= frames_.size()) return false;
        // Assigning a cv::Mat shares its pixels, so the frame handed out is the test's own image,
        // not a copy.
        frame = frames_[next_++];
        return true;
    }
    // Does not wake a read() waiting at the gate; only Gate::close() does that.
    void close() override {}
    bool isLive() const override { return false; }
    double nominalFrameRate() const override { return 30; }

private:
    std::vector<cv::Mat> frames_;
    std::shared_ptr<Gate> gate_;
    size_t next_ = 0;
};

// A QR Code drawn by libzint and moved into a 640x480 camera frame, with its
// outer corners (upper left, upper right, lower left, lower right) in frame pixels.
struct PlacedSymbol {
    std::string text;
    cv::Mat frame;
    std::array<cv::Point2d, 4> corners;
};

PlacedSymbol placeSymbol(const std::string& text, cv::Point2d centre, double angle) {
    // The image's edges are taken as the symbol's outer corners further down, which holds only for
    // a drawing without a quiet zone.
    const cv::Mat symbol = symbols::render(symbols::encode(BARCODE_QRCODE, text), 4, 0);
    // Turns the symbol about its own middle, in degrees and at scale 1. The two additions below
    // then carry that middle to `centre`: for a symbol 100 pixels wide and centre.x = 150, x grows
    // by 150 - 50 = 100.
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(symbol.cols / 2.0f, symbol.rows / 2.0f), angle, 1.0);
    m.at<double>(0, 2) += centre.x - symbol.cols / 2.0;
    m.at<double>(1, 2) += centre.y - symbol.rows / 2.0;
    cv::Mat gray;
    // The matrix maps symbol to frame, so the same one also gives the corners below. The 235
    // border acts as the paper round the symbol and lies above the threshold of 200 by which
    // symbolCornersOnScreen() finds the picture.
    cv::warpAffine(symbol, gray, m, cv::Size(640, 480), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(235));
    PlacedSymbol placed{text, {}, {}};
    cv::cvtColor(gray, placed.frame, cv::COLOR_GRAY2BGR);
    // Pixel centres sit on whole numbers: the outer edges are half a pixel out.
    const double w = symbol.cols - 0.5, h = symbol.rows - 0.5;
    const cv::Point2d source[4] = {{-0.5, -0.5}, {w, -0.5}, {-0.5, h}, {w, h}};
    for (int i = 0; i < 4; ++i) {
        placed.corners[i] = {m.at<double>(0, 0) * source[i].x + m.at<double>(0, 1) * source[i].y + m.at<double>(0, 2),
                             m.at<double>(1, 0) * source[i].x + m.at<double>(1, 1) * source[i].y + m.at<double>(1, 2)};
    }
    return placed;
}

// Builds camera, runner and overlay for one test. A test that wants its own frames or delegate has
// to set them before make(): the delegate is handed over there, and the frames are looked up when
// the camera opens its source.
class QZVBarcodeOverlayViewControllerTest : public UiClockTest {
protected:
    void SetUp() override {
        UiClockTest::SetUp();
        QZVBaseCameraViewController::setStatusBarOrientation(1);
        QZVSystemSound::setOutputEnabled(false);
        folderPath = capture_test::makeTempFolder();
        camera_test::installBackCamera(folderPath, [this]() -> std::unique_ptr<plat::FrameSource> {
            // Evaluated when the source is requested, not in SetUp(), so frames added in the test
            // body still count. Without any, the sample video plays.
            if (!frames.empty()) return std::make_unique<SteppedFrames>(frames, gate);
            return std::make_unique<plat::VideoCaptureSource>(std::string(KELVATRI_SOURCE_DIR) +
                                                              "/examples/camera/sample.avi");
        });
    }
    void TearDown() override {
        // The gate goes first: a capture thread waiting in read() could otherwise hold up the stop
        // for as long as 60 seconds.
        gate->close();
        if (runner && runner->cameraManager()) runner->cameraManager()->stop();
        // Lets the queued stop and the blocks it posted run while the runner still exists.
        settle();
        runner.reset();
        QZVCoordinator::terminateProcessingQueues();
        // Runs what the runner's release and the ending queues left behind, before the cameras
        // disappear.
        settle();
        camera_test::removeCameras();
        UiClockTest::TearDown();
    }
    static void settle() {
        // The session queue comes first, because its work may post to the main queue; draining
        // earlier would miss those blocks.
        QZVCameraManager::sessionQueue().sync([] {});
        plat::MainQueue::drain();
    }

    /// The overlay inside the runner view controller that hosts it, laid out
    /// over a 375x667 view unless the runner lays it out (`collection` given).
    std::shared_ptr<QZVBarcodeOverlayViewController> make(bool decorations,
                                                          std::shared_ptr<QZVRecognizerCollection> collection = nullptr) {
        const bool ownLayout = collection == nullptr;
        auto settings = std::make_shared<QZVBarcodeOverlaySettings>();
        settings->setDisplayViewfinder(decorations);
        settings->setDisplayBarcodeDots(decorations);
        settings->cameraSettings()->setCameraPreset(QZVCameraPreset480p);  // 640x480, as the frames below
        auto overlay = QZVBarcodeOverlayViewController::create(
            settings, collection ? collection : std::make_shared<QZVRecognizerCollection>(), delegate);
        // Kept in the fixture because make() returns only the overlay: the runner has to outlive
        // this call, and TearDown() stops its camera.
        runner = QZVViewControllerFactory::recognizerRunnerViewControllerWithOverlayViewController(overlay);
        // Null tells the test that no runner could be made, hence the ASSERT on the overlay at the
        // start of the tests.
        if (!runner) return nullptr;
        if (!ownLayout) return overlay;
        overlay->view()->setFrame({0, 0, 375, 667});
        overlay->view()->layoutIfNeeded();
        // Called by hand, and last, when the views already have their final sizes.
        overlay->viewDidLayoutSubviews();
        return overlay;
    }
    static std::shared_ptr<QZVDisplayableQuadDetection> found() {
        qzx::DisplayableQuad record;
        record.detectionStatus = 1;
        auto d = std::make_shared<QZVDisplayableQuadDetection>(record);
        // Adds 1 to x and leaves y alone: the upper left corner (99, 200) lands on (100, 200),
        // where the viewfinder test expects its bracket.
        d->setTransform({1, 0, 0, 1, 1, 0});
        d->setDetectionLocation(std::make_shared<QZVQuadrangle>(cv::Point2d(99, 200), cv::Point2d(259, 200),
                                                                cv::Point2d(99, 330), cv::Point2d(259, 330)));
        return d;
    }

    std::string folderPath;
    std::vector<cv::Mat> frames;  // when set, the camera plays these one at a time
    // Owned jointly with the source, so the test can still release or close it while the capture
    // side holds the source.
    std::shared_ptr<SteppedFrames::Gate> gate = std::make_shared<SteppedFrames::Gate>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<QZVRecognizerRunnerViewController> runner;
};

TEST_F(QZVBarcodeOverlayViewControllerTest, ForwardsEveryStateOnTheProcessingThread) {
    auto overlay = make(true);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->scanningRecognizerRunnerViewControllerDelegate().get(),
              static_cast<QZVScanningRecognizerRunnerViewControllerDelegate*>(overlay.get()));
    EXPECT_EQ(overlay->metadataDelegates()->detectionRecognizerRunnerViewControllerDelegate().get(),
              static_cast<QZVDetectionRecognizerRunnerViewControllerDelegate*>(overlay.get()));
    // The same object, not an equal copy: the runner reports detections through the overlay's own
    // delegates.
    EXPECT_EQ(runner->metadataDelegates(), overlay->metadataDelegates());
    std::thread::id processing;
    std::thread worker([&] {
        processing = std::this_thread::get_id();
        // Valid comes twice and Empty is included, so an overlay that dropped repeated or empty
        // states would give a shorter list.
        for (auto s : {QZVRecognizerResultStateValid, QZVRecognizerResultStateUncertain,
                       QZVRecognizerResultStateEmpty, QZVRecognizerResultStateValid}) {
            overlay->recognizerRunnerViewControllerDidFinishScanning(*runner, s);
        }
    });
    // After the join the recorded vectors can be read without the mutex.
    worker.join();
    EXPECT_EQ(delegate->states, (std::vector<QZVRecognizerResultState>{QZVRecognizerResultStateValid,
                                                                       QZVRecognizerResultStateUncertain,
                                                                       QZVRecognizerResultStateEmpty,
                                                                       QZVRecognizerResultStateValid}));
    // Four times the worker's id: the overlay passes each state on within the call instead of
    // posting it to the main queue.
    EXPECT_EQ(delegate->threads, std::vector<std::thread::id>(4, processing));
    // This close arrives directly, without a drain, unlike the cancel of the permission screen
    // further down.
    overlay->recognizerRunnerViewControllerDidClose(*runner);
    EXPECT_EQ(delegate->closes, 1);
}

TEST_F(QZVBarcodeOverlayViewControllerTest, ViewfinderFollowsDetectionsOnTheMainQueue) {
    auto overlay = make(true);
    ASSERT_TRUE(overlay);
    auto viewfinder = overlay->viewfinderSubview();
    ASSERT_TRUE(viewfinder);
    EXPECT_EQ(viewfinder->frame(), cv::Rect2d(0, 0, 375, 667));
    // The notched phone of the camera stand-in rests the brackets 110 from the top.
    const cv::Rect2d rest(10, 110, 15, 0);
    // Reported by the runner, as its coordinator does, from another thread.
    std::thread([&] { runner->didFinishDetectionWithDisplayableQuad(found()); }).join();
    clock.advance(std::chrono::seconds(1));  // not moved before the main queue runs
    EXPECT_EQ(viewfinder->topLeftHorizontal()->frame(), rest);
    plat::MainQueue::drain();
    // The drain only starts the animation; a second of test time lets it reach the corner.
    advance(1.0);
    // The presentation layer gives the position shown during an animation, so this checks what is
    // on the screen and not just the target.
    EXPECT_EQ(viewfinder->topLeftHorizontal()->layer()->presentation().frame(), cv::Rect2d(100, 200, 19, 0));

    // A failed detection rests the brackets at once.
    std::thread([&] { runner->didFailDetection(); }).join();
    plat::MainQueue::drain();
    // No clock step is needed here, since the brackets return without an animation.
    EXPECT_EQ(viewfinder->topLeftHorizontal()->frame(), rest);
}

// Points found by the readers become dots over the picture, on the main queue.
TEST_F(QZVBarcodeOverlayViewControllerTest, DotsShowTheFoundPointsOnTheMainQueue) {
    auto overlay = make(true);
    ASSERT_TRUE(overlay);
    const auto dots = overlay->modernDotsSubview();
    ASSERT_TRUE(dots);
    EXPECT_EQ(dots->frame(), cv::Rect2d(0, 0, 320, 480)) << "the view's bounds when it loaded";
    // Below the viewfinder, above the base overlay's content view.
    const auto& views = overlay->view()->subviews();
    // Position in the subview list, where later views are drawn in front of earlier ones.
    const auto at = [&](const plat::ViewRef& v) { return std::find(views.begin(), views.end(), v) - views.begin(); };
    EXPECT_LT(at(overlay->contentView()), at(dots));
    EXPECT_LT(at(dots), at(overlay->viewfinderSubview()));

    qzx::DisplayablePoints record;
    // Moves points by (10, 20), so (40, 50) is expected at (50, 70).
    record.transform = cv::Matx33d(1, 0, 10, 0, 1, 20, 0, 0, 1);
    record.detectionStatus = 1;
    record.points = {{40, 50}, {90, 60}, {140, 70}};
    auto points = std::make_shared<QZVDisplayablePointsDetection>(record);
    std::thread([&] { runner->didFinishDetectionWithDisplayablePoints(points); }).join();
    // The worker has finished, but its block is still waiting in the main queue, so no dot exists
    // yet.
    EXPECT_TRUE(dots->subviews().empty());
    plat::MainQueue::drain();
    // The burst's first dots, left to right, on the points moved by the transform.
    ASSERT_GE(dots->subviews().size(), 3u);
    std::vector<cv::Point2d> shown;
    // A dot's upper left corner, not its middle, lies on the found point.
    for (size_t i = 0; i < 3; ++i) shown.push_back(dots->subviews()[i]->frame().tl());
    EXPECT_EQ(shown, (std::vector<cv::Point2d>{{50, 70}, {100, 80}, {150, 90}}));
}

TEST_F(QZVBarcodeOverlayViewControllerTest, WithoutDecorationsDetectionsDoNothing) {
    auto overlay = make(false);
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->viewfinderSubview());
    EXPECT_FALSE(overlay->modernDotsSubview());
    const size_t before = overlay->view()->subviews().size();
    runner->didFinishDetectionWithDisplayableQuad(found());
    runner->didFinishDetectionWithDisplayablePoints(std::make_shared<QZVDisplayablePointsDetection>(qzx::DisplayablePoints{}));
    runner->didFailDetection();
    // Any block the three reports might have posted has run before the subviews are counted again.
    plat::MainQueue::drain();
    EXPECT_EQ(overlay->view()->subviews().size(), before);

    // Settings changed after the view loaded change no decoration.
    auto on = std::make_shared<QZVBarcodeOverlaySettings>();
    overlay->setSettings(on);
    // Another layout pass gives the new settings their chance to add decorations; none may appear.
    overlay->viewDidLayoutSubviews();
    EXPECT_FALSE(overlay->viewfinderSubview());
    EXPECT_FALSE(overlay->modernDotsSubview());
    EXPECT_EQ(overlay->settings(), on);
}

// The base overlay's buttons follow the settings object given, read when the
// view loads, not a copy taken earlier.
TEST_F(QZVBarcodeOverlayViewControllerTest, BaseOverlayReadsTheGivenSettings) {
    auto settings = std::make_shared<QZVBarcodeOverlaySettings>();
    auto overlay = QZVBarcodeOverlayViewController::create(settings, std::make_shared<QZVRecognizerCollection>(),
                                                           delegate);
    // Falls between create() and the loading of the view, so a copy taken in create() would leave
    // the button visible.
    settings->setDisplayCancelButton(false);
    runner = QZVViewControllerFactory::recognizerRunnerViewControllerWithOverlayViewController(overlay);
    ASSERT_TRUE(runner);
    ASSERT_TRUE(overlay->cancelButton());
    EXPECT_TRUE(overlay->cancelButton()->isHidden());
    EXPECT_EQ(overlay->settings(), settings);
}

// A camera the user refused: the permission screen covers the overlay
// without its cancel button; its cancel asks the screen to close, which
// reaches the application as a close tap.
TEST_F(QZVBarcodeOverlayViewControllerTest, UnauthorisedCameraShowsThePermissionScreen) {
    // Set before the runner appears, as that is when the camera is asked for; until then there is
    // no permission screen.
    plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::Denied);
    auto overlay = make(true);
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->permissionDeniedViewController());
    runner->viewWillAppear(false);
    runner->viewDidAppear(false);
    // The refusal comes back asynchronously, so the main queue is run until the screen exists, for
    // at most 10 seconds.
    ASSERT_TRUE(plat::MainQueue::runUntil([&] { return overlay->permissionDeniedViewController() != nullptr; }, 10s));
    const auto screen = overlay->permissionDeniedViewController();
    // The stand-in's camera has a torch: its button shows in full.
    EXPECT_TRUE(overlay->torchButton()->isEnabled());
    EXPECT_EQ(overlay->torchButton()->alpha(), 1.0);
    EXPECT_EQ(screen->parentViewController(), overlay.get());
    // Last in the list means in front, over the overlay's own buttons.
    EXPECT_EQ(overlay->view()->subviews().back(), screen->view());
    EXPECT_TRUE(screen->hideCancelButton());
    EXPECT_FALSE(screen->cancelButton());
    EXPECT_EQ(screen->delegate().get(), static_cast<QZVPermissionDeniedDelegate*>(overlay.get()));
    // Resized after the screen was added, to show that it keeps covering the overlay.
    overlay->view()->setFrame({0, 0, 320, 480});
    overlay->view()->layoutIfNeeded();
    const cv::Rect2d covered = screen->view()->frame();
    EXPECT_NEAR(covered.x, 0, 1e-9);
    EXPECT_NEAR(covered.y, 0, 1e-9);
    EXPECT_NEAR(covered.width, 320, 1e-9);
    EXPECT_NEAR(covered.height, 480, 1e-9);

    screen->delegate()->userDidTapCancel();
    // The tap is passed on through the main queue, so nothing has arrived before the drain.
    EXPECT_EQ(delegate->closes, 0);
    plat::MainQueue::drain();
    EXPECT_EQ(delegate->closes, 1);
}

// Where the brackets meet on the screen: for each corner, the shared end of
// its two strokes, mapped from the stroke views to the screen.
std::vector<cv::Point2d> viewfinderCorners(QZVModernViewfinderSubview& v, const plat::View& screen) {
    const auto ends = [&](const std::shared_ptr<plat::View>& stroke) {
        std::vector<cv::Point2d> out;
        // Takes the first point of each path element; a straight stroke made of a move and a line
        // gives its two ends.
        for (const auto& e : QZVModernViewfinderSubview::shapeLayerForView(*stroke)->path().elements()) {
            out.push_back(stroke->convertPoint(e.p[0], &screen));
        }
        return out;
    };
    const std::pair<std::shared_ptr<plat::View>, std::shared_ptr<plat::View>> pairs[] = {
        {v.topLeftHorizontal(), v.topLeftVertical()},
        {v.topRightHorizontal(), v.topRightVertical()},
        {v.bottomLeftHorizontal(), v.bottomLeftVertical()},
        {v.bottomRightHorizontal(), v.bottomRightVertical()}};
    std::vector<cv::Point2d> corners;
    for (const auto& [a, b] : pairs) {
        // Which end of a stroke is the corner is not assumed: all pairs of ends are compared and
        // the closest one wins. Strokes (10, 110)-(25, 110) and (10, 110)-(10, 125) meet at
        // distance 0 in (10, 110). The midpoint covers a small gap.
        cv::Point2d best;
        double bestDistance = 1e9;
        for (const cv::Point2d& p : ends(a)) {
            for (const cv::Point2d& q : ends(b)) {
                if (cv::norm(p - q) < bestDistance) {
                    bestDistance = cv::norm(p - q);
                    best = (p + q) * 0.5;
                }
            }
        }
        corners.push_back(best);
    }
    return corners;
}

// The symbol's corners on a snapshot without the overlay: the smallest turned
// rectangle round the dark pixels inside the camera picture (235 grey).
std::vector<cv::Point2d> symbolCornersOnScreen(const cv::Mat& snapshot) {
    cv::Mat gray;
    cv::cvtColor(snapshot, gray, snapshot.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    // The snapshot's background is black and would count as dark pixels, so the search is limited
    // to the rectangle of the bright picture.
    const cv::Rect picture = cv::boundingRect(gray > 200);
    std::vector<cv::Point> dark;
    // 118 is about half of 235, which puts the symbol's edge midway through the blurred transition
    // from black to paper. The points found are relative to `picture`, so its origin is added back
    // below.
    cv::findNonZero(gray(picture) < 118, dark);
    std::vector<cv::Point2f> points;
    for (const cv::Point& p : dark) points.emplace_back(float(p.x + picture.x), float(p.y + picture.y));
    // Without dark pixels the list is empty, and the caller's check for 4 corners fails.
    if (points.empty()) return {};
    cv::Point2f box[4];
    // The order of these corners depends on the rectangle's angle, so callers have to match them
    // by distance.
    cv::minAreaRect(points).points(box);
    return std::vector<cv::Point2d>(box, box + 4);
}

// A QR Code moving across the camera picture: after each frame is read, its
// outline is reported as the detection, and the snapshot of the screen shows
// the green brackets on the symbol's corners as the camera picture shows it.
TEST_F(QZVBarcodeOverlayViewControllerTest, SnapshotsShowTheViewfinderOnAMovingSymbol) {
    struct Step {
        cv::Point2d centre;
        double angle;
    };
    // Each centre is at least 80 frame pixels from the one before, so brackets left at an old
    // position could not pass the tolerance of 4.
    const Step steps[] = {{{150, 230}, -8}, {{250, 250}, 0}, {{340, 220}, 12}, {{430, 260}, 5}, {{510, 240}, -15}};
    std::vector<PlacedSymbol> placed;
    for (size_t k = 0; k < std::size(steps); ++k) {
        // Every frame has its own text, so reading that text proves that this frame, and not an
        // earlier one, was processed.
        placed.push_back(placeSymbol("POSITION " + std::to_string(k), steps[k].centre, steps[k].angle));
        frames.push_back(placed.back().frame);
    }
    auto recognizer = QZVBarcodeRecognizer::create();
    recognizer->setScanQrCode(true);
    // Replaced before make(), which hands the delegate to the overlay; this one also collects the
    // recognizer's texts.
    delegate = std::make_shared<RecordingDelegate>(recognizer);
    auto overlay = make(true, std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer}));
    ASSERT_TRUE(overlay);
    runner->viewWillAppear(false);
    runner->viewDidAppear(false);
    ASSERT_TRUE(plat::MainQueue::runUntil([&] { return !runner->cameraPaused(); }, 10s));
    runner->view()->layoutIfNeeded();
    const auto session = runner->cameraManager()->session();
    const auto native = runner->cameraCoordinator()->getNativeRecognizerDelegate();
    auto viewfinder = overlay->viewfinderSubview();
    ASSERT_TRUE(viewfinder);
    const std::string snapshots = folder("snapshots");

    for (size_t k = 0; k < placed.size(); ++k) {
        SCOPED_TRACE("position " + std::to_string(k));
        // The total so far: one new frame per round, after which the source waits again and the
        // picture stands still.
        gate->release(k + 1);
        ASSERT_TRUE(plat::MainQueue::runUntil([&] { return delegate->read(placed[k].text); }, 30s));
        // No further frame may have been read, or the picture and the corners reported below would
        // belong to different positions.
        ASSERT_EQ(session->sourceFrameCount(), k + 1);
        // Lets the frame's own processing end first, so that the detection reported by hand is the
        // last one to reach the viewfinder.
        ASSERT_TRUE(runner->cameraManager()->videoDataOutput()->waitUntilIdle(30s));
        // The detection of this frame, on the processing queue, through the
        // recognizers' delegate that maps frame pixels to the screen.
        // Recognizers see the part of the frame that the screen shows.
        QZVCoordinator::frameProcessingQueue().sync([&] {
            // The region is given as fractions of the frame: with x = 0.1 the visible part starts
            // at column 64.
            const cv::Rect2d shown = runner->cameraManager()->adjustedRoi();
            const cv::Point2d origin(shown.x * 640, shown.y * 480);
            const cv::Size seen(cvRound(shown.width * 640), cvRound(shown.height * 480));
            const auto& c = placed[k].corners;
            qzx::DisplayableQuad record;
            // Computed for the size of the visible part, so the corners below must be relative to
            // its origin and not to the whole frame.
            record.transform = native->computeScreenTransform(seen, {}, {}, false);
            record.detectionStatus = 1;
            record.quadrangle = Quadrangle::fromPoints(c[0] - origin, c[1] - origin, c[2] - origin, c[3] - origin);
            native->onQuadDetectionFinished(record);
        });
        // The detection reaches the viewfinder only here; advancing the clock before this would
        // animate nothing.
        plat::MainQueue::drain();
        advance(1.5);  // the spring, then the green glow

        const std::string path = snapshots + "/position" + std::to_string(k) + ".png";
        ASSERT_TRUE(plat::TreeRenderer::writePng(*runner->view(), path, 1.0, plat::Color::black()));
        const cv::Mat shot = cv::imread(path, cv::IMREAD_COLOR);
        ASSERT_FALSE(shot.empty());
        // Hidden for the measurement: the green strokes have a grey value of about 220, far above
        // 118, and would wipe out dark pixels at the very corners being searched. The camera
        // picture beneath is the same frame in both images.
        overlay->view()->setHidden(true);
        const cv::Mat picture = plat::TreeRenderer::render(*runner->view(), 1.0, plat::Color::black());
        overlay->view()->setHidden(false);

        const std::vector<cv::Point2d> symbol = symbolCornersOnScreen(picture);
        ASSERT_EQ(symbol.size(), 4u);
        const std::vector<cv::Point2d> brackets = viewfinderCorners(*viewfinder, *runner->view());
        std::set<size_t> matched;
        for (const cv::Point2d& b : brackets) {
            // Corners from minAreaRect() have no fixed order, so each bracket takes the nearest.
            // The set afterwards must hold all 4 indices, which fails if two brackets sit on one
            // corner.
            size_t nearest = 0;
            for (size_t i = 1; i < 4; ++i) {
                if (cv::norm(symbol[i] - b) < cv::norm(symbol[nearest] - b)) nearest = i;
            }
            matched.insert(nearest);
            EXPECT_LE(cv::norm(symbol[nearest] - b), 4.0) << "bracket at " << b << ", symbol corner " << symbol[nearest];
            // The snapshot shows the green stroke (170, 255, 170) where the brackets meet.
            const cv::Point at(cvRound(b.x), cvRound(b.y));
            // cv::Mat::at() does not check its range in release builds, so a bracket off the
            // screen has to stop the test here.
            ASSERT_TRUE(cv::Rect(0, 0, shot.cols, shot.rows).contains(at));
            const cv::Vec3b bgr = shot.at<cv::Vec3b>(at);
            // Bare paper fails both checks: 235 is not above 235, and its blue and red are 65 + 65
            // = 130 away from 170, not under 50.
            EXPECT_GT(bgr[1], 235) << "at " << at;
            EXPECT_LT(cv::abs(int(bgr[0]) - 170) + cv::abs(int(bgr[2]) - 170), 50) << "at " << at;
        }
        EXPECT_EQ(matched.size(), 4u) << "each bracket on its own corner";
    }
}

}  // namespace
