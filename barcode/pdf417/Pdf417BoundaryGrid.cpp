#include "barcode/pdf417/Pdf417BoundaryGrid.h"

#include <algorithm>
#include <cmath>

namespace qzx::barcode {

namespace {

struct Anchor {
    float position;  // modules
    cv::Point2f point;
};

// A line t = a + b * u through the points that agree on it: of the lines
// through two of the points, the one most points lie within `tolerance` of
// (the smaller sum of distances on a tie), refitted to those points by least
// squares. The ends of lines that stopped short of the edge do not agree.
struct EdgeLine {
    double a = 0;
    double b = 0;
    double at(double u) const { return a + b * u; }
};

EdgeLine fitConsensus(const std::vector<cv::Point2d>& ut, double tolerance) {
    EdgeLine best;
    size_t bestCount = 0;
    double bestSpread = 0;
    for (size_t i = 0; i < ut.size(); ++i) {
        for (size_t j = i + 1; j < ut.size(); ++j) {
            const double du = ut[j].x - ut[i].x;
            if (std::fabs(du) < 1.0) continue;
            EdgeLine line;
            line.b = (ut[j].y - ut[i].y) / du;
            line.a = ut[i].y - line.b * ut[i].x;
            size_t count = 0;
            double spread = 0;
            for (const cv::Point2d& p : ut) {
                const double d = std::fabs(p.y - line.at(p.x));
                if (d <= tolerance) {
                    ++count;
                    spread += d;
                }
            }
            if (count > bestCount || (count == bestCount && spread < bestSpread)) {
                best = line;
                bestCount = count;
                bestSpread = spread;
            }
        }
    }
    double su = 0, st = 0, suu = 0, sut = 0, n = 0;
    for (const cv::Point2d& p : ut) {
        if (std::fabs(p.y - best.at(p.x)) > tolerance) continue;
        su += p.x;
        st += p.y;
        suu += p.x * p.x;
        sut += p.x * p.y;
        n += 1;
    }
    const double det = n * suu - su * su;
    if (n >= 2 && std::fabs(det) > 1e-9) {
        best.b = (n * sut - su * st) / det;
        best.a = (st - best.b * su) / n;
    }
    return best;
}

// The point at module `position`, piecewise linear between the anchors
// (sorted by position), extrapolated from the two nearest beyond them.
cv::Point2f interpolate(const std::vector<Anchor>& anchors, float position) {
    size_t hi = 1;
    while (hi + 1 < anchors.size() && anchors[hi].position < position) ++hi;
    const Anchor& a = anchors[hi - 1];
    const Anchor& b = anchors[hi];
    const float t = (position - a.position) / (b.position - a.position);
    return a.point + t * (b.point - a.point);
}

}  // namespace

float Pdf417BoundaryGrid::modulePosition(size_t k, int side, int32_t columns) {
    const auto c = static_cast<float>(columns);
    const auto kf = static_cast<float>(k);
    if (k == 0) return 0.0f;
    // From the start pattern: every boundary 17 modules on, the stop
    // pattern's outer edge 18 beyond its inner one. From the stop pattern:
    // its inner edge 18 modules in, then every 17.
    if (side == 1) return k <= static_cast<size_t>(columns) + 3 ? 17.0f * kf : 17.0f * (c + 3.0f) + 18.0f;
    return 18.0f + 17.0f * (kf - 1.0f);
}

bool Pdf417BoundaryGrid::fit(const std::vector<std::vector<cv::Point>>& lines, int side, int32_t columns,
                             int32_t rows) {
    top.clear();
    bottom.clear();
    completeLines = 0;
    if (columns < 1 || rows < 1) return false;
    const size_t boundaries = static_cast<size_t>(columns) + 5;

    // The direction down the rows: the sum of the traced lines' spans, so
    // that long lines count most.
    cv::Point2d down(0, 0);
    for (const auto& line : lines) {
        if (line.size() >= 2) down += cv::Point2d(line.back() - line.front());
    }
    const double length = cv::norm(down);
    if (length < 1.0) return false;
    down *= 1.0 / length;
    const cv::Point2d across(-down.y, down.x);
    const auto ut = [&](cv::Point p) { return cv::Point2d(across.dot(cv::Point2d(p)), down.dot(cv::Point2d(p))); };

    std::vector<size_t> used;
    std::vector<cv::Point2d> fronts, backs;
    for (size_t k = 0; k < lines.size() && k < boundaries; ++k) {
        if (lines[k].size() < 2) continue;
        used.push_back(k);
        fronts.push_back(ut(lines[k].front()));
        backs.push_back(ut(lines[k].back()));
    }
    if (used.size() < 2) return false;
    // The module width: the median spacing of neighbouring lines per module.
    std::vector<double> spacings;
    for (size_t i = 1; i < used.size(); ++i) {
        const double modules = modulePosition(used[i], side, columns) - modulePosition(used[i - 1], side, columns);
        spacings.push_back(std::fabs(fronts[i].x - fronts[i - 1].x) / modules);
    }
    std::nth_element(spacings.begin(), spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2),
                     spacings.end());
    const double spacing = spacings[spacings.size() / 2];
    // A line that is not where its place in the list puts it (the tracing
    // took another edge for it) anchors nothing.
    std::vector<cv::Point2d> placesTop, placesBottom;
    for (size_t i = 0; i < used.size(); ++i) {
        const double position = modulePosition(used[i], side, columns);
        placesTop.emplace_back(position, fronts[i].x);
        placesBottom.emplace_back(position, backs[i].x);
    }
    const EdgeLine placeTop = fitConsensus(placesTop, 2.5 * spacing);
    const EdgeLine placeBottom = fitConsensus(placesBottom, 2.5 * spacing);
    // An end within about a module of the symbol's edge may lie on it.
    const double tolerance = std::max(2.0, 1.2 * spacing);
    const EdgeLine topEdge = fitConsensus(fronts, tolerance);
    const EdgeLine bottomEdge = fitConsensus(backs, tolerance);

    // A line whose end lies within half a row (at least the fit's tolerance)
    // of an edge reached it; its end moved onto the edge anchors the grid.
    const double u0 = fronts.front().x;
    const double rowHeight = (bottomEdge.at(u0) - topEdge.at(u0)) / rows;
    if (!(rowHeight > 0)) return false;
    const double reach = std::max(tolerance, 0.5 * rowHeight);
    const auto onEdge = [&](const cv::Point2d& p, const EdgeLine& edge) {
        return cv::Point2f(across * p.x + down * edge.at(p.x));
    };
    std::vector<Anchor> topAnchors, bottomAnchors;
    for (size_t i = 0; i < used.size(); ++i) {
        const float position = modulePosition(used[i], side, columns);
        const bool reachesTop = std::fabs(fronts[i].y - topEdge.at(fronts[i].x)) <= reach &&
                                std::fabs(fronts[i].x - placeTop.at(position)) <= 2.5 * spacing;
        const bool reachesBottom = std::fabs(backs[i].y - bottomEdge.at(backs[i].x)) <= reach &&
                                   std::fabs(backs[i].x - placeBottom.at(position)) <= 2.5 * spacing;
        if (reachesTop) topAnchors.push_back({position, onEdge(fronts[i], topEdge)});
        if (reachesBottom) bottomAnchors.push_back({position, onEdge(backs[i], bottomEdge)});
        completeLines += reachesTop && reachesBottom;
    }
    if (topAnchors.size() < 2 || bottomAnchors.size() < 2) return false;
    for (size_t k = 0; k < boundaries; ++k) {
        const float position = modulePosition(k, side, columns);
        top.push_back(interpolate(topAnchors, position));
        bottom.push_back(interpolate(bottomAnchors, position));
    }
    return true;
}

}  // namespace qzx::barcode
