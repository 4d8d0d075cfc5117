#pragma once
// The screen shown instead of the preview when the application may not use
// the camera: black, a camera picture, a message naming the application, a
// button that opens the application's page in the system settings and,
// unless hidden, a close button at the top leading corner whose tap goes to
// the delegate. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "CommonFramework/UI/Controllers/QZVPermissionDeniedDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"

/// The address of the application's page in the system settings.
inline constexpr const char* kQZVApplicationOpenSettingsURLString = "app-settings:";

class QZVPermissionDeniedViewController : public plat::ViewController {
public:
    using URLOpener = std::function<void(const std::string& url)>;

    QZVPermissionDeniedViewController() = default;

    /// Held weakly: the overlay that shows this screen owns it.
    std::shared_ptr<QZVPermissionDeniedDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QZVPermissionDeniedDelegate> delegate) { delegate_ = std::move(delegate); }
    /// Read when the view loads: set it before.
    bool hideCancelButton() const { return hideCancelButton_; }
    void setHideCancelButton(bool hide) { hideCancelButton_ = hide; }
    /// The orientation (1..4) the screen is about to take; 0 when unknown.
    int futureInterfaceOrinetation() const { return futureInterfaceOrinetation_; }
    void setFutureInterfaceOrinetation(int orientation) { futureInterfaceOrinetation_ = orientation; }

    const std::shared_ptr<plat::Button>& appSettingsButton() const { return appSettingsButton_; }
    const std::shared_ptr<plat::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<plat::Label>& messageLabel() const { return label_; }
    const std::shared_ptr<plat::ImageView>& pictureView() const { return picture_; }
    const plat::ConstraintRef& cancelButtonLeadingConstraint() const { return cancelButtonLeadingConstraint_; }
    const plat::ConstraintRef& cancelButtonTopConstraint() const { return cancelButtonTopConstraint_; }
    const plat::ConstraintRef& labelTitleLeadingConstraint() const { return labelTitleLeadingConstraint_; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void setupCancelButton();
    /// Re-places the close button and the message on a notched device.
    void updateConstraintsiPhoneXForOrientation(int orientation);
    /// The close title's width in the close button's font, plus 30.
    double optimalCancelButtonWidth() const;
    static double widthOfString(const std::string& text, const plat::Font& font);
    void highlightBorder();
    void unhighlightBorder();
    void didTapSettings();
    void didTapCancel();

    /// How the settings address is opened (the platform's application by
    /// default, which only logs it where there is none).
    static void setURLOpener(URLOpener opener);

private:
    std::weak_ptr<QZVPermissionDeniedDelegate> delegate_;
    bool hideCancelButton_ = false;
    int futureInterfaceOrinetation_ = 0;
    std::shared_ptr<plat::Label> label_;
    std::shared_ptr<plat::ImageView> picture_;
    std::shared_ptr<plat::Button> appSettingsButton_;
    std::shared_ptr<plat::Button> cancelButton_;
    plat::ConstraintRef cancelButtonLeadingConstraint_;
    plat::ConstraintRef cancelButtonTopConstraint_;
    plat::ConstraintRef labelTitleLeadingConstraint_;
};
