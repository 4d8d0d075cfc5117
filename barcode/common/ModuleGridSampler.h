#pragma once
// Reads a square module grid out of a thresholded image through a projective
// transform from module coordinates to image pixels.

#include "barcode/common/BitGrid.h"
#include "barcode/common/ProjectiveTransform.h"
#include "barcode/common/Result.h"

#include <vector>

namespace qzx::barcode {

class ModuleGridSampler {
public:
    /// Largest module dimension sampled (every symbology read here is smaller).
    static constexpr int32_t kMaxDimension = 512;

    /// A dimension x dimension grid: module (x, y) is set when the image
    /// pixel nearest to the transformed centre (x + 0.5, y + 0.5) is dark; a
    /// centre just outside the image counts as light. Fails for a dimension
    /// outside 1..kMaxDimension or a centre more than one pixel outside.
    static Result<CountedHandle<BitGrid>> sampleModules(const BitGrid& image, int32_t dimension,
                                                        const ProjectiveTransform& transform);

    /// Module (x, y) of the grid sampleModules gives through `transform`
    /// (true for dark); fails where its centre lies more than one pixel
    /// outside the image, so that sampleModules would fail too.
    static Result<bool> sampleModule(const BitGrid& image, int32_t x, int32_t y, const ProjectiveTransform& transform);

    /// Checks transformed points against a width x height image: a point
    /// whose truncated coordinate lies below -1 or above width (height), or
    /// is not a number, fails; a coordinate truncating to -1 becomes 0 and one
    /// truncating to width (height) becomes width - 1 (height - 1). Every
    /// point of the list is examined.
    static Result<void> clampSamplePoints(int64_t width, int64_t height, std::vector<float>& points) noexcept;
};

}  // namespace qzx::barcode
