#pragma once
// The public frame grabber: hands the frames that match its focus settings
// to the application's delegate, on the processing queue, as they pass the
// recognition road. Its result stays Empty.

#include <memory>
#include <mutex>

#include <opencv2/core.hpp>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "recognition/FrameGrabber.h"

class QZVFrameGrabberRecognizerDelegate {
public:
    virtual ~QZVFrameGrabberRecognizerDelegate() = default;
    /// Called on the processing queue with an image that holds its own copy
    /// of the frame's pixels (the delegate may keep it), whether the frame
    /// passed the quality gate, and the frame's quality score.
    virtual void onFrameAvailable(const std::shared_ptr<QZVImage>& image, bool isFocused, double frameQuality) = 0;
};

class QZVFrameGrabberRecognizer : public QZVNativeRecognizerWrapper<qzx::FrameGrabber, QZVRecognizerResult> {
public:
    /// A grabber of focused frames only, reporting to `delegate` (held
    /// weakly).
    static std::shared_ptr<QZVFrameGrabberRecognizer> create(std::weak_ptr<QZVFrameGrabberRecognizerDelegate> delegate);

    /// Pass frames that pass the quality gate. Default on.
    bool grabFocusedFrames() const { return settings().grabFocusedFrames; }
    void setGrabFocusedFrames(bool value) {
        modifySettings([&](auto& settings) { settings.grabFocusedFrames = value; });
    }
    /// Pass frames that fail it. Default off.
    bool grabUnfocusedFrames() const { return settings().grabUnfocusedFrames; }
    void setGrabUnfocusedFrames(bool value) {
        modifySettings([&](auto& settings) { settings.grabUnfocusedFrames = value; });
    }

    /// The delegate; it may be changed at any time.
    std::shared_ptr<QZVFrameGrabberRecognizerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<QZVFrameGrabberRecognizerDelegate> delegate);

    /// Makes an image of a deep copy of `frame` and hands it to the delegate
    /// (nothing when there is none).
    void onFrameAvailable(const cv::Mat& frame, plat::ImageOrientation orientation, bool isFocused,
                          double frameQuality);

    /// The image orientation of a frame orientation code: 1 up, 2 left, 3
    /// and 4 down, any other right.
    static plat::ImageOrientation imageOrientationForScreenOrientation(int32_t orientation);

    /// A new grabber for the same delegate with the same focus settings.
    std::shared_ptr<QZVRecognizer> copy() const override;

private:
    QZVFrameGrabberRecognizer() = default;

    mutable std::mutex delegateMutex_;
    std::weak_ptr<QZVFrameGrabberRecognizerDelegate> delegate_;
};
