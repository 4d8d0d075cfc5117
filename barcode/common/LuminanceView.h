#pragma once
// Read-only 8-bit luminance views over a gray image for the symbol decoders.
// Views share the image's pixels (they keep the matrix header, so the pixels
// stay alive as long as a view does). Every read is bounded: a row outside
// the view fails.

#include "barcode/common/CountedObject.h"
#include "barcode/common/Result.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace qzx::barcode {

class LuminanceView : public CountedObject {
public:
    virtual int32_t width() const noexcept = 0;
    virtual int32_t height() const noexcept = 0;
    /// Copies row y (width bytes) into `buffer`, resized to fit. Fails for a
    /// row outside the view.
    virtual Result<void> row(int32_t y, std::vector<uint8_t>& buffer) const = 0;
    /// All rows, one after the other without gaps (width x height bytes).
    virtual std::vector<uint8_t> matrix() const = 0;
    /// The view's pixels where they already lie in memory: the first pixel
    /// of row 0 and the distance in bytes between rows. False for a view
    /// that makes its pixels as they are read.
    virtual bool pixelsInPlace(const uint8_t*& first, size_t& stride) const noexcept {
        (void)first;
        (void)stride;
        return false;
    }
    virtual bool supportsRotation() const noexcept { return false; }
    /// The view with rows and columns exchanged; null when not supported.
    virtual CountedHandle<LuminanceView> rotated() const { return {}; }
};

/// Every row of a view, for reading pixel by pixel: the view's own memory
/// when it has the pixels in place, else one copy of its matrix, so a large
/// image is not copied whole for each reader.
class LuminanceRows {
public:
    explicit LuminanceRows(const LuminanceView& view);
    /// False when the view gave fewer pixels than its size says.
    bool valid() const noexcept { return first_ != nullptr; }
    /// Row y (0 <= y < the view's height); `width` pixels.
    const uint8_t* row(int32_t y) const noexcept { return first_ + static_cast<size_t>(y) * stride_; }

private:
    std::vector<uint8_t> copy_;
    const uint8_t* first_ = nullptr;
    size_t stride_ = 0;
};

/// A crop of an 8-bit single-channel matrix. A matrix of another type, or a
/// crop reaching outside it, gives an empty (0 x 0) view.
class MatLuminanceView : public LuminanceView {
public:
    explicit MatLuminanceView(const cv::Mat& gray);
    MatLuminanceView(const cv::Mat& gray, int32_t left, int32_t top, int32_t width, int32_t height);

    int32_t width() const noexcept override { return width_; }
    int32_t height() const noexcept override { return height_; }
    Result<void> row(int32_t y, std::vector<uint8_t>& buffer) const override;
    std::vector<uint8_t> matrix() const override;
    bool pixelsInPlace(const uint8_t*& first, size_t& stride) const noexcept override;
    bool supportsRotation() const noexcept override { return true; }
    /// A `TransposedMatLuminanceView` over the same pixels.
    CountedHandle<LuminanceView> rotated() const override;

    const uint8_t* data() const noexcept { return data_; }
    int32_t dataWidth() const noexcept { return dataWidth_; }
    int32_t dataHeight() const noexcept { return dataHeight_; }
    int32_t left() const noexcept { return left_; }
    int32_t top() const noexcept { return top_; }

private:
    cv::Mat mat_;
    const uint8_t* data_ = nullptr;
    int32_t dataWidth_ = 0;   // row stride in pixels
    int32_t dataHeight_ = 0;
    int32_t left_ = 0;
    int32_t top_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

/// A crop with rows and columns exchanged: its row y is the crop's column y
/// read from top to bottom (a transposition, not a rotation).
class TransposedMatLuminanceView : public LuminanceView {
public:
    /// Transposes the given crop of `gray` (same rules as MatLuminanceView).
    TransposedMatLuminanceView(const cv::Mat& gray, int32_t left, int32_t top, int32_t cropWidth, int32_t cropHeight);

    int32_t width() const noexcept override { return width_; }
    int32_t height() const noexcept override { return height_; }
    Result<void> row(int32_t y, std::vector<uint8_t>& buffer) const override;
    std::vector<uint8_t> matrix() const override;

private:
    MatLuminanceView crop_;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace qzx::barcode
