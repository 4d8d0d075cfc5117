/*
 * Turns a projective mapping into module values by sending each module's centre into the image and
 * reading the pixel there. Points go through three steps in a fixed order: transform, clamp, read.
 * A single centre that fails the clamp fails the whole grid, and the single-module read follows
 * the same steps so that both agree.
 */
#include "barcode/common/ModuleGridSampler.h"

#include <cmath>

namespace qzx::barcode {
namespace {

// Truncated coordinate of v limited to [-1, size]; false when it lies
// outside (or v is not a number).
bool clampCoordinate(float& v, int64_t size) noexcept {
    // trunc(v) >= -1  <=>  v > -2;  trunc(v) <= size  <=>  v < size + 1.
    if (!(v > -2.0f) || !(static_cast<double>(v) < static_cast<double>(size) + 1.0)) return false;
    // The range test must come first, since converting NaN or a huge float to an integer is
    // undefined. For size 100, -1.5 truncates to -1 and becomes 0, while 100.7 truncates to 100
    // and becomes 99.
    const int64_t i = static_cast<int64_t>(v);
    if (i == -1) {
        v = 0.0f;
    } else if (i == size) {
        v = static_cast<float>(size - 1);
    }
    return true;
}

// The image pixel nearest to a clamped point (the clamp keeps every
// coordinate within (-2, size + 1)).
bool darkAt(const BitGrid& image, float x, float y) noexcept {
    // Adding 0.5 before the truncating cast rounds to the nearest pixel: 12.7 reads 13.
    return image.get(static_cast<int64_t>(x + 0.5f), static_cast<int64_t>(y + 0.5f));
}

}  // namespace

Result<void> ModuleGridSampler::clampSamplePoints(int64_t width, int64_t height, std::vector<float>& points) noexcept {
    // On failure the points before the bad one have already been adjusted, so the list should not
    // be used further.
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        if (!clampCoordinate(points[i], width) || !clampCoordinate(points[i + 1], height)) return kFailure;
    }
    return kSuccess;
}

Result<CountedHandle<BitGrid>> ModuleGridSampler::sampleModules(const BitGrid& image, int32_t dimension,
                                                                const ProjectiveTransform& transform) {
    if (dimension < 1 || dimension > kMaxDimension) return kFailure;
    const int64_t width = static_cast<int64_t>(image.width());
    const int64_t height = static_cast<int64_t>(image.height());
    auto grid = makeCounted<BitGrid>(static_cast<uint64_t>(dimension));
    std::vector<float> points(2 * static_cast<size_t>(dimension));
    for (int32_t y = 0; y < dimension; ++y) {
        const float cy = static_cast<float>(y) + 0.5f;
        for (int32_t x = 0; x < dimension; ++x) {
            // mapPoints overwrites the list with image coordinates, so both values are filled in
            // anew for every row.
            points[2 * x] = static_cast<float>(x) + 0.5f;
            points[2 * x + 1] = cy;
        }
        transform.mapPoints(points);
        const Result<void> clamped = clampSamplePoints(width, height, points);
        if (!clamped) return clamped.failure();
        for (int32_t x = 0; x < dimension; ++x) {
            if (darkAt(image, points[2 * x], points[2 * x + 1])) grid->set(x, y);
        }
    }
    return grid;
}

Result<bool> ModuleGridSampler::sampleModule(const BitGrid& image, int32_t x, int32_t y,
                                             const ProjectiveTransform& transform) {
    // The 0.5 offset has to match the one in sampleModules, or the two could read different
    // pixels.
    std::vector<float> point{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
    transform.mapPoints(point);
    const Result<void> clamped =
        clampSamplePoints(static_cast<int64_t>(image.width()), static_cast<int64_t>(image.height()), point);
    if (!clamped) return clamped.failure();
    return darkAt(image, point[0], point[1]);
}

}  // namespace qzx::barcode
