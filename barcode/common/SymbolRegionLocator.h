#pragma once
// Finds places in a thresholded image where a two-dimensional symbol may lie
// when the symbol is not alone in the middle of the image (a label in a
// larger scene): connected dark regions of a symbol's size, shape and fill.
// Each is cut out onto a white grid of its own, with the other regions that
// only touch it left out, so that the detectors, which grow a white border
// from the middle of their image, can work on it.

#include "barcode/common/BitGrid.h"

#include <vector>

namespace qzx::barcode {

struct SymbolRegion {
    CountedHandle<BitGrid> grid;  // the region on white, with a margin
    int32_t offsetX = 0;          // image pixel of grid pixels (0, 0) to (scale - 1, scale - 1)
    int32_t offsetY = 0;
    /// Grid pixels per image pixel: small regions are enlarged so that the
    /// detectors' 30-pixel start square fits inside the symbol.
    int32_t scale = 1;

    /// Image coordinates of a point of the grid.
    float imageX(float gridX) const noexcept { return (gridX + 0.5f) / static_cast<float>(scale) - 0.5f + static_cast<float>(offsetX); }
    float imageY(float gridY) const noexcept { return (gridY + 0.5f) / static_cast<float>(scale) - 0.5f + static_cast<float>(offsetY); }
};

class SymbolRegionLocator {
public:
    /// At most `maxRegions` regions, largest first, whose sides are at least
    /// `minSide` pixels. Images of more than 2^24 pixels yield none.
    static std::vector<SymbolRegion> locate(const BitGrid& image, int32_t minSide, size_t maxRegions);
};

}  // namespace qzx::barcode
