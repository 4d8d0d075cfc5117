/*
 * Samples a module grid from an image, given the centres of three finder patterns. Run lengths
 * through the finders give the module size, and the finder spacing divided by it gives the
 * dimension. The fourth reference point comes from an alignment pattern near its expected place,
 * or else from a parallelogram or perspective estimate or from the caller. The four points define
 * a projective transform, which is checked against the version blocks of larger symbols before the
 * full grid is sampled. Alignment searches are remembered across calls, so trying several
 * dimensions on one triple does not repeat them.
 */
#include "barcode/qrcode/QrSymbolLocator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "barcode/common/ModuleGridSampler.h"
#include "barcode/qrcode/QrVersionSpec.h"

namespace qzx::barcode {
namespace {

float distance(float ax, float ay, float bx, float by) noexcept {
    const float dx = ax - bx;
    const float dy = ay - by;
    return std::sqrt(dx * dx + dy * dy);
}

float distance(const SymbolPoint& a, const SymbolPoint& b) noexcept { return distance(a.x(), a.y(), b.x(), b.y()); }

// The finder and alignment centres are measured on pixel edges: a run of
// pixels a..b has its centre at a + (b - a + 1) / 2, so a single pixel i
// sits at i + 0.5. The grid sampler reads the pixel nearest to a point with
// pixel i at i. Without this half-pixel move every module would be read half
// a pixel off, which small modules do not survive.
Quad toSamplerCoordinates(Quad quad) noexcept {
    for (float& v : quad) v -= 0.5f;
    return quad;
}

}  // namespace

// ---------------------------------------------------------------------------
// Alignment pattern search

bool QrAlignmentSearch::threeRunTest(const RunCounts& counts) const noexcept {
    // Each run has to be within half a module of the expected width: with a module of 4, runs of 3
    // to 5 pixels pass, while 2 and 6 do not. The negated comparison also rejects a NaN module
    // size.
    const float maxVariance = moduleSize_ / 2.0f;
    for (int32_t c : counts) {
        if (!(std::fabs(moduleSize_ - static_cast<float>(c)) < maxVariance)) return false;
    }
    return true;
}

// Confirms a horizontal hit by measuring light, dark, light down column centreJ, and returns the
// vertical centre or NaN. t[1] is the dark centre, t[0] the light run above and t[2] the one
// below; maxCount stops the walk in large areas of one colour.
float QrAlignmentSearch::crossCheckVertical(int32_t startI, int32_t centreJ, int32_t maxCount,
                                            int32_t originalTotal) const {
    const BitGrid& grid = *grid_;
    const int32_t maxI = static_cast<int32_t>(grid.height());
    RunCounts t{};
    int32_t i = startI;
    while (i >= 0 && grid.get(centreJ, i) && t[1] <= maxCount) {
        ++t[1];
        --i;
    }
    // The dark centre must end inside the image, since light has to follow it. The light runs may
    // reach the border, so only their length is checked.
    if (i < 0 || t[1] > maxCount) return NAN;
    while (i >= 0 && !grid.get(centreJ, i) && t[0] <= maxCount) {
        ++t[0];
        --i;
    }
    if (t[0] > maxCount) return NAN;

    i = startI + 1;
    while (i < maxI && grid.get(centreJ, i) && t[1] <= maxCount) {
        ++t[1];
        ++i;
    }
    if (i >= maxI || t[1] > maxCount) return NAN;
    while (i < maxI && !grid.get(centreJ, i) && t[2] <= maxCount) {
        ++t[2];
        ++i;
    }
    if (t[2] > maxCount) return NAN;

    const int32_t total = t[0] + t[1] + t[2];
    // The vertical total must be within 40 percent of the horizontal one: for 12, a difference of
    // 4 passes (20 < 24) and 5 fails (25 >= 24).
    if (5 * std::abs(total - originalTotal) >= 2 * originalTotal) return NAN;
    if (!threeRunTest(t)) return NAN;
    // i is now one past the lower light run, so i - t[2] is the bottom edge of the dark centre.
    // With dark rows 10 to 13 and light rows 14 to 17 this gives 18 - 4 - 2 = 12.
    return static_cast<float>(i - t[2]) - static_cast<float>(t[1]) / 2.0f;
}

// Needs two sightings: the first hit at a place is only stored and returns an empty handle, and a
// later hit close to it returns the average of both. The argument j is one past the last pixel of
// the third run.
QrAlignmentCandidateHandle QrAlignmentSearch::confirmAlignment(int32_t i, int32_t j, const RunCounts& counts) {
    const int32_t total = counts[0] + counts[1] + counts[2];
    const float centreJ = static_cast<float>(j - counts[2]) - static_cast<float>(counts[1]) / 2.0f;
    const float centreI = crossCheckVertical(i, static_cast<int32_t>(centreJ), 2 * counts[1], total);
    if (std::isnan(centreI)) return {};
    const float estimated = static_cast<float>(total) * 0.33333334f;
    for (const QrAlignmentCandidateHandle& candidate : candidates_) {
        const float size = candidate->estimatedModuleSize();
        const float sizeDiff = std::fabs(estimated - size);
        // Same pattern when both centres are within one estimated module and the sizes differ by
        // at most one pixel or by no more than the stored size.
        if (std::fabs(centreI - candidate->y()) <= estimated && std::fabs(centreJ - candidate->x()) <= estimated &&
            (sizeDiff <= 1.0f || sizeDiff <= size)) {
            return makeCounted<QrAlignmentCandidate>((candidate->x() + centreJ) / 2.0f,
                                                     (candidate->y() + centreI) / 2.0f, (size + estimated) / 2.0f);
        }
    }
    // The cap bounds the list that every later hit is compared with; once it is full, new places
    // are neither stored nor reported to the sink.
    if (candidates_.size() < kMaxCandidates) {
        auto point = makeCounted<QrAlignmentCandidate>(centreJ, centreI, estimated);
        candidates_.push_back(point);
        if (sink_) sink_->addPoint(*point);
    }
    return {};
}

QrAlignmentCandidateHandle QrAlignmentSearch::find() {
    const BitGrid& grid = *grid_;
    const int32_t maxJ = startX_ + width_;
    const int32_t middleI = startY_ + height_ / 2;
    for (int32_t g = 0; g < height_; ++g) {
        const int32_t offset = (g + 1) / 2;
        // Scans rows from the middle outwards, offsets 0, -1, +1, -2, +2, because the pattern is
        // expected near the centre of the window.
        const int32_t i = middleI + ((g & 1) == 0 ? offset : -offset);
        RunCounts counts{};
        // Leading light pixels are skipped because that run may have begun outside the window, so
        // its length is unknown. counts[0] therefore stays 0 for the first dark run, which cannot
        // pass the test.
        int32_t j = startX_;
        while (j < maxJ && !grid.get(j, i)) ++j;
        int32_t state = 0;
        for (; j < maxJ; ++j) {
            if (grid.get(j, i)) {
                if (state == 1) {
                    ++counts[1];
                } else if (state == 2) {
                    if (threeRunTest(counts)) {
                        QrAlignmentCandidateHandle confirmed = confirmAlignment(i, j, counts);
                        if (confirmed) return confirmed;
                    }
                    // The light run after one dark centre is also the light run before the next,
                    // so it moves to the front and counting continues with the new dark pixel.
                    counts[0] = counts[2];
                    counts[1] = 1;
                    counts[2] = 0;
                    state = 1;
                } else {
                    state = 1;
                    ++counts[1];
                }
            } else {
                if (state == 1) ++state;
                ++counts[static_cast<size_t>(state)];
            }
        }
        // A light run that reaches the window's edge is not closed by a dark pixel, so it is
        // tested here, with maxJ as its end.
        if (threeRunTest(counts)) {
            QrAlignmentCandidateHandle confirmed = confirmAlignment(i, maxJ, counts);
            if (confirmed) return confirmed;
        }
    }
    // No place was seen twice, so the first single sighting is the best answer left. An empty
    // handle means that nothing was found at all.
    if (!candidates_.empty()) return candidates_.front();
    return {};
}

// ---------------------------------------------------------------------------
// Locator

float QrSymbolLocator::runLength(int32_t fx, int32_t fy, int32_t tx, int32_t ty) const {
    // Walks a Bresenham line from a finder centre towards another point and returns the distance
    // to the end of the dark, light, dark sequence: half the centre square, the light ring and the
    // dark ring, about 3.5 modules. States 0, 1 and 2 stand for those three runs.
    const BitGrid& grid = *grid_;
    const bool steep = std::abs(ty - fy) > std::abs(tx - fx);
    // Exchanging the axes keeps x as the axis that advances every step; the pixel reads below swap
    // them back, and distances are the same either way.
    if (steep) {
        std::swap(fx, fy);
        std::swap(tx, ty);
    }
    const int32_t dx = std::abs(tx - fx);
    const int32_t dy = std::abs(ty - fy);
    int32_t error = (-dx) >> 1;
    const int32_t xstep = fx < tx ? 1 : -1;
    const int32_t ystep = fy < ty ? 1 : -1;
    int32_t state = 0;
    const int32_t xLimit = tx + xstep;
    for (int32_t x = fx, y = fy; x != xLimit; x += xstep) {
        const bool dark = steep ? grid.get(y, x) : grid.get(x, y);
        // True when the colour changes: a light pixel in states 0 and 2, a dark one in state 1.
        if ((state == 1) == dark) {
            if (state == 2)
                return distance(static_cast<float>(x), static_cast<float>(y), static_cast<float>(fx),
                                static_cast<float>(fy));
            ++state;
        }
        error += dy;
        if (error > 0) {
            if (y == ty) break;
            y += ystep;
            error -= dx;
        }
    }
    // The line ended while still in the outer dark ring, so the ring is taken to end one step past
    // the target. Ending in an earlier state gives no usable length, hence NaN.
    if (state == 2) {
        return distance(static_cast<float>(tx + xstep), static_cast<float>(ty), static_cast<float>(fx),
                        static_cast<float>(fy));
    }
    return NAN;
}

// Measures the full finder width, about 7 modules, by adding the run towards the target and the
// run in the opposite direction. NaN from either half carries through the sum.
float QrSymbolLocator::runLengthBothDirections(int32_t fx, int32_t fy, int32_t tx, int32_t ty) const {
    const int32_t width = static_cast<int32_t>(grid_->width());
    const int32_t height = static_cast<int32_t>(grid_->height());
    float result = runLength(fx, fy, tx, ty);

    float scale = 1.0f;
    // The opposite end is the target reflected through the centre, then clipped to the image. When
    // one axis is clipped the other shrinks by the same factor to keep the direction: from (10,
    // 40) with target (30, 60), x would be -10, so it becomes 0, the scale is 0.5 and y is 40 - 20
    // * 0.5 = 30.
    int32_t ox = fx - (tx - fx);
    if (ox < 0) {
        scale = static_cast<float>(fx) / static_cast<float>(fx - ox);
        ox = 0;
    } else if (ox >= width) {
        scale = static_cast<float>(width - 1 - fx) / static_cast<float>(ox - fx);
        ox = width - 1;
    }
    int32_t oy = static_cast<int32_t>(static_cast<float>(fy) - static_cast<float>(ty - fy) * scale);
    scale = 1.0f;
    if (oy < 0) {
        scale = static_cast<float>(fy) / static_cast<float>(fy - oy);
        oy = 0;
    } else if (oy >= height) {
        scale = static_cast<float>(height - 1 - fy) / static_cast<float>(oy - fy);
        oy = height - 1;
    }
    ox = static_cast<int32_t>(static_cast<float>(fx) + static_cast<float>(ox - fx) * scale);

    result += runLength(fx, fy, ox, oy);
    // Both halves include the starting pixel, so one is taken off.
    return result - 1.0f;
}

float QrSymbolLocator::moduleSizeAlong(const SymbolPoint& p, const SymbolPoint& q) const {
    const int32_t px = static_cast<int32_t>(p.x()), py = static_cast<int32_t>(p.y());
    const int32_t qx = static_cast<int32_t>(q.x()), qy = static_cast<int32_t>(q.y());
    const float e1 = runLengthBothDirections(px, py, qx, qy);
    const float e2 = runLengthBothDirections(qx, qy, px, py);
    // Each measurement spans 7 modules, so a single one is divided by 7 and the sum of two by 14:
    // 28 and 30 pixels give 58 / 14, about 4.14 pixels per module. If only one finder can be
    // measured, that one decides.
    if (std::isnan(e1)) return e2 * 0.14285715f;  // NaN when both are
    if (std::isnan(e2)) return e1 * 0.14285715f;
    return (e1 + e2) * 0.071428575f;
}

// If either side could not be measured the mean is NaN, which callers reject with !(module >=
// 1.0f).
float QrSymbolLocator::moduleSize(const QrFinderTriple& triple) const {
    return (moduleSizeAlong(*triple.topLeft, *triple.topRight) + moduleSizeAlong(*triple.topLeft, *triple.bottomLeft)) /
           2.0f;
}

Result<int32_t> QrSymbolLocator::dimension(const SymbolPoint& topLeft, const SymbolPoint& topRight,
                                           const SymbolPoint& bottomLeft, float moduleSize) noexcept {
    if (!(moduleSize >= 1.0f)) return kFailure;
    // Finder centres lie dimension - 7 modules apart, and adding 0.5 makes the cast round to
    // nearest. Spacings of 14.2 and 13.6 modules both become 14, and 14 + 7 gives 21.
    const float a = distance(topLeft, topRight) / moduleSize + 0.5f;
    const float b = distance(topLeft, bottomLeft) / moduleSize + 0.5f;
    // A symbol has at most 177 modules; anything far beyond is no symbol.
    if (!(a < 4096.0f) || !(b < 4096.0f)) return kFailure;
    int32_t d = ((static_cast<int32_t>(a) + static_cast<int32_t>(b)) >> 1) + 7;
    // Valid dimensions leave remainder 1 modulo 4. Remainders 0 and 2 are one module off and are
    // moved; remainder 3 is two away from both neighbours, so neither can be preferred.
    switch (d & 3) {
        case 0:
            return d + 1;
        case 1:
            return d;
        case 2:
            return d - 1;
        default:
            return kFailure;
    }
}

ProjectiveTransform QrSymbolLocator::createTransform(const SymbolPoint& topLeft, const SymbolPoint& topRight,
                                                     const SymbolPoint& bottomLeft, const SymbolPoint* alignment,
                                                     int32_t dimension) const {
    // In module coordinates the finder centres lie 3.5 from the edges. The bottom-right alignment
    // centre lies 6.5 from them, hence s - 3: for dimension 25, s is 21.5 and the alignment centre
    // is at 18.5.
    const float s = static_cast<float>(dimension) - 3.5f;
    float sourceX, sourceY, bottomRightX, bottomRightY;
    if (alignment != nullptr) {
        sourceX = sourceY = s - 3.0f;
        bottomRightX = alignment->x();
        bottomRightY = alignment->y();
    } else {
        sourceX = sourceY = s;
        // Without an alignment pattern the fourth corner completes a parallelogram, which is exact
        // only for a symbol seen without perspective.
        bottomRightX = topRight.x() - topLeft.x() + bottomLeft.x();
        bottomRightY = topRight.y() - topLeft.y() + bottomLeft.y();
    }
    // Source and target must list their corners in the same order: top left, top right, bottom
    // right, bottom left.
    const Quad source{3.5f, 3.5f, s, 3.5f, sourceX, sourceY, 3.5f, s};
    return ProjectiveTransform::mapQuadToQuad(
        source, toSamplerCoordinates({topLeft.x(), topLeft.y(), topRight.x(), topRight.y(), bottomRightX, bottomRightY,
                                      bottomLeft.x(), bottomLeft.y()}));
}

QrAlignmentCandidateHandle QrSymbolLocator::findAlignment(float module, int32_t ex, int32_t ey) {
    // A search within a module of an earlier one with the same module size
    // looks at (nearly) the same windows.
    for (const AlignmentLookup& lookup : alignmentLookups_) {
        // The module size must match exactly because it sets both the run test and the window
        // sizes of the search.
        if (lookup.moduleSize == module && std::fabs(static_cast<float>(lookup.x - ex)) <= module &&
            std::fabs(static_cast<float>(lookup.y - ey)) <= module) {
            // This may be an empty handle: failed searches are remembered as well, so they are not
            // repeated.
            return lookup.found;
        }
    }
    QrAlignmentCandidateHandle found = searchAlignment(module, ex, ey);
    // Once the list is full, searches still run but are no longer remembered.
    if (alignmentLookups_.size() < kMaxAlignmentLookups) alignmentLookups_.push_back({ex, ey, module, found});
    return found;
}

QrAlignmentCandidateHandle QrSymbolLocator::searchAlignment(float module, int32_t ex, int32_t ey) {
    const int32_t width = static_cast<int32_t>(grid_->width());
    const int32_t height = static_cast<int32_t>(grid_->height());
    // The window reaches 4, then 8, then 16 modules to each side of the expected place. The
    // smallest comes first, as a wide window is more likely to contain look-alikes.
    for (int32_t factor : {4, 8, 16}) {
        const int32_t allowance = static_cast<int32_t>(module * static_cast<float>(factor));
        const int32_t left = std::max(0, ex - allowance);
        const int32_t right = std::min(width - 1, ex + allowance);
        const int32_t top = std::max(0, ey - allowance);
        const int32_t bottom = std::min(height - 1, ey + allowance);
        // A window under three modules wide or high cannot hold light, dark, light. The difference
        // is negative when the expected place is far outside the image; a larger factor may still
        // reach in, so the loop goes on.
        if (static_cast<float>(right - left) < 3.0f * module || static_cast<float>(bottom - top) < 3.0f * module) {
            continue;
        }
        QrAlignmentSearch search(grid_, left, top, right - left, bottom - top, module, sink_);
        QrAlignmentCandidateHandle found = search.find();
        if (found) return found;
    }
    return {};
}

// Projects a point given in units of the finder spacing: (0, 0) is the top-left centre, (1, 0) the
// top-right and (0, 1) the bottom-left. Returns false when the perspective cannot be measured or
// is too strong; x and y are then not to be used.
bool QrSymbolLocator::perspectivePoint(const QrFinderTriple& triple, float u, float v, float& x, float& y) const {
    const SymbolPoint& tl = *triple.topLeft;
    const SymbolPoint& tr = *triple.topRight;
    const SymbolPoint& bl = *triple.bottomLeft;
    auto at = [](const SymbolPoint& p) {
        return std::pair<int32_t, int32_t>(static_cast<int32_t>(p.x()), static_cast<int32_t>(p.y()));
    };
    const auto [tlx, tly] = at(tl);
    const auto [trx, try_] = at(tr);
    const auto [blx, bly] = at(bl);
    // Local scale along each side at both of its ends; along a projective
    // line it falls with the square of the homogeneous weight.
    const float topAtLeft = runLengthBothDirections(tlx, tly, trx, try_);
    const float topAtRight = runLengthBothDirections(trx, try_, tlx, tly);
    const float leftAtTop = runLengthBothDirections(tlx, tly, blx, bly);
    const float leftAtBottom = runLengthBothDirections(blx, bly, tlx, tly);
    // Written as a negated conjunction so that NaN from a failed measurement is rejected as well.
    if (!(topAtLeft > 0.0f && topAtRight > 0.0f && leftAtTop > 0.0f && leftAtBottom > 0.0f)) return false;
    // The weight at the top-left centre is fixed at 1. If a finder measures 36 pixels at the left
    // end and 25 at the right, the right weight is sqrt(36 / 25) = 1.2, meaning that it is farther
    // away.
    const float wTopRight = std::sqrt(topAtLeft / topAtRight);
    const float wBottomLeft = std::sqrt(leftAtTop / leftAtBottom);
    // Keep to perspectives a camera produces (a side at most about three
    // times farther than the other).
    if (!(wTopRight > 0.33f && wTopRight < 3.0f && wBottomLeft > 0.33f && wBottomLeft < 3.0f)) return false;
    // Weight and weighted coordinates are linear in u and v, and dividing them gives the image
    // point. At (1, 0) this returns the top-right centre itself; with all weights 1, (1, 1) gives
    // the parallelogram corner.
    const float w = 1.0f + u * (wTopRight - 1.0f) + v * (wBottomLeft - 1.0f);
    // Near zero the point runs off towards infinity, and below zero it would lie behind the
    // viewer.
    if (!(w > 0.33f)) return false;
    const float px = tl.x() + u * (wTopRight * tr.x() - tl.x()) + v * (wBottomLeft * bl.x() - tl.x());
    const float py = tl.y() + u * (wTopRight * tr.y() - tl.y()) + v * (wBottomLeft * bl.y() - tl.y());
    x = px / w;
    y = py / w;
    return std::isfinite(x) && std::isfinite(y);
}

ProjectiveTransform QrSymbolLocator::transformWithCorner(const SymbolPoint& topLeft, const SymbolPoint& topRight,
                                                         const SymbolPoint& bottomLeft, float cornerX, float cornerY,
                                                         int32_t dimension) const {
    // The corner here is the point 3.5 modules in from the right and bottom edges, where a fourth
    // finder centre would be, and not the outer corner of the symbol.
    const float s = static_cast<float>(dimension) - 3.5f;
    const Quad source{3.5f, 3.5f, s, 3.5f, s, s, 3.5f, s};
    return ProjectiveTransform::mapQuadToQuad(
        source, toSamplerCoordinates({topLeft.x(), topLeft.y(), topRight.x(), topRight.y(), cornerX, cornerY,
                                      bottomLeft.x(), bottomLeft.y()}));
}

// Samples the grid for one assumed dimension d. The estimate supplies both the expected alignment
// position and the fallback corner; an alignment pattern that is found replaces the corner.
Result<CountedHandle<SymbolDetectOutcome>> QrSymbolLocator::locateWithDimension(const QrFinderTriple& triple,
                                                                                float module, int32_t d,
                                                                                CornerEstimate estimate,
                                                                                bool searchAlignment) {
    const int32_t version = (d - 17) >> 2;
    if (version < 1 || version > 40 || (d & 3) != 1) return kFailure;
    const SymbolPoint& topLeft = *triple.topLeft;
    const SymbolPoint& topRight = *triple.topRight;
    const SymbolPoint& bottomLeft = *triple.bottomLeft;

    // Where the alignment pattern should be (module d - 6.5) and where the
    // corner (module d - 3.5) is, in units of the finder spacing.
    const float alignmentAt = 1.0f - 3.0f / static_cast<float>(d - 7);
    float alignmentX, alignmentY, cornerX, cornerY;
    if (estimate == CornerEstimate::Perspective) {
        if (!perspectivePoint(triple, alignmentAt, alignmentAt, alignmentX, alignmentY) ||
            !perspectivePoint(triple, 1.0f, 1.0f, cornerX, cornerY)) {
            return kFailure;
        }
    } else {
        cornerX = topRight.x() - topLeft.x() + bottomLeft.x();
        cornerY = topRight.y() - topLeft.y() + bottomLeft.y();
        alignmentX = topLeft.x() + alignmentAt * (cornerX - topLeft.x());
        alignmentY = topLeft.y() + alignmentAt * (cornerY - topLeft.y());
    }

    // Versions from 2 on have a bottom-right alignment pattern.
    QrAlignmentCandidateHandle alignment;
    if (searchAlignment && version >= 2) {
        alignment = findAlignment(module, static_cast<int32_t>(alignmentX), static_cast<int32_t>(alignmentY));
    }
    // An alignment pattern is used under either estimate. Without one, createTransform receives
    // null and builds the parallelogram corner itself, while a perspective estimate passes on its
    // own corner.
    const ProjectiveTransform transform = alignment || estimate == CornerEstimate::Parallelogram
                                              ? createTransform(topLeft, topRight, bottomLeft, alignment.get(), d)
                                              : transformWithCorner(topLeft, topRight, bottomLeft, cornerX, cornerY, d);
    // A look-alike far off the corner bends the grid out of the image: then
    // the corner is taken instead, so this grid is sampled whatever its
    // version blocks say.
    const bool secondTransform = alignment && estimate == CornerEstimate::Perspective;
    // Checking the version blocks reads at most 36 modules, so a wrong dimension is usually
    // rejected before all d * d modules are sampled.
    if (!secondTransform && !versionBlocksFit(d, transform)) return kFailure;
    Result<CountedHandle<BitGrid>> bits = ModuleGridSampler::sampleModules(*grid_, d, transform);
    if (!bits && secondTransform) {
        // Dropping the handle also keeps the rejected pattern out of the reported points.
        alignment.reset();
        const ProjectiveTransform corner = transformWithCorner(topLeft, topRight, bottomLeft, cornerX, cornerY, d);
        if (!versionBlocksFit(d, corner)) return kFailure;
        bits = ModuleGridSampler::sampleModules(*grid_, d, corner);
    }
    if (!bits) return bits.failure();

    // The points are listed as bottom left, top left, top right, and then the alignment centre if
    // one was used.
    SymbolPointList points{SymbolPointHandle(triple.bottomLeft), SymbolPointHandle(triple.topLeft),
                           SymbolPointHandle(triple.topRight)};
    if (alignment) points.emplace_back(alignment);
    return makeCounted<SymbolDetectOutcome>(std::move(bits.value()), std::move(points));
}

bool QrSymbolLocator::versionBlocksFit(int32_t d, const ProjectiveTransform& transform) const {
    // Below 45 modules there are no version blocks to compare, so nothing can be ruled out here.
    if (d < 45) return true;
    // The two blocks as the decoder reads them; the mirrored symbol's
    // readings are the same two, exchanged.
    uint32_t topRight = 0, bottomLeft = 0;
    for (int32_t a = 5; a >= 0; --a) {
        // Exchanging a and b reads both blocks in one pass, in the bit order that
        // decodeVersionInfo is given elsewhere.
        for (int32_t b = d - 9; b >= d - 11; --b) {
            const Result<bool> right = ModuleGridSampler::sampleModule(*grid_, b, a, transform);
            const Result<bool> left = ModuleGridSampler::sampleModule(*grid_, a, b, transform);
            if (!right || !left) return false;  // the whole grid cannot be sampled either
            topRight = (topRight << 1) | (right.value() ? 1u : 0u);
            bottomLeft = (bottomLeft << 1) | (left.value() ? 1u : 0u);
        }
    }
    for (uint32_t bits : {topRight, bottomLeft}) {
        const Result<const QrVersionSpec*> version = QrVersionSpec::decodeVersionInfo(bits);
        // One matching block is enough, since the other may be damaged. The decoded version must
        // have exactly d modules, which exposes a wrong guess at the dimension.
        if (version && version.value()->dimension() == d) return true;
    }
    return false;
}

// Variant for a fourth corner the caller already has, in the same pixel-edge coordinates as the
// finder centres. It neither searches for an alignment pattern nor falls back to another corner.
Result<CountedHandle<SymbolDetectOutcome>> QrSymbolLocator::locateWithCorner(const QrFinderTriple& triple, int32_t d,
                                                                             float cornerX, float cornerY) {
    const int32_t version = (d - 17) >> 2;
    if (version < 1 || version > 40 || (d & 3) != 1) return kFailure;
    const ProjectiveTransform transform =
        transformWithCorner(*triple.topLeft, *triple.topRight, *triple.bottomLeft, cornerX, cornerY, d);
    if (!versionBlocksFit(d, transform)) return kFailure;
    Result<CountedHandle<BitGrid>> bits = ModuleGridSampler::sampleModules(*grid_, d, transform);
    if (!bits) return bits.failure();
    SymbolPointList points{SymbolPointHandle(triple.bottomLeft), SymbolPointHandle(triple.topLeft),
                           SymbolPointHandle(triple.topRight)};
    return makeCounted<SymbolDetectOutcome>(std::move(bits.value()), std::move(points));
}

// Single attempt with the measured dimension and the parallelogram estimate. Other dimensions or a
// perspective estimate have to be requested through locateWithDimension.
Result<CountedHandle<SymbolDetectOutcome>> QrSymbolLocator::locate(const QrFinderTriple& triple) {
    const float module = moduleSize(triple);
    if (!(module >= 1.0f)) return kFailure;
    const Result<int32_t> dim = dimension(*triple.topLeft, *triple.topRight, *triple.bottomLeft, module);
    if (!dim) return dim.failure();
    return locateWithDimension(triple, module, dim.value(), CornerEstimate::Parallelogram, true);
}

// Lists other plausible dimensions, nearest to the estimate first, leaving out except. Unlike
// dimension(), it keeps the fraction of the estimate; the list is empty when the module size is
// NaN or below 1.
std::vector<int32_t> QrSymbolLocator::nearbyDimensions(const QrFinderTriple& triple, float module,
                                                       int32_t except) const {
    std::vector<int32_t> dims;
    if (!(module >= 1.0f)) return dims;
    const float a = distance(*triple.topLeft, *triple.topRight) / module;
    const float b = distance(*triple.topLeft, *triple.bottomLeft) / module;
    const float estimate = (a + b) / 2.0f + 7.0f;
    if (!(estimate < 4096.0f)) return dims;
    // The module size is measured over a few modules only; a few percent of
    // error moves large symbols by several modules.
    const float tolerance = std::max(4.5f, 0.065f * estimate);
    for (int32_t version = 1; version <= 40; ++version) {
        const int32_t d = 4 * version + 17;
        if (d != except && std::fabs(static_cast<float>(d) - estimate) <= tolerance) dims.push_back(d);
    }
    std::sort(dims.begin(), dims.end(), [estimate](int32_t x, int32_t y) {
        return std::fabs(static_cast<float>(x) - estimate) < std::fabs(static_cast<float>(y) - estimate);
    });
    return dims;
}

}  // namespace qzx::barcode
