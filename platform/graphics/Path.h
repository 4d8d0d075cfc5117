#pragma once
// A vector path kept as a list of elements, so that a shape can be built once,
// stored (a layer's shape path), measured, hit-tested and drawn many times.
// Coordinates are in the user space of whoever draws it.

#include <vector>

#include <opencv2/core/types.hpp>

namespace plat {

enum class FillRule { NonZero, EvenOdd };
/// How stroked lines end and how their segments meet.
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

class Path {
public:
    enum class Op { Move, Line, Curve, Close };
    /// One element: Move and Line use p[0]; Curve is a cubic Bezier with
    /// control points p[0], p[1] and end p[2]; Close uses none.
    struct Element {
        Op op;
        cv::Point2d p[3];
    };

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    /// A circular arc around (cx, cy) from `startAngle` to `endAngle` (radians,
    /// 0 along +x, growing towards +y). `clockwise` follows the screen: true
    /// draws with growing angles. A line joins the current point to the
    /// arc's start when there is one.
    void addArc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise = true);
    void close();

    /// Closed sub-paths.
    void addRect(const cv::Rect2d& r);
    void addRoundedRect(const cv::Rect2d& r, double cornerRadius);
    void addEllipse(const cv::Rect2d& r);
    void addPath(const Path& other);

    static Path rect(const cv::Rect2d& r);
    static Path roundedRect(const cv::Rect2d& r, double cornerRadius);
    static Path ellipse(const cv::Rect2d& r);

    bool empty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    /// The box around every point of the path, control points included
    /// (empty rect for an empty path).
    cv::Rect2d bounds() const;
    /// True when `p` is inside the filled path under `rule`.
    bool contains(cv::Point2d p, FillRule rule = FillRule::NonZero) const;
    /// The part of the path from `start` to `end`, as fractions (0 to 1) of
    /// its length, as a shape layer's stroke start and end keep: curves become
    /// short lines, and a part running over several sub-paths breaks with
    /// them. From 0 to 1 the path itself comes back; an empty path when
    /// end <= start.
    Path trimmed(double start, double end) const;
    /// The path's length (curves measured along short lines).
    double length() const;

    /// True when there is a current point (after a move, line or curve).
    bool hasCurrentPoint() const { return hasCurrent_; }
    cv::Point2d currentPoint() const { return current_; }

private:
    std::vector<Element> elements_;
    cv::Point2d current_{0, 0};
    cv::Point2d start_{0, 0};
    bool hasCurrent_ = false;
};

}  // namespace plat
