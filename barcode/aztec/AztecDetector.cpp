/*
 * Finds the symbol by measuring outwards from its middle in whole-pixel steps, each stage feeding
 * the next. A rough centre starts four diagonal walks through the concentric rings, and the number
 * of rings crossed tells compact from full size. The corners of the last accepted ring are
 * stretched along their diagonals, first to the ring that carries the mode message and later, once
 * the layer count is known, to the corner modules of the symbol. The stages share compact_,
 * ringCount_, orientation_, layerCount_ and dataBlockCount_, so they must run in the order
 * detect() gives them. Corners stay in the order upper right, lower right, lower left, upper left
 * throughout, and orientation_ is an index into that order.
 */
#include "barcode/aztec/AztecDetector.h"

#include "barcode/aztec/AztecLayout.h"
#include "barcode/common/GaloisField.h"
#include "barcode/common/ModuleGridSampler.h"
#include "barcode/common/ProjectiveTransform.h"
#include "barcode/common/ReedSolomonCorrector.h"
#include "barcode/common/WhiteBorderFinder.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace qzx::barcode {
namespace {

// Widened to 64 bits before the subtraction, so neither the difference nor its square overflows
// for pixel coordinates.
float distance(const PixelPoint& a, const PixelPoint& b) noexcept {
    const int64_t dx = static_cast<int64_t>(a.x) - b.x;
    const int64_t dy = static_cast<int64_t>(a.y) - b.y;
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

// Truncation toward zero of a coordinate, pinned far outside any image when
// it does not fit (such a point then fails the inside test).
int32_t truncated(float v) noexcept {
    // The negated test also catches NaN, which fails both comparisons; converting NaN or an
    // oversized float to an integer is undefined. Half of INT32_MIN leaves room to add or subtract
    // a few pixels without overflow.
    if (!(v > -1.0e9f && v < 1.0e9f)) return INT32_MIN / 2;
    return static_cast<int32_t>(v);
}

}  // namespace

// The sizes are read through image_, not the parameter, which has been moved from by then. This
// relies on image_ being declared before width_ and height_.
AztecDetector::AztecDetector(CountedHandle<BitGrid> image)
    : image_(std::move(image)),
      width_(static_cast<int32_t>(image_->width())),
      height_(static_cast<int32_t>(image_->height())) {}

bool AztecDetector::isValid(int32_t x, int32_t y) const noexcept {
    return x >= 0 && x < width_ && y >= 1 && y < height_;
}

PixelPoint AztecDetector::walkToColourChange(const PixelPoint& start, bool dark, int32_t dx, int32_t dy) const {
    int32_t x = start.x;
    int32_t y = start.y;
    // Looks one step ahead and does not test the start pixel itself. findBullsEyeCorners depends
    // on this: it starts from the last pixel of one ring and asks for the opposite colour, which
    // begins at the next diagonal step.
    while (isValid(x + dx, y + dy) && pixel(x + dx, y + dy) == dark) {
        x += dx;
        y += dy;
    }
    int32_t slidX;
    if (isValid(x, y)) {
        // Slides along the row to the end of the run. If the start pixel lacks the colour and the
        // walk never moved, the result is one step behind it.
        int32_t probe = x;
        while (pixel(probe, y) == dark && probe + dx >= 0 && probe + dx < width_) probe += dx;
        // The walk stopped at `probe` (a pixel without the colour) or just
        // before leaving the image.
        slidX = pixel(probe, y) == dark ? probe : probe - dx;
    } else {
        // Reached only when the start lies outside the image and its first step was refused.
        slidX = x - dx;
    }
    int32_t slidY;
    // Stepping back may have left the image: x = 0 with dx = 1 gives -1, so the column is checked
    // again before it is read.
    if (isValid(slidX, y)) {
        int32_t probe = y;
        while (pixel(slidX, probe) == dark && probe + dy >= 1 && probe + dy < height_) probe += dy;
        slidY = pixel(slidX, probe) == dark ? probe : probe - dy;
    } else {
        slidY = y - dy;
    }
    return PixelPoint(slidX, slidY);
}

int32_t AztecDetector::lineColor(const PixelPoint& p1, const PixelPoint& p2) const {
    // Every sample lies between the two ends, so both ends inside keep the
    // whole walk inside.
    if (!isValid(p1.x, p1.y) || !isValid(p2.x, p2.y)) return 0;
    const float d = distance(p1, p2);
    const bool model = pixel(p1.x, p1.y);
    // Coinciding ends would divide by zero below, so the single pixel decides.
    if (d == 0.0f) return model ? 1 : -1;
    const float dx = static_cast<float>(p2.x - p1.x) / d;
    const float dy = static_cast<float>(p2.y - p1.y) / d;
    float x = static_cast<float>(p1.x);
    float y = static_cast<float>(p1.y);
    int32_t errors = 0;
    // Steps are one pixel long along the segment, and a fractional remainder of the length is
    // dropped.
    const int32_t steps = static_cast<int32_t>(d);
    for (int32_t i = 0; i < steps; ++i) {
        x += dx;
        y += dy;
        if (pixel(static_cast<int32_t>(x + 0.5f), static_cast<int32_t>(y + 0.5f)) != model) ++errors;
    }
    const float ratio = static_cast<float>(errors) / d;
    // With a length of 20, 5 mismatches give 0.25 and count as mixed, while 1 gives 0.05 and the
    // segment has the colour of p1. With 19 the ratio is 0.95: p1 was the odd pixel out, and the
    // segment has the opposite colour.
    if (ratio > 0.1f && ratio < 0.9f) return 0;
    const bool dark = (ratio <= 0.1f) == model;
    return dark ? 1 : -1;
}

bool AztecDetector::isUniformSquare(const Quad& square) const {
    // Three pixels inwards from each corner.
    const PixelPoint a(square.a.x - 3, square.a.y + 3);
    const PixelPoint b(square.b.x - 3, square.b.y - 3);
    const PixelPoint c(square.c.x + 3, square.c.y - 3);
    const PixelPoint d(square.d.x + 3, square.d.y + 3);
    const int32_t colour = lineColor(d, a);
    // Without this exit, four mixed sides would all return 0 and pass as equal.
    if (colour == 0) return false;
    return lineColor(a, b) == colour && lineColor(b, c) == colour && lineColor(c, d) == colour;
}

// Does no bounds test of its own. The corners used for the mode message were checked by
// findBullsEyeCorners, and samples between two inside points stay inside.
CountedHandle<BitRow> AztecDetector::readLineBits(const PixelPoint& p1, const PixelPoint& p2, int32_t n) const {
    auto row = makeCounted<BitRow>(static_cast<uint64_t>(n > 0 ? n : 0));
    if (n <= 0) return row;
    const float d = distance(p1, p2);
    float stepX = 0.0f, stepY = 0.0f;
    if (d > 0.0f && n > 1) {
        // n samples span n - 1 intervals: from x = 10 to x = 110 with n = 11 the step is 10. For a
        // single sample or coinciding ends the step stays zero.
        const float moduleSize = d / static_cast<float>(n - 1);
        stepX = moduleSize * static_cast<float>(p2.x - p1.x) / d;
        stepY = moduleSize * static_cast<float>(p2.y - p1.y) / d;
    }
    float x = static_cast<float>(p1.x);
    float y = static_cast<float>(p1.y);
    for (int32_t i = 0; i < n; ++i) {
        if (pixel(truncated(x + 0.5f), truncated(y + 0.5f))) row->set(static_cast<uint64_t>(i));
        x += stepX;
        y += stepY;
    }
    return row;
}

// Works in two passes, the second starting from the centre the first one found. A border finder
// that fails in either pass is replaced by diagonal walks, so this returns a centre even for an
// image without a symbol; the later stages reject that. detectByRings starts from the same
// estimate.
Result<PixelPoint> AztecDetector::estimateCentre() const {
    auto centreOf = [](const SymbolPointList& points) {
        float sx = 0.0f, sy = 0.0f;
        for (const SymbolPointHandle& p : points) {
            sx += p->x();
            sy += p->y();
        }
        // Dividing by 4 relies on exactly four points, hence the size checks below. The added 0.5
        // rounds to the nearest pixel.
        return PixelPoint(truncated(0.5f + sx / 4.0f), truncated(0.5f + sy / 4.0f));
    };
    auto walkedPoints = [&](int32_t cx, int32_t cy) {
        SymbolPointList points;
        points.push_back(walkToColourChange(PixelPoint(cx + 7, cy - 7), false, 1, -1).toSymbolPoint());
        points.push_back(walkToColourChange(PixelPoint(cx + 7, cy + 7), false, 1, 1).toSymbolPoint());
        points.push_back(walkToColourChange(PixelPoint(cx - 7, cy + 7), false, -1, 1).toSymbolPoint());
        points.push_back(walkToColourChange(PixelPoint(cx - 7, cy - 7), false, -1, -1).toSymbolPoint());
        return points;
    };

    SymbolPointList points;
    Result<CountedHandle<WhiteBorderFinder>> finder = WhiteBorderFinder::create(image_);
    Result<SymbolPointList> found = finder ? finder.value()->detect() : Result<SymbolPointList>(finder.failure());
    points = found && found.value().size() == 4 ? found.value() : walkedPoints(width_ / 2, height_ / 2);
    PixelPoint centre = centreOf(points);

    bool refined = false;
    // The second search starts from a 15 x 15 pixel window, which must fit in the image; otherwise
    // the walks take over.
    if (centre.x - 7 >= 0 && centre.y - 7 >= 0 && centre.x + 7 < width_ && centre.y + 7 < height_) {
        Result<CountedHandle<WhiteBorderFinder>> inner =
            WhiteBorderFinder::create(image_, centre.x - 7, centre.x + 7, centre.y - 7, centre.y + 7);
        if (inner) {
            Result<SymbolPointList> innerFound = inner.value()->detect();
            if (innerFound && innerFound.value().size() == 4) {
                points = innerFound.value();
                refined = true;
            }
        }
    }
    if (!refined) points = walkedPoints(centre.x, centre.y);
    return centreOf(points);
}

// Pass n measures ring n, starting from the corners of ring n - 1, with the colour alternating
// from the dark centre. The loop stops at the first ring that has the wrong size or is not
// uniform, so pa to pd still hold the corners of ring n - 1 afterwards.
Result<AztecDetector::Quad> AztecDetector::findBullsEyeCorners(const PixelPoint& centre) {
    PixelPoint pa = centre, pb = centre, pc = centre, pd = centre;
    bool dark = true;
    int32_t n = 1;
    for (; n < 9; ++n) {
        const PixelPoint qa = walkToColourChange(pa, dark, 1, -1);
        const PixelPoint qb = walkToColourChange(pb, dark, 1, 1);
        const PixelPoint qc = walkToColourChange(pc, dark, -1, 1);
        const PixelPoint qd = walkToColourChange(pd, dark, -1, -1);
        if (n >= 3) {
            const float inner = distance(pd, pa);
            if (inner < 1e-5f) return kFailure;
            // Ideal rings n - 1 and n are 2n - 3 and 2n - 1 modules wide. For n = 3 that gives 5 *
            // 3 / (3 * 5) = 1, and for n = 5 it gives 9 * 5 / (7 * 7) = 0.92, both within the
            // limits.
            const float q = distance(qd, qa) * static_cast<float>(n) / (inner * static_cast<float>(n + 2));
            if (q < 0.75f || q > 1.25f || !isUniformSquare({qa, qb, qc, qd})) break;
        }
        pa = qa, pb = qb, pc = qc, pd = qd;
        dark = !dark;
    }
    ringCount_ = n;
    // Stopping at 5 means compact and at 7 full size. A loop that runs to its end leaves n = 9 and
    // fails here too.
    if (n != 5 && n != 7) return kFailure;
    compact_ = n == 5;

    // From the last ring crossed out to the centres of the mode-message ring.
    const float ratio = 1.5f / static_cast<float>(2 * n - 3);
    auto extend = [&](const PixelPoint& p, float ex, float ey, float sign) {
        return PixelPoint(truncated(static_cast<float>(p.x) + 0.5f + sign * ratio * ex),
                          truncated(static_cast<float>(p.y) + 0.5f + sign * ratio * ey));
    };
    const float eX = static_cast<float>(pa.x - pc.x), eY = static_cast<float>(pa.y - pc.y);
    const float fX = static_cast<float>(pb.x - pd.x), fY = static_cast<float>(pb.y - pd.y);
    Quad corners{extend(pa, eX, eY, 1.0f), extend(pb, fX, fY, 1.0f), extend(pc, eX, eY, -1.0f),
                 extend(pd, fX, fY, -1.0f)};
    for (const PixelPoint* p : {&corners.a, &corners.b, &corners.c, &corners.d}) {
        if (!isValid(p->x, p->y)) return kFailure;
    }
    return corners;
}

Result<void> AztecDetector::readModeMessage(const Quad& bullsEye) {
    // Modules along one side with both corners included: 11 for compact, 15 for full size.
    const int32_t m = 2 * ringCount_ + 1;
    const CountedHandle<BitRow> sides[4] = {readLineBits(bullsEye.a, bullsEye.b, m),
                                            readLineBits(bullsEye.b, bullsEye.c, m),
                                            readLineBits(bullsEye.c, bullsEye.d, m),
                                            readLineBits(bullsEye.d, bullsEye.a, m)};
    int32_t orientation = -1;
    for (int32_t i = 0; i < 4; ++i) {
        // The side with both end modules dark is the symbol's top edge. Sides run clockwise from
        // the image's right one, so an upright symbol gives orientation 3. If several sides match,
        // the first is taken.
        if (sides[i]->get(0) && sides[i]->get(static_cast<uint64_t>(m - 1))) {
            orientation = i;
            break;
        }
    }
    if (orientation < 0) return kFailure;
    orientation_ = orientation;

    const int32_t perSide = compact_ ? 7 : 10;
    const int32_t length = 4 * perSide;
    std::vector<bool> sequence(static_cast<size_t>(length));
    for (int32_t side = 0; side < 4; ++side) {
        int32_t j = 0;
        // Two modules at each end of a side are orientation marks and carry no message bits.
        // Compact sides keep positions 2 to 8, full-size ones 2 to 12 without the middle, which is
        // 7 or 10 bits.
        for (int32_t i = 0; i < m - 4; ++i) {
            if (!compact_ && i == 5) continue;  // the reference-grid module at the middle of the side
            sequence[static_cast<size_t>(side * perSide + j)] = sides[side]->get(static_cast<uint64_t>(i + 2));
            ++j;
        }
    }
    const int32_t wordCount = compact_ ? 7 : 10;
    std::vector<int32_t> words(static_cast<size_t>(wordCount), 0);
    for (int32_t i = 0; i < length; ++i) {
        // Starts reading at the symbol's top side and wraps round. In a compact symbol with
        // orientation 3 the first bit is number 21, and bit 28 wraps to 0.
        const bool bit = sequence[static_cast<size_t>((i + perSide * orientation) % length)];
        words[static_cast<size_t>(i / 4)] = (words[static_cast<size_t>(i / 4)] << 1) | (bit ? 1 : 0);
    }
    return parseModeMessage(std::move(words));
}

// Shared with detectByRings; both callers must set compact_ first, as it selects the word split.
// The member counts are overwritten even when the final check fails.
Result<void> AztecDetector::parseModeMessage(std::vector<int32_t> words) {
    const ReedSolomonCorrector corrector(GaloisField::aztecParameter());
    // The second argument is the number of check words: 5 of 7 leave two data words for compact, 6
    // of 10 leave four for full size.
    const Result<void> corrected = corrector.decode(words, compact_ ? 5 : 6);
    if (!corrected) return corrected;

    if (compact_) {
        // Two bits of layers, then six of codewords, each stored less one. Words 4 and 9 form
        // 0x49, giving 2 layers and 10 data codewords.
        const int32_t bits = (words[0] << 4) | words[1];
        layerCount_ = (bits >> 6) + 1;
        dataBlockCount_ = (bits & 0x3F) + 1;
    } else {
        // Five bits of layers and eleven of codewords, so the layer count runs from 1 to 32, the
        // range AztecLayout accepts.
        const int32_t bits = (words[0] << 12) | (words[1] << 8) | (words[2] << 4) | words[3];
        layerCount_ = (bits >> 11) + 1;
        dataBlockCount_ = (bits & 0x7FF) + 1;
    }
    // More data codewords than the symbol holds: a damaged or forged symbol.
    if (dataBlockCount_ > AztecLayout::codewordCount(compact_, layerCount_)) return kFailure;
    return kSuccess;
}

Result<SymbolPointList> AztecDetector::matrixCorners(const Quad& bullsEye) const {
    // The corners lie (dimension - 1) / 2 - ringCount modules beyond the
    // mode-message ring, whose corners are 2 x ringCount modules apart.
    const int32_t dimension = AztecLayout::dimension(compact_, layerCount_);
    if (dimension == 0) return kFailure;
    // A one-layer compact symbol has dimension 15, so the ratio is (7 - 5) / 10 = 0.2 of the
    // diagonal at each end.
    const float ratio = static_cast<float>((dimension - 1) / 2 - ringCount_) / static_cast<float>(2 * ringCount_);
    // Lengthens a difference by one pixel away from zero: 100 becomes 101, and 0 becomes -1.
    auto widen = [](int32_t v) { return static_cast<float>(v > 0 ? v + 1 : v - 1); };
    const float eX = widen(bullsEye.a.x - bullsEye.c.x), eY = widen(bullsEye.a.y - bullsEye.c.y);
    const float fX = widen(bullsEye.b.x - bullsEye.d.x), fY = widen(bullsEye.b.y - bullsEye.d.y);
    auto extend = [&](const PixelPoint& p, float ex, float ey, float sign) {
        return PixelPoint(truncated(static_cast<float>(p.x) + 0.5f + sign * ratio * ex),
                          truncated(static_cast<float>(p.y) + 0.5f + sign * ratio * ey));
    };
    const PixelPoint corners[4] = {extend(bullsEye.a, eX, eY, 1.0f), extend(bullsEye.b, fX, fY, 1.0f),
                                   extend(bullsEye.c, eX, eY, -1.0f), extend(bullsEye.d, fX, fY, -1.0f)};
    SymbolPointList points;
    for (const PixelPoint& p : corners) {
        // One corner outside the image, or on row 0, fails the whole detection.
        if (!isValid(p.x, p.y)) return kFailure;
        points.push_back(p.toSymbolPoint());
    }
    return points;
}

// Turns the symbol upright by choosing which corner maps to module (0, 0). With orientation 3 that
// is the upper left one, and the mask wraps the following indices to 0, 1 and 2.
Result<CountedHandle<BitGrid>> AztecDetector::sampleSymbol(const SymbolPointList& corners) const {
    const int32_t dimension = AztecLayout::dimension(compact_, layerCount_);
    if (dimension == 0 || corners.size() != 4) return kFailure;
    // The corners are centres of corner modules, not outer edges, so the grid side runs from 0.5
    // to dimension - 0.5, for example 14.5 for dimension 15.
    const float far = static_cast<float>(dimension) - 0.5f;
    const SymbolPoint& p0 = *corners[static_cast<size_t>(orientation_ & 3)];
    const SymbolPoint& p1 = *corners[static_cast<size_t>((orientation_ + 1) & 3)];
    const SymbolPoint& p2 = *corners[static_cast<size_t>((orientation_ + 2) & 3)];
    const SymbolPoint& p3 = *corners[static_cast<size_t>((orientation_ + 3) & 3)];
    const ProjectiveTransform transform = ProjectiveTransform::mapQuadToQuad(
        {0.5f, 0.5f, far, 0.5f, far, far, 0.5f, far},
        {p0.x(), p0.y(), p1.x(), p1.y(), p2.x(), p2.y(), p3.x(), p3.y()});
    return ModuleGridSampler::sampleModules(*image_, dimension, transform);
}

Result<CountedHandle<AztecDetectOutcome>> AztecDetector::detect() {
    Result<PixelPoint> centre = estimateCentre();
    if (!centre) return centre.failure();
    Result<Quad> bullsEye = findBullsEyeCorners(centre.value());
    if (!bullsEye) return kFailure;
    const Result<void> mode = readModeMessage(bullsEye.value());
    if (!mode) return mode.failure();
    Result<SymbolPointList> corners = matrixCorners(bullsEye.value());
    if (!corners) return kFailure;
    Result<CountedHandle<BitGrid>> grid = sampleSymbol(corners.value());
    if (!grid) return grid.failure();
    // The corners are passed on in image order; only the grid has been turned.
    return makeCounted<AztecDetectOutcome>(grid.value(), corners.value(), compact_, dataBlockCount_, layerCount_);
}

}  // namespace qzx::barcode
