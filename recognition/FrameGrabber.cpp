/*
 * Passes the camera frame itself, not a copy, to the application's callback, choosing by the
 * frame's quality gate and the two grab settings. The implementation object carries no data; it
 * only shows that initialize has run, which recognize requires.
 */
#include "recognition/FrameGrabber.h"

#include "core/imaging/ICameraFrame.h"
#include "core/runtime/Log.h"
#include "parsing/RecognitionContext.h"
#include "recognition/FrameAcceptanceFilter.h"

namespace qzx {

FrameGrabber::FrameGrabber() : EntityShell(Settings{}, kDescriptor) {}

FrameGrabber::FrameGrabber(Settings settings) : EntityShell(std::move(settings), kDescriptor) {}

void FrameGrabber::initialize() {
    result_ = Result{};
    pImpl_ = std::make_unique<Impl>();
}

void FrameGrabber::terminate() { pImpl_.reset(); }

void FrameGrabber::reset(bool) { result_ = Result{}; }

void FrameGrabber::reconfigure() {
    // Replaced only when present, so reconfiguring an unused grabber does not put it in use.
    if (pImpl_) pImpl_ = std::make_unique<Impl>();
}

void FrameGrabber::takeOver(Entity& other) {
    if (&other == this) return;
    other.terminate();
    initialize();
}

void FrameGrabber::recognize(RecognitionContext& context) {
    if (!pImpl_) {
        QZX_LOG(kLogError, "Frame grabber used before initialize; frame not passed on");
        return;
    }
    mv::ICameraFrame* frame = context.cameraFrame_;
    if (frame == nullptr) return;
    const double quality = frameQualityScore(*frame);
    const bool good = frame->isGoodQuality();
    const bool wanted = good ? settings_.grabFocusedFrames : settings_.grabUnfocusedFrames;
    // An unset callback is allowed; calling an empty std::function would throw.
    if (wanted && settings_.frameCallback) settings_.frameCallback(*frame, good, quality);
}

}  // namespace qzx
