#include "recognition/detectors/MrzZoneQuad.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "core/imaging/Line.h"
#include "recognition/detectors/DocumentGeometry.h"

namespace qzx {

namespace {

struct Projected {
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
        const bool negative = ox != 0.0 ? ((ox < 0.0) != (extent.x < 0)) : ((oy < 0.0) != (extent.y < 0));
        if (negative) t = -t;
        pairs.push_back({p, t, lineOf[k]});
    }
    std::sort(pairs.begin(), pairs.end(), [](const Projected& a, const Projected& b) { return a.t < b.t; });

    const std::size_t n = pairs.size();
    Quadrangle quad = q0;
    if (n > 0) {
        const float gap = 2.0f * std::max(merged.medianHeight(), merged.medianWidth()) / float(edgeLength);
        std::size_t start = 0, end = n - 1;
        bool gapFound = false;
        for (std::size_t k = 1; k < n; ++k) {
            if (pairs[k].t - pairs[k - 1].t > double(gap)) {
                gapFound = true;
                if (k >= n / 2) {
                    end = k - 1;
                    break;
                }
                start = k;
            }
        }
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
    return mv::cropQuadrangleVertically(mv::cropQuadrangleHorizontally(quad, -0.03, 1.03), -0.3, 1.3);
}

}  // namespace qzx
