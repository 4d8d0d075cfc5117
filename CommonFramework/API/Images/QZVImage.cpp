/*
 * Wraps camera sample buffers, pixel buffers, platform images and matrices as images and turns
 * them into native frames. A factory function makes the image in a shared pointer, the caller sets
 * its attributes, and allocFrameWithFactory hands pixels, region, mirror flags and the image
 * itself to the frame factory, then puts orientation and still flag on the result. Independently
 * of that, image() builds a platform image on demand through makeImage() and caches it under a
 * mutex. The static converters copy pixels between platform images and buffers and reorder
 * channels on the way.
 */
#include "CommonFramework/API/Images/QZVImage.h"

#include <opencv2/imgproc.hpp>

#include "CommonFramework/API/Images/QZVCameraFrameFactory.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/API/Utils/QZVVarnellUtils.h"
#include "core/runtime/Log.h"

// ---- factories ------------------------------------------------------------

std::shared_ptr<QZVUIImage> QZVImage::imageWithUIImage(plat::ImageRef image) {
    // The image has to live in a shared pointer, because self() passes it on to the frame factory
    // and would pass null for an image held any other way.
    if (!image) return nullptr;
    return std::make_shared<QZVUIImage>(std::move(image));
}

std::shared_ptr<QZVSampleBufferImage> QZVImage::imageWithCmSampleBuffer(plat::SampleBufferRef buffer) {
    if (!buffer) return nullptr;
    return std::make_shared<QZVSampleBufferImage>(std::move(buffer));
}

std::shared_ptr<QZVPixelBufferImage> QZVImage::imageWithCvPixelBuffer(plat::PixelBufferRef buffer) {
    if (!buffer) return nullptr;
    return std::make_shared<QZVPixelBufferImage>(std::move(buffer));
}

std::shared_ptr<QZVCvMatImage> QZVImage::allocImageWithCvMat(const cv::Mat& mat, plat::ImageOrientation orientation) {
    return std::make_shared<QZVCvMatImage>(mat, orientation);
}

// ---- orientations ---------------------------------------------------------

int QZVImage::screenOrientationFromProcessingOrientation(int processingOrientation) {
    // Within 0 to 3 this equals (value + 1) % 4: landscape left, interface 4, becomes processing 2
    // and then frame orientation 3.
    switch (processingOrientation) {
        case 1: return 2;
        case 2: return 3;
        case 3: return 0;
        default: return 1;
    }
}

int QZVImage::processingOrientationFromInterfaceOrientation(int interfaceOrientation) {
    switch (interfaceOrientation) {
        case kQZVInterfaceOrientationPortrait: return 3;
        case kQZVInterfaceOrientationPortraitUpsideDown: return 1;
        case kQZVInterfaceOrientationLandscapeRight: return 0;
        case kQZVInterfaceOrientationLandscapeLeft: return 2;
        default:
            qzx::log(qzx::kLogError, "func", "line", __LINE__,
                     "Unknown interface orientation %d, processing as portrait", interfaceOrientation);
            return 3;
    }
}

// Orientation 3 turned by 2 gives 5 % 4 = 1, but 0 turned by -1 gives -1, so only non-negative
// sums are certain to stay within 0 to 3.
int QZVImage::rotateProcessingOrientation90(int processingOrientation, int rotateFactor) {
    // In 64 bits so that no sum overflows; C++ keeps the dividend's sign.
    return static_cast<int>((int64_t(processingOrientation) + int64_t(rotateFactor)) % 4);
}

int32_t QZVImage::flagsForAttributes(bool mirroredHorizontally, bool mirroredVertically) {
    return (mirroredHorizontally ? 1 : 0) | (mirroredVertically ? 2 : 0);
}

// ---- platform conversions -------------------------------------------------

plat::ImageRef QZVImage::UIImageFromCVMat(const cv::Mat& mat) {
    return QZVVarnellUtils::allocImageWithCVMat(mat, plat::ImageOrientation::Up);
}

plat::PixelBufferRef QZVImage::pixelBufferFromCGImage(const plat::ImageRef& image) {
    if (!image) return nullptr;
    const cv::Mat& pixels = image->pixels();
    plat::PixelBufferRef buffer = plat::PixelBuffer::create(pixels.cols, pixels.rows, plat::PixelFormat::ARGB32);
    if (!buffer) return nullptr;
    buffer->lockBaseAddress();
    cv::Mat bgra;
    switch (pixels.channels()) {
        case 1: cv::cvtColor(pixels, bgra, cv::COLOR_GRAY2BGRA); break;
        case 3: cv::cvtColor(pixels, bgra, cv::COLOR_BGR2BGRA); break;
        // Four channels are shared, not copied; that is enough because bgra is only read below.
        default: bgra = pixels; break;
    }
    // B, G, R become A (opaque), R, G, B in memory.
    cv::Mat argb = buffer->planeMat(0);
    // mixChannels numbers channels across both sources: 0 is the opaque plane, 1 to 4 are B, G, R
    // and A. The pair 3, 1 therefore puts R second, and no pair reads channel 4, so a translucent
    // pixel comes out with alpha 255.
    const cv::Mat opaque(bgra.size(), CV_8UC1, cv::Scalar(255));
    const cv::Mat sources[] = {opaque, bgra};
    const int pairs[] = {0, 0, 3, 1, 2, 2, 1, 3};
    cv::mixChannels(sources, 2, &argb, 1, pairs, 4);
    buffer->unlockBaseAddress();
    return buffer;
}

plat::SampleBufferRef QZVImage::sampleBufferFromCGImage(const plat::ImageRef& image) {
    plat::PixelBufferRef buffer = pixelBufferFromCGImage(image);
    if (!buffer) return nullptr;
    return plat::SampleBuffer::create(std::move(buffer), plat::SampleTime::invalid(), plat::SampleTime::invalid(),
                                      true);
}

plat::ImageRef QZVImage::CGImageFromSampleBuffer(const plat::SampleBufferRef& buffer) {
    // A missing sample buffer is passed on as a null pixel buffer, which gives null without a log
    // line.
    return CGImageFromPixelBuffer(buffer ? buffer->imageBuffer() : nullptr);
}

plat::ImageRef QZVImage::CGImageFromPixelBuffer(const plat::PixelBufferRef& buffer) {
    if (!buffer) return nullptr;
    buffer->lockBaseAddress(plat::LockFlags::ReadOnly);
    cv::Mat bgra;
    if (buffer->isPlanar()) {
        const cv::Mat luma = buffer->planeMat(0);
        const cv::Mat chroma = buffer->planeMat(1);
        // NV12 stores one chroma pair for each 2x2 block of luma, so an odd last column or row is
        // dropped: 641x481 is converted as 640x480 with 320x240 chroma pairs.
        const int W = buffer->width() & ~1, H = buffer->height() & ~1;
        if (!luma.empty() && !chroma.empty() && W > 0 && H > 0)
            cv::cvtColorTwoPlane(luma(cv::Rect(0, 0, W, H)), chroma(cv::Rect(0, 0, W / 2, H / 2)), bgra,
                                 cv::COLOR_YUV2BGRA_NV12);
    } else {
        const cv::Mat pixels = buffer->planeMat(0);
        if (!pixels.empty()) {
            if (buffer->pixelFormat() == plat::PixelFormat::ARGB32) {
                // mixChannels does not allocate its destination, so it is sized first. The pairs
                // reverse A, R, G, B into B, G, R, A and, unlike the opposite conversion, keep the
                // stored alpha.
                bgra.create(pixels.size(), CV_8UC4);
                const int pairs[] = {0, 3, 1, 2, 2, 1, 3, 0};
                cv::mixChannels(&pixels, 1, &bgra, 1, pairs, 4);
            } else {
                // Cloned because the buffer is unlocked before the platform image is made; a plain
                // assignment would go on sharing the plane's pixels.
                bgra = pixels.clone();
            }
        }
    }
    buffer->unlockBaseAddress(plat::LockFlags::ReadOnly);
    // Unusable planes leave bgra empty instead of returning early, so the unlock above still runs.
    if (bgra.empty()) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Cannot make an image of a %dx%d pixel buffer without pixels",
                 buffer->width(), buffer->height());
        return nullptr;
    }
    return plat::Image::create(bgra);
}

// ---- instances --------------------------------------------------------------

plat::ImageRef QZVImage::image() {
    std::lock_guard<std::mutex> lock(imageMutex_);
    // A flag and not a null test tells whether the image was made, so a null result is cached too
    // until clearImage(). The mutex is held during makeImage(), so an override that called image()
    // or clearImage() would lock it twice.
    if (!imageMade_) {
        image_ = makeImage();
        imageMade_ = true;
    }
    return image_;
}

void QZVImage::clearImage() {
    std::lock_guard<std::mutex> lock(imageMutex_);
    image_.reset();
    imageMade_ = false;
}

std::shared_ptr<QZVImage> QZVImage::self() {
    // For an image outside a shared pointer this gives null, where shared_from_this() would throw.
    return weak_from_this().lock();
}

std::unique_ptr<IosCameraFrame> QZVImage::allocFrameWithFactory(QZVCameraFrameFactory&) {
    throw QZVException(kQZVInternalInconsistencyException,
                       "Frame can't be allocated from object of type QZX(Image). Create this object with one of "
                       "factory methods.");
}

void QZVImage::applyVideoAttributes(IosCameraFrame& frame) {
    // Focus and shake are set on video frames only; orientation and still flag are set on whatever
    // frame comes in.
    if (auto* video = dynamic_cast<VideoCameraFrame*>(&frame)) {
        video->setFocused(focused_);
        video->setShaking(shaking_);
    }
    frame.setOrientation(screenOrientationFromProcessingOrientation(orientation_));
    frame.setStillImage(!cameraFrame_);
}

std::unique_ptr<IosCameraFrame> QZVSampleBufferImage::allocFrameWithFactory(QZVCameraFrameFactory& factory) {
    // Mirroring enters the frame at creation through these flags (both directions give 3); the
    // remaining attributes are set afterwards.
    const int32_t flags = flagsForAttributes(mirroredHorizontally_, mirroredVertically_);
    std::unique_ptr<IosCameraFrame> frame = factory.allocFrame(buffer_, roi_, estimateFrameQuality_, flags, self());
    if (frame) applyVideoAttributes(*frame);
    return frame;
}

std::unique_ptr<IosCameraFrame> QZVPixelBufferImage::allocFrameWithFactory(QZVCameraFrameFactory& factory) {
    const int32_t flags = flagsForAttributes(mirroredHorizontally_, mirroredVertically_);
    std::unique_ptr<IosCameraFrame> frame = factory.allocFrame(buffer_, roi_, estimateFrameQuality_, flags, self());
    if (frame) applyVideoAttributes(*frame);
    return frame;
}

QZVUIImage::QZVUIImage(plat::ImageRef image) : uiImage_(std::move(image)) {
    // The base class default is true, which would make the frame report itself as not still.
    cameraFrame_ = false;
}

std::unique_ptr<IosCameraFrame> QZVUIImage::allocFrameWithFactory(QZVCameraFrameFactory& factory) {
    const int32_t flags = flagsForAttributes(mirroredHorizontally_, mirroredVertically_);
    // Unlike the buffer and matrix images, this one passes no quality estimation setting and
    // applies no focus or shake.
    std::unique_ptr<IosCameraFrame> frame = factory.allocFrame(uiImage_, roi_, flags, self());
    if (!frame) return frame;
    // The image's own orientation replaces the one of the platform image.
    frame->setOrientation(screenOrientationFromProcessingOrientation(orientation_));
    frame->setStillImage(!cameraFrame_);
    return frame;
}

QZVCvMatImage::QZVCvMatImage(const cv::Mat& mat, plat::ImageOrientation orientation)
    : mat_(mat.clone()), matOrientation_(orientation) {}

cv::Mat QZVCvMatImage::mat() const {
    // The lock covers the header, not the pixels. If setMat() swaps the matrix meanwhile, the
    // returned header keeps the old pixels alive by reference count.
    std::lock_guard<std::mutex> lock(matMutex_);
    return mat_;
}

void QZVCvMatImage::setMat(const cv::Mat& mat) {
    {
        // The new matrix is stored before the cache is cleared, otherwise image() could cache the
        // old one in between. This lock ends before clearImage() takes the image lock, because
        // image() takes the two in the opposite order, through makeImage() and mat().
        std::lock_guard<std::mutex> lock(matMutex_);
        mat_ = mat;
    }
    clearImage();
}

plat::ImageRef QZVCvMatImage::makeImage() {
    return QZVVarnellUtils::allocImageWithCVMat(mat(), matOrientation_);
}

std::unique_ptr<IosCameraFrame> QZVCvMatImage::allocFrameWithFactory(QZVCameraFrameFactory& factory) {
    const int32_t flags = flagsForAttributes(mirroredHorizontally_, mirroredVertically_);
    std::unique_ptr<IosCameraFrame> frame = factory.allocFrame(mat(), roi_, estimateFrameQuality_, flags, self());
    if (frame) applyVideoAttributes(*frame);
    return frame;
}
