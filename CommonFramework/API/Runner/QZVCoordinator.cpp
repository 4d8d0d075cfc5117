/*
 * Takes images and strings from any thread through process-wide serial queues to the master
 * recognizer, and hands the results to the application's delegate. An image becomes a frame on the
 * analysis queue and waits in a one-place slot until a job on the processing queue picks it up; a
 * string goes to the processing queue without a slot. The semaphore guards the slot and the two
 * initialisation flags, while the master recognizer is built, run, reset and rebuilt on the
 * processing queue and so needs no lock of its own. Initialisation is submitted ahead of the input
 * that caused it, and the serial order makes the recognizers ready in time. Queued jobs hold the
 * coordinator weakly, and what must outlive it moves into a shutdown task that owns its parts.
 */
#include "CommonFramework/API/Runner/QZVCoordinator.h"

#include "CommonFramework/API/Utils/QZVKelvatriSDK.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include <opencv2/imgproc.hpp>

#include "CommonFramework/API/Utils/DeviceInfo.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/API/Images/QZVImage.h"
#include "core/runtime/Log.h"
#include "core/runtime/Timer.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"

namespace {

// How many recognitions run on the processing queue right now (0 or 1; it
// is only touched on that queue). Recognizers and the OCR engines are not
// re-entrant, so an input that arrives from inside a run is queued behind it.
int gRecognitionsRunning = 0;

// Counts by scope, so the count also falls when recognize() leaves by an exception. Without that,
// later strings arriving on the processing queue would be taken for nested calls and queued.
class RecognitionRunning {
public:
    RecognitionRunning() { ++gRecognitionsRunning; }
    ~RecognitionRunning() { --gRecognitionsRunning; }
    RecognitionRunning(const RecognitionRunning&) = delete;
    RecognitionRunning& operator=(const RecognitionRunning&) = delete;
};

// The state processFrame reports for a frame when there is no master recognizer to ask.
constexpr uint8_t kNativeStateEmpty = 0;

}  // namespace

/// The coordinator's lock: its semaphore, waited on without time-out.
class QZVCoordinator::CriticalSection {
public:
    // The semaphore starts at 1 and does not know its holder, so a second CriticalSection on the
    // same thread would wait for ever. Code that holds it must not call another method that takes
    // it, nor the application's delegate, which may call back into the coordinator.
    explicit CriticalSection(plat::Semaphore& semaphore) : semaphore_(semaphore) { semaphore_.wait(); }
    ~CriticalSection() { semaphore_.signal(); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

private:
    plat::Semaphore& semaphore_;
};

// ---- queues --------------------------------------------------------------------

plat::Queue& QZVCoordinator::frameAnalysisQueue() {
    // Allocated once, even when first calls race, and never deleted, so the queue stays usable
    // while static objects are destroyed at exit.
    static plat::SerialQueue* const queue = new plat::SerialQueue(kFrameAnalysisQueueLabel);
    return *queue;
}

plat::Queue& QZVCoordinator::frameProcessingQueue() {
    static plat::SerialQueue* const queue = new plat::SerialQueue(kFrameProcessingQueueLabel);
    return *queue;
}

plat::Queue& QZVCoordinator::alternateQueue() {
    static plat::SerialQueue* const queue = new plat::SerialQueue(kAlternateQueueLabel);
    return *queue;
}

void QZVCoordinator::terminateProcessingQueues() {
    // The alternate queue's work waits on the other two; waiting for it from
    // one of them could wait for ever.
    if (!frameAnalysisQueue().isCurrent() && !frameProcessingQueue().isCurrent()) alternateQueue().sync([] {});
    // The order follows the work downstream: alternate jobs submit to the analysis queue, and
    // analysis jobs submit to the processing queue. Draining processing first would miss the
    // recognition that a pending analysis still has to queue.
    frameAnalysisQueue().sync([] {});
    frameProcessingQueue().sync([] {});
    // Once more for what that work queued in its turn (the shutdown of a
    // coordinator released at the end of a recognition).
    frameProcessingQueue().sync([] {});
}

// ---- life ----------------------------------------------------------------------

std::shared_ptr<QZVCoordinator> QZVCoordinator::create(std::shared_ptr<QZVRecognizerCollection> collection,
                                                       std::weak_ptr<QZVRecognitionDelegate> delegate) {
    std::shared_ptr<QZVCoordinator> coordinator(new QZVCoordinator(std::move(collection), std::move(delegate)));
    // Has to follow the construction of the shared_ptr: inside the constructor weak_from_this() is
    // still empty, and the native delegate would get a link that never locks.
    coordinator->bindNativeDelegate();
    return coordinator;
}

// nativeDelegate_ is declared before delegate_, so it copies the argument before delegate_ moves
// from it. Changing the declaration order of these members would hand the native delegate an empty
// pointer.
QZVCoordinator::QZVCoordinator(std::shared_ptr<QZVRecognizerCollection> collection,
                               std::weak_ptr<QZVRecognitionDelegate> delegate)
    : nativeDelegate_(std::make_shared<qzx::NativeRecognizerDelegate>(delegate)),
      delegate_(std::move(delegate)),
      frameFactory_(std::make_unique<QZVCameraFrameFactory>()),
      frameProvider_(std::make_unique<QZVCameraFrameProvider>()),
      recognizerCollection_(std::move(collection)) {}

void QZVCoordinator::bindNativeDelegate() { nativeDelegate_->setCoordinator(weak_from_this()); }

QZVCoordinator::~QZVCoordinator() { terminateRecognizers(); }

// Called from the destructor, when weak pointers to this object have already expired: jobs still
// queued find nothing to lock and do nothing.
void QZVCoordinator::terminateRecognizers() {
    nativeDelegate_->cancel_ = true;
    {
        CriticalSection lock(semaphore_);
        // Without finished initialisation there is no shutdown task. The members then die with the
        // coordinator in reverse order of declaration, the slot before the factory.
        if (!recognizersInitialized_) return;
        recognizersInitialized_ = false;
    }
    // The shutdown work owns everything it touches: the coordinator is gone
    // by the time it runs.
    struct Shutdown {
        std::unique_ptr<qzx::MasterRecognizer> master;
        std::unique_ptr<QZVCameraFrameProvider> provider;
        std::unique_ptr<QZVCameraFrameFactory> factory;
        std::shared_ptr<QZVRecognizerCollection> collection;
        std::shared_ptr<qzx::NativeRecognizerDelegate> nativeDelegate;
    };
    auto work = std::make_shared<Shutdown>();
    work->master = std::move(masterRecognizer_);
    work->provider = std::move(frameProvider_);
    work->factory = std::move(frameFactory_);
    {
        std::lock_guard<std::mutex> lock(collectionMutex_);
        work->collection = std::move(recognizerCollection_);
    }
    // Shared, not moved: the context holds the native delegate as a raw pointer, so the task keeps
    // it alive until the master recognizer is gone.
    work->nativeDelegate = nativeDelegate_;
    // Queued even when already on the processing queue, so that it never runs
    // inside a recognition further up the stack.
    frameProcessingQueue().async([work] {
        if (work->master) {
            // Both raw pointers are taken out of the context first, so recognizers that shut down
            // find neither a delegate to report to nor a frame to read.
            work->master->context().setDelegate(nullptr);
            work->master->context().cameraFrame_ = nullptr;
        }
        work->master.reset();    // terminates the recognizers of the chain
        work->provider.reset();  // the waiting frame, before the factory it points into
        work->factory.reset();
        work->collection.reset();
        work->nativeDelegate.reset();
    });
}

// ---- properties ----------------------------------------------------------------

bool QZVCoordinator::recognizersInitialized() {
    CriticalSection lock(semaphore_);
    return recognizersInitialized_;
}

std::shared_ptr<QZVRecognizerCollection> QZVCoordinator::recognizerCollection() const {
    // The returned shared_ptr keeps the collection alive for the caller even when a
    // reconfiguration replaces the member straight afterwards.
    std::lock_guard<std::mutex> lock(collectionMutex_);
    return recognizerCollection_;
}

// ---- initialisation ------------------------------------------------------------

void QZVCoordinator::initializeRecognizers() {
    // Held until the task has been submitted. Otherwise thread A could set the initializing flag
    // and be interrupted; thread B would see the flag, return and queue its string first, and
    // stringStep would find no recognizers and merely report the string finished.
    std::lock_guard<std::mutex> order(initializationMutex_);
    {
        CriticalSection lock(semaphore_);
        // The semaphore is released at the end of this block because
        // finishRecognizerInitialization takes it again, possibly on this same thread.
        if (recognizersInitialized_ || recognizersInitializing_) return;
        recognizersInitializing_ = true;
    }
    // The core finds its models through the resource bundle that the library
    // object locates on first use.
    QZVKelvatriSDK::sharedInstance();
    DeviceInfo::currentDevice().registerDeviceInfo();
    // The queue test comes first, so the count is read only on the processing queue. During a run
    // the initialisation is queued instead, and processString queues its string behind it.
    if (frameProcessingQueue().isCurrent() && gRecognitionsRunning == 0) {
        // The input that follows runs inline on this queue: it must find the
        // recognizers ready.
        finishRecognizerInitialization();
        return;
    }
    std::weak_ptr<QZVCoordinator> weak = weak_from_this();
    frameProcessingQueue().async([weak] {
        if (auto self = weak.lock()) self->finishRecognizerInitialization();
    });
}

void QZVCoordinator::finishRecognizerInitialization() {
    const std::shared_ptr<QZVRecognizerCollection> collection = recognizerCollection();
    nativeDelegate_->recognitionMode = collection ? collection->recognitionDebugMode() : 0;
    if (!masterRecognizer_) {
        const qzx::RecognizerChain chain = collection ? collection->recognizerVector() : qzx::RecognizerChain{};
        const bool allowMultipleResults = collection && collection->allowMultipleResults();
        std::srand(4);
        // Built in a local and stored once complete, so an exception while building leaves
        // masterRecognizer_ null instead of half configured.
        auto master = std::make_unique<qzx::MasterRecognizer>();
        master->buildChain(chain, allowMultipleResults);
        master->context().setDelegate(nativeDelegate_.get());
        // The provider may have been set before the master recognizer existed;
        // setCameraFrameProvider then only remembers it, and it is passed on here.
        master->setCameraFrameProvider(cameraFrameProvider_);
        masterRecognizer_ = std::move(master);
        setupFrameQualityEstimationWithSettings(chain, collection.get());
    }
    // The flag is raised last, under the lock, so whoever reads it as true finds the chain, the
    // delegate and the quality setting in place.
    CriticalSection lock(semaphore_);
    recognizersInitializing_ = false;
    recognizersInitialized_ = true;
}

void QZVCoordinator::setupFrameQualityEstimationWithSettings(const qzx::RecognizerChain& recognizers,
                                                             const QZVRecognizerCollection* collection) {
    const int64_t debugMode = collection ? collection->recognitionDebugMode() : 0;
    // Detection test mode switches quality competition off whatever the collection's own quality
    // setting says.
    if (debugMode == QZVRecognitionDebugModeDetectionTest) {
        frameQualityEstimation_ = false;
        return;
    }
    switch (collection ? collection->frameQualityEstimationMode() : QZVFrameQualityEstimationModeDefault) {
        case QZVFrameQualityEstimationModeDefault:
            // One recognizer that needs quality estimation is enough: with three in the chain and
            // one asking for it the flag becomes true, while an empty chain gives false.
            frameQualityEstimation_ =
                std::any_of(recognizers.begin(), recognizers.end(), [](const qzx::Recognizer_v2& recognizer) {
                    return recognizer.descriptor.requiresFrameQualityEstimation;
                });
            break;
        case QZVFrameQualityEstimationModeOn: frameQualityEstimation_ = true; break;
        case QZVFrameQualityEstimationModeOff: frameQualityEstimation_ = false; break;
        // A value outside the three modes leaves the flag as it was.
        default: break;
    }
}

// ---- reports -------------------------------------------------------------------

void QZVCoordinator::reportImageFinished(const std::shared_ptr<QZVImage>& image) {
    // Callers invoke this after leaving the critical section, since the application may answer by
    // calling, for example, resetFrameProvider, which waits on the same semaphore.
    if (!reportWhenImageProcessingFinishes_ || !image) return;
    if (auto d = delegate()) d->didFinishProcessingImage(image);
}

void QZVCoordinator::reportStringFinished(const std::string& string) {
    if (!reportWhenStringProcessingFinishes_) return;
    if (auto d = delegate()) d->didFinishProcessingString(string);
}

void QZVCoordinator::reportPausedInput(std::function<void(QZVRecognitionDelegate&)> report) {
    if (plat::MainQueue::isMainThread()) {
        // Captures the delegate and not the coordinator, so the report still arrives when the
        // coordinator is released before the alternate queue gets to it.
        std::weak_ptr<QZVRecognitionDelegate> weakDelegate = delegate_;
        alternateQueue().async([weakDelegate, report = std::move(report)] {
            if (auto d = weakDelegate.lock()) report(*d);
        });
        return;
    }
    if (auto d = delegate()) report(*d);
}

bool QZVCoordinator::shouldCallUserCallbackForState(uint8_t, IosCameraFrame&) { return true; }

bool QZVCoordinator::shouldCallUserCallbackForState(uint8_t, const std::string&) { return true; }

void QZVCoordinator::recognizerDidOutputResultsForState(QZVRecognizerResultState state) {
    const auto collection = recognizerCollection();
    // A missing collection counts as normal mode, so its results are still reported.
    if (collection && collection->recognitionDebugMode() != 0) return;
    if (auto d = delegate()) d->didOutputResultsWithState(state);
}

// ---- images --------------------------------------------------------------------

void QZVCoordinator::processImage(const std::shared_ptr<QZVImage>& image) {
    if (!image) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "processImage called without an image");
        return;
    }
    // Tested before initializeRecognizers, so input given while paused does not start the
    // initialisation.
    if (isPaused()) {
        if (reportWhenImageProcessingFinishes_)
            reportPausedInput([image](QZVRecognitionDelegate& d) { d.didFinishProcessingImage(image); });
        return;
    }
    if (plat::MainQueue::isMainThread()) {
        std::weak_ptr<QZVCoordinator> weak = weak_from_this();
        // The job enters processImage again off the main thread, so the pause is tested once more
        // when the job runs.
        alternateQueue().async([weak, image] {
            auto self = weak.lock();
            if (!self) return;
            // The original caller has already returned, so nobody could catch the exception
            // further up; it must not leave the job.
            try {
                self->processImage(image);
            } catch (const QZVException& e) {
                qzx::log(qzx::kLogError, "func", "line", __LINE__, "%s: %s", e.name().c_str(), e.reason().c_str());
            }
        });
        return;
    }

    initializeRecognizers();
    if (frameAnalysisQueue().isCurrent()) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__,
                 "processImage called on the frame analysis queue; analysing the image inline");
    }
    // An exception must not unwind through the queue's own code. It is kept here and thrown again
    // on the calling thread; capturing by reference works because sync returns only after the
    // block has run.
    std::exception_ptr failure;
    frameAnalysisQueue().sync([&] {
        try {
            analyzeImage(image);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
}

void QZVCoordinator::analyzeImage(const std::shared_ptr<QZVImage>& image) {
    std::unique_ptr<IosCameraFrame> frame = image->allocFrameWithFactory(*frameFactory_);
    if (!frame) {
        // The image had no pixels to recognise (logged where that was found).
        ++droppedFrames_;
        reportImageFinished(image);
        return;
    }
    // A negative quality is treated as not yet estimated; frames that already carry a value keep
    // it.
    if (frame->quality() < 0 && frame->qualityEstimator()) frame->estimateQuality();

    // Whoever takes a frame out of the slot (the recognition, a reset, a
    // better frame) reports its image finished; an image whose frame never
    // enters the slot is reported here. So every image is reported once.
    bool hadFrame = false;
    bool attached = false;
    std::unique_ptr<IosCameraFrame> displaced;
    {
        CriticalSection lock(semaphore_);
        // Read before the attach and under the same lock: afterwards the slot would be occupied in
        // either case, and it could not be told whether a job is already queued.
        hadFrame = frameProvider_->hasBestFrame();
        attached = frameProvider_->attachCurrentFrame(std::move(frame), !frameQualityEstimation_, &displaced);
    }
    ++analyzedFrames_;
    // Say three images arrive while the processing queue is busy. The first finds the slot empty
    // and queues the job; the second replaces it, so the first is reported finished; the third is
    // refused and reported itself. That makes three analysed, two dropped and one job, which
    // recognises the second.
    if (hadFrame || !attached) {
        // The job already queued recognises whichever frame holds the slot.
        ++droppedFrames_;
        if (!attached) {
            reportImageFinished(image);
        } else if (displaced) {
            reportImageFinished(displaced->sourceImage());
        }
        return;
    }
    std::weak_ptr<QZVCoordinator> weak = weak_from_this();
    // The job carries no frame. It takes whatever the slot holds when it runs, which may be a
    // later image than the one that queued it.
    frameProcessingQueue().async([weak] {
        if (auto self = weak.lock()) self->processingStep();
    });
}

std::unique_ptr<IosCameraFrame> QZVCoordinator::takeSlotFrameLocked() {
    // The provider is null once terminateRecognizers has handed it to the shutdown task.
    return frameProvider_ ? frameProvider_->detachBestFrame() : nullptr;
}

void QZVCoordinator::processingStep() {
    bool initialized = false;
    {
        CriticalSection lock(semaphore_);
        // Copied so that the lock is free again before processFrame, which takes it itself.
        initialized = recognizersInitialized_;
    }
    if (initialized) {
        processFrame();
        return;
    }
    // Nothing will recognise the waiting frame: let it go, so that the slot
    // takes the next image. An empty slot means whoever emptied it has
    // reported its image already.
    std::unique_ptr<IosCameraFrame> left;
    {
        CriticalSection lock(semaphore_);
        left = takeSlotFrameLocked();
    }
    if (left) reportImageFinished(left->sourceImage());
}

void QZVCoordinator::processFrame() {
    std::unique_ptr<IosCameraFrame> frame;
    if (isPaused()) {
        // Paused: the waiting frame is reported finished and released, so
        // that the slot is free for the images given after the resume.
        {
            CriticalSection lock(semaphore_);
            frame = takeSlotFrameLocked();
        }
        if (frame) reportImageFinished(frame->sourceImage());
        return;
    }
    {
        CriticalSection lock(semaphore_);
        // The flag is tested and the frame taken under one lock, so the slot cannot change hands
        // between the two.
        if (!recognizersInitialized_) return;
        frame = takeSlotFrameLocked();
    }
    // A reset may have emptied the slot after this job was queued; it has then reported the image
    // already.
    if (!frame) return;

    const qzx::ElapsedTimer timer;
    qzx::NativeRecognizerDelegate& native = *nativeDelegate_;
    // A pause that arrives after the test above skips the recognition, but the frame still gets
    // its reports below.
    if (!isPaused() && masterRecognizer_) {
        // The draw buffer ends up as a BGR image: four channels lose their alpha, one grey channel
        // is spread over three, and other images are taken to fit already.
        if (native.drawBufferAvailable_) {
            const cv::Mat& color = frame->colorImage();
            if (color.empty()) {
                native.drawBuffer_.release();
            } else if (color.channels() == 4) {
                cv::cvtColor(color, native.drawBuffer_, cv::COLOR_BGRA2BGR);
            } else if (color.channels() == 1) {
                cv::cvtColor(color, native.drawBuffer_, cv::COLOR_GRAY2BGR);
            } else {
                // copyTo copies the pixels, not just the matrix header, so drawing into the buffer
                // leaves the frame untouched.
                color.copyTo(native.drawBuffer_);
            }
        }
        // Set anew for each frame; otherwise a detection that succeeded in an earlier frame would
        // hide a failure in this one.
        native.failedDetection_ = true;
        qzx::RecognitionContext& context = masterRecognizer_->context();
        // A raw pointer to a frame this function owns. It is cleared again after the glare report,
        // before the frame is destroyed on return.
        context.cameraFrame_ = frame.get();
        context.setDelegate(&native);
        context.reset();
        if (qzx::ICameraFrameProvider* provider = masterRecognizer_->cameraFrameProvider())
            provider->provideFrame(*frame);
        {
            // The count falls at the end of this block, so a string given from one of the delegate
            // calls further down is recognised inline, not queued.
            RecognitionRunning running;
            masterRecognizer_->recognize(qzx::canProcessFramePredicate);
        }
        // A frame of poor quality is not reported as a failed detection.
        if (frame->isGoodQuality()) native.onDetectionFailed();
        native.onGlare(context);
        context.cameraFrame_ = nullptr;
    }

    const uint8_t state =
        masterRecognizer_ ? static_cast<uint8_t>(masterRecognizer_->currentState()) : kNativeStateEmpty;
    // Milliseconds to seconds: 250 ms is stored as 0.25.
    recognitionTime_ = timer.elapsedMs() * 0.001;
    ++processedFrames_;
    // Converted before the delegate is called, so both reports below carry the same state even if
    // the first one changes the recognizers.
    const QZVRecognizerResultState publicState = QZVRecognizerResult::getRecognizerResultStateFor(state);
    if (auto d = delegate()) d->didFinishFrameRecognitionWithState(publicState);
    if (shouldCallUserCallbackForState(state, *frame)) recognizerDidOutputResultsForState(publicState);
    reportImageFinished(frame->sourceImage());
}

// ---- strings -------------------------------------------------------------------

void QZVCoordinator::processString(const std::string& string) {
    if (isPaused()) {
        if (reportWhenStringProcessingFinishes_)
            reportPausedInput([string](QZVRecognitionDelegate& d) { d.didFinishProcessingString(string); });
        return;
    }
    if (plat::MainQueue::isMainThread()) {
        std::weak_ptr<QZVCoordinator> weak = weak_from_this();
        // The string is captured by value, because the caller's string may be gone when the job
        // runs.
        alternateQueue().async([weak, string] {
            if (auto self = weak.lock()) self->processString(string);
        });
        return;
    }

    initializeRecognizers();
    if (frameProcessingQueue().isCurrent()) {
        // Running it here would re-enter the recognizers, and waiting for the queue from inside
        // its own job would not end. The string is therefore queued and the call returns before it
        // has been recognised.
        if (gRecognitionsRunning > 0) {
            qzx::log(qzx::kLogWarning, "func", "line", __LINE__,
                     "processString called during a recognition; the string is recognised after it");
            std::weak_ptr<QZVCoordinator> weak = weak_from_this();
            frameProcessingQueue().async([weak, string] {
                if (auto self = weak.lock()) self->stringStep(string);
            });
            return;
        }
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__,
                 "processString called on the frame processing queue; recognising the string inline");
    }
    // Waits for the result, so the reference to the string stays valid. On the processing queue
    // itself the step runs inline, as the warning above says.
    frameProcessingQueue().sync([&] { stringStep(string); });
}

void QZVCoordinator::stringStep(const std::string& string) {
    bool initialized = false;
    {
        CriticalSection lock(semaphore_);
        initialized = recognizersInitialized_;
    }
    if (initialized) {
        processWantedString(string);
    } else {
        // Without recognizers the string is still reported finished, so a caller that counts
        // reports does not wait for it.
        reportStringFinished(string);
    }
}

void QZVCoordinator::processWantedString(const std::string& string) {
    if (isPaused()) {
        reportStringFinished(string);
        return;
    }
    {
        CriticalSection lock(semaphore_);
        if (!recognizersInitialized_) return;
    }
    if (string.empty() || !masterRecognizer_) return;

    const qzx::ElapsedTimer timer;
    if (!isPaused()) {
        qzx::RecognitionContext& context = masterRecognizer_->context();
        // Leaves no frame of an earlier image run in the context for the recognizers to find.
        context.cameraFrame_ = nullptr;
        context.setDelegate(nativeDelegate_.get());
        context.reset();
        // Stored after the reset, so that the reset cannot touch the new input.
        context.store(qzx::kCacheSlotInputString, string);
        RecognitionRunning running;
        masterRecognizer_->recognize(qzx::canProcessStringPredicate);
    }
    // The pointer was tested above and changes only on this queue, so it still holds after the
    // run.
    const uint8_t state = static_cast<uint8_t>(masterRecognizer_->currentState());
    recognitionTime_ = timer.elapsedMs() * 0.001;
    if (shouldCallUserCallbackForState(state, string))
        recognizerDidOutputResultsForState(QZVRecognizerResult::getRecognizerResultStateFor(state));
    reportStringFinished(string);
}

// ---- control -------------------------------------------------------------------

void QZVCoordinator::resetState() { resetState(true); }

void QZVCoordinator::resetState(bool hard) {
    std::weak_ptr<QZVCoordinator> weak = weak_from_this();
    frameProcessingQueue().async([weak, hard] {
        auto self = weak.lock();
        // Because the reset is a job of its own, a call from inside a delegate report takes effect
        // after the current recognition, not in the middle of it.
        if (self && !self->preventReset_) self->internalResetState(hard);
    });
}

void QZVCoordinator::internalResetState(bool hard) {
    std::unique_ptr<IosCameraFrame> dropped;
    {
        CriticalSection lock(semaphore_);
        if (!recognizersInitialized_) return;
        dropped = takeSlotFrameLocked();
    }
    // Reported once the lock is released; the image leaves unrecognised.
    if (dropped) reportImageFinished(dropped->sourceImage());
    if (!masterRecognizer_) return;
    qzx::RecognitionContext& context = masterRecognizer_->context();
    context.reset();
    context.cameraFrame_ = nullptr;
    for (qzx::Recognizer_v2& recognizer : masterRecognizer_->chain()) recognizer.reset(hard);
    // Seeds as the initialisation does, so code drawing on rand() meets the same sequence after a
    // reset as after a fresh start.
    std::srand(4);
}

void QZVCoordinator::resetFrameProvider() {
    std::unique_ptr<IosCameraFrame> dropped;
    {
        CriticalSection lock(semaphore_);
        if (!recognizersInitialized_) return;
        // Works on the calling thread and leaves the queued job alone. If an image arrives before
        // that job runs, it finds the slot empty and queues a second job; the first job then takes
        // the frame and the second finds nothing.
        dropped = takeSlotFrameLocked();
    }
    if (dropped) reportImageFinished(dropped->sourceImage());
}

void QZVCoordinator::pauseRecognition() {
    // A frame already in the slot stays there; its queued job sees the flag and reports the image
    // finished without recognising it.
    nativeDelegate_->cancel_ = true;
    preventReset_ = true;
}

void QZVCoordinator::resumeRecognition() {
    nativeDelegate_->cancel_ = false;
    // Pausing and resuming overwrite whatever setPreventReset had set before.
    preventReset_ = false;
}

void QZVCoordinator::reconfigureRecognizers(std::shared_ptr<QZVRecognizerCollection> collection) {
    std::weak_ptr<QZVCoordinator> weak = weak_from_this();
    // Being a job on the serial queue, it waits for a recognition in progress, so the chain is not
    // replaced under a running recognizer.
    frameProcessingQueue().async([weak, collection = std::move(collection)] {
        auto self = weak.lock();
        if (!self) return;
        if (!self->masterRecognizer_) {
            qzx::log(qzx::kLogError, "func", "line", __LINE__,
                     "[%s] Recognizer are being applyed before master recognizer is initialized. These settings "
                     "will take effect once scanning has started.",
                     plat::Queue::currentLabel().c_str());
        } else {
            // Mode, chain and quality setting change together, as in
            // finishRecognizerInitialization; a null collection gives an empty chain in normal
            // mode.
            const qzx::RecognizerChain chain = collection ? collection->recognizerVector() : qzx::RecognizerChain{};
            self->nativeDelegate_->recognitionMode = collection ? collection->recognitionDebugMode() : 0;
            self->masterRecognizer_->buildChain(chain, collection && collection->allowMultipleResults());
            self->setupFrameQualityEstimationWithSettings(chain, collection.get());
        }
        // Reached in both branches. When there is no master recognizer yet, storing the collection
        // is the whole effect, and the initialisation builds its chain from it.
        std::lock_guard<std::mutex> lock(self->collectionMutex_);
        self->recognizerCollection_ = collection;
    });
}

void QZVCoordinator::setCameraFrameProvider(qzx::ICameraFrameProvider* provider) {
    std::weak_ptr<QZVCoordinator> weak = weak_from_this();
    // From another thread this returns before the change is made, so the previous provider must
    // stay alive until the processing queue has run the task.
    processOnProcessingQueue([weak, provider] {
        auto self = weak.lock();
        if (!self) return;
        self->cameraFrameProvider_ = provider;
        if (self->masterRecognizer_) self->masterRecognizer_->setCameraFrameProvider(provider);
    });
}

std::string QZVCoordinator::buildVersionString() { return QZVKelvatriSDK::buildVersionString(); }

void QZVCoordinator::processOnProcessingQueue(std::function<void()> task) {
    // A task submitted from inside a delegate report therefore runs in the middle of the current
    // recognition, while resetState and reconfigureRecognizers wait until it has ended.
    if (frameProcessingQueue().isCurrent()) {
        task();
    } else {
        frameProcessingQueue().async(std::move(task));
    }
}
