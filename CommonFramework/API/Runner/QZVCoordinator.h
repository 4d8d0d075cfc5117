#pragma once
// The road from an input (a QZVImage or a string) to the recognizers and
// back to the application. The coordinator builds the master recognizer over
// a recognizer collection on first use, turns images into native frames on
// the frame analysis queue, keeps at most one frame waiting in the
// best-frame slot, runs recognition on the frame processing queue, and
// reports to its owner through QZVRecognitionDelegate.
//
// Queues (process-wide, made on first use, never released):
//   "com.kelvatri.frame.analysis"    frames, quality, the best-frame slot
//   "com.kelvatri.frame.processing"  initialisation, recognition, resets,
//                                    reconfiguration, termination
//   "com.kelvatri.alternate"         inputs (and paused reports) of calls
//                                    made on the main thread
//
// processImage and processString may be called from any thread. On the main
// thread they return at once and the input goes on from the alternate queue;
// elsewhere processImage returns once the image has been analysed and
// processString once the string has been recognised.
//
// Lifetime: coordinators are held by std::shared_ptr (create()). Work queued
// for a coordinator holds it only while that work runs, so a coordinator
// dies soon after its owner lets go of it, at the latest when the
// recognition in progress ends. Its destructor terminates recognition: the
// master recognizer, the waiting frame, the frame factory and the collection
// are handed to a shutdown task on the processing queue, which owns them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "CommonFramework/API/Runner/NativeRecognizerDelegate.h"
#include "CommonFramework/API/Images/QZVCameraFrameFactory.h"
#include "CommonFramework/API/Images/QZVCameraFrameProvider.h"
#include "CommonFramework/API/Runner/QZVRecognitionDelegate.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerCollection.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Semaphore.h"
#include "recognition/ICameraFrameProvider.h"
#include "recognition/MasterRecognizer.h"

class QZVImage;

class QZVCoordinator : public std::enable_shared_from_this<QZVCoordinator> {
public:
    static constexpr const char* kFrameAnalysisQueueLabel = "com.kelvatri.frame.analysis";
    static constexpr const char* kFrameProcessingQueueLabel = "com.kelvatri.frame.processing";
    static constexpr const char* kAlternateQueueLabel = "com.kelvatri.alternate";

    /// A coordinator over `collection` (null: no recognizers) reporting to
    /// `delegate` (weak). Reset is prevented until the first
    /// resumeRecognition; no finished-processing reports are asked for.
    static std::shared_ptr<QZVCoordinator> create(std::shared_ptr<QZVRecognizerCollection> collection,
                                                  std::weak_ptr<QZVRecognitionDelegate> delegate);
    /// Terminates recognition (see the lifetime note above).
    virtual ~QZVCoordinator();

    QZVCoordinator(const QZVCoordinator&) = delete;
    QZVCoordinator& operator=(const QZVCoordinator&) = delete;

    static plat::Queue& frameAnalysisQueue();
    static plat::Queue& frameProcessingQueue();
    static plat::Queue& alternateQueue();
    /// Returns once all work queued before the call has run: the alternate
    /// queue (unless called on the analysis or processing queue), then the
    /// analysis queue, then the processing queue.
    static void terminateProcessingQueues();

    /// The native delegate the recognizers report through; the metadata
    /// delegates hold it weakly.
    const std::shared_ptr<qzx::NativeRecognizerDelegate>& getNativeRecognizerDelegate() const {
        return nativeDelegate_;
    }

    /// Runs the image through the frame road. While paused it is only
    /// reported finished (when asked). An image whose frame cannot be made
    /// raises what its class raises (on the main thread: logged instead).
    void processImage(const std::shared_ptr<QZVImage>& image);
    /// Runs the recognizers that take strings over `string` (cache slot 2 of
    /// the recognition context). An empty string is neither recognised nor
    /// reported.
    void processString(const std::string& string);

    /// resetState(true).
    void resetState();
    /// On the processing queue, unless reset is prevented when it runs:
    /// empties the best-frame slot, resets the context and every recognizer
    /// (`hard` handed on) and seeds the random generator with 4 again.
    void resetState(bool hard);
    /// Empties the best-frame slot now (the waiting image is reported
    /// finished when asked).
    void resetFrameProvider();
    /// Sets the cancel flag (running recognizers stop early, inputs are only
    /// reported finished) and prevents resets.
    virtual void pauseRecognition();
    virtual void resumeRecognition();
    bool isPaused() const { return nativeDelegate_->cancel_; }
    /// On the processing queue: rebuilds the chain over the new collection
    /// (before the first input: only stores it).
    virtual void reconfigureRecognizers(std::shared_ptr<QZVRecognizerCollection> collection);
    /// The frame provider that is handed every frame just before it is
    /// recognised (null: none). Not owned: it must outlive the coordinator or
    /// be unset first. Takes effect on the processing queue.
    void setCameraFrameProvider(qzx::ICameraFrameProvider* provider);
    /// The library's version (the same text as QZVKelvatriSDK's).
    static std::string buildVersionString();
    /// Runs `task` at once on the processing queue, else queues it there.
    void processOnProcessingQueue(std::function<void()> task);

    bool preventReset() const { return preventReset_; }
    void setPreventReset(bool value) { preventReset_ = value; }
    bool reportWhenImageProcessingFinishes() const { return reportWhenImageProcessingFinishes_; }
    void setReportWhenImageProcessingFinishes(bool value) { reportWhenImageProcessingFinishes_ = value; }
    bool reportWhenStringProcessingFinishes() const { return reportWhenStringProcessingFinishes_; }
    void setReportWhenStringProcessingFinishes(bool value) { reportWhenStringProcessingFinishes_ = value; }
    /// Frames compete for the best-frame slot by quality.
    bool frameQualityEstimation() const { return frameQualityEstimation_; }
    /// Frames recognised.
    uint64_t processedFrames() const { return processedFrames_; }
    /// Images turned into native frames.
    uint64_t analyzedFrames() const { return analyzedFrames_; }
    /// Images that started no recognition job.
    uint64_t droppedFrames() const { return droppedFrames_; }
    /// Seconds taken by the last recognition.
    double recognitionTime() const { return recognitionTime_; }
    bool recognizersInitialized();
    std::shared_ptr<QZVRecognitionDelegate> delegate() const { return delegate_.lock(); }
    std::shared_ptr<QZVRecognizerCollection> recognizerCollection() const;

protected:
    QZVCoordinator(std::shared_ptr<QZVRecognizerCollection> collection,
                   std::weak_ptr<QZVRecognitionDelegate> delegate);
    /// Gives the native delegate its weak link to this coordinator; called
    /// once by the creating function, right after construction.
    void bindNativeDelegate();

    /// Whether the results of a recognised frame (or string) go to the
    /// owner; always here.
    virtual bool shouldCallUserCallbackForState(uint8_t state, IosCameraFrame& frame);
    virtual bool shouldCallUserCallbackForState(uint8_t state, const std::string& string);
    /// didOutputResultsWithState, unless the collection's debug mode is on.
    virtual void recognizerDidOutputResultsForState(QZVRecognizerResultState state);
    virtual void cancelTimeout() {}

    /// Makes sure the recognizers get initialised (once) before the input
    /// that follows on the processing queue.
    void initializeRecognizers();
    void finishRecognizerInitialization();
    void setupFrameQualityEstimationWithSettings(const qzx::RecognizerChain& recognizers,
                                                 const QZVRecognizerCollection* collection);
    virtual void internalResetState(bool hard);

private:
    class CriticalSection;

    void analyzeImage(const std::shared_ptr<QZVImage>& image);
    void processingStep();
    void processFrame();
    void stringStep(const std::string& string);
    void processWantedString(const std::string& string);
    void terminateRecognizers();

    /// Takes the frame out of the slot (lock held by the caller).
    std::unique_ptr<IosCameraFrame> takeSlotFrameLocked();
    /// didFinishProcessingImage when asked.
    void reportImageFinished(const std::shared_ptr<QZVImage>& image);
    void reportStringFinished(const std::string& string);
    /// The finished report of an input given while paused: from the
    /// alternate queue for calls on the main thread, else at once.
    void reportPausedInput(std::function<void(QZVRecognitionDelegate&)> report);

    std::shared_ptr<qzx::NativeRecognizerDelegate> nativeDelegate_;
    std::unique_ptr<qzx::MasterRecognizer> masterRecognizer_;
    std::atomic<bool> frameQualityEstimation_{false};
    std::atomic<bool> preventReset_{true};
    std::atomic<bool> reportWhenImageProcessingFinishes_{false};
    std::atomic<bool> reportWhenStringProcessingFinishes_{false};
    bool recognizersInitialized_ = false;   // under semaphore_
    bool recognizersInitializing_ = false;  // under semaphore_
    std::atomic<uint64_t> processedFrames_{0};
    std::atomic<uint64_t> analyzedFrames_{0};
    std::atomic<uint64_t> droppedFrames_{0};
    std::atomic<double> recognitionTime_{0};
    std::weak_ptr<QZVRecognitionDelegate> delegate_;
    // The factory is declared before the slot: frames in the slot point into
    // it, so it must be destroyed after them.
    std::unique_ptr<QZVCameraFrameFactory> frameFactory_;
    std::unique_ptr<QZVCameraFrameProvider> frameProvider_;
    plat::Semaphore semaphore_{1};
    /// Orders the initialisation check with the submission of the
    /// initialisation task, so that every input is queued behind it.
    std::mutex initializationMutex_;
    mutable std::mutex collectionMutex_;
    std::shared_ptr<QZVRecognizerCollection> recognizerCollection_;
    qzx::ICameraFrameProvider* cameraFrameProvider_ = nullptr;  // processing queue only
};
