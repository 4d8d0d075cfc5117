/*
 * Passes camera frames from the native grabber to the application's delegate. The native callback
 * finds the wrapper through a weak pointer, then onFrameAvailable() fetches the delegate and gives
 * it an image. The delegate pointer is shared between threads, so its getter and setter take a
 * mutex.
 */
#include "CommonFramework/API/Recognizers/QZVFrameGrabberRecognizer.h"

#include "core/imaging/ICameraFrame.h"

std::shared_ptr<QZVFrameGrabberRecognizer> QZVFrameGrabberRecognizer::create(
    std::weak_ptr<QZVFrameGrabberRecognizerDelegate> delegate) {
    std::shared_ptr<QZVFrameGrabberRecognizer> grabber(new QZVFrameGrabberRecognizer);
    grabber->delegate_ = std::move(delegate);
    // The callback holds the wrapper weakly: a wrapper that goes during a run
    // receives nothing more.
    std::weak_ptr<QZVFrameGrabberRecognizer> weak = grabber;
    grabber->recognizer().settings_.frameCallback = [weak](mv::ICameraFrame& frame, bool isFocused, double quality) {
        const plat::ImageOrientation orientation = imageOrientationForScreenOrientation(frame.orientation());
        // The strong pointer keeps the wrapper alive until the delegate call has returned.
        std::shared_ptr<QZVFrameGrabberRecognizer> self = weak.lock();
        if (!self) return;
        self->onFrameAvailable(frame.colorImage(), orientation, isFocused, quality);
    };
    return grabber;
}

std::shared_ptr<QZVFrameGrabberRecognizerDelegate> QZVFrameGrabberRecognizer::delegate() const {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    return delegate_.lock();
}

void QZVFrameGrabberRecognizer::setDelegate(std::weak_ptr<QZVFrameGrabberRecognizerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

void QZVFrameGrabberRecognizer::onFrameAvailable(const cv::Mat& frame, plat::ImageOrientation orientation,
                                                 bool isFocused, double frameQuality) {
    // delegate() releases the mutex before returning, so the delegate may call setDelegate() from
    // inside its callback without deadlock. The strong pointer keeps it alive meanwhile, and
    // leaving early without one avoids copying the pixels.
    std::shared_ptr<QZVFrameGrabberRecognizerDelegate> target = delegate();
    if (!target) return;
    std::shared_ptr<QZVImage> image = QZVImage::allocImageWithCvMat(frame, orientation);
    target->onFrameAvailable(image, isFocused, frameQuality);
}

plat::ImageOrientation QZVFrameGrabberRecognizer::imageOrientationForScreenOrientation(int32_t orientation) {
    switch (orientation) {
        case 1: return plat::ImageOrientation::Up;
        case 2: return plat::ImageOrientation::Left;
        case 3:
        case 4: return plat::ImageOrientation::Down;
        default: return plat::ImageOrientation::Right;
    }
}

std::shared_ptr<QZVRecognizer> QZVFrameGrabberRecognizer::copy() const {
    // Only the two focus flags are copied below. Assigning the whole settings would replace the
    // callback that create() bound to the new grabber with one bound to this grabber.
    std::shared_ptr<QZVFrameGrabberRecognizer> copy = create(delegate());
    copy->recognizer().settings_.grabFocusedFrames = settings().grabFocusedFrames;
    copy->recognizer().settings_.grabUnfocusedFrames = settings().grabUnfocusedFrames;
    return copy;
}
