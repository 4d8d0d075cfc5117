/*
 * Pins the integer geometry of Line and LineSegment: distances, clipping, intersection, fitting,
 * projection and editing of segments. Directions are unit vectors in 16.16 fixed point, so 65536
 * stands for 1, and a direction of (0, 0) marks a line that has none. Expected values are small
 * enough to check by hand, with tolerances where fixed-point rounding enters. Distances come back
 * squared, also from pointDistance.
 */
#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "core/imaging/Line.h"

namespace {

using mv::Line;
using mv::LineSegment;

TEST(NormalizeDirection, FixedPointCases) {
    struct Case {
        cv::Point v, expected;
    };
    const Case cases[] = {
        {{3, 4}, {39321, 52429}},
        {{-5, 0}, {-65536, 0}},
        {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(mv::normalizeDirection(c.v), c.expected) << c.v;
}

TEST(NormalizeDirection, IsAUnitVectorPointingTheSameWay) {
    cv::RNG rng(7);
    for (int i = 0; i < 2000; ++i) {
        const int y = rng.uniform(-3000, 3000), x = rng.uniform(-3000, 3000);
        const cv::Point v(x, y);
        if (v == cv::Point(0, 0)) continue;
        const cv::Point d = mv::normalizeDirection(v);
        EXPECT_NEAR(std::hypot(d.x, d.y), 65536.0, 3.0) << v;
        // Comparing angles works even next to the jump between pi and -pi: a component of 1
        // against 3000 still maps to about 22 units, so its sign is not lost.
        EXPECT_NEAR(std::atan2(d.y, d.x), std::atan2(v.y, v.x), 1e-4) << v;
    }
}

TEST(Line, FixedDistancesAndInliers) {
    const Line horizontal({0, 0}, {65536, 0});
    EXPECT_EQ(horizontal.squaredDistanceFixed({10, 7}), 49u);
    EXPECT_EQ(horizontal.pointDistance({-3, -4}), 16.0);
    EXPECT_EQ(horizontal.inlierScore({{0, 9}, {0, 10}}), -1.0);

    std::vector<cv::Point> inliers;
    // The limit applies to squared distances. The points are 2, 3 and 4 away, giving 4, 9 and 16,
    // so the third is left out at a limit of 10.
    horizontal.collectInliers({{1, 2}, {5, -3}, {8, 4}}, inliers, 10.0);
    EXPECT_EQ(inliers, (std::vector<cv::Point>{{1, 2}, {5, -3}}));

    const Line vertical({5, 0}, {0, 65536});
    EXPECT_EQ(vertical.squaredDistanceFixed({2, 100}), 9u);
    EXPECT_NEAR(vertical.squaredDistance(2.0f, 100.0f), 9.0, 1e-9);
    EXPECT_NEAR(Line({0, 0}, mv::normalizeDirection(1, 1)).squaredDistance(2.0f, 0.0f), 2.0, 1e-4);

    // Without a direction the distance is the largest value of the return type, so such a line
    // does not look close to any point.
    const Line undefined({3, 3}, {0, 0});
    EXPECT_EQ(undefined.squaredDistanceFixed({10, 7}), 0xFFFFFFFFu);
    EXPECT_EQ(undefined.squaredDistance(10.0f, 7.0f), DBL_MAX);
}

TEST(Line, ClipToRect) {
    const Line line({0, 5}, {65536, 0});
    LineSegment clipped;
    // A return of 0 means the line crosses the rectangle and 1 means it does not. The last column
    // inside a width of 10 is 9, and the ends may come out against the line's own direction, as
    // here.
    ASSERT_EQ(line.clipToRect({0, 0, 10, 10}, clipped), 0);
    EXPECT_EQ(clipped.start(), cv::Point(9, 5));  // right border is hit first
    EXPECT_EQ(clipped.end(), cv::Point(0, 5));
    EXPECT_EQ(clipped.direction(), cv::Point(-65536, 0));

    // The rectangle starts at row 6, one below the line.
    EXPECT_EQ(line.clipToRect({0, 6, 10, 4}, clipped), 1);
    EXPECT_TRUE(line.crossesRect({0, 0, 10, 10}));
    EXPECT_FALSE(line.crossesRect({0, 6, 10, 4}));

    // A steep line through a wide rectangle leaves through top and bottom.
    const Line steep({50, 0}, mv::normalizeDirection(1, 8));
    // At the last row, 39, the line has moved 39 / 8 to the right, to about x = 54.9. The order of
    // the ends is left open, so the checks use min and max.
    ASSERT_EQ(steep.clipToSize({100, 40}, clipped), 0);
    EXPECT_EQ(std::min(clipped.start().y, clipped.end().y), 0);
    EXPECT_EQ(std::max(clipped.start().y, clipped.end().y), 39);
    EXPECT_NEAR(std::max(clipped.start().x, clipped.end().x), 54.0, 1.0);

    // A one-pixel rectangle has borders without direction: no crossing, no fault.
    EXPECT_EQ(line.clipToRect({0, 5, 1, 1}, clipped), 1);
}

TEST(Line, DrawOnlyWhatCrossesTheImage) {
    cv::Mat image = cv::Mat::zeros(10, 10, CV_8UC1);
    EXPECT_EQ(Line({0, 5}, {65536, 0}).draw(image, cv::Scalar(255)), 0);
    EXPECT_EQ(image.at<uint8_t>(5, 0), 255);
    EXPECT_EQ(image.at<uint8_t>(5, 9), 255);
    EXPECT_EQ(image.at<uint8_t>(0, 5), 0);

    cv::Mat untouched = cv::Mat::zeros(10, 10, CV_8UC1);
    EXPECT_EQ(Line({0, 50}, {65536, 0}).draw(untouched, cv::Scalar(255)), 1);
    EXPECT_EQ(cv::countNonZero(untouched), 0);
    cv::Mat empty;
    // An image without pixels counts as not crossed and is reported like a miss.
    EXPECT_EQ(Line({0, 5}, {65536, 0}).draw(empty, cv::Scalar(255)), 1);
}

TEST(Line, Intersect) {
    const auto p = Line::intersect(Line({0, 5}, {65536, 0}), Line({7, -20}, {0, 65536}));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(*p, cv::Point(7, 5));

    const auto diagonal = Line::intersect(Line({0, 0}, mv::normalizeDirection(1, 1)),
                                          Line({0, 100}, mv::normalizeDirection(1, -1)));
    ASSERT_TRUE(diagonal.has_value());
    // The lines y = x and y = 100 - x meet at (50, 50); one pixel is allowed for the rounded
    // directions.
    EXPECT_NEAR(diagonal->x, 50, 1);
    EXPECT_NEAR(diagonal->y, 50, 1);

    // Parallel lines have no crossing, even when their directions are opposite. A line without
    // direction has none either.
    EXPECT_FALSE(Line::intersect(Line({0, 0}, {65536, 0}), Line({0, 9}, {-65536, 0})).has_value());
    EXPECT_FALSE(Line::intersect(Line({0, 0}, {0, 0}), Line({0, 9}, {0, 65536})).has_value());
}

TEST(Line, FitToPoints) {
    // One point does not determine a direction. The result is a vertical line through the origin,
    // which does not pass through (4, 4).
    const Line single = Line::fitToPoints({{4, 4}});
    EXPECT_EQ(single.start(), cv::Point(0, 0));
    EXPECT_EQ(single.direction(), cv::Point(0, 65536));

    std::vector<cv::Point> points;
    for (int x = 0; x <= 40; x += 2) points.emplace_back(x, 2 * x + 1);
    const Line fitted = Line::fitToPoints(points);
    EXPECT_LE(fitted.squaredDistanceFixed({20, 41}), 1u);  // two truncated 16.16 terms
    EXPECT_LE(fitted.squaredDistanceFixed(fitted.start()), 1u);
    // The point is 20 above the line y = 2x + 1, so its perpendicular distance is 20 / sqrt(5) and
    // the square is 80.
    EXPECT_NEAR(fitted.squaredDistanceFixed({20, 61}), 80.0, 17.0);  // 20 / sqrt(5) away
    const cv::Point d = fitted.direction();
    // The unit vector for slope 2 is (1, 2) / sqrt(5), which scales to 29309 and 58617. Its sign
    // is left open, so the product below checks just that both parts agree; at about 1.72e9 it
    // still fits in an int.
    EXPECT_NEAR(std::abs(d.x), 29309, 2);
    EXPECT_NEAR(std::abs(d.y), 58617, 2);
    EXPECT_GT(d.x * d.y, 0);
}

TEST(LineSegment, PointDistances) {
    const LineSegment segment({0, 0}, {10, 0});
    struct Case {
        cv::Point p;
        uint32_t expected;
    };
    // Beyond an end the distance is taken to that end, unlike for an infinite line: (15, 3) is 5
    // and 3 away from (10, 0), giving 25 + 9 = 34, where the line through it would give 9.
    const Case cases[] = {{{15, 3}, 34}, {{5, 3}, 9}, {{-2, 0}, 4}, {{10, 0}, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(segment.squaredDistanceFixed(c.p), c.expected) << c.p;
        EXPECT_EQ(segment.squaredDistanceToSegment(c.p), c.expected) << c.p;
        EXPECT_EQ(segment.pointDistance(c.p), static_cast<double>(c.expected)) << c.p;
    }
    const LineSegment point({3, 3}, {3, 3});
    // With both ends equal, the distance is the one to that point: 9 + 16 = 25.
    EXPECT_EQ(point.squaredDistanceFixed({6, 7}), 25u);
    EXPECT_EQ(point.squaredDistanceToSegment({6, 7}), 25u);

    // Long frame-sized segments keep their scaled projection in range.
    const LineSegment edge({0, 0}, {2048, 0});
    EXPECT_EQ(edge.squaredDistanceToSegment({1024, 3}), 9u);
    EXPECT_EQ(edge.squaredDistanceToSegment({2000, -5}), 25u);
    EXPECT_EQ(edge.squaredDistanceFixed({1024, 3}), 9u);
}

TEST(LineSegment, ExtendScaleReverse) {
    LineSegment s({10, 10}, {20, 10});
    s.extend(2, 3);
    EXPECT_EQ(s.start(), cv::Point(8, 10));
    EXPECT_EQ(s.end(), cv::Point(23, 10));
    EXPECT_EQ(s.direction(), cv::Point(65536, 0));

    LineSegment diagonal({0, 0}, {10, 5});
    // The amount is not the length added along the segment. Here 10 moves x by 10 and y by 5,
    // about 11.2 pixels in total.
    diagonal.extend(10, 0);
    EXPECT_EQ(diagonal.start(), cv::Point(-10, -5));
    EXPECT_EQ(diagonal.end(), cv::Point(10, 5));

    LineSegment zero({4, 4}, {4, 4});
    // Extending a segment that has no direction does not leave it in place: both ends become (0,
    // 0).
    zero.extend(5, 5);
    EXPECT_EQ(zero.start(), cv::Point(0, 0));
    EXPECT_EQ(zero.end(), cv::Point(0, 0));

    LineSegment t({11, 5}, {21, -5});
    // The factor divides the coordinates and fractions are cut toward zero: 5.5 becomes 5 and -2.5
    // becomes -2. The direction is then rebuilt from the new ends, so it follows (5, -4) and no
    // longer the original (10, -10).
    t.scale(2.0);
    EXPECT_EQ(t.start(), cv::Point(5, 2));
    EXPECT_EQ(t.end(), cv::Point(10, -2));
    EXPECT_EQ(t.direction(), mv::normalizeDirection(5, -4));
    t.scale(0.0);  // refused, unchanged
    EXPECT_EQ(t.start(), cv::Point(5, 2));
    EXPECT_EQ(t.end(), cv::Point(10, -2));

    t.reverse();
    EXPECT_EQ(t.start(), cv::Point(10, -2));
    EXPECT_EQ(t.end(), cv::Point(5, 2));
    EXPECT_EQ(t.direction(), -mv::normalizeDirection(5, -4));
}

TEST(LineSegment, SharedThroughTheSegmentInterface) {
    const LineSegment a({1, 2}, {5, 2});
    EXPECT_EQ(a.useCount(), 0u);
    // The clone is held by a Ref and counts one use, while the local segment is not counted at
    // all.
    Ref<mv::ISegment> copy = a.clone();
    EXPECT_EQ(copy->useCount(), 1u);
    EXPECT_EQ(a.squaredStartDistance(*copy), 0.0);

    Ref<mv::ISegment> other(new LineSegment({3, 4}, {-1, 4}));
    // Ends are added coordinate by coordinate: (1, 2) + (3, 4) and (5, 2) + (-1, 4) both give (4,
    // 6). The sum has no length, so its direction must be recomputed to (0, 0).
    copy->add(other);
    const auto& sum = dynamic_cast<const LineSegment&>(*copy);
    EXPECT_EQ(sum.start(), cv::Point(4, 6));
    EXPECT_EQ(sum.end(), cv::Point(4, 6));
    EXPECT_EQ(sum.direction(), cv::Point(0, 0));
    EXPECT_EQ(a.squaredStartDistance(*copy), 25.0);
    EXPECT_EQ(a.squaredStartDistance(LineSegment({4, 6}, {0, 0})), 25.0);
    // A Line can be compared too, by its start point: (1, 2) to (1, -1) is 3, squared 9.
    EXPECT_EQ(a.squaredStartDistance(Line({1, -1}, {0, 65536})), 9.0);
    EXPECT_EQ(a.start(), cv::Point(1, 2));  // the original is untouched

    int error = 0;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    copy->toJson(writer, error);
    EXPECT_EQ(error, 1);
}

TEST(ProjectPointOntoLine, FootOfThePerpendicular) {
    const auto foot = mv::projectPointOntoLine(Line({0, 0}, {65536, 0}), {5.3f, 3.7f});
    ASSERT_TRUE(foot.has_value());
    // The point (5.3, 3.7) is rounded to (5, 4) first, so the foot is at x = 5 and not 5.3.
    EXPECT_FLOAT_EQ(foot->x, 5.0f);  // the perpendicular starts at the rounded point
    EXPECT_FLOAT_EQ(foot->y, 0.0f);

    const auto diagonal = mv::projectPointOntoLine(Line({10, 0}, mv::normalizeDirection(1, 1)), {14.0f, 0.0f});
    ASSERT_TRUE(diagonal.has_value());
    EXPECT_NEAR(diagonal->x, 12.0f, 1e-3);
    EXPECT_NEAR(diagonal->y, 2.0f, 1e-3);

    const LineSegment segment({100, 50}, {300, 150});
    // The offset from the start is (80, 80), and projecting it on (2, 1) gives 240 / 5 = 48 steps,
    // so the foot is close to (196, 98).
    const auto onSegment = mv::projectPointOntoLine(segment, {180.0f, 130.0f});
    ASSERT_TRUE(onSegment.has_value());
    // The foot lies on the segment's line and the offset is perpendicular to it.
    EXPECT_NEAR((onSegment->y - 50.0f) / (onSegment->x - 100.0f), 0.5f, 1e-3);
    EXPECT_NEAR((180.0f - onSegment->x) * 2.0f + (130.0f - onSegment->y), 0.0f, 1e-2);

    EXPECT_FALSE(mv::projectPointOntoLine(Line({0, 0}, {0, 0}), {1.0f, 1.0f}).has_value());
}

}  // namespace
