#pragma once
// Conversion flags: how an image's pixels are mirrored before recognition.
// Bit 0 mirrors left-right, bit 1 top-bottom; both together make a half turn.

#include <cstdint>

#include <opencv2/core.hpp>

enum QZVConversionFlag : int32_t {
    kQZVMirrorHorizontally = 1,
    kQZVMirrorVertically = 2,
};

/// The matrix mirrored by `flags`: both bits flip around both axes, bit 1
/// alone around the horizontal axis, bit 0 alone around the vertical axis (a
/// new matrix each time); without a bit the same header, sharing the pixels.
cv::Mat mirrorByConversionFlags(const cv::Mat& image, int32_t flags);

/// Where the rectangle `rect` of the mirrored image lies in the image before
/// mirroring (an image of size `full`).
cv::Rect unmirroredRect(const cv::Rect& rect, cv::Size full, int32_t flags);
