/*
 * Wraps one in-memory matrix as a camera frame and produces the other pixel formats on demand. The
 * constructor checks the matrix, works out the region and stores the pixels in one of the four
 * image members. The getters fill the remaining members at the first request and return the kept
 * matrix afterwards. Gray, BGR and BGRA sources are cut to the region at once, while a YUV buffer
 * stays whole and is cut when it is read. After a refused image all four members are empty, and
 * the getters log and return an empty matrix.
 */
#include "core/imaging/MatCameraFrame.h"

#include <opencv2/imgproc.hpp>

#include "core/imaging/ImageKernels.h"
#include "core/runtime/Log.h"

namespace mv {

namespace {

bool isUsableYuv(const cv::Mat& image) {
    // A 640x480 picture arrives as 640x720: 480 luma rows and 240 chroma rows. The empty test is
    // needed because zero columns and rows would pass both remainder tests.
    return image.type() == CV_8UC1 && image.cols % 2 == 0 && image.rows % 3 == 0 && !image.empty();
}

bool isUsableImage(const cv::Mat& image) {
    const int cn = image.channels();
    return image.depth() == CV_8U && (cn == 1 || cn == 3 || cn == 4) && !image.empty();
}

// The whole 4:2:0 buffer converted with `code`, cut to the region.
cv::Mat convertYuv(const cv::Mat& yuv, int code, const cv::Rect& roi) {
    // Each chroma pair covers a 2x2 pixel block, so the whole buffer is converted first and the
    // region may then start at odd coordinates. The returned view shares the converted pixels and
    // keeps them alive through the matrix reference count.
    cv::Mat full;
    cv::cvtColor(yuv, full, code);
    return full(roi);
}

}  // namespace

MatCameraFrame::MatCameraFrame(const cv::Mat& image, const MatFrameOptions& options, WhiteBalanceAnalyzer* analyzer,
                               fq::FrameQualityEstimator* estimator)
    : BaseCameraFrame(analyzer, estimator),
      isFocused_(options.isFocused),
      isShaking_(options.isShaking),
      orientation_(options.orientation),
      isStillImage_(options.isStillImage),
      isYuvFrame_(options.isYuv),
      chromaOrder_(options.chromaOrder) {
    const bool usable = options.isYuv ? isUsableYuv(image) : isUsableImage(image);
    if (!usable) {
        // An empty matrix is refused without a log entry. In both refused cases the region and the
        // full size stay zero.
        if (!image.empty())
            qzx::log(qzx::kLogError, "func", "line", __LINE__,
                     "Frame image of type %d and size %dx%d is neither gray, BGR, BGRA nor a 4:2:0 buffer",
                     image.type(), image.cols, image.rows);
        return;
    }
    fullSize_ = options.isYuv ? cv::Size(image.cols, image.rows * 2 / 3) : image.size();
    const cv::Rect whole(cv::Point(0, 0), fullSize_);
    // The application's region never reaches outside the image.
    roi_ = options.roi ? (*options.roi & whole) : whole;
    // A region entirely outside the image becomes the zero rectangle, which is still valid for
    // cutting the views and yields empty ones.
    if (roi_.empty()) roi_ = cv::Rect();

    if (options.isYuv) {
        // Kept uncut because the region is in picture coordinates, while the chroma rows lie below
        // the luma plane.
        yuvImage_ = image;
        return;
    }
    const cv::Mat view = image(roi_);
    switch (image.channels()) {
        case 1:
            grayImage_ = view;
            break;
        case 3:
            bgrImage_ = view;
            break;
        default:
            bgraImage_ = view;
            break;
    }
}

int MatCameraFrame::yuvToBgrCode() const {
    return chromaOrder_ == YuvChromaOrder::VU ? cv::COLOR_YUV2BGR_NV21 : cv::COLOR_YUV2BGR_NV12;
}

int MatCameraFrame::yuvToBgraCode() const {
    return chromaOrder_ == YuvChromaOrder::VU ? cv::COLOR_YUV2BGRA_NV21 : cv::COLOR_YUV2BGRA_NV12;
}

const cv::Mat& MatCameraFrame::bgrImage() {
    if (!bgrImage_.empty()) return bgrImage_;
    if (!bgraImage_.empty()) {
        cv::cvtColor(bgraImage_, bgrImage_, cv::COLOR_BGRA2BGR);
    } else if (!yuvImage_.empty()) {
        bgrImage_ = convertYuv(yuvImage_, yuvToBgrCode(), roi_);
    } else if (!grayImage_.empty()) {
        // Reached only when gray is the source: a gray image derived from colour or YUV leaves its
        // source in place, and those are tested first.
        cv::cvtColor(grayImage_, bgrImage_, cv::COLOR_GRAY2BGR);
    } else {
        qzx::log(qzx::kLogWtf, "func", "line", __LINE__, "Neither BGRA, YUV nor grayscale image is set!");
    }
    return bgrImage_;
}

const cv::Mat& MatCameraFrame::bgraImage() {
    if (!bgraImage_.empty()) return bgraImage_;
    if (!bgrImage_.empty()) {
        cv::cvtColor(bgrImage_, bgraImage_, cv::COLOR_BGR2BGRA);
    } else if (!yuvImage_.empty()) {
        bgraImage_ = convertYuv(yuvImage_, yuvToBgraCode(), roi_);
    } else if (!grayImage_.empty()) {
        cv::cvtColor(grayImage_, bgraImage_, cv::COLOR_GRAY2BGRA);
    } else {
        qzx::log(qzx::kLogWtf, "func", "line", __LINE__, "Neither BGR, YUV nor grayscale image is set!");
    }
    return bgraImage_;
}

// Returns whichever colour format exists, so callers must check for 3 or 4 channels. A frame built
// from BGR returns BGR here until bgraImage() has been called, and BGRA from then on.
const cv::Mat& MatCameraFrame::colorImage() {
    if (!bgraImage_.empty()) return bgraImage_;
    if (!bgrImage_.empty()) return bgrImage_;
    if (!yuvImage_.empty()) {
        bgraImage_ = convertYuv(yuvImage_, yuvToBgraCode(), roi_);
    } else if (!grayImage_.empty()) {
        cv::cvtColor(grayImage_, bgraImage_, cv::COLOR_GRAY2BGRA);
    } else {
        qzx::log(qzx::kLogWtf, "func", "line", __LINE__, "Neither BGR, BGRA, YUV nor grayscale image is set!");
    }
    return bgraImage_;
}

const cv::Mat& MatCameraFrame::grayImage() {
    if (!grayImage_.empty()) return grayImage_;
    if (!yuvImage_.empty()) {
        // The luma plane already is the gray image, so this is a view into the buffer without a
        // copy: of 720 rows, rows 0 to 479 are used.
        grayImage_ = yuvImage_.rowRange(0, yuvImage_.rows * 2 / 3)(roi_);
        return grayImage_;
    }
    const cv::Mat& color = colorImage();
    if (!color.empty()) convertToGray(color, grayImage_, 28);
    return grayImage_;
}

bool MatCameraFrame::isGoodQuality() {
    // Returns before the gate, so the shaking flag does not matter for a still image.
    if (isStillImage_) return true;
    return passesQualityGate(kInMemoryFrameQuality);
}

}  // namespace mv
