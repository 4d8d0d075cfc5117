#pragma once
// The platform image: stored pixels plus the orientation in which they are to
// be shown and the scale from pixels to points. The pixels are never rotated
// when an image is made; the orientation travels beside them, as it does with
// photos whose camera was held sideways.

#include <cstdint>
#include <memory>

#include <opencv2/core/mat.hpp>

namespace plat {

/// How the stored pixels are turned to show the picture upright. The
/// numbering is the phone's: Up 0 ... Right 3, then the mirrored forms.
enum class ImageOrientation : int32_t {
    Up = 0,             ///< shown as stored
    Down = 1,           ///< half turn
    Left = 2,           ///< quarter turn counter-clockwise
    Right = 3,          ///< quarter turn clockwise
    UpMirrored = 4,     ///< mirrored left-right
    DownMirrored = 5,   ///< mirrored top-bottom
    LeftMirrored = 6,   ///< mirrored left-right, then a quarter turn counter-clockwise (transpose)
    RightMirrored = 7,  ///< mirrored left-right, then a quarter turn clockwise
};

/// True for values 0 to 7.
bool isValidImageOrientation(int32_t value);
/// True for the four mirrored forms.
bool isMirrored(ImageOrientation orientation);
/// True when showing the image swaps width and height (Left, Right and their mirrored forms).
bool swapsAxes(ImageOrientation orientation);
/// The EXIF orientation tag value (1 to 8) of an orientation, and back
/// (an unknown tag gives Up).
int exifOrientation(ImageOrientation orientation);
ImageOrientation imageOrientationFromExif(int tag);

/// A size in points.
struct ImageSize {
    double width = 0;
    double height = 0;
};

class Image;
using ImageRef = std::shared_ptr<Image>;

class Image {
public:
    /// An image over `pixels` (8-bit gray, BGR or BGRA in OpenCV's channel
    /// order), sharing them rather than copying. Null when the matrix is empty
    /// or not 8-bit with 1, 3 or 4 channels, when the scale is not positive,
    /// or when the orientation is outside 0 to 7.
    static ImageRef create(const cv::Mat& pixels, double scale = 1.0, ImageOrientation orientation = ImageOrientation::Up);

    /// The stored, unrotated pixels.
    const cv::Mat& pixels() const { return pixels_; }
    ImageOrientation imageOrientation() const { return orientation_; }
    double scale() const { return scale_; }

    /// Size of the shown picture in points: pixel columns and rows divided by
    /// the scale, swapped for orientations that turn by a quarter.
    ImageSize size() const;
    /// Bits per channel and per pixel of the stored pixels.
    int bitsPerComponent() const { return 8; }
    int bitsPerPixel() const { return 8 * pixels_.channels(); }
    bool isGray() const { return pixels_.channels() == 1; }
    bool hasAlpha() const { return pixels_.channels() == 4; }

    /// The picture as it is shown: the stored pixels turned and mirrored by
    /// the orientation (a new matrix; the stored pixels are not touched).
    cv::Mat uprightPixels() const;

private:
    Image() = default;

    cv::Mat pixels_;
    double scale_ = 1.0;
    ImageOrientation orientation_ = ImageOrientation::Up;
};

}  // namespace plat
