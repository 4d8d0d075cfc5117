#pragma once
// The images of one classic-engine run.

#include <opencv2/core/mat.hpp>

namespace ocr {

class TarvicImageSet {
public:
    TarvicImageSet() = default;
    /// The three images share the pixels they are given.
    TarvicImageSet(const cv::Mat& image, const cv::Mat& grayImage, const cv::Mat& processedImage)
        : image_(image), grayImage_(grayImage), processedImage_(processedImage) {}
    virtual ~TarvicImageSet() = default;

    /// The image handed to the run (8-bit, 1, 3 or 4 channels).
    cv::Mat image_;
    /// Its 8-bit single-channel version (the same pixels for a gray input).
    cv::Mat grayImage_;
    /// After advanced image processing; the gray pixels when that is off.
    cv::Mat processedImage_;
    /// Set when the images were turned by a half turn.
    bool imageFlipped_ = false;
};

}  // namespace ocr
