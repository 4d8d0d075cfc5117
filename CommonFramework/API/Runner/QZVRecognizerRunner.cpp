/*
 * Puts a coordinator behind a small API and passes its reports on to the application's delegates.
 * Images and strings go down through coordinator_; reports come back through the
 * QZVRecognitionDelegate overrides, which look up a delegate, hold it by shared pointer for the
 * call and drop the report when there is none. The scanning, image and string delegates are kept
 * here under delegatesMutex_, the others in metadataDelegates_. Per-frame state reports end here
 * without being forwarded. Runners have to come from create(), because the input methods use
 * coordinator_ without a null check.
 */
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"

#include "CommonFramework/API/Images/QZVImage.h"

std::shared_ptr<QZVRecognizerRunner> QZVRecognizerRunner::create(std::shared_ptr<QZVRecognizerCollection> collection) {
    // make_shared needs a public constructor; the argument of the private type Key marks it as
    // reserved for create().
    auto runner = std::make_shared<QZVRecognizerRunner>(Key{}, std::move(collection));
    // The coordinator reports to the runner through a weak link, which only
    // exists once the runner is held by a shared pointer.
    runner->coordinator_ = QZVCoordinator::create(runner->pendingCollection_, runner);
    // From here on the runner holds no reference of its own, so it does not keep this collection
    // alive after reconfigureRecognizers replaces it.
    runner->pendingCollection_.reset();
    // Has to follow the creation of the coordinator, which supplies the native delegate that the
    // metadata delegates work on.
    runner->metadataDelegates_->setNativeDelegate(runner->coordinator_->getNativeRecognizerDelegate());
    return runner;
}

QZVRecognizerRunner::QZVRecognizerRunner(Key, std::shared_ptr<QZVRecognizerCollection> collection)
    : metadataDelegates_(std::make_shared<QZVRecognizerRunnerMetadataDelegates>()),
      pendingCollection_(std::move(collection)) {}

// coordinator_ is still null if QZVCoordinator::create throws inside create(), hence the check.
QZVRecognizerRunner::~QZVRecognizerRunner() {
    // Stop the recognition in progress; the coordinator terminates the
    // recognizers once its last work has let go of it.
    if (coordinator_) coordinator_->pauseRecognition();
}

void QZVRecognizerRunner::processImage(const std::shared_ptr<QZVImage>& image) {
    // Resuming comes first because an earlier cancelProcessing() leaves recognition paused, and an
    // image given in that state would only be reported finished, not recognised.
    coordinator_->resumeRecognition();
    coordinator_->processImage(image);
}

void QZVRecognizerRunner::processString(const std::string& string) {
    coordinator_->resumeRecognition();
    coordinator_->processString(string);
}

void QZVRecognizerRunner::cancelProcessing() { coordinator_->pauseRecognition(); }

void QZVRecognizerRunner::resetState() { coordinator_->resetState(); }

void QZVRecognizerRunner::resetState(bool hard) { coordinator_->resetState(hard); }

void QZVRecognizerRunner::reconfigureRecognizers(std::shared_ptr<QZVRecognizerCollection> collection) {
    coordinator_->reconfigureRecognizers(std::move(collection));
}

// ---- delegates -----------------------------------------------------------------

std::shared_ptr<QZVScanningRecognizerRunnerDelegate> QZVRecognizerRunner::scanningRecognizerRunnerDelegate() const {
    // A weak_ptr may not be locked in one thread while another assigns it, so getter and setter
    // share this mutex.
    std::lock_guard<std::mutex> lock(delegatesMutex_);
    return scanningDelegate_.lock();
}

void QZVRecognizerRunner::setScanningRecognizerRunnerDelegate(
    std::weak_ptr<QZVScanningRecognizerRunnerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(delegatesMutex_);
    scanningDelegate_ = std::move(delegate);
}

std::shared_ptr<QZVImageProcessingRecognizerRunnerDelegate> QZVRecognizerRunner::imageProcessingRecognizerRunnerDelegate()
    const {
    std::lock_guard<std::mutex> lock(delegatesMutex_);
    return imageProcessingDelegate_.lock();
}

void QZVRecognizerRunner::setImageProcessingRecognizerRunnerDelegate(
    std::weak_ptr<QZVImageProcessingRecognizerRunnerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(delegatesMutex_);
    // The flag is read before the move below, which would leave `delegate` empty and the reports
    // switched off. Setting both under one lock keeps two concurrent setters from pairing the flag
    // of one with the delegate of the other. The flag reflects the moment of setting: if the
    // delegate dies later, reports still arrive and didFinishProcessingImage drops them.
    coordinator_->setReportWhenImageProcessingFinishes(!delegate.expired());
    imageProcessingDelegate_ = std::move(delegate);
}

std::shared_ptr<QZVStringProcessingRecognizerRunnerDelegate>
QZVRecognizerRunner::stringProcessingRecognizerRunnerDelegate() const {
    std::lock_guard<std::mutex> lock(delegatesMutex_);
    return stringProcessingDelegate_.lock();
}

void QZVRecognizerRunner::setStringProcessingRecognizerRunnerDelegate(
    std::weak_ptr<QZVStringProcessingRecognizerRunnerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(delegatesMutex_);
    // Same order as for images: flag first, then the move.
    coordinator_->setReportWhenStringProcessingFinishes(!delegate.expired());
    stringProcessingDelegate_ = std::move(delegate);
}

// ---- the coordinator's reports ---------------------------------------------------

void QZVRecognizerRunner::didFinishFrameRecognitionWithState(QZVRecognizerResultState) {}

void QZVRecognizerRunner::didOutputResultsWithState(QZVRecognizerResultState state) {
    // The getter has released delegatesMutex_ before the delegate runs, so the delegate can
    // replace itself through the setter from inside this call; with the non-recursive mutex still
    // held that would deadlock.
    if (auto d = scanningRecognizerRunnerDelegate()) d->recognizerRunnerDidFinishScanningWithState(*this, state);
}

void QZVRecognizerRunner::didFinishProcessingImage(const std::shared_ptr<QZVImage>& image) {
    if (auto d = imageProcessingRecognizerRunnerDelegate()) d->recognizerRunnerDidFinishProcessingImage(*this, image);
}

void QZVRecognizerRunner::didFinishProcessingString(const std::string& string) {
    if (auto d = stringProcessingRecognizerRunnerDelegate())
        d->recognizerRunnerDidFinishProcessingString(*this, string);
}

void QZVRecognizerRunner::didFinishDetectionWithDisplayableQuad(
    const std::shared_ptr<QZVDisplayableQuadDetection>& quad) {
    // respondsTo() is not consulted here; a method the delegate does not override falls to the
    // empty default body.
    if (auto d = metadataDelegates_->detectionRecognizerRunnerDelegate())
        d->recognizerRunnerDidFinishDetectionWithDisplayableQuad(*this, quad);
}

void QZVRecognizerRunner::didFinishDetectionWithDisplayablePoints(
    const std::shared_ptr<QZVDisplayablePointsDetection>& points) {
    if (auto d = metadataDelegates_->detectionRecognizerRunnerDelegate())
        d->recognizerRunnerDidFinishDetectionWithDisplayablePoints(*this, points);
}

void QZVRecognizerRunner::didFailDetection() {
    if (auto d = metadataDelegates_->detectionRecognizerRunnerDelegate()) d->recognizerRunnerDidFailDetection(*this);
}

void QZVRecognizerRunner::didObtainOcrResult(const std::shared_ptr<QZVOcrLayout>& layout,
                                             const std::string& resultName) {
    if (auto d = metadataDelegates_->ocrRecognizerRunnerDelegate())
        d->recognizerRunnerDidObtainOcrResult(*this, layout, resultName);
}

void QZVRecognizerRunner::didOutputDebugImage(const std::shared_ptr<QZVCvMatImage>& image) {
    // The QZVCvMatImage pointer converts to a temporary QZVImage pointer that lasts for this call,
    // so a delegate that wants to keep the image has to copy the pointer.
    if (auto d = metadataDelegates_->debugRecognizerRunnerDelegate()) d->recognizerRunnerDidOutputDebugImage(*this, image);
}

void QZVRecognizerRunner::didOutputDebugText(const std::string& text) {
    if (auto d = metadataDelegates_->debugRecognizerRunnerDelegate()) d->recognizerRunnerDidOutputDebugText(*this, text);
}

void QZVRecognizerRunner::didDetectGlare(bool glare) {
    // Both outcomes are forwarded, so the delegate hears false as well as true.
    if (auto d = metadataDelegates_->glareRecognizerRunnerDelegate())
        d->recognizerRunnerDidFinishGlareDetectionWithResult(*this, glare);
}

// A point such as (0.25, 0.5) therefore stays (0.25, 0.5).
QZVAffineTransform QZVRecognizerRunner::affineTransformMatrixToScreen() { return QZVAffineTransform::identity(); }
