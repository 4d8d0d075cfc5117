#pragma once
// The one-slot holder between frame analysis and recognition: it keeps the
// single frame that waits for recognition and decides, when a new frame
// arrives while one waits, which of the two stays. It takes no lock; its
// owner calls it under its own lock.

#include <memory>

#include "CommonFramework/API/Images/IosCameraFrame.h"

class QZVCameraFrameProvider {
public:
    QZVCameraFrameProvider() = default;
    QZVCameraFrameProvider(const QZVCameraFrameProvider&) = delete;
    QZVCameraFrameProvider& operator=(const QZVCameraFrameProvider&) = delete;

    /// Takes the frame in every case and answers whether it is now the held
    /// frame. With `force`, or with an empty slot, it is. Otherwise the
    /// scores are compared (each frame with an estimator and no score yet is
    /// estimated now): the new frame replaces the held one when its score is
    /// at least as high (frames without estimator keep -1, so the newer
    /// wins), else it is destroyed at once. A null frame changes nothing and
    /// answers false. A held frame that the new one replaces goes to
    /// `displaced` when given (so that its owner can report it), else it is
    /// destroyed.
    bool attachCurrentFrame(std::unique_ptr<IosCameraFrame> frame, bool force = false,
                            std::unique_ptr<IosCameraFrame>* displaced = nullptr);
    bool hasBestFrame() const { return bestFrame_ != nullptr; }
    /// Destroys the held frame, if any.
    void reset() { bestFrame_.reset(); }
    /// The held frame, ownership passing to the caller; null when empty.
    std::unique_ptr<IosCameraFrame> detachBestFrame() { return std::move(bestFrame_); }
    /// The held frame, still owned by the slot; null when empty.
    IosCameraFrame* peekBestFrame() const { return bestFrame_.get(); }

private:
    std::unique_ptr<IosCameraFrame> bestFrame_;
};
