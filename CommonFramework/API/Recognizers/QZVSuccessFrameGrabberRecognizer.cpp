/*
 * Presents the frame kept by the native grabber as an image, with the stored screen orientation
 * mapped by QZVFrameGrabberRecognizer so that both grabbers turn frames alike.
 */
#include "CommonFramework/API/Recognizers/QZVSuccessFrameGrabberRecognizer.h"

#include "CommonFramework/API/Recognizers/QZVFrameGrabberRecognizer.h"

std::shared_ptr<QZVCvMatImage> QZVSuccessFrameGrabberRecognizerResult::successFrame() const {
    return QZVImage::allocImageWithCvMat(recognizerResult()->successFrame_,
                                         imageOrientationForScreenOrientation(recognizerResult()->frameOrientation_));
}

plat::ImageOrientation QZVSuccessFrameGrabberRecognizerResult::imageOrientationForScreenOrientation(
    int32_t orientation) {
    return QZVFrameGrabberRecognizer::imageOrientationForScreenOrientation(orientation);
}

std::shared_ptr<QZVRecognizerResult> QZVSuccessFrameGrabberRecognizerResult::copy() const {
    return std::make_shared<QZVSuccessFrameGrabberRecognizerResultOwner>(*recognizerResult());
}

std::shared_ptr<QZVSuccessFrameGrabberRecognizer> QZVSuccessFrameGrabberRecognizer::create(
    std::shared_ptr<QZVRecognizer> slave) {
    // The native grabber receives only the slave's raw native pointer; the shared_ptr stored
    // beside it keeps that pointer valid, even if the caller drops the slave.
    return std::shared_ptr<QZVSuccessFrameGrabberRecognizer>(new QZVSuccessFrameGrabberRecognizer(slave));
}
