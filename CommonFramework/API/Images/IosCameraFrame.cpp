/*
 * Gives one region of an image as BGR, BGRA or gray, converting on first request and caching the
 * result in the frame's own matrices. Frames over packed pixels or a matrix start from the one
 * format setPixels() stored. Bi-planar frames start from yuvImage_, roi_ and conversionFlags_ and
 * override the getters to crop the planes, convert and mirror; colorImage() reaches them through
 * the virtual bgraImage(). The getters return references to members, so a result must not outlive
 * its frame.
 */
#include "CommonFramework/API/Images/IosCameraFrame.h"

#include <opencv2/imgproc.hpp>

#include "CommonFramework/API/Images/ConversionFlags.h"
#include "CommonFramework/API/Images/QZVImage.h"
#include "core/imaging/ImageKernels.h"
#include "core/runtime/Log.h"

IosCameraFrame::IosCameraFrame(mv::WhiteBalanceAnalyzer* analyzer, fq::FrameQualityEstimator* estimator,
                               int64_t frameId, std::shared_ptr<QZVImage> sourceImage)
    : mv::BaseCameraFrame(analyzer, estimator), frameId_(frameId), sourceImage_(std::move(sourceImage)) {}

IosCameraFrame::~IosCameraFrame() = default;

// The region is a header over the pixels of `full`, so nothing is copied, and `roi` must lie
// inside the matrix or OpenCV throws. Matrices cached earlier are not cleared, so this has to run
// before the first getter.
void IosCameraFrame::setPixels(const cv::Mat& full, const cv::Rect& roi) {
    fullImage_ = full;
    roi_ = roi;
    const cv::Mat region = full(roi);
    switch (full.channels()) {
        case 1:
            grayImage_ = region;
            break;
        case 3:
            bgrImage_ = region;
            break;
        default:
            bgraImage_ = region;
            break;
    }
}

const cv::Mat& IosCameraFrame::convertedOnce(cv::Mat& target, const cv::Mat& otherColor, int fromOtherColor,
                                              int fromGray, const char* missingMessage) {
    if (!target.empty()) return target;
    // Colour is preferred to gray, which has lost the hue. cvtColor allocates `target`, so the
    // source pixels stay as they are.
    if (!otherColor.empty()) {
        cv::cvtColor(otherColor, target, fromOtherColor);
    } else if (!grayImage_.empty()) {
        cv::cvtColor(grayImage_, target, fromGray);
    } else {
        qzx::log(qzx::kLogWtf, "func", "line", __LINE__, "%s", missingMessage);
    }
    return target;
}

const cv::Mat& IosCameraFrame::bgrImage() {
    return convertedOnce(bgrImage_, bgraImage_, cv::COLOR_BGRA2BGR, cv::COLOR_GRAY2BGR,
                         "Neither BGRA nor grayscale image is set!");
}

const cv::Mat& IosCameraFrame::bgraImage() {
    return convertedOnce(bgraImage_, bgrImage_, cv::COLOR_BGR2BGRA, cv::COLOR_GRAY2BGRA,
                         "Neither BGR nor grayscale image is set!");
}

const cv::Mat& IosCameraFrame::colorImage() {
    // An existing matrix is returned as it is, so the result may have three or four channels.
    if (!bgraImage_.empty()) return bgraImage_;
    if (!bgrImage_.empty()) return bgrImage_;
    return bgraImage();
}

const cv::Mat& IosCameraFrame::grayImage() {
    if (!grayImage_.empty()) return grayImage_;
    const cv::Mat& color = colorImage();
    // With grayImage_ empty, colorImage() cannot fall back on it, so a frame without pixels
    // arrives here with an empty matrix, which must not be converted.
    if (!color.empty()) mv::convertToGray(color, grayImage_, 0);
    return grayImage_;
}

PhotoCameraFrame::PhotoCameraFrame(int64_t frameId, std::shared_ptr<QZVImage> sourceImage)
    : IosCameraFrame(nullptr, nullptr, frameId, std::move(sourceImage)) {
    stillImage_ = true;
}

VideoCameraFrame::VideoCameraFrame(mv::WhiteBalanceAnalyzer* analyzer, fq::FrameQualityEstimator* estimator,
                                   int64_t frameId, std::shared_ptr<QZVImage> sourceImage)
    : IosCameraFrame(analyzer, estimator, frameId, std::move(sourceImage)) {}

bool VideoCameraFrame::isGoodQuality() {
    return passesQualityGate(mv::kLiveFrameQuality);
}

BgraVideoCameraFrame::BgraVideoCameraFrame(mv::WhiteBalanceAnalyzer* analyzer, fq::FrameQualityEstimator* estimator,
                                           int64_t frameId, std::shared_ptr<QZVImage> sourceImage,
                                           plat::SampleBufferRef sampleBuffer, plat::PixelBufferRef pixelBuffer)
    : VideoCameraFrame(analyzer, estimator, frameId, std::move(sourceImage)),
      sampleBuffer_(std::move(sampleBuffer)),
      pixelBuffer_(std::move(pixelBuffer)) {
    if (pixelBuffer_) pixelBuffer_->lockBaseAddress(plat::LockFlags::ReadWrite);
}

BgraVideoCameraFrame::~BgraVideoCameraFrame() {
    // The destructor body runs before the members are destroyed, so pixelBuffer_ still holds the
    // buffer while it is unlocked.
    if (pixelBuffer_) pixelBuffer_->unlockBaseAddress(plat::LockFlags::ReadWrite);
}

YuvVideoCameraFrame::YuvVideoCameraFrame(mv::WhiteBalanceAnalyzer* analyzer, fq::FrameQualityEstimator* estimator,
                                         int64_t frameId, std::shared_ptr<QZVImage> sourceImage,
                                         plat::SampleBufferRef sampleBuffer, plat::PixelBufferRef pixelBuffer)
    : VideoCameraFrame(analyzer, estimator, frameId, std::move(sourceImage)),
      sampleBuffer_(std::move(sampleBuffer)),
      pixelBuffer_(std::move(pixelBuffer)) {
    if (pixelBuffer_) pixelBuffer_->lockBaseAddress(plat::LockFlags::ReadWrite);
}

YuvVideoCameraFrame::~YuvVideoCameraFrame() {
    if (pixelBuffer_) pixelBuffer_->unlockBaseAddress(plat::LockFlags::ReadWrite);
}

cv::Rect YuvVideoCameraFrame::storedRoi() const {
    return unmirroredRect(roi_, lumaSize(), conversionFlags_);
}

const cv::Mat& YuvVideoCameraFrame::grayImage() {
    if (!grayImage_.empty() || yuvImage_.empty() || roi_.empty()) return grayImage_;
    const cv::Size luma = lumaSize();
    const cv::Mat lumaPlane(luma.height, luma.width, CV_8UC1, yuvImage_.data, yuvImage_.step[0]);
    // The region is cut out as stored and then mirrored. Without mirroring, grayImage_ points into
    // yuvImage_ without owning the pixels, so yuvImage_ must keep its data just as long.
    grayImage_ = mirrorByConversionFlags(lumaPlane(storedRoi()), conversionFlags_);
    return grayImage_;
}

cv::Mat YuvVideoCameraFrame::convertRegion(int code) const {
    if (yuvImage_.empty() || roi_.empty()) return {};
    const cv::Size luma = lumaSize();
    const cv::Rect r = storedRoi();
    // The factory keeps both sizes and the region's corners even, so the
    // region's chroma is exactly the half-size block below it.
    const cv::Mat lumaPlane(luma.height, luma.width, CV_8UC1, yuvImage_.data, yuvImage_.step[0]);
    // A Cb, Cr pair takes two bytes, so half as many columns fill the same row step. For 640x480
    // luma with a step of 640, the chroma starts at byte 640 * 480 = 307200 and has 320x240 pairs.
    const cv::Mat chromaPlane(luma.height / 2, luma.width / 2, CV_8UC2,
                              yuvImage_.data + yuvImage_.step[0] * size_t(luma.height), yuvImage_.step[0]);
    cv::Mat converted;
    cv::cvtColorTwoPlane(lumaPlane(r), chromaPlane(cv::Rect(r.x / 2, r.y / 2, r.width / 2, r.height / 2)),
                         converted, code);
    // Mirroring comes last, since the region was mapped to the unmirrored planes above.
    return mirrorByConversionFlags(converted, conversionFlags_);
}

const cv::Mat& YuvVideoCameraFrame::bgrImage() {
    if (!bgrImage_.empty()) return bgrImage_;
    // A cached BGRA image spares a second pass over the planes.
    if (!bgraImage_.empty()) {
        cv::cvtColor(bgraImage_, bgrImage_, cv::COLOR_BGRA2BGR);
    } else {
        bgrImage_ = convertRegion(cv::COLOR_YUV2BGR_NV12);
    }
    return bgrImage_;
}

const cv::Mat& YuvVideoCameraFrame::bgraImage() {
    if (!bgraImage_.empty()) return bgraImage_;
    bgraImage_ = convertRegion(cv::COLOR_YUV2BGRA_NV12);
    return bgraImage_;
}
