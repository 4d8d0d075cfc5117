#include "CommonFramework/UI/Controllers/QZVBarcodeOverlayViewController.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../Views/UiTestSupport.h"
#include "parsing/DisplayableQuad.h"

namespace {

class RecordingDelegate : public QZVBarcodeOverlayViewControllerDelegate {
public:
    void barcodeOverlayViewControllerDidFinishScanning(QZVBarcodeOverlayViewController&,
                                                       QZVRecognizerResultState state) override {
        states.push_back(state);
        threads.push_back(std::this_thread::get_id());
    }
    void barcodeOverlayViewControllerDidTapClose(QZVBarcodeOverlayViewController&) override { ++closes; }
    std::vector<QZVRecognizerResultState> states;
    std::vector<std::thread::id> threads;
    int closes = 0;
};

class QZVBarcodeOverlayViewControllerTest : public UiClockTest {
protected:
    std::shared_ptr<QZVBarcodeOverlayViewController> make(bool viewfinder) {
        auto settings = std::make_shared<QZVBarcodeOverlaySettings>();
        settings->setDisplayViewfinder(viewfinder);
        auto overlay = QZVBarcodeOverlayViewController::create(
            settings, std::make_shared<QZVRecognizerCollection>(),
            delegate);
        overlay->view()->setFrame({0, 0, 375, 667});
        overlay->view()->layoutIfNeeded();
        overlay->viewDidLayoutSubviews();
        return overlay;
    }
    static std::shared_ptr<QZVDisplayableQuadDetection> found() {
        qzx::DisplayableQuad record;
        record.detectionStatus = 1;
        auto d = std::make_shared<QZVDisplayableQuadDetection>(record);
        d->setTransform({1, 0, 0, 1, 1, 0});
        d->setDetectionLocation(std::make_shared<QZVQuadrangle>(cv::Point2d(99, 200), cv::Point2d(259, 200),
                                                                cv::Point2d(99, 330), cv::Point2d(259, 330)));
        return d;
    }
    // The overlay never reads the screen that reports to it; any reference does.
    alignas(std::max_align_t) unsigned char screenStorage[64] = {};
    QZVRecognizerRunnerViewController& screen = *reinterpret_cast<QZVRecognizerRunnerViewController*>(screenStorage);
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(QZVBarcodeOverlayViewControllerTest, ForwardsEveryStateOnTheProcessingThread) {
    auto overlay = make(true);
    EXPECT_EQ(overlay->scanningRecognizerRunnerViewControllerDelegate().get(),
              static_cast<QZVScanningRecognizerRunnerViewControllerDelegate*>(overlay.get()));
    EXPECT_EQ(overlay->metadataDelegates()->detectionRecognizerRunnerViewControllerDelegate().get(),
              static_cast<QZVDetectionRecognizerRunnerViewControllerDelegate*>(overlay.get()));
    std::thread::id processing;
    std::thread worker([&] {
        processing = std::this_thread::get_id();
        for (auto s : {QZVRecognizerResultStateValid, QZVRecognizerResultStateUncertain,
                       QZVRecognizerResultStateEmpty, QZVRecognizerResultStateValid}) {
            overlay->recognizerRunnerViewControllerDidFinishScanning(screen, s);
        }
    });
    worker.join();
    EXPECT_EQ(delegate->states, (std::vector<QZVRecognizerResultState>{QZVRecognizerResultStateValid,
                                                                       QZVRecognizerResultStateUncertain,
                                                                       QZVRecognizerResultStateEmpty,
                                                                       QZVRecognizerResultStateValid}));
    EXPECT_EQ(delegate->threads, std::vector<std::thread::id>(4, processing));
    overlay->recognizerRunnerViewControllerDidClose(screen);
    EXPECT_EQ(delegate->closes, 1);
}

TEST_F(QZVBarcodeOverlayViewControllerTest, ViewfinderFollowsDetectionsOnTheMainQueue) {
    auto overlay = make(true);
    auto viewfinder = overlay->viewfinderSubview();
    ASSERT_TRUE(viewfinder);
    EXPECT_EQ(viewfinder->frame(), cv::Rect2d(0, 0, 375, 667));
    std::thread([&] { overlay->recognizerRunnerViewControllerDidFinishDetectionWithDisplayableQuad(screen, found()); })
        .join();
    clock.advance(std::chrono::seconds(1));  // not moved before the main queue runs
    EXPECT_EQ(viewfinder->topLeftHorizontal()->frame(), cv::Rect2d(10, 60, 15, 0));
    plat::MainQueue::drain();
    advance(1.0);
    EXPECT_EQ(viewfinder->topLeftHorizontal()->layer()->presentation().frame(), cv::Rect2d(100, 200, 19, 0));

    // A failed detection rests the brackets at once.
    std::thread([&] { overlay->recognizerRunnerViewControllerDidFailDetection(screen); }).join();
    plat::MainQueue::drain();
    EXPECT_EQ(viewfinder->topLeftHorizontal()->frame(), cv::Rect2d(10, 60, 15, 0));
}

TEST_F(QZVBarcodeOverlayViewControllerTest, WithoutDecorationsDetectionsDoNothing) {
    auto overlay = make(false);
    EXPECT_FALSE(overlay->viewfinderSubview());
    const size_t before = overlay->view()->subviews().size();
    overlay->recognizerRunnerViewControllerDidFinishDetectionWithDisplayableQuad(screen, found());
    overlay->recognizerRunnerViewControllerDidFailDetection(screen);
    plat::MainQueue::drain();
    EXPECT_EQ(overlay->view()->subviews().size(), before);

    // Settings changed after the view loaded change no decoration.
    auto on = std::make_shared<QZVBarcodeOverlaySettings>();
    overlay->setSettings(on);
    overlay->viewDidLayoutSubviews();
    EXPECT_FALSE(overlay->viewfinderSubview());
    EXPECT_EQ(overlay->settings(), on);
}

}  // namespace
