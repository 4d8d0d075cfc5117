/*
 * Checks a quadrangle's sides against the gray image and moves them onto the edges found there.
 * For each side, gray bands inside and outside give a signed contrast; if it is strong enough, the
 * edge is located along the normal at many points and a line is fitted through them. Neighbouring
 * lines are then crossed to give the refined corners, with the original side or corner standing in
 * where a step fails. isDocumentBorder afterwards judges the stored contrasts alone, not whether
 * the edges were located.
 */
#include "recognition/detectors/DocumentEdges.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "recognition/detectors/LineCrossing.h"

namespace qzx {

namespace {

// Bilinear gray level; points outside the image take the nearest border pixel.
float sample(const cv::Mat& gray, cv::Point2f p) {
    const float x = std::clamp(p.x, 0.0f, float(gray.cols - 1)), y = std::clamp(p.y, 0.0f, float(gray.rows - 1));
    // The left column stops at cols - 2 so that a right neighbour exists: in a 100-pixel row, x =
    // 99 gives x0 = 98 and fx = 1, which reads column 99 exactly. A single column uses itself
    // twice.
    const int x0 = std::min(int(x), gray.cols - 2 < 0 ? 0 : gray.cols - 2);
    const int y0 = std::min(int(y), gray.rows - 2 < 0 ? 0 : gray.rows - 2);
    const int x1 = std::min(x0 + 1, gray.cols - 1), y1 = std::min(y0 + 1, gray.rows - 1);
    const float fx = x - float(x0), fy = y - float(y0);
    const float top = float(gray.at<uchar>(y0, x0)) * (1.0f - fx) + float(gray.at<uchar>(y0, x1)) * fx;
    const float bottom = float(gray.at<uchar>(y1, x0)) * (1.0f - fx) + float(gray.at<uchar>(y1, x1)) * fx;
    return top * (1.0f - fy) + bottom * fy;
}

// Takes its own copy because nth_element reorders it. An even count yields the upper middle value,
// the third smallest of four.
double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

struct Side {
    cv::Point2f from, to;
};

}  // namespace

std::optional<DocumentEdges> measureDocumentEdges(const cv::Mat& gray, const Quadrangle& quad, double reachFraction) {
    if (gray.empty() || gray.type() != CV_8UC1 || gray.cols < 2 || gray.rows < 2) return std::nullopt;
    const auto at = [](const cv::Point_<short>& p) { return cv::Point2f(float(p.x), float(p.y)); };
    const cv::Point2f ul = at(quad.upperLeft()), ur = at(quad.upperRight()), ll = at(quad.lowerLeft()),
                      lr = at(quad.lowerRight());
    // Runs round the outline as top, right, bottom, left; contrast, lines and the corner pairs
    // below rely on this index order.
    const Side sides[4] = {{ul, ur}, {ur, lr}, {lr, ll}, {ll, ul}};
    const cv::Point2f centre = (ul + ur + ll + lr) * 0.25f;
    double shortest = 1e30;
    for (const Side& s : sides) shortest = std::min(shortest, double(cv::norm(s.to - s.from)));
    // Besides rejecting tiny outlines, this keeps the division by a side's length below away from
    // zero.
    if (shortest < 16.0) return std::nullopt;
    // How far a side may lie from its edge, and how wide the bands beside
    // the edge are in which the two regions are compared.
    const float reach = std::max(3.0f, float(reachFraction * shortest));
    // With a shortest side of 400 and the default fraction, reach is 6 and band 8 pixels; at 100
    // both fall back to 3.
    const float band = std::max(3.0f, float(0.02 * shortest));

    DocumentEdges out;
    std::array<std::optional<std::pair<cv::Point2f, cv::Point2f>>, 4> lines;  // point, direction
    for (int k = 0; k < 4; ++k) {
        const Side& s = sides[k];
        const cv::Point2f along = s.to - s.from;
        const float length = std::hypot(along.x, along.y);
        const cv::Point2f d = along / length;
        cv::Point2f inward(-d.y, d.x);
        // The perpendicular may point either way depending on the corner order, so it is turned
        // towards the centre; the contrast's sign depends on this.
        if (inward.dot(centre - (s.from + s.to) * 0.5f) < 0.0f) inward = -inward;
        const int samples = std::clamp(int(length / 6.0f), 8, 96);
        std::vector<double> differences;
        std::vector<cv::Point2f> points;
        for (int i = 0; i < samples; ++i) {
            // Samples stay within the middle 80 % of the side, away from the corners, where a
            // neighbouring side would disturb the bands.
            const float t = 0.1f + 0.8f * (float(i) + 0.5f) / float(samples);
            const cv::Point2f p = s.from + along * t;
            float inside = 0.0f, outside = 0.0f;
            const int steps = int(std::ceil(band));
            for (int j = 0; j < steps; ++j) {
                // The bands start one pixel beyond reach, so an edge anywhere within reach still
                // leaves each band on its own side of it. Reach 6 and band 8 read offsets 7 to 14.
                const float o = reach + 1.0f + float(j);
                inside += sample(gray, p + inward * o);
                outside += sample(gray, p - inward * o);
            }
            differences.push_back(double(inside - outside) / steps);
            points.push_back(p);
        }
        // The median keeps a few samples on print or glare from deciding the side. It is stored
        // even when the side is skipped next, because isDocumentBorder needs it.
        out.contrast[std::size_t(k)] = median(differences);
        if (std::fabs(out.contrast[std::size_t(k)]) < kMinDocumentEdgeContrast) continue;  // no border to move to

        // The edge along the normal: the strongest change of the side's sign
        // within reach, to a quarter pixel by a parabola through the peak.
        const float sign = out.contrast[std::size_t(k)] >= 0.0 ? 1.0f : -1.0f;
        const float minStep = float(std::fabs(out.contrast[std::size_t(k)])) * 0.25f;
        std::vector<cv::Point2f> found;
        for (const cv::Point2f& p : points) {
            // Offsets advance by half pixels: reach 6 gives n = 12 and 25 positions from -6 to 6.
            const int n = int(std::ceil(reach * 2.0f));
            float best = -1e30f;
            int bestIndex = -1;
            std::vector<float> g(std::size_t(2 * n + 1));
            for (int j = -n; j <= n; ++j) {
                const float o = float(j) * 0.5f;
                g[std::size_t(j + n)] =
                    sign * (sample(gray, p + inward * (o + 1.0f)) - sample(gray, p + inward * (o - 1.0f)));
                if (g[std::size_t(j + n)] > best) {
                    best = g[std::size_t(j + n)];
                    bestIndex = j + n;
                }
            }
            // A peak at either end lacks a neighbour for the parabola, and the real maximum may
            // lie outside the range.
            if (best < minStep || bestIndex <= 0 || bestIndex >= 2 * n) continue;
            const float a = g[std::size_t(bestIndex - 1)], b = g[std::size_t(bestIndex)],
                        c = g[std::size_t(bestIndex + 1)];
            const float curvature = a - 2.0f * b + c;
            // Vertex of the parabola in half-pixel steps. For a = 10, b = 20, c = 16 the curvature
            // is -14 and the shift about 0.21; a flat top gives no shift.
            const float shift = curvature < 0.0f ? 0.5f * (a - c) / curvature : 0.0f;
            const float o = (float(bestIndex - n) + std::clamp(shift, -0.5f, 0.5f)) * 0.5f;
            found.push_back(p + inward * o);
        }
        // Fewer than half the points with an edge leaves the side on its own line. As samples is
        // at least 8, fitLine gets four points or more.
        if (found.size() * 2 < points.size()) continue;
        cv::Vec4f fit;
        cv::fitLine(found, fit, cv::DIST_HUBER, 0, 0.01, 0.01);
        // fitLine returns the direction first and the point second; the pair holds them the other
        // way round.
        lines[std::size_t(k)] = std::make_pair(cv::Point2f(fit[2], fit[3]), cv::Point2f(fit[0], fit[1]));
    }

    // Corners: upper-left between the left and top sides, upper-right top and
    // right, lower-right right and bottom, lower-left bottom and left. A side
    // without an edge keeps its own line.
    std::array<std::pair<cv::Point2f, cv::Point2f>, 4> use;
    for (int k = 0; k < 4; ++k) {
        const Side& s = sides[k];
        const cv::Point2f along = s.to - s.from;
        use[std::size_t(k)] = lines[std::size_t(k)] ? *lines[std::size_t(k)]
                                                    : std::make_pair(s.from, along / std::hypot(along.x, along.y));
    }
    const cv::Point2f original[4] = {ul, ur, lr, ll};
    const int pairs[4][2] = {{3, 0}, {0, 1}, {1, 2}, {2, 3}};
    cv::Point corners[4];
    for (int c = 0; c < 4; ++c) {
        const auto& a = use[std::size_t(pairs[c][0])];
        const auto& b = use[std::size_t(pairs[c][1])];
        const std::optional<cv::Point2f> p = lineCrossing(a.first, a.second, b.first, b.second);
        // A corner that moved further than the sides could is kept.
        const cv::Point2f q = p && cv::norm(*p - original[c]) <= 3.0 * reach ? *p : original[c];
        corners[c] = cv::Point(int(std::lround(q.x)), int(std::lround(q.y)));
    }
    // corners runs round the outline while fromPoints takes lower-left before lower-right, hence
    // the swapped last two.
    out.refined = Quadrangle::fromPoints(corners[0], corners[1], corners[3], corners[2]);
    return out;
}

bool isDocumentBorder(const DocumentEdges& edges) {
    // Only the size counts, so sides may differ in sign, as for a card lying across a light and a
    // dark surface.
    return std::all_of(edges.contrast.begin(), edges.contrast.end(),
                       [](double c) { return std::fabs(c) >= kMinDocumentEdgeContrast; });
}

}  // namespace qzx
