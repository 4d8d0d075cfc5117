/*
 * Runs the line segment detector on a drawn rectangle and on a synthetic photograph of a page, and
 * checks how much of each known edge the found segments cover. Coverage is measured by
 * edgeCoverage, because a detector may split one edge into several overlapping pieces. Other tests
 * pin how raw float segments become integer ones and which status is returned for refused images,
 * cancellation and a segment limit. Results are appended to the caller's list, so failed calls are
 * checked by its size staying the same.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "core/imaging/LineSegmentDetector.h"
#include "tests/core/imaging/GeometryTestImages.h"

namespace {

using mv::LineSegment;
using mv::LineSegmentDetector;

// Share of the edge from a to b covered by segments lying within `tolerance`
// pixels of it and running along it.
double edgeCoverage(const std::vector<LineSegment>& segments, cv::Point2f a, cv::Point2f b, double tolerance) {
    // The ends a and b must differ, since the unit vector u divides by their distance. The cross
    // product of u with a point's offset from a gives the distance from the line, and the dot
    // product gives the position along it.
    const cv::Point2f d = b - a;
    const double length = std::hypot(d.x, d.y);
    const cv::Point2f u(d.x / length, d.y / length);
    const auto distance = [&](const cv::Point& p) {
        const cv::Point2f v = cv::Point2f(p) - a;
        return std::fabs(v.x * u.y - v.y * u.x);
    };
    const auto along = [&](const cv::Point& p) {
        const cv::Point2f v = cv::Point2f(p) - a;
        return static_cast<double>(v.x * u.x + v.y * u.y);
    };
    std::vector<std::pair<double, double>> spans;
    for (const LineSegment& s : segments) {
        // Testing the two ends is enough: if both lie within the tolerance, so does everything
        // between them. This also limits how far the segment can tilt.
        if (distance(s.start()) > tolerance || distance(s.end()) > tolerance) continue;
        double t0 = along(s.start()), t1 = along(s.end());
        if (t0 > t1) std::swap(t0, t1);
        t0 = std::max(t0, 0.0);
        t1 = std::min(t1, length);
        // Drops pieces of 5 pixels or less. Segments beyond either end of the edge go too, because
        // clamping leaves their t1 at or below t0.
        if (t1 > t0 + 5) spans.emplace_back(t0, t1);
    }
    std::sort(spans.begin(), spans.end());
    // Adds up the union of the sorted spans, counting overlaps once. Spans 0-10, 5-8 and 8-20 add
    // 10, nothing and 10, which makes 20.
    double covered = 0, reach = 0;
    for (const auto& [s, e] : spans) {
        if (e <= reach) continue;
        covered += e - std::max(s, reach);
        reach = e;
    }
    return covered / length;
}

cv::Mat rectangleImage() {
    cv::Mat image(480, 640, CV_8UC1, cv::Scalar(40));
    // Both corners are part of the filled area, which therefore covers columns 100 to 499 and rows
    // 80 to 379. The brightness step lies half a pixel outside, hence the .5 coordinates used for
    // the edges.
    cv::rectangle(image, cv::Point(100, 80), cv::Point(499, 379), cv::Scalar(200), cv::FILLED);
    return image;
}

TEST(LineSegmentDetector, FindsEveryEdgeOfADrawnRectangle) {
    LineSegmentDetector detector;
    std::vector<LineSegment> segments;
    ASSERT_EQ(detector.detectSegments(segments, rectangleImage()), LineSegmentDetector::kSuccess);
    const cv::Point2f ul(99.5f, 79.5f), ur(499.5f, 79.5f), ll(99.5f, 379.5f), lr(499.5f, 379.5f);
    EXPECT_GT(edgeCoverage(segments, ul, ur, 2.0), 0.95);
    EXPECT_GT(edgeCoverage(segments, ll, lr, 2.0), 0.95);
    EXPECT_GT(edgeCoverage(segments, ul, ll, 2.0), 0.95);
    EXPECT_GT(edgeCoverage(segments, ur, lr, 2.0), 0.95);
    for (const LineSegment& s : segments) {
        EXPECT_EQ(s.direction(), mv::normalizeDirection(s.end() - s.start()));
        // Segments held by value in the vector have no reference counted on them.
        EXPECT_EQ(s.useCount(), 0u);
    }

    // The detector keeps its working state between calls and appends to the
    // caller's list.
    const size_t first = segments.size();
    // Running the same image again must double the list with the same starts in the same order,
    // which would fail if state from the first call leaked into the second.
    ASSERT_EQ(detector.detectSegments(segments, nullptr, rectangleImage()), LineSegmentDetector::kSuccess);
    ASSERT_EQ(segments.size(), 2 * first);
    for (size_t i = 0; i < first; ++i) EXPECT_EQ(segments[first + i].start(), segments[i].start());
}

TEST(LineSegmentDetector, FindsThePageEdgesInAPhotographLikeFrame) {
    using namespace geometry_test;
    const Page page = renderTextPage({1000, 700}, 1.1, 2, 11);
    cv::Mat pageBgr;
    cv::cvtColor(page.gray, pageBgr, cv::COLOR_GRAY2BGR);
    cv::Mat frame = texturedBackground({1920, 1080}, 5);
    const Quadrangle where(cv::Point_<short>(430, 170), cv::Point_<short>(1520, 215), cv::Point_<short>(380, 930),
                           cv::Point_<short>(1555, 880));
    pasteWarped(pageBgr, frame, where);
    cv::GaussianBlur(frame, frame, cv::Size(0, 0), 1.2);
    // Signed 16-bit values keep the negative half of the noise, and the sum is clamped to bytes
    // when converted back. The noise is added after the blur, which would otherwise smooth it
    // away.
    cv::Mat noise(frame.size(), CV_16SC3);
    cv::RNG(17).fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(4));
    cv::Mat noisy;
    frame.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(frame, CV_8UC3);
    cv::Mat gray;
    cv::cvtColor(frame, gray, cv::COLOR_BGR2GRAY);

    LineSegmentDetector detector;
    std::vector<LineSegment> segments;
    ASSERT_EQ(detector.detectSegments(segments, gray), LineSegmentDetector::kSuccess);
    // The corners are stored as upper left, upper right, lower left, lower right, so left and
    // right edges join 0 to 2 and 1 to 3.
    const auto corner = [&](int i) { return cv::Point2f(where.points_[i].x, where.points_[i].y); };
    EXPECT_GT(edgeCoverage(segments, corner(0), corner(1), 3.0), 0.9) << "top";
    EXPECT_GT(edgeCoverage(segments, corner(2), corner(3), 3.0), 0.9) << "bottom";
    EXPECT_GT(edgeCoverage(segments, corner(0), corner(2), 3.0), 0.9) << "left";
    EXPECT_GT(edgeCoverage(segments, corner(1), corner(3), 3.0), 0.9) << "right";
}

TEST(LineSegmentDetector, ConvertsRawSegmentsRoundingHalfAway) {
    const LineSegment s = LineSegmentDetector::toLineSegment({10.5f, 20.5f, 110.49f, 20.5f});
    EXPECT_EQ(s.start(), cv::Point(11, 21));
    EXPECT_EQ(s.end(), cv::Point(110, 21));
    // The direction is a unit vector scaled by 65536. It follows the rounded ends, which share y =
    // 21 here.
    EXPECT_EQ(s.direction(), cv::Point(65536, 0));
    const LineSegment negative = LineSegmentDetector::toLineSegment({-0.5f, 3.5f, -7.5f, 3.49f});
    EXPECT_EQ(negative.start(), cv::Point(-1, 4));
    EXPECT_EQ(negative.end(), cv::Point(-8, 3));
}

TEST(LineSegmentDetector, RefusedInputsAndCancellationAppendNothing) {
    LineSegmentDetector detector;
    // One segment is already in the list, so the size checks catch a call that clears it as well
    // as one that appends.
    const std::vector<LineSegment> before(1, LineSegment({1, 1}, {2, 2}));
    std::vector<LineSegment> segments = before;

    cv::Mat colour;
    cv::cvtColor(rectangleImage(), colour, cv::COLOR_GRAY2BGR);
    EXPECT_EQ(detector.detectSegments(segments, colour), LineSegmentDetector::kInvalidImage);
    EXPECT_EQ(detector.detectSegments(segments, cv::Mat()), LineSegmentDetector::kInvalidImage);
    EXPECT_EQ(detector.detectSegments(segments, cv::Mat(50, 50, CV_32FC1, cv::Scalar(3))),
              LineSegmentDetector::kInvalidImage);
    EXPECT_EQ(detector.detectSegments(segments, cv::Mat(100, 100, CV_8UC1, cv::Scalar(90))),
              LineSegmentDetector::kSuccess);  // a uniform image has no segments
    EXPECT_EQ(segments.size(), before.size());

    std::vector<cv::Vec4f> raw;
    // The flag is set before the call, so the detector has to notice it without any change while
    // it runs.
    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(detector.detect(rectangleImage(), raw, cancelled), LineSegmentDetector::kCancelled);
    EXPECT_TRUE(raw.empty());
    EXPECT_EQ(detector.detectSegments(segments, rectangleImage(), cancelled), LineSegmentDetector::kCancelled);
    EXPECT_EQ(segments.size(), before.size());

    // The rectangle yields exactly four raw segments. A limit of 3 refuses the whole result and
    // does not hand over the first three, while a limit of 4 still accepts it.
    LineSegmentDetector bounded(3);
    EXPECT_EQ(bounded.detectSegments(segments, rectangleImage()), LineSegmentDetector::kTooManySegments);
    EXPECT_EQ(segments.size(), before.size());
    const std::atomic<bool> clear{false};
    EXPECT_EQ(LineSegmentDetector(4).detect(rectangleImage(), raw, clear), LineSegmentDetector::kSuccess);
    EXPECT_EQ(raw.size(), 4u);
}

}  // namespace
