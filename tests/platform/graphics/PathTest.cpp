#include "platform/graphics/Path.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/AffineTransform.h"

namespace plat {
namespace {

TEST(PathTest, ArcsTurnTheWayAsked) {
    // A quarter with growing angles stays in one quadrant; the other way round
    // takes the three others.
    Path cw;
    cw.addArc(0, 0, 10, 0, M_PI / 2, true);
    const cv::Rect2d a = cw.bounds();
    EXPECT_NEAR(a.x, 0, 1e-9);
    EXPECT_NEAR(a.y, 0, 1e-9);
    EXPECT_NEAR(a.width, 10, 1e-9);
    EXPECT_NEAR(a.height, 10, 1e-9);
    Path ccw;
    ccw.addArc(0, 0, 10, 0, M_PI / 2, false);
    const cv::Rect2d b = ccw.bounds();
    EXPECT_NEAR(b.x, -10, 1e-9);
    EXPECT_NEAR(b.y, -10, 1e-9);
    EXPECT_NEAR(b.width, 20, 1e-9);
    EXPECT_NEAR(ccw.currentPoint().y, 10, 1e-9);
    // The cubic pieces stay on the circle to within a small fraction of the radius.
    const auto& e = cw.elements().back();
    ASSERT_EQ(e.op, Path::Op::Curve);
    for (double t : {0.25, 0.5, 0.75}) {
        const double u = 1 - t;
        const cv::Point2d p0 = cw.elements().front().p[0];
        const cv::Point2d p = u * u * u * p0 + 3 * u * u * t * e.p[0] + 3 * u * t * t * e.p[1] + t * t * t * e.p[2];
        EXPECT_NEAR(std::hypot(p.x, p.y), 10, 0.003);
    }
}

TEST(PathTest, ContainsFollowsTheFillRule) {
    Path rings;
    rings.addRect({0, 0, 100, 100});
    rings.addRect({25, 25, 50, 50});  // same direction: a hole only under even-odd
    EXPECT_TRUE(rings.contains({50, 50}, FillRule::NonZero));
    EXPECT_FALSE(rings.contains({50, 50}, FillRule::EvenOdd));
    EXPECT_TRUE(rings.contains({10, 10}, FillRule::EvenOdd));
    EXPECT_FALSE(rings.contains({110, 10}));
    const Path round = Path::roundedRect({0, 0, 100, 50}, 20);
    EXPECT_FALSE(round.contains({2, 2}));
    EXPECT_TRUE(round.contains({20, 2}));
    EXPECT_FALSE(Path().contains({0, 0}));
    EXPECT_TRUE(Path().bounds().empty());
}

TEST(PathTest, AffineTransformsComposeInOrder) {
    const AffineTransform t =
        AffineTransform::scaling(2, 3).concat(AffineTransform::rotation(M_PI / 2)).concat(AffineTransform::translation(5, 0));
    const cv::Point2d p = t.apply({1, 1});  // (2, 3) turned to (-3, 2), then moved
    EXPECT_NEAR(p.x, 2, 1e-9);
    EXPECT_NEAR(p.y, 2, 1e-9);
    const cv::Point2d back = t.inverted().apply(p);
    EXPECT_NEAR(back.x, 1, 1e-9);
    EXPECT_NEAR(back.y, 1, 1e-9);
    EXPECT_TRUE(AffineTransform::scaling(0, 1).inverted().isIdentity());
    const cv::Rect2d r = AffineTransform::rotation(M_PI / 4).applyToRect({0, 0, 10, 10});
    EXPECT_NEAR(r.width, 10 * std::sqrt(2.0), 1e-9);
}

}  // namespace
}  // namespace plat

namespace plat {
namespace {

TEST(PathTest, TrimmingKeepsTheAskedShareOfTheLength) {
    const Path square = Path::rect({0, 0, 10, 10});  // 40 long, clockwise from the top-left
    EXPECT_NEAR(square.length(), 40, 1e-9);
    const Path half = square.trimmed(0.125, 0.625);  // from (5, 0) round to (5, 10)
    EXPECT_NEAR(half.length(), 20, 1e-9);
    EXPECT_NEAR(half.elements().front().p[0].x, 5, 1e-9);
    EXPECT_NEAR(half.currentPoint().x, 5, 1e-9);
    EXPECT_NEAR(half.currentPoint().y, 10, 1e-9);
    EXPECT_TRUE(square.trimmed(0.5, 0.5).empty());
    EXPECT_EQ(square.trimmed(0, 1).elements().size(), square.elements().size());

    // A circle of radius 10: three quarters of it, measured along the cut lines.
    const Path circle = Path::ellipse({-10, -10, 20, 20});
    EXPECT_NEAR(circle.length(), 2 * M_PI * 10, 0.01);
    const Path arc = circle.trimmed(0, 0.75);
    EXPECT_NEAR(arc.length(), 0.75 * 2 * M_PI * 10, 0.01);
    EXPECT_NEAR(arc.currentPoint().x, 0, 0.01);  // a quarter turn short of the start at (10, 0)
    EXPECT_NEAR(arc.currentPoint().y, -10, 0.01);
}

}  // namespace
}  // namespace plat
