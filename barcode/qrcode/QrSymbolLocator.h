#pragma once
// From the three finder patterns of a QR Code symbol to its sampled module
// grid: module size and dimension estimates, the search for the bottom-right
// alignment pattern, and the projective transform from module coordinates to
// image pixels through which the grid is sampled.

#include <array>
#include <vector>

#include "barcode/common/BitGrid.h"
#include "barcode/common/DecodeOptions.h"
#include "barcode/common/DecodedSymbol.h"
#include "barcode/common/ProjectiveTransform.h"
#include "barcode/common/Result.h"
#include "barcode/qrcode/QrFinderSearch.h"

namespace qzx::barcode {

class QrAlignmentCandidate : public SymbolPoint {
public:
    QrAlignmentCandidate(float x, float y, float estimatedModuleSize) noexcept
        : SymbolPoint(x, y), estimatedModuleSize_(estimatedModuleSize) {}

    float estimatedModuleSize() const noexcept { return estimatedModuleSize_; }

private:
    float estimatedModuleSize_;
};

using QrAlignmentCandidateHandle = CountedHandle<QrAlignmentCandidate>;

/// Search for one alignment pattern inside a window of the image.
class QrAlignmentSearch {
public:
    using RunCounts = std::array<int32_t, 3>;

    static constexpr size_t kMaxCandidates = 256;

    QrAlignmentSearch(CountedHandle<BitGrid> grid, int32_t startX, int32_t startY, int32_t width, int32_t height,
                      float moduleSize, CountedHandle<SymbolPointSink> sink)
        : grid_(std::move(grid)),
          startX_(startX),
          startY_(startY),
          width_(width),
          height_(height),
          moduleSize_(moduleSize),
          sink_(std::move(sink)) {}

    /// Rows from the window's middle outwards; the first pattern confirmed
    /// twice is returned, else the first one seen once, else nothing.
    QrAlignmentCandidateHandle find();

    /// Three runs of about one module each.
    bool threeRunTest(const RunCounts& counts) const noexcept;
    /// Confirms a row hit ending at column j of row i vertically; returns the
    /// merged point when it matches an earlier candidate.
    QrAlignmentCandidateHandle confirmAlignment(int32_t i, int32_t j, const RunCounts& counts);

    const std::vector<QrAlignmentCandidateHandle>& candidates() const noexcept { return candidates_; }

private:
    float crossCheckVertical(int32_t startI, int32_t centreJ, int32_t maxCount, int32_t originalTotal) const;

    CountedHandle<BitGrid> grid_;
    std::vector<QrAlignmentCandidateHandle> candidates_;
    int32_t startX_, startY_, width_, height_;
    float moduleSize_;
    CountedHandle<SymbolPointSink> sink_;
};

class QrSymbolLocator {
public:
    QrSymbolLocator(CountedHandle<BitGrid> grid, CountedHandle<SymbolPointSink> sink)
        : grid_(std::move(grid)), sink_(std::move(sink)) {}
    virtual ~QrSymbolLocator() = default;

    /// Samples the symbol the three finder patterns belong to. The outcome's
    /// points are bottom-left, top-left, top-right and, when found, the
    /// bottom-right alignment pattern.
    Result<CountedHandle<SymbolDetectOutcome>> locate(const QrFinderTriple& triple);

    /// How the fourth corner (and the place to look for the bottom-right
    /// alignment pattern) is estimated from the three finder patterns.
    enum class CornerEstimate {
        /// It completes the parallelogram of the three finder centres.
        Parallelogram,
        /// Corrected for perspective: the module size each finder pattern
        /// shows along the symbol's sides tells how much nearer or farther
        /// it is, and the corner follows the projective plane through them.
        Perspective,
    };

    /// Samples the symbol with a given dimension. With `searchAlignment` the
    /// bottom-right alignment pattern is searched round the corner estimate
    /// (as locate does round the parallelogram's); without it, or when none
    /// is found, the estimated corner itself anchors the transform.
    Result<CountedHandle<SymbolDetectOutcome>> locateWithDimension(const QrFinderTriple& triple, float moduleSize,
                                                                   int32_t dimension, CornerEstimate estimate,
                                                                   bool searchAlignment);

    /// Samples the symbol with the fourth corner (module d - 3.5, d - 3.5)
    /// placed at the given image point, without an alignment pattern.
    Result<CountedHandle<SymbolDetectOutcome>> locateWithCorner(const QrFinderTriple& triple, int32_t dimension,
                                                                float cornerX, float cornerY);

    /// The image point at (u, v) in units of the finder spacing (top-left
    /// at (0, 0), top-right at (1, 0), bottom-left at (0, 1)) under the
    /// perspective estimate; false when a finder's module size cannot be
    /// measured along the sides.
    bool perspectivePoint(const QrFinderTriple& triple, float u, float v, float& x, float& y) const;

    /// Valid dimensions near the one the finder distances suggest, nearest
    /// first, leaving out `except`: for a second look when the estimate from
    /// the module size was off (it is a few percent off on soft images).
    std::vector<int32_t> nearbyDimensions(const QrFinderTriple& triple, float moduleSize, int32_t except) const;

    /// Module coordinates to image pixels: the finder centres sit at module
    /// (3.5, 3.5), (d - 3.5, 3.5) and (3.5, d - 3.5); the fourth corner is the
    /// alignment pattern at (d - 6.5, d - 6.5), or without one the
    /// parallelogram's corner at (d - 3.5, d - 3.5).
    virtual ProjectiveTransform createTransform(const SymbolPoint& topLeft, const SymbolPoint& topRight,
                                                const SymbolPoint& bottomLeft, const SymbolPoint* alignment,
                                                int32_t dimension) const;

    /// Average of the module size seen from the top-left pattern towards the
    /// other two; not a number when neither direction can be measured.
    float moduleSize(const QrFinderTriple& triple) const;
    /// Symbol dimension from the finder distances (failure for 3 mod 4).
    static Result<int32_t> dimension(const SymbolPoint& topLeft, const SymbolPoint& topRight,
                                     const SymbolPoint& bottomLeft, float moduleSize) noexcept;

    /// Length of a dark-light-dark run from (fx, fy) towards (tx, ty); not a
    /// number when the walk does not complete it.
    float runLength(int32_t fx, int32_t fy, int32_t tx, int32_t ty) const;
    /// The run both ways through (fx, fy), the far end clipped to the image.
    float runLengthBothDirections(int32_t fx, int32_t fy, int32_t tx, int32_t ty) const;

private:
    QrAlignmentCandidateHandle findAlignment(float moduleSize, int32_t ex, int32_t ey);
    QrAlignmentCandidateHandle searchAlignment(float moduleSize, int32_t ex, int32_t ey);
    static constexpr size_t kMaxAlignmentLookups = 64;
    ProjectiveTransform transformWithCorner(const SymbolPoint& topLeft, const SymbolPoint& topRight,
                                            const SymbolPoint& bottomLeft, float cornerX, float cornerY,
                                            int32_t dimension) const;
    float moduleSizeAlong(const SymbolPoint& p, const SymbolPoint& q) const;
    /// From 45 modules on the decoder reads the version from one of two
    /// blocks of 18 modules and reads nothing when neither names a version
    /// of d modules: those blocks sampled as the whole grid would be, ahead
    /// of it. False also where a module cannot be sampled.
    bool versionBlocksFit(int32_t d, const ProjectiveTransform& transform) const;

    // Alignment searches already made (estimate, module size, result): the
    // second looks at other dimensions estimate nearly the same place.
    struct AlignmentLookup {
        int32_t x, y;
        float moduleSize;
        QrAlignmentCandidateHandle found;
    };

    CountedHandle<BitGrid> grid_;
    CountedHandle<SymbolPointSink> sink_;
    std::vector<AlignmentLookup> alignmentLookups_;
};

}  // namespace qzx::barcode
