#pragma once
// The public layer's native camera frames. The frame factory makes them from
// the images an application or the camera hands over; recognition reads them
// through mv::ICameraFrame.
//
//   IosCameraFrame              common fields, lazy BGR / BGRA / gray images
//   +- PhotoCameraFrame         a still image; always of good quality
//   +- VideoCameraFrame         a live frame with focus and shake state and the
//      |                        camera quality gate (also matrix images)
//      +- BgraVideoCameraFrame  over a locked packed pixel buffer
//      +- YuvVideoCameraFrame   over a bi-planar 4:2:0 pixel buffer
//
// Frames over a pixel buffer keep it locked, and keep its sample buffer, for
// their whole life: their matrices are headers over the buffer's pixels.

#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

#include "core/imaging/BaseCameraFrame.h"
#include "platform/buffers/PixelBuffer.h"
#include "platform/buffers/SampleBuffer.h"

class QZVImage;
class QZVCameraFrameFactory;

class IosCameraFrame : public mv::BaseCameraFrame {
public:
    ~IosCameraFrame() override;

    /// Width and height of the region of interest.
    cv::Size size() const override { return roi_.size(); }
    /// Columns and rows of the whole (mirrored) image.
    cv::Size fullSize() const override { return fullImage_.size(); }
    /// From the BGRA image, else the gray image; empty (and logged) without either.
    const cv::Mat& bgrImage() override;
    /// From the BGR image, else the gray image; empty (and logged) without either.
    const cv::Mat& bgraImage() override;
    /// The BGRA image when there is one, else the BGR image, else bgraImage().
    const cv::Mat& colorImage() override;
    /// From the colour image: min(255, (77 R + 151 G) >> 8), blue not weighted.
    const cv::Mat& grayImage() override;
    bool isStillImage() const override { return stillImage_; }
    int orientation() const override { return orientation_; }

    /// Sequence number given by the frame factory.
    virtual int64_t frameId() const { return frameId_; }

    void setOrientation(int32_t orientation) { orientation_ = orientation; }
    void setStillImage(bool stillImage) { stillImage_ = stillImage; }

    /// The region of interest in pixels of the whole (mirrored) image.
    const cv::Rect& roi() const { return roi_; }
    /// The whole image, already mirrored by the conversion flags; empty for
    /// YUV frames.
    const cv::Mat& fullImage() const { return fullImage_; }
    /// The image the frame was made from (null when it was already gone).
    const std::shared_ptr<QZVImage>& sourceImage() const { return sourceImage_; }

protected:
    IosCameraFrame(mv::WhiteBalanceAnalyzer* analyzer, fq::FrameQualityEstimator* estimator, int64_t frameId,
                   std::shared_ptr<QZVImage> sourceImage);

    /// Makes `full` the whole image and its region `roi` the source of the
    /// conversions: the BGRA, BGR or gray image by its channel count.
    void setPixels(const cv::Mat& full, const cv::Rect& roi);

    cv::Mat fullImage_;
    cv::Rect roi_;
    cv::Mat yuvImage_;
    cv::Mat bgraImage_;
    cv::Mat bgrImage_;
    cv::Mat grayImage_;
    int32_t orientation_ = 0;
    bool stillImage_ = false;
    int64_t frameId_;
    std::shared_ptr<QZVImage> sourceImage_;

    friend class QZVCameraFrameFactory;

private:
    /// `target` when set; else made from `otherColor` (cvtColor code
    /// `fromOtherColor`) or, without it, from the gray image (`fromGray`);
    /// with neither it stays empty and `missingMessage` is logged.
    const cv::Mat& convertedOnce(cv::Mat& target, const cv::Mat& otherColor, int fromOtherColor, int fromGray,
                                 const char* missingMessage);
};

/// A still image handed over by the application.
class PhotoCameraFrame final : public IosCameraFrame {
public:
    bool isYuvFrame() const override { return false; }
    bool isGoodQuality() override { return true; }
    bool isFocused() const override { return true; }
    bool isShaking() const override { return false; }

private:
    PhotoCameraFrame(int64_t frameId, std::shared_ptr<QZVImage> sourceImage);
    friend class QZVCameraFrameFactory;
};

/// A frame of a live camera, or an image the application marks as one.
class VideoCameraFrame : public IosCameraFrame {
public:
    bool isYuvFrame() const override { return false; }
    /// Never while shaking; with a score, above 30 (above 15 when focused);
    /// the score is estimated first when the frame has an estimator; without
    /// a score, the focus flag.
    bool isGoodQuality() override;
    bool isFocused() const override { return focused_; }
    bool isShaking() const override { return shaking_; }

    void setFocused(bool focused) { focused_ = focused; }
    void setShaking(bool shaking) { shaking_ = shaking; }

protected:
    VideoCameraFrame(mv::WhiteBalanceAnalyzer* analyzer, fq::FrameQualityEstimator* estimator, int64_t frameId,
                     std::shared_ptr<QZVImage> sourceImage);

    bool focused_ = true;
    bool shaking_ = false;

    friend class QZVCameraFrameFactory;
};

/// A live frame over a packed pixel buffer (BGRA, or ARGB converted once).
class BgraVideoCameraFrame final : public VideoCameraFrame {
public:
    /// Unlocks the pixel buffer and lets go of the buffers.
    ~BgraVideoCameraFrame() override;

    const plat::SampleBufferRef& sampleBuffer() const { return sampleBuffer_; }
    const plat::PixelBufferRef& pixelBuffer() const { return pixelBuffer_; }

private:
    BgraVideoCameraFrame(mv::WhiteBalanceAnalyzer* analyzer, fq::FrameQualityEstimator* estimator, int64_t frameId,
                         std::shared_ptr<QZVImage> sourceImage, plat::SampleBufferRef sampleBuffer,
                         plat::PixelBufferRef pixelBuffer);

    plat::SampleBufferRef sampleBuffer_;
    plat::PixelBufferRef pixelBuffer_;

    friend class QZVCameraFrameFactory;
};

/// A live frame over a bi-planar 4:2:0 buffer, kept as one single-channel
/// matrix: the luma rows followed by half as many rows of interleaved Cb, Cr.
class YuvVideoCameraFrame final : public VideoCameraFrame {
public:
    /// Unlocks the pixel buffer and lets go of the buffers.
    ~YuvVideoCameraFrame() override;

    /// The luma plane's size (the frame keeps no whole colour image).
    cv::Size fullSize() const override { return lumaSize(); }
    /// Converted from the 4:2:0 planes over the region of interest, then
    /// mirrored.
    const cv::Mat& bgrImage() override;
    const cv::Mat& bgraImage() override;
    /// The luma plane over the region of interest, mirrored; a header without
    /// mirroring.
    const cv::Mat& grayImage() override;
    bool isYuvFrame() const override { return true; }

    /// The bi-planar matrix, width columns and 1.5 x height rows.
    const cv::Mat& yuvImage() const { return yuvImage_; }
    int32_t conversionFlags() const { return conversionFlags_; }
    const plat::SampleBufferRef& sampleBuffer() const { return sampleBuffer_; }
    const plat::PixelBufferRef& pixelBuffer() const { return pixelBuffer_; }

private:
    YuvVideoCameraFrame(mv::WhiteBalanceAnalyzer* analyzer, fq::FrameQualityEstimator* estimator, int64_t frameId,
                        std::shared_ptr<QZVImage> sourceImage, plat::SampleBufferRef sampleBuffer,
                        plat::PixelBufferRef pixelBuffer);

    cv::Size lumaSize() const { return cv::Size(yuvImage_.cols, yuvImage_.rows * 2 / 3); }
    /// The region of interest in the luma plane as stored (before mirroring).
    cv::Rect storedRoi() const;
    /// Colour conversion of the stored region with `code`, then mirrored.
    cv::Mat convertRegion(int code) const;

    int32_t conversionFlags_ = 0;
    plat::SampleBufferRef sampleBuffer_;
    plat::PixelBufferRef pixelBuffer_;

    friend class QZVCameraFrameFactory;
};
