/*
 * Models infinite lines and bounded segments over integer pixel coordinates, with distance tests,
 * clipping, intersection, fitting, drawing and projection. A line is a start point plus a unit
 * direction in 16.16 fixed point, so 65536 stands for 1.0, and a zero direction marks a degenerate
 * line. Directions come from an approximate inverse square root, and the distance and intersection
 * code scales them back by 65536 or a 16-bit shift. Clipping intersects the line with the four
 * borders of a rectangle, and drawing a line relies on that clip. A segment adds an end point, and
 * its direction has to be recomputed when the end points are replaced.
 */
#include "core/imaging/Line.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "core/runtime/Log.h"

namespace mv {

namespace {

// 32-bit arithmetic that wraps like the hardware does, without undefined behaviour.
inline int32_t mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// Initial estimate of 1/sqrt(s) from the bits of s.
inline float rsqrtEstimate(float s) {
    int32_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    // Shifting the bits right halves the exponent, and the subtraction negates it, which
    // approximates the power -1/2. It holds for positive normal s: s = 1 gives about 0.966. The
    // copies through memcpy read the bits without breaking aliasing rules.
    const int32_t e = 0x5F3759DF - (bits >> 1);
    float r;
    std::memcpy(&r, &e, sizeof r);
    return r;
}

// 1/sqrt(s): the estimate refined by two Newton steps.
inline float rsqrtRefined(float s) {
    const float h = 0.5f * s;
    float r = rsqrtEstimate(s);
    for (int i = 0; i < 2; ++i) {
        const float rr = r * r;
        // Newton step r * (1.5 - 0.5 * s * r * r). For s = 1 the estimate 0.966 becomes 0.9983 and
        // then 0.999996, so the result stays slightly low and callers round their products.
        r = std::fma(-rr, h, 1.5f) * r;
    }
    return r;
}

// Integer value of a double when it fits, else none.
inline bool toInt(double v, int& out) {
    // The negated form also refuses NaN, which fails both comparisons; out is then left untouched.
    if (!(v >= static_cast<double>(INT_MIN) && v <= static_cast<double>(INT_MAX))) return false;
    out = static_cast<int>(v);
    return true;
}

inline int saturateInt(double v) {
    // NaN has to be caught first, because it passes neither limit test below and casting it to int
    // is undefined.
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(v);
}

inline uint32_t saturateU32(int64_t v) {
    // Only the upper end is capped, so v must not be negative; callers pass sums of squares.
    return v > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(v);
}

inline int64_t squaredNorm64(int64_t x, int64_t y) { return x * x + y * y; }

}  // namespace

float fastInverseSqrt(float s) { return rsqrtRefined(s); }

// Scales (dx, dy) to a 16.16 unit vector, for example (10, 0) to (65536, 0). Keep both components
// within -32767..32767: the squared length then stays below 2^31 and the 16-bit shift loses
// nothing, whereas larger values wrap. A zero vector, or a non-finite inverse root, gives (0, 0).
cv::Point normalizeDirection(int dx, int dy) {
    if (dx == 0 && dy == 0) return {0, 0};
    const int32_t s = add32(mul32(dx, dx), mul32(dy, dy));
    const float r = rsqrtRefined(static_cast<float>(s));
    if (!std::isfinite(r)) return {0, 0};
    const auto component = [r](int32_t c) {
        const int32_t shifted = static_cast<int32_t>(static_cast<uint32_t>(c) << 16);
        // Adding 0.5 before the floor rounds to the nearest unit, which absorbs the small
        // shortfall of r: an axis-aligned vector gives 65535.7 and still ends at 65536.
        return static_cast<int>(std::floor(std::fma(static_cast<float>(shifted), r, 0.5f)));
    };
    return {component(dx), component(dy)};
}

// ---------------------------------------------------------------------------
// Line

double Line::pointDistance(const cv::Point& p) const { return static_cast<double>(squaredDistanceFixed(p)); }

// Appends to out without clearing it, so results of several calls accumulate. The threshold is in
// squared pixels and is exclusive: with 4, points at distance 0 or 1 are kept and those at 2 are
// not.
void Line::collectInliers(const std::vector<cv::Point>& points, std::vector<cv::Point>& out, double threshold) const {
    for (const cv::Point& p : points)
        if (static_cast<double>(squaredDistanceFixed(p)) < threshold) out.push_back(p);
}

void Line::drawWithPoints(cv::Mat& image, const std::vector<cv::Point>& pointsA, const std::vector<cv::Point>& pointsB,
                          const cv::Scalar& colour) const {
    if (image.empty()) return;
    for (const cv::Point& p : pointsA) cv::circle(image, p, 3, colour, 2);
    for (const cv::Point& p : pointsB) cv::circle(image, p, 8, colour, 2);
    // The status is ignored: if the line misses the image, only the circles appear.
    draw(image, colour);
}

// The count is negated, so a line with more inliers scores lower. The limit 82 admits squared
// distances up to 81, which is 9 pixels.
double Line::inlierScore(const std::vector<cv::Point>& points) const {
    int count = 0;
    for (const cv::Point& p : points)
        if (squaredDistanceFixed(p) < 82) ++count;
    return -static_cast<double>(count);
}

// Computes the cross product of the unit direction with (p - start), which is the signed distance,
// and squares it. With start (0, 0), direction (65536, 0) and p = (5, 3), a is 3, b is 0 and the
// result is 9. Coordinates of 32768 or more can wrap in the 16.16 products. A zero direction
// returns the largest value, so no point counts as near.
uint32_t Line::squaredDistanceFixed(const cv::Point& p) const {
    const int32_t dx = direction_.x, dy = direction_.y;
    if (dx == 0 && dy == 0) return 0xFFFFFFFFu;
    const int32_t a = sub32(mul32(p.y, dx), mul32(p.x, dy)) >> 16;
    const int32_t b = sub32(mul32(dy, start_.x), mul32(start_.y, dx)) >> 16;
    const uint32_t d = static_cast<uint32_t>(add32(a, b));
    // Squaring the unsigned form of a negative distance is still right modulo 2^32: -3 gives 9.
    return d * d;
}

// Returns 0 when something was drawn and 1 for an empty image or a line that misses it, the same
// convention as clipToRect.
int Line::draw(cv::Mat& image, const cv::Scalar& colour) const {
    if (image.empty()) return 1;
    LineSegment clipped;
    if (clipToRect(cv::Rect(0, 0, image.cols, image.rows), clipped) != 0) return 1;
    cv::line(image, clipped.start(), clipped.end(), colour, 2);
    return 0;
}

// Collects where the line meets the four borders, taken in the order top, right, bottom, left, and
// keeps two of the hits as the clipped segment. Returns 0 with at least two hits, else 1; out is
// overwritten in both cases, so use it only after 0. An empty rectangle accepts no hit.
int Line::clipToRect(const cv::Rect& rect, LineSegment& out) const {
    const int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const int x1 = x + w - 1, y1 = y + h - 1;
    const cv::Point corners[4][2] = {
        {{x, y}, {x1, y}}, {{x1, y}, {x1, y1}}, {{x1, y1}, {x, y1}}, {{x, y1}, {x, y}}};

    int hits = 0;
    cv::Point p1(0, 0), p2(0, 0);
    for (const auto& border : corners) {
        const Line edge(border[0], normalizeDirection(border[1] - border[0]));
        const std::optional<cv::Point> hit = intersect(*this, edge);
        if (!hit) continue;
        const cv::Point& p = *hit;
        // The border lines are infinite, so hits beyond their corners are dropped here. The 64-bit
        // sums keep x + w and y + h from overflowing.
        if (!(p.x >= x && static_cast<int64_t>(p.x) < static_cast<int64_t>(x) + w && p.y >= y &&
              static_cast<int64_t>(p.y) < static_cast<int64_t>(y) + h))
            continue;
        if (hits == 0) {
            p1 = p;
        } else if (hits == 1) {
            p2 = p;
        } else {
            // A line through a corner hits two borders at the same point, so later hits replace p2
            // when they lie farther from p1. In a 10 x 10 rectangle the diagonal through (9, 0)
            // and (0, 9) yields (9, 0) twice, then (0, 9), which takes over p2.
            const double dNew = std::hypot(double(p.x) - p1.x, double(p.y) - p1.y);
            const double dOld = std::hypot(double(p2.x) - p1.x, double(p2.y) - p1.y);
            if (dNew > dOld) p2 = p;
        }
        ++hits;
    }
    out.start_ = p1;
    out.end_ = p2;
    // The direction runs from the first hit to the other one, so it may be opposite to this line's
    // direction: a line pointing up still comes out pointing down. A line touching only a corner
    // gives equal ends and a zero direction.
    out.direction_ = normalizeDirection(p2.x - p1.x, p2.y - p1.y);
    return hits >= 2 ? 0 : 1;
}

bool Line::crossesRect(const cv::Rect& rect) const {
    LineSegment scratch;
    return clipToRect(rect, scratch) == 0;
}

int Line::clipToSize(const cv::Size& size, LineSegment& out) const {
    return clipToRect(cv::Rect(0, 0, size.width, size.height), out);
}

void Line::reverse() { direction_ = -direction_; }

void Line::log(int level) const {
    if (level > 0) return;
    qzx::log(qzx::kLogDebug, "func", "line", __LINE__, "StartPoint: (%d, %d)", start_.x, start_.y);
    qzx::log(qzx::kLogDebug, "func", "line", __LINE__, "Direction: (%lf, %lf)",
             static_cast<double>(direction_.x / 65536.0f), static_cast<double>(direction_.y / 65536.0f));
}

// Least-squares fit. With fewer than two points the result is a vertical line through the origin,
// which callers can't tell apart from a real fit.
Line Line::fitToPoints(const std::vector<cv::Point>& points) {
    Line line(cv::Point(0, 0), cv::Point(0, 65536));
    if (points.size() < 2) return line;
    cv::Vec4f f;
    cv::fitLine(points, f, cv::DIST_L2, 0, 0.01, 0.01);
    const float vx = f[0], vy = f[1];
    // fitLine returns the unit direction in f[0], f[1] and a point on the line in f[2], f[3]. That
    // point is rounded to whole pixels, so the stored line can shift by up to half a pixel on each
    // axis.
    line.start_ = cv::Point(saturateInt(std::nearbyint(static_cast<double>(f[2]))),
                            saturateInt(std::nearbyint(static_cast<double>(f[3]))));
    const float q = std::fma(vx, vx, vy * vy);
    const float h = 0.5f * q;
    const float r0 = rsqrtEstimate(q);
    const float r1 = std::fma(-(r0 * r0), h, 1.5f) * r0;
    // Second Newton step and the 16.16 scaling in one product; for (1, 0) R is about 65535.7,
    // which rounds to 65536 below.
    const float R = r1 * 65536.0f * std::fma(-(r1 * r1), h, 1.5f);
    line.direction_ = cv::Point(saturateInt(std::floor(std::fma(R, vx, 0.5f))),
                                saturateInt(std::floor(std::fma(R, vy, 0.5f))));
    return line;
}

// Sub-pixel counterpart of squaredDistanceFixed, using the form a x + b y + c = 0 through start
// and start + direction. Dividing by a * a + b * b cancels any rounding in the direction's length.
// For start (0, 0), direction (65536, 0) and the point (5, 2.5) it gives 6.25; a zero direction
// gives DBL_MAX.
double Line::squaredDistance(float x, float y) const {
    const float dx = direction_.x / 65536.0f;
    const float dy = direction_.y / 65536.0f;
    const double a = -dy, b = dx;
    if (std::fabs(a) < 0.001 && std::fabs(b) < 0.001) return DBL_MAX;
    const double sx = start_.x, sy = start_.y;
    const double c = (sy + dy) * sx - (sx + dx) * sy;
    const double e = a * x + b * y + c;
    return e * e / (a * a + b * b);
}

// Solves A.start + t * a for the point lying on B, with t = n / det. Returns none for
// near-parallel lines, a zero direction, or a point outside the int range.
std::optional<cv::Point> Line::intersect(const Line& A, const Line& B) {
    const float ax = A.direction_.x / 65536.0f, ay = A.direction_.y / 65536.0f;
    const float bx = B.direction_.x / 65536.0f, by = B.direction_.y / 65536.0f;
    const int64_t cross = static_cast<int64_t>(B.direction_.x) * A.direction_.y -
                          static_cast<int64_t>(B.direction_.y) * A.direction_.x;
    // The divisor is 65536 squared, undoing both 16.16 scales, so det is the sine of the angle
    // between the lines. The limit below treats a cross product of 42 units or less as parallel.
    const float det = static_cast<float>(cross) / 4294967296.0f;
    if (std::fabs(det) < 1e-8f) return std::nullopt;
    const float n = bx * static_cast<float>(static_cast<int64_t>(B.start_.y) - A.start_.y) +
                    by * static_cast<float>(static_cast<int64_t>(A.start_.x) - B.start_.x);
    const float px = static_cast<float>(A.start_.x) + n * ax / det;
    const float py = static_cast<float>(A.start_.y) + n * ay / det;
    cv::Point p;
    // Truncation goes toward zero, so 3.9 becomes 3 and -0.5 becomes 0; in clipToRect a hit less
    // than a pixel left of column 0 therefore still counts.
    if (!toInt(std::trunc(static_cast<double>(px)), p.x) || !toInt(std::trunc(static_cast<double>(py)), p.y))
        return std::nullopt;
    return p;
}

// ---------------------------------------------------------------------------
// ISegment

void ISegment::toJson(rapidjson::Writer<rapidjson::StringBuffer>&, int& error) const {
    // Nothing is written; the caller learns of the failure only through error.
    qzx::log(qzx::kLogError, "func", "line", __LINE__, "Default implementation called");
    error = 1;
}

void ISegment::fromJson(const rapidjson::Value&, int& error) {
    qzx::log(qzx::kLogError, "func", "line", __LINE__, "Default implementation called");
    error = 1;
}

// ---------------------------------------------------------------------------
// LineSegment

LineSegment::LineSegment(const cv::Point& start, const cv::Point& end) : Line(start, {0, 0}), end_(end) {
    // The base starts with a zero direction because the real one depends on both ends.
    updateDirection();
}

void LineSegment::setPoints(const cv::Point& start, const cv::Point& end) {
    start_ = start;
    end_ = end;
    updateDirection();
}

void LineSegment::updateDirection() { direction_ = normalizeDirection(sub32(end_.x, start_.x), sub32(end_.y, start_.y)); }

// Distance to the nearest point of the segment, not of the infinite line. For (0, 0) to (10, 0),
// the point (5, 3) has t = 0.5 and gives 9, while (13, 4) has t = 1.3, is measured from the end
// and gives 25. The foot point is truncated to whole pixels, and a zero-length segment is treated
// as a point.
uint32_t LineSegment::squaredDistanceFixed(const cv::Point& p) const {
    const int64_t ex = int64_t(end_.x) - start_.x, ey = int64_t(end_.y) - start_.y;
    const int64_t px = int64_t(p.x) - start_.x, py = int64_t(p.y) - start_.y;
    const int64_t L = squaredNorm64(ex, ey);
    if (L == 0) return saturateU32(squaredNorm64(px, py));
    const float t = static_cast<float>(px * ex + py * ey) / static_cast<float>(L);
    if (t < 0.0f || std::isnan(t)) return saturateU32(squaredNorm64(px, py));
    if (t > 1.0f) return saturateU32(squaredNorm64(int64_t(p.x) - end_.x, int64_t(p.y) - end_.y));
    const int64_t fx = static_cast<int64_t>(std::trunc(static_cast<float>(start_.x) + t * static_cast<float>(ex)));
    const int64_t fy = static_cast<int64_t>(std::trunc(static_cast<float>(start_.y) + t * static_cast<float>(ey)));
    return saturateU32(squaredNorm64(p.x - fx, p.y - fy));
}

uint32_t LineSegment::squaredDistanceToSegment(const cv::Point& p) const {
    // 64-bit intermediates: with 32-bit ones the scaled projection overflows
    // for segments longer than about 1450 pixels.
    const int64_t ex = int64_t(end_.x) - start_.x, ey = int64_t(end_.y) - start_.y;
    const int64_t px = int64_t(p.x) - start_.x, py = int64_t(p.y) - start_.y;
    const int64_t L = squaredNorm64(ex, ey);
    if (L == 0) return saturateU32(squaredNorm64(px, py));
    // The projection is an integer in 1/1024 of the segment, so no floats are involved: (5, 3)
    // against (0, 0) to (10, 0) gives 512 and the foot (5, 0). Truncation near either end moves
    // the foot onto that end, which matches the outer branches.
    const int64_t t = (px * ex + py * ey) * 1024 / L;
    if (t < 0) return saturateU32(squaredNorm64(px, py));
    if (t <= 1024) return saturateU32(squaredNorm64(px - t * ex / 1024, py - t * ey / 1024));
    return saturateU32(squaredNorm64(int64_t(p.x) - end_.x, int64_t(p.y) - end_.y));
}

int LineSegment::draw(cv::Mat& image, const cv::Scalar& colour) const {
    if (image.empty()) return 1;
    cv::line(image, start_, end_, colour, 2);
    return 0;
}

// Both steps are needed, so that the direction keeps pointing from start to end.
void LineSegment::reverse() {
    Line::reverse();
    std::swap(start_, end_);
}

void LineSegment::log(int level) const {
    if (level > 0) return;
    Line::log(level);
    qzx::log(qzx::kLogDebug, "func", "line", __LINE__, "EndPoint: (%d, %d)", end_.x, end_.y);
}

double LineSegment::squaredStartDistance(const ISegment& other) const {
    const auto* segment = dynamic_cast<const LineSegment*>(&other);
    if (segment == nullptr) return DBL_MAX;
    // The cast selects the overload taking a Line, which compares start points only. Other segment
    // kinds get DBL_MAX above.
    return squaredStartDistance(static_cast<const Line&>(*segment));
}

double LineSegment::squaredStartDistance(const Line& other) const {
    const int64_t dx = int64_t(start_.x) - other.start().x, dy = int64_t(start_.y) - other.start().y;
    return static_cast<double>(squaredNorm64(dx, dy));
}

// Passes the stored direction on instead of deriving it again from the end points.
Ref<ISegment> LineSegment::clone() const { return Ref<ISegment>(new LineSegment(start_, direction_, end_)); }

// Sums the end points, so adding and then scaling by the count gives a mean segment: (0, 0)-(10,
// 0) plus (2, 4)-(12, 4) is (2, 4)-(22, 4), and scale(2) makes it (1, 2)-(11, 2). A null pointer
// or another segment kind changes nothing.
void LineSegment::add(const Ref<ISegment>& other) {
    const auto* segment = dynamic_cast<const LineSegment*>(other.get());
    if (segment == nullptr) return;
    start_ = cv::Point(add32(start_.x, segment->start_.x), add32(start_.y, segment->start_.y));
    end_ = cv::Point(add32(end_.x, segment->end_.x), add32(end_.y, segment->end_.y));
    updateDirection();
}

void LineSegment::scale(double divisor) {
    const double f = 1.0 / divisor;
    cv::Point s, e;
    // All four coordinates are converted before any is stored, so a refused divisor, such as 0 or
    // NaN, leaves the segment as it was.
    if (!std::isfinite(f) || !toInt(std::trunc(start_.x * f), s.x) || !toInt(std::trunc(start_.y * f), s.y) ||
        !toInt(std::trunc(end_.x * f), e.x) || !toInt(std::trunc(end_.y * f), e.y)) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__, "Cannot scale segment by %f", divisor);
        return;
    }
    setPoints(s, e);
}

void LineSegment::extend(uint32_t before, uint32_t after) {
    const int64_t dx = int64_t(end_.x) - start_.x, dy = int64_t(end_.y) - start_.y;
    // Lengths are counted along the longer axis, not along the segment. For (0, 0)-(10, 5) with
    // before 2 and after 4, n is 10, kb is -0.2 and ka is 1.4, giving (-2, -1)-(14, 7).
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    if (n == 0) {
        start_ = end_ = cv::Point(0, 0);
        return;
    }
    const double kb = -static_cast<double>(before) / static_cast<double>(n);
    const double ka = static_cast<double>(after) / static_cast<double>(n) + 1.0;
    // Both new ends are offsets from the old start, which the next line overwrites.
    const cv::Point s = start_;
    start_ = cv::Point(saturateInt(s.x + std::nearbyint(kb * dx)), saturateInt(s.y + std::nearbyint(kb * dy)));
    end_ = cv::Point(saturateInt(s.x + std::nearbyint(ka * dx)), saturateInt(s.y + std::nearbyint(ka * dy)));
}

// ---------------------------------------------------------------------------

namespace {

// Normalises a vector given in 16.16 units to a 16.16 unit vector, rounding
// each component to the nearest unit.
cv::Point2f normalizeFixed(float x, float y) {
    const float r = rsqrtRefined(x * x + y * y);
    // A zero vector ends here: the second Newton step squares about 2e19, which overflows to
    // infinity, and infinity times zero is NaN.
    if (!std::isfinite(r)) return {0.0f, 0.0f};
    return {std::round(x * r * 65536.0f), std::round(y * r * 65536.0f)};
}

}  // namespace

// Intersects the line with its perpendicular through the point, using the same equations as
// Line::intersect but keeping the sub-pixel result. For start (0, 0), direction (65536, 0) and the
// point (5.3, 2), the rounded position is (5, 2), n is -5, det is -1 and the result is (5, 0).
std::optional<cv::Point2f> projectPointOntoLine(const Line& line, const cv::Point2f& point) {
    const cv::Point& u = line.direction();
    cv::Point2f w = normalizeFixed(-static_cast<float>(u.y), static_cast<float>(u.x));
    w = normalizeFixed(w.x, w.y);

    // The perpendicular through the point, started at its rounded position.
    const float qx = std::nearbyint(point.x), qy = std::nearbyint(point.y);
    const float ux = u.x / 65536.0f, uy = u.y / 65536.0f;
    const float wx = w.x / 65536.0f, wy = w.y / 65536.0f;
    const float det = (w.x * static_cast<float>(u.y) - w.y * static_cast<float>(u.x)) * 2.3283064e-10f;
    // For a unit direction det is close to -1, so this catches a zero direction; the negated test
    // refuses NaN as well.
    if (!(std::fabs(det) >= 1e-8f)) return std::nullopt;
    const float sx = static_cast<float>(line.start().x), sy = static_cast<float>(line.start().y);
    const float n = wx * (qy - sy) + wy * (sx - qx);
    const float t = n / det;
    return cv::Point2f(sx + t * ux, sy + t * uy);
}

}  // namespace mv
