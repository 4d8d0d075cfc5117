// Cutting a character out of the page and scaling it into the normaliser's
// white square.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "ocr/result/TarvicImageSet.h"
#include "ocr/tarvic/models/CharNormalizer.h"

namespace ocr {

namespace {

/// (int) of a float, saturated to the 32-bit range (0 for NaN), so that a
/// wild margin in model data cannot overflow the box arithmetic.
int64_t truncToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int64_t(v);
}

/// Cuts the box from `source`, bounded by `bounds` (rows and columns of the
/// run's input image) and by the source itself.
cv::Mat normalizeFrom(const CharNormalizer& normalizer, const cv::Mat& source, cv::Size bounds, const cv::Rect& box) {
    const int32_t dim = normalizer.dim;
    const int32_t padding = normalizer.padding;
    if (dim <= 0 || padding < 0 || int64_t(dim) + 2 * int64_t(padding) > INT32_MAX) return cv::Mat();
    const int n = dim + 2 * padding;
    cv::Mat out(n, n, CV_8UC1, cv::Scalar(255));

    const int64_t w = box.width;
    const int64_t h = box.height;
    const int64_t m = truncToInt(normalizer.margin * float(std::max(box.width, box.height)));
    int64_t x0 = int64_t(box.x) - m;
    int64_t y0 = int64_t(box.y) - m;
    int64_t W = w + 2 * m;
    int64_t H = h + 2 * m;
    if (normalizer.useSquaring) {
        if (w < h) {
            x0 -= (H - W) / 2;
            W = H;
        } else {
            y0 -= (W - H) / 2;
            H = W;
        }
    }
    // A negative size (negative margin or box) is as empty as a zero one.
    if (W <= 0 || H <= 0) return out;
    if (source.empty() || source.type() != CV_8UC1) return out;

    const int64_t cols = std::min(bounds.width, source.cols);
    const int64_t rows = std::min(bounds.height, source.rows);
    int64_t cx = std::max<int64_t>(x0, 0);
    int64_t cy = std::max<int64_t>(y0, 0);
    int64_t cw = std::min(x0 + W, cols) - cx;
    int64_t ch = std::min(y0 + H, rows) - cy;
    if (cw <= 0 || ch <= 0) cx = cy = cw = ch = 0;

    const float fdim = float(dim);
    const float fW = float(W);
    const float fH = float(H);
    const float f = normalizer.mapAspect(float(std::min(W, H)) / float(std::max(W, H)));
    float fx, fy;
    if (W <= H) {
        fx = f * fdim / fW;
        fy = fdim / fH;
    } else {
        fx = fdim / fW;
        fy = f * fdim / fH;
    }
    const int64_t half = dim / 2;
    const int64_t dx = truncToInt(fx * float(cx - x0)) + half - truncToInt(fx * fW) / 2;
    const int64_t dy = truncToInt(fy * float(cy - y0)) + half - truncToInt(fy * fH) / 2;
    int64_t dw = truncToInt(fx * float(cw));
    int64_t dh = truncToInt(fy * float(ch));
    // The scaled short side takes the parity of dim, so it sits centred.
    if (W < H) dw = (dw & ~int64_t(1)) + dim % 2;
    if (W > H) dh = (dh & ~int64_t(1)) + dim % 2;

    const int64_t left = dx >= 0 ? padding + dx : padding;
    const int64_t top = dy >= 0 ? padding + dy : padding;
    const int64_t right = std::min<int64_t>(padding + dx + dw, padding + dim);
    const int64_t bottom = std::min<int64_t>(padding + dy + dh, padding + dim);
    // Nothing of the source is visible: the square stays white.
    if (right - left <= 0 || bottom - top <= 0 || cw == 0 || ch == 0) return out;

    const cv::Mat part = source(cv::Rect(int(cx), int(cy), int(cw), int(ch)));
    cv::Mat target = out(cv::Rect(int(left), int(top), int(right - left), int(bottom - top)));
    cv::resize(part, target, target.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

}  // namespace

cv::Mat CharNormalizer::normalize(const TarvicImageSet& images, const cv::Rect& box) const {
    const cv::Mat& source = useProcessed ? images.processedImage_ : images.grayImage_;
    return normalizeFrom(*this, source, cv::Size(images.image_.cols, images.image_.rows), box);
}

cv::Mat CharNormalizer::normalize(const cv::Mat& image, const cv::Rect& box) const {
    return normalizeFrom(*this, image, image.size(), box);
}

float SineCharNormalizer::mapAspect(float r) const {
    return std::sqrt(std::sin(r * 1.5707964f));
}

}  // namespace ocr
