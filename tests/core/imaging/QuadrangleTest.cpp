/*
 * Checks the geometry of four-cornered regions with short coordinates: emptiness, degeneracy,
 * area, midline, cropping by fractions, and the matrices that map one region onto another. Corners
 * are given row by row, upper left, upper right, lower left, lower right, which is not the order
 * around the outline. Many expected values sit on an edge of the arithmetic, where a coordinate is
 * rounded to an integer or saturates at the limits of short.
 */
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "core/imaging/Quadrangle.h"

namespace {

using P = cv::Point_<short>;

Quadrangle quad(P ul, P ur, P ll, P lr) { return Quadrangle(ul, ur, ll, lr); }

TEST(Quadrangle, Emptiness) {
    struct Case {
        Quadrangle q;
        bool empty;
    };
    // Opposite sides are added up: a sum of 1 is empty and a sum of 2 is not, as the second and
    // third cases show. In the last case the width is 65535, which would wrap to -1 in a short and
    // look empty.
    const Case cases[] = {
        {Quadrangle(), true},
        {quad({0, 0}, {10, 0}, {0, 1}, {10, 0}), true},  // left 1 + right 0
        {quad({0, 0}, {10, 0}, {0, 1}, {10, 1}), false},
        {quad({0, 0}, {1, 0}, {0, 50}, {0, 50}), true},  // top 1 + bottom 0
        {quad({5, 5}, {5, 5}, {5, 5}, {5, 5}), true},
        {quad({0, 0}, {100, 0}, {0, 50}, {100, 50}), false},
        {quad({-32768, 0}, {32767, 0}, {-32768, 9}, {32767, 9}), false},  // differences saturate
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].q.isEmpty(), cases[i].empty) << "case " << i;
}

TEST(Quadrangle, Degeneracy) {
    EXPECT_FALSE(quad({0, 0}, {100, 0}, {0, 50}, {100, 50}).isDegenerate());
    EXPECT_FALSE(quad({10, 3}, {90, 12}, {4, 60}, {99, 40}).isDegenerate());
    EXPECT_TRUE(quad({0, 0}, {50, 0}, {100, 0}, {100, 50}).isDegenerate());  // three on the top line
    EXPECT_TRUE(quad({0, 0}, {100, 0}, {0, 0}, {100, 50}).isDegenerate());   // coincident corners
    EXPECT_TRUE(Quadrangle().isDegenerate());
}

// For the skewed quadrangle, the outline order gives cross products 5100 + 3900, halved to 4500.
// The stored order crosses itself and would give (4900 - 3900) / 2 = 500.
TEST(Quadrangle, AreaAndMidline) {
    const Quadrangle q = quad({0, 0}, {100, 0}, {0, 50}, {100, 50});
    EXPECT_DOUBLE_EQ(mv::quadrangleArea(q), 5000.0);
    EXPECT_DOUBLE_EQ(mv::quadrangleArea(Quadrangle()), 0.0);
    // The corner order is no polygon order; a skewed quadrangle measures its hull.
    EXPECT_DOUBLE_EQ(mv::quadrangleArea(quad({0, 0}, {100, 10}, {10, 50}, {90, 60})), 4500.0);

    // The midline joins the middles of the left and right sides.
    const mv::LineSegment mid = mv::quadrangleMidline(q);
    EXPECT_EQ(mid.start(), cv::Point(0, 25));
    EXPECT_EQ(mid.end(), cv::Point(100, 25));
    // The direction has unit length scaled by 65536, so the length of 100 does not show in it.
    EXPECT_EQ(mid.direction(), cv::Point(65536, 0));
    EXPECT_EQ(mid.useCount(), 0u);
    // 12.5 and 37.5 round to even.
    const mv::LineSegment odd = mv::quadrangleMidline(quad({0, 0}, {100, 0}, {0, 25}, {100, 75}));
    EXPECT_EQ(odd.start(), cv::Point(0, 12));
    EXPECT_EQ(odd.end(), cv::Point(100, 38));
}

TEST(Quadrangle, Crops) {
    const Quadrangle q = quad({0, 0}, {100, 0}, {0, 50}, {100, 50});
    // The fractions are positions along the top and bottom sides: 0.25 and 0.5 of 100 give x = 25
    // and 50.
    EXPECT_EQ(mv::cropQuadrangleHorizontally(q, 0.25, 0.5), quad({25, 0}, {50, 0}, {25, 50}, {50, 50}));
    EXPECT_EQ(mv::cropQuadrangleVertically(q, 0.25, 0.5), quad({0, 12}, {100, 12}, {0, 25}, {100, 25}));
    // Extrapolation outside [0, 1], as zone margins use it.
    EXPECT_EQ(mv::cropQuadrangleHorizontally(q, -0.03, 1.03), quad({-3, 0}, {103, 0}, {-3, 50}, {103, 50}));

    const Quadrangle wide = quad({0, 0}, {30000, 0}, {0, 10}, {30000, 10});
    // 2.0 * 30000 is 60000, which would wrap to -5536 in a short; it stops at 32767 instead.
    EXPECT_EQ(mv::cropQuadrangleHorizontally(wide, 0.5, 2.0), quad({15000, 0}, {32767, 0}, {15000, 10}, {32767, 10}));
    EXPECT_EQ(mv::cropQuadrangleHorizontally(wide, -2.0, 0.0).upperLeft(), P(-32768, 0));
}

TEST(Quadrangle, PerspectiveAndAffineMappings) {
    const Quadrangle skewed = quad({12, 7}, {410, 33}, {3, 290}, {395, 310});
    const cv::Mat identity = mv::perspectiveTransform(skewed, skewed);
    ASSERT_EQ(identity.type(), CV_64FC1);
    // A homography is defined up to a factor, so comparing with the identity also pins its scale.
    EXPECT_LT(cv::norm(identity, cv::Mat::eye(3, 3, CV_64F), cv::NORM_INF), 1e-9);

    const Quadrangle target = Quadrangle::fromSize(800, 500);
    const cv::Mat h = mv::perspectiveTransform(skewed, target);
    // OpenCV transforms floating-point points, hence the copy; float precision is also why the
    // tolerance below is 1e-3 and not 1e-9.
    std::vector<cv::Point2f> src, mapped;
    for (const auto& p : skewed.points_) src.emplace_back(p.x, p.y);
    cv::perspectiveTransform(src, mapped, h);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(mapped[i].x, target.points_[i].x, 1e-3);
        EXPECT_NEAR(mapped[i].y, target.points_[i].y, 1e-3);
    }

    const P from[3] = {{0, 0}, {10, 0}, {0, 10}};
    const P to[3] = {{5, 5}, {5, 25}, {-15, 5}};  // turned a quarter, scaled by 2, moved
    const cv::Mat a = mv::affineTransform(from, to);
    ASSERT_EQ(a.size(), cv::Size(3, 2));
    // Row by row this reads x' = 5 - 2y and y' = 2x + 5, so (10, 0) goes to (5, 25) and (0, 10) to
    // (-15, 5).
    const cv::Mat expected = (cv::Mat_<double>(2, 3) << 0, -2, 5, 2, 0, 5);
    EXPECT_LT(cv::norm(a, expected, cv::NORM_INF), 1e-9);
}

}  // namespace
