/*
 * Serves the 8-bit pixels of a cropped OpenCV matrix, either as they lie or with rows and columns
 * exchanged. The crop is checked once, on construction; a rejected one leaves a 0 x 0 view with a
 * null pixel pointer, so later reads need only compare against the view's size. LuminanceRows uses
 * a view's own memory where that is offered and otherwise keeps a packed copy. The transposed view
 * wraps a crop view and swaps the coordinates on each read.
 */
#include "barcode/common/LuminanceView.h"

#include <algorithm>
#include <cstring>

namespace qzx::barcode {

MatLuminanceView::MatLuminanceView(const cv::Mat& gray) : MatLuminanceView(gray, 0, 0, gray.cols, gray.rows) {}

MatLuminanceView::MatLuminanceView(const cv::Mat& gray, int32_t left, int32_t top, int32_t width, int32_t height) {
    if (gray.empty() || gray.type() != CV_8UC1 || gray.dims != 2) return;
    if (left < 0 || top < 0 || width <= 0 || height <= 0) return;
    // Subtracting avoids overflow: left + width could exceed int32_t, while cols - left cannot
    // once left is known to be non-negative.
    if (width > gray.cols - left || height > gray.rows - top) return;
    // With one 8-bit channel the step in elements equals the step in bytes. It can exceed cols
    // when rows are padded or the matrix is a region of a wider one.
    const size_t stride = gray.step1(0);
    if (stride > static_cast<size_t>(INT32_MAX)) return;
    mat_ = gray;
    data_ = gray.data;
    dataWidth_ = static_cast<int32_t>(stride);
    dataHeight_ = gray.rows;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

Result<void> MatLuminanceView::row(int32_t y, std::vector<uint8_t>& buffer) const {
    if (y < 0 || y >= height_) return kFailure;
    buffer.resize(static_cast<size_t>(width_));
    const uint8_t* src = data_ + (static_cast<size_t>(top_ + y) * static_cast<size_t>(dataWidth_)) + left_;
    std::memcpy(buffer.data(), src, static_cast<size_t>(width_));
    return kSuccess;
}

std::vector<uint8_t> MatLuminanceView::matrix() const {
    const size_t w = static_cast<size_t>(width_);
    std::vector<uint8_t> out(w * static_cast<size_t>(height_));
    if (out.empty()) return out;
    // A single copy works only when the stride equals the width; otherwise padding or neighbouring
    // pixels would land in the result.
    if (left_ == 0 && top_ == 0 && dataWidth_ == width_ && dataHeight_ == height_) {
        std::memcpy(out.data(), data_, out.size());
        return out;
    }
    for (int32_t y = 0; y < height_; ++y) {
        std::memcpy(out.data() + static_cast<size_t>(y) * w,
                    data_ + static_cast<size_t>(top_ + y) * static_cast<size_t>(dataWidth_) + left_, w);
    }
    return out;
}

bool MatLuminanceView::pixelsInPlace(const uint8_t*& first, size_t& stride) const noexcept {
    if (!data_) return false;
    first = data_ + static_cast<size_t>(top_) * static_cast<size_t>(dataWidth_) + static_cast<size_t>(left_);
    stride = static_cast<size_t>(dataWidth_);
    return true;
}

// first_ may point into the view's memory without holding a reference, so the view must outlive
// this object.
LuminanceRows::LuminanceRows(const LuminanceView& view) {
    if (view.pixelsInPlace(first_, stride_)) return;
    // valid() tests this pointer: it stays null unless the copy holds exactly width x height
    // bytes.
    first_ = nullptr;
    copy_ = view.matrix();
    const size_t width = static_cast<size_t>(std::max(view.width(), 0));
    if (copy_.empty() || copy_.size() != width * static_cast<size_t>(std::max(view.height(), 0))) return;
    first_ = copy_.data();
    stride_ = width;
}

CountedHandle<LuminanceView> MatLuminanceView::rotated() const {
    return CountedHandle<LuminanceView>(new TransposedMatLuminanceView(mat_, left_, top_, width_, height_));
}

// crop_ is declared before width_ and height_, so it is built first and they can read its size.
TransposedMatLuminanceView::TransposedMatLuminanceView(const cv::Mat& gray, int32_t left, int32_t top,
                                                       int32_t cropWidth, int32_t cropHeight)
    : crop_(gray, left, top, cropWidth, cropHeight), width_(crop_.height()), height_(crop_.width()) {}

Result<void> TransposedMatLuminanceView::row(int32_t y, std::vector<uint8_t>& buffer) const {
    if (y < 0 || y >= height_) return kFailure;
    buffer.resize(static_cast<size_t>(width_));
    const size_t stride = static_cast<size_t>(crop_.dataWidth());
    // Column y starts y pixels right of the crop's corner and continues one stride at a time:
    // stride 10, left 2, top 1 and y 3 read offsets 15, 25, 35.
    const uint8_t* src = crop_.data() + static_cast<size_t>(crop_.top()) * stride + crop_.left() + y;
    for (int32_t x = 0; x < width_; ++x) buffer[static_cast<size_t>(x)] = src[static_cast<size_t>(x) * stride];
    return kSuccess;
}

std::vector<uint8_t> TransposedMatLuminanceView::matrix() const {
    const size_t w = static_cast<size_t>(width_);
    std::vector<uint8_t> out(w * static_cast<size_t>(height_));
    const size_t stride = static_cast<size_t>(crop_.dataWidth());
    const uint8_t* base = crop_.data() + static_cast<size_t>(crop_.top()) * stride + crop_.left();
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            out[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = base[static_cast<size_t>(x) * stride + y];
        }
    }
    return out;
}

}  // namespace qzx::barcode
