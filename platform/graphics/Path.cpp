/*
 * Builds vector paths as a list of move, line, curve and close elements, and answers geometric
 * questions about them. Arcs, rectangles and ellipses are broken down into those four elements, so
 * the later steps handle no other shapes. A current point and a sub-path start are kept in step
 * with the list, and a drawing call with no current point begins a sub-path itself, so a list
 * built here starts with a move. Length and trimming work on a flattened copy, bounds on the raw
 * points, and hit testing hands the path to cairo.
 */
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "platform/graphics/CairoPath.h"

namespace plat {

void Path::moveTo(double x, double y) {
    elements_.push_back({Op::Move, {{x, y}, {}, {}}});
    current_ = start_ = {x, y};
    hasCurrent_ = true;
}

// With no current point the line has nowhere to start, so its end becomes the start of a new
// sub-path and no segment is added.
void Path::lineTo(double x, double y) {
    if (!hasCurrent_) return moveTo(x, y);
    elements_.push_back({Op::Line, {{x, y}, {}, {}}});
    current_ = {x, y};
}

void Path::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    // The first control point stands in for the missing start, which keeps a move ahead of the
    // curve.
    if (!hasCurrent_) moveTo(c1x, c1y);
    elements_.push_back({Op::Curve, {{c1x, c1y}, {c2x, c2y}, {x, y}}});
    current_ = {x, y};
}

void Path::addArc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise) {
    // Written as a negated comparison so that a NaN radius is rejected along with negative ones.
    if (!(radius >= 0) || !std::isfinite(startAngle) || !std::isfinite(endAngle)) return;
    const double twoPi = 2 * M_PI;
    double sweep = endAngle - startAngle;
    // Brings the sweep into the requested direction, at most one full turn. Clockwise means
    // growing angles, so from 3π/2 to 0 clockwise the raw sweep of -3π/2 becomes +π/2. The
    // full-turn test comes first, otherwise 0 to 2π anticlockwise would collapse to nothing.
    if (std::abs(sweep) >= twoPi) {
        sweep = clockwise ? twoPi : -twoPi;
    } else if (clockwise && sweep < 0) {
        sweep += twoPi;
    } else if (!clockwise && sweep > 0) {
        sweep -= twoPi;
    }
    const cv::Point2d start{cx + radius * std::cos(startAngle), cy + radius * std::sin(startAngle)};
    // Joins the arc to whatever precedes it with a straight line; addRoundedRect gets its straight
    // sides this way.
    if (hasCurrent_)
        lineTo(start.x, start.y);
    else
        moveTo(start.x, start.y);
    // Cubic pieces of at most a quarter turn each.
    const int pieces = std::max(1, int(std::ceil(std::abs(sweep) / (M_PI / 2) - 1e-9)));
    // The 1e-9 taken off above keeps rounding noise from turning an exact quarter turn into two
    // pieces.
    const double step = sweep / pieces;
    // Control arm length as a fraction of the radius, about 0.5523 for a quarter turn. It takes
    // the sign of the step, so the same formulas serve both directions. A zero sweep skips the
    // loop and leaves just the start point.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a0 = startAngle;
    for (int i = 0; i < pieces && sweep != 0; ++i) {
        const double a1 = a0 + step;
        const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        curveTo(cx + radius * (c0 - k * s0), cy + radius * (s0 + k * c0), cx + radius * (c1 + k * s1),
                cy + radius * (s1 - k * c1), cx + radius * c1, cy + radius * s1);
        a0 = a1;
    }
}

void Path::close() {
    if (!hasCurrent_) return;
    elements_.push_back({Op::Close, {}});
    // The current point stays valid after a close, so a following line continues from the
    // sub-path's start without a new move.
    current_ = start_;
}

void Path::addRect(const cv::Rect2d& r) {
    moveTo(r.x, r.y);
    lineTo(r.x + r.width, r.y);
    lineTo(r.x + r.width, r.y + r.height);
    lineTo(r.x, r.y + r.height);
    close();
}

void Path::addRoundedRect(const cv::Rect2d& r, double cornerRadius) {
    // Held to half the shorter side so that neighbouring corners cannot overlap: a 100 by 20 rect
    // asked for 30 gets 10.
    const double radius = std::clamp(cornerRadius, 0.0, std::min(std::abs(r.width), std::abs(r.height)) / 2);
    if (!(radius > 0)) return addRect(r);
    const double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    moveTo(x0 + radius, y0);
    addArc(x1 - radius, y0 + radius, radius, -M_PI / 2, 0, true);
    addArc(x1 - radius, y1 - radius, radius, 0, M_PI / 2, true);
    addArc(x0 + radius, y1 - radius, radius, M_PI / 2, M_PI, true);
    addArc(x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2, true);
    close();
}

void Path::addEllipse(const cv::Rect2d& r) {
    // A unit circle's quarter pieces, stretched to the rect.
    const double k = 4.0 / 3.0 * (std::sqrt(2.0) - 1);
    const double cx = r.x + r.width / 2, cy = r.y + r.height / 2, rx = r.width / 2, ry = r.height / 2;
    moveTo(cx + rx, cy);
    curveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    curveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    curveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    curveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    close();
}

// Replays the elements through the public methods rather than copying the list, so the current
// point and sub-path start end up right for further drawing.
void Path::addPath(const Path& other) {
    for (const auto& e : other.elements_) {
        switch (e.op) {
            case Op::Move: moveTo(e.p[0].x, e.p[0].y); break;
            case Op::Line: lineTo(e.p[0].x, e.p[0].y); break;
            case Op::Curve: curveTo(e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y); break;
            case Op::Close: close(); break;
        }
    }
}

Path Path::rect(const cv::Rect2d& r) {
    Path p;
    p.addRect(r);
    return p;
}

Path Path::roundedRect(const cv::Rect2d& r, double cornerRadius) {
    Path p;
    p.addRoundedRect(r, cornerRadius);
    return p;
}

Path Path::ellipse(const cv::Rect2d& r) {
    Path p;
    p.addEllipse(r);
    return p;
}

namespace {

/// The path as polylines: one list of points per sub-path, curves cut into
/// short lines, a closing segment added for closed sub-paths.
std::vector<std::vector<cv::Point2d>> polylines(const std::vector<Path::Element>& elements) {
    constexpr int kCurvePieces = 32;
    std::vector<std::vector<cv::Point2d>> lines;
    for (const auto& e : elements) {
        switch (e.op) {
            case Path::Op::Move: lines.push_back({e.p[0]}); break;
            case Path::Op::Line: lines.back().push_back(e.p[0]); break;
            case Path::Op::Curve: {
                // Relies on a move or a close having opened a list before any line or curve
                // arrives.
                const cv::Point2d p0 = lines.back().back();
                for (int i = 1; i <= kCurvePieces; ++i) {
                    const double t = double(i) / kCurvePieces, u = 1 - t;
                    lines.back().push_back(u * u * u * p0 + 3 * u * u * t * e.p[0] + 3 * u * t * t * e.p[1] +
                                           t * t * t * e.p[2]);
                }
                break;
            }
            case Path::Op::Close: {
                const cv::Point2d first = lines.back().front();
                lines.back().push_back(first);
                lines.push_back({first});  // what follows a close starts there
                break;
            }
        }
    }
    return lines;
}

}  // namespace

// Sums straight chords, so curved parts come out very slightly short. Gaps between sub-paths add
// nothing.
double Path::length() const {
    double total = 0;
    for (const auto& line : polylines(elements_))
        for (size_t i = 1; i < line.size(); ++i) total += cv::norm(line[i] - line[i - 1]);
    return total;
}

// Keeps the part between two fractions of the total length, counted across all sub-paths in order.
// The full range returns an exact copy; any other range gives open polylines, with curves
// flattened and closes turned into plain segments. Non-finite fractions count as 0, and an empty
// or reversed range gives an empty path.
Path Path::trimmed(double start, double end) const {
    start = std::clamp(std::isfinite(start) ? start : 0.0, 0.0, 1.0);
    end = std::clamp(std::isfinite(end) ? end : 0.0, 0.0, 1.0);
    if (start <= 0 && end >= 1) return *this;
    Path out;
    const double total = length();
    if (!(end > start) || !(total > 0) || !std::isfinite(total)) return out;
    const double from = start * total, to = end * total;
    double walked = 0;
    for (const auto& line : polylines(elements_)) {
        // Reset for each sub-path so that the trimmed pieces are not joined across a gap.
        bool drawing = false;
        for (size_t i = 1; i < line.size(); ++i) {
            const cv::Point2d a = line[i - 1], b = line[i];
            const double len = cv::norm(b - a);
            const double s0 = walked, s1 = walked + len;
            walked = s1;
            // The distance walked is already updated here, so skipped segments still count.
            // Skipping zero lengths also protects the divisions below.
            if (len <= 0 || s1 <= from || s0 >= to) continue;
            // Cuts the segment where the range begins or ends inside it. With a range of 25 to 75,
            // a segment covering 20 to 40 starts a quarter of the way along, and one covering 60
            // to 80 stops at three quarters.
            const cv::Point2d p = s0 >= from ? a : a + (b - a) * ((from - s0) / len);
            const cv::Point2d q = s1 <= to ? b : a + (b - a) * ((to - s0) / len);
            if (!drawing) out.moveTo(p.x, p.y), drawing = true;
            out.lineTo(q.x, q.y);
        }
    }
    return out;
}

// Boxes the control points as well as the end points, so the result encloses a curve but may be
// larger than it. A curve from (0,0) to (10,0) with controls (0,10) and (10,10) peaks at y = 7.5,
// yet the box is 10 high. An empty path gives an empty rect.
cv::Rect2d Path::bounds() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const auto& e : elements_) {
        const int n = e.op == Op::Curve ? 3 : e.op == Op::Close ? 0 : 1;
        for (int i = 0; i < n; ++i) {
            const cv::Point2d& p = e.p[i];
            if (!any) {
                x0 = x1 = p.x, y0 = y1 = p.y, any = true;
            } else {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
        }
    }
    return any ? cv::Rect2d(x0, y0, x1 - x0, y1 - y0) : cv::Rect2d();
}

bool Path::contains(cv::Point2d p, FillRule rule) const {
    if (elements_.empty()) return false;
    // The surface exists just to obtain a cairo context; cairo's fill test is purely geometric, so
    // one pixel is enough for points anywhere. Open sub-paths are treated as closed, as in a fill.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    appendToCairo(cr, *this);
    cairo_set_fill_rule(cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    const bool inside = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return inside;
}

}  // namespace plat
