// The public quadrangle and the displayable detections handed to delegates.

#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"

#include <gtest/gtest.h>

#include "CommonFramework/API/Images/QZVQuadrangle.h"

namespace {

using P = cv::Point2d;

// Corners come back as upper-left, upper-right, lower-left, lower-right, and the expected lists
// below follow that order.
std::vector<P> cornersOf(const QZVQuadrangle& q) { return q.toPointsArray(); }

TEST(DisplayableDetectionTest, NativeStatusesMapToSingleBits) {
    // Codes 8 and 255 lie past the known range and fall back to 2, the same bit as code 0.
    const std::pair<int, int64_t> cases[] = {{0, 2},    {1, 1},    {2, 4},    {3, 256}, {4, 512},
                                             {5, 8},    {6, 1024}, {7, 2048}, {8, 2},   {255, 2}};
    for (const auto& [native, expected] : cases)
        EXPECT_EQ(QZVDisplayableDetection::detectionStatusToObjcStatus(uint8_t(native)), expected) << native;
}

// The left edge, from upper-left to lower-left, counts as steep when it goes further down than
// across. From (0,0) to (10,5) it is flat; to (10,10) both are equal and the names still stay.
TEST(QuadrangleTest, NativeCornersAreRelabelledWhenTheLeftEdgeIsSteep) {
    struct Case {
        const char* name;
        Quadrangle native;
        std::vector<P> expected;  // upper-left, upper-right, lower-left, lower-right
    };
    // In the steep cases the names move round by one corner: the native upper-right (10,0) becomes
    // upper-left in the third case, the native lower-left (10,40) in the last.
    const Case cases[] = {
        {"flat left edge keeps its names", Quadrangle({0, 0}, {40, 0}, {10, 5}, {50, 5}),
         {{0, 0}, {40, 0}, {10, 5}, {50, 5}}},
        {"exactly diagonal keeps its names", Quadrangle({0, 0}, {40, 0}, {10, 10}, {50, 10}),
         {{0, 0}, {40, 0}, {10, 10}, {50, 10}}},
        {"steep, upper-left right of upper-right", Quadrangle({50, 0}, {10, 0}, {50, 30}, {10, 30}),
         {{10, 0}, {10, 30}, {50, 0}, {50, 30}}},
        {"steep otherwise", Quadrangle({10, 20}, {50, 20}, {10, 40}, {50, 40}),
         {{10, 40}, {10, 20}, {50, 40}, {50, 20}}},
    };
    for (const Case& c : cases) {
        const QZVQuadrangle q(c.native);
        EXPECT_EQ(cornersOf(q), c.expected) << c.name;
        // Built from its own corners it is taken as it is.
        const QZVQuadrangle again(q.upperLeft(), q.upperRight(), q.lowerLeft(), q.lowerRight());
        EXPECT_EQ(cornersOf(again), c.expected) << c.name;
    }
}

// A sideways shift keeps the names, a downward one puts the old lower-left first, and no shift
// puts the old upper-right first. The shift of 0.00005 is labelled like no shift, yet is still
// added to the coordinates.
TEST(QuadrangleTest, TransformationLabelsByTheTranslation) {
    const QZVQuadrangle q(P(0, 0), P(4, 0), P(0, 2), P(4, 2));
    struct Case {
        QZVAffineTransform t;
        std::vector<P> expected;
    };
    const Case cases[] = {
        {QZVAffineTransform::identity(), {{4, 0}, {4, 2}, {0, 0}, {0, 2}}},
        {QZVAffineTransform::translation(1, 0), {{1, 0}, {5, 0}, {1, 2}, {5, 2}}},
        {QZVAffineTransform::translation(0, 1), {{0, 3}, {0, 1}, {4, 3}, {4, 1}}},
        {QZVAffineTransform{2, 0, 0, 2, 0.00005, 0}, {{8.00005, 0}, {8.00005, 4}, {0.00005, 0}, {0.00005, 4}}},
    };
    for (const Case& c : cases) EXPECT_EQ(cornersOf(*q.quadrangleWithTransformation(c.t)), c.expected);
}

TEST(QuadrangleTest, CentreAndDescription) {
    // The centre is the mean of the corners, with y = (2.6 + 0 + 10 + 11.5) / 4 = 6.025. The
    // description rounds, so 11.5 prints as 12.
    const QZVQuadrangle q(P(0.4, 2.6), P(10, 0), P(0, 10), P(9.6, 11.5));
    EXPECT_EQ(q.center(), P(5, 6.025));
    EXPECT_EQ(q.description(), "[(0, 3); (10, 0); (0, 10); (10, 12)]");
}

TEST(DisplayableDetectionTest, RecordsBecomePublicDetections) {
    const cv::Matx33d m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // The matrix is filled row by row while the transform lists its columns: 1, 4, then 2, 5, then
    // the shift 3, 6. The bottom row 7, 8, 9 is dropped.
    const QZVAffineTransform expected{1, 4, 2, 5, 3, 6};

    qzx::DisplayablePoints points;
    points.transform = m;
    points.detectionStatus = 1;
    points.points = {{3, -4}, {100, 7}};
    const QZVDisplayablePointsDetection pointsDetection(points);
    EXPECT_EQ(pointsDetection.detectionStatus(), kQZVDetectionStatusSuccess);
    EXPECT_EQ(pointsDetection.points(), (std::vector<P>{{3, -4}, {100, 7}}));
    EXPECT_EQ(pointsDetection.transform(), expected);
    EXPECT_TRUE(QZVDisplayablePointsDetection(qzx::DisplayablePoints{}).points().empty());

    qzx::DisplayableQuad quad;
    quad.transform = m;
    quad.detectionStatus = 2;
    // The left edge goes 20 across and 10 down, so it is flat and the corner names survive the
    // conversion.
    quad.quadrangle = Quadrangle({0, 0}, {40, 0}, {20, 10}, {60, 10});
    const QZVDisplayableQuadDetection quadDetection(quad);
    EXPECT_EQ(quadDetection.detectionStatus(), kQZVDetectionStatusCameraTooHigh);
    EXPECT_EQ(cornersOf(*quadDetection.detectionLocation()), (std::vector<P>{{0, 0}, {40, 0}, {20, 10}, {60, 10}}));
    EXPECT_EQ(quadDetection.transform(), expected);
}

}  // namespace
