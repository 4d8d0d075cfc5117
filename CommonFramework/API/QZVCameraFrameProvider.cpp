/*
 * Keeps whichever of the held and the incoming frame scores better, estimating scores only when a
 * comparison is needed.
 */
#include "CommonFramework/API/QZVCameraFrameProvider.h"

namespace {

double scoreOf(IosCameraFrame& frame) {
    // A negative quality means not yet scored; a frame already at 0.7 is not estimated again.
    if (frame.quality() < 0 && frame.qualityEstimator()) frame.estimateQuality();
    return frame.quality();
}

}  // namespace

bool QZVCameraFrameProvider::attachCurrentFrame(std::unique_ptr<IosCameraFrame> frame, bool force) {
    if (!frame) return false;
    if (force || !bestFrame_) {
        bestFrame_ = std::move(frame);
        return true;
    }
    const double incoming = scoreOf(*frame);
    const double held = scoreOf(*bestFrame_);
    if (incoming >= held) {
        bestFrame_ = std::move(frame);
        return true;
    }
    return false;
}
