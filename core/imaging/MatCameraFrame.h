#pragma once
// The core's own concrete frame over one in-memory matrix: gray, BGR, BGRA, or
// a bi-planar YUV 4:2:0 buffer held as one single-channel matrix of one and a
// half times the image height.

#include <optional>

#include <opencv2/core.hpp>

#include "core/imaging/BaseCameraFrame.h"

namespace mv {

/// Order of the interleaved chroma bytes of a bi-planar 4:2:0 buffer.
enum class YuvChromaOrder {
    VU,  // V before U (NV21)
    UV,  // U before V (NV12)
};

/// How a matrix frame is built.
struct MatFrameOptions {
    /// Working region in pixels of the captured image; none means the whole
    /// image. It is clamped to the image on every border.
    std::optional<cv::Rect> roi{};
    /// The matrix is a bi-planar 4:2:0 buffer: the luma plane's rows followed
    /// by half as many rows of interleaved chroma.
    bool isYuv = false;
    YuvChromaOrder chromaOrder = YuvChromaOrder::VU;
    bool isStillImage = false;
    bool isFocused = false;
    bool isShaking = false;
    int orientation = 1;
};

class MatCameraFrame : public BaseCameraFrame {
public:
    /// `image`: 8-bit with 1 (gray), 3 (BGR) or 4 (BGRA) channels, or with
    /// `options.isYuv` a single-channel 4:2:0 buffer (even width, rows a
    /// multiple of 3). The pixels are shared, not copied. An image of another
    /// type is refused with a logged error and the frame has no source.
    MatCameraFrame(const cv::Mat& image, const MatFrameOptions& options, WhiteBalanceAnalyzer* analyzer,
                   fq::FrameQualityEstimator* estimator);

    cv::Size size() const override { return roi_.size(); }
    cv::Size fullSize() const override { return fullSize_; }
    const cv::Mat& bgrImage() override;
    const cv::Mat& bgraImage() override;
    const cv::Mat& colorImage() override;
    const cv::Mat& grayImage() override;
    bool isStillImage() const override { return isStillImage_; }
    bool isYuvFrame() const override { return isYuvFrame_; }
    /// A still image passes; otherwise the in-memory gate (above 60, above 30
    /// when focused; never while shaking).
    bool isGoodQuality() override;
    bool isFocused() const override { return isFocused_; }
    bool isShaking() const override { return isShaking_; }
    int orientation() const override { return orientation_; }

    /// The working region inside the captured image.
    const cv::Rect& roi() const { return roi_; }

private:
    int yuvToBgrCode() const;
    int yuvToBgraCode() const;

    bool isFocused_;
    bool isShaking_;
    int orientation_;
    bool isStillImage_;
    bool isYuvFrame_;
    YuvChromaOrder chromaOrder_;
    cv::Mat bgraImage_;
    cv::Mat bgrImage_;
    cv::Mat yuvImage_;
    cv::Mat grayImage_;
    cv::Rect roi_;
    cv::Size fullSize_;
};

}  // namespace mv
