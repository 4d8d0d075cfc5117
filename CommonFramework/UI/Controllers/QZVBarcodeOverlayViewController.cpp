/*
 * Connects a camera screen's scanning, detection and screen events to two optional decorations and
 * to the application's delegate. create() builds the overlay and registers it for scanning and
 * screen events; viewDidLoad() builds the decorations the settings ask for and adds the detection
 * registration. Scan results and the close event go straight to the weakly held delegate, while
 * detection events hop to the main queue first, where the subviews are looked up and changed.
 */
#include "CommonFramework/UI/Controllers/QZVBarcodeOverlayViewController.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/LayoutConstraint.h"

std::shared_ptr<QZVBarcodeOverlayViewController> QZVBarcodeOverlayViewController::create(
    std::shared_ptr<QZVBarcodeOverlaySettings> settings, std::shared_ptr<QZVRecognizerCollection> collection,
    std::weak_ptr<QZVBarcodeOverlayViewControllerDelegate> delegate) {
    if (!settings) return nullptr;
    auto overlay = std::make_shared<QZVBarcodeOverlayViewController>(std::move(settings), std::move(collection),
                                                                      std::move(delegate));
    // Registration needs a shared_ptr that already owns the object, so it follows make_shared;
    // inside the constructor shared_from_this() would have no owner to share.
    overlay->registerAsDelegate();
    return overlay;
}

// The base gets a copy of the settings pointer, then the member takes the argument itself. Bases
// are initialised before members, so the move cannot empty the pointer before the base has read
// it.
QZVBarcodeOverlayViewController::QZVBarcodeOverlayViewController(
    std::shared_ptr<QZVBarcodeOverlaySettings> settings, std::shared_ptr<QZVRecognizerCollection> collection,
    std::weak_ptr<QZVBarcodeOverlayViewControllerDelegate> delegate)
    : QZVBaseOverlayViewController(settings, std::move(collection)),
      settings_(std::move(settings)),
      delegate_(std::move(delegate)) {}

void QZVBarcodeOverlayViewController::registerAsDelegate() {
    auto self = std::static_pointer_cast<QZVBarcodeOverlayViewController>(shared_from_this());
    setScanningRecognizerRunnerViewControllerDelegate(
        std::static_pointer_cast<QZVScanningRecognizerRunnerViewControllerDelegate>(self));
    setRecognizerRunnerViewControllerDelegate(std::static_pointer_cast<QZVRecognizerRunnerViewControllerDelegate>(self));
}

void QZVBarcodeOverlayViewController::viewDidLoad() {
    QZVBaseOverlayViewController::viewDidLoad();
    if (settings_ && settings_->displayBarcodeDots()) {
        modernDotsSubview_ = QZVDotsResultSubview::create(view()->bounds());
        view()->addSubview(modernDotsSubview_);
    }
    if (settings_ && settings_->displayViewfinder()) {
        viewfinderSubview_ = std::make_shared<QZVModernViewfinderSubview>();
        viewfinderSubview_->setMoveable(settings_->displayViewfinder());
        // The hosting screen hears of the viewfinder's animations when it listens.
        viewfinderSubview_->setDelegate(
            std::dynamic_pointer_cast<QZVSubviewDelegate>(recognizerRunnerViewControllerInstance()));
        view()->addSubview(viewfinderSubview_);
    }
    // Registers the same object as create() does, so an overlay made directly through the public
    // constructor is covered too.
    registerAsDelegate();
    // An existing set of metadata delegates is kept and only its detection entry is replaced
    // below.
    if (!metadataDelegates()) setMetadataDelegates(std::make_shared<QZVRecognizerRunnerViewControllerMetadataDelegates>());
    auto self = std::static_pointer_cast<QZVBarcodeOverlayViewController>(shared_from_this());
    metadataDelegates()->setDetectionRecognizerRunnerViewControllerDelegate(
        std::static_pointer_cast<QZVDetectionRecognizerRunnerViewControllerDelegate>(self));
    // Hands the registration to a runner that is already attached.
    setMetadataDelegates(metadataDelegates());
}

void QZVBarcodeOverlayViewController::viewDidLayoutSubviews() {
    QZVBaseOverlayViewController::viewDidLayoutSubviews();
    // The viewfinder is built without a frame, so it gets its size here, and again at each layout
    // pass.
    if (viewfinderSubview_) {
        const cv::Rect2d b = view()->bounds();
        viewfinderSubview_->setFrame({0, 0, b.width, b.height});
    }
}

void QZVBarcodeOverlayViewController::recognizerRunnerViewControllerDidFinishScanning(
    QZVRecognizerRunnerViewController&, QZVRecognizerResultState state) {
    // lock() keeps the delegate alive for the length of the call; once the application has
    // released it, the result is dropped.
    if (auto d = delegate_.lock()) d->barcodeOverlayViewControllerDidFinishScanning(*this, state);
}

// The mask names the three detection callbacks this class overrides. Keep the two in step when
// adding or removing one.
unsigned QZVBarcodeOverlayViewController::respondsTo() const {
    return kQZVRespondsToDidFinishDetectionWithDisplayableQuad | kQZVRespondsToDidFinishDetectionWithDisplayablePoints |
           kQZVRespondsToDidFailDetection;
}

// The queued job holds a weak reference, so waiting work does not prolong the overlay's life. The
// reference is upgraded when the job runs, and the job does nothing if the overlay is gone by
// then.
void QZVBarcodeOverlayViewController::onMain(std::function<void(QZVBarcodeOverlayViewController&)> work) {
    std::weak_ptr<plat::ViewController> weak = weak_from_this();
    plat::MainQueue::shared().async([weak, work = std::move(work)] {
        if (auto self = std::static_pointer_cast<QZVBarcodeOverlayViewController>(weak.lock())) work(*self);
    });
}

void QZVBarcodeOverlayViewController::recognizerRunnerViewControllerDidFinishDetectionWithDisplayableQuad(
    QZVRecognizerRunnerViewController&, const std::shared_ptr<QZVDisplayableQuadDetection>& quad) {
    // A null detection is ignored and leaves the viewfinder where it was.
    if (!quad) return;
    // The captured shared pointer keeps the detection alive until the job runs, after this call
    // has returned. The subview is tested inside the job, so that check happens on the main queue.
    onMain([quad](QZVBarcodeOverlayViewController& self) {
        if (self.viewfinderSubview_) self.viewfinderSubview_->detectionFinishedWithDisplayableQuad(*quad);
    });
}

void QZVBarcodeOverlayViewController::recognizerRunnerViewControllerDidFinishDetectionWithDisplayablePoints(
    QZVRecognizerRunnerViewController&, const std::shared_ptr<QZVDisplayablePointsDetection>& points) {
    if (!points) return;
    onMain([points](QZVBarcodeOverlayViewController& self) {
        if (self.modernDotsSubview_) self.modernDotsSubview_->detectionFinishedWithDisplayablePoints(*points);
    });
}

void QZVBarcodeOverlayViewController::recognizerRunnerViewControllerDidFailDetection(
    QZVRecognizerRunnerViewController&) {
    // Only the viewfinder is reset; the dots view is not told of a failed detection.
    onMain([](QZVBarcodeOverlayViewController& self) {
        if (self.viewfinderSubview_) self.viewfinderSubview_->resetPositions();
    });
}

void QZVBarcodeOverlayViewController::recognizerRunnerViewControllerDidClose(QZVRecognizerRunnerViewController&) {
    if (auto d = delegate_.lock()) d->barcodeOverlayViewControllerDidTapClose(*this);
}

void QZVBarcodeOverlayViewController::recognizerRunnerViewControllerUnauthorizedCamera(
    QZVRecognizerRunnerViewController&) {
    auto container = recognizerRunnerViewController();
    if (container && container->overlayViewControllerShouldDisplayTorch(*this) && torchButton()) {
        torchButton()->setEnabled(true);
        torchButton()->setAlpha(1.0);
    }
    auto screen = std::make_shared<QZVPermissionDeniedViewController>();
    screen->setHideCancelButton(true);
    // The permission screen reports to this overlay, not to the application's delegate.
    screen->setDelegate(std::static_pointer_cast<QZVOverlayViewController>(shared_from_this()));
    addChildViewController(screen);
    plat::View* root = view().get();
    plat::View* shown = screen->view().get();
    root->addSubview(screen->view());
    shown->setTranslatesAutoresizingMaskIntoConstraints(false);
    using plat::LayoutAttribute;
    const auto same = [&](LayoutAttribute attribute) {
        return plat::LayoutConstraint::make(shown, attribute, plat::LayoutRelation::Equal, root, attribute, 1.0, 0);
    };
    // Each constraint sets one attribute of the screen to 1.0 times the root's plus 0, so over a
    // 320 by 480 root it is 320 by 480 with the same centre. The screen joins the root first
    // because the constraints relate the two views.
    plat::LayoutConstraint::activate({same(LayoutAttribute::CenterX), same(LayoutAttribute::CenterY),
                                      same(LayoutAttribute::Width), same(LayoutAttribute::Height)});
    screen->didMoveToParentViewController(this);
    // The move empties the local pointer, so it has to stay the last use of it.
    permissionDenied_ = std::move(screen);
}
// An error changes nothing on this screen and is not passed on; the application's delegate has no
// call for it.
void QZVBarcodeOverlayViewController::recognizerRunnerViewControllerDidFindError(QZVRecognizerRunnerViewController&,
                                                                                  const plat::Error&) {}
void QZVBarcodeOverlayViewController::recognizerRunnerViewControllerWillPresentHelp(
    QZVRecognizerRunnerViewController&) {}
void QZVBarcodeOverlayViewController::recognizerRunnerViewControllerDidResumeScanning(
    QZVRecognizerRunnerViewController&) {}
void QZVBarcodeOverlayViewController::recognizerRunnerViewControllerDidStopScanning(
    QZVRecognizerRunnerViewController&) {}
