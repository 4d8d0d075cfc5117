/*
 * Turns the character centres of the chosen text lines into the zone's outline, first as a rotated
 * rectangle and then, where the lines allow it, as a shape that follows their perspective.
 * computeZoneQuad pools the centres, boxes them, cuts strays beyond a wide gap and boxes the rest
 * again. zoneOutlineInPerspective takes its direction along the lines and its sense of down from
 * that quadrangle, then fits a straight line to each row. Neither keeps state between calls;
 * unusable input shows in the result, as an all-zero quadrangle or nullopt.
 */
#include "recognition/detectors/MrzZoneQuad.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "core/imaging/Line.h"
#include "recognition/detectors/DocumentGeometry.h"
#include "recognition/detectors/LineCrossing.h"

namespace qzx {

namespace {

struct Projected {
    // t is the position along the top edge, 0 at the upper-left corner and 1 at the upper-right.
    cv::Point point;
    double t;
    std::size_t line;
};

}  // namespace

Quadrangle orientedQuadFromRect(const cv::RotatedRect& rect) {
    cv::Point2f corners[4];
    rect.points(corners);
    cv::Point c[4];
    for (int k = 0; k < 4; ++k) c[k] = cv::Point(int(std::lround(corners[k].x)), int(std::lround(corners[k].y)));
    Quadrangle candidate;
    for (int i = 0; i < 4; ++i) {
        // The corners run around the rectangle, so i + 1 and i + 3 are the two neighbours of i.
        // Each turn puts the next side on top: a 300 by 40 box gives 7.5 or about 0.13, and the
        // first ratio above 1 wins.
        candidate = Quadrangle::fromPoints(c[i], c[(i + 1) % 4], c[(i + 3) % 4], c[(i + 2) % 4]);
        const QuadMeanSides sides = quadMeanSides(candidate);
        const float ratio =
            (sides.heightSum + 1 < 3 || sides.height == 0) ? 0.0f : float(sides.width) / float(sides.height);
        if (ratio > 1.0f) return candidate;
    }
    return candidate;
}

Quadrangle computeZoneQuad(const std::vector<MrzTextLine>& lines, std::vector<std::uint32_t>* keptCounts) {
    if (keptCounts != nullptr) {
        keptCounts->clear();
        for (const MrzTextLine& line : lines) keptCounts->push_back(std::uint32_t(line.centres.size()));
    }
    if (lines.empty()) return Quadrangle();
    MrzTextLine merged;
    std::vector<std::size_t> lineOf;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        merged.merge(lines[k]);
        // The entries added in this round get tag k, which relies on merge appending the new
        // centres behind those already there.
        lineOf.resize(merged.centres.size(), k);
    }
    const std::vector<cv::Point>& points = merged.centres;
    if (points.empty()) return Quadrangle();

    const Quadrangle q0 = orientedQuadFromRect(cv::minAreaRect(points));
    const cv::Point ul(q0.upperLeft().x, q0.upperLeft().y);
    const cv::Point ur(q0.upperRight().x, q0.upperRight().y);
    const cv::Point extent = ur - ul;
    const mv::Line edge(ul, mv::normalizeDirection(extent));
    const double edgeLength = std::sqrt(double(extent.x) * extent.x + double(extent.y) * extent.y);

    std::vector<Projected> pairs;
    pairs.reserve(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        const cv::Point& p = points[k];
        const std::optional<cv::Point2f> foot = mv::projectPointOntoLine(edge, cv::Point2f(float(p.x), float(p.y)));
        if (!foot) continue;
        if (edge.squaredDistance(foot->x, foot->y) >= 1.0) continue;
        const double ox = double(foot->x) - ul.x, oy = double(foot->y) - ul.y;
        double t = std::sqrt(ox * ox + oy * oy) / edgeLength;
        // The root has lost the sign, so a foot beyond the upper-left corner is found by comparing
        // directions: by x, or by y when the foot has the corner's x, as on an upright edge.
        const bool negative = ox != 0.0 ? ((ox < 0.0) != (extent.x < 0)) : ((oy < 0.0) != (extent.y < 0));
        if (negative) t = -t;
        pairs.push_back({p, t, lineOf[k]});
    }
    std::sort(pairs.begin(), pairs.end(), [](const Projected& a, const Projected& b) { return a.t < b.t; });

    const std::size_t n = pairs.size();
    Quadrangle quad = q0;
    if (n > 0) {
        // The lines are pooled, so a gap shows only where all of them are blank at the same place.
        // With characters 20 pixels high and an edge of 1000, the limit is 40 pixels, or t = 0.04.
        const float gap = 2.0f * std::max(merged.medianHeight(), merged.medianWidth()) / float(edgeLength);
        std::size_t start = 0, end = n - 1;
        bool gapFound = false;
        for (std::size_t k = 1; k < n; ++k) {
            if (pairs[k].t - pairs[k - 1].t > double(gap)) {
                gapFound = true;
                // In the first half the last gap sets the start; in the second half the first gap
                // sets the end. With 90 centres and gaps at k = 2 and k = 88, 2 to 87 stay and
                // kept is 85 / 90 = 0.94.
                if (k >= n / 2) {
                    end = k - 1;
                    break;
                }
                start = k;
            }
        }
        // The difference is one less than the number kept, so fewer than four centres never reach
        // 0.7: three without a gap give 0.67. This exit leaves keptCounts at the full line sizes.
        const float kept = float(end - start) / float(n);
        if (double(kept) < 0.7) return Quadrangle();
        if (gapFound) {
            if (keptCounts != nullptr) {
                std::fill(keptCounts->begin(), keptCounts->end(), 0u);
                for (std::size_t k = start; k <= end; ++k) ++(*keptCounts)[pairs[k].line];
            }
            std::vector<cv::Point> keptPoints;
            for (std::size_t k = start; k <= end; ++k) keptPoints.push_back(pairs[k].point);
            quad = orientedQuadFromRect(cv::minAreaRect(keptPoints));
        }
    }
    // A 1000 by 50 rectangle grows by 30 pixels at each end and by 15 above and below. It ran
    // through the centres, so the outer halves of the characters need this room.
    return mv::cropQuadrangleVertically(mv::cropQuadrangleHorizontally(quad, -0.03, 1.03), -0.3, 1.3);
}

namespace {

// The extent of a line's centres along `d` from `origin`, without strays at
// either end: an outermost centre more than 1.6 times the line's median
// spacing from its neighbour is dropped, as long as four fifths of the line
// remain.
std::optional<std::pair<float, float>> lineExtent(const MrzTextLine& line, const cv::Point2f& origin,
                                                  const cv::Point2f& d) {
    std::vector<float> u;
    u.reserve(line.centres.size());
    for (const cv::Point& c : line.centres) u.push_back((cv::Point2f(float(c.x), float(c.y)) - origin).dot(d));
    if (u.size() < 2) return std::nullopt;
    std::sort(u.begin(), u.end());
    std::vector<float> gaps;
    for (std::size_t k = 1; k < u.size(); ++k) gaps.push_back(u[k] - u[k - 1]);
    std::vector<float> sorted = gaps;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const float limit = 1.6f * sorted[sorted.size() / 2];
    std::size_t first = 0, last = u.size() - 1;
    // Four fifths rounded up: of 44 centres at least 36 stay. Two centres are both kept, so first
    // + 1 and last - 1 stay inside the vector.
    const std::size_t keep = (u.size() * 4 + 4) / 5;
    while (last - first + 1 > keep) {
        if (u[first + 1] - u[first] > limit)
            ++first;
        else if (u[last] - u[last - 1] > limit)
            --last;
        else
            break;
    }
    return std::make_pair(u[first], u[last]);
}

}  // namespace

std::optional<QuadPoints> zoneOutlineInPerspective(const std::vector<MrzTextLine>& lines, const Quadrangle& zone) {
    const auto at = [](const cv::Point_<short>& p) { return cv::Point2f(float(p.x), float(p.y)); };
    const cv::Point2f left = (at(zone.upperLeft()) + at(zone.lowerLeft())) * 0.5f;
    const cv::Point2f right = (at(zone.upperRight()) + at(zone.lowerRight())) * 0.5f;
    const cv::Point2f along = right - left;
    const float length = std::hypot(along.x, along.y);
    if (!(length > 0.0f)) return std::nullopt;
    const cv::Point2f d = along / length;
    // Across the zone, from its top edge towards its bottom edge.
    cv::Point2f n(-d.y, d.x);
    const cv::Point2f down = at(zone.lowerLeft()) - at(zone.upperLeft());
    // Larger distances along n must mean further down, as the sorting by across and the spacing
    // test depend on it.
    if (n.dot(down) < 0.0f) n = -n;

    struct Baseline {
        cv::Point2f point, direction;
        float across;  // of the fitted line's point, along n
        float start, end;
    };
    std::vector<Baseline> baselines;
    for (const MrzTextLine& line : lines) {
        const std::optional<std::pair<float, float>> extent = lineExtent(line, left, d);
        if (!extent) continue;
        std::vector<cv::Point2f> points(line.centres.begin(), line.centres.end());
        cv::Vec4f fit;
        cv::fitLine(points, fit, cv::DIST_HUBER, 0, 0.01, 0.01);
        const cv::Point2f p(fit[2], fit[3]), e(fit[0], fit[1]);
        // Only absolute values are compared, since a fitted direction may point either way; one
        // row leaning 45 degrees or more gives up the whole outline.
        if (std::fabs(e.dot(n)) >= std::fabs(e.dot(d))) return std::nullopt;  // not along the zone
        baselines.push_back({p, e, (p - left).dot(n), extent->first, extent->second});
    }
    if (baselines.size() < 2) return std::nullopt;
    std::sort(baselines.begin(), baselines.end(),
              [](const Baseline& a, const Baseline& b) { return a.across < b.across; });

    // The zone's extent along its lines, whose characters stand in the same
    // columns: the middle one of three lines' ends (a stray or a lost
    // character at the end of one line does not move it), the ends common to
    // both of two lines (a stray beside one line is cut); widened by 3 % at
    // each end as the zone quadrangle is.
    std::vector<float> starts, ends;
    for (const Baseline& b : baselines) {
        starts.push_back(b.start);
        ends.push_back(b.end);
    }
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    // Two rows spanning 0 to 1000 and 20 to 980 share 20 to 980; 3 % of 960 is 28.8, so the ends
    // lie at -8.8 and 1008.8.
    float start = starts.back(), end = ends.front();
    if (baselines.size() >= 3) {
        start = starts[starts.size() / 2];
        end = ends[ends.size() / 2];
    }
    const float span = end - start;
    if (!(span > 0.0f)) return std::nullopt;
    const cv::Point2f ends2[2] = {left + d * (start - 0.03f * span), left + d * (end + 0.03f * span)};

    // Where a baseline crosses the line through `end` across the zone, as a
    // distance from `end` along n.
    const auto crossing = [&](const Baseline& b, const cv::Point2f& end) {
        const std::optional<cv::Point2f> p = lineCrossing(b.point, b.direction, end, n);
        return p ? (*p - end).dot(n) : std::numeric_limits<float>::quiet_NaN();  // NaN: no spacing
    };
    QuadPoints outline;
    for (int k = 0; k < 2; ++k) {
        const float top = crossing(baselines.front(), ends2[k]), bottom = crossing(baselines.back(), ends2[k]);
        const float spacing = bottom - top;
        // Rejects NaN as well as rows that meet or change order before this end. Each end has its
        // own spacing: crossings at -20 and 20 give 40, so the corners lie at -32 and 32.
        if (!(spacing > 0.0f)) return std::nullopt;
        outline[std::size_t(k)] = ends2[k] + n * (top - 0.3f * spacing);
        outline[std::size_t(k + 2)] = ends2[k] + n * (bottom + 0.3f * spacing);
    }
    return outline;
}

}  // namespace qzx
