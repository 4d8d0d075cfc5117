#pragma once
// The common base of the built-in single-purpose camera screens: a
// transparent content view filling the overlay, a close button in its top
// left corner and a torch button in its top right corner (44 by 44 points,
// 13 points in from the top and the side, with a soft drop shadow). The torch
// button's picture follows the torch as the screen announces it through the
// camera notification; a tap only asks the screen to switch it.
//
// On notched phones turned to landscape the content view keeps 44 points
// from each side and the buttons sit 39 points in. Main thread only.

#include <memory>

#include "CommonFramework/UI/Controllers/QZVOverlayViewController.h"
#include "CommonFramework/UI/Settings/QZVOverlaySettings.h"
#include "platform/buffers/Image.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutConstraint.h"

class QZVBaseOverlayViewController : public QZVOverlayViewController {
public:
    static constexpr double kButtonSize = 44;
    static constexpr double kButtonInset = 13;
    static constexpr double kNotchedLandscapeButtonInset = 39;
    static constexpr double kNotchedLandscapeContentInset = 44;
    static constexpr double kShadowRadius = 3;
    static constexpr double kShadowOpacity = 0.3;

    /// An overlay over `collection` that keeps a copy of `settings` (default
    /// settings when null) and takes the camera settings, rotation, status
    /// bar, orientations and sound from it.
    QZVBaseOverlayViewController(const std::shared_ptr<QZVBaseOverlaySettings>& settings,
                                 std::shared_ptr<QZVRecognizerCollection> collection);
    ~QZVBaseOverlayViewController() override;

    /// The copy taken at construction; later changes to the caller's object
    /// do not reach it.
    const std::shared_ptr<QZVBaseOverlaySettings>& settings() const { return settings_; }

    const plat::ViewRef& contentView() const { return contentView_; }
    const std::shared_ptr<plat::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<plat::Button>& torchButton() const { return torchButton_; }
    const plat::ImageRef& torchonImage() const { return torchonImage_; }
    const plat::ImageRef& torchoffImage() const { return torchoffImage_; }
    const plat::ConstraintRef& contentLeadingConstraint() const { return contentLeading_; }
    const plat::ConstraintRef& contentTrailingConstraint() const { return contentTrailing_; }
    const plat::ConstraintRef& contentTopConstraint() const { return contentTop_; }
    const plat::ConstraintRef& contentBottomConstraint() const { return contentBottom_; }
    const plat::ConstraintRef& cancelButtomLeading() const { return cancelLeading_; }
    const plat::ConstraintRef& torchButtonTrailing() const { return torchTrailing_; }

    // Platform answers.
    /// Light content.
    int preferredStatusBarStyle() const override { return 1; }
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // Actions.
    /// Asks the screen to close.
    void didTapCancel();
    /// Asks the screen for the opposite of the torch's state; the picture
    /// changes when the screen announces the switch.
    void didTapTorch();
    void updateTorchButton(bool on);
    void registerForTorchNotifications();
    /// Follows only the two torch keys of the camera notification (their
    /// presence, not their value).
    void torchWillChangeState(const plat::Notification& notification);

    // Layout.
    void setupContentView();
    void setupCancelButton();
    void setupTorchButton();
    /// Make (without activating) the content view's four edge constraints.
    void setContentConstraintsForIphonePortrait();
    void setContentConstraintsForIphoneXLandscape();
    void updateContentViewConstraintsForOrientation(int64_t orientation);
    void updateCancelAndTorchConstraintsForiPhoneXSeriesForOrientation(int64_t orientation);

    /// The shared drop shadow: black, offset (1, 1), opacity 0.3, the given
    /// radius, drawn once at the screen's scale.
    static void applyViewShadow(plat::View& view, double radius);
    static void applyViewShadow(plat::View& view) { applyViewShadow(view, kShadowRadius); }

protected:
    /// The settings every reader of this class uses; a subclass with its own
    /// settings object answers that one.
    virtual std::shared_ptr<QZVBaseOverlaySettings> overlaySettings() const { return settings_; }

private:
    std::shared_ptr<QZVBaseOverlaySettings> settings_;
    plat::ViewRef contentView_;
    std::shared_ptr<plat::Button> cancelButton_;
    std::shared_ptr<plat::Button> torchButton_;
    plat::ImageRef torchonImage_;
    plat::ImageRef torchoffImage_;
    plat::ConstraintRef contentLeading_;
    plat::ConstraintRef contentTrailing_;
    plat::ConstraintRef contentTop_;
    plat::ConstraintRef contentBottom_;
    plat::ConstraintRef cancelLeading_;
    plat::ConstraintRef torchTrailing_;
    plat::NotificationCenter::Token torchObserver_ = 0;
};
