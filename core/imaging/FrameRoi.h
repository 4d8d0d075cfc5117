#pragma once
// Turning an application's relative region of interest into pixel bounds.

#include <opencv2/core.hpp>

namespace mv {

/// Pixel region of the relative region (x, y, width, height) of an image of
/// width `imageWidth` held in a matrix of `matrixRows` rows (for a YUV buffer
/// the image height is 2 * rows / 3). The width becomes a multiple of 8 (up,
/// or down when up would pass the right border) and stays centred; x, y and
/// the height become even. The result always lies inside the image.
cv::Rect computeFrameRoi(int imageWidth, int matrixRows, float x, float y, float width, float height, bool isYuv);

}  // namespace mv
