#pragma once
// The public image: what an application (or the camera coordinator) hands to
// recognition. It holds a camera sample buffer, a pixel buffer, a platform
// image or a matrix, plus the attributes recognition needs, and turns itself
// into a native camera frame through the frame factory.
//
// Orientation numbers:
//   interface orientation   1 portrait, 2 portrait upside down,
//                           3 landscape right, 4 landscape left
//   processing orientation  the `orientation` attribute, 0 to 3
//                           (interface 1, 2, 3, 4 -> 3, 1, 0, 2)
//   frame orientation       what a native frame reports, 0 to 3
//                           (processing 3, 1, 0, 2 -> 0, 2, 1, 3)
//
// Images are created through the factory functions and held by
// std::shared_ptr. Attributes are plain values, set before the image is
// handed on and read once, when its frame is made.

#include <cstdint>
#include <memory>
#include <mutex>

#include <opencv2/core.hpp>

#include "platform/buffers/Image.h"
#include "platform/buffers/PixelBuffer.h"
#include "platform/buffers/SampleBuffer.h"

class IosCameraFrame;
class QZVCameraFrameFactory;
class QZVUIImage;
class QZVSampleBufferImage;
class QZVPixelBufferImage;
class QZVCvMatImage;

/// Interface orientations.
enum QZVInterfaceOrientation : int {
    kQZVInterfaceOrientationPortrait = 1,
    kQZVInterfaceOrientationPortraitUpsideDown = 2,
    kQZVInterfaceOrientationLandscapeRight = 3,
    kQZVInterfaceOrientationLandscapeLeft = 4,
};

class QZVImage : public std::enable_shared_from_this<QZVImage> {
public:
    /// An image without pixels; it cannot make a frame (use the factories).
    QZVImage() = default;
    virtual ~QZVImage() = default;
    QZVImage(const QZVImage&) = delete;
    QZVImage& operator=(const QZVImage&) = delete;

    // Factories. Null when given no buffer or image.
    static std::shared_ptr<QZVUIImage> imageWithUIImage(plat::ImageRef image);
    static std::shared_ptr<QZVSampleBufferImage> imageWithCmSampleBuffer(plat::SampleBufferRef buffer);
    static std::shared_ptr<QZVPixelBufferImage> imageWithCvPixelBuffer(plat::PixelBufferRef buffer);
    /// An image over a deep copy of `mat` (8-bit, 1, 3 or 4 channels in
    /// OpenCV's order); `orientation` is that of the platform image it shows as.
    static std::shared_ptr<QZVCvMatImage> allocImageWithCvMat(const cv::Mat& mat,
                                                              plat::ImageOrientation orientation);

    // Orientations and conversion flags.
    /// Processing 1 -> 2, 2 -> 3, 3 -> 0, anything else -> 1.
    static int screenOrientationFromProcessingOrientation(int processingOrientation);
    /// Interface 1, 2, 3, 4 -> 3, 1, 0, 2. Any other value is logged and
    /// taken as portrait (3).
    static int processingOrientationFromInterfaceOrientation(int interfaceOrientation);
    /// (orientation + rotateFactor) % 4, keeping the sign of the dividend.
    static int rotateProcessingOrientation90(int processingOrientation, int rotateFactor);
    /// Bit 0 from `mirroredHorizontally`, bit 1 from `mirroredVertically`.
    static int32_t flagsForAttributes(bool mirroredHorizontally, bool mirroredVertically);

    // Platform conversions.
    /// A platform image with a copy of the matrix (gray, BGR or BGRA), upright.
    static plat::ImageRef UIImageFromCVMat(const cv::Mat& mat);
    /// A new ARGB pixel buffer holding the image's stored pixels (opaque);
    /// null when the buffer cannot be made.
    static plat::PixelBufferRef pixelBufferFromCGImage(const plat::ImageRef& image);
    /// A sample buffer over pixelBufferFromCGImage, invalid timing, data
    /// ready; null when that is null.
    static plat::SampleBufferRef sampleBufferFromCGImage(const plat::ImageRef& image);
    /// A BGRA platform image copied from the buffer's pixels, converted from
    /// the buffer's real format; null (and logged) without pixels.
    static plat::ImageRef CGImageFromSampleBuffer(const plat::SampleBufferRef& buffer);
    static plat::ImageRef CGImageFromPixelBuffer(const plat::PixelBufferRef& buffer);

    /// The image as a platform image, made on first use and kept; null for an
    /// image made without pixels.
    plat::ImageRef image();

    /// A new native frame of this image, owned by the caller. The plain
    /// image raises "NSInternalInconsistencyException". The images of the
    /// factories return null (and log) when their pixels cannot make a frame.
    virtual std::unique_ptr<IosCameraFrame> allocFrameWithFactory(QZVCameraFrameFactory& factory);

    bool cameraFrame() const { return cameraFrame_; }
    void setCameraFrame(bool cameraFrame) { cameraFrame_ = cameraFrame; }
    /// Region of interest normalised to the image; (0, 0, 1, 1) is the whole.
    const cv::Rect2d& roi() const { return roi_; }
    void setRoi(const cv::Rect2d& roi) { roi_ = roi; }
    /// Processing orientation 0 to 3.
    int orientation() const { return orientation_; }
    void setOrientation(int orientation) { orientation_ = orientation; }
    bool mirroredHorizontally() const { return mirroredHorizontally_; }
    void setMirroredHorizontally(bool value) { mirroredHorizontally_ = value; }
    bool mirroredVertically() const { return mirroredVertically_; }
    void setMirroredVertically(bool value) { mirroredVertically_ = value; }
    bool estimateFrameQuality() const { return estimateFrameQuality_; }
    void setEstimateFrameQuality(bool value) { estimateFrameQuality_ = value; }
    bool shaking() const { return shaking_; }
    void setShaking(bool value) { shaking_ = value; }
    bool focused() const { return focused_; }
    void setFocused(bool value) { focused_ = value; }

protected:
    /// Makes the platform image of image(); called once, under a lock.
    virtual plat::ImageRef makeImage() { return nullptr; }
    /// Forgets the platform image made so far.
    void clearImage();
    /// This image as a shared pointer, or null when it is not held by one.
    std::shared_ptr<QZVImage> self();
    /// Focus, shake, orientation and still flag of a video frame made of this image.
    void applyVideoAttributes(IosCameraFrame& frame);

    bool cameraFrame_ = true;
    cv::Rect2d roi_{0, 0, 1, 1};
    int orientation_ = 0;
    bool mirroredHorizontally_ = false;
    bool mirroredVertically_ = false;
    bool estimateFrameQuality_ = false;
    bool shaking_ = false;
    bool focused_ = true;

private:
    std::mutex imageMutex_;
    plat::ImageRef image_;
    bool imageMade_ = false;
};

/// An image of a camera sample buffer; its frame is a video frame over the
/// buffer's pixels.
class QZVSampleBufferImage final : public QZVImage {
public:
    explicit QZVSampleBufferImage(plat::SampleBufferRef buffer) : buffer_(std::move(buffer)) {}
    const plat::SampleBufferRef& buffer() const { return buffer_; }
    std::unique_ptr<IosCameraFrame> allocFrameWithFactory(QZVCameraFrameFactory& factory) override;

protected:
    plat::ImageRef makeImage() override { return CGImageFromSampleBuffer(buffer_); }

private:
    plat::SampleBufferRef buffer_;
};

/// An image of a pixel buffer; its frame is a video frame over the buffer's
/// pixels, like a sample buffer's.
class QZVPixelBufferImage final : public QZVImage {
public:
    explicit QZVPixelBufferImage(plat::PixelBufferRef buffer) : buffer_(std::move(buffer)) {}
    const plat::PixelBufferRef& buffer() const { return buffer_; }
    std::unique_ptr<IosCameraFrame> allocFrameWithFactory(QZVCameraFrameFactory& factory) override;

protected:
    plat::ImageRef makeImage() override { return CGImageFromPixelBuffer(buffer_); }

private:
    plat::PixelBufferRef buffer_;
};

/// A still image handed over by the application (not a camera frame).
class QZVUIImage final : public QZVImage {
public:
    explicit QZVUIImage(plat::ImageRef image);
    std::unique_ptr<IosCameraFrame> allocFrameWithFactory(QZVCameraFrameFactory& factory) override;

protected:
    plat::ImageRef makeImage() override { return uiImage_; }

private:
    plat::ImageRef uiImage_;
};

/// An image of an 8-bit matrix (also what debug images are handed out as);
/// its frame is a video frame over the matrix.
class QZVCvMatImage final : public QZVImage {
public:
    /// Deep-copies `mat`.
    QZVCvMatImage(const cv::Mat& mat, plat::ImageOrientation orientation);

    /// A header sharing the pixels.
    cv::Mat mat() const;
    /// Shares `mat`'s pixels; the platform image is made anew.
    void setMat(const cv::Mat& mat);
    plat::ImageOrientation matOrientation() const { return matOrientation_; }
    std::unique_ptr<IosCameraFrame> allocFrameWithFactory(QZVCameraFrameFactory& factory) override;

protected:
    plat::ImageRef makeImage() override;

private:
    mutable std::mutex matMutex_;
    cv::Mat mat_;
    plat::ImageOrientation matOrientation_;
};
