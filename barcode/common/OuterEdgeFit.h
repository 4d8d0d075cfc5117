#pragma once
// Geometry helpers of the two-dimensional detectors: edge points found by
// scans from outside a symbol, straight lines fitted to them (also to the
// outer envelope of a side where only some modules reach the edge) and their
// intersections.

#include "barcode/common/BitGrid.h"

#include <optional>
#include <vector>

namespace qzx::barcode::edgefit {

struct PointD {
    double x = 0;
    double y = 0;
};
inline PointD operator+(PointD a, PointD b) { return {a.x + b.x, a.y + b.y}; }
inline PointD operator-(PointD a, PointD b) { return {a.x - b.x, a.y - b.y}; }
inline PointD operator*(double k, PointD a) { return {k * a.x, k * a.y}; }
inline double dot(PointD a, PointD b) { return a.x * b.x + a.y * b.y; }
inline double cross(PointD a, PointD b) { return a.x * b.y - a.y * b.x; }
double length(PointD a);

/// A straight line: a point on it and its unit normal.
struct EdgeLine {
    PointD point;
    PointD normal;
};

/// Signed distance of p from the line, positive on the normal's side.
inline double residual(const EdgeLine& line, PointD p) { return dot(p - line.point, line.normal); }

/// Total least squares through at least three points; the normal is turned
/// towards `outward`.
std::optional<EdgeLine> fitLine(const std::vector<PointD>& points, PointD outward);

/// The outer edge of one side from edge points of which only some lie on it
/// (modules that do not reach the edge give points further in): for normals
/// swept up to `maxTiltDegrees` either side of `outward`, the supporting line
/// beyond which hardly any point lies; the one with the most points within
/// `tolerance` of it wins and is refitted to the points close to it.
/// Needs four points near the line and three close to its refit.
std::optional<EdgeLine> fitOuterEdge(const std::vector<PointD>& points, PointD outward, double tolerance,
                                     double maxTiltDegrees);

std::optional<PointD> intersect(const EdgeLine& a, const EdgeLine& b);

/// The pixel nearest to p is dark (outside the image counts as light).
bool darkAt(const BitGrid& image, PointD p);

/// Walks `steps` steps of `step` from `start` (which must be light) and
/// returns the point between the last light and the first dark sample.
std::optional<PointD> firstDarkOnScan(const BitGrid& image, PointD start, PointD step, int steps);

}  // namespace qzx::barcode::edgefit
