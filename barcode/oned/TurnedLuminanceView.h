#pragma once
// Lines across a gray image at an angle, as the rows of a view. Row v of a
// view turned by `degrees` is the line in direction (cos, sin) of that angle
// (image coordinates, y down) at distance v from the first such line that
// touches the image; the view is as wide as the longest such line. Pixels
// are interpolated bilinearly; a line is extended beyond the image's edge
// with the value where it leaves the image.

#include "barcode/common/LuminanceView.h"

#include <opencv2/core/types.hpp>

namespace qzx::barcode {

class TurnedLuminanceView : public LuminanceView {
public:
    /// Lines at `degrees` across `source`. A source smaller than 2 x 2
    /// pixels gives an empty view.
    TurnedLuminanceView(CountedHandle<MatLuminanceView> source, double degrees);

    int32_t width() const noexcept override { return width_; }
    int32_t height() const noexcept override { return height_; }
    /// Line y; fails for a line outside the view or one that misses the
    /// image.
    Result<void> row(int32_t y, std::vector<uint8_t>& buffer) const override;
    std::vector<uint8_t> matrix() const override;

    /// Image coordinates of position (x, y) of this view.
    cv::Point2f toImage(float x, float y) const noexcept;
    /// The line (row of this view, not rounded) through image point `p`.
    double lineThrough(cv::Point2f p) const noexcept;

private:
    CountedHandle<MatLuminanceView> source_;
    const uint8_t* pixels_ = nullptr;  // first pixel of the source crop
    int32_t stride_ = 0;
    int32_t sourceWidth_ = 0;
    int32_t sourceHeight_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    // image = origin + x * along + y * across
    double originX_ = 0, originY_ = 0;
    double alongX_ = 1, alongY_ = 0;
    double acrossX_ = 0, acrossY_ = 1;
};

}  // namespace qzx::barcode
