/*
 * Wraps pixel buffers, matrices and platform images in camera frames. Each path checks its input
 * first and takes a frame id only once the input is accepted, so refused input leaves no gap in
 * the numbering. Both buffer overloads meet in makeVideoFrame(), which splits into a bi-planar and
 * a packed branch. Packed, matrix and image pixels are mirrored at once and the region is computed
 * on the mirrored image, whereas bi-planar frames only store the flags and mirror when an image is
 * requested.
 */
#include "CommonFramework/API/Images/QZVCameraFrameFactory.h"

#include <atomic>
#include <cstring>

#include "CommonFramework/API/Images/ConversionFlags.h"
#include "CommonFramework/API/Utils/QZVVarnellUtils.h"
#include "core/imaging/FrameRoi.h"
#include "core/runtime/Log.h"

namespace {

// Frames are normally made on one queue; the counters are atomic anyway so
// that images processed from several threads never share an id.
std::atomic<int64_t> gVideoFrameCounter{QZVCameraFrameFactory::kVideoFrameIdBase};
std::atomic<int64_t> gStillFrameCounter{QZVCameraFrameFactory::kStillFrameIdBase};

// fetch_add returns the old value, so the first id is 0 + 1 = 1. Relaxed order is enough because
// only the counter itself has to be consistent; no other data is published through it.
int64_t nextVideoFrameId() { return gVideoFrameCounter.fetch_add(1, std::memory_order_relaxed) + 1; }
int64_t nextStillFrameId() { return gStillFrameCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

// The three channel counts are the ones setPixels() sorts into gray, BGR and BGRA; 16-bit or float
// data is refused.
bool isFrameMatrix(const cv::Mat& mat) {
    const int cn = mat.channels();
    return !mat.empty() && mat.dims == 2 && mat.depth() == CV_8U && (cn == 1 || cn == 3 || cn == 4);
}

// Frame orientation of a platform image orientation; -1 for the mirrored forms.
int frameOrientationOfImage(plat::ImageOrientation orientation) {
    switch (orientation) {
        case plat::ImageOrientation::Up: return 1;
        case plat::ImageOrientation::Down: return 3;
        case plat::ImageOrientation::Left: return 2;
        case plat::ImageOrientation::Right: return 0;
        // Right already uses 0, so callers have to test for a negative value, not for zero.
        default: return -1;
    }
}

}  // namespace

cv::Rect frameRoiForRegion(int imageWidth, int matrixRows, const cv::Rect2d& roi, bool isYuv) {
    return mv::computeFrameRoi(imageWidth, matrixRows, static_cast<float>(roi.x), static_cast<float>(roi.y),
                               static_cast<float>(roi.width), static_cast<float>(roi.height), isYuv);
}

QZVCameraFrameFactory::QZVCameraFrameFactory()
    : wbAnalyzer_(std::make_unique<mv::WhiteBalanceAnalyzer>(0.01f)),
      fqEstimator_(std::make_unique<fq::FrameQualityEstimator>(1)) {}

QZVCameraFrameFactory::~QZVCameraFrameFactory() = default;

std::unique_ptr<VideoCameraFrame> QZVCameraFrameFactory::allocFrame(const plat::SampleBufferRef& buffer,
                                                                    const cv::Rect2d& roi, bool estimateFrameQuality,
                                                                    int32_t conversionFlags,
                                                                    const std::shared_ptr<QZVImage>& qzxImage) {
    if (!buffer) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Cannot make a frame without a sample buffer");
        return nullptr;
    }
    return makeVideoFrame(buffer, buffer->imageBuffer(), roi, estimateFrameQuality, conversionFlags, qzxImage);
}

std::unique_ptr<VideoCameraFrame> QZVCameraFrameFactory::allocFrame(const plat::PixelBufferRef& buffer,
                                                                    const cv::Rect2d& roi, bool estimateFrameQuality,
                                                                    int32_t conversionFlags,
                                                                    const std::shared_ptr<QZVImage>& qzxImage) {
    return makeVideoFrame(nullptr, buffer, roi, estimateFrameQuality, conversionFlags, qzxImage);
}

std::unique_ptr<VideoCameraFrame> QZVCameraFrameFactory::makeVideoFrame(const plat::SampleBufferRef& sampleBuffer,
                                                                        const plat::PixelBufferRef& pixelBuffer,
                                                                        const cv::Rect2d& roi,
                                                                        bool estimateFrameQuality,
                                                                        int32_t conversionFlags,
                                                                        const std::shared_ptr<QZVImage>& qzxImage) {
    if (!pixelBuffer) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Cannot make a frame without a pixel buffer");
        return nullptr;
    }
    // The frame gets a plain pointer and no ownership; null means that it has no estimator to
    // score itself with.
    fq::FrameQualityEstimator* estimator = estimateFrameQuality ? fqEstimator_.get() : nullptr;
    const plat::PixelBuffer& pb = *pixelBuffer;
    const int width = pb.width();
    const int height = pb.height();

    if (pb.isPlanar()) {
        const auto* luma = static_cast<const uint8_t*>(pb.baseAddressOfPlane(0));
        const auto* chroma = static_cast<const uint8_t*>(pb.baseAddressOfPlane(1));
        // 4:2:0 chroma covers pixel pairs: an odd last row or column is left out.
        const int W = width & ~1;
        // Clearing the lowest bit rounds down: 481 rows become 480, and a single row becomes 0 and
        // is refused below.
        const int H = height & ~1;
        if (!luma || !chroma || W == 0 || H == 0) {
            qzx::log(qzx::kLogError, "func", "line", __LINE__,
                     "Refusing a %dx%d 4:2:0 pixel buffer without readable planes", width, height);
            return nullptr;
        }
        // The constructor is private and open to this class as a friend, which std::make_unique is
        // not, hence the plain new.
        std::unique_ptr<YuvVideoCameraFrame> frame(new YuvVideoCameraFrame(
            wbAnalyzer_.get(), estimator, nextVideoFrameId(), qzxImage, sampleBuffer, pixelBuffer));
        // Sharing needs rows of exactly W bytes with the chroma right behind the luma. An odd
        // width or height no longer fits that layout after rounding, so it takes the copying
        // branch.
        if (pb.isContiguousBiPlanar() && W == width && H == height) {
            // 640x480 gives 480 + 240 = 720 rows of 640 bytes. The matrix does not own them; the
            // frame's hold on the pixel buffer keeps them alive.
            frame->yuvImage_ = cv::Mat(H + H / 2, W, CV_8UC1, const_cast<uint8_t*>(luma), static_cast<size_t>(W));
        } else {
            // Padded rows or a chroma plane of its own: gather both planes
            // into one matrix, row by row.
            cv::Mat yuv(H + H / 2, W, CV_8UC1);
            const size_t lumaStep = pb.bytesPerRowOfPlane(0);
            const size_t chromaStep = pb.bytesPerRowOfPlane(1);
            // Only W bytes are taken from each row, which drops padding and an odd last column.
            for (int r = 0; r < H; ++r) std::memcpy(yuv.ptr(r), luma + size_t(r) * lumaStep, size_t(W));
            // A chroma row holds W / 2 pairs of two bytes, again W bytes. With H = 480, chroma row
            // 0 goes to matrix row 480 and row 239 to row 719.
            for (int r = 0; r < H / 2; ++r) std::memcpy(yuv.ptr(H + r), chroma + size_t(r) * chromaStep, size_t(W));
            frame->yuvImage_ = yuv;
        }
        frame->conversionFlags_ = conversionFlags;
        // Mirroring keeps the size, so the region can be computed from the stored matrix although
        // it is meant in mirrored pixels; storedRoi() maps it back.
        frame->roi_ = frameRoiForRegion(frame->yuvImage_.cols, frame->yuvImage_.rows, roi, true);
        return frame;
    }

    void* base = pb.baseAddress();
    if (!base) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Refusing a %dx%d pixel buffer without a base address",
                 width, height);
        return nullptr;
    }
    std::unique_ptr<BgraVideoCameraFrame> frame(new BgraVideoCameraFrame(
        wbAnalyzer_.get(), estimator, nextVideoFrameId(), qzxImage, sampleBuffer, pixelBuffer));
    // A row size of 0 is replaced by that of tightly packed four-byte pixels: 1280 columns give
    // 5120 bytes.
    const size_t bytesPerRow = pb.bytesPerRow() ? pb.bytesPerRow() : size_t(width) * 4;
    cv::Mat pixels(height, width, CV_8UC4, base, bytesPerRow);
    if (pb.pixelFormat() == plat::PixelFormat::ARGB32) {
        // A, R, G, B in memory becomes B, G, R, A.
        cv::Mat bgra(height, width, CV_8UC4);
        // Each pair is source channel, then target channel: A goes from 0 to 3, R from 1 to 2, G
        // from 2 to 1 and B from 3 to 0.
        const int pairs[] = {0, 3, 1, 2, 2, 1, 3, 0};
        cv::mixChannels(&pixels, 1, &bgra, 1, pairs, 4);
        // Only the header is replaced; the pixel buffer keeps its ARGB data.
        pixels = bgra;
    }
    const cv::Mat full = mirrorByConversionFlags(pixels, conversionFlags);
    frame->setPixels(full, frameRoiForRegion(full.cols, full.rows, roi, false));
    return frame;
}

std::unique_ptr<VideoCameraFrame> QZVCameraFrameFactory::allocFrame(const cv::Mat& mat, const cv::Rect2d& roi,
                                                                    bool estimateFrameQuality,
                                                                    int32_t conversionFlags,
                                                                    const std::shared_ptr<QZVImage>& qzxImage) {
    if (!isFrameMatrix(mat)) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__,
                 "Refusing a frame of a matrix of type %d and size %dx%d", mat.type(), mat.cols, mat.rows);
        return nullptr;
    }
    fq::FrameQualityEstimator* estimator = estimateFrameQuality ? fqEstimator_.get() : nullptr;
    std::unique_ptr<VideoCameraFrame> frame(
        new VideoCameraFrame(wbAnalyzer_.get(), estimator, nextVideoFrameId(), qzxImage));
    // Without mirroring, `full` shares the caller's pixels, so later writes to `mat` show in the
    // frame.
    const cv::Mat full = mirrorByConversionFlags(mat, conversionFlags);
    frame->setPixels(full, frameRoiForRegion(full.cols, full.rows, roi, false));
    return frame;
}

std::unique_ptr<PhotoCameraFrame> QZVCameraFrameFactory::allocFrame(const plat::ImageRef& image,
                                                                    const cv::Rect2d& roi, int32_t conversionFlags,
                                                                    const std::shared_ptr<QZVImage>& qzxImage) {
    // The frame only reads the pixels: a large image is not copied whole.
    const cv::Mat pixels = QZVVarnellUtils::pixelsOfImage(image);
    // `image` is dereferenced further down, so a null image has to come back as an empty matrix
    // and leave here.
    if (pixels.empty()) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Refusing a frame of an image without pixels");
        return nullptr;
    }
    std::unique_ptr<PhotoCameraFrame> frame(new PhotoCameraFrame(nextStillFrameId(), qzxImage));
    const cv::Mat full = mirrorByConversionFlags(pixels, conversionFlags);
    const int orientation = frameOrientationOfImage(image->imageOrientation());
    if (orientation < 0) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Error: Unsupported mirrored orientations!");
        // setPixels() is skipped, so roi_ stays empty and the getters have no source, while the
        // caller still receives a non-null frame.
        frame->fullImage_ = full;
        frame->orientation_ = 0;
        return frame;
    }
    frame->orientation_ = orientation;
    frame->setPixels(full, frameRoiForRegion(full.cols, full.rows, roi, false));
    return frame;
}
