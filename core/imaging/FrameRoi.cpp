#include "core/imaging/FrameRoi.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// Nearest integer, ties to even, of a single-precision product; values far
// outside any image are held at a bound instead of overflowing.
int roundProduct(float relative, int size) {
    const float product = relative * static_cast<float>(size);
    if (!(product == product)) return 0;
    const float bounded = std::clamp(product, -1.0e9f, 1.0e9f);
    return static_cast<int>(std::nearbyint(bounded));
}

}  // namespace

cv::Rect computeFrameRoi(int imageWidth, int matrixRows, float x, float y, float width, float height, bool isYuv) {
    const int W = std::max(imageWidth, 0);
    const int H = std::max(isYuv ? (2 * matrixRows) / 3 : matrixRows, 0);
    if (x == 0.0f && y == 0.0f && width == 1.0f && height == 1.0f) return cv::Rect(0, 0, W, H);

    int rx = roundProduct(x, W);
    int ry = roundProduct(y, H);
    int rw = roundProduct(width, W);
    int rh = roundProduct(height, H);

    if (rh % 2 != 0) rh = rh + 1 < H ? rh + 1 : rh - 1;

    int pad = (-rw) & 7;
    if (rx + rw + pad > W) pad -= 8;
    rx -= pad / 2;
    if (rx < 0) rx = 0;
    rx &= ~1;
    ry &= ~1;
    rw += pad;

    // Clamp to the image on every border; a cut side keeps the width a
    // multiple of 8 and the height even.
    const int x0 = std::clamp(rx, 0, W);
    const int y0 = std::clamp(ry, 0, H);
    const int x1 = std::clamp(rx + std::max(rw, 0), x0, W);
    const int y1 = std::clamp(ry + std::max(rh, 0), y0, H);
    int cw = x1 - x0;
    int ch = y1 - y0;
    if (cw != rw) cw &= ~7;
    if (ch != rh) ch &= ~1;
    return cv::Rect(x0, y0, cw, ch);
}

}  // namespace mv

