#pragma once
// The application's delegates of a scanning screen. Every method gets the
// screen's runner view controller first. Held weakly by the overlay and the
// runner; a missing delegate receives nothing.

#include "CommonFramework/API/Recognizers/QZVRecognizerResult.h"
#include "platform/foundation/Error.h"

class QZVRecognizerRunnerViewController;

/// Results of the scanning screen.
class QZVScanningRecognizerRunnerViewControllerDelegate {
public:
    virtual ~QZVScanningRecognizerRunnerViewControllerDelegate() = default;
    /// Results are ready to be read from the recognizers (frame processing queue).
    virtual void recognizerRunnerViewControllerDidFinishScanning(QZVRecognizerRunnerViewController& runner,
                                                                 QZVRecognizerResultState state) = 0;
};

/// Events of the scanning screen.
class QZVRecognizerRunnerViewControllerDelegate {
public:
    virtual ~QZVRecognizerRunnerViewControllerDelegate() = default;
    virtual void recognizerRunnerViewControllerUnauthorizedCamera(QZVRecognizerRunnerViewController& runner) = 0;
    virtual void recognizerRunnerViewControllerDidFindError(QZVRecognizerRunnerViewController& runner,
                                                            const plat::Error& error) = 0;
    virtual void recognizerRunnerViewControllerDidClose(QZVRecognizerRunnerViewController& runner) = 0;
    /// Optional: whether the delegate takes willPresentHelp. The screen shows
    /// a help button and sends the call only when it does.
    virtual bool respondsToWillPresentHelp() const { return false; }
    virtual void recognizerRunnerViewControllerWillPresentHelp(QZVRecognizerRunnerViewController& /*runner*/) {}
    virtual void recognizerRunnerViewControllerDidResumeScanning(QZVRecognizerRunnerViewController& runner) = 0;
    virtual void recognizerRunnerViewControllerDidStopScanning(QZVRecognizerRunnerViewController& runner) = 0;
    /// Optional: whether the delegate takes willSetTorch (asked once, when set).
    virtual bool respondsToWillSetTorch() const { return false; }
    virtual void recognizerRunnerViewControllerWillSetTorch(QZVRecognizerRunnerViewController& /*runner*/,
                                                            bool /*on*/) {}
};

/// The state of every recognised frame.
class QZVFrameRecognitionRecognizerRunnerViewControllerDelegate {
public:
    virtual ~QZVFrameRecognitionRecognizerRunnerViewControllerDelegate() = default;
    virtual void recognizerRunnerViewControllerDidFinishFrameRecognition(QZVRecognizerRunnerViewController& runner,
                                                                         QZVRecognizerResultState state) = 0;
};
