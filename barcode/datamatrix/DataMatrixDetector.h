#pragma once
// Locates one Data Matrix symbol in a thresholded image: the white-border
// finder gives four extreme points, colour-change counts along the sides tell
// the solid L-shaped finder sides from the alternating timing sides, the open
// top-right corner is corrected and the module grid is sampled.

#include "barcode/common/BitGrid.h"
#include "barcode/common/DecodedSymbol.h"
#include "barcode/common/ProjectiveTransform.h"
#include "barcode/common/Result.h"

#include <optional>

namespace qzx::barcode {

/// Two points and the number of colour changes on the line between them.
class PointPairTransitions : public CountedObject {
public:
    PointPairTransitions(SymbolPointHandle from, SymbolPointHandle to, int32_t transitions)
        : from(std::move(from)), to(std::move(to)), transitions(transitions) {}

    SymbolPointHandle from;
    SymbolPointHandle to;
    int32_t transitions;
};

class DataMatrixDetector : public CountedObject {
public:
    explicit DataMatrixDetector(CountedHandle<BitGrid> image);

    /// The sampled module grid and the corners top-left, bottom-left, top-right
    /// and bottom-right, in this order.
    Result<CountedHandle<SymbolDetectOutcome>> detect() const;

    /// Colour changes on the line from `from` to `to` (coordinates truncated).
    PointPairTransitions countTransitions(const SymbolPointHandle& from, const SymbolPointHandle& to) const;

    /// Maps module centres of a columns x rows grid onto the four corners.
    static ProjectiveTransform createTransform(const SymbolPoint& topLeft, const SymbolPoint& topRight,
                                               const SymbolPoint& bottomLeft, const SymbolPoint& bottomRight,
                                               int32_t columns, int32_t rows);

    /// A columns x rows grid; module (x, y) is set when the pixel under the
    /// transformed centre (truncated) is dark. Fails when a centre lies more
    /// than one pixel outside the image or the grid is larger than any symbol
    /// this reader handles.
    static Result<CountedHandle<BitGrid>> sampleRectangularGrid(const BitGrid& image, int32_t columns, int32_t rows,
                                                                const ProjectiveTransform& transform);

    /// 0 <= x < width and 0 < y < height (row 0 counts as outside).
    bool isValid(float x, float y) const noexcept;

    /// A second, finer look at a symbol whose first detection did not decode:
    /// the outer edges of the four sides are fitted as lines through edge
    /// points found by scans from outside the symbol, their intersections
    /// give the corners, and every symbol size and orientation is scored by
    /// how well its finder, timing and alignment patterns match the image.
    /// Up to `maxCandidates` sampled grids, best first, each with its corners
    /// top-left, bottom-left, top-right, bottom-right.
    Result<std::vector<CountedHandle<SymbolDetectOutcome>>> detectByEdges(int32_t maxCandidates = 2) const;

    /// Pixels of the grid a symbol may cover: [left, right) x [top, bottom).
    struct Box {
        int64_t left = 0, top = 0, right = 0, bottom = 0;
    };
    /// When two of the white-border points lie within `kTipDistance` of each
    /// other (the mark of a symbol turned by about 45 degrees, whose tips the
    /// border search cannot tell from its sides): the square about the
    /// points' centre twice as wide as their larger extent, kept inside the
    /// grid; the symbol lies in it even when the points cover only half of
    /// it.
    std::optional<Box> diagonalSymbolBox() const;
    static constexpr float kTipDistance = 4.5f;

private:
    struct Corners {
        SymbolPointHandle topLeft, bottomLeft, bottomRight, topRight;
    };
    /// The white-border points and the solid L corners (steps shared by both
    /// detections).
    Result<Corners> locateCorners() const;

    int32_t transitionsBetween(const SymbolPoint& from, const SymbolPoint& to) const;
    SymbolPointHandle correctedTopRight(const SymbolPointHandle& topLeft, const SymbolPointHandle& topRight,
                                        const SymbolPointHandle& bottomLeft, const SymbolPointHandle& bottomRight,
                                        int32_t dimensionTop, int32_t dimensionRight, bool rectangular) const;

    CountedHandle<BitGrid> image_;
};

/// truncate(sqrt(dx^2 + dy^2) + 0.5) in floats.
int32_t roundedDistance(const SymbolPoint& a, const SymbolPoint& b) noexcept;

}  // namespace qzx::barcode
