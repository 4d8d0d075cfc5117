/*
 * Judges a frame against a running average of the scores measured since the last good-quality
 * frame or reset.
 */
#include "recognition/FrameAcceptanceFilter.h"

#include <limits>

#include "core/imaging/BaseCameraFrame.h"

namespace qzx {

double frameQualityScore(mv::ICameraFrame& frame) {
    frame.estimateQuality();
    if (const auto* base = dynamic_cast<const mv::BaseCameraFrame*>(&frame)) return base->quality();
    return -1.0;
}

bool FrameAcceptanceFilter::accept(mv::ICameraFrame& frame) {
    if (frame.isGoodQuality()) {
        reset();
        return true;
    }
    const double q = frameQualityScore(frame);
    // Decided before this frame enters the average. With defaults, after three scores of 40 the
    // limit is 32, so 33 passes and the average becomes 38.25.
    const bool accepted = count >= minFrames && q > average * factor && q > kMinimumScore;
    average = (average * count + q) / (count + 1);
    if (count < std::numeric_limits<std::int32_t>::max()) ++count;
    return accepted;
}

void FrameAcceptanceFilter::reset() {
    count = 0;
    average = 0.0;
}

}  // namespace qzx
