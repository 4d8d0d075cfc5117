#pragma once
// Conversions between the platform image and the native matrix. Neither
// conversion turns pixels: the orientation travels beside them.

#include <opencv2/core.hpp>

#include "platform/buffers/Image.h"

class QZVVarnellUtils {
public:
    /// A platform image with a copy of the matrix's pixels (copied row by row,
    /// so a region-of-interest header is read only inside its region), at
    /// scale 1 and with `orientation`. The matrix keeps OpenCV's channel
    /// order: gray, B,G,R or B,G,R,A. Null (and logged) for a matrix that is
    /// empty or not 8-bit with 1, 3 or 4 channels, or for an invalid
    /// orientation.
    static plat::ImageRef allocImageWithCVMat(const cv::Mat& mat, plat::ImageOrientation orientation);

    /// The stored, unrotated pixels of a platform image as an 8-bit matrix of
    /// its size in points (columns and rows truncated; the pixels are scaled
    /// when the image's scale is not 1): gray stays gray, colour becomes
    /// B,G,R, and a four-channel image B,G,R with an opaque fourth byte.
    /// Empty for a null image or a size below one point. The matrix is the
    /// caller's own: writing into it leaves the image as it was.
    static cv::Mat cvMatWithImage(const plat::ImageRef& image);

    /// The same pixels for a reader that never writes into them (the still
    /// frame of an image): when nothing changes (scale 1, no alpha to make
    /// opaque) this is the image's stored matrix itself, not a copy.
    static cv::Mat pixelsOfImage(const plat::ImageRef& image);
};
