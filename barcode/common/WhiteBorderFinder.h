#pragma once
// Grows a white rectangle outwards from the middle of a thresholded image
// until it encloses a symbol, then finds the symbol's four outermost dark
// points on the rectangle's corners (used by the Data Matrix and Aztec
// detectors).

#include "barcode/common/BitGrid.h"
#include "barcode/common/DecodedSymbol.h"
#include "barcode/common/Result.h"

namespace qzx::barcode {

class WhiteBorderFinder : public CountedObject {
public:
    static constexpr int32_t kInitialSize = 30;

    /// A finder starting from a 30-pixel square around the image centre;
    /// fails when the image is too small for it.
    static Result<CountedHandle<WhiteBorderFinder>> create(CountedHandle<BitGrid> image);
    /// A finder starting from the given rectangle, which must lie inside the
    /// image.
    static Result<CountedHandle<WhiteBorderFinder>> create(CountedHandle<BitGrid> image, int32_t left, int32_t right,
                                                           int32_t up, int32_t down);

    /// Four points, one pixel inside the symbol's extreme corners, in the
    /// order t, z, x, y (see the implementation).
    Result<SymbolPointList> detect() const;

    int32_t leftInit() const noexcept { return leftInit_; }
    int32_t rightInit() const noexcept { return rightInit_; }
    int32_t upInit() const noexcept { return upInit_; }
    int32_t downInit() const noexcept { return downInit_; }

private:
    WhiteBorderFinder(CountedHandle<BitGrid> image, int32_t left, int32_t right, int32_t up, int32_t down);

    bool columnHasDark(int32_t x, int32_t top, int32_t bottom) const noexcept;
    bool rowHasDark(int32_t y, int32_t left, int32_t right) const noexcept;
    /// First dark probe on the segment (ax, ay) -> (bx, by), if any.
    bool darkPointOnSegment(float ax, float ay, float bx, float by, float& outX, float& outY) const noexcept;

    CountedHandle<BitGrid> image_;
    int32_t width_;
    int32_t height_;
    int32_t leftInit_;
    int32_t rightInit_;
    int32_t downInit_;
    int32_t upInit_;
};

}  // namespace qzx::barcode
