#pragma once
// Straight lines and line segments in integer pixels with 16.16 fixed-point
// unit directions (65536 means 1.0). Distances used to score many points
// against a line stay in 32-bit integer arithmetic.

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/imaging/Ref.h"

namespace mv {

/// 16.16 unit direction of the integer vector (dx, dy); (0, 0) for a zero
/// vector. Uses the bit-level reciprocal square root estimate refined by two
/// Newton steps, so results are reproducible to the last unit.
cv::Point normalizeDirection(int dx, int dy);
inline cv::Point normalizeDirection(const cv::Point& v) { return normalizeDirection(v.x, v.y); }

/// 1 / sqrt(s) in single precision: the bit-level estimate refined by two
/// Newton steps (the estimate normalizeDirection uses).
float fastInverseSqrt(float s);

class LineSegment;

/// A point and a 16.16 unit direction; (0, 0) when the direction is undefined.
class Line {
public:
    Line() = default;
    Line(const cv::Point& start, const cv::Point& direction) : start_(start), direction_(direction) {}
    virtual ~Line() = default;

    const cv::Point& start() const { return start_; }
    const cv::Point& direction() const { return direction_; }
    void setStart(const cv::Point& p) { start_ = p; }
    void setDirection(const cv::Point& d) { direction_ = d; }

    /// squaredDistanceFixed as a double.
    virtual double pointDistance(const cv::Point& p) const;
    /// Appends every point whose squaredDistanceFixed is below the threshold.
    virtual void collectInliers(const std::vector<cv::Point>& points, std::vector<cv::Point>& out,
                                double threshold) const;
    /// Debug drawing: circles around two point sets, then the line itself.
    virtual void drawWithPoints(cv::Mat& image, const std::vector<cv::Point>& pointsA,
                                const std::vector<cv::Point>& pointsB, const cv::Scalar& colour) const;
    /// Minus the number of points whose squaredDistanceFixed is below 82.
    virtual double inlierScore(const std::vector<cv::Point>& points) const;
    /// Squared distance in integer arithmetic; 0xFFFFFFFF without a direction.
    virtual uint32_t squaredDistanceFixed(const cv::Point& p) const;
    /// Draws the part of the line inside the image; returns 0 when something
    /// was drawn, 1 otherwise.
    virtual int draw(cv::Mat& image, const cv::Scalar& colour) const;
    /// Clips the line to the rectangle; returns 0 and fills out with the two
    /// border crossings, or 1 when fewer than two were found. Only the start,
    /// end and direction of out are written.
    virtual int clipToRect(const cv::Rect& rect, LineSegment& out) const;
    virtual bool crossesRect(const cv::Rect& rect) const;
    virtual int clipToSize(const cv::Size& size, LineSegment& out) const;
    virtual void reverse();
    virtual void log(int level) const;

    /// Least-squares line through the points; with fewer than two points the
    /// line from (0, 0) pointing down (direction (0, 65536)).
    static Line fitToPoints(const std::vector<cv::Point>& points);
    /// Squared Euclidean distance of (x, y) from the line in floating point;
    /// the largest double when the line has no direction.
    double squaredDistance(float x, float y) const;
    /// Intersection of two lines, truncated to integers; none when they are
    /// (numerically) parallel or the crossing lies beyond the integer range.
    static std::optional<cv::Point> intersect(const Line& a, const Line& b);

protected:
    cv::Point start_{0, 0};
    cv::Point direction_{0, 0};
};

/// Reference-counted segment interface, held through `Ref<ISegment>`.
class ISegment : public RefCounted {
public:
    /// Segments have no stored form; both log and set error to 1.
    virtual void toJson(rapidjson::Writer<rapidjson::StringBuffer>& writer, int& error) const;
    virtual void fromJson(const rapidjson::Value& reader, int& error);

    virtual double squaredStartDistance(const ISegment& other) const = 0;
    virtual Ref<ISegment> clone() const = 0;
    virtual void add(const Ref<ISegment>& other) = 0;
    virtual void scale(double divisor) = 0;
    virtual void log(int level) const = 0;
};

/// A line with an end point; its direction is the normalised (end - start).
class LineSegment : public Line, public ISegment {
public:
    LineSegment() = default;
    /// From start to end, direction computed.
    LineSegment(const cv::Point& start, const cv::Point& end);
    /// All three given as they are.
    LineSegment(const cv::Point& start, const cv::Point& direction, const cv::Point& end)
        : Line(start, direction), end_(end) {}

    const cv::Point& end() const { return end_; }
    /// Moves both points and recomputes the direction.
    void setPoints(const cv::Point& start, const cv::Point& end);

    uint32_t squaredDistanceFixed(const cv::Point& p) const override;
    int draw(cv::Mat& image, const cv::Scalar& colour) const override;
    void reverse() override;
    void log(int level) const override;

    double squaredStartDistance(const ISegment& other) const override;
    double squaredStartDistance(const Line& other) const;
    double squaredStartDistance(const LineSegment& other) const {
        return squaredStartDistance(static_cast<const Line&>(other));
    }
    /// Point-to-segment squared distance in 10-bit fixed-point steps.
    uint32_t squaredDistanceToSegment(const cv::Point& p) const;
    Ref<ISegment> clone() const override;
    /// Adds the other segment's start and end to this one's.
    void add(const Ref<ISegment>& other) override;
    /// Divides both points by the divisor, truncating; a zero or non-finite
    /// divisor, or a result beyond the integer range, leaves the segment as
    /// it was.
    void scale(double divisor) override;
    /// Grows the segment by about `before` pixels beyond its start and
    /// `after` beyond its end along its longer axis; the direction stays.
    void extend(uint32_t before, uint32_t after);

private:
    friend class Line;
    void updateDirection();

    cv::Point end_{0, 0};
};

/// Foot of the perpendicular from (x, y) onto the line, in single precision;
/// none when the line has no usable direction.
std::optional<cv::Point2f> projectPointOntoLine(const Line& line, const cv::Point2f& point);

}  // namespace mv
