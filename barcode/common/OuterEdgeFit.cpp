#include "barcode/common/OuterEdgeFit.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace qzx::barcode::edgefit {

double length(PointD a) { return std::sqrt(dot(a, a)); }

std::optional<EdgeLine> fitLine(const std::vector<PointD>& points, PointD outward) {
    if (points.size() < 3) return std::nullopt;
    PointD mean;
    for (const PointD& p : points) mean = mean + p;
    mean = (1.0 / static_cast<double>(points.size())) * mean;
    double sxx = 0, sxy = 0, syy = 0;
    for (const PointD& p : points) {
        const PointD d = p - mean;
        sxx += d.x * d.x;
        sxy += d.x * d.y;
        syy += d.y * d.y;
    }
    // The normal is perpendicular to the direction of the largest spread.
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    PointD normal{-std::sin(angle), std::cos(angle)};
    if (dot(normal, outward) < 0) normal = -1.0 * normal;
    if (!std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(mean.x) || !std::isfinite(mean.y)) {
        return std::nullopt;
    }
    return EdgeLine{mean, normal};
}

std::optional<EdgeLine> fitOuterEdge(const std::vector<PointD>& points, PointD outward, double tolerance,
                                     double maxTiltDegrees) {
    const size_t n = points.size();
    const double outwardLength = length(outward);
    if (n < 4 || !(outwardLength > 0)) return std::nullopt;
    const PointD unitOutward = (1.0 / outwardLength) * outward;

    // Sweep the direction of the edge round `outward`. At each angle the
    // edge is the supporting line of the points (hardly any lie beyond it:
    // modules that do not reach the edge only give points further in); the
    // angle at which the most points lie within `tolerance` of it wins.
    const size_t allowedBeyond = n / 30;
    const double radians = maxTiltDegrees * 3.14159265358979 / 180.0;
    const int sweepSteps = std::max(1, static_cast<int>(std::ceil(maxTiltDegrees / 0.25)));
    std::vector<double> heights(n);
    std::optional<EdgeLine> best;
    size_t bestInliers = 0;
    for (int m = 0; m <= 2 * sweepSteps; ++m) {
        // Angles 0, +1, -1, +2, ... steps: a tie goes to the angle nearer
        // to `outward`.
        const int k = (m & 1) != 0 ? (m + 1) / 2 : -(m / 2);
        const double angle = radians * k / sweepSteps;
        const double c = std::cos(angle), s = std::sin(angle);
        const PointD normal{c * unitOutward.x - s * unitOutward.y, s * unitOutward.x + c * unitOutward.y};
        for (size_t i = 0; i < n; ++i) heights[i] = dot(points[i], normal);
        std::vector<double> sorted = heights;
        const auto rank = sorted.begin() + static_cast<std::ptrdiff_t>(allowedBeyond);
        std::nth_element(sorted.begin(), rank, sorted.end(), std::greater<double>());
        const double edge = *rank;
        size_t inliers = 0;
        PointD sum;
        for (size_t i = 0; i < n; ++i) {
            if (heights[i] <= edge && heights[i] >= edge - tolerance) {
                ++inliers;
                sum = sum + points[i];
            }
        }
        if (inliers > bestInliers) {
            bestInliers = inliers;
            best = EdgeLine{(1.0 / static_cast<double>(inliers)) * sum, normal};
        }
    }
    if (!best || bestInliers < 4) return std::nullopt;

    // Refit to the points in a narrow band round the chosen line: the band
    // leaves out the clipped corners of modules just inside the edge.
    std::vector<PointD> close;
    std::optional<EdgeLine> line = best;
    const double band = std::max(0.5, 0.5 * tolerance);
    for (int round = 0; round < 2; ++round) {
        close.clear();
        for (const PointD& p : points) {
            if (std::abs(residual(*line, p)) <= band) close.push_back(p);
        }
        if (close.size() < 3) return std::nullopt;
        line = fitLine(close, unitOutward);
        if (!line) return std::nullopt;
    }
    return line;
}

std::optional<PointD> intersect(const EdgeLine& a, const EdgeLine& b) {
    const double ca = dot(a.normal, a.point);
    const double cb = dot(b.normal, b.point);
    const double det = a.normal.x * b.normal.y - a.normal.y * b.normal.x;
    if (std::abs(det) < 1e-6) return std::nullopt;
    const PointD p{(ca * b.normal.y - cb * a.normal.y) / det, (a.normal.x * cb - b.normal.x * ca) / det};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    return p;
}

bool darkAt(const BitGrid& image, PointD p) {
    if (!(p.x > -1.0e6 && p.x < 1.0e6 && p.y > -1.0e6 && p.y < 1.0e6)) return false;
    return image.get(static_cast<int64_t>(std::floor(p.x + 0.5)), static_cast<int64_t>(std::floor(p.y + 0.5)));
}

std::optional<PointD> firstDarkOnScan(const BitGrid& image, PointD start, PointD step, int steps) {
    if (darkAt(image, start)) return std::nullopt;
    for (int k = 1; k <= steps; ++k) {
        if (darkAt(image, start + static_cast<double>(k) * step)) return start + (k - 0.5) * step;
    }
    return std::nullopt;
}

}  // namespace qzx::barcode::edgefit
