#pragma once
// Binarizers of a luminance view: the histogram method (global black point
// from a 32-bucket histogram, used for single rows and small images) and the
// local-block method (8 x 8 blocks, each thresholded by the mean of its 5 x 5
// block neighbourhood), which the two-dimensional readers use. A set bit is
// a dark pixel.

#include "barcode/common/BitGrid.h"
#include "barcode/common/BitRow.h"
#include "barcode/common/LuminanceView.h"

#include <array>

namespace qzx::barcode {

using LuminanceHistogram = std::array<uint32_t, 32>;

/// Black point (a luminance value) between the two main peaks of a
/// histogram of `buckets` (pixel value v counted in bucket v >> 3). Fails
/// when the two peaks are 2 buckets apart or closer (too little contrast).
Result<int32_t> histogramBlackPoint(const LuminanceHistogram& buckets);

class ImageBinarizer : public CountedObject {
public:
    explicit ImageBinarizer(CountedHandle<LuminanceView> view) : view_(std::move(view)) {}

    const CountedHandle<LuminanceView>& view() const noexcept { return view_; }

    /// Row y thresholded. `row` is the caller's row, which may be reused or
    /// replaced; the result holds the row that carries the bits.
    virtual Result<CountedHandle<BitRow>> blackRow(int32_t y, CountedHandle<BitRow> row) = 0;
    /// The whole image thresholded (computed once, then shared).
    virtual Result<CountedHandle<BitGrid>> blackGrid() = 0;
    /// A new binarizer of the same kind over another view.
    virtual CountedHandle<ImageBinarizer> createFor(CountedHandle<LuminanceView> view) const = 0;

protected:
    CountedHandle<LuminanceView> view_;
};

class HistogramBinarizer : public ImageBinarizer {
public:
    using ImageBinarizer::ImageBinarizer;

    /// A row against its own black point, sharpened with the neighbours
    /// ((4c - l - r) / 2); bits 0 and width - 1 stay clear. The same row
    /// number asked twice returns the same row object.
    Result<CountedHandle<BitRow>> blackRow(int32_t y, CountedHandle<BitRow> row) override;
    /// The image against one black point taken from four sample rows.
    Result<CountedHandle<BitGrid>> blackGrid() override;
    CountedHandle<ImageBinarizer> createFor(CountedHandle<LuminanceView> view) const override;

private:
    CountedHandle<BitGrid> cachedGrid_;
    CountedHandle<BitRow> cachedRow_;
    int32_t cachedRowNumber_ = -1;
};

class LocalBlockBinarizer : public HistogramBinarizer {
public:
    using HistogramBinarizer::HistogramBinarizer;

    static constexpr int32_t kBlockSize = 8;
    static constexpr int32_t kMinimumSize = 40;   // smaller images use the histogram method
    static constexpr int32_t kMinimumContrast = 24;

    Result<CountedHandle<BitGrid>> blackGrid() override;
    CountedHandle<ImageBinarizer> createFor(CountedHandle<LuminanceView> view) const override;

private:
    CountedHandle<BitGrid> grid_;
};

/// The thresholded image handed to the readers.
class BinaryImage : public CountedObject {
public:
    explicit BinaryImage(CountedHandle<ImageBinarizer> binarizer) : binarizer_(std::move(binarizer)) {}

    const CountedHandle<ImageBinarizer>& binarizer() const noexcept { return binarizer_; }
    int32_t width() const noexcept { return binarizer_ && binarizer_->view() ? binarizer_->view()->width() : 0; }
    int32_t height() const noexcept { return binarizer_ && binarizer_->view() ? binarizer_->view()->height() : 0; }

private:
    CountedHandle<ImageBinarizer> binarizer_;
};

/// The image's luminance thresholded as a whole by a HistogramBinarizer
/// (what keeps a faint symbol on an even background that the local
/// thresholds break up); null when the view is missing or the threshold
/// fails.
CountedHandle<BitGrid> globalThresholdGrid(const BinaryImage& image);

}  // namespace qzx::barcode
