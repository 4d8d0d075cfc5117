/*
 * Forwards the lifecycle and each recognition to a wrapped recognizer, then copies its state and,
 * on success, the frame's image into its own result. Both are initialized together, and recognize
 * needs the grabber's own implementation as well as a wrapped recognizer that is in use.
 */
#include "recognition/SuccessFrameGrabber.h"

#include "core/imaging/ICameraFrame.h"
#include "core/runtime/Log.h"
#include "parsing/RecognitionContext.h"

namespace qzx {

SuccessFrameGrabber::SuccessFrameGrabber(Recognizer_v2* slave)
    : EntityShell(Settings{slave}, slave != nullptr ? slave->descriptor : Descriptor{}) {}

void SuccessFrameGrabber::initialize() {
    result_ = Result{};
    if (settings_.slave_ != nullptr) settings_.slave_->initialize();
    pImpl_ = std::make_unique<Impl>();
}

void SuccessFrameGrabber::terminate() {
    if (settings_.slave_ != nullptr) settings_.slave_->terminate();
    pImpl_.reset();
}

void SuccessFrameGrabber::reset(bool hard) {
    result_ = Result{};
    if (pImpl_ && settings_.slave_ != nullptr) settings_.slave_->reset(hard);
}

void SuccessFrameGrabber::reconfigure() {
    if (!pImpl_) return;
    // Goes through a full terminate and initialize, with pImpl_ empty in between, so the grabber
    // is not marked in use while the wrapped recognizer is down.
    if (settings_.slave_ != nullptr) settings_.slave_->terminate();
    pImpl_.reset();
    if (settings_.slave_ != nullptr) settings_.slave_->initialize();
    pImpl_ = std::make_unique<Impl>();
}

void SuccessFrameGrabber::takeOver(Entity& other) {
    if (&other == this) return;
    other.terminate();
    initialize();
}

void SuccessFrameGrabber::recognize(RecognitionContext& context) {
    if (!pImpl_ || settings_.slave_ == nullptr) {
        QZX_LOG(kLogError, "Success frame grabber used before initialize or without a recognizer to wrap");
        return;
    }
    Recognizer_v2& slave = *settings_.slave_;
    if (slave.isInUse()) {
        slave.recognize(context);
    } else {
        QZX_LOG(kLogError, "Wrapped recognizer %u is not initialized; skipping it", slave.recognizerId());
    }
    result_.state_ = slave.state();
    mv::ICameraFrame* frame = context.cameraFrame_;
    if (frame == nullptr) return;
    result_.frameOrientation_ = frame->orientation();
    // Assigning a cv::Mat shares its pixels, hence the clone. Later frames that are not Valid
    // leave the stored image alone; reset and initialize drop it.
    if (result_.state_ == RecognizerResultState::Valid) result_.successFrame_ = frame->colorImage().clone();
}

std::uint32_t SuccessFrameGrabber::recognizerId() const {
    return settings_.slave_ != nullptr ? settings_.slave_->recognizerId() : 0;
}

}  // namespace qzx
