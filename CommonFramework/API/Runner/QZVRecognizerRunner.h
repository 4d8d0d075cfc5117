#pragma once
// The camera-less way to run recognizers. An application makes a runner over
// a recognizer collection, sets its delegates and hands it images or
// strings; results and progress come back through the delegates on the frame
// processing queue:
//
//   auto recognizer = ...;                        // a public recognizer
//   auto collection = std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer});
//   auto runner = QZVRecognizerRunner::create(collection);
//   runner->setScanningRecognizerRunnerDelegate(myDelegate);
//   runner->processImage(QZVImage::imageWithUIImage(image));
//
// Called on the main thread, processImage and processString return at once
// (the input goes on from another queue); elsewhere processImage returns once
// the image is analysed and processString once the string is recognised.
// QZVCoordinator::terminateProcessingQueues() waits for all work handed over
// so far. Letting go of the runner stops the recognition in progress and
// terminates the recognizers (asynchronously, on the processing queue).

#include <memory>
#include <mutex>
#include <string>

#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Runner/QZVRecognitionDelegate.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerCollection.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunnerDelegates.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunnerMetadataDelegates.h"

class QZVImage;

class QZVRecognizerRunner : public QZVRecognitionDelegate, public std::enable_shared_from_this<QZVRecognizerRunner> {
    struct Key {};

public:
    /// A runner over `collection` with its metadata delegates and its
    /// coordinator.
    static std::shared_ptr<QZVRecognizerRunner> create(std::shared_ptr<QZVRecognizerCollection> collection);
    QZVRecognizerRunner(Key, std::shared_ptr<QZVRecognizerCollection> collection);
    ~QZVRecognizerRunner() override;

    QZVRecognizerRunner(const QZVRecognizerRunner&) = delete;
    QZVRecognizerRunner& operator=(const QZVRecognizerRunner&) = delete;

    /// Resumes recognition, then hands the image to the coordinator.
    void processImage(const std::shared_ptr<QZVImage>& image);
    /// Resumes recognition, then hands the string to the coordinator.
    void processString(const std::string& string);
    /// Pauses recognition: work already handed over stops early and is only
    /// reported finished. The next input resumes.
    void cancelProcessing();
    void resetState();
    void resetState(bool hard);
    void reconfigureRecognizers(std::shared_ptr<QZVRecognizerCollection> collection);

    const std::shared_ptr<QZVRecognizerRunnerMetadataDelegates>& metadataDelegates() const {
        return metadataDelegates_;
    }
    const std::shared_ptr<QZVCoordinator>& coordinator() const { return coordinator_; }

    // Delegates (weak; read at each call).
    std::shared_ptr<QZVScanningRecognizerRunnerDelegate> scanningRecognizerRunnerDelegate() const;
    void setScanningRecognizerRunnerDelegate(std::weak_ptr<QZVScanningRecognizerRunnerDelegate> delegate);
    std::shared_ptr<QZVImageProcessingRecognizerRunnerDelegate> imageProcessingRecognizerRunnerDelegate() const;
    /// Also asks the coordinator for finished-image reports while one is set.
    void setImageProcessingRecognizerRunnerDelegate(std::weak_ptr<QZVImageProcessingRecognizerRunnerDelegate> delegate);
    std::shared_ptr<QZVStringProcessingRecognizerRunnerDelegate> stringProcessingRecognizerRunnerDelegate() const;
    /// Also asks the coordinator for finished-string reports while one is set.
    void setStringProcessingRecognizerRunnerDelegate(
        std::weak_ptr<QZVStringProcessingRecognizerRunnerDelegate> delegate);

    // The coordinator's reports, forwarded to the application's delegates.
    void didFinishFrameRecognitionWithState(QZVRecognizerResultState state) override;
    void didOutputResultsWithState(QZVRecognizerResultState state) override;
    void didFinishProcessingImage(const std::shared_ptr<QZVImage>& image) override;
    void didFinishProcessingString(const std::string& string) override;
    void didFinishDetectionWithDisplayableQuad(const std::shared_ptr<QZVDisplayableQuadDetection>& quad) override;
    void didFinishDetectionWithDisplayablePoints(
        const std::shared_ptr<QZVDisplayablePointsDetection>& points) override;
    void didFailDetection() override;
    void didObtainOcrResult(const std::shared_ptr<QZVOcrLayout>& layout, const std::string& resultName) override;
    void didOutputDebugImage(const std::shared_ptr<QZVCvMatImage>& image) override;
    void didOutputDebugText(const std::string& text) override;
    void didDetectGlare(bool glare) override;
    /// The identity: detections are reported in normalised frame coordinates.
    QZVAffineTransform affineTransformMatrixToScreen() override;

private:
    std::shared_ptr<QZVRecognizerRunnerMetadataDelegates> metadataDelegates_;
    mutable std::mutex delegatesMutex_;
    std::weak_ptr<QZVScanningRecognizerRunnerDelegate> scanningDelegate_;
    std::weak_ptr<QZVImageProcessingRecognizerRunnerDelegate> imageProcessingDelegate_;
    std::weak_ptr<QZVStringProcessingRecognizerRunnerDelegate> stringProcessingDelegate_;
    std::shared_ptr<QZVCoordinator> coordinator_;
    std::shared_ptr<QZVRecognizerCollection> pendingCollection_;  // until create() hands it on
};
