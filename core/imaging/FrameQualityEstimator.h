#pragma once
// Sharpness score of a frame: the mean squared second difference of the gray
// level along a fixed set of vertical and horizontal lines, normalised to a
// 640 x 480 reference size. Reads only those lines, so it runs on every
// camera frame.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/PixelConverter.h"

namespace mv {
class ICameraFrame;
}

namespace fq {

/// Relative positions t = 0.5 + 0.2 tan(-pi/2 + k pi / (n + 1)), k = 1..n,
/// kept when 0 < t < 1; densest around the centre.
std::vector<float> makeProfilePositions(int n);

/// The samples of one line.
struct LineProfile {
    std::vector<uint32_t> values;
    std::vector<cv::Point> points;
    float position = 0;
};

/// What the sampling passes read with: both position lists, the sampling
/// half-width (0: one pixel per sample) and the gray converter.
struct ProfileSampler {
    ProfileSampler();
    std::vector<float> columnPositions;  // of the vertical lines
    std::vector<float> rowPositions;     // of the horizontal lines
    int halfWidth = 0;
    Ref<mv::PixelConverter> converter;
};

class FrameQualityEstimator {
public:
    /// `setting` is the one construction setting of the public layer (1); the
    /// estimator has no other mode and no state, and may be shared.
    explicit FrameQualityEstimator(int /*setting*/ = 1) {}
    virtual ~FrameQualityEstimator() = default;

    /// Score of the frame's gray image for a YUV frame, else of its colour
    /// image. `debugImage` is accepted and left untouched.
    virtual double estimate(mv::ICameraFrame& frame, cv::Mat* debugImage = nullptr) const;

    /// Score of an 8-bit image of 1, 3 or 4 channels; `isYuv` says the image
    /// is a luma plane of video range. Other channel counts score 0.
    static double computeQuality(const cv::Mat& image, bool isYuv, cv::Mat* debugImage = nullptr);
};

}  // namespace fq
