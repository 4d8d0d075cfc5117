#pragma once
// The public success frame grabber: wraps another recognizer (its slave) and
// keeps the frame on which the slave became Valid. The slave's own result
// object shows what was read; it must not be run by a runner on its own at
// the same time.

#include <memory>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "recognition/SuccessFrameGrabber.h"

class QZVSuccessFrameGrabberRecognizerResult
    : public QZVTypedRecognizerResult<qzx::SuccessFrameGrabberKind::Result> {
public:
    using QZVTypedRecognizerResult::QZVTypedRecognizerResult;

    /// An image over a copy of the kept frame, turned by the frame's
    /// orientation; over an empty matrix before the slave succeeded.
    std::shared_ptr<QZVCvMatImage> successFrame() const;
    /// As QZVFrameGrabberRecognizer's.
    static plat::ImageOrientation imageOrientationForScreenOrientation(int32_t orientation);

    std::shared_ptr<QZVRecognizerResult> copy() const override;

protected:
    const char* className() const override { return "QZVSuccessFrameGrabberRecognizerResult"; }
};

/// A snapshot shares the kept frame's pixels (they are replaced, never
/// written, by later frames).
using QZVSuccessFrameGrabberRecognizerResultOwner = QZVRecognizerResultOwner<QZVSuccessFrameGrabberRecognizerResult>;

class QZVSuccessFrameGrabberRecognizer
    : public QZVNativeRecognizerWrapper<qzx::SuccessFrameGrabber, QZVSuccessFrameGrabberRecognizerResult> {
public:
    /// A grabber over `slave`, which it keeps alive; its requirements are the
    /// slave's. Null gives a grabber without a slave, which reads nothing.
    static std::shared_ptr<QZVSuccessFrameGrabberRecognizer> create(std::shared_ptr<QZVRecognizer> slave);

    const std::shared_ptr<QZVRecognizer>& slaveRecognizer() const { return slave_; }

    /// A new grabber over the same slave object (shared, not copied).
    std::shared_ptr<QZVRecognizer> copy() const override { return create(slave_); }

private:
    explicit QZVSuccessFrameGrabberRecognizer(const std::shared_ptr<QZVRecognizer>& slave)
        : QZVNativeRecognizerWrapper(std::in_place, slave ? slave->recognizerImpl() : nullptr), slave_(slave) {}

    std::shared_ptr<QZVRecognizer> slave_;
};
