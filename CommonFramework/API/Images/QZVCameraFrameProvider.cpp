/*
 * Holds the best frame so far and swaps in a forced one or one that scores at least as high.
 */
#include "CommonFramework/API/Images/QZVCameraFrameProvider.h"

#include <utility>

namespace {

double scoreOf(IosCameraFrame& frame) {
    if (frame.quality() < 0 && frame.qualityEstimator()) frame.estimateQuality();
    return frame.quality();
}

}  // namespace

bool QZVCameraFrameProvider::attachCurrentFrame(std::unique_ptr<IosCameraFrame> frame, bool force,
                                                std::unique_ptr<IosCameraFrame>* displaced) {
    if (!frame) return false;
    // Equal scores favour the newer frame. A rejected frame was passed by value and is destroyed.
    if (!force && bestFrame_ && scoreOf(*frame) < scoreOf(*bestFrame_)) return false;
    std::unique_ptr<IosCameraFrame> previous = std::exchange(bestFrame_, std::move(frame));
    if (displaced) *displaced = std::move(previous);
    return true;
}
