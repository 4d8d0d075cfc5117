/*
 * Captures a document as a high-resolution still, either when scanning finds a valid result or
 * when the user taps the button. An automatic still runs through a second runner with its own copy
 * of the recognizer, and a valid result is then moved over to the caller's recognizer; a manual
 * still skips recognition. Both paths end in the camera button's confirmation, a flash, the
 * delegate calls and a resumed scan. detectionState_ drives the message bubble and the button
 * along the way. Work from runner callbacks goes through the main queue before it touches that
 * state, and a mutex guards the still that is being processed.
 */
#include "CommonFramework/UI/Controllers/QZVDocumentCaptureOverlayViewController.h"

#include <mutex>

#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewController.h"
#include "CommonFramework/UI/QZVLocalizedString.h"
#include "core/runtime/Log.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Font.h"

namespace {

using plat::LayoutAttribute;
using plat::LayoutConstraint;
using plat::LayoutRelation;

}  // namespace

// ---- construction ---------------------------------------------------------------------

std::shared_ptr<QZVDocumentCaptureOverlayViewController> QZVDocumentCaptureOverlayViewController::create(
    std::shared_ptr<QZVDocumentCaptureOverlaySettings> settings,
    std::shared_ptr<QZVDocumentCaptureRecognizer> recognizer,
    std::weak_ptr<QZVDocumentCaptureOverlayViewControllerDelegate> delegate) {
    // Creation takes two steps because the delegate registration needs shared_from_this(), which
    // does not work inside a constructor. The result is null for null arguments, and also when the
    // recognizer's copy is not a QZVDocumentCaptureRecognizer.
    if (!settings || !recognizer) return nullptr;
    auto overlay = std::make_shared<QZVDocumentCaptureOverlayViewController>(std::move(settings), std::move(recognizer),
                                                                              std::move(delegate));
    if (!overlay->copy_) return nullptr;
    overlay->registerAsDelegate();
    return overlay;
}

// The base class is initialised first and takes its own copy of the settings, and only then are
// the arguments moved into the members. This class therefore holds the caller's settings object,
// and colours changed on it before the view loads still count.
QZVDocumentCaptureOverlayViewController::QZVDocumentCaptureOverlayViewController(
    std::shared_ptr<QZVDocumentCaptureOverlaySettings> settings,
    std::shared_ptr<QZVDocumentCaptureRecognizer> recognizer,
    std::weak_ptr<QZVDocumentCaptureOverlayViewControllerDelegate> delegate)
    : QZVBaseOverlayViewController(settings, std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer})),
      settings_(std::move(settings)),
      delegate_(std::move(delegate)),
      recognizer_(std::move(recognizer)) {
    if (!recognizer_) return;
    // The still runner gets a recognizer of its own, so that reading a still does not disturb the
    // one the camera frames use.
    copy_ = std::dynamic_pointer_cast<QZVDocumentCaptureRecognizer>(recognizer_->copy());
    if (!copy_) return;
    // Set on the copy only; the caller's recognizer keeps its own minimum scale.
    copy_->setMinDocumentScale(kStillMinDocumentScale);
    // 0 is none of the states with an effect. It makes the first setDetectionState(1) a real
    // change instead of a repeat that returns early.
    detectionState_ = 0;
    didTakeManualHighResPicture_ = false;
    stillRunner_ = QZVRecognizerRunner::create(std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{copy_}));
}

QZVDocumentCaptureOverlayViewController::~QZVDocumentCaptureOverlayViewController() {
    // The permission screen can be held elsewhere and outlive the overlay, so it is told to stop
    // reporting here.
    if (permissionScreen_) permissionScreen_->setDelegate({});
}

// Works only while a shared_ptr owns the overlay; shared_from_this() throws otherwise, so neither
// the constructor nor the destructor may call it.
std::shared_ptr<QZVDocumentCaptureOverlayViewController> QZVDocumentCaptureOverlayViewController::self() {
    return std::static_pointer_cast<QZVDocumentCaptureOverlayViewController>(shared_from_this());
}

// Runs in create() and again in viewDidLoad(), which also covers an overlay made directly with its
// constructor. Repeating it sets the same pointers again. An existing metadata delegates object is
// kept, and only its detection entry is replaced.
void QZVDocumentCaptureOverlayViewController::registerAsDelegate() {
    auto me = self();
    setScanningRecognizerRunnerViewControllerDelegate(
        std::static_pointer_cast<QZVScanningRecognizerRunnerViewControllerDelegate>(me));
    setRecognizerRunnerViewControllerDelegate(std::static_pointer_cast<QZVRecognizerRunnerViewControllerDelegate>(me));
    if (!metadataDelegates()) setMetadataDelegates(std::make_shared<QZVRecognizerRunnerViewControllerMetadataDelegates>());
    metadataDelegates()->setDetectionRecognizerRunnerViewControllerDelegate(
        std::static_pointer_cast<QZVDetectionRecognizerRunnerViewControllerDelegate>(me));
    // Hands the registration to a runner that is already attached.
    setMetadataDelegates(metadataDelegates());
    if (stillRunner_) {
        stillRunner_->setScanningRecognizerRunnerDelegate(std::static_pointer_cast<QZVScanningRecognizerRunnerDelegate>(me));
        stillRunner_->setImageProcessingRecognizerRunnerDelegate(
            std::static_pointer_cast<QZVImageProcessingRecognizerRunnerDelegate>(me));
    }
}

// Queues the work even when already called on the main thread, so the lines after a call run
// before the work does. Work for an overlay that has gone by then is dropped.
void QZVDocumentCaptureOverlayViewController::onMain(
    std::function<void(QZVDocumentCaptureOverlayViewController&)> work) {
    std::weak_ptr<plat::ViewController> weak = weak_from_this();
    plat::MainQueue::shared().async([weak, work = std::move(work)] {
        if (auto me = std::static_pointer_cast<QZVDocumentCaptureOverlayViewController>(weak.lock())) work(*me);
    });
}

// ---- view --------------------------------------------------------------------------------

void QZVDocumentCaptureOverlayViewController::viewDidLoad() {
    QZVBaseOverlayViewController::viewDidLoad();
    plat::View& root = *view();

    // The outline is added after the base's content view, and the bubble and the camera button
    // after the outline, so those two lie above it.
    subview_ = std::make_shared<QZVDocumentCaptureSubview>();
    subview_->name = "outline";
    subview_->setBackgroundColor(settings_->backgroundColor());
    subview_->setBorderColor(settings_->borderColor());
    subview_->setAlphaOpacity(settings_->alphaOpacity());
    // The outline reports to the containing screen. If there is none, or it is not a
    // QZVSubviewDelegate, the delegate is null, so the overlay should be attached before its view
    // loads.
    subview_->setDelegate(std::dynamic_pointer_cast<QZVSubviewDelegate>(recognizerRunnerViewControllerInstance()));
    root.addSubview(subview_);
    pinToEdges(*subview_, root);

    messageContainerView_ = plat::View::create();
    messageContainerView_->name = "message";
    messageContainerView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    messageContainerView_->setBackgroundColor(plat::Color::white(1.0, kMessageAlpha));
    messageContainerView_->layer()->setCornerRadius(kMessageCornerRadius);
    messageContainerView_->setClipsToBounds(true);
    root.addSubview(messageContainerView_);
    plat::View* bubble = messageContainerView_.get();
    // The bubble has no width or height of its own: the label inside it sets the size. Because it
    // is centred, the minimum leading margin limits the trailing side as well.
    LayoutConstraint::activate(
        {equalConstraint(bubble, LayoutAttribute::CenterX, &root, LayoutAttribute::CenterX),
         equalConstraint(bubble, LayoutAttribute::CenterY, &root, LayoutAttribute::CenterY),
         LayoutConstraint::make(bubble, LayoutAttribute::Leading, LayoutRelation::GreaterThanOrEqual, &root,
                                LayoutAttribute::Leading, 1.0, kMessageMinimumMargin)});

    messageLabel_ = plat::Label::create();
    messageLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    messageLabel_->setTextColor(plat::Color::black());
    messageLabel_->setFont(plat::Font::systemFont(kMessageFontSize));
    // Zero lines means no limit, which lets a long translation wrap.
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setTextAlignment(paragraphStyle_.alignment);
    messageLabel_->setLineSpacing(paragraphStyle_.lineSpacing);
    bubble->addSubview(messageLabel_);
    plat::View* label = messageLabel_.get();
    LayoutConstraint::activate({equalConstraint(label, LayoutAttribute::Top, bubble, LayoutAttribute::Top, kMessageInsetY),
                                equalConstraint(label, LayoutAttribute::Bottom, bubble, LayoutAttribute::Bottom, -kMessageInsetY),
                                equalConstraint(label, LayoutAttribute::Leading, bubble, LayoutAttribute::Leading, kMessageInsetX),
                                equalConstraint(label, LayoutAttribute::Trailing, bubble, LayoutAttribute::Trailing,
                                      -kMessageInsetX)});

    // The empty frame is only a start; the constraints below give the button its size and place.
    takePictureButton_ = std::make_shared<QZVDocumentCaptureCameraButton>(cv::Rect2d(0, 0, 0, 0));
    takePictureButton_->name = "take picture";
    takePictureButton_->setDelegate(std::static_pointer_cast<QZVDocumentCaptureCameraButtonDelegate>(self()));
    std::weak_ptr<plat::ViewController> weak = weak_from_this();
    // Held weakly, since the overlay owns the button and a strong pointer would keep both alive.
    takePictureButton_->addTarget(
        [weak](plat::Control&) {
            if (auto me = std::static_pointer_cast<QZVDocumentCaptureOverlayViewController>(weak.lock()))
                me->takePictureButtonPressed();
        },
        plat::ControlEventTouchUpInside);
    takePictureButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(takePictureButton_);
    plat::View* button = takePictureButton_.get();
    LayoutConstraint::activate(
        {LayoutConstraint::make(button, LayoutAttribute::Width, LayoutRelation::Equal, kTakePictureButtonSize),
         LayoutConstraint::make(button, LayoutAttribute::Height, LayoutRelation::Equal, kTakePictureButtonSize),
         equalConstraint(button, LayoutAttribute::CenterX, &root, LayoutAttribute::CenterX),
         equalConstraint(button, LayoutAttribute::Bottom, &root, LayoutAttribute::Bottom, -kTakePictureButtonBottom)});

    registerAsDelegate();
}

void QZVDocumentCaptureOverlayViewController::viewDidAppear(bool animated) {
    QZVBaseOverlayViewController::viewDidAppear(animated);
    if (messageContainerView_) messageContainerView_->setHidden(true);
    // Coming from another state, this shows the searching text again. If the state is already 1,
    // the setter returns at once and the bubble stays hidden.
    setDetectionState(1);
}

void QZVDocumentCaptureOverlayViewController::viewDidLayoutSubviews() {
    QZVBaseOverlayViewController::viewDidLayoutSubviews();
    // The message wraps within the bubble's widest extent.
    if (!messageLabel_) return;
    // The margin outside the bubble and the inset inside it are both taken off on the left and on
    // the right.
    const double width = view()->bounds().width - 2 * (kMessageMinimumMargin + kMessageInsetX);
    // Only a changed width asks for another layout pass. Without the comparison each pass would
    // request the next one without end. The check for a positive width skips passes made before
    // the view has a usable size.
    if (width > 0 && width != messageLabel_->preferredMaxLayoutWidth()) {
        messageLabel_->setPreferredMaxLayoutWidth(width);
        view()->setNeedsLayout();
    }
}

// Needs the bubble and the label, so it may run only after viewDidLoad() has made them.
void QZVDocumentCaptureOverlayViewController::showMessage(const char* key) {
    messageContainerView_->setHidden(false);
    messageLabel_->setText(QZVLocalizedString(key));
}

// Stores the new state first and then shows it, so before the view has loaded only the number
// changes. A repeated state returns early, and the bubble and the button are not touched again on
// each camera frame.
void QZVDocumentCaptureOverlayViewController::setDetectionState(uint64_t state) {
    if (state == detectionState_) return;
    detectionState_ = state;
    // The camera button is made last in viewDidLoad(), so once it exists the outline, the bubble
    // and the label exist too.
    if (!isViewLoaded() || !takePictureButton_) return;
    auto& button = *takePictureButton_;
    switch (state) {
        // Starts a new round: touches work again after a tap had blocked them, the last still is
        // dropped and the outline goes back to its resting place.
        case 1:
            showMessage("qzx_action_searching_document");
            button.setUserInteractionEnabled(true);
            button.setCameraButtonMode(1);
            button.setCameraButtonMode(2);
            highResolutionImage_.reset();
            subview_->resetPositions();
            break;
        // A document is in view. The button is disabled here, and states 4 and 6 or
        // recoverFromMissingStill() enable it again.
        case 2:
            showMessage("qzx_action_hold_steady");
            button.setEnabled(false);
            break;
        // The automatic still has been processed; the text stays up while the button confirms.
        case 3:
            showMessage("qzx_action_hold_steady");
            button.setCameraButtonMode(3);
            break;
        // A manual still has arrived. It gets the same button mode as an automatic one, but with
        // no text.
        case 4:
            messageContainerView_->setHidden(true);
            button.setCameraButtonMode(3);
            button.setEnabled(true);
            break;
        case 5: messageContainerView_->setHidden(true); break;
        // Detection failed. The bubble shows only while the button is in mode 2, and it keeps the
        // text it had, since no new one is set.
        case 6:
            messageContainerView_->setHidden(button.cameraButtonMode() != 2);
            button.setEnabled(true);
            break;
        case 7: showMessage("qzx_dravik_camera_high"); break;
        default: break;
    }
    // Applies the new size now, as a changed text also changes the width and height of the bubble.
    messageContainerView_->layoutIfNeeded();
}

// Remembers the state before the change even when nothing changes: after recording 2 twice, the
// previous state is 2 as well.
void QZVDocumentCaptureOverlayViewController::record(uint64_t state) {
    previousDetectionState_ = detectionState_;
    setDetectionState(state);
}

void QZVDocumentCaptureOverlayViewController::showScreenshotEffect(std::function<void(bool)> completion) {
    plat::View& root = *view();
    auto flash = plat::View::create();
    flash->name = "flash";
    flash->setBackgroundColor(plat::Color::white());
    root.addSubview(flash);
    pinToEdges(*flash, root);
    // The flash has to be laid out at full size and be opaque before the animation starts, so that
    // only its alpha is animated. The closures keep the view alive until it is removed.
    root.layoutIfNeeded();
    flash->setAlpha(1.0);
    plat::View::animate(
        kFlashSeconds, [flash] { flash->setAlpha(0.0); },
        [flash, completion = std::move(completion)](bool finished) {
            flash->removeFromSuperview();
            if (completion) completion(finished);
        });
}

// ---- capture -----------------------------------------------------------------------------

void QZVDocumentCaptureOverlayViewController::recognizerRunnerViewControllerDidFinishScanning(
    QZVRecognizerRunnerViewController& runner, QZVRecognizerResultState state) {
    // Other states keep the scan going. For a valid one the scan is paused before the capture, so
    // that further frames do not start a second capture while the still is on its way.
    if (state != QZVRecognizerResultStateValid) return;
    runner.pauseScanning();
    // The still is read the way the screen shows the camera: a portrait
    // screen turns the camera's landscape pictures a quarter, a landscape
    // one shows them as they are.
    const auto manager = runner.cameraManager();
    // Read now and carried into the callback by value, so the still gets the orientation that held
    // when the capture was requested. Without a camera manager the fixed default is used.
    const int orientation = manager ? manager->imageOrientation() : kStillOrientation;
    std::weak_ptr<plat::ViewController> weak = weak_from_this();
    runner.captureHighResImage([weak, orientation](std::shared_ptr<QZVImage> still) {
        auto me = std::static_pointer_cast<QZVDocumentCaptureOverlayViewController>(weak.lock());
        if (!me) return;
        if (!still) {
            // Passing true starts the recognition over, since the valid result that led here could
            // not be turned into a capture.
            me->onMain([](QZVDocumentCaptureOverlayViewController& overlay) { overlay.recoverFromMissingStill(true); });
            return;
        }
        me->automaticStillArrived(still, orientation);
    });
}

// Wraps the arrived picture in a new image and sets the orientation on that one. A picture that
// cannot be wrapped is handled like a still that never came.
void QZVDocumentCaptureOverlayViewController::automaticStillArrived(const std::shared_ptr<QZVImage>& arrived,
                                                                    int orientation) {
    std::shared_ptr<QZVImage> still = QZVImage::imageWithUIImage(arrived->image());
    if (!still) {
        onMain([](QZVDocumentCaptureOverlayViewController& overlay) { overlay.recoverFromMissingStill(true); });
        return;
    }
    still->setOrientation(orientation);
    {
        // The still must be stored before processImage() is called, because the finishing callback
        // compares its image with this one and may run on another thread.
        std::lock_guard<std::mutex> lock(stillMutex_);
        pendingStill_ = still;
    }
    // Cleared for each still, so that one without any result is reported as empty and not with the
    // state of the previous capture.
    stillState_ = QZVRecognizerResultStateEmpty;
    // The capture is reported once the still runner has finished with it.
    stillRunner_->processImage(still);
}

// Has to come before the callback for the processed image, which reads the state stored here. Only
// a valid result is moved to the caller's recognizer; otherwise that one keeps what it had.
void QZVDocumentCaptureOverlayViewController::recognizerRunnerDidFinishScanningWithState(
    QZVRecognizerRunner&, QZVRecognizerResultState state) {
    stillState_ = state;
    if (state == QZVRecognizerResultStateValid) recognizer_->consumeResultFrom(*copy_);
}

void QZVDocumentCaptureOverlayViewController::recognizerRunnerDidFinishProcessingImage(
    QZVRecognizerRunner&, const std::shared_ptr<QZVImage>& image) {
    {
        std::lock_guard<std::mutex> lock(stillMutex_);
        // Accepts just the still that was handed over, compared by pointer. The null test is
        // needed because an empty pendingStill_ would equal a null image. Resetting it afterwards
        // makes a second report of the same still go unnoticed.
        if (!image || image != pendingStill_) return;
        pendingStill_.reset();
    }
    // Read before the work is queued, so a later still cannot change the state that belongs to
    // this one.
    const auto state = static_cast<QZVRecognizerResultState>(stillState_.load());
    onMain([image, state](QZVDocumentCaptureOverlayViewController& overlay) {
        // Both values are stored before the state changes, because the confirmation that follows
        // reads them.
        overlay.highResolutionImage_ = image;
        overlay.capturedState_ = state;
        overlay.record(3);
    });
}

void QZVDocumentCaptureOverlayViewController::takePictureButtonPressed() {
    auto runner = std::dynamic_pointer_cast<QZVRecognizerRunnerViewController>(recognizerRunnerViewController());
    if (!runner || !takePictureButton_) return;
    // Blocks a second tap while the capture runs. State 1 or recoverFromMissingStill() lets
    // touches through again.
    takePictureButton_->setUserInteractionEnabled(false);
    runner->pauseScanning();  // queued on the frame processing queue
    std::weak_ptr<plat::ViewController> weak = weak_from_this();
    runner->captureHighResImage([weak](std::shared_ptr<QZVImage> still) {
        // Everything after the capture runs on the main queue, including the failure path, because
        // it changes views and state.
        plat::MainQueue::shared().async([weak, still] {
            auto me = std::static_pointer_cast<QZVDocumentCaptureOverlayViewController>(weak.lock());
            if (!me) return;
            std::shared_ptr<QZVImage> image = still ? QZVImage::imageWithUIImage(still->image()) : nullptr;
            if (!image) {
                // Passing false resumes without a reset, so a failed tap does not throw away what
                // the scan has gathered so far.
                me->recoverFromMissingStill(false);
                return;
            }
            me->highResolutionImage_ = image;
            // Makes the confirmation report this still as uncertain, as no recognizer has read it.
            me->didTakeManualHighResPicture_ = true;
            me->record(4);
        });
    });
}

// Brings the overlay back to searching after a capture without a usable picture. The button is
// restored by hand at the end, because record(1) does nothing to it when the state is already 1,
// and state 1 does not set the enabled flag in any case.
void QZVDocumentCaptureOverlayViewController::recoverFromMissingStill(bool reset) {
    if (auto runner = std::dynamic_pointer_cast<QZVRecognizerRunnerViewController>(recognizerRunnerViewController()))
        runner->resumeScanningAndResetState(reset);
    record(1);
    if (takePictureButton_) {
        takePictureButton_->setUserInteractionEnabled(true);
        takePictureButton_->setEnabled(true);
    }
}

// Shows the flash first and reports the capture only once it has completed. The overlay is held
// weakly in between, since it can be closed while the flash fades.
void QZVDocumentCaptureOverlayViewController::documentCaptureCameraButtonDidFinishConfirming(
    QZVDocumentCaptureCameraButton&) {
    onMain([](QZVDocumentCaptureOverlayViewController& overlay) {
        overlay.record(5);
        std::weak_ptr<plat::ViewController> weak = overlay.weak_from_this();
        overlay.showScreenshotEffect([weak](bool finished) {
            auto me = std::static_pointer_cast<QZVDocumentCaptureOverlayViewController>(weak.lock());
            if (!me || !finished) return;
            const bool manual = me->didTakeManualHighResPicture_;
            // An automatic still with a valid result gives two delegate calls, both with the valid
            // state. A manual one gives a single call with the uncertain state, because no
            // recognition ran on it.
            const QZVRecognizerResultState state = manual ? QZVRecognizerResultStateUncertain : me->capturedState_;
            // The delegate is told before scanning resumes: the reset starts the recognition over,
            // and the return to state 1 drops the still.
            if (auto d = me->delegate()) {
                d->documentCaptureOverlayViewControllerDidCaptureHighResolutionImage(*me, me->highResolutionImage_,
                                                                                     state);
                if (!manual) d->documentCaptureOverlayViewControllerDidFinishScanning(*me, state);
            }
            if (auto runner =
                    std::dynamic_pointer_cast<QZVRecognizerRunnerViewController>(me->recognizerRunnerViewController()))
                runner->resumeScanningAndResetState(true);
            // Cleared last, so that the next automatic capture is not reported as a manual one.
            me->didTakeManualHighResPicture_ = false;
        });
    });
}

// ---- detection and screen events ------------------------------------------------------

unsigned QZVDocumentCaptureOverlayViewController::respondsTo() const {
    // Claims two detection callbacks as a bit mask; both of them are implemented below.
    return kQZVRespondsToDidFinishDetectionWithDisplayableQuad | kQZVRespondsToDidFailDetection;
}

void QZVDocumentCaptureOverlayViewController::recognizerRunnerViewControllerDidFinishDetectionWithDisplayableQuad(
    QZVRecognizerRunnerViewController&, const std::shared_ptr<QZVDisplayableQuadDetection>& quad) {
    if (!quad) return;
    onMain([quad](QZVDocumentCaptureOverlayViewController& overlay) {
        // Starts from the present state, so a status without a case keeps it. A success while
        // searching records 2 with 1 as the previous state.
        uint64_t next = overlay.detectionState_;
        switch (quad->detectionStatus()) {
            case kQZVDetectionStatusCameraTooHigh: next = 7; break;
            case kQZVDetectionStatusSuccess: next = 2; break;
            case kQZVDetectionStatusFail: next = 6; break;
            default: break;
        }
        overlay.record(next);
        // The outline follows each detection, even when the state stays the same.
        if (overlay.subview_) overlay.subview_->detectionFinishedWithDisplayableQuad(*quad);
    });
}

void QZVDocumentCaptureOverlayViewController::recognizerRunnerViewControllerDidFailDetection(
    QZVRecognizerRunnerViewController&) {
    onMain([](QZVDocumentCaptureOverlayViewController& overlay) {
        // The closure holds the outline itself, so the animation does not depend on the overlay
        // staying alive.
        if (auto subview = overlay.subview_)
            plat::View::animate(kOutlineResetSeconds, [subview] { subview->resetPositions(); });
        overlay.record(6);
    });
}

// Returns to searching when the scan resumes, for example after a reported capture. It uses the
// setter and not record(), so previousDetectionState_ keeps its value.
void QZVDocumentCaptureOverlayViewController::recognizerRunnerViewControllerDidResumeScanning(
    QZVRecognizerRunnerViewController&) {
    onMain([](QZVDocumentCaptureOverlayViewController& overlay) {
        if (overlay.detectionState_ != 1) overlay.setDetectionState(1);
    });
}

// Runs directly and not through the main queue, so the delegate hears of it before this call
// returns.
void QZVDocumentCaptureOverlayViewController::recognizerRunnerViewControllerDidClose(QZVRecognizerRunnerViewController&) {
    if (auto d = delegate()) d->documentCaptureOverlayViewControllerDidTapClose(*this);
}

void QZVDocumentCaptureOverlayViewController::recognizerRunnerViewControllerUnauthorizedCamera(
    QZVRecognizerRunnerViewController&) {
    auto container = recognizerRunnerViewController();
    if (container && torchButton() && container->overlayViewControllerShouldDisplayTorch(*this)) {
        torchButton()->setEnabled(true);
        torchButton()->setAlpha(1.0);
    }
    qzx::log(qzx::kLogError, "func", "line", 463,
             "Handle unauthorized camera in overlay! To disable our default screen, do not call "
             "cameraViewControllerUnauthorizedCamera: on superclass.");
    if (permissionScreen_) return;  // already shown
    permissionScreen_ = std::make_shared<QZVPermissionDeniedViewController>();
    permissionScreen_->setHideCancelButton(true);
    permissionScreen_->setDelegate(std::static_pointer_cast<QZVPermissionDeniedDelegate>(self()));
    // The child is added before its view enters the tree, and didMoveToParentViewController()
    // follows at the end, which is the order the platform expects for child controllers. Its view
    // goes in last and is as large as the root, so it covers the overlay's other views.
    addChildViewController(permissionScreen_);
    plat::View& root = *view();
    plat::View& screen = *permissionScreen_->view();
    root.addSubview(permissionScreen_->view());
    screen.setTranslatesAutoresizingMaskIntoConstraints(false);
    LayoutConstraint::activate({equalConstraint(&screen, LayoutAttribute::CenterX, &root, LayoutAttribute::CenterX),
                                equalConstraint(&screen, LayoutAttribute::CenterY, &root, LayoutAttribute::CenterY),
                                equalConstraint(&screen, LayoutAttribute::Width, &root, LayoutAttribute::Width),
                                equalConstraint(&screen, LayoutAttribute::Height, &root, LayoutAttribute::Height)});
    permissionScreen_->didMoveToParentViewController(this);
}

// These three events change nothing here: the state moves with the resume, detection and capture
// callbacks.
void QZVDocumentCaptureOverlayViewController::recognizerRunnerViewControllerDidFindError(
    QZVRecognizerRunnerViewController&, const plat::Error&) {}
void QZVDocumentCaptureOverlayViewController::recognizerRunnerViewControllerWillPresentHelp(
    QZVRecognizerRunnerViewController&) {}
void QZVDocumentCaptureOverlayViewController::recognizerRunnerViewControllerDidStopScanning(
    QZVRecognizerRunnerViewController&) {}
