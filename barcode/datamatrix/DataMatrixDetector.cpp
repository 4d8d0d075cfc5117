/*
 * Locates a Data Matrix symbol in a thresholded image and samples it to a module grid. detect gets
 * four points from WhiteBorderFinder through locateCorners, which names them by counting colour
 * changes along the sides; the same count then gives the size in modules. correctedTopRight must
 * run before the final size is taken, as that size and the transform both depend on its corner.
 * sampleRectangularGrid then reads one pixel per module. diagonalSymbolBox is a separate path that
 * yields an image area when found points crowd together.
 */
#include "barcode/datamatrix/DataMatrixDetector.h"

#include "barcode/common/ModuleGridSampler.h"
#include "barcode/common/WhiteBorderFinder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace qzx::barcode {
namespace {

bool samePoint(const SymbolPointHandle& a, const SymbolPointHandle& b) noexcept {
    return a->x() == b->x() && a->y() == b->y();
}

float distance(const SymbolPoint& a, const SymbolPoint& b) noexcept {
    const float dx = a.x() - b.x();
    const float dy = a.y() - b.y();
    return std::sqrt(dx * dx + dy * dy);
}

// Coordinate truncated toward zero. The walks only meet points inside the
// image; anything else is pinned to a value that keeps the walk short.
int32_t truncatedCoordinate(float v) noexcept {
    // Written as a negated range so that NaN takes this branch too and comes out as 0; converting
    // such values directly would be undefined.
    if (!(v > -1.0f && v < 1.0e6f)) return v >= 1.0e6f ? 1000000 : 0;
    return static_cast<int32_t>(v);
}

}  // namespace

// Adds 0.5 and truncates, so 2.6 gives 3. The negated test also catches NaN, which like a huge
// length yields INT32_MAX.
int32_t roundedDistance(const SymbolPoint& a, const SymbolPoint& b) noexcept {
    const float value = distance(a, b) + 0.5f;
    if (!(value < 2.0e9f)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

DataMatrixDetector::DataMatrixDetector(CountedHandle<BitGrid> image) : image_(std::move(image)) {}

// Also turns down estimates that are not finite, as comparisons with NaN are false;
// correctedTopRight can produce them when a side's rounded length is 0.
bool DataMatrixDetector::isValid(float x, float y) const noexcept {
    return x >= 0.0f && x < static_cast<float>(image_->width()) && y > 0.0f &&
           y < static_cast<float>(image_->height());
}

// Counts colour changes along a Bresenham line, stepping along the longer axis. From (0,0) to
// (4,2) it reads (0,0), (1,0), (2,1) and (3,1): the end pixel is left out, so a change there does
// not count, and two equal points give 0.
int32_t DataMatrixDetector::transitionsBetween(const SymbolPoint& from, const SymbolPoint& to) const {
    int32_t fromX = truncatedCoordinate(from.x());
    int32_t fromY = truncatedCoordinate(from.y());
    int32_t toX = truncatedCoordinate(to.x());
    int32_t toY = truncatedCoordinate(to.y());
    const bool steep = std::abs(toY - fromY) > std::abs(toX - fromX);
    // For a steep line the axes trade places so that x is the longer one; pixel swaps them back
    // when it reads the image.
    if (steep) {
        std::swap(fromX, fromY);
        std::swap(toX, toY);
    }
    const int32_t dx = std::abs(toX - fromX);
    const int32_t dy = std::abs(toY - fromY);
    int32_t error = -dx >> 1;
    const int32_t ystep = fromY < toY ? 1 : -1;
    const int32_t xstep = fromX < toX ? 1 : -1;
    const BitGrid& image = *image_;
    auto pixel = [&](int32_t x, int32_t y) { return steep ? image.get(y, x) : image.get(x, y); };
    int32_t transitions = 0;
    bool inBlack = pixel(fromX, fromY);
    for (int32_t x = fromX, y = fromY; x != toX; x += xstep) {
        const bool isBlack = pixel(x, y);
        if (isBlack != inBlack) {
            ++transitions;
            inBlack = isBlack;
        }
        error += dy;
        if (error > 0) {
            if (y == toY) break;
            y += ystep;
            error -= dx;
        }
    }
    return transitions;
}

// Keeps the points with the count, since locateCorners sorts the sides and must still know which
// corners they join.
PointPairTransitions DataMatrixDetector::countTransitions(const SymbolPointHandle& from,
                                                          const SymbolPointHandle& to) const {
    return PointPairTransitions(from, to, transitionsBetween(*from, *to));
}

ProjectiveTransform DataMatrixDetector::createTransform(const SymbolPoint& topLeft, const SymbolPoint& topRight,
                                                        const SymbolPoint& bottomLeft, const SymbolPoint& bottomRight,
                                                        int32_t columns, int32_t rows) {
    // The reference points are the centres of the corner modules: 10 columns run from 0.5 to 9.5.
    // Both quads go top left, top right, bottom right, bottom left; the orders must match or the
    // grid would be twisted.
    const float c = static_cast<float>(columns) - 0.5f;
    const float r = static_cast<float>(rows) - 0.5f;
    return ProjectiveTransform::mapQuadToQuad(
        {0.5f, 0.5f, c, 0.5f, c, r, 0.5f, r},
        {topLeft.x(), topLeft.y(), topRight.x(), topRight.y(), bottomRight.x(), bottomRight.y(), bottomLeft.x(),
         bottomLeft.y()});
}

Result<CountedHandle<BitGrid>> DataMatrixDetector::sampleRectangularGrid(const BitGrid& image, int32_t columns,
                                                                         int32_t rows,
                                                                         const ProjectiveTransform& transform) {
    // Also stops a count of zero, which detect gets for a rectangle with a side that shows no
    // colour change.
    if (columns < 1 || rows < 1 || columns > ModuleGridSampler::kMaxDimension ||
        rows > ModuleGridSampler::kMaxDimension) {
        return kFailure;
    }
    const int64_t width = static_cast<int64_t>(image.width());
    const int64_t height = static_cast<int64_t>(image.height());
    auto grid = makeCounted<BitGrid>(static_cast<uint64_t>(columns), static_cast<uint64_t>(rows));
    // Holds x and y alternately for one row. mapPoints overwrites the module centres with image
    // positions, so they are filled in anew for each row.
    std::vector<float> points(2 * static_cast<size_t>(columns));
    for (int32_t y = 0; y < rows; ++y) {
        const float cy = static_cast<float>(y) + 0.5f;
        for (int32_t x = 0; x < columns; ++x) {
            points[2 * static_cast<size_t>(x)] = static_cast<float>(x) + 0.5f;
            points[2 * static_cast<size_t>(x) + 1] = cy;
        }
        transform.mapPoints(points);
        const Result<void> clamped = ModuleGridSampler::clampSamplePoints(width, height, points);
        if (!clamped) return clamped.failure();
        for (int32_t x = 0; x < columns; ++x) {
            const int64_t px = static_cast<int64_t>(points[2 * static_cast<size_t>(x)]);
            const int64_t py = static_cast<int64_t>(points[2 * static_cast<size_t>(x) + 1]);
            if (image.get(px, py)) grid->set(x, y);
        }
    }
    return grid;
}

// Builds two candidates for the corner opposite the L and keeps the one whose sides show the more
// plausible colour changes. Candidates outside the image drop out; if both do, the point as found
// is returned.
SymbolPointHandle DataMatrixDetector::correctedTopRight(const SymbolPointHandle& topLeft,
                                                        const SymbolPointHandle& topRight,
                                                        const SymbolPointHandle& bottomLeft,
                                                        const SymbolPointHandle& bottomRight, int32_t dimensionTop,
                                                        int32_t dimensionRight, bool rectangular) const {
    // Two estimates of the open corner: one module beyond the top-right point
    // along the top side, and one along the right side.
    const float stepTop = static_cast<float>(roundedDistance(*bottomLeft, *bottomRight)) /
                          static_cast<float>(dimensionTop);
    // Dividing by this length turns the side's direction into roughly a unit vector. A bottom side
    // of 100 pixels and a dimension of 10 make the step along it 10 pixels.
    const float normTop = static_cast<float>(roundedDistance(*topLeft, *topRight));
    const float c1x = topRight->x() + stepTop * ((topRight->x() - topLeft->x()) / normTop);
    const float c1y = topRight->y() + stepTop * ((topRight->y() - topLeft->y()) / normTop);

    const float stepRight = static_cast<float>(roundedDistance(*bottomLeft, *topLeft)) /
                            static_cast<float>(dimensionRight);
    const float normRight = static_cast<float>(roundedDistance(*bottomRight, *topRight));
    const float c2x = topRight->x() + stepRight * ((topRight->x() - bottomRight->x()) / normRight);
    const float c2y = topRight->y() + stepRight * ((topRight->y() - bottomRight->y()) / normRight);

    const bool valid1 = isValid(c1x, c1y);
    const bool valid2 = isValid(c2x, c2y);
    if (!valid1 && !valid2) return topRight;
    auto c1 = makeCounted<SymbolPoint>(c1x, c1y);
    auto c2 = makeCounted<SymbolPoint>(c2x, c2y);
    if (!valid1) return c2;
    if (!valid2) return c1;

    int32_t score1, score2;
    if (rectangular) {
        // A rectangle's sides differ in length, so each count is held against its own expected
        // dimension.
        score1 = std::abs(dimensionTop - transitionsBetween(*topLeft, *c1)) +
                 std::abs(dimensionRight - transitionsBetween(*bottomRight, *c1));
        score2 = std::abs(dimensionTop - transitionsBetween(*topLeft, *c2)) +
                 std::abs(dimensionRight - transitionsBetween(*bottomRight, *c2));
    } else {
        // A square's two sides should show equal counts, so their difference is the score: 9 and 9
        // beat 9 and 7. A tie between the candidates goes to c1.
        score1 = std::abs(transitionsBetween(*topLeft, *c1) - transitionsBetween(*bottomRight, *c1));
        score2 = std::abs(transitionsBetween(*topLeft, *c2) - transitionsBetween(*bottomRight, *c2));
    }
    return score1 <= score2 ? c1 : c2;
}

// Gives an image area around the found points if two of them lie closer than kTipDistance. Without
// such a pair, or when the finder fails, there is no box.
std::optional<DataMatrixDetector::Box> DataMatrixDetector::diagonalSymbolBox() const {
    Result<CountedHandle<WhiteBorderFinder>> finder = WhiteBorderFinder::create(image_);
    if (!finder) return std::nullopt;
    Result<SymbolPointList> found = finder.value()->detect();
    if (!found) return std::nullopt;
    const SymbolPointList& points = found.value();
    if (points.empty()) return std::nullopt;
    bool sharedTip = false;
    float left = points[0]->x(), right = left, top = points[0]->y(), bottom = top;
    for (size_t i = 0; i < points.size(); ++i) {
        left = std::min(left, points[i]->x());
        right = std::max(right, points[i]->x());
        top = std::min(top, points[i]->y());
        bottom = std::max(bottom, points[i]->y());
        for (size_t j = i + 1; j < points.size(); ++j) {
            if (distance(*points[i], *points[j]) < kTipDistance) sharedTip = true;
        }
    }
    if (!sharedTip) return std::nullopt;
    // The points may all lie on one half of the symbol (two on one tip): a
    // square about their centre, as large as their larger extent, with a
    // margin of half of that on every side.
    const double half = std::max(right - left, bottom - top);  // the square's half side
    const double centreX = (static_cast<double>(left) + right) / 2.0;
    const double centreY = (static_cast<double>(top) + bottom) / 2.0;
    const auto clampTo = [](double v, uint64_t limit) {
        return static_cast<int64_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    Box box;
    // Points spanning x 10 to 50 and y 20 to 80 give a half side of 60 about (30, 50): left and
    // top clamp to 0, right becomes 91 and bottom 111, unless the image ends sooner.
    box.left = clampTo(std::floor(centreX - half), image_->width());
    box.top = clampTo(std::floor(centreY - half), image_->height());
    box.right = clampTo(std::ceil(centreX + half) + 1.0, image_->width());
    box.bottom = clampTo(std::ceil(centreY + half) + 1.0, image_->height());
    if (box.right - box.left < 2 || box.bottom - box.top < 2) return std::nullopt;
    return box;
}

// Takes the two sides with the fewest colour changes as the L and names the points from it. The
// pairs below rely on the finder's order, in which A lies next to B and C and opposite D, so no
// diagonal is measured.
Result<DataMatrixDetector::Corners> DataMatrixDetector::locateCorners() const {
    Result<CountedHandle<WhiteBorderFinder>> finder = WhiteBorderFinder::create(image_);
    if (!finder) return finder.failure();
    Result<SymbolPointList> found = finder.value()->detect();
    if (!found) return found.failure();
    const SymbolPointList& corners = found.value();
    if (corners.size() != 4) return kFailure;
    const SymbolPointHandle& pointA = corners[0];
    const SymbolPointHandle& pointB = corners[1];
    const SymbolPointHandle& pointC = corners[2];
    const SymbolPointHandle& pointD = corners[3];

    // The two sides with the fewest colour changes are the solid L sides.
    std::array<PointPairTransitions, 4> sides = {countTransitions(pointA, pointB), countTransitions(pointA, pointC),
                                                 countTransitions(pointB, pointD), countTransitions(pointC, pointD)};
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < sides.size(); ++i) {
            if (sides[i + 1].transitions < sides[i].transitions) {
                std::swap(sides[i], sides[i + 1]);
                swapped = true;
            }
        }
    }
    const PointPairTransitions& one = sides[0];
    const PointPairTransitions& two = sides[1];

    // Their common corner, and the three corners of the L.
    SymbolPointHandle p0, p1, p2;
    // p1 becomes the shared end: for the sides A-B and B-D, one.to equals two.from, which gives A,
    // B, D.
    if (samePoint(one.to, one.from)) {
        p0 = two.to, p1 = one.to, p2 = two.from;
    } else if (samePoint(one.to, two.to)) {
        p0 = one.from, p1 = one.to, p2 = two.from;
    } else if (samePoint(one.to, two.from)) {
        p0 = one.from, p1 = one.to, p2 = two.to;
    } else if (samePoint(one.from, two.to)) {
        p0 = one.to, p1 = one.from, p2 = two.from;
    } else if (samePoint(one.from, two.from)) {
        p0 = one.to, p1 = one.from, p2 = two.to;
    } else {
        // The sides share no corner, as with A-B and C-D. The points A, D and B are then taken,
        // and the distances below decide their roles.
        p0 = one.from, p1 = two.to, p2 = one.to;
    }

    // Order them: B is the corner opposite the longest side, and A, B, C turn
    // the right way round.
    SymbolPointHandle a, b, c;
    const float d01 = distance(*p0, *p1);
    const float d12 = distance(*p1, *p2);
    const float d02 = distance(*p0, *p2);
    // The longest of the three distances is taken as the diagonal, so the point not on it is the
    // L's corner, whichever of the three that is.
    if (d12 >= d01 && d12 >= d02) {
        b = p0, a = p1, c = p2;
    } else if (d02 >= d12 && d02 >= d01) {
        b = p1, a = p0, c = p2;
    } else {
        b = p2, a = p0, c = p1;
    }
    // The sign of the cross product tells the turn. With y growing downwards, b (0,10), a (10,10)
    // and c (0,0) give 0 * 0 - (-10) * 10 = 100 and stay; with a and c exchanged the result is
    // -100 and they are swapped.
    if ((c->x() - b->x()) * (a->y() - b->y()) - (c->y() - b->y()) * (a->x() - b->x()) < 0.0f) std::swap(a, c);
    const SymbolPointHandle bottomRight = a;
    const SymbolPointHandle bottomLeft = b;
    const SymbolPointHandle topLeft = c;

    // D needs no test: it is what remains if A, B and C each match a corner of the L.
    SymbolPointHandle topRight = pointD;
    for (const SymbolPointHandle& candidate : {pointA, pointB, pointC}) {
        if (!samePoint(candidate, bottomRight) && !samePoint(candidate, bottomLeft) &&
            !samePoint(candidate, topLeft)) {
            topRight = candidate;
            break;
        }
    }
    return Corners{topLeft, bottomLeft, bottomRight, topRight};
}

Result<CountedHandle<SymbolDetectOutcome>> DataMatrixDetector::detect() const {
    Result<Corners> located = locateCorners();
    if (!located) return located.failure();
    const SymbolPointHandle& topLeft = located.value().topLeft;
    const SymbolPointHandle& bottomLeft = located.value().bottomLeft;
    const SymbolPointHandle& bottomRight = located.value().bottomRight;
    const SymbolPointHandle& topRight = located.value().topRight;

    // Rounds the count up to even, as ECC 200 sides have an even number of modules, and adds 2: 8
    // gives 10 and 9 gives 12.
    auto evenPlusTwo = [](int32_t transitions) { return (transitions + (transitions & 1)) + 2; };
    const int32_t dimensionTop = evenPlusTwo(transitionsBetween(*topLeft, *topRight));
    const int32_t dimensionRight = evenPlusTwo(transitionsBetween(*bottomRight, *topRight));

    // A ratio of 7 to 4 or more counts as rectangular: 18 by 8 gives 72 >= 56, while 12 by 10
    // gives 48 < 70 and is treated as square.
    const bool rectangular = 4 * dimensionTop >= 7 * dimensionRight || 4 * dimensionRight >= 7 * dimensionTop;
    int32_t columns, rows;
    SymbolPointHandle corrected;
    if (rectangular) {
        corrected = correctedTopRight(topLeft, topRight, bottomLeft, bottomRight, dimensionTop, dimensionRight, true);
        // Counted afresh because the corner may have moved; an odd count such as 17 becomes 18.
        columns = transitionsBetween(*topLeft, *corrected);
        rows = transitionsBetween(*bottomRight, *corrected);
        columns += columns & 1;
        rows += rows & 1;
    } else {
        const int32_t dimension = std::min(dimensionTop, dimensionRight);
        corrected = correctedTopRight(topLeft, topRight, bottomLeft, bottomRight, dimension, dimension, false);
        // A side of n alternating modules has n - 1 changes, hence the + 1: 9 gives 10. Taking the
        // larger count lets one side make up for changes missed on the other.
        int32_t n = std::max(transitionsBetween(*topLeft, *corrected), transitionsBetween(*bottomRight, *corrected)) + 1;
        n += n & 1;
        columns = rows = n;
    }

    const ProjectiveTransform transform =
        createTransform(*topLeft, *corrected, *bottomLeft, *bottomRight, columns, rows);
    Result<CountedHandle<BitGrid>> bits = sampleRectangularGrid(*image_, columns, rows, transform);
    if (!bits) return bits.failure();
    // The corrected corner replaces the one found, so the points returned are those the grid was
    // sampled with.
    return makeCounted<SymbolDetectOutcome>(bits.value(), SymbolPointList{topLeft, bottomLeft, corrected, bottomRight});
}

}  // namespace qzx::barcode
