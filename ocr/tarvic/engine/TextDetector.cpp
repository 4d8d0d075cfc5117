/*
 * Turns a grey page into text regions by way of its edges. computeEdges smooths the page,
 * thresholds its gradient and closes small gaps; the short detect runs it and hands the resulting
 * Edges to the long one, which labels edge and background components and lets the containment tree
 * append regions. With line removal on, removeLines pairs straight segments as the two sides of a
 * thin rule: the boundary without them feeds the tree, and the mask of cleared bands is cut from
 * the new regions at the end. Intermediate results travel through Edges and parameters, not
 * through members.
 */
#include "ocr/tarvic/engine/TextDetector.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "core/imaging/ImageKernels.h"
#include "ocr/result/Histogram.h"
#include "ocr/tarvic/engine/ComponentTree.h"

namespace ocr {

namespace {

constexpr int kTile = 20;

}  // namespace

// The weakest tile decides: m keeps the smallest range of a tile, while lo and hi span the
// extremes of all of them. With a smallest range of 12 and extremes 40 and 240 the result is 12 *
// 256 / 200, cut to 15. When no tile fits, the start values survive and give 255 * 256 / -255, so
// -256.
int TextDetector::contrastRatio(const cv::Mat& page) {
    int m = 255, lo = 255, hi = 0;
    for (int y0 = 0; y0 + kTile < page.rows; y0 += kTile) {
        for (int x0 = 0; x0 + kTile < page.cols; x0 += kTile) {
            double minV, maxV;
            cv::minMaxLoc(page(cv::Rect(x0, y0, kTile, kTile)), &minV, &maxV);
            m = std::min(m, static_cast<int>(maxV - minV));
            lo = std::min(lo, static_cast<int>(minV));
            hi = std::max(hi, static_cast<int>(maxV));
        }
    }
    if (hi == lo) return 0;
    return static_cast<int>(static_cast<float>(m) * 256.0f / static_cast<float>(hi - lo));
}

namespace {

struct End {
    cv::Point lower, upper;
};

// The end with the smaller x becomes lower, or the one with the smaller y on a vertical segment.
// The overlap test in clearLinePair relies on this order, whichever way round the segment was
// given.
End orderEnds(const mv::LineSegment& s) {
    const cv::Point a = s.start(), b = s.end();
    const bool aLower = a.x < b.x || (a.x == b.x && a.y <= b.y);
    return aLower ? End{a, b} : End{b, a};
}

double lengthOf(const End& e) { return std::hypot(double(e.upper.x - e.lower.x), double(e.upper.y - e.lower.y)); }

// Coordinate across the walk of the line through the ends at position p
// along the walk; the middle of the ends when they do not advance along it.
int acrossAt(const End& e, int p, bool horizontal) {
    const double a0 = horizontal ? e.lower.x : e.lower.y, a1 = horizontal ? e.upper.x : e.upper.y;
    const double c0 = horizontal ? e.lower.y : e.lower.x, c1 = horizontal ? e.upper.y : e.upper.x;
    if (a1 == a0) return static_cast<int>(std::lround((c0 + c1) / 2));
    return static_cast<int>(std::lround(c0 + (c1 - c0) * (p - a0) / (a1 - a0)));
}

// One accepted position of the walk: p along it, u and v the two lines across it, u being the
// smaller.
struct Step {
    int p, u, v;
};

// Tests whether segments i and j are the two edges of one thin line; when
// they are, clears the band between them (one pixel wider on each side) from
// the boundary image.
bool clearLinePair(const mv::LineSegment& si, const mv::LineSegment& sj, const cv::Mat& edges, cv::Mat& boundary,
                   cv::Mat* cleared) {
    const End i = orderEnds(si), j = orderEnds(sj);
    const double lenI = lengthOf(i), lenJ = lengthOf(j);
    // A segment without length has no direction, and lenJ is a divisor below.
    if (lenJ <= 0 || lenI <= 0) return false;
    auto signedDistance = [&](const cv::Point& p) {
        const double cross = double(j.upper.x - j.lower.x) * (p.y - j.lower.y) -
                             double(j.upper.y - j.lower.y) * (p.x - j.lower.x);
        return std::lround(cross / lenJ);
    };
    const long d1 = signedDistance(i.lower), d2 = signedDistance(i.upper);
    // Both ends of i must lie about equally far from j's line, which makes the two nearly
    // parallel: distances 4 and 6 pass, 4 and 7 do not. The sign counts, so ends at -2 and 2,
    // where i crosses j's line, fail too. The first distance may not exceed the shorter length.
    if (!(std::labs(d1 - d2) < 3 && std::labs(d1) <= static_cast<long>(std::min(lenI, lenJ)))) return false;

    const auto pl = mv::projectPointOntoLine(si, cv::Point2f(float(j.lower.x), float(j.lower.y)));
    const auto pu = mv::projectPointOntoLine(si, cv::Point2f(float(j.upper.x), float(j.upper.y)));
    if (!pl || !pu) return false;
    const bool alongY = i.lower.x == i.upper.x;
    const int projLower = static_cast<int>(alongY ? pl->y : pl->x), projUpper = static_cast<int>(alongY ? pu->y : pu->x);
    // Parallel segments lying one after the other are not two sides of one rule, so j's projection
    // has to reach i's span.
    if (alongY ? (projLower > i.upper.y || projUpper < i.lower.y) : (projLower > i.upper.x || projUpper < i.lower.x))
        return false;

    // Folding the angle into 0 up to 180 makes the direction of drawing irrelevant: a segment from
    // (100, 50) to (0, 50) has 180 degrees, folds to 0 and is walked along x. At exactly 45 or 135
    // degrees the walk goes along y.
    double angle = std::atan2(double(si.end().y - si.start().y), double(si.end().x - si.start().x)) * 180.0 / CV_PI;
    if (si.end().x == si.start().x) angle = 90.0;
    angle = std::fmod(angle, 180.0);
    if (angle < 0) angle += 180.0;
    const bool horizontal = angle < 45.0 || angle > 135.0;

    const int extent = horizontal ? edges.cols : edges.rows, across = horizontal ? edges.rows : edges.cols;
    const int middle = horizontal ? (si.start().x + si.end().x) / 2 : (si.start().y + si.end().y) / 2;
    std::vector<Step> recorded;
    int gaps = 0;
    // Walks outward from the middle of si, the second time from the pixel before it, so that no
    // position is recorded twice. The walk may pass the segment's ends, as acrossAt extrapolates,
    // and so covers a rule that the segments trace only in part.
    for (int direction : {1, -1}) {
        int misses = 0;
        for (int p = direction > 0 ? middle : middle - 1; p >= 0 && p < extent; p += direction) {
            int u = std::clamp(acrossAt(i, p, horizontal), 0, across - 1);
            int v = std::clamp(acrossAt(j, p, horizontal), 0, across - 1);
            // The lines meet here, or were clamped to the same border, and leave no band between
            // them.
            if (u == v) break;
            if (u > v) std::swap(u, v);
            int count = 0;
            for (int c = u; c <= v; ++c)
                count += (horizontal ? edges.at<uint8_t>(c, p) : edges.at<uint8_t>(p, c)) != 0;
            if (count == 0) {
                // Up to two successive positions without an edge pixel can still be recorded; the
                // third ends this direction.
                if (++misses >= 3) break;
            } else {
                misses = 0;
            }
            // Three or more unset pixels in the band make a position a gap. The count carries over
            // into the second direction, and its share is tested once 11 positions are recorded:
            // with 20 recorded, a tenth gap passes, while an eleventh ends the direction
            // unrecorded.
            const int stepGaps = gaps + (v - u + 1 - count >= 3 ? 1 : 0);
            const int n = static_cast<int>(recorded.size());
            if (!(n < 11 || static_cast<double>(stepGaps) / n <= 0.5)) break;
            gaps = stepGaps;
            recorded.push_back({p, u, v});
        }
    }
    if (recorded.empty()) return false;
    if (static_cast<double>(std::abs(recorded[0].u - recorded[0].v)) / static_cast<double>(recorded.size()) > 0.15)
        return false;
    // The tests above read edges, which stays whole, so clearing one rule does not change how a
    // later pair crossing it is judged.
    for (const Step& s : recorded) {
        const int from = std::max(s.u - 1, 0), to = std::min(s.v + 1, across - 1);
        for (int c = from; c <= to; ++c) {
            (horizontal ? boundary.at<uint8_t>(c, s.p) : boundary.at<uint8_t>(s.p, c)) = 0;
            if (cleared) (horizontal ? cleared->at<uint8_t>(c, s.p) : cleared->at<uint8_t>(s.p, c)) = 255;
        }
    }
    return true;
}

// The runs with the pixels set in the mask cut out of them.
std::vector<TarvicRun> withoutMasked(const std::vector<TarvicRun>& runs, const cv::Mat& mask) {
    // last is inclusive: a run from 10 to 20 with 14 to 16 masked becomes 10 to 13 and 17 to 20.
    // Copying r keeps its row, and a fully masked run yields nothing.
    std::vector<TarvicRun> result;
    result.reserve(runs.size());
    for (const TarvicRun& r : runs) {
        const uint8_t* m = mask.ptr<uint8_t>(r.row);
        int x = r.first;
        while (x <= r.last) {
            while (x <= r.last && m[x]) ++x;
            if (x > r.last) break;
            TarvicRun piece = r;
            piece.first = x;
            while (x <= r.last && !m[x]) ++x;
            piece.last = x - 1;
            result.push_back(piece);
        }
    }
    return result;
}

}  // namespace

// Works in a single pass on the mask itself, so a pixel just filled can help to close the next
// gap. Frame pixels lack the neighbours for the test and copy a set pixel beside them instead; a
// gap filled in this pass is not carried outward.
void TextDetector::fillGaps(cv::Mat& e) {
    const int rows = e.rows, cols = e.cols;
    if (cols <= 2) return;
    for (int y = 1; y < rows - 1; ++y) {
        uint8_t* up = e.ptr<uint8_t>(y - 1);
        uint8_t* row = e.ptr<uint8_t>(y);
        uint8_t* down = e.ptr<uint8_t>(y + 1);
        if (row[1]) row[0] = 255;
        if (row[cols - 2]) row[cols - 1] = 255;
        for (int x = 1; x < cols - 1; ++x) {
            if (row[x] == 0) {
                if ((row[x - 1] && row[x + 1]) || (up[x] && down[x]) || (up[x - 1] && down[x + 1]) ||
                    (up[x + 1] && down[x - 1]))
                    row[x] = 255;
            } else {
                if (y == 1) up[x] = 255;
                if (y == rows - 2) down[x] = 255;
            }
        }
    }
}

bool TextDetector::computeEdges(const cv::Mat& page, const cv::Mat& contrastMask, Edges& r) {
    // The clone keeps the caller's mask unchanged; it later becomes the edge mask itself.
    cv::Mat mask = contrastMask.clone();
    if (contrastRatio(page) < 31)
        mv::maskedBoxBlur3x3(page, mask, r.smoothed);
    else
        cv::boxFilter(page, r.smoothed, -1, cv::Size(5, 5));
    cv::Mat gradient;
    mv::maskedSobelMagnitude(r.smoothed, mask, gradient);

    double g = 0;
    cv::minMaxLoc(gradient, nullptr, &g);
    int t = 0;
    if (g > 0) {
        const float s = 255.0f / static_cast<float>(g);
        // Every second pixel of every second row is sampled, scaled so that the strongest gradient
        // is 255, and put into 32 bins of 8 levels: half the maximum gives 127 and falls into bin
        // 15. The clamp keeps the index within the table.
        std::vector<int32_t> histogram(32, 0);
        for (int y = 0; y < gradient.rows; y += 2) {
            const float* gr = gradient.ptr<float>(y);
            for (int x = 0; x < gradient.cols; x += 2)
                ++histogram[std::min(static_cast<int>(s * gr[x]), 255) >> 3];
        }
        t = static_cast<int>(static_cast<float>(otsuThreshold(histogram)) / s);
    }
    r.threshold = static_cast<float>(t);
    const float level = 0.95f * static_cast<float>(t);
    // t is whole, so a threshold of 10 (level 9.5) still counts as flat and 11 (10.45) is the
    // least that goes on. On this return edges is not filled in.
    if (level < 10.0f) return false;

    r.edges = mask;
    for (int y = 0; y < r.edges.rows; ++y) {
        uint8_t* e = r.edges.ptr<uint8_t>(y);
        const float* gr = gradient.ptr<float>(y);
        for (int x = 0; x < r.edges.cols; ++x)
            if (e[x]) e[x] = level < gr[x] ? 255 : 0;
    }
    fillGaps(r.edges);
    return true;
}

cv::Mat TextDetector::removeLines(const cv::Mat& e, cv::Mat* cleared) const {
    cv::Mat boundary = e.clone();
    if (cleared) *cleared = cv::Mat::zeros(e.size(), CV_8UC1);
    // Reads e and writes the copy, so that clearing an inner pixel does not turn its neighbour
    // into boundary and eat inward.
    for (int y = 1; y < e.rows - 1; ++y) {
        const uint8_t *up = e.ptr<uint8_t>(y - 1), *row = e.ptr<uint8_t>(y), *down = e.ptr<uint8_t>(y + 1);
        uint8_t* h = boundary.ptr<uint8_t>(y);
        for (int x = 1; x < e.cols - 1; ++x)
            if (row[x] && row[x - 1] && row[x + 1] && up[x] && down[x]) h[x] = 0;
    }
    std::vector<mv::LineSegment> segments;
    lineFinder_.findInEdges(segments, boundary, e);
    std::vector<bool> used(segments.size(), false);
    for (size_t i = 0; i < segments.size(); ++i) {
        if (used[i]) continue;
        // A segment takes part in one pair at most, and the first partner that passes wins, so the
        // order of the segments matters.
        for (size_t j = i + 1; j < segments.size(); ++j) {
            if (used[j]) continue;
            if (clearLinePair(segments[i], segments[j], e, boundary, cleared)) {
                used[i] = used[j] = true;
                break;
            }
        }
    }
    return boundary;
}

void TextDetector::detect(std::vector<TextRegion>& out, const cv::Mat& page, const cv::Mat& contrastMask) const {
    if (page.empty() || page.type() != CV_8UC1 || contrastMask.type() != CV_8UC1 ||
        contrastMask.size() != page.size())
        return;
    Edges edges;
    if (!computeEdges(page, contrastMask, edges)) return;
    detect(out, page, contrastMask, edges);
}

void TextDetector::detect(std::vector<TextRegion>& out, const cv::Mat& page, const cv::Mat& contrastMask,
                          const Edges& edges) const {
    if (page.empty() || page.type() != CV_8UC1 || contrastMask.type() != CV_8UC1 ||
        contrastMask.size() != page.size() || edges.edges.size() != page.size() || edges.smoothed.size() != page.size())
        return;
    const std::vector<Component> edgeComponents = findComponents(edges.edges);
    if (edgeComponents.size() > kMaxComponents) return;
    const std::vector<Component> backgroundComponents = findBackgroundComponents(edges.edges);
    if (backgroundComponents.size() > kMaxComponents) return;
    std::vector<Component> lineComponents;
    cv::Mat cleared;
    if (removeNonTextLines_) lineComponents = findComponents(removeLines(edges.edges, &cleared));
    // The limit also holds for the sum: 3000 edge and 3000 background components pass singly but
    // end here.
    if (edgeComponents.empty() || backgroundComponents.empty() ||
        edgeComponents.size() + backgroundComponents.size() > kMaxComponents)
        return;
    ComponentTree tree(page, edges.smoothed, edgeComponents, backgroundComponents, lineComponents);
    // The list may already hold regions of the caller; the old length confines the trimming below
    // to those added here.
    const size_t first = out.size();
    tree.selectText(out);
    if (cleared.empty() || cv::countNonZero(cleared) == 0) return;
    // A removed rule stays in the edge component it belongs to, and so in a
    // text region; its pixels are taken out here.
    std::vector<TextRegion> kept;
    for (size_t k = first; k < out.size(); ++k) {
        std::vector<TarvicRun> runs = withoutMasked(out[k].runs, cleared);
        if (!runs.empty()) kept.push_back({std::move(runs), out[k].lightOnDark});
    }
    out.resize(first);
    for (TextRegion& region : kept) out.push_back(std::move(region));
}

}  // namespace ocr
