#include "CommonFramework/UI/Controllers/QZVCustomOverlayViewController.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "CommonFramework/API/Recognizers/QZVDocumentCaptureRecognizer.h"
#include "CommonFramework/UI/Controllers/QZVBarcodeOverlayViewController.h"
#include "CommonFramework/UI/Controllers/QZVDocumentCaptureOverlayViewController.h"
#include "UITestSupport.h"
#include "platform/ui/TreeRenderer.h"

namespace {

// A runner that records what the overlay passes on.
class RecordingRunner : public QZVOverlayRunner {
public:
    void reconfigureRecognizers(const std::shared_ptr<QZVRecognizerCollection>& c) override { collection = c; }
    void reconfigureCameraSettings(const std::shared_ptr<QZVCameraSettings>& s) override { camera = s; }
    void setMetadataDelegates(const std::shared_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates>& d) override {
        metadata = d;
    }
    void setRecognizerRunnerViewControllerDelegate(
        const std::weak_ptr<QZVRecognizerRunnerViewControllerDelegate>& d) override {
        runnerDelegate = d;
    }
    void setScanningRecognizerRunnerViewControllerDelegate(
        const std::weak_ptr<QZVScanningRecognizerRunnerViewControllerDelegate>& d) override {
        scanningDelegate = d;
    }
    void setFrameRecognitionRecognizerRunnerViewControllerDelegate(
        const std::weak_ptr<QZVFrameRecognitionRecognizerRunnerViewControllerDelegate>& d) override {
        frameDelegate = d;
    }
    cv::Rect2d scanningRegion() const override { return region; }
    // Counts the calls, so a test can tell one handover from a repeated one.
    void setScanningRegion(const cv::Rect2d& r) override {
        region = r;
        ++regionSets;
    }
    // These two are required by the interface and do nothing, as no test here looks at scanning
    // itself.
    void pauseScanning() override {}
    void resumeScanningAndResetState(bool) override {}

    std::shared_ptr<QZVRecognizerCollection> collection;
    std::shared_ptr<QZVCameraSettings> camera;
    std::shared_ptr<QZVRecognizerRunnerViewControllerMetadataDelegates> metadata;
    // The delegates are held weakly, so recording them does not keep them alive. A test has to
    // hold its own delegate for lock() to return it.
    std::weak_ptr<QZVRecognizerRunnerViewControllerDelegate> runnerDelegate;
    std::weak_ptr<QZVScanningRecognizerRunnerViewControllerDelegate> scanningDelegate;
    std::weak_ptr<QZVFrameRecognitionRecognizerRunnerViewControllerDelegate> frameDelegate;
    // Starts as the full unit square, which differs from the regions the tests pass on.
    cv::Rect2d region{0, 0, 1, 1};
    int regionSets = 0;
};

// Gives fixed answers apart from presented, which a test can change while the overlay is attached.
class Container : public QZVOverlayContainerViewController {
public:
    bool isStatusBarPresented() const override { return presented; }
    bool isTorchOn() const override { return false; }
    bool overlayViewControllerShouldDisplayTorch(QZVOverlayViewController&) const override { return false; }
    bool isCameraAuthorized() const override { return true; }
    bool overlayViewControllerWillSetTorch(QZVOverlayViewController&, bool) override { return false; }
    void overlayViewControllerWillCloseCamera(QZVOverlayViewController& overlay) override { closedBy = &overlay; }
    bool shouldDisplayHelpButton() const override { return false; }
    void willSetTorchOn(bool) override {}

    bool presented = false;
    // Kept for comparing addresses only and owns nothing.
    QZVOverlayViewController* closedBy = nullptr;
};

// Does nothing when called, because the test only asks whether this very object was passed along.
class FrameDelegate : public QZVFrameRecognitionRecognizerRunnerViewControllerDelegate {
public:
    void recognizerRunnerViewControllerDidFinishFrameRecognition(QZVRecognizerRunnerViewController&,
                                                                 QZVRecognizerResultState) override {}
};

class OverlayViewControllerTest : public ScreenTest {};

// First without a container, then with one. On its own the overlay hides the status bar; with one,
// the container's answer decides, and cancelling is passed to it together with the overlay
// concerned.
TEST_F(OverlayViewControllerTest, CustomOverlayDefaults) {
    auto overlay = std::make_shared<QZVCustomOverlayViewController>();
    ASSERT_TRUE(overlay->recognizerCollection());
    EXPECT_TRUE(overlay->recognizerCollection()->recognizerList()->empty());
    ASSERT_TRUE(overlay->cameraSettings());
    ASSERT_TRUE(overlay->metadataDelegates());
    EXPECT_EQ(overlay->supportedOrientations(), 2u);
    EXPECT_EQ(overlay->supportedInterfaceOrientations(), 2u);
    EXPECT_FALSE(overlay->showStatusBar());
    EXPECT_FALSE(overlay->shouldAutorotate());
    EXPECT_TRUE(overlay->prefersStatusBarHidden());  // no container
    EXPECT_EQ(overlay->preferredStatusBarStyle(), 0);
    EXPECT_EQ(overlay->soundFilePath(), std::string(KELVATRI_SOURCE_DIR) + "/resources/JQVbeep.wav");
    // An empty rectangle stands for a region nobody has set.
    EXPECT_EQ(overlay->scanningRegion(), cv::Rect2d(0, 0, 0, 0));
    // Orientation n is allowed when bit n is in the mask 2: 1 << 1 is 2 and matches, 1 << 3 is 8
    // and does not. -1 has no bit and gives false; a shift by a negative count is undefined in
    // C++, so it must not reach the shift.
    EXPECT_TRUE(overlay->shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(overlay->shouldAutorotateToInterfaceOrientation(3));
    EXPECT_FALSE(overlay->shouldAutorotateToInterfaceOrientation(-1));

    auto container = std::make_shared<Container>();
    overlay->setRecognizerRunnerViewController(container);
    container->presented = true;
    EXPECT_FALSE(overlay->prefersStatusBarHidden());
    overlay->userDidTapCancel();
    EXPECT_EQ(container->closedBy, overlay.get());
}

TEST_F(OverlayViewControllerTest, UnhostedRegionAndDelegatesReachTheRunner) {
    auto overlay = std::make_shared<QZVCustomOverlayViewController>();
    overlay->setScanningRegion({0.1, 0.2, 0.5, 0.4});
    EXPECT_EQ(overlay->scanningRegion(), cv::Rect2d(0.1, 0.2, 0.5, 0.4));

    auto runner = std::make_shared<RecordingRunner>();
    // The overlay must not own the runner. The end of this test relies on reset() really ending
    // it.
    overlay->setRecognizerRunnerViewControllerInstance(runner);
    EXPECT_EQ(runner->region, cv::Rect2d(0.1, 0.2, 0.5, 0.4));
    EXPECT_EQ(runner->regionSets, 1);
    // Changes the runner behind the overlay's back, so the next read shows whether the overlay
    // asks the runner or repeats its own stored value.
    runner->region = {0, 0, 1, 1};
    EXPECT_EQ(overlay->scanningRegion(), cv::Rect2d(0, 0, 1, 1));  // the runner's from now on
    overlay->setScanningRegion({0.25, 0.25, 0.5, 0.5});
    EXPECT_EQ(runner->region, cv::Rect2d(0.25, 0.25, 0.5, 0.5));

    auto settings = std::make_shared<QZVCameraSettings>();
    overlay->setCameraSettings(settings);
    EXPECT_EQ(runner->camera, settings);
    // The value reaches the runner and can still be read from the overlay. The setters below are
    // checked the same way, on both sides.
    EXPECT_EQ(overlay->cameraSettings(), settings);
    auto collection = std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{});
    overlay->reconfigureRecognizers(collection);
    EXPECT_EQ(runner->collection, collection);
    EXPECT_EQ(overlay->recognizerCollection(), collection);
    auto metadata = std::make_shared<QZVRecognizerRunnerViewControllerMetadataDelegates>();
    overlay->setMetadataDelegates(metadata);
    EXPECT_EQ(runner->metadata, metadata);
    auto frames = std::make_shared<FrameDelegate>();
    overlay->setFrameRecognitionRecognizerRunnerViewControllerDelegate(frames);
    // The local frames pointer keeps the delegate alive; the runner's weak one alone would already
    // be empty.
    EXPECT_EQ(runner->frameDelegate.lock(), frames);
    EXPECT_EQ(overlay->frameRecognitionRecognizerRunnerViewControllerDelegate(), frames);

    // A runner that is gone leaves the overlay storing values again.
    runner.reset();
    overlay->setScanningRegion({0.5, 0.5, 0.5, 0.5});
    EXPECT_EQ(overlay->scanningRegion(), cv::Rect2d(0.5, 0.5, 0.5, 0.5));
}

// The arguments are device orientation, status bar orientation and mask. The device's own
// orientation wins if the mask allows it, then the status bar's, then one that the mask does
// allow. Device values 0, 5 and 6, unknown and lying flat, name no direction, so they go straight
// to the status bar.
TEST_F(OverlayViewControllerTest, PreferredOrientation) {
    using O = QZVOverlayViewController;
    // Portrait only, device in landscape, status bar in landscape: portrait.
    EXPECT_EQ(O::preferredInterfaceOrientation(3, 3, 2), 1);
    // Both landscapes, device face up, status bar portrait: landscape right.
    EXPECT_EQ(O::preferredInterfaceOrientation(5, 1, 24), 3);
    EXPECT_EQ(O::preferredInterfaceOrientation(4, 1, 24), 4);   // the device's own when allowed
    EXPECT_EQ(O::preferredInterfaceOrientation(0, 4, 30), 4);   // unknown device: the status bar's
    // Face down gives no direction and the status bar's portrait, bit 2, is not in 16, so the one
    // allowed orientation, 4, is taken. In the same way mask 4 leaves only 2 below, and an empty
    // mask ends at portrait.
    EXPECT_EQ(O::preferredInterfaceOrientation(6, 1, 16), 4);
    EXPECT_EQ(O::preferredInterfaceOrientation(1, 1, 4), 2);
    EXPECT_EQ(O::preferredInterfaceOrientation(1, 1, 0), 1);

    // The same inputs as the face-up case above, 5, 1 and 24, now set on an overlay, which has to
    // reach the same 3.
    QZVCustomOverlayViewController overlay;
    overlay.setSupportedOrientations(24);
    overlay.setDeviceOrientation(5);
    overlay.setStatusBarOrientation(1);
    EXPECT_EQ(overlay.preferredInterfaceOrientationForPresentation(), 3);
}

}  // namespace

// Screens an application builds before anything else has used the library:
// the images and texts come from the resource bundle all the same. Run in a
// process of its own, where the library singleton has not been made yet.
TEST(OverlayResourcesTest, ScreensBuiltFirstShowTheirImagesAndTexts) {
    // In this style the child process starts the test program anew and runs only this test. A
    // plain fork would inherit the library singleton that earlier tests have already made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, whose failed checks would not reach the parent, so the result
    // is folded into the exit code: image found, brightest pixel under the close button above 200
    // of 255, and the expected message. The line on stderr must match as well, and shows which
    // part failed. The application's bundle holds only a symbolic link to the resources;
    // remove_all deletes the link and not what it points to. It runs before std::exit, which would
    // not unwind the block's locals.
    EXPECT_EXIT(
        {
            // The application ships the library's bundle inside its own.
            const auto folder = std::filesystem::temp_directory_path() /
                                ("overlay-resources-" + std::to_string(::getpid()));
            std::filesystem::create_directories(folder);
            std::filesystem::create_directory_symlink(KELVATRI_SOURCE_DIR "/resources", folder / "Ombrelith.bundle");
            plat::Bundle::setMainBundle(plat::Bundle::bundleWithPath(folder.string()));
            auto barcode = QZVBarcodeOverlayViewController::create(
                std::make_shared<QZVBarcodeOverlaySettings>(), std::make_shared<QZVRecognizerCollection>(),
                std::weak_ptr<QZVBarcodeOverlayViewControllerDelegate>());
            barcode->view()->setFrame({0, 0, 375, 667});
            barcode->view()->layoutIfNeeded();
            const plat::ImageRef close = barcode->cancelButton()->image(plat::ControlStateNormal);
            // The close button's white cross, drawn on black.
            const cv::Mat picture = plat::TreeRenderer::render(*barcode->view(), 1.0, plat::Color::black());
            cv::Mat gray;
            cv::cvtColor(picture, gray, cv::COLOR_BGRA2GRAY);
            double crossLight = 0;
            cv::minMaxLoc(gray(cv::Rect(barcode->cancelButton()->frame())), nullptr, &crossLight);

            auto document = QZVDocumentCaptureOverlayViewController::create(
                std::make_shared<QZVDocumentCaptureOverlaySettings>(), QZVDocumentCaptureRecognizer::create(),
                std::weak_ptr<QZVDocumentCaptureOverlayViewControllerDelegate>());
            document->view()->setFrame({0, 0, 375, 667});
            document->viewDidAppear(false);
            const std::string searching = document->messageLabel()->text();
            std::fprintf(stderr, "close image %s, cross %.1f, bubble '%s'\n", close ? "found" : "missing", crossLight,
                         searching.c_str());
            std::filesystem::remove_all(folder);
            std::exit(close && crossLight > 200 && searching == "Searching for a document" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "close image found");
}
