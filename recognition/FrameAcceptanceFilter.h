#pragma once
// Skips camera frames that are blurrier than the recent ones. Frames that
// pass the frame's own quality gate always pass; other frames pass only
// after a few frames were measured and when they are sharper than a
// fraction of the running average.

#include <cstdint>

namespace mv {
class ICameraFrame;
}

namespace qzx {

/// The frame's quality score: estimated and stored now when the frame has
/// none yet and has an estimator. Negative when there is no score.
double frameQualityScore(mv::ICameraFrame& frame);

class FrameAcceptanceFilter {
public:
    static constexpr std::int32_t kDefaultMinFrames = 3;
    static constexpr double kDefaultFactor = 0.8;
    /// Scores at or below this are never accepted.
    static constexpr double kMinimumScore = 15.0;

    FrameAcceptanceFilter() = default;
    FrameAcceptanceFilter(std::int32_t minFrames, double factor) : minFrames(minFrames), factor(factor) {}
    virtual ~FrameAcceptanceFilter() = default;

    /// A good-quality frame restarts the averaging and passes. Any other frame
    /// enters the average; it passes only when at least minFrames frames were
    /// measured before it and its score is above both factor x average and
    /// 15.
    virtual bool accept(mv::ICameraFrame& frame);
    virtual void reset();

    std::int32_t minFrames = kDefaultMinFrames;
    double factor = kDefaultFactor;
    std::int32_t count = 0;
    double average = 0.0;
};

}  // namespace qzx
