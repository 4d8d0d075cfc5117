/*
 * Exercises an overlay's buttons, torch picture, settings copy and side margins with no camera
 * behind them. host() joins a new overlay to a fake screen and lays it out; from then on the
 * overlay asks that screen about the torch and sends it the button taps, which the screen records
 * for the checks. Torch changes travel the other way, as notifications sent with post(). The notch
 * tests choose the device with useSystem() before they build an overlay, then change the
 * orientation and run the layout step to see which constraints moved.
 */
#include "CommonFramework/UI/Controllers/QZVBaseOverlayViewController.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <vector>

#include "CommonFramework/UI/Categories/QZVImageUtils.h"
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewController.h"
#include "CommonFramework/UI/Controllers/QZVScanningBaseCameraViewController.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"
#include "tests/CommonFramework/UI/Views/UiTestSupport.h"

namespace {

// A screen without a camera whose torch answers are set by the test and
// whose torch and close requests are recorded.
class FakeScreen : public QZVScanningBaseCameraViewController {
public:
    FakeScreen() : QZVScanningBaseCameraViewController(nullptr) {}
    bool isTorchOn() const override { return torchOn; }
    bool overlayViewControllerShouldDisplayTorch(QZVOverlayViewController&) const override { return hasTorch; }
    // Records the request but leaves torchOn alone, so a tap by itself never changes what
    // isTorchOn() answers.
    bool overlayViewControllerWillSetTorch(QZVOverlayViewController&, bool on) override {
        torchRequests.push_back(on);
        return true;
    }
    void overlayViewControllerWillCloseCamera(QZVOverlayViewController&) override { ++closes; }
    bool torchOn = false;
    bool hasTorch = true;
    std::vector<bool> torchRequests;
    int closes = 0;
};

class QZVBaseOverlayViewControllerTest : public UiClockTest {
protected:
    // Both controllers are let go before the base fixture takes down its own setup, so the fixture
    // no longer holds them at that point.
    void TearDown() override {
        overlay.reset();
        screen.reset();
        UiClockTest::TearDown();
    }
    // Starts from the host's profile and replaces two fields, so the rest of the profile stays
    // that of the host. Call it before creating the overlay that should see the device.
    static void useSystem(const std::string& machine, const std::string& version) {
        plat::DeviceProfile profile = plat::Device::hostProfile();
        profile.machine = machine;
        profile.systemVersion = version;
        plat::Device::setProfile(profile);
    }
    /// An overlay hosted by the fake screen, its view loaded at `size`.
    void host(std::shared_ptr<QZVBaseOverlaySettings> settings, cv::Size2d size = {375, 667}) {
        overlay = std::make_shared<QZVBaseOverlayViewController>(settings, std::make_shared<QZVRecognizerCollection>());
        screen = std::make_shared<FakeScreen>();
        screen->setOrientationClock(clock);
        screen->setOverlayViewController(overlay);
        // The view needs its size before the layout pass, because the expected button and content
        // frames are worked out from it.
        overlay->view()->setFrame({0, 0, size.width, size.height});
        overlay->view()->layoutIfNeeded();
    }
    static void post(const std::string& key, bool value = true) {
        plat::NotificationCenter::defaultCenter().post(kQZVNotificationCamera, nullptr, {{key, std::any(value)}});
    }
    // Converts the view's own bounds instead of reading its frame, so the result is in root's
    // coordinates however deeply the view is nested.
    static cv::Rect2d frameIn(const plat::View& view, const plat::View& root) {
        return view.convertRect(view.bounds(), &root);
    }
    // The constraint solver works in floating point.
    static testing::AssertionResult near(const cv::Rect2d& got, const cv::Rect2d& want) {
        // The four differences are added up, so the tolerance covers the whole rectangle: being
        // off by half a point in x alone gives 0.5 and fails.
        const double d = std::abs(got.x - want.x) + std::abs(got.y - want.y) + std::abs(got.width - want.width) +
                         std::abs(got.height - want.height);
        if (d < 1e-6) return testing::AssertionSuccess();
        return testing::AssertionFailure() << got << " instead of " << want;
    }

    std::shared_ptr<QZVBaseOverlayViewController> overlay;
    std::shared_ptr<FakeScreen> screen;
};

TEST_F(QZVBaseOverlayViewControllerTest, ButtonsFollowTheSettings) {
    struct Case {
        bool cancel, torch;
    };
    // Runs all four combinations, each with new settings, a new overlay and a new screen, so no
    // state carries over from one case to the next.
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        auto settings = std::make_shared<QZVBaseOverlaySettings>();
        settings->setDisplayCancelButton(c.cancel);
        settings->setDisplayTorchButton(c.torch);
        host(settings);
        const auto& root = *overlay->view();
        EXPECT_EQ(root.autoresizingMask(), 18u);
        EXPECT_EQ(overlay->preferredStatusBarStyle(), 1);
        EXPECT_TRUE(near(overlay->contentView()->frame(), cv::Rect2d(0, 0, 375, 667)));
        // Both buttons exist and keep their places, whatever the settings.
        EXPECT_TRUE(near(frameIn(*overlay->cancelButton(), root), cv::Rect2d(13, 13, 44, 44))) << c.cancel << c.torch;
        // The left edge is 375 - 13 - 44 = 318, which puts the right edge at 362, 13 points from
        // the side like the cancel button.
        EXPECT_TRUE(near(frameIn(*overlay->torchButton(), root), cv::Rect2d(375 - 13 - 44, 13, 44, 44)));
        EXPECT_EQ(overlay->cancelButton()->isHidden(), !c.cancel);
        EXPECT_EQ(overlay->cancelButton()->isEnabled(), c.cancel);
        EXPECT_EQ(overlay->torchButton()->isEnabled(), c.torch);
        // The two buttons disappear in different ways: cancel is hidden, while the torch button
        // goes to alpha 0 and is never marked hidden.
        EXPECT_EQ(overlay->torchButton()->alpha(), c.torch ? 1.0 : 0.0);
        EXPECT_FALSE(overlay->torchButton()->isHidden());
        // The close picture at once; the torch gets its picture when shown.
        EXPECT_TRUE(overlay->cancelButton()->image(plat::ControlStateNormal));
        EXPECT_FALSE(overlay->torchButton()->image(plat::ControlStateNormal));
        EXPECT_TRUE(overlay->torchonImage() && overlay->torchoffImage());
        // The torch tests tell on from off by comparing these pictures, which works only while the
        // two differ.
        EXPECT_NE(overlay->torchonImage(), overlay->torchoffImage());
    }
}

TEST_F(QZVBaseOverlayViewControllerTest, ShadowValues) {
    auto view = plat::View::create();
    QZVBaseOverlayViewController::applyViewShadow(*view);
    const auto& layer = *view->layer();
    EXPECT_EQ(layer.shadowColor(), plat::Color::black());
    EXPECT_EQ(layer.shadowOffset(), cv::Size2d(1, 1));
    EXPECT_EQ(layer.shadowRadius(), 3.0);
    EXPECT_EQ(layer.shadowOpacity(), 0.3);
    EXPECT_TRUE(layer.shouldRasterize());
    EXPECT_EQ(layer.rasterizationScale(), plat::Device::mainScreen().scale);
    // A second call on the same view replaces the radius; without the argument it was 3.
    QZVBaseOverlayViewController::applyViewShadow(*view, 7.5);
    EXPECT_EQ(view->layer()->shadowRadius(), 7.5);
}

TEST_F(QZVBaseOverlayViewControllerTest, SettingsAreCopiedOnce) {
    auto settings = std::make_shared<QZVBaseOverlaySettings>();
    settings->setAutorotateOverlay(true);
    settings->setShowStatusBar(true);
    settings->setSupportedOrientations(26);
    settings->setSoundFilePath("/tmp/x.wav");
    settings->setDisplayTorchButton(false);
    // This local overlay shadows the fixture's member and has neither a screen nor a recognizer
    // collection; the settings are read without loading a view.
    QZVBaseOverlayViewController overlay(settings, nullptr);
    // Edits to the caller's object after construction must not reach the overlay: the torch flag
    // stays false and the orientations stay 26, not 2.
    settings->setDisplayTorchButton(true);
    settings->setSupportedOrientations(2);
    EXPECT_NE(overlay.settings(), settings);
    EXPECT_FALSE(overlay.settings()->displayTorchButton());
    EXPECT_TRUE(overlay.autorotateOverlay());
    EXPECT_TRUE(overlay.showStatusBar());
    EXPECT_EQ(overlay.supportedOrientations(), 26u);
    EXPECT_EQ(overlay.supportedInterfaceOrientations(), 26u);
    EXPECT_EQ(overlay.soundFilePath(), std::optional<std::string>("/tmp/x.wav"));
    EXPECT_EQ(overlay.cameraSettings(), settings->cameraSettings());
}

TEST_F(QZVBaseOverlayViewControllerTest, TorchPictureFollowsOnlyTheTorchKeys) {
    host(std::make_shared<QZVBaseOverlaySettings>());
    // Stays true for the whole test. After the first step the picture is off although the screen
    // still answers on, so an overlay that asked the screen again on an unrelated key would fail
    // the second step.
    screen->torchOn = true;
    overlay->viewDidAppear(false);
    auto& button = *overlay->torchButton();
    EXPECT_EQ(button.image(plat::ControlStateNormal), overlay->torchonImage());
    EXPECT_TRUE(button.isEnabled());

    // A tap asks for the opposite and leaves the picture to the notification.
    button.sendActions(plat::ControlEventTouchUpInside);
    // The screen reports the torch as on, so the tap asks for false.
    EXPECT_EQ(screen->torchRequests, std::vector<bool>{false});
    EXPECT_EQ(button.image(plat::ControlStateNormal), overlay->torchonImage());

    struct Step {
        const char* key;
        bool value;
        bool on;  // the picture afterwards
    };
    const Step steps[] = {
        {kQZVNotificationCameraKeyDidTurnOffTorch, true, false},
        {kQZVNotificationCameraKeyDidAppear, true, false},           // another key: unchanged
        {kQZVNotificationCameraKeyDidTurnOnTorch, false, true},      // presence counts, not the value
        {kQZVNotificationCameraKeyWillDissppear, true, true},
        {kQZVNotificationCameraKeyOverlayLandscapeLeft, true, true},
        {kQZVNotificationCameraKeyDidTurnOffTorch, false, false},
    };
    // The steps build on each other: a key that is ignored must leave the picture from the step
    // before.
    for (const Step& s : steps) {
        post(s.key, s.value);
        EXPECT_EQ(button.image(plat::ControlStateNormal), s.on ? overlay->torchonImage() : overlay->torchoffImage())
            << s.key;
    }

    overlay->cancelButton()->sendActions(plat::ControlEventTouchUpInside);
    EXPECT_EQ(screen->closes, 1);

    // Gone overlays stop listening.
    overlay.reset();
    // Nothing is checked afterwards; the post just has to go through once the test has let go of
    // its overlay.
    post(kQZVNotificationCameraKeyDidTurnOnTorch);
}

TEST_F(QZVBaseOverlayViewControllerTest, TorchHiddenWhenTheScreenHasNone) {
    host(std::make_shared<QZVBaseOverlaySettings>());
    // Changed after host() has laid out the view, so the overlay has to take the answer when it
    // appears.
    screen->hasTorch = false;
    overlay->viewDidAppear(false);
    EXPECT_FALSE(overlay->torchButton()->isEnabled());
    EXPECT_EQ(overlay->torchButton()->alpha(), 0.0);
    // The off picture is set even though the button is invisible, since torchOn is false by
    // default.
    EXPECT_EQ(overlay->torchButton()->image(plat::ControlStateNormal), overlay->torchoffImage());
}

TEST_F(QZVBaseOverlayViewControllerTest, NotchedLandscapeInsets) {
    useSystem("iPhone10,3", "13.3");
    auto settings = std::make_shared<QZVBaseOverlaySettings>();
    settings->setSupportedOrientations((1u << 3) | (1u << 1));
    // Presented in landscape: the content keeps 44 points from each side.
    overlay = std::make_shared<QZVBaseOverlayViewController>(settings, nullptr);
    // Set before the view is first used, so the first layout already starts from landscape.
    overlay->setDeviceOrientation(3);
    overlay->view()->setFrame({0, 0, 812, 375});
    overlay->view()->layoutIfNeeded();
    EXPECT_EQ(overlay->contentLeadingConstraint()->constant(), 44);
    // Trailing offsets count from the right edge, hence the minus sign: 812 - 44 = 768, leaving a
    // width of 768 - 44 = 724.
    EXPECT_EQ(overlay->contentTrailingConstraint()->constant(), -44);
    EXPECT_TRUE(near(overlay->contentView()->frame(), cv::Rect2d(44, 0, 812 - 88, 375)));

    // Portrait presentation, then the screen turns without rotating the
    // overlay: only the buttons move in.
    overlay.reset();
    host(settings);
    screen->setRotateOverlay(false);
    // Kept to compare identity later: it shows whether the constraint object was replaced, not
    // just given another constant.
    const auto content = overlay->contentLeadingConstraint();
    screen->deviceOrientationChangedTo(4);
    // Called directly, so the constraints are brought up to date before the checks without waiting
    // for a layout pass.
    overlay->viewWillLayoutSubviews();
    EXPECT_EQ(overlay->contentLeadingConstraint(), content);
    EXPECT_EQ(overlay->cancelButtomLeading()->constant(), 39);
    EXPECT_EQ(overlay->torchButtonTrailing()->constant(), -39);

    // With the overlay rotating, landscape builds the landscape set; back to
    // portrait gives 13 points and the portrait set.
    screen->setRotateOverlay(true);
    screen->deviceOrientationChangedTo(3);
    overlay->viewWillLayoutSubviews();
    EXPECT_NE(overlay->contentLeadingConstraint(), content);
    EXPECT_TRUE(overlay->contentLeadingConstraint()->isActive());
    // The old set has to be switched off, or its offset of 0 would compete with the new 44 for the
    // same edge.
    EXPECT_FALSE(content->isActive());
    EXPECT_EQ(overlay->contentLeadingConstraint()->constant(), 44);
    screen->deviceOrientationChangedTo(1);
    overlay->viewWillLayoutSubviews();
    EXPECT_EQ(overlay->contentLeadingConstraint()->constant(), 0);
    EXPECT_EQ(overlay->cancelButtomLeading()->constant(), 13);
    EXPECT_EQ(overlay->torchButtonTrailing()->constant(), -13);

    // Face up, face down and unknown change nothing.
    const auto now = overlay->contentLeadingConstraint();
    for (int64_t orientation : {0, 5, 6}) {
        // Both update methods are called directly, so these orientations reach them whatever the
        // screen would pass on.
        overlay->updateCancelAndTorchConstraintsForiPhoneXSeriesForOrientation(orientation);
        overlay->updateContentViewConstraintsForOrientation(orientation);
        EXPECT_EQ(overlay->contentLeadingConstraint(), now);
        EXPECT_EQ(overlay->cancelButtomLeading()->constant(), 13);
    }
}

// Same machine as the notch test but system 10.3. Turning to landscape with a rotating overlay
// replaces the content constraints on 13.3; here the same object stays active, while the cancel
// button still moves in from 13 to 39.
TEST_F(QZVBaseOverlayViewControllerTest, OlderSystemsKeepTheirContentConstraints) {
    useSystem("iPhone10,3", "10.3");
    auto settings = std::make_shared<QZVBaseOverlaySettings>();
    settings->setSupportedOrientations((1u << 3) | (1u << 1));
    host(settings);
    screen->setRotateOverlay(true);
    const auto content = overlay->contentLeadingConstraint();
    screen->deviceOrientationChangedTo(3);
    overlay->viewWillLayoutSubviews();
    EXPECT_EQ(overlay->contentLeadingConstraint(), content);
    EXPECT_TRUE(content->isActive());
    EXPECT_EQ(overlay->cancelButtomLeading()->constant(), 39);
}

}  // namespace
