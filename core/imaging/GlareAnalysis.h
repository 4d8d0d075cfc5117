#pragma once
// Which fraction of a colour image of a document region is washed out by
// specular reflection: bright, unsaturated pixels of a glare map, thresholded
// at a level adapted to the image's brightness, cleaned by a 3x3 median.

#include <optional>

#include <opencv2/core.hpp>

namespace mv {

/// Threshold and saturation weight of the glare map, derived once from a
/// whole document and reused for its regions.
struct GlareThresholds {
    float threshold = 245.0f;  ///< glare-map level above which a pixel is glare, at most 245
    float weight = 1.0f;       ///< strength of the HLS saturation penalty, 0 to 1
};

/// Threshold and weight of an 8-bit image with 3 or 4 channels (the fourth
/// is never read). Another input is refused with a logged error and the
/// outputs get the values of GlareThresholds{}.
void computeGlareThresholds(const cv::Mat& image, float& threshold, float& weight);
GlareThresholds computeGlareThresholds(const cv::Mat& image);

/// Glare fraction in [0, 1] of an 8-bit image with 3 or 4 channels; absent
/// values are derived from the image itself. When the first pass finds no
/// glare at all, a second pass measures a white-balanced copy. Another input
/// is refused with a logged error and gives 0.
float estimateGlareRatio(const cv::Mat& image, std::optional<float> threshold = std::nullopt,
                         std::optional<float> weight = std::nullopt);

/// One measuring pass over an 8-bit 3-channel image (refused like above).
float measureGlareRatio(const cv::Mat& image, std::optional<float> threshold = std::nullopt,
                        std::optional<float> weight = std::nullopt);

/// Weight of the saturation penalty from the means of the minimum-channel and
/// maximum-channel images.
float glareSaturationWeight(float minChannelMean, float maxChannelMean);

/// Threshold rule: from mean and standard deviation of the maximum-channel
/// image.
float glareThreshold(float mean, float stdDev);

/// round(a * b / 255) per pixel of two 8-bit single-channel images of one
/// size; empty when they do not match.
cv::Mat multiplyNormalized(const cv::Mat& a, const cv::Mat& b);

}  // namespace mv
