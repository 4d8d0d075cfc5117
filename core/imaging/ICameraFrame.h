#pragma once
// The frame through which every recognizer, detector, parser and OCR engine
// reads its image. A frame holds the pixels in the layout they arrived in
// (BGR, BGRA, bi-planar YUV 4:2:0 or gray) and hands out the other layouts on
// request, converting once and keeping the result for its lifetime.

#include <array>

#include <opencv2/core.hpp>

#include "core/imaging/PixelConverter.h"

struct WhiteBalanceAnalysisResult;

namespace fq {
class FrameQualityEstimator;
}

namespace mv {

class WhiteBalanceAnalyzer;

/// Per-channel white-balance factors in the order B, G, R; 1 means no change.
using WhiteBalanceFactors = std::array<float, 3>;

/// Abstract camera frame. Images are returned by reference to matrices the
/// frame owns; a caller that keeps one beyond the frame's life copies the
/// matrix header (the pixel buffer is reference-counted). A frame is used by
/// one thread at a time and keeps its caches without a lock.
class ICameraFrame {
public:
    /// Width and height of the working image: the region of interest.
    virtual cv::Size size() const = 0;
    /// Size of the whole captured image.
    virtual cv::Size fullSize() const = 0;
    /// 3-channel 8-bit image.
    virtual const cv::Mat& bgrImage() = 0;
    /// 4-channel 8-bit image.
    virtual const cv::Mat& bgraImage() = 0;
    /// The colour image in the layout at hand, 3 or 4 channels.
    virtual const cv::Mat& colorImage() = 0;
    /// 1-channel 8-bit image.
    virtual const cv::Mat& grayImage() = 0;
    /// Bitwise inverse of the gray image.
    virtual const cv::Mat& invertedGrayImage() = 0;
    /// Colour image with the frame's white balance scaled by `factors` applied.
    virtual const cv::Mat& whiteBalancedImage(const WhiteBalanceFactors& factors) = 0;
    /// 1-channel image made by `converter` from the white-balanced image;
    /// with no converter, the white-balanced image itself.
    virtual const cv::Mat& convertedImage(const Ref<PixelConverter>& converter, const WhiteBalanceFactors& factors) = 0;
    /// True for an image handed over by the application, false for a live
    /// camera frame.
    virtual bool isStillImage() const = 0;
    /// True when the pixels are stored as YUV.
    virtual bool isYuvFrame() const = 0;
    /// The frame's white-balance analyzer, or null.
    virtual WhiteBalanceAnalyzer* whiteBalanceAnalyzer() const = 0;
    /// The frame's white-balance analysis, computed on first request; null
    /// without an analyzer or when the analysis fails.
    virtual const WhiteBalanceAnalysisResult* whiteBalanceResult() = 0;
    /// Computes the quality score if it is still missing.
    virtual void estimateQuality() = 0;
    /// The frame's quality estimator, or null.
    virtual fq::FrameQualityEstimator* qualityEstimator() const = 0;
    /// The quality gate.
    virtual bool isGoodQuality() = 0;
    virtual bool isFocused() const = 0;
    virtual bool isShaking() const = 0;
    /// Orientation code 0 to 3 (1 upright, 3 a half turn, 0 and 2 quarter turns).
    virtual int orientation() const = 0;

    virtual ~ICameraFrame() = default;
};

}  // namespace mv
