/*
 * Presents a luminance image as if turned by an angle, so that a row of the view is a slanted line
 * through the source. The constructor fixes two perpendicular unit directions, the view's size and
 * its origin; row() then walks one line and interpolates its pixels, while toImage() and
 * lineThrough() convert between the two coordinate systems with the same values.
 */
#include "barcode/oned/TurnedLuminanceView.h"

#include <algorithm>
#include <cmath>

namespace qzx::barcode {

TurnedLuminanceView::TurnedLuminanceView(CountedHandle<MatLuminanceView> source, double degrees)
    : source_(std::move(source)) {
    if (!source_ || source_->data() == nullptr || source_->width() < 2 || source_->height() < 2) return;
    pixels_ = source_->data() + static_cast<size_t>(source_->top()) * static_cast<size_t>(source_->dataWidth()) +
              source_->left();
    stride_ = source_->dataWidth();
    sourceWidth_ = source_->width();
    sourceHeight_ = source_->height();

    const double radians = degrees * CV_PI / 180.0;
    alongX_ = std::cos(radians);
    alongY_ = std::sin(radians);
    // The along direction turned by a quarter. Both have length 1, so one step in the view is one
    // source pixel in distance.
    acrossX_ = -alongY_;
    acrossY_ = alongX_;
    // Pixel centres run from 0 to size - 1; the view's extent is that of the
    // image's corners projected on the two directions.
    const double w = sourceWidth_ - 1;
    const double h = sourceHeight_ - 1;
    const double extentAlong = std::abs(w * alongX_) + std::abs(h * alongY_);
    const double extentAcross = std::abs(w * acrossX_) + std::abs(h * acrossY_);
    // For a 101 x 51 source at 30 degrees, along is 86.6 + 25 = 111.6, giving width 112, and
    // across is 50 + 43.3 = 93.3, giving height 94.
    width_ = static_cast<int32_t>(std::floor(extentAlong)) + 1;
    height_ = static_cast<int32_t>(std::floor(extentAcross)) + 1;
    const double centreX = w / 2.0;
    const double centreY = h / 2.0;
    // Source position of view pixel (0, 0), set so that the middles of view and image coincide; it
    // can lie outside the image.
    originX_ = centreX - (width_ - 1) / 2.0 * alongX_ - (height_ - 1) / 2.0 * acrossX_;
    originY_ = centreY - (width_ - 1) / 2.0 * alongY_ - (height_ - 1) / 2.0 * acrossY_;
}

cv::Point2f TurnedLuminanceView::toImage(float x, float y) const noexcept {
    return {static_cast<float>(originX_ + x * alongX_ + y * acrossX_),
            static_cast<float>(originY_ + x * alongY_ + y * acrossY_)};
}

// Gives the view's y of an image point. The axes are perpendicular, so the projection drops the
// part along the line; the result is fractional and not clamped.
double TurnedLuminanceView::lineThrough(cv::Point2f p) const noexcept {
    return (p.x - originX_) * acrossX_ + (p.y - originY_) * acrossY_;
}

namespace {

// The part [t0, t1] of the line p + t * d (t in [0, last]) inside [0, limit].
bool clip(double p, double d, double limit, double& t0, double& t1) {
    // A line parallel to the borders has no crossing to divide for: it lies wholly inside or
    // wholly outside, and t0 and t1 stay as they are.
    if (std::abs(d) < 1e-12) return p >= 0 && p <= limit;
    double a = (0 - p) / d;
    double b = (limit - p) / d;
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    return t0 <= t1;
}

}  // namespace

Result<void> TurnedLuminanceView::row(int32_t y, std::vector<uint8_t>& buffer) const {
    if (y < 0 || y >= height_) return kFailure;
    buffer.resize(static_cast<size_t>(width_));
    const double startX = originX_ + y * acrossX_;
    const double startY = originY_ + y * acrossY_;
    double t0 = 0;
    double t1 = width_ - 1;
    // Both calls narrow the same interval, so what is left lies inside the image in x and in y.
    if (!clip(startX, alongX_, sourceWidth_ - 1, t0, t1) || !clip(startY, alongY_, sourceHeight_ - 1, t0, t1)) {
        return kFailure;
    }
    const int32_t first = static_cast<int32_t>(std::ceil(t0));
    const int32_t last = static_cast<int32_t>(std::floor(t1));
    // A line that only cuts a corner may pass between two samples: 3.2 to 3.8 gives first 4 and
    // last 3.
    if (first > last) return kFailure;

    // 16.16 fixed point along the line; positions are clamped into the
    // image so that rounding at the ends stays inside.
    const int64_t maxX = static_cast<int64_t>(sourceWidth_ - 1) << 16;
    const int64_t maxY = static_cast<int64_t>(sourceHeight_ - 1) << 16;
    const double scale = 65536.0;
    int64_t fx = std::llround((startX + first * alongX_) * scale);
    int64_t fy = std::llround((startY + first * alongY_) * scale);
    const int64_t stepX = std::llround(alongX_ * scale);
    const int64_t stepY = std::llround(alongY_ * scale);
    uint8_t* out = buffer.data();
    for (int32_t x = first; x <= last; ++x, fx += stepX, fy += stepY) {
        const int64_t px = std::clamp<int64_t>(fx, 0, maxX);
        const int64_t py = std::clamp<int64_t>(fy, 0, maxY);
        const int32_t ix = static_cast<int32_t>(px >> 16);
        const int32_t iy = static_cast<int32_t>(py >> 16);
        const int32_t wx = static_cast<int32_t>((px >> 8) & 0xFF);
        const int32_t wy = static_cast<int32_t>((py >> 8) & 0xFF);
        // On the last column or row the right or lower neighbour is the
        // pixel itself.
        const int32_t dx = ix + 1 < sourceWidth_ ? 1 : 0;
        const size_t dy = iy + 1 < sourceHeight_ ? static_cast<size_t>(stride_) : 0;
        const uint8_t* p = pixels_ + static_cast<size_t>(iy) * static_cast<size_t>(stride_) + ix;
        const int32_t top = p[0] * (256 - wx) + p[dx] * wx;
        const int32_t bottom = p[dy] * (256 - wx) + p[dy + dx] * wx;
        // The weights of the four pixels sum to 256 * 256 = 65536, hence the shift by 16 with half
        // of that added to round.
        out[x] = static_cast<uint8_t>((top * (256 - wy) + bottom * wy + (1 << 15)) >> 16);
    }
    // Outside the image the end pixels are repeated, so no false edge appears where the line
    // enters or leaves it.
    std::fill(out, out + first, out[first]);
    std::fill(out + last + 1, out + width_, out[last]);
    return kSuccess;
}

std::vector<uint8_t> TurnedLuminanceView::matrix() const {
    std::vector<uint8_t> all(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    std::vector<uint8_t> line;
    for (int32_t y = 0; y < height_; ++y) {
        // Lines that miss the image keep the zeros from the initial fill.
        if (row(y, line)) std::copy(line.begin(), line.end(), all.begin() + static_cast<ptrdiff_t>(y) * width_);
    }
    return all;
}

}  // namespace qzx::barcode
