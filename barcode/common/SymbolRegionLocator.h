#pragma once
// Finds places in a thresholded image where a two-dimensional symbol may lie
// when the symbol is not alone in the middle of the image (a label in a
// larger scene): connected dark regions of a symbol's size, shape and fill.
// Each is cut out onto a white grid of its own, with the other regions that
// only touch it left out, so that the detectors, which grow a white border
// from the middle of their image, can work on it.

#include "barcode/common/Binarizer.h"
#include "barcode/common/BitGrid.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace qzx::barcode {

struct SymbolRegion {
    CountedHandle<BitGrid> grid;  // the region on white, with a margin
    /// The same with the regions that lie in the margin, wholly inside the
    /// box widened by it: the corner modules of a turned symbol stand out of
    /// the box of the modules that hang together. Null when there are none,
    /// and a second choice: specks of a shaded background lie there too.
    CountedHandle<BitGrid> withMargin;
    int32_t offsetX = 0;          // image pixel of grid pixels (0, 0) to (scale - 1, scale - 1)
    int32_t offsetY = 0;
    /// Grid pixels per image pixel: small regions are enlarged so that the
    /// detectors' 30-pixel start square fits inside the symbol.
    int32_t scale = 1;

    /// Image coordinates of a point of the grid.
    float imageX(float gridX) const noexcept { return (gridX + 0.5f) / static_cast<float>(scale) - 0.5f + static_cast<float>(offsetX); }
    float imageY(float gridY) const noexcept { return (gridY + 0.5f) / static_cast<float>(scale) - 0.5f + static_cast<float>(offsetY); }
};

/// The connected dark regions of a grid (8-connected): the labelling every
/// region search of the grid starts from, kept as the grid's dark runs with
/// their labels. Empty for grids too large to label.
struct RegionLabels : GridDerivative {
    struct Run {
        int32_t x0, x1;  // [x0, x1) of row y
        int32_t y;
        int32_t label;
    };
    std::vector<Run> runs;        // row by row, left to right
    std::vector<size_t> rowRuns;  // runs of row y: [rowRuns[y], rowRuns[y + 1])
    cv::Mat stats;   // one row per label, cv::CC_STAT_* columns
    int count = 0;   // labels, the light background included

    /// The labels drawn pixel by pixel (CV_32S, 0 = light).
    cv::Mat labelImage() const;
};

class SymbolRegionLocator {
public:
    /// At most `maxRegions` regions, largest first, whose sides are at least
    /// `minSide` pixels. Images of more than 2^22 pixels yield none.
    static std::vector<SymbolRegion> locate(const BitGrid& image, int32_t minSide, size_t maxRegions);
    /// The same for `grid`, one of `image`'s grids, labelled once per image
    /// for every reader that searches it.
    static std::vector<SymbolRegion> locate(BinaryImage& image, const BitGrid& grid, int32_t minSide,
                                            size_t maxRegions);
    /// The labelling locate() works on.
    static RegionLabels label(const BitGrid& image);
    /// The regions of an existing labelling of `image`.
    static std::vector<SymbolRegion> locate(const RegionLabels& labelled, const BitGrid& image, int32_t minSide,
                                            size_t maxRegions);

    /// A region worth a look is about half dark: its dark pixels fill
    /// between kMinFill and kMaxFill of its outline, the octagon its box and
    /// its extents along the two diagonals enclose. The box alone is twice
    /// the area of a symbol turned by 45 degrees, whose dark share of it
    /// falls below a quarter.
    static constexpr double kMinFill = 0.25;
    static constexpr double kMaxFill = 0.85;
    /// Neither the box nor the diagonal extents are more than this many
    /// times longer than wide (rectangular Data Matrix sizes reach 1 : 4; a
    /// stroke at 45 degrees has a square box).
    static constexpr int32_t kMaxElongation = 5;

    /// Whether extents along x + y and x - y satisfy kMaxElongation.
    static bool roundEnough(int32_t alongSum, int32_t alongDifference);
    /// Pixels of the box [left, left + width) x [top, top + height) whose
    /// x + y and x - y lie within `diagonals` (least and greatest x + y,
    /// least and greatest x - y).
    static int64_t octagonArea(int32_t left, int32_t top, int32_t width, int32_t height,
                               const std::array<int32_t, 4>& diagonals);
};

}  // namespace qzx::barcode
