/*
 * Checks the camera-permission screen: the message built from the main bundle's Info.json, the
 * frames of its label, picture and two buttons, and what those buttons do when control events are
 * sent to them. A test that depends on the device or the bundle sets it first and then calls
 * make(), which builds the screen and lays it out at once, so frames and texts can be read
 * straight away. The device profile and the URL opener are static state shared by the whole
 * process, so TearDown puts both back after each test.
 */
#include "CommonFramework/UI/Controllers/QZVPermissionDeniedViewController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/Device.h"
#include "tests/CommonFramework/UI/UITestSupport.h"

namespace {

// The count rises only through the callback, so a final 1 after two sent events shows that the
// first, sent without a delegate, was neither counted nor kept for later.
struct CancelCounter : QZVPermissionDeniedDelegate {
    void userDidTapCancel() override { ++taps; }
    int taps = 0;
};

class QZVPermissionDeniedViewControllerTest : public ScreenTest {
protected:
    // The opener installed by the button test captures a vector local to that test by reference,
    // so it must not stay installed for the next one.
    void TearDown() override {
        QZVPermissionDeniedViewController::setURLOpener(nullptr);
        plat::Device::resetProfile();
        ScreenTest::TearDown();
    }
    // Starts from the host's profile so that only the model and the system version differ. Call it
    // before make(), which already runs a layout pass.
    void setDevice(const std::string& machine) {
        plat::DeviceProfile profile = plat::Device::hostProfile();
        profile.machine = machine;
        profile.systemVersion = "13.0";
        plat::Device::setProfile(profile);
    }
    void setApplication(const std::string& info) {
        const std::string main = folder("main");
        write(main + "/Info.json", info);
        plat::Bundle::setMainBundle(plat::Bundle::bundleWithPath(main));
    }
    // The cancel setting has to come before the first view() call, because that call loads the
    // view and decides whether the button is made. The 667 height is the one the centring checks
    // below are worked out from.
    std::shared_ptr<QZVPermissionDeniedViewController> make(bool hideCancel = false) {
        auto screen = std::make_shared<QZVPermissionDeniedViewController>();
        screen->setHideCancelButton(hideCancel);
        screen->view()->setFrame({0, 0, 375, 667});
        screen->view()->layoutIfNeeded();
        return screen;
    }
};

TEST_F(QZVPermissionDeniedViewControllerTest, MessageNamesTheApplication) {
    // With both names present the display name wins; the second bundle has no display name, so the
    // message falls back to CFBundleName.
    setApplication(R"({"CFBundleName": "Bundle", "CFBundleDisplayName": "Scan"})");
    EXPECT_EQ(make()->messageLabel()->text(),
              "Scan is not allowed to use the camera. Grant the permission in the settings to scan.");
    setApplication(R"({"CFBundleName": "Bundle"})");
    auto screen = make();
    EXPECT_EQ(screen->messageLabel()->text(),
              "Bundle is not allowed to use the camera. Grant the permission in the settings to scan.");
    EXPECT_EQ(screen->appSettingsButton()->title(plat::ControlStateNormal), "Open settings");
    EXPECT_EQ(screen->cancelButton()->title(plat::ControlStateNormal), "Close");
    EXPECT_TRUE(screen->pictureView()->image());
}

TEST_F(QZVPermissionDeniedViewControllerTest, CloseButtonSitsInTheCornerAndIsAsWideAsItsTitle) {
    setDevice("iPhone8,1");
    auto screen = make();
    const auto frame = screen->cancelButton()->frame();
    EXPECT_EQ(frame.x, 5.0);
    EXPECT_EQ(frame.y, 25.0);
    EXPECT_EQ(frame.height, 24.0);
    const double title =
        QZVPermissionDeniedViewController::widthOfString("Close", screen->cancelButton()->titleFont());
    // Guards the width check below: a text measurement of 0 would otherwise let a button of bare
    // padding pass.
    EXPECT_GT(title, 10.0);
    // The button adds 30 to the measured title, so a title 36 wide gives a button 66 wide.
    EXPECT_DOUBLE_EQ(frame.width, title + 30.0);
    // The constant is negative although the label starts 20 inside the left edge, as its frame
    // shows.
    EXPECT_EQ(screen->labelTitleLeadingConstraint()->constant(), -20.0);
    const auto label = screen->messageLabel()->frame();
    EXPECT_DOUBLE_EQ(label.x, 20.0);
    // The label's middle sits 10 above the view's middle, at 323.5. If the label were 60 tall it
    // would span 293.5 to 353.5, with the settings button starting at 393.5 and the picture ending
    // at 253.5.
    EXPECT_NEAR(label.y + label.height / 2, 667.0 / 2 - 10, 1e-9);
    const auto button = screen->appSettingsButton()->frame();
    EXPECT_NEAR(button.y, label.y + label.height + 40, 1e-9);
    const auto picture = screen->pictureView()->frame();
    EXPECT_EQ(picture.width, 40.0);
    EXPECT_NEAR(picture.y + picture.height, label.y - 40, 1e-9);

    screen->setFutureInterfaceOrinetation(3);  // not notched: the layout stays
    screen->view()->setNeedsLayout();
    screen->view()->layoutIfNeeded();
    // The earlier frame was copied by value, so this really compares the layout before and after
    // the orientation change.
    EXPECT_EQ(screen->cancelButton()->frame(), frame);
}

TEST_F(QZVPermissionDeniedViewControllerTest, NotchedLayoutFollowsTheComingOrientation) {
    setDevice("iPhone10,3");
    auto screen = make();
    EXPECT_EQ(screen->cancelButton()->frame().y, 8.0);
    EXPECT_EQ(screen->cancelButton()->frame().x, 0.0);
    screen->setFutureInterfaceOrinetation(3);
    // Called directly here, while the return to orientation 1 below goes through setNeedsLayout,
    // so both ways into the constraint update are covered.
    screen->viewWillLayoutSubviews();
    screen->view()->layoutIfNeeded();
    EXPECT_EQ(screen->cancelButton()->frame().y, -20.0);
    EXPECT_EQ(screen->cancelButton()->frame().x, 25.0);
    EXPECT_EQ(screen->labelTitleLeadingConstraint()->constant(), -64.0);
    EXPECT_DOUBLE_EQ(screen->messageLabel()->frame().x, 64.0);
    // Going back must restore the first values exactly; offsets that piled up on each change would
    // show here.
    screen->setFutureInterfaceOrinetation(1);
    screen->view()->setNeedsLayout();
    screen->view()->layoutIfNeeded();
    EXPECT_EQ(screen->cancelButton()->frame().y, 8.0);
    EXPECT_EQ(screen->labelTitleLeadingConstraint()->constant(), -20.0);
}

TEST_F(QZVPermissionDeniedViewControllerTest, HiddenCloseButtonIsNeverMade) {
    setDevice("iPhone10,3");
    auto screen = make(true);
    EXPECT_FALSE(screen->cancelButton());
    // The same orientation moves the label's constant to -64 when the close button exists. Without
    // the button the call must cope with a null one and leave the constant at -20.
    screen->updateConstraintsiPhoneXForOrientation(3);
    EXPECT_EQ(screen->labelTitleLeadingConstraint()->constant(), -20.0);
}

TEST_F(QZVPermissionDeniedViewControllerTest, ButtonsActOnTheirEvents) {
    auto screen = make();
    auto delegate = std::make_shared<CancelCounter>();
    screen->cancelButton()->sendActions(plat::ControlEventTouchUpInside);  // no delegate: nothing
    screen->setDelegate(delegate);
    screen->cancelButton()->sendActions(plat::ControlEventTouchUpInside);
    EXPECT_EQ(delegate->taps, 1);

    std::vector<std::string> opened;
    // Replaces the real opening of URLs, so the test only collects what would have been opened.
    QZVPermissionDeniedViewController::setURLOpener([&](const std::string& url) { opened.push_back(url); });
    const auto& settings = screen->appSettingsButton();
    settings->sendActions(plat::ControlEventTouchDown);
    EXPECT_EQ(settings->layer()->borderColor(), plat::Color::white(0.5));
    // Dragging off the button restores the border but must not open the settings. The single entry
    // expected in the list below proves that only the release inside did.
    settings->sendActions(plat::ControlEventTouchDragOutside);
    EXPECT_EQ(settings->layer()->borderColor(), plat::Color::white());
    settings->sendActions(plat::ControlEventTouchDown);
    settings->sendActions(plat::ControlEventTouchUpInside);
    EXPECT_EQ(settings->layer()->borderColor(), plat::Color::white());
    EXPECT_EQ(opened, std::vector<std::string>{kQZVApplicationOpenSettingsURLString});
    EXPECT_EQ(settings->layer()->borderWidth(), 1.0);
    EXPECT_EQ(settings->layer()->cornerRadius(), 5.0);
}

}  // namespace
