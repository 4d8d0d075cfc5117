/*
 * Builds the close and torch buttons inside a content view and keeps their constraints in step
 * with the orientation and the notch. viewDidLoad() makes the content view first, because both
 * buttons are added to it and constrained against it. The edge constraints and the two side
 * constraints of the buttons are kept as members, so that a later layout pass can swap the former
 * and change the constants of the latter. Taps go out to the containing screen, while the torch
 * picture comes back through a notification observer that lives from viewDidLoad() to the
 * destructor.
 */
#include "CommonFramework/UI/Controllers/QZVBaseOverlayViewController.h"

#include "CommonFramework/API/Utils/DeviceInfo.h"
#include "CommonFramework/UI/Categories/QZVImageUtils.h"
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewController.h"
#include "CommonFramework/UI/Controllers/QZVScanningBaseCameraViewController.h"
#include "platform/device/Device.h"

namespace {

using plat::LayoutAttribute;
using plat::LayoutConstraint;
using plat::LayoutRelation;

// Reads as a.attribute = b.other + constant, with a multiplier of 1. Insets from a trailing edge
// must therefore be negative: -13 moves the edge 13 points to the left.
plat::ConstraintRef equal(plat::View* a, LayoutAttribute attribute, plat::View* b, LayoutAttribute other,
                          double constant = 0) {
    return LayoutConstraint::make(a, attribute, LayoutRelation::Equal, b, other, 1.0, constant);
}

// Has no second view, so the constant is the size itself; used for widths and heights.
plat::ConstraintRef fixed(plat::View* a, LayoutAttribute attribute, double constant) {
    return LayoutConstraint::make(a, attribute, LayoutRelation::Equal, constant);
}

// Decides both the side margin of the content view and the wider button inset, so the two change
// on the same devices.
bool notched() { return DeviceInfo::currentDevice().qzx_isModeliPhoneXSeries(); }

// Safe-area guides came with system 11.
bool hasSafeArea() { return DeviceInfo::currentDevice().qzx_isSystemVersionAtLeast("11.0"); }

// Counts any value other than 3 and 4 as not landscape, even one that is no orientation at all.
// The update methods therefore turn away values outside 1 to 4 themselves.
bool isLandscape(int64_t orientation) { return orientation == 3 || orientation == 4; }

// Null settings become a default object, so the constructor can read the result without a check. A
// settings class has to return its own kind from copy(): the cast gives null for an object that is
// not a QZVBaseOverlaySettings.
std::shared_ptr<QZVBaseOverlaySettings> copyOf(const std::shared_ptr<QZVBaseOverlaySettings>& settings) {
    if (!settings) return std::make_shared<QZVBaseOverlaySettings>();
    return std::dynamic_pointer_cast<QZVBaseOverlaySettings>(settings->copy());
}

}  // namespace

// The base class is initialised before settings_ exists, so the camera settings are taken from the
// caller's object and not from the copy. Null settings hand null camera settings to the base.
QZVBaseOverlayViewController::QZVBaseOverlayViewController(const std::shared_ptr<QZVBaseOverlaySettings>& settings,
                                                           std::shared_ptr<QZVRecognizerCollection> collection)
    : QZVOverlayViewController(std::move(collection), settings ? settings->cameraSettings() : nullptr),
      settings_(copyOf(settings)) {
    // These values come from the copy, so with null settings they are the defaults of a new
    // settings object.
    setAutorotateOverlay(settings_->autorotateOverlay());
    setShowStatusBar(settings_->showStatusBar());
    setSupportedOrientations(settings_->supportedOrientations());
    setSoundFilePath(settings_->soundFilePath());
}

QZVBaseOverlayViewController::~QZVBaseOverlayViewController() {
    // A token of 0 means that the view never loaded and nothing was registered.
    if (torchObserver_ != 0) plat::NotificationCenter::defaultCenter().removeObserver(torchObserver_);
}

// ---- view --------------------------------------------------------------------------

void QZVBaseOverlayViewController::viewDidLoad() {
    QZVOverlayViewController::viewDidLoad();
    view()->setAutoresizingMask(plat::AutoresizingFlexibleWidth | plat::AutoresizingFlexibleHeight);
    // Asked through the virtual method, so a subclass's own settings decide which buttons show.
    // The constructor reads settings_ directly, since a virtual call there would not reach the
    // subclass.
    const auto settings = overlaySettings();
    std::weak_ptr<plat::ViewController> weak = weak_from_this();
    // Turns a member function into a button action. The action holds the controller weakly,
    // because the controller owns the button and a strong pointer would keep both alive for good.
    // The controller must already be owned by a shared_ptr, or the weak pointer is empty and taps
    // do nothing.
    auto act = [weak](void (QZVBaseOverlayViewController::*action)()) {
        return [weak, action](plat::Control&) {
            if (auto self = std::dynamic_pointer_cast<QZVBaseOverlayViewController>(weak.lock()))
                ((*self).*action)();
        };
    };

    contentView_ = plat::View::create();
    contentView_->name = "content";
    // Has to run before the two button setups: they constrain against the content view, which must
    // be in the view tree by then.
    setupContentView();

    cancelButton_ = plat::Button::create();
    cancelButton_->name = "close";
    cancelButton_->setImage(QZVImageUtils::qzx_pngImageInFrameworkBundleNamed("Close"));
    cancelButton_->addTarget(act(&QZVBaseOverlayViewController::didTapCancel), plat::ControlEventTouchUpInside);
    applyViewShadow(*cancelButton_);
    if (!settings->displayCancelButton()) {
        cancelButton_->setHidden(true);
        cancelButton_->setEnabled(false);
    }
    setupCancelButton();

    torchButton_ = plat::Button::create();
    torchButton_->name = "torch";
    // Only loads the two pictures. The button gets its first one from updateTorchButton(), called
    // by viewDidAppear() or by a torch notification.
    torchoffImage_ = QZVImageUtils::qzx_pngImageInFrameworkBundleNamed("ic_flash_off");
    torchonImage_ = QZVImageUtils::qzx_pngImageInFrameworkBundleNamed("ic_flash_on");
    torchButton_->addTarget(act(&QZVBaseOverlayViewController::didTapTorch), plat::ControlEventTouchUpInside);
    applyViewShadow(*torchButton_);
    const bool torch = settings->displayTorchButton();
    torchButton_->setEnabled(torch);
    // Hidden through its alpha and not through setHidden(), so whoever brings the button back must
    // set both the enabled flag and the alpha.
    torchButton_->setAlpha(torch ? 1.0 : 0.0);
    setupTorchButton();

    registerForTorchNotifications();
}

// Picks the first set of edges from the orientation the screen is presented in;
// viewWillLayoutSubviews() can replace it later. Each branch fills all four members, and the
// shared activation at the end then switches them on together.
void QZVBaseOverlayViewController::setupContentView() {
    contentView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(contentView_);
    if (hasSafeArea()) {
        if (notched() && isLandscape(preferredInterfaceOrientationForPresentation())) {
            setContentConstraintsForIphoneXLandscape();
        } else {
            setContentConstraintsForIphonePortrait();
        }
    } else {
        // Older systems: from below the top bar (the view tree has none, so
        // the view's top) to the view's bottom.
        plat::View* root = view().get();
        contentLeading_ = equal(contentView_.get(), LayoutAttribute::Leading, root, LayoutAttribute::Leading);
        contentTop_ = equal(contentView_.get(), LayoutAttribute::Top, root, LayoutAttribute::Top);
        contentTrailing_ = equal(contentView_.get(), LayoutAttribute::Trailing, root, LayoutAttribute::Trailing);
        contentBottom_ = equal(contentView_.get(), LayoutAttribute::Bottom, root, LayoutAttribute::Bottom);
    }
    LayoutConstraint::activate({contentLeading_, contentTop_, contentTrailing_, contentBottom_});
}

// The view tree has no safe-area guide: the portrait set uses the view's
// own edges.
void QZVBaseOverlayViewController::setContentConstraintsForIphonePortrait() {
    plat::View* root = view().get();
    plat::View* content = contentView_.get();
    contentTop_ = equal(content, LayoutAttribute::Top, root, LayoutAttribute::Top);
    contentLeading_ = equal(content, LayoutAttribute::Leading, root, LayoutAttribute::Leading);
    contentTrailing_ = equal(content, LayoutAttribute::Trailing, root, LayoutAttribute::Trailing);
    contentBottom_ = equal(content, LayoutAttribute::Bottom, root, LayoutAttribute::Bottom);
}

void QZVBaseOverlayViewController::setContentConstraintsForIphoneXLandscape() {
    plat::View* root = view().get();
    plat::View* content = contentView_.get();
    contentTop_ = equal(content, LayoutAttribute::Top, root, LayoutAttribute::Top);
    // The two side insets have opposite signs. In a root view 812 points wide the content runs
    // from 44 to 768 and is 724 points wide.
    contentLeading_ =
        equal(content, LayoutAttribute::Leading, root, LayoutAttribute::Leading, kNotchedLandscapeContentInset);
    contentTrailing_ =
        equal(content, LayoutAttribute::Trailing, root, LayoutAttribute::Trailing, -kNotchedLandscapeContentInset);
    contentBottom_ = equal(content, LayoutAttribute::Bottom, root, LayoutAttribute::Bottom);
}

// The button is added before its constraints are made active, since both views must share a tree.
// Only the leading constraint is kept, because it is the one whose constant changes on notched
// phones.
void QZVBaseOverlayViewController::setupCancelButton() {
    plat::View* content = contentView_.get();
    plat::View* button = cancelButton_.get();
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(cancelButton_);
    cancelLeading_ = equal(button, LayoutAttribute::Leading, content, LayoutAttribute::Leading, kButtonInset);
    content->addConstraints({cancelLeading_,
                             equal(button, LayoutAttribute::Top, content, LayoutAttribute::Top, kButtonInset),
                             fixed(button, LayoutAttribute::Width, kButtonSize),
                             fixed(button, LayoutAttribute::Height, kButtonSize)});
}

void QZVBaseOverlayViewController::setupTorchButton() {
    plat::View* content = contentView_.get();
    plat::View* button = torchButton_.get();
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(torchButton_);
    // Negative, because it counts inwards from the right. In content 375 points wide the button's
    // right edge lies at 362 and its left edge at 318.
    torchTrailing_ = equal(button, LayoutAttribute::Trailing, content, LayoutAttribute::Trailing, -kButtonInset);
    content->addConstraints({torchTrailing_,
                             equal(button, LayoutAttribute::Top, content, LayoutAttribute::Top, kButtonInset),
                             fixed(button, LayoutAttribute::Width, kButtonSize),
                             fixed(button, LayoutAttribute::Height, kButtonSize)});
}

// Asks the screen about the torch once it is attached. The answer can only take the button away: a
// yes leaves it as the settings made it. The picture is then set from the torch's present state,
// which covers a switch made before the observer was registered; without a screen it shows the off
// picture.
void QZVBaseOverlayViewController::viewDidAppear(bool animated) {
    QZVOverlayViewController::viewDidAppear(animated);
    auto container = recognizerRunnerViewController();
    if (container && torchButton_ && !container->overlayViewControllerShouldDisplayTorch(*this)) {
        torchButton_->setEnabled(false);
        torchButton_->setAlpha(0.0);
    }
    updateTorchButton(container && container->isTorchOn());
}

// Adapts the constraints before the subviews are laid out, using the orientation the screen is
// about to have. A screen of another type, or an orientation outside 1 to 4, leaves them as they
// are.
void QZVBaseOverlayViewController::viewWillLayoutSubviews() {
    QZVOverlayViewController::viewWillLayoutSubviews();
    auto container = std::dynamic_pointer_cast<QZVScanningBaseCameraViewController>(recognizerRunnerViewController());
    if (!container) return;
    const int64_t orientation = container->futureOverlayOrientation();
    if (orientation < 1 || orientation > 4) return;
    // The content edges follow only when the screen rotates its overlay, but on notched phones the
    // button insets follow in either case.
    if (container->shouldRotateOverlay()) updateContentViewConstraintsForOrientation(orientation);
    if (notched()) updateCancelAndTorchConstraintsForiPhoneXSeriesForOrientation(orientation);
}

void QZVBaseOverlayViewController::updateContentViewConstraintsForOrientation(int64_t orientation) {
    if (orientation < 1 || orientation > 4 || !hasSafeArea() || !contentView_) return;
    // The old set must be switched off before the members are overwritten. Otherwise it would stay
    // active with no pointer left to reach it, and would conflict with the new set.
    LayoutConstraint::deactivate({contentLeading_, contentTop_, contentTrailing_, contentBottom_});
    if (isLandscape(orientation) && notched()) {
        setContentConstraintsForIphoneXLandscape();
    } else {
        setContentConstraintsForIphonePortrait();
    }
    LayoutConstraint::activate({contentLeading_, contentTop_, contentTrailing_, contentBottom_});
}

// Changes the constants of the active constraints, so nothing has to be switched off and on.
// Turning to orientation 3 gives 39 and -39, turning back to 1 gives 13 and -13. The inset counts
// from the content view's edge: if that view is itself 44 points in, the close button starts 83
// points from the root view's edge.
void QZVBaseOverlayViewController::updateCancelAndTorchConstraintsForiPhoneXSeriesForOrientation(int64_t orientation) {
    if (!cancelLeading_ || !torchTrailing_) return;
    double inset = 0;
    if (isLandscape(orientation)) {
        inset = kNotchedLandscapeButtonInset;
    } else if (orientation == 1 || orientation == 2) {
        inset = kButtonInset;
    } else {
        return;
    }
    cancelLeading_->setConstant(inset);
    torchTrailing_->setConstant(-inset);
}

// ---- actions -------------------------------------------------------------------------

void QZVBaseOverlayViewController::didTapCancel() {
    if (auto container = recognizerRunnerViewController()) container->overlayViewControllerWillCloseCamera(*this);
}

// The wanted state is worked out from the torch at the moment of the tap, not from the picture,
// which may lag behind until the notification arrives.
void QZVBaseOverlayViewController::didTapTorch() {
    if (auto container = recognizerRunnerViewController())
        container->overlayViewControllerWillSetTorch(*this, !container->isTorchOn());
}

// The null check allows a call before the view has loaded; viewDidAppear() sets the right picture
// later.
void QZVBaseOverlayViewController::updateTorchButton(bool on) {
    if (torchButton_) torchButton_->setImage(on ? torchonImage_ : torchoffImage_, plat::ControlStateNormal);
}

void QZVBaseOverlayViewController::registerForTorchNotifications() {
    // A second call changes nothing, so there is at most one observer and one token to remove.
    if (torchObserver_ != 0) return;
    std::weak_ptr<plat::ViewController> weak = weak_from_this();
    torchObserver_ = plat::NotificationCenter::defaultCenter().addObserver(
        kQZVNotificationCamera, nullptr, [weak](const plat::Notification& notification) {
            if (auto self = std::dynamic_pointer_cast<QZVBaseOverlayViewController>(weak.lock()))
                self->torchWillChangeState(notification);
        });
}

void QZVBaseOverlayViewController::torchWillChangeState(const plat::Notification& notification) {
    const auto& info = notification.userInfo;
    // The on key wins if both are present. A camera notification with neither key leaves the
    // picture alone.
    if (info.count(kQZVNotificationCameraKeyDidTurnOnTorch) != 0) {
        updateTorchButton(true);
    } else if (info.count(kQZVNotificationCameraKeyDidTurnOffTorch) != 0) {
        updateTorchButton(false);
    }
}

void QZVBaseOverlayViewController::applyViewShadow(plat::View& view, double radius) {
    const plat::LayerRef& layer = view.layer();
    layer->setShadowColor(plat::Color::black());
    layer->setShadowOffset({1.0, 1.0});
    layer->setShadowRadius(radius);
    layer->setShadowOpacity(kShadowOpacity);
    // The rasterised layer is kept as a bitmap, and one made at a lower scale than the screen's
    // would look blurred.
    layer->setRasterizationScale(plat::Device::mainScreen().scale);
    layer->setShouldRasterize(true);
}
