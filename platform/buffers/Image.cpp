/*
 * Pairs stored pixels with an orientation and a scale, and translates orientations to and from
 * EXIF tags. Image::create checks all three inputs, so size() can divide by the scale and
 * uprightPixels() can rely on one of its cases matching. Rotation happens only in uprightPixels(),
 * on each call.
 */
#include "platform/buffers/Image.h"

#include <cmath>

#include <opencv2/core.hpp>

namespace plat {

bool isValidImageOrientation(int32_t value) {
    return value >= 0 && value <= 7;
}

bool isMirrored(ImageOrientation orientation) {
    return int32_t(orientation) >= 4 && int32_t(orientation) <= 7;
}

bool swapsAxes(ImageOrientation orientation) {
    switch (orientation) {
        case ImageOrientation::Left:
        case ImageOrientation::Right:
        case ImageOrientation::LeftMirrored:
        case ImageOrientation::RightMirrored:
            return true;
        default:
            return false;
    }
}

namespace {
// EXIF tag of each orientation, in the enum's order.
constexpr int kExifTags[8] = {1, 3, 8, 6, 2, 4, 5, 7};
}  // namespace

int exifOrientation(ImageOrientation orientation) {
    int32_t index = int32_t(orientation);
    // A value outside the enum would index past the table, so it maps to 1, the tag of Up.
    return isValidImageOrientation(index) ? kExifTags[index] : 1;
}

ImageOrientation imageOrientationFromExif(int tag) {
    // Searches the same table backwards: tag 6 is found at index 3, which is Right.
    for (int32_t i = 0; i < 8; ++i)
        if (kExifTags[i] == tag) return ImageOrientation(i);
    return ImageOrientation::Up;
}

ImageRef Image::create(const cv::Mat& pixels, double scale, ImageOrientation orientation) {
    if (pixels.empty() || pixels.dims != 2 || pixels.depth() != CV_8U) return nullptr;
    int channels = pixels.channels();
    if (channels != 1 && channels != 3 && channels != 4) return nullptr;
    // Written as !(scale > 0) so that a NaN is refused too.
    if (!(scale > 0) || !std::isfinite(scale)) return nullptr;
    if (!isValidImageOrientation(int32_t(orientation))) return nullptr;
    ImageRef image(new Image());
    image->pixels_ = pixels;
    image->scale_ = scale;
    image->orientation_ = orientation;
    return image;
}

ImageSize Image::size() const {
    // 4000 by 3000 pixels at scale 2 give 2000 by 1500 points, or 1500 by 2000 when turned right.
    double w = pixels_.cols / scale_;
    double h = pixels_.rows / scale_;
    return swapsAxes(orientation_) ? ImageSize{h, w} : ImageSize{w, h};
}

cv::Mat Image::uprightPixels() const {
    cv::Mat out;
    switch (orientation_) {
        case ImageOrientation::Up:
            // Cloned because plain assignment would share the stored pixels with the caller.
            out = pixels_.clone();
            break;
        case ImageOrientation::Down:
            cv::rotate(pixels_, out, cv::ROTATE_180);
            break;
        case ImageOrientation::Left:
            cv::rotate(pixels_, out, cv::ROTATE_90_COUNTERCLOCKWISE);
            break;
        case ImageOrientation::Right:
            cv::rotate(pixels_, out, cv::ROTATE_90_CLOCKWISE);
            break;
        case ImageOrientation::UpMirrored:
            cv::flip(pixels_, out, 1);
            break;
        case ImageOrientation::DownMirrored:
            cv::flip(pixels_, out, 0);
            break;
        case ImageOrientation::LeftMirrored:
            // A transpose equals a left-right mirror followed by a quarter turn counter-clockwise.
            cv::transpose(pixels_, out);
            break;
        case ImageOrientation::RightMirrored: {
            cv::Mat transposed;
            cv::transpose(pixels_, transposed);
            // The half turn changes the counter-clockwise quarter turn contained in the transpose
            // into a clockwise one.
            cv::rotate(transposed, out, cv::ROTATE_180);
            break;
        }
    }
    return out;
}

}  // namespace plat
