/*
 * Runs a list of processors over each accepted camera frame and derives one result state from
 * theirs. Control in recognize goes from the acceptance filter to the delegate's detection
 * callbacks, then through the processors in settings order, and last to combineProcessorStates.
 * The processors belong to others and are only referenced here, so every lifecycle operation has
 * to be passed on to them. The private implementation holds the frame filter, and its presence
 * marks the recognizer as initialized: recognize refuses to run without it.
 */
#include "recognition/FennoraRecognizer.h"

#include <opencv2/core.hpp>

#include "core/imaging/ICameraFrame.h"
#include "core/runtime/Log.h"
#include "parsing/RecognitionContext.h"

namespace qzx {

cv::Mat rotateFrameUpright(const cv::Mat& image, int orientation) {
    cv::Mat upright;
    switch (orientation) {
        case 0:
            cv::rotate(image, upright, cv::ROTATE_90_CLOCKWISE);
            return upright;
        case 1:
            return image;
        case 2:
            cv::rotate(image, upright, cv::ROTATE_90_COUNTERCLOCKWISE);
            return upright;
        case 3:
            cv::rotate(image, upright, cv::ROTATE_180);
            return upright;
        default:
            return cv::Mat();
    }
}

// Gives corners in frame coordinates, while the order follows the turned image. For a 1920x1080
// frame with code 0 the list is (0,1080), (0,0), (1920,1080), (1920,0): the clockwise turn brings
// the frame's lower-left corner to the upper left. The cases must stay in step with the turns in
// rotateFrameUpright.
Quadrangle uprightFrameQuadrangle(cv::Size frameSize, int orientation) {
    const int w = frameSize.width;
    const int h = frameSize.height;
    switch (orientation) {
        case 0: return Quadrangle::fromPoints({0, h}, {0, 0}, {w, h}, {w, 0});
        case 2: return Quadrangle::fromPoints({w, 0}, {w, h}, {0, 0}, {0, h});
        case 3: return Quadrangle::fromPoints({w, h}, {0, h}, {w, 0}, {0, 0});
        default: return Quadrangle::fromPoints({0, 0}, {w, 0}, {0, h}, {w, h});
    }
}

namespace Recognizers {

// Compares processors by address and position, not by content: the same two processors in swapped
// order make the settings unequal.
bool FennoraRecognizer::Settings::operator==(const Settings& other) const {
    if (processors_.size() != other.processors_.size()) return false;
    for (std::size_t i = 0; i < processors_.size(); ++i) {
        if (&processors_[i].get() != &other.processors_[i].get()) return false;
    }
    return true;
}

}  // namespace Recognizers

template <>
void FennoraRecognizerEntity::initialize() {
    result_ = Result{};
    auto impl = std::make_unique<Impl>();
    for (processor::Processor& p : settings_.processors_) p.initialize();
    // Stored last, so that a processor that throws while initializing does not leave a new
    // implementation behind.
    pImpl_ = std::move(impl);
}

template <>
void FennoraRecognizerEntity::terminate() {
    for (processor::Processor& p : settings_.processors_) p.terminate();
    pImpl_.reset();
}

template <>
void FennoraRecognizerEntity::reset(bool hard) {
    // The state is emptied even when not in use; the processors and the filter are touched only
    // after initialize.
    result_.state_ = RecognizerResultState::Empty;
    if (!pImpl_) return;
    for (processor::Processor& p : settings_.processors_) p.reset(hard);
    pImpl_->filter.reset();
}

template <>
void FennoraRecognizerEntity::reconfigure() {
    if (!pImpl_) return;
    for (processor::Processor& p : settings_.processors_) p.reconfigure();
    // A second loop, so that each processor has its new configuration before the first one is
    // reset.
    for (processor::Processor& p : settings_.processors_) p.reset(true);
    pImpl_->filter.reset();
    result_.state_ = RecognizerResultState::Empty;
}

namespace {

// Uncertain as soon as one processor is Uncertain; Valid (after finishing
// every result in order) when all are Valid, also with no processors; else
// Empty.
RecognizerResultState combineProcessorStates(
    const std::vector<std::reference_wrapper<processor::Processor>>& processors) {
    bool allValid = true;
    for (const processor::Processor& p : processors) {
        if (p.state() == RecognizerResultState::Uncertain) return RecognizerResultState::Uncertain;
        if (p.state() != RecognizerResultState::Valid) allValid = false;
    }
    if (!allValid) return RecognizerResultState::Empty;
    // Reached only when no processor is pending, so results are never finished for part of the
    // list: Valid followed by Empty gives Empty and finishes neither.
    for (processor::Processor& p : processors) p.finishResult();
    return RecognizerResultState::Valid;
}

}  // namespace

template <>
void FennoraRecognizerEntity::recognize(RecognitionContext& context) {
    if (!pImpl_) {
        QZX_LOG(kLogError, "Field-by-field recognizer used before initialize; nothing recognized");
        return;
    }
    mv::ICameraFrame* frame = context.cameraFrame_;
    if (frame == nullptr) {
        QZX_LOG(kLogWarning, "Field-by-field recognizer needs a frame; nothing recognized");
        return;
    }
    // A rejected frame ends here, before the first delegate call, and leaves the previous state in
    // place.
    if (!pImpl_->filter.accept(*frame)) return;

    RecognizerDelegate& delegate = context.delegate();
    delegate.onDetectionStarted();

    const cv::Size frameSize = frame->size();
    // Codes outside 0..3 count as upright, for the image as for the quadrangle.
    int orientation = frame->orientation();
    if (orientation < 0 || orientation > 3) orientation = 1;
    const Quadrangle frameQuad = uprightFrameQuadrangle(frameSize, orientation);

    DisplayableQuad detection;
    detection.transform = delegate.computeScreenTransform(frameSize, Quadrangle(), Quadrangle(), false);
    detection.detectionCode = 0;
    detection.detectionStatus = 1;
    detection.quadrangle = frameQuad;
    // A false answer skips the processors, but their current states are still combined and
    // reported below.
    const bool goOn = delegate.onQuadDetectionFinished(detection);
    delegate.onRecognitionStarted();

    if (goOn) {
        if (context.isCancelled()) {
            delegate.onRecognizerFinished(result_.state_);
            return;
        }
        ProcessorInput input;
        input.recognitionContext = &context;
        // Each upright image is made when the first processor asks for it and then shared, so a
        // frame is turned at most once per kind. Both matrices live outside the loop because image
        // points at them.
        cv::Mat gray;
        cv::Mat color;
        bool haveGray = false;
        bool haveColor = false;
        for (processor::Processor& p : settings_.processors_) {
            const cv::Mat* image;
            if (p.isColorDropoutDisabled()) {
                if (!haveGray) {
                    gray = rotateFrameUpright(frame->grayImage(), orientation);
                    haveGray = true;
                }
                image = &gray;
            } else {
                if (!haveColor) {
                    color = rotateFrameUpright(frame->colorImage(), orientation);
                    haveColor = true;
                }
                image = &color;
            }
            // Measured after the turn: a 1920x1080 frame with code 0 gives a 1080x1920 image.
            // Together with frameQuad it relates upright pixels to frame positions.
            const Quadrangle imageQuad = Quadrangle::fromSize(image->cols, image->rows);
            if (p.process(input, *image, frameQuad, imageQuad)) return;
        }
    }

    result_.state_ = combineProcessorStates(settings_.processors_);
    delegate.onRecognizerFinished(result_.state_);
}

}  // namespace qzx
