#pragma once
// Conversions between OpenCV's straight BGRA and the premultiplied BGRA that
// the drawing context works in, and PNG files with their alpha kept.

#include <string>

#include <opencv2/core/mat.hpp>

#include "platform/graphics/Color.h"

namespace plat {

class Bitmap {
public:
    /// A premultiplied BGRA canvas of `width` x `height` filled with `fill`
    /// (transparent by default). Empty for a non-positive size.
    static cv::Mat makeCanvas(int width, int height, const Color& fill = Color::clear());

    /// Premultiplied BGRA from straight BGRA (or from gray / BGR, made opaque).
    /// Each colour channel becomes round(c * a / 255). Empty for other types.
    static cv::Mat premultipliedFromStraight(const cv::Mat& straight);
    /// Straight BGRA from premultiplied BGRA: each colour channel becomes
    /// round(c * 255 / a), at most 255; fully transparent pixels become 0.
    /// Empty when the input is not CV_8UC4.
    static cv::Mat straightFromPremultiplied(const cv::Mat& premultiplied);

    /// Straight BGRA composited over an opaque colour: BGR, 3 channels.
    /// Gray and BGR inputs come back as BGR unchanged.
    static cv::Mat flattened(const cv::Mat& straight, const Color& background = Color::white());

    /// Writes a straight BGRA (or gray / BGR) image as PNG, alpha kept.
    /// False (and no file promised) when the image is empty or cannot be written.
    static bool writePng(const std::string& path, const cv::Mat& straight);
    /// Reads a PNG (any image OpenCV reads) as straight BGRA; empty when the
    /// file is missing or unreadable.
    static cv::Mat readPng(const std::string& path);
};

}  // namespace plat
