#include "CommonFramework/Camera/QZVCameraView.h"

#include <gtest/gtest.h>

#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/Camera/QZVCameraManager.h"
#include "platform/device/Device.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/TreeRenderer.h"
#include "tests/platform/CaptureTestSources.h"

namespace {

using namespace std::chrono_literals;

TEST(QZVCameraView, LiveFormSizesThePreviewLayerWithTheView) {
    auto layer = plat::CaptureVideoPreviewLayer::create();
    auto view = QZVCameraView::initWithFrame({0, 0, 320, 480}, layer);
    EXPECT_EQ(view->backgroundColor(), plat::Color::black());
    EXPECT_TRUE(view->clipsToBounds());
    ASSERT_FALSE(view->layer()->sublayers().empty());
    EXPECT_EQ(view->layer()->sublayers()[0], layer);
    EXPECT_EQ(layer->frame(), cv::Rect2d(0, 0, 320, 480));
    view->setFrame({10, 20, 600, 400});
    // The layer's frame is in the view's own coordinates: the view moves to (10, 20), but the
    // layer's origin stays at zero and only its size follows.
    EXPECT_EQ(layer->frame(), cv::Rect2d(0, 0, 600, 400));

    // Resized by a superview through its autoresizing mask.
    auto root = plat::View::create({0, 0, 600, 400});
    root->addSubview(view);
    // The view fills its parent before the mask is set, so its margins are zero and stay zero:
    // shrinking the parent to 300x500 gives the view, and then the layer, exactly that size.
    view->setFrame(root->bounds());
    view->setAutoresizingMask(plat::AutoresizingFlexibleWidth | plat::AutoresizingFlexibleHeight);
    root->setFrame({0, 0, 300, 500});
    root->layoutIfNeeded();
    EXPECT_EQ(layer->frame(), cv::Rect2d(0, 0, 300, 500));

    // A null layer is allowed: nothing is inserted, and resizing has to work without it.
    auto bare = QZVCameraView::initWithFrame({0, 0, 50, 60}, nullptr);
    EXPECT_FALSE(bare->previewLayer());
    EXPECT_TRUE(bare->layer()->sublayers().empty());
    bare->setFrame({0, 0, 70, 80});
    EXPECT_EQ(bare->bounds().size(), cv::Size2d(70, 80));
    const cv::Mat pixels = plat::TreeRenderer::render(*bare);
    // Row 40, column 35 is the middle of the 70x80 view; with no layer the opaque black background
    // shows there.
    EXPECT_EQ(pixels.at<cv::Vec4b>(40, 35), cv::Vec4b(0, 0, 0, 255));
}

TEST(QZVCameraView, PlaceholderShowsDiamondsAndACentredLabel) {
    plat::DeviceProfile profile = plat::Device::hostProfile();
    // A fixed scale makes the tile size independent of the host: 10 points at scale 2 are 20
    // pixels.
    profile.screen.scale = 2;
    plat::Device::setProfile(profile);
    auto tile = QZVCameraView::placeholderPatternImageWithBackgroundColor(plat::Color::white(0.75),
                                                                          plat::Color::white(0.7));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->pixels().cols, 20);
    EXPECT_DOUBLE_EQ(tile->scale(), 2);
    // 0.75 * 255 = 191.25 gives 191, and 0.7 * 255 = 178.5 gives 179.
    EXPECT_EQ(tile->pixels().at<cv::Vec4b>(0, 0), cv::Vec4b(191, 191, 191, 255));    // gray 0.75
    EXPECT_EQ(tile->pixels().at<cv::Vec4b>(10, 10), cv::Vec4b(179, 179, 179, 255));  // diamond centre, gray 0.7
    EXPECT_EQ(tile->pixels().at<cv::Vec4b>(10, 2), cv::Vec4b(191, 191, 191, 255));   // left of the diamond

    auto view = QZVCameraView::initMockWithFrame({0, 0, 200, 100});
    ASSERT_TRUE(view->placeholderLabel());
    EXPECT_EQ(view->placeholderLabel()->text(), "Camera not available");
    EXPECT_EQ(view->placeholderLabel()->textAlignment(), plat::TextAlignment::Center);
    // In UIKit's numbering 18 is flexible width (2) plus flexible height (16), which is why the
    // label follows the resize below.
    EXPECT_EQ(view->placeholderLabel()->autoresizingMask(), 18u);
    EXPECT_DOUBLE_EQ(view->placeholderLabel()->textColor().alpha, 0.15);
    view->setFrame({0, 0, 400, 300});
    EXPECT_EQ(view->placeholderLabel()->frame(), cv::Rect2d(0, 0, 400, 300));

    const cv::Mat pixels = plat::TreeRenderer::render(*view);
    ASSERT_EQ(pixels.cols, 400);
    // The lattice repeats every 10 points: tile centres are the diamond's colour.
    EXPECT_EQ(pixels.at<cv::Vec4b>(5, 5), cv::Vec4b(179, 179, 179, 255));
    // The centre of the last tile (29 * 10 + 5, 39 * 10 + 5) shows that the pattern reaches the
    // far edge of the enlarged view; (10, 10) is a tile corner and has the background colour.
    EXPECT_EQ(pixels.at<cv::Vec4b>(295, 395), cv::Vec4b(179, 179, 179, 255));
    EXPECT_EQ(pixels.at<cv::Vec4b>(10, 10), cv::Vec4b(191, 191, 191, 255));
    plat::Device::resetProfile();
}

TEST(QZVCameraView, ArchivesAreRefused) {
    try {
        QZVCameraView::initWithCoder();
        FAIL();
    } catch (const QZVException& e) {
        EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
        EXPECT_EQ(e.reason(), "Initializer not supported");
    }
}

TEST(QZVCameraView, ManagerViewShowsTheTurnedFrame) {
    plat::CaptureDevice::setAuthorizationScript(plat::AuthorizationStatus::Authorized);
    plat::CaptureDeviceProfile profile;
    // The source holds a single frame and then ends, so once waitForSourceEnd() returns, that
    // frame is the one on show.
    profile.source = [] {
        return std::make_unique<plat::MatSequenceSource>(std::vector<cv::Mat>{capture_test::numberedFrame(0)});
    };
    plat::CaptureDevice::setDevices({plat::CaptureDevice::create(profile)});
    auto settings = std::make_shared<QZVCameraSettings>();
    settings->setCameraPreset(QZVCameraPreset480p);
    // This gravity stretches the picture over the whole 320x480 view, so each half of the turned
    // frame covers 240 rows: row 100 samples the top half, row 380 the bottom one.
    settings->setVideoGravity("AVLayerVideoGravityResize");
    auto manager = QZVCameraManager::create(settings);
    auto view = manager->createCameraView();
    EXPECT_EQ(view->frame(), cv::Rect2d(0, 0, 320, 480));
    manager->start();
    // The empty block returns once the work queued before it has run; the drain then runs what
    // that work posted to the main queue.
    QZVCameraManager::sessionQueue().sync([] {});
    plat::MainQueue::drain();
    ASSERT_TRUE(manager->session()->waitForSourceEnd(20s));
    manager->setVideoPreviewOrientation(1);

    // Portrait: the landscape frame's left half (blue 10) is the top half.
    const cv::Mat pixels = plat::TreeRenderer::render(*view);
    EXPECT_NEAR(pixels.at<cv::Vec4b>(100, 160)[0], 10, 2);
    EXPECT_EQ(pixels.at<cv::Vec4b>(380, 160)[0], 255);

    manager->stop();
    // The queued stop has to finish before the device list is reset under it.
    QZVCameraManager::sessionQueue().sync([] {});
    plat::MainQueue::drain();
    plat::CaptureDevice::resetDevices();
}

}  // namespace
