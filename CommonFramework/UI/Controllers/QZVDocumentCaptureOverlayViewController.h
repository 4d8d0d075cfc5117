#pragma once
// The built-in screen that captures a document as a high-resolution still.
// The application's document-capture recognizer runs on the camera frames;
// the screen draws the found document's outline, shows a short instruction
// in a bubble and a round take-picture button whose ring spins while it
// looks for a document.
//
// A still is taken in one of two ways:
// - automatically, when the recognizer is Valid on a camera frame: scanning
//   pauses, a still is taken and read by a second, camera-less runner over a
//   copy of the recognizer (minimum document scale 0.1); once that runner has
//   finished with it, a Valid result moves into the application's recognizer
//   and the capture is reported with the state the still really reached;
// - by the take-picture button: scanning pauses and the still is reported
//   unrecognised (state Uncertain).
// Either way the button confirms, the screen flashes white, the delegate gets
// the still, and scanning resumes from a reset state. A still that does not
// arrive brings the screen back to searching with scanning resumed.
//
// Detection states: 1 searching, 2 document held in view, 3 automatic still
// read, 4 manual still taken, 5 capture confirmed, 6 no usable document,
// 7 document too small (0 until the screen is first shown).
//
// Threads: recognition callbacks come on the frame processing queue; every
// view change moves to the main queue.

#include <atomic>
#include <memory>
#include <mutex>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVDocumentCaptureRecognizer.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "CommonFramework/UI/Controllers/QZVBaseOverlayViewController.h"
#include "CommonFramework/UI/Controllers/QZVPermissionDeniedViewController.h"
#include "CommonFramework/UI/Views/QZVDocumentCaptureCameraButton.h"
#include "CommonFramework/UI/Views/QZVDocumentCaptureSubview.h"
#include "platform/ui/Label.h"

class QZVDocumentCaptureOverlayViewController;

class QZVDocumentCaptureOverlayViewControllerDelegate {
public:
    virtual ~QZVDocumentCaptureOverlayViewControllerDelegate() = default;
    /// After the flash that ends every capture (main thread): Uncertain for a
    /// manual capture, the still's own result state for an automatic one.
    virtual void documentCaptureOverlayViewControllerDidCaptureHighResolutionImage(
        QZVDocumentCaptureOverlayViewController& overlay, const std::shared_ptr<QZVImage>& highResImage,
        QZVRecognizerResultState state) = 0;
    /// Right after the previous call, for automatic captures only.
    virtual void documentCaptureOverlayViewControllerDidFinishScanning(QZVDocumentCaptureOverlayViewController& overlay,
                                                                       QZVRecognizerResultState state) = 0;
    virtual void documentCaptureOverlayViewControllerDidTapClose(QZVDocumentCaptureOverlayViewController& overlay) = 0;
};

/// How the message text is set: line spacing 2, word wrapping, centred.
struct QZVDocumentCaptureParagraphStyle {
    double lineSpacing = 2.0;
    bool wordWrapping = true;
    plat::TextAlignment alignment = plat::TextAlignment::Center;
};

class QZVDocumentCaptureOverlayViewController : public QZVBaseOverlayViewController,
                                                public QZVScanningRecognizerRunnerViewControllerDelegate,
                                                public QZVDetectionRecognizerRunnerViewControllerDelegate,
                                                public QZVRecognizerRunnerViewControllerDelegate,
                                                public QZVScanningRecognizerRunnerDelegate,
                                                public QZVImageProcessingRecognizerRunnerDelegate,
                                                public QZVDocumentCaptureCameraButtonDelegate {
public:
    static constexpr double kMessageInsetX = 8;
    static constexpr double kMessageInsetY = 6;
    static constexpr double kMessageMinimumMargin = 16;
    static constexpr double kMessageCornerRadius = 8;
    static constexpr double kMessageAlpha = 0.85;
    static constexpr double kMessageFontSize = 14;
    static constexpr double kTakePictureButtonSize = 72;
    static constexpr double kTakePictureButtonBottom = 54;
    static constexpr double kFlashSeconds = 0.2;
    static constexpr double kOutlineResetSeconds = 0.1;
    static constexpr double kStillMinDocumentScale = 0.1;
    /// The processing orientation of a portrait interface: that of an
    /// automatic still on a screen without a camera manager (a screen with
    /// one reads its stills in the orientation the screen shows them).
    static constexpr int kStillOrientation = 3;

    /// An overlay over `recognizer` with these settings (kept, not copied);
    /// null without settings or recognizer.
    static std::shared_ptr<QZVDocumentCaptureOverlayViewController> create(
        std::shared_ptr<QZVDocumentCaptureOverlaySettings> settings,
        std::shared_ptr<QZVDocumentCaptureRecognizer> recognizer,
        std::weak_ptr<QZVDocumentCaptureOverlayViewControllerDelegate> delegate);
    ~QZVDocumentCaptureOverlayViewController() override;

    /// The very object given at creation.
    const std::shared_ptr<QZVDocumentCaptureOverlaySettings>& settings() const { return settings_; }
    std::shared_ptr<QZVDocumentCaptureOverlayViewControllerDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<QZVDocumentCaptureRecognizer>& documentCaptureRecognizer() const { return recognizer_; }
    const std::shared_ptr<QZVDocumentCaptureRecognizer>& documentCaptureRecognizerCopy() const { return copy_; }
    const std::shared_ptr<QZVRecognizerRunner>& recognizerRunner() const { return stillRunner_; }
    uint64_t detectionState() const { return detectionState_; }
    uint64_t previousDetectionState() const { return previousDetectionState_; }
    const std::shared_ptr<QZVImage>& highResolutionImage() const { return highResolutionImage_; }
    bool didTakeManualHighResPicture() const { return didTakeManualHighResPicture_; }
    const QZVDocumentCaptureParagraphStyle& paragraphStyle() const { return paragraphStyle_; }
    const std::shared_ptr<QZVDocumentCaptureSubview>& documentCaptureSubview() const { return subview_; }
    const plat::ViewRef& messageContainerView() const { return messageContainerView_; }
    const std::shared_ptr<plat::Label>& messageLabel() const { return messageLabel_; }
    const std::shared_ptr<QZVDocumentCaptureCameraButton>& takePictureButton() const { return takePictureButton_; }
    const std::shared_ptr<QZVPermissionDeniedViewController>& permissionDeniedViewController() const {
        return permissionScreen_;
    }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    /// Applies a state's row (main thread); nothing for the current state.
    void setDetectionState(uint64_t state);
    /// A white flash over the screen, fading out over 0.2 s.
    void showScreenshotEffect(std::function<void(bool finished)> completion);
    void takePictureButtonPressed();

    // The camera screen's callbacks.
    void recognizerRunnerViewControllerDidFinishScanning(QZVRecognizerRunnerViewController& runner,
                                                         QZVRecognizerResultState state) override;
    unsigned respondsTo() const override;
    void recognizerRunnerViewControllerDidFinishDetectionWithDisplayableQuad(
        QZVRecognizerRunnerViewController& runner, const std::shared_ptr<QZVDisplayableQuadDetection>& quad) override;
    void recognizerRunnerViewControllerDidFailDetection(QZVRecognizerRunnerViewController& runner) override;
    void recognizerRunnerViewControllerUnauthorizedCamera(QZVRecognizerRunnerViewController& runner) override;
    void recognizerRunnerViewControllerDidFindError(QZVRecognizerRunnerViewController& runner,
                                                    const plat::Error& error) override;
    void recognizerRunnerViewControllerDidClose(QZVRecognizerRunnerViewController& runner) override;
    void recognizerRunnerViewControllerWillPresentHelp(QZVRecognizerRunnerViewController& runner) override;
    void recognizerRunnerViewControllerDidResumeScanning(QZVRecognizerRunnerViewController& runner) override;
    void recognizerRunnerViewControllerDidStopScanning(QZVRecognizerRunnerViewController& runner) override;

    // The still runner's callbacks.
    void recognizerRunnerDidFinishScanningWithState(QZVRecognizerRunner& runner,
                                                    QZVRecognizerResultState state) override;
    void recognizerRunnerDidFinishProcessingImage(QZVRecognizerRunner& runner,
                                                  const std::shared_ptr<QZVImage>& image) override;

    void documentCaptureCameraButtonDidFinishConfirming(QZVDocumentCaptureCameraButton& button) override;

    QZVDocumentCaptureOverlayViewController(std::shared_ptr<QZVDocumentCaptureOverlaySettings> settings,
                                            std::shared_ptr<QZVDocumentCaptureRecognizer> recognizer,
                                            std::weak_ptr<QZVDocumentCaptureOverlayViewControllerDelegate> delegate);

protected:
    std::shared_ptr<QZVBaseOverlaySettings> overlaySettings() const override { return settings_; }

private:
    std::shared_ptr<QZVDocumentCaptureOverlayViewController> self();
    void registerAsDelegate();
    /// Runs `work` on the main queue while the overlay lives.
    void onMain(std::function<void(QZVDocumentCaptureOverlayViewController&)> work);
    /// Remembers the current state as the previous one, then applies `state`.
    void record(uint64_t state);
    void showMessage(const char* key);
    void automaticStillArrived(const std::shared_ptr<QZVImage>& still, int orientation);
    /// A still that did not come: searching again with scanning resumed.
    void recoverFromMissingStill(bool reset);

    std::shared_ptr<QZVDocumentCaptureOverlaySettings> settings_;
    std::weak_ptr<QZVDocumentCaptureOverlayViewControllerDelegate> delegate_;
    std::shared_ptr<QZVDocumentCaptureRecognizer> recognizer_;
    std::shared_ptr<QZVDocumentCaptureRecognizer> copy_;
    std::shared_ptr<QZVRecognizerRunner> stillRunner_;
    uint64_t detectionState_ = 0;
    uint64_t previousDetectionState_ = 0;
    std::shared_ptr<QZVImage> highResolutionImage_;
    bool didTakeManualHighResPicture_ = false;
    QZVDocumentCaptureParagraphStyle paragraphStyle_;
    std::shared_ptr<QZVDocumentCaptureSubview> subview_;
    plat::ViewRef messageContainerView_;
    std::shared_ptr<plat::Label> messageLabel_;
    std::shared_ptr<QZVDocumentCaptureCameraButton> takePictureButton_;
    std::shared_ptr<QZVPermissionDeniedViewController> permissionScreen_;

    // The automatic still being read by the still runner (frame processing
    // queue) and the state its reading reached.
    std::mutex stillMutex_;
    std::shared_ptr<QZVImage> pendingStill_;
    std::atomic<int> stillState_{QZVRecognizerResultStateEmpty};
    // The state the automatic capture reports (main thread).
    QZVRecognizerResultState capturedState_ = QZVRecognizerResultStateEmpty;
};
