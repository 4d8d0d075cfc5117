#pragma once
// Turns the pixels of a public image into a numbered native camera frame:
// a video frame over a pixel buffer or a matrix, or a still frame over a
// platform image. The factory owns the white-balance analyzer shared by its
// video frames and the quality estimator it gives them when asked to; frames
// point to both, so the factory must outlive every frame it made.
//
// Frame ids come from two process-wide counters: video frames are numbered
// from 1, still frames from 1073741825 (2^30 + 1).

#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

#include "CommonFramework/API/Images/IosCameraFrame.h"
#include "core/imaging/FrameQualityEstimator.h"
#include "core/imaging/WhiteBalanceAnalyzer.h"
#include "platform/buffers/Image.h"
#include "platform/buffers/PixelBuffer.h"
#include "platform/buffers/SampleBuffer.h"

class QZVImage;

class QZVCameraFrameFactory {
public:
    /// First id of each counter, minus one.
    static constexpr int64_t kVideoFrameIdBase = 0;
    static constexpr int64_t kStillFrameIdBase = int64_t(1) << 30;

    QZVCameraFrameFactory();
    ~QZVCameraFrameFactory();
    QZVCameraFrameFactory(const QZVCameraFrameFactory&) = delete;
    QZVCameraFrameFactory& operator=(const QZVCameraFrameFactory&) = delete;

    /// A video frame over the sample buffer's image buffer, which stays
    /// locked (and the sample buffer kept) until the frame is destroyed.
    /// The buffer is read in its real pixel format: bi-planar 4:2:0 buffers
    /// give a YuvVideoCameraFrame, packed ones a BgraVideoCameraFrame (an
    /// ARGB buffer is converted once). `roi` is normalised to the image and
    /// taken as floats; `conversionFlags` mirror the pixels. The quality
    /// estimator is given when `estimateFrameQuality` is set. Null (and
    /// logged) for a buffer without pixels the CPU can read.
    std::unique_ptr<VideoCameraFrame> allocFrame(const plat::SampleBufferRef& buffer, const cv::Rect2d& roi,
                                                 bool estimateFrameQuality, int32_t conversionFlags,
                                                 const std::shared_ptr<QZVImage>& qzxImage);
    /// The same over a bare pixel buffer.
    std::unique_ptr<VideoCameraFrame> allocFrame(const plat::PixelBufferRef& buffer, const cv::Rect2d& roi,
                                                 bool estimateFrameQuality, int32_t conversionFlags,
                                                 const std::shared_ptr<QZVImage>& qzxImage);
    /// A video frame over an 8-bit gray, BGR or BGRA matrix (shared, not
    /// copied, unless mirrored). Null (and logged) for another type.
    std::unique_ptr<VideoCameraFrame> allocFrame(const cv::Mat& mat, const cv::Rect2d& roi, bool estimateFrameQuality,
                                                 int32_t conversionFlags, const std::shared_ptr<QZVImage>& qzxImage);
    /// A still frame over the matrix of a platform image (QZVVarnellUtils),
    /// mirrored by the flags, with the frame orientation of the platform
    /// image's orientation (Up 1, Down 3, Left 2, Right 0). A mirrored
    /// platform orientation is logged and gives a frame without pixels to
    /// recognise. Null (and logged) for a null or empty image.
    std::unique_ptr<PhotoCameraFrame> allocFrame(const plat::ImageRef& image, const cv::Rect2d& roi,
                                                 int32_t conversionFlags, const std::shared_ptr<QZVImage>& qzxImage);

    mv::WhiteBalanceAnalyzer& wbAnalyzer() { return *wbAnalyzer_; }
    fq::FrameQualityEstimator& fqEstimator() { return *fqEstimator_; }

private:
    std::unique_ptr<VideoCameraFrame> makeVideoFrame(const plat::SampleBufferRef& sampleBuffer,
                                                     const plat::PixelBufferRef& pixelBuffer, const cv::Rect2d& roi,
                                                     bool estimateFrameQuality, int32_t conversionFlags,
                                                     const std::shared_ptr<QZVImage>& qzxImage);

    std::unique_ptr<mv::WhiteBalanceAnalyzer> wbAnalyzer_;
    std::unique_ptr<fq::FrameQualityEstimator> fqEstimator_;
};

/// The frame region of a normalised region, in pixels of an image of
/// `imageWidth` columns held in `matrixRows` rows (a YUV matrix holds 1.5
/// times the image height).
cv::Rect frameRoiForRegion(int imageWidth, int matrixRows, const cv::Rect2d& roi, bool isYuv);
