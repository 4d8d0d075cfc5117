/*
 * Leads the user through a list of elements, reading one value at a time from the camera. Each
 * element's parser gets its own recognizers and scanning region. Accepted text arrives on the
 * processing queue, crosses to the main queue and fills a card the user can edit or confirm. The
 * title strip drives every later step: tapping Next or Skip moves the strip, and its selection
 * callbacks swap recognizers, flags and region. Current index, move counter and edit state belong
 * to the main thread, while the parser being read is shared between queues under a mutex.
 */
#include "CommonFramework/UI/Controllers/QZVFieldByFieldOverlayViewController.h"

#include <algorithm>

#include "CommonFramework/API/Recognizers/QZVParserGroupProcessor.h"
#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/UI/Categories/QZVImageUtils.h"
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewController.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"

using plat::LayoutAttribute;
using plat::LayoutRelation;

// ---- construction ---------------------------------------------------------------------

std::shared_ptr<QZVFieldByFieldOverlayViewController> QZVFieldByFieldOverlayViewController::create(
    std::shared_ptr<QZVFieldByFieldOverlaySettings> settings,
    std::weak_ptr<QZVFieldByFieldOverlayViewControllerDelegate> delegate) {
    // An overlay without elements is refused here because the rest of the code takes
    // scanElements_.front() and scanElements_[currentElementIndex_] without checking for an empty
    // list.
    if (!settings || !settings->scanElements() || settings->scanElements()->empty()) {
        throw QZVException(kQZVInvalidArgumentException, kNoElementsReason);
    }
    std::shared_ptr<QZVFieldByFieldOverlayViewController> overlay(
        new QZVFieldByFieldOverlayViewController(std::move(settings), std::move(delegate)));
    // The first element's recognizers become the overlay's collection, which
    // the runner takes over when it is made. The frame grabber's delegate is
    // the overlay itself, so this waits until it is shared.
    overlay->useRecognizersOf(*overlay->scanElements_.front());
    // The button actions hold a weak reference to the overlay, which exists only once a shared
    // pointer owns it, so they are wired here and not in the constructor.
    overlay->addButtonActions();
    return overlay;
}

// The list of elements is copied, so currentElementIndex_ stays valid if the application later
// changes the list in its settings. The collection handed to the base class starts empty and is
// filled by useRecognizersOf in create. The settings must be non-null and hold elements, which
// create has checked before it gets here.
QZVFieldByFieldOverlayViewController::QZVFieldByFieldOverlayViewController(
    std::shared_ptr<QZVFieldByFieldOverlaySettings> settings,
    std::weak_ptr<QZVFieldByFieldOverlayViewControllerDelegate> delegate)
    : QZVOverlayViewController(std::make_shared<QZVRecognizerCollection>(), settings->cameraSettings()),
      delegate_(std::move(delegate)),
      scanElements_(*settings->scanElements()),
      scanResultViewColor_(settings->scanResultViewColor()),
      settings_(std::move(settings)) {
    // A negative threshold would never accept anything: it counts as 0.
    scanHistory_ = std::make_shared<QZVScanResultHistory>(
        static_cast<uint64_t>(std::max<int64_t>(0, settings_->consecutiveScanThreshold())));
    // This must be set before create calls useRecognizersOf, because
    // setupCollectionWithScanElement reads it to decide whether the recognizer is wrapped in a
    // success frame grabber.
    outputSuccessfulImages_ = settings_->outputSuccessfulImages();
    showOcrDots_ = settings_->showOcrDots();
    initUI();
    // With a single element there is nothing to skip to, so Skip starts hidden. Two or more
    // elements show it until a value has been accepted.
    buttonSkip_->setHidden(scanElements_.size() < 2);
    buttonNext_->setHidden(true);
    labelNextButton_->setHidden(true);
}

QZVFieldByFieldOverlayViewController::~QZVFieldByFieldOverlayViewController() {
    // The notification centre outlives the overlay, so each registration is undone here by its
    // token. Any new observer must put its token into observers_ to be covered.
    for (const auto token : observers_) plat::NotificationCenter::defaultCenter().removeObserver(token);
}

// Needs a shared pointer that already owns the overlay, so it must not be called from the
// constructor. Queued work and observers capture this weak reference, which keeps them from
// prolonging the overlay's life or using it after it has gone.
std::weak_ptr<QZVFieldByFieldOverlayViewController> QZVFieldByFieldOverlayViewController::weakSelf() {
    return std::static_pointer_cast<QZVFieldByFieldOverlayViewController>(shared_from_this());
}

// A delegate that has gone away counts as one that implements no optional method. The answer is a
// snapshot: the help button's layout uses the one taken when the view loads, the frame grabber the
// one taken each time recognizers are built.
unsigned QZVFieldByFieldOverlayViewController::delegateMethods() const {
    auto delegate = delegate_.lock();
    return delegate ? delegate->respondsTo() : 0;
}

// Starts a new history, so matching reads collected so far are forgotten and the current value has
// to build up its count again. Unlike the constructor, it takes an unsigned threshold and needs no
// clamp.
void QZVFieldByFieldOverlayViewController::setConsecutiveScanThreshold(uint64_t threshold) {
    scanHistory_ = std::make_shared<QZVScanResultHistory>(threshold);
}

void QZVFieldByFieldOverlayViewController::addButtonActions() {
    auto weak = weakSelf();
    // The weak reference is locked at the moment of the tap, so a button that is still alive after
    // the overlay does nothing.
    auto wire = [weak](plat::Button& button, void (QZVFieldByFieldOverlayViewController::*action)()) {
        button.addTarget(
            [weak, action](plat::Control&) {
                if (auto self = weak.lock()) (self.get()->*action)();
            },
            plat::ControlEventTouchUpInside);
    };
    wire(*buttonClose_, &QZVFieldByFieldOverlayViewController::didPressClose);
    wire(*buttonHelp_, &QZVFieldByFieldOverlayViewController::didPressHelp);
    wire(*buttonLight_, &QZVFieldByFieldOverlayViewController::didPressLight);
    wire(*buttonNext_, &QZVFieldByFieldOverlayViewController::didTapNext);
    // Skip runs the same action as Next. The difference lies in the card: when nothing was
    // accepted its text field is normally empty, and that empty text becomes the element's value.
    wire(*buttonSkip_, &QZVFieldByFieldOverlayViewController::didTapNext);
}

void QZVFieldByFieldOverlayViewController::setButtonImage(plat::Button& button, const char* name, unsigned state) {
    // An image the application set before the view loaded is kept.
    if (!button.ownImage(state)) button.setImage(QZVImageUtils::qzx_pngImageInFrameworkBundleNamed(name), state);
}

void QZVFieldByFieldOverlayViewController::initUI() {
    for (auto* button : {&buttonClose_, &buttonHelp_, &buttonLight_, &buttonNext_, &buttonSkip_}) {
        *button = plat::Button::create();
        (*button)->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    buttonNext_->setEnabled(false);
    buttonNext_->setHidden(true);

    labelTooltip_ = plat::Label::create();
    labelTooltip_->setTranslatesAutoresizingMaskIntoConstraints(false);
    labelTooltip_->setFont(plat::Font::systemFont(kTooltipFontSize));
    labelTooltip_->setTextColor(plat::Color::white());
    labelTooltip_->setTextAlignment(plat::TextAlignment::Center);
    labelTooltip_->setText("");

    labelNextButton_ = plat::Label::create();
    labelNextButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    labelNextButton_->setFont(plat::Font::systemFont(kNextCaptionFontSize));
    labelNextButton_->setTextColor(plat::Color::white());
    labelNextButton_->setTextAlignment(plat::TextAlignment::Center);
    labelNextButton_->setText(settings_->nextButtonDescriptionText());

    // The card starts hidden, transparent and deaf to touches. showResultView enables touches once
    // its animation has completed, so the text cannot be edited while the card is still moving.
    scanResultView_ = QZVScanResultView::allocFromNibName(kScanResultViewNibName);
    scanResultView_->setHidden(true);
    scanResultView_->setAlpha(0);
    if (scanResultViewColor_) scanResultView_->setBackgroundColor(*scanResultViewColor_);
    scanResultView_->setUserInteractionEnabled(false);
}

// ---- recognizers ------------------------------------------------------------------------

std::shared_ptr<QZVRecognizerCollection> QZVFieldByFieldOverlayViewController::setupCollectionWithScanElement(
    const QZVScanElement& element) {
    // Each element gets a group of its own with a single parser, so the recognizer looks for
    // nothing but the current field.
    auto group = QZVParserGroupProcessor::create({element.parser()});
    recognizer_ = QZVFennoraRecognizer::create({group});
    QZVRecognizerList list;
    // Both grabbers are cleared before the choice is made, so that a grabber wrapping the previous
    // element's recognizer cannot stay behind in the member.
    successFrameGrabber_.reset();
    if (outputSuccessfulImages_) {
        // The grabber wraps the recognizer and takes its place in the list. Adding both would put
        // the same recognizer into the collection twice.
        successFrameGrabber_ = QZVSuccessFrameGrabberRecognizer::create(recognizer_);
        list.push_back(successFrameGrabber_);
    } else {
        list.push_back(recognizer_);
    }
    frameGrabber_.reset();
    // Passing on camera frames is set up only for a delegate that asks for them. The question is
    // put again for every element, so a delegate that appears or leaves takes effect at the next
    // change of element.
    if (delegateMethods() & kQZVFieldByFieldRespondsToDidOutputCurrentImage) {
        frameGrabber_ = QZVFrameGrabberRecognizer::create(
            std::static_pointer_cast<QZVFieldByFieldOverlayViewController>(shared_from_this()));
        list.push_back(frameGrabber_);
    }
    return std::make_shared<QZVRecognizerCollection>(std::move(list));
}

// Runs once from create for the first element and again from pivotViewDidSelectIndex when the
// strip comes to rest. The runner must be reconfigured before the work below is queued: in the
// other order, a frame still read by the old recognizers could be taken for a result of the new
// parser.
void QZVFieldByFieldOverlayViewController::useRecognizersOf(const QZVScanElement& element) {
    reconfigureRecognizers(setupCollectionWithScanElement(element));
    // The runner moves its reconfiguration onto the processing queue; the
    // parser that results are read from follows right after it there.
    auto weak = weakSelf();
    auto parser = element.parser();
    // The grabber is captured by value because the member may already belong to a later element
    // when the queued work runs. Parser and grabber are then replaced under one lock, so a reader
    // gets a matching pair.
    auto grabber = successFrameGrabber_;
    QZVCoordinator::frameProcessingQueue().async([weak, parser, grabber] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard<std::mutex> lock(self->runningMutex_);
        self->runningParser_ = parser;
        self->runningSuccessFrameGrabber_ = grabber;
    });
}

// ---- view --------------------------------------------------------------------------------

plat::ConstraintRef QZVFieldByFieldOverlayViewController::constrain(
    const plat::ViewRef& first, LayoutAttribute firstAttribute, const plat::ViewRef& second,
    LayoutAttribute secondAttribute, double multiplier, double constant, LayoutRelation relation) {
    // The constraint is added to the overlay's root view, so both views must already be inside it.
    // That is why each view below is added to its parent before it is constrained.
    auto constraint = plat::LayoutConstraint::make(first.get(), firstAttribute, relation, second.get(),
                                                   secondAttribute, multiplier, constant);
    view()->addConstraint(constraint);
    return constraint;
}

void QZVFieldByFieldOverlayViewController::initConstraints() {
    const plat::ViewRef& root = view();
    root->setBackgroundColor(plat::Color::clear());
    using A = LayoutAttribute;

    viewfinder_ = plat::View::create();
    viewfinder_->name = "viewfinder";
    viewfinder_->setTranslatesAutoresizingMaskIntoConstraints(false);
    viewfinder_->setBackgroundColor(plat::Color::clear());
    root->addSubview(viewfinder_);
    constrain(viewfinder_, A::CenterX, root, A::CenterX);
    constrain(viewfinder_, A::CenterY, root, A::CenterY, kViewfinderCenterYFactor);
    // Temporary size until updateScanningRegion replaces it. Together with the fixed horizontal
    // centre, the leading inset also sets the width: in a root 400 wide, an inset of 30 would give
    // 400 - 2 * 30 = 340. Both constraints are kept in currentConstraints_ so that they can be
    // removed later.
    currentConstraints_ = {
        constrain(viewfinder_, A::Leading, root, A::Leading, 1.0, kViewfinderStartInset),
        plat::LayoutConstraint::make(viewfinder_.get(), A::Height, LayoutRelation::Equal, kViewfinderStartHeight)};
    // The height has no second view and so is built without constrain, which means it has to be
    // added by hand. The leading constraint was already added by constrain.
    root->addConstraint(currentConstraints_.back());

    struct Corner {
        const char* image;
        A vertical;
        A horizontal;
    };
    for (const Corner& corner : {Corner{"scan-corner-ul", A::Top, A::Left}, Corner{"scan-corner-ur", A::Top, A::Right},
                                 Corner{"scan-corner-ll", A::Bottom, A::Left},
                                 Corner{"scan-corner-lr", A::Bottom, A::Right}}) {
        auto mark = plat::ImageView::create(QZVImageUtils::qzx_pngImageInFrameworkBundleNamed(corner.image));
        mark->name = corner.image;
        mark->setTranslatesAutoresizingMaskIntoConstraints(false);
        mark->setBackgroundColor(plat::Color::clear());
        viewfinder_->addSubview(mark);
        viewfinder_->addConstraint(plat::LayoutConstraint::make(mark.get(), corner.vertical, LayoutRelation::Equal,
                                                                viewfinder_.get(), corner.vertical));
        viewfinder_->addConstraint(plat::LayoutConstraint::make(mark.get(), corner.horizontal, LayoutRelation::Equal,
                                                                viewfinder_.get(), corner.horizontal));
    }

    // The shades overlap the viewfinder by the window inset on every side.
    shades_.clear();
    for (const char* name : {"shade-top", "shade-bottom", "shade-left", "shade-right"}) {
        auto shade = plat::View::create();
        shade->name = name;
        shade->setTranslatesAutoresizingMaskIntoConstraints(false);
        shade->setBackgroundColor(plat::Color::black(kShadeAlpha));
        // The shades go below the viewfinder so that they do not cover its corner marks where the
        // two overlap. The order of the names above fixes the indexes used below.
        root->insertSubviewBelow(shade, viewfinder_.get());
        shades_.push_back(shade);
    }
    const auto& top = shades_[0];
    const auto& bottom = shades_[1];
    const auto& left = shades_[2];
    const auto& right = shades_[3];
    constrain(top, A::Leading, root, A::Leading);
    constrain(top, A::Top, root, A::Top);
    constrain(top, A::Trailing, root, A::Trailing);
    constrain(top, A::Bottom, viewfinder_, A::Top, 1.0, kWindowInset);
    constrain(bottom, A::Leading, root, A::Leading);
    constrain(bottom, A::Trailing, root, A::Trailing);
    constrain(bottom, A::Bottom, root, A::Bottom);
    constrain(bottom, A::Top, viewfinder_, A::Bottom, 1.0, -kWindowInset);
    // The side shades run from the bottom edge of the top shade to the top edge of the bottom one.
    // The four meet without overlapping, since two translucent layers on top of each other would
    // show as a darker band.
    constrain(left, A::Top, top, A::Bottom);
    constrain(left, A::Bottom, bottom, A::Top);
    constrain(left, A::Leading, root, A::Leading);
    constrain(left, A::Trailing, viewfinder_, A::Leading, 1.0, kWindowInset);
    constrain(right, A::Top, top, A::Bottom);
    constrain(right, A::Bottom, bottom, A::Top);
    constrain(right, A::Trailing, root, A::Trailing);
    constrain(right, A::Leading, viewfinder_, A::Trailing, 1.0, -kWindowInset);

    root->addSubview(labelTooltip_);
    constrain(labelTooltip_, A::CenterX, root, A::CenterX);
    constrain(labelTooltip_, A::Bottom, viewfinder_, A::Top, 1.0, -kTooltipGap);
    constrain(labelTooltip_, A::Width, root, A::Width, kTooltipWidthFactor, 0, LayoutRelation::LessThanOrEqual);

    // The help button stands in the right corner only when the delegate handles help. Otherwise it
    // stays hidden and the light button takes that corner instead of the centre. The choice is
    // made once, when the view loads.
    const bool help = (delegateMethods() & kQZVFieldByFieldRespondsToWillPresentHelp) != 0;
    root->addSubview(buttonClose_);
    setButtonImage(*buttonClose_, "Close", plat::ControlStateNormal);
    constrain(buttonClose_, A::Leading, root, A::Leading, 1.0, kButtonInset);
    constrain(buttonClose_, A::Top, root, A::Top, 1.0, kButtonTop);

    root->addSubview(buttonLight_);
    setButtonImage(*buttonLight_, "ic_flash_off", plat::ControlStateNormal);
    setButtonImage(*buttonLight_, "ic_flash_on", plat::ControlStateSelected);
    constrain(buttonLight_, A::Top, root, A::Top, 1.0, kButtonTop);
    if (help) {
        constrain(buttonLight_, A::CenterX, root, A::CenterX);
    } else {
        constrain(buttonLight_, A::Trailing, root, A::Trailing, 1.0, -kButtonInset);
    }

    root->addSubview(buttonHelp_);
    setButtonImage(*buttonHelp_, "icon-help", plat::ControlStateNormal);
    constrain(buttonHelp_, A::Trailing, root, A::Trailing, 1.0, -kButtonInset);
    constrain(buttonHelp_, A::Top, root, A::Top, 1.0, kButtonTop);
    buttonHelp_->setHidden(!help);

    root->addSubview(buttonNext_);
    setButtonImage(*buttonNext_, "icon-ok-big", plat::ControlStateNormal);
    setButtonImage(*buttonNext_, "icon-ok-big-selected", plat::ControlStateHighlighted);
    constrain(buttonNext_, A::CenterX, root, A::CenterX);
    constrain(buttonNext_, A::CenterY, root, A::Bottom, 1.0, -kNextCenterFromBottom);

    root->addSubview(buttonSkip_);
    setButtonImage(*buttonSkip_, "icon-skip", plat::ControlStateNormal);
    setButtonImage(*buttonSkip_, "icon-skip-selected", plat::ControlStateHighlighted);
    // Skip lies exactly over Next, in both position and size. The two act as one button whose look
    // changes, so code that shows one of them has to hide the other.
    constrain(buttonSkip_, A::CenterX, buttonNext_, A::CenterX);
    constrain(buttonSkip_, A::CenterY, buttonNext_, A::CenterY);
    constrain(buttonSkip_, A::Width, buttonNext_, A::Width);
    constrain(buttonSkip_, A::Height, buttonNext_, A::Height);

    root->addSubview(labelNextButton_);
    constrain(labelNextButton_, A::CenterX, root, A::CenterX);
    constrain(labelNextButton_, A::Bottom, buttonNext_, A::Top, 1.0, -kNextCaptionGap);
    constrain(labelNextButton_, A::Width, root, A::Width, kNextCaptionWidthFactor, 0, LayoutRelation::LessThanOrEqual);

    pivotViewContainer_ = plat::View::create();
    pivotViewContainer_->name = "pivot-container";
    pivotViewContainer_->setTranslatesAutoresizingMaskIntoConstraints(false);
    pivotViewContainer_->setBackgroundColor(plat::Color::clear());
    root->addSubview(pivotViewContainer_);
    constrain(pivotViewContainer_, A::Leading, root, A::Leading);
    constrain(pivotViewContainer_, A::Trailing, root, A::Trailing);
    constrain(pivotViewContainer_, A::Top, buttonClose_, A::Bottom);
    // The container fills the space between the close button and the tooltip. As the tooltip hangs
    // on the viewfinder, a new scanning region changes the container's height too.
    constrain(pivotViewContainer_, A::Bottom, labelTooltip_, A::Top);

    // An invisible view that marks where the card comes to rest; showResultView hands it to the
    // animation as the target. Its insets and gap must agree with scanResultViewFrame, which
    // computes the same rectangle by hand.
    resultViewPlaceholder_ = plat::View::create();
    resultViewPlaceholder_->name = "result-placeholder";
    resultViewPlaceholder_->setTranslatesAutoresizingMaskIntoConstraints(false);
    resultViewPlaceholder_->setBackgroundColor(plat::Color::clear());
    resultViewPlaceholder_->setUserInteractionEnabled(false);
    root->addSubview(resultViewPlaceholder_);
    constrain(resultViewPlaceholder_, A::Leading, root, A::Leading, 1.0, kPlaceholderInset);
    constrain(resultViewPlaceholder_, A::Trailing, root, A::Trailing, 1.0, -kPlaceholderInset);
    constrain(resultViewPlaceholder_, A::Bottom, root, A::Bottom, 1.0, -kPlaceholderInset);
    constrain(resultViewPlaceholder_, A::Top, viewfinder_, A::Bottom, 1.0, kPlaceholderGap);
}

// The titles keep the order of scanElements_, so an index reported by the strip can be used
// directly as an index into that list.
std::vector<std::string> QZVFieldByFieldOverlayViewController::pivotViewTitles() const {
    std::vector<std::string> titles;
    titles.reserve(scanElements_.size());
    for (const auto& element : scanElements_) titles.push_back(element->localizedTitle());
    return titles;
}

void QZVFieldByFieldOverlayViewController::viewDidLoad() {
    QZVOverlayViewController::viewDidLoad();
    initConstraints();
    movingPivotView_ = 0;

    auto self = std::static_pointer_cast<QZVFieldByFieldOverlayViewController>(shared_from_this());
    setScanningRecognizerRunnerViewControllerDelegate(
        std::static_pointer_cast<QZVScanningRecognizerRunnerViewControllerDelegate>(self));
    if (!metadataDelegates()) setMetadataDelegates(std::make_shared<QZVRecognizerRunnerViewControllerMetadataDelegates>());
    metadataDelegates()->setDetectionRecognizerRunnerViewControllerDelegate(
        std::static_pointer_cast<QZVDetectionRecognizerRunnerViewControllerDelegate>(self));
    // Hands the registration to a runner that is already attached.
    setMetadataDelegates(metadataDelegates());

    // The strip is made at the container's size (laid out first, so that a
    // centred title is centred in it) and follows the container from then on.
    view()->layoutIfNeeded();
    pivotView_ = QZVPivotView::create(pivotViewContainer_->bounds());
    pivotView_->setCentered(scanElements_.size() != 3);
    pivotView_->setDelegate(std::static_pointer_cast<QZVPivotViewDelegate>(self));
    pivotView_->setTitles(pivotViewTitles());
    pivotView_->update();
    pivotViewContainer_->addSubview(pivotView_);

    // The card goes below the Next button, which keeps Next visible and tappable where the card
    // would otherwise cover it.
    view()->insertSubviewBelow(scanResultView_, buttonNext_.get());

    dotsSubview_ = QZVDotsResultSubview::create(view()->bounds());
    // Full screen whatever size the runner gives the overlay's view.
    dotsSubview_->setAutoresizingMask(plat::AutoresizingFlexibleWidth | plat::AutoresizingFlexibleHeight);
    view()->addSubview(dotsSubview_);

    // Prepares the first element in the way pivotViewDidSelectIndex prepares later ones. Its
    // recognizers were already built in create, and its region is applied in viewWillAppear.
    currentElementIndex_ = 0;
    const auto& first = scanElements_.front();
    first->setScanned(false);
    first->setEdited(false);
    scanResultView_->textField()->keyboardType = first->keyboardType();
    labelTooltip_->setText(first->localizedTooltip());

    registerForKeyboardNotifications();
    registerForTorchNotifications();
}

void QZVFieldByFieldOverlayViewController::viewWillAppear(bool animated) {
    QZVOverlayViewController::viewWillAppear(animated);
    updateScanningRegion();
}

void QZVFieldByFieldOverlayViewController::viewDidAppear(bool animated) {
    QZVOverlayViewController::viewDidAppear(animated);
}

// Sizes the viewfinder as a fraction of the root view and tells the runner which part of the
// picture to read. It runs at every appearance and after each finished change of element.
void QZVFieldByFieldOverlayViewController::updateScanningRegion() {
    if (!viewfinder_) return;  // the view has not loaded
    const auto& element = scanElements_[currentElementIndex_];
    const plat::ViewRef& root = view();
    // Pending layout is settled before the constraints change, so the animation covers just the
    // move from the old region to the new one.
    root->layoutIfNeeded();
    root->removeConstraints(currentConstraints_);
    currentConstraints_.clear();
    using A = LayoutAttribute;
    currentConstraints_.push_back(constrain(viewfinder_, A::Height, root, A::Height, element->scanningRegionHeight()));
    currentConstraints_.push_back(constrain(viewfinder_, A::Width, root, A::Width, element->scanningRegionWidth()));
    plat::View::animate(kRegionAnimationSeconds, [root] { root->layoutIfNeeded(); });

    // The frame is read after the animation block has laid out the new constraints; reading it
    // earlier would give the previous element's region.
    const cv::Rect2d f = viewfinder_->frame();
    const cv::Rect2d r = root->frame();
    if (r.width <= 0 || r.height <= 0) return;  // no region in a view without size
    // The region is given in fractions of the root view and leaves out the inset, so it matches
    // the clear window between the shades. For example, with an inset of 10 and a root 400 wide, a
    // width factor of 0.8 gives a viewfinder at x 40 and 320 wide: the region starts at (40 + 10)
    // / 400 = 0.125 and is (320 - 20) / 400 = 0.75 wide.
    setScanningRegion({(f.x + kWindowInset) / r.width, (f.y + kWindowInset) / r.height,
                       (f.width - 2 * kWindowInset) / r.width, (f.height - 2 * kWindowInset) / r.height});
}

// ---- results -----------------------------------------------------------------------------

void QZVFieldByFieldOverlayViewController::recognizerRunnerViewControllerDidFinishScanning(
    QZVRecognizerRunnerViewController&, QZVRecognizerResultState state) {
    if (state != QZVRecognizerResultStateValid) return;
    std::shared_ptr<QZVParser> parser;
    std::shared_ptr<QZVSuccessFrameGrabberRecognizer> grabber;
    {
        // The lock is held just long enough to copy the two pointers. The copies keep parser and
        // grabber alive even if a change of element replaces the members meanwhile.
        std::lock_guard<std::mutex> lock(runningMutex_);
        parser = runningParser_;
        grabber = runningSuccessFrameGrabber_;
    }
    if (!parser) return;
    // Recognition writes the parser's result on this queue: the text (and the
    // frame it came from) is copied now, before the next frame replaces it.
    std::string text = parser->baseResult()->description();
    std::shared_ptr<QZVImage> image;
    if (grabber && !text.empty()) image = grabber->result()->successFrame();
    auto weak = weakSelf();
    // The parser travels with the text so that the main queue can tell which element the result
    // belongs to.
    plat::MainQueue::shared().async([weak, parser, text = std::move(text), image] {
        if (auto self = weak.lock()) self->processOcrRecognizerResult(parser, text, image);
    });
}

void QZVFieldByFieldOverlayViewController::processOcrRecognizerResult(const std::shared_ptr<QZVParser>& parser,
                                                                      const std::string& text,
                                                                      const std::shared_ptr<QZVImage>& successImage) {
    // While the strip is moving, the index already names the new element but the recognizers are
    // still the old ones, so results are dropped.
    if (movingPivotView_ != 0) return;
    const auto& element = scanElements_[currentElementIndex_];
    // Text the user has corrected by hand wins over the camera until the strip selects this
    // element again and clears the flag.
    if (element->edited()) return;
    // A report of the previous element's recognizers, still on their way.
    if (element->parser() != parser) return;
    // The history sees every text that gets this far, including an empty one, because pushResult
    // is called before the check for emptiness. Swapping the two conditions would hide empty reads
    // from the history.
    if (!scanHistory_->pushResult(text) || text.empty()) return;

    element->setValue(text);
    if (outputSuccessfulImages_) element->setSuccessfulScanImage(successImage);
    const auto& field = scanResultView_->textField();
    // The card is already up, so a later accepted read just refreshes it. The value above is
    // stored each time, but the cross-dissolve runs only when the text differs, as otherwise the
    // field would fade on every repeated read.
    if (element->scanned()) {
        if (field->text() != text) {
            plat::View::transitionCrossDissolve(*field, pivotView_->moveAnimationDuration() / 2,
                                                [field, text] { field->setText(text); });
        }
        return;
    }
    // First accepted read of this element: Skip gives way to Next and the card appears. Later
    // reads take the branch above, so the card is not animated in again.
    element->setScanned(true);
    field->setText(text);
    buttonSkip_->setEnabled(false);
    buttonSkip_->setHidden(true);
    buttonNext_->setEnabled(true);
    buttonNext_->setHidden(false);
    // Despite the name of the setting, this caption appears for every element once it has a value,
    // not just for the last one.
    labelNextButton_->setText(settings_->nextButtonLastDescriptionText());
    scanResultView_->labelResultTitle()->setText(element->localizedTitle());
    showResultView();
}

unsigned QZVFieldByFieldOverlayViewController::respondsTo() const {
    return kQZVRespondsToDidFinishDetectionWithDisplayablePoints;
}

void QZVFieldByFieldOverlayViewController::recognizerRunnerViewControllerDidFinishDetectionWithDisplayablePoints(
    QZVRecognizerRunnerViewController&, const std::shared_ptr<QZVDisplayablePointsDetection>& points) {
    if (!points) return;
    auto weak = weakSelf();
    // The detection is captured by shared pointer and drawn on the main queue. The dots view does
    // not exist before viewDidLoad, hence the check for null.
    plat::MainQueue::shared().async([weak, points] {
        auto self = weak.lock();
        if (self && self->dotsSubview_) self->dotsSubview_->detectionFinishedWithDisplayablePoints(*points);
    });
}

// The delegate is called directly on the thread that delivers the frame, without a move to the
// main queue. Its flags are checked again because it may have changed or gone since the grabber
// was created.
void QZVFieldByFieldOverlayViewController::onFrameAvailable(const std::shared_ptr<QZVImage>& image, bool, double) {
    auto delegate = delegate_.lock();
    if (delegate && (delegate->respondsTo() & kQZVFieldByFieldRespondsToDidOutputCurrentImage)) {
        delegate->fieldByFieldOverlayViewControllerDidOutputCurrentImage(*this, image);
    }
}

// ---- the card ----------------------------------------------------------------------------

void QZVFieldByFieldOverlayViewController::showResultView() {
    auto card = scanResultView_;
    scanResultView_->animateShowFromViewCenter(*buttonNext_, *resultViewPlaceholder_, kCardAnimationSeconds,
                                               [card](bool finished) {
                                                   if (finished) card->setUserInteractionEnabled(true);
                                               });
}

void QZVFieldByFieldOverlayViewController::hideResultView() {
    // Editing ends before the card goes, so the text is stored and scanning resumes through
    // keyboardWillBeHidden while the field still belongs to the card on screen.
    scanResultView_->textField()->endEditing();
    scanResultView_->setUserInteractionEnabled(false);
    scanResultView_->animateHideToViewCenter(*buttonNext_, kCardAnimationSeconds);
}

// The resting place of the card, in the root view's coordinates. For example, with a viewfinder at
// y 200 and 100 high, a gap of 20, an inset of 10 and a root 800 high, y is 320 and the height is
// 800 - 10 - 320 = 470.
cv::Rect2d QZVFieldByFieldOverlayViewController::scanResultViewFrame() {
    const cv::Rect2d bounds = view()->frame();
    const double y = viewfinder_->frame().y + viewfinder_->frame().height + kPlaceholderGap;
    return {kPlaceholderInset, y, bounds.width - 2 * kPlaceholderInset, bounds.height - kPlaceholderInset - y};
}

// The card's place during editing. Sides and bottom are those of the resting frame; only the top
// differs, starting half a strip's height below the centre of the strip's container, so the card
// reaches up over the viewfinder.
cv::Rect2d QZVFieldByFieldOverlayViewController::scanResultViewWithKeyboardFrame() {
    const cv::Rect2d bounds = view()->frame();
    const double y = pivotViewContainer_->center().y + pivotView_->frame().height / 2;
    return {kPlaceholderInset, y, bounds.width - 2 * kPlaceholderInset, bounds.height - kPlaceholderInset - y};
}

// ---- actions -----------------------------------------------------------------------------

void QZVFieldByFieldOverlayViewController::didTapNext() {
    // An edit in progress is finished first, so that the keyboard's hiding
    // keeps the text it shows rather than the cleared card.
    scanResultView_->textField()->endEditing();
    const auto& field = scanResultView_->textField();
    // The field is the source of the final value, so a correction typed by the user replaces the
    // scanned text. It must be read before the field is cleared for the next element.
    scanElements_[currentElementIndex_]->setValue(field->text());
    field->setText("");
    // With three elements, index 2 gives 2 + 1 >= 3: the delegate receives the whole list and the
    // strip returns to the first element, ready for another round. The last value has already been
    // stored above, so the delegate sees it.
    if (currentElementIndex_ + 1 >= scanElements_.size()) {
        if (auto delegate = delegate_.lock()) {
            delegate->fieldByFieldOverlayViewControllerDidFinishScanningWithElements(*this, scanElements_);
        }
        hideResultView();
        pivotView_->moveToFirst();
    } else {
        pivotView_->moveForward();
    }
}

void QZVFieldByFieldOverlayViewController::didPressClose() {
    if (auto delegate = delegate_.lock()) delegate->fieldByFieldOverlayViewControllerWillClose(*this);
}

void QZVFieldByFieldOverlayViewController::didPressHelp() {
    auto delegate = delegate_.lock();
    if (delegate && (delegate->respondsTo() & kQZVFieldByFieldRespondsToWillPresentHelp)) {
        delegate->fieldByFieldOverlayViewControllerWillPresentHelp(*this);
    }
}

void QZVFieldByFieldOverlayViewController::didPressLight() {
    auto container = recognizerRunnerViewController();
    // The remembered state flips only when the camera screen accepts the change, so a refused
    // request can simply be repeated by the next tap. The button's look is not touched here; it
    // follows the torch notification.
    if (container && container->overlayViewControllerWillSetTorch(*this, !lightOn_)) lightOn_ = !lightOn_;
}

// ---- the strip ---------------------------------------------------------------------------

void QZVFieldByFieldOverlayViewController::pivotViewWillSelectIndex(QZVPivotView& pivot, uint64_t index) {
    if (index >= scanElements_.size()) return;
    currentElementIndex_ = index;
    buttonNext_->setUserInteractionEnabled(false);
    // A counter rather than a flag, because Skip stays enabled during a move and a second one can
    // start before the first has ended.
    ++movingPivotView_;
    buttonSkip_->setEnabled(true);
    buttonSkip_->setHidden(false);
    buttonNext_->setEnabled(false);
    buttonNext_->setHidden(true);
    labelNextButton_->setText(settings_->nextButtonDescriptionText());
    auto tooltip = labelTooltip_;
    const std::string text = scanElements_[index]->localizedTooltip();
    plat::View::transitionCrossDissolve(*tooltip, pivot.moveAnimationDuration(),
                                        [tooltip, text] { tooltip->setText(text); });
    hideResultView();
}

void QZVFieldByFieldOverlayViewController::pivotViewDidSelectIndex(QZVPivotView&, uint64_t) {
    --movingPivotView_;
    // Only the end of the last overlapping move prepares an element. After two quick skips the
    // counter is 2; the first end brings it to 1 and returns here, the second brings it to 0 and
    // sets up the element finally selected.
    if (movingPivotView_ >= 1) return;
    buttonNext_->setUserInteractionEnabled(true);
    const auto& element = scanElements_[currentElementIndex_];
    useRecognizersOf(*element);
    // Clearing both flags lets an element that is visited again be scanned afresh. Its stored
    // value stays until a new read or the next tap replaces it.
    element->setScanned(false);
    element->setEdited(false);
    scanResultView_->textField()->keyboardType = element->keyboardType();
    updateScanningRegion();
}

// ---- keyboard and torch ------------------------------------------------------------------

void QZVFieldByFieldOverlayViewController::registerForKeyboardNotifications() {
    auto weak = weakSelf();
    auto& center = plat::NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(plat::kKeyboardDidShowNotification, nullptr, [weak](const plat::Notification&) {
        if (auto self = weak.lock()) self->keyboardWasShown();
    }));
    observers_.push_back(center.addObserver(plat::kKeyboardWillHideNotification, nullptr, [weak](const plat::Notification&) {
        if (auto self = weak.lock()) self->keyboardWillBeHidden();
    }));
}

void QZVFieldByFieldOverlayViewController::registerForTorchNotifications() {
    auto weak = weakSelf();
    observers_.push_back(plat::NotificationCenter::defaultCenter().addObserver(
        kQZVNotificationCamera, nullptr, [weak](const plat::Notification& notification) {
            if (auto self = weak.lock()) self->torchWillChangeState(notification);
        }));
}

// Moves the card by centre and bounds, so a frame at (10, 320) of size 380 by 470 gets its centre
// at (200, 555). Only the background colour's alpha changes, which leaves the text on the card
// fully opaque. The block holds the views themselves, not the overlay.
void QZVFieldByFieldOverlayViewController::animateCard(const cv::Rect2d& frame, double cardAlpha, double dotsAlpha) {
    auto card = scanResultView_;
    auto dots = dotsSubview_;
    plat::View::animate(pivotView_->moveAnimationDuration(), [card, dots, frame, cardAlpha, dotsAlpha] {
        card->setCenter({frame.x + frame.width / 2, frame.y + frame.height / 2});
        card->setBounds({0, 0, frame.width, frame.height});
        plat::Color color = card->backgroundColor();
        color.alpha = cardAlpha;
        card->setBackgroundColor(color);
        if (dots) dots->setAlpha(dotsAlpha);
    });
}

void QZVFieldByFieldOverlayViewController::keyboardWasShown() {
    // A second report while the keyboard is up changes nothing: one pause per showing.
    if (editingElementIndex_) return;
    // Doubles as the mark that editing is in progress and as the record of which element is
    // edited. keyboardWillBeHidden needs both and clears it.
    editingElementIndex_ = currentElementIndex_;
    animateCard(scanResultViewWithKeyboardFrame(), kCardEditingAlpha, 0);
    // Scanning pauses so that new reads do not overwrite the text while the user is typing.
    // keyboardWillBeHidden makes the matching call to resume.
    if (auto runner = recognizerRunnerViewControllerInstance()) runner->pauseScanning();
}

void QZVFieldByFieldOverlayViewController::keyboardWillBeHidden() {
    if (!editingElementIndex_) return;
    const uint64_t edited = *editingElementIndex_;
    editingElementIndex_.reset();
    animateCard(scanResultViewFrame(), kCardRestingAlpha, 1.0);
    // The text belongs to the element the user was editing, even when the
    // strip has moved on meanwhile.
    const auto& element = scanElements_[edited];
    // The edited flag makes processOcrRecognizerResult leave this element alone, so the resumed
    // scanning cannot replace the typed text.
    element->setEdited(true);
    element->setScanned(false);
    element->setValue(scanResultView_->textField()->text());
    if (auto runner = recognizerRunnerViewControllerInstance()) runner->resumeScanningAndResetState(false);
}

// The presence of a key decides, not the value stored under it. A camera notification with neither
// key leaves the button as it is, since the same notification name may report other things.
void QZVFieldByFieldOverlayViewController::torchWillChangeState(const plat::Notification& notification) {
    if (notification.userInfo.count(kQZVNotificationCameraKeyDidTurnOnTorch)) {
        buttonLight_->setSelected(true);
    } else if (notification.userInfo.count(kQZVNotificationCameraKeyDidTurnOffTorch)) {
        buttonLight_->setSelected(false);
    }
}
