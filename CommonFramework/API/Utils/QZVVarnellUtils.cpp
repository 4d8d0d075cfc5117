#include "CommonFramework/API/Utils/QZVVarnellUtils.h"

#include <opencv2/imgproc.hpp>

#include "core/runtime/Log.h"

plat::ImageRef QZVVarnellUtils::allocImageWithCVMat(const cv::Mat& mat, plat::ImageOrientation orientation) {
    const int channels = mat.channels();
    if (mat.empty() || mat.dims != 2 || mat.depth() != CV_8U || (channels != 1 && channels != 3 && channels != 4)) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__,
                 "Cannot make an image of a matrix of type %d and size %dx%d", mat.type(), mat.cols, mat.rows);
        return nullptr;
    }
    if (!plat::isValidImageOrientation(int32_t(orientation))) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Invalid image orientation %d", int(orientation));
        return nullptr;
    }
    // clone() copies row by row into a continuous buffer: a header over a
    // region of a larger matrix is never read past its last row.
    return plat::Image::create(mat.clone(), 1.0, orientation);
}

namespace {

// True when every fourth byte of a four-channel matrix is 255.
bool isOpaque(const cv::Mat& bgra) {
    for (int y = 0; y < bgra.rows; ++y) {
        const uint8_t* row = bgra.ptr<uint8_t>(y);
        for (int x = 3; x < bgra.cols * 4; x += 4) {
            if (row[x] != 255) return false;
        }
    }
    return true;
}

}  // namespace

cv::Mat QZVVarnellUtils::pixelsOfImage(const plat::ImageRef& image) {
    if (!image) return {};
    const cv::Mat& pixels = image->pixels();
    // The size in points of the stored pixels, whatever the orientation.
    const double width = pixels.cols / image->scale();
    const double height = pixels.rows / image->scale();
    if (!(width >= 1.0) || !(height >= 1.0)) return {};
    const cv::Size size(static_cast<int>(width), static_cast<int>(height));

    // Nothing to change: the stored pixels themselves.
    if (size == pixels.size() && (pixels.channels() != 4 || isOpaque(pixels))) return pixels;
    cv::Mat drawn;
    if (size == pixels.size()) {
        drawn = pixels.clone();
    } else {
        cv::resize(pixels, drawn, size, 0, 0, size.area() < pixels.size().area() ? cv::INTER_AREA : cv::INTER_LINEAR);
    }
    if (drawn.channels() == 4) {
        // The drawing has no alpha: the fourth byte is opaque.
        const int toAlpha[] = {0, 3};
        const cv::Mat opaque(drawn.size(), CV_8UC1, cv::Scalar(255));
        cv::mixChannels(&opaque, 1, &drawn, 1, toAlpha, 1);
    }
    return drawn;
}

cv::Mat QZVVarnellUtils::cvMatWithImage(const plat::ImageRef& image) {
    cv::Mat pixels = pixelsOfImage(image);
    // The caller owns what it gets: never the image's own pixels.
    if (image && !pixels.empty() && pixels.datastart == image->pixels().datastart) pixels = pixels.clone();
    return pixels;
}
