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
#include <memory>
#include <vector>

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
    /// A flat block (range at most kMinimumContrast) counts as light: its
    /// point lies below its minimum, at least kFlatMargin below it.
    static constexpr int32_t kFlatMargin = 12;

    /// The point of a flat block of darkest pixel `minimum` whose nearest
    /// ink (the darkest pixel of the contrasted blocks within two blocks) is
    /// `ink`, 0 when there is none: half the minimum, as if the ink were
    /// black, while the ink is at least that dark; beside fainter ink,
    /// midway between the two, but at least kFlatMargin below the minimum.
    /// Next to a faint symbol, whose dark modules are little darker than its
    /// light ones, half the minimum lies below every pixel of the symbol and
    /// pulls the thresholds at its edges below its dark modules.
    static int32_t flatBlockPoint(int32_t minimum, int32_t ink);

    Result<CountedHandle<BitGrid>> blackGrid() override;
    CountedHandle<ImageBinarizer> createFor(CountedHandle<LuminanceView> view) const override;

private:
    CountedHandle<BitGrid> grid_;
};

/// Something a reader derives from a thresholded grid that other readers of
/// the same image can reuse (see BinaryImage::derived).
class GridDerivative {
public:
    virtual ~GridDerivative() = default;
};

/// The thresholded image handed to the readers. Every reader of one image
/// gets the same BinaryImage, so what they derive from it alike (the
/// whole-image threshold, the dark regions of a grid) is made once and kept
/// here for the others.
class BinaryImage : public CountedObject {
public:
    explicit BinaryImage(CountedHandle<ImageBinarizer> binarizer) : binarizer_(std::move(binarizer)) {}

    const CountedHandle<ImageBinarizer>& binarizer() const noexcept { return binarizer_; }
    int32_t width() const noexcept { return binarizer_ && binarizer_->view() ? binarizer_->view()->width() : 0; }
    int32_t height() const noexcept { return binarizer_ && binarizer_->view() ? binarizer_->view()->height() : 0; }

    /// globalThresholdGrid(*this), made on the first call and then shared.
    const CountedHandle<BitGrid>& globalGrid();

    /// The derivative of `grid` of kind `Kind`, made by `make(grid)` on the
    /// first call for that grid and then shared. `grid` must be one of this
    /// image's grids (the local or the global one).
    template <class Kind, class Make>
    const Kind& derived(const BitGrid& grid, Make make) {
        for (const Derivative& d : derivatives_) {
            if (d.grid == &grid) {
                if (const auto* kind = dynamic_cast<const Kind*>(d.value.get())) return *kind;
            }
        }
        derivatives_.push_back({&grid, std::make_unique<Kind>(make(grid))});
        return static_cast<const Kind&>(*derivatives_.back().value);
    }

private:
    struct Derivative {
        const BitGrid* grid;
        std::unique_ptr<GridDerivative> value;
    };

    CountedHandle<ImageBinarizer> binarizer_;
    CountedHandle<BitGrid> globalGrid_;
    bool globalGridMade_ = false;
    std::vector<Derivative> derivatives_;
};

/// The image's luminance thresholded as a whole by a HistogramBinarizer
/// (what keeps a faint symbol on an even background that the local
/// thresholds break up); null when the view is missing or the threshold
/// fails.
CountedHandle<BitGrid> globalThresholdGrid(const BinaryImage& image);

}  // namespace qzx::barcode
