/*
 * Builds a black screen that says camera access was refused, with a picture, a message, a settings
 * button and, unless hidden, a close button. The layout hangs on the message: it is placed against
 * the root view, the picture stands above it and the settings button below. Taps arrive through
 * closures that hold the controller weakly; closing goes to the delegate, opening settings to an
 * opener shared by the whole process. On notched devices a layout pass with a known orientation
 * replaces the close button's position constraints, so those are kept in fields.
 */
#include "CommonFramework/UI/Controllers/QZVPermissionDeniedViewController.h"

#include <cmath>
#include <mutex>

#include "CommonFramework/API/Utils/DeviceInfo.h"
#include "CommonFramework/UI/Categories/QZVImageUtils.h"
#include "CommonFramework/UI/QZVLocalizedString.h"
#include "core/runtime/Log.h"
#include "platform/graphics/GraphicsContext.h"

namespace {

using plat::LayoutAttribute;
using plat::LayoutConstraint;
using plat::LayoutRelation;

// A function-local static is built on first use, in a thread-safe way, so the lock works even if
// called during static initialisation.
std::mutex& openerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns a bare reference to the shared opener; callers hold openerMutex() while they read or
// assign it.
QZVPermissionDeniedViewController::URLOpener& opener() {
    static QZVPermissionDeniedViewController::URLOpener value;
    return value;
}

// Expresses a.attribute = b.other + constant. The order of the views decides the sign: with the
// root first, a constant of -20 puts the other view's edge 20 points further in. The caller has to
// activate the result.
plat::ConstraintRef equal(plat::View* a, LayoutAttribute attribute, plat::View* b, LayoutAttribute other,
                          double constant) {
    return LayoutConstraint::make(a, attribute, LayoutRelation::Equal, b, other, 1.0, constant);
}

bool isNotchedDevice() { return DeviceInfo::currentDevice().qzx_isModeliPhoneXSeries(); }

}  // namespace

// Replaces the opener for every instance. Setting an empty one makes the settings button log the
// address instead of opening it.
void QZVPermissionDeniedViewController::setURLOpener(URLOpener value) {
    std::lock_guard<std::mutex> lock(openerMutex());
    opener() = std::move(value);
}

void QZVPermissionDeniedViewController::viewDidLoad() {
    plat::ViewController::viewDidLoad();
    auto* root = view().get();
    root->setBackgroundColor(plat::Color::black());
    root->setTranslatesAutoresizingMaskIntoConstraints(false);

    label_ = plat::Label::create();
    label_->setTranslatesAutoresizingMaskIntoConstraints(false);
    label_->setTextColor(plat::Color::white());
    label_->setNumberOfLines(0);
    label_->setText(QZVLocalizedStringWithApplicationName("varnell_camera_permission_denied"));
    root->addSubview(label_);

    picture_ = plat::ImageView::create(QZVImageUtils::qzx_pngImageInFrameworkBundleNamed("No Camera-100"));
    picture_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(picture_);
    // Both views are already under the root, which the constraints need to relate them. The
    // picture is a 40 by 40 square whose bottom edge lies 40 points above the message.
    LayoutConstraint::activate({
        equal(root, LayoutAttribute::CenterX, picture_.get(), LayoutAttribute::CenterX, 0),
        equal(picture_.get(), LayoutAttribute::Bottom, label_.get(), LayoutAttribute::Top, -40),
        LayoutConstraint::make(picture_.get(), LayoutAttribute::Height, LayoutRelation::Equal, 40),
        LayoutConstraint::make(picture_.get(), LayoutAttribute::Width, LayoutRelation::Equal, 40),
    });

    // Kept in a field because rotation on notched devices changes its constant. Together with the
    // equal horizontal centres it insets both sides: a root 320 points wide gives a message 280
    // wide.
    labelTitleLeadingConstraint_ = equal(root, LayoutAttribute::Leading, label_.get(), LayoutAttribute::Leading, -20);
    // The root's centre equals the message's centre plus 10, so the message sits 10 points above
    // the middle: at 290 in a root 600 points high.
    LayoutConstraint::activate({
        equal(root, LayoutAttribute::CenterX, label_.get(), LayoutAttribute::CenterX, 0),
        equal(root, LayoutAttribute::CenterY, label_.get(), LayoutAttribute::CenterY, 10),
        labelTitleLeadingConstraint_,
    });

    // The buttons belong to this controller and own their closures, so a strong capture would form
    // a cycle and keep all of them alive. shared_from_this() needs the controller to be owned by a
    // shared_ptr before its view loads.
    std::weak_ptr<QZVPermissionDeniedViewController> weak =
        std::static_pointer_cast<QZVPermissionDeniedViewController>(shared_from_this());
    if (!hideCancelButton_) {
        cancelButton_ = plat::Button::create();
        cancelButton_->setTitle(QZVLocalizedString("varnell_close"));
        cancelButton_->setTitleColor(plat::Color::white(1.0, 1.0), plat::ControlStateNormal);
        cancelButton_->setTitleColor(plat::Color::white(1.0, 0.5), plat::ControlStateHighlighted);
        cancelButton_->setImage(QZVImageUtils::qzx_pngImageInFrameworkBundleNamed("arrow"), plat::ControlStateNormal);
        cancelButton_->setImage(QZVImageUtils::qzx_pngImageInFrameworkBundleNamed("arrow_pressed"),
                                plat::ControlStateHighlighted);
        cancelButton_->addTarget(
            [weak](plat::Control&) {
                if (auto self = weak.lock()) self->didTapCancel();
            },
            plat::ControlEventTouchUpInside);
        // Has to follow the creation of the button, since the setup returns at once for null and
        // measures the title with the button's own font.
        setupCancelButton();
    }

    appSettingsButton_ = plat::Button::create();
    appSettingsButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    appSettingsButton_->setTitle(QZVLocalizedString("varnell_grant_camera_permission_button_title"));
    appSettingsButton_->setTitleColor(plat::Color::white(2.0 / 3.0), plat::ControlStateHighlighted);
    appSettingsButton_->addTarget(
        [weak](plat::Control&) {
            if (auto self = weak.lock()) self->highlightBorder();
        },
        plat::ControlEventTouchDown);
    // Undoes the touch-down highlight both when the finger lifts inside and when it drags out. A
    // lift inside also runs the separate settings action added below.
    appSettingsButton_->addTarget(
        [weak](plat::Control&) {
            if (auto self = weak.lock()) self->unhighlightBorder();
        },
        plat::ControlEventTouchUpInside | plat::ControlEventTouchDragOutside);
    appSettingsButton_->layer()->setCornerRadius(5.0);
    appSettingsButton_->layer()->setBorderColor(plat::Color::white());
    appSettingsButton_->layer()->setBorderWidth(1.0);
    appSettingsButton_->contentEdgeInsets = {5.0, 10.0, 5.0, 10.0};
    root->addSubview(appSettingsButton_);
    // The button's top edge lies 40 points below the message's bottom edge, mirroring the gap to
    // the picture.
    LayoutConstraint::activate({
        equal(label_.get(), LayoutAttribute::Bottom, appSettingsButton_.get(), LayoutAttribute::Top, -40),
        equal(root, LayoutAttribute::CenterX, appSettingsButton_.get(), LayoutAttribute::CenterX, 0),
    });
    appSettingsButton_->addTarget(
        [weak](plat::Control&) {
            if (auto self = weak.lock()) self->didTapSettings();
        },
        plat::ControlEventTouchUpInside);
    appSettingsButton_->setUserInteractionEnabled(true);
}

// The view tree has no safe-area or layout-margin guides: their edges are
// the view's own.
void QZVPermissionDeniedViewController::setupCancelButton() {
    if (!cancelButton_) return;
    auto* root = view().get();
    // The button joins the root before any constraint between the two is activated, as they need a
    // common ancestor.
    root->addSubview(cancelButton_);
    cancelButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    const bool notched = isNotchedDevice();
    cancelButtonLeadingConstraint_ =
        equal(cancelButton_.get(), LayoutAttribute::Leading, root, LayoutAttribute::Leading, notched ? 0.0 : 5.0);
    cancelButtonLeadingConstraint_->setActive(true);
    // The size is fixed once from the title width and is independent of orientation; rotation
    // replaces only the position constraints.
    LayoutConstraint::activate({
        LayoutConstraint::make(cancelButton_.get(), LayoutAttribute::Width, LayoutRelation::Equal,
                               optimalCancelButtonWidth()),
        LayoutConstraint::make(cancelButton_.get(), LayoutAttribute::Height, LayoutRelation::Equal, 24.0),
    });
    if (notched) {
        cancelButtonTopConstraint_ = equal(cancelButton_.get(), LayoutAttribute::Top, root, LayoutAttribute::Top, 8.0);
        cancelButtonTopConstraint_->setActive(true);
    } else {
        // Not kept in a field, because the layout pass swaps constraints only on notched devices.
        equal(cancelButton_.get(), LayoutAttribute::Top, root, LayoutAttribute::Top, 25.0)->setActive(true);
    }
}

void QZVPermissionDeniedViewController::viewWillLayoutSubviews() {
    plat::ViewController::viewWillLayoutSubviews();
    // An orientation outside 1 to 4 leaves the constraints from the initial setup, or from the
    // last update, in force.
    if (isNotchedDevice() && futureInterfaceOrinetation_ >= 1 && futureInterfaceOrinetation_ <= 4)
        updateConstraintsiPhoneXForOrientation(futureInterfaceOrinetation_);
}

void QZVPermissionDeniedViewController::updateConstraintsiPhoneXForOrientation(int orientation) {
    // Without a close button nothing is adjusted, and the message keeps its inset too.
    if (hideCancelButton_ || !cancelButton_) return;
    // The old pair is switched off before new ones are made; otherwise two top constraints, such
    // as 8 and -20, would contradict each other.
    if (cancelButtonTopConstraint_) cancelButtonTopConstraint_->setActive(false);
    if (cancelButtonLeadingConstraint_) cancelButtonLeadingConstraint_->setActive(false);
    auto* root = view().get();
    const bool landscape = orientation == 3 || orientation == 4;
    const bool portrait = orientation == 1 || orientation == 2;
    // For any other value the fields still hold the old constraints, and the last two lines switch
    // those back on.
    if (landscape || portrait) {
        // The portrait values, 8 from the top and 0 from the leading edge, equal those of
        // setupCancelButton(), so turning back restores the starting position.
        cancelButtonTopConstraint_ = equal(cancelButton_.get(), LayoutAttribute::Top, root, LayoutAttribute::Top,
                                           landscape ? -20.0 : 8.0);
        cancelButtonLeadingConstraint_ = equal(cancelButton_.get(), LayoutAttribute::Leading, root,
                                               LayoutAttribute::Leading, landscape ? 25.0 : 0.0);
        // Only the number changes here, so this constraint stays active. At -64 the message is
        // inset by 64 points on both sides, so a root 812 wide leaves it 684.
        if (labelTitleLeadingConstraint_) labelTitleLeadingConstraint_->setConstant(landscape ? -64.0 : -20.0);
    }
    if (cancelButtonTopConstraint_) cancelButtonTopConstraint_->setActive(true);
    if (cancelButtonLeadingConstraint_) cancelButtonLeadingConstraint_->setActive(true);
}

double QZVPermissionDeniedViewController::widthOfString(const std::string& text, const plat::Font& font) {
    // Empty text has no width, so the measuring call is skipped.
    if (text.empty()) return 0;
    return plat::GraphicsContext::measureText(text, font.style(plat::Color::white())).size.width;
}

double QZVPermissionDeniedViewController::optimalCancelButtonWidth() const {
    // Before the button exists, a 15-point system font stands in for its title font.
    const plat::Font font = cancelButton_ ? cancelButton_->titleFont() : plat::Font::systemFont(15);
    // Adds 30 points to the measured title: a title 38 points wide gives a button 68 wide.
    return widthOfString(QZVLocalizedString("varnell_close"), font) + 30.0;
}

void QZVPermissionDeniedViewController::highlightBorder() {
    if (appSettingsButton_) appSettingsButton_->layer()->setBorderColor(plat::Color::white(0.5));
}

void QZVPermissionDeniedViewController::unhighlightBorder() {
    if (appSettingsButton_) appSettingsButton_->layer()->setBorderColor(plat::Color::white());
}

void QZVPermissionDeniedViewController::didTapSettings() {
    // The opener is copied under the lock and called after its release. Calling it under the lock
    // would deadlock if it called setURLOpener(), and would block other threads while it ran.
    URLOpener open;
    {
        std::lock_guard<std::mutex> lock(openerMutex());
        open = opener();
    }
    if (open) {
        open(kQZVApplicationOpenSettingsURLString);
    } else {
        qzx::log(qzx::kLogInfo, "func", "line", __LINE__, "Open %s", kQZVApplicationOpenSettingsURLString);
    }
}

void QZVPermissionDeniedViewController::didTapCancel() {
    // The controller does not close itself. When the delegate is a QZVOverlayViewController, the
    // request travels on to the container, which is asked to close the camera.
    if (auto d = delegate()) d->userDidTapCancel();
}
