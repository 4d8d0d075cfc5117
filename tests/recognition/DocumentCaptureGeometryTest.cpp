#include "recognition/DocumentCaptureGeometry.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "recognition/detectors/DocumentGeometry.h"

namespace qzx {
namespace {

TEST(DocumentCaptureGeometry, CornersFromNetworkValues) {
    // upper-left, upper-right, lower-right, lower-left; halves away from zero
    const float v[8] = {10.5f, 20.4f, 300.49f, -2.5f, 310.0f, 200.6f, 5.0f, 190.0f};
    const auto q = captureCornersFromDetection(v);
    ASSERT_TRUE(q);
    EXPECT_EQ(*q, Quadrangle({11, 20}, {300, -3}, {5, 190}, {310, 201}));

    const float huge[8] = {1e9f, -1e9f, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(captureCornersFromDetection(huge));
    EXPECT_EQ(captureCornersFromDetection(huge)->upperLeft(), cv::Point_<short>(32767, -32768));
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        float w[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        w[5] = bad;
        EXPECT_FALSE(captureCornersFromDetection(w));
    }
}

TEST(DocumentCaptureGeometry, Status) {
    const cv::Size frame(640, 480);
    struct Case {
        Quadrangle q;
        float scale;
        CaptureStatus expected;
    } cases[] = {
        // shorter vertical side 240 = 0.5 of 480
        {Quadrangle({100, 100}, {500, 100}, {100, 340}, {500, 360}), 0.5f, CaptureStatus::Accepted},
        {Quadrangle({100, 100}, {500, 100}, {100, 339}, {500, 360}), 0.5f, CaptureStatus::TooSmall},
        // 0.4 of the frame
        {Quadrangle({100, 100}, {500, 100}, {100, 292}, {500, 292}), 0.5f, CaptureStatus::TooSmall},
        {Quadrangle({100, 100}, {500, 100}, {100, 292}, {500, 292}), 0.4f, CaptureStatus::Accepted},
        // tolerance of 10 pixels outside
        {Quadrangle({-10, 100}, {500, 100}, {-10, 400}, {500, 400}), 0.5f, CaptureStatus::Accepted},
        {Quadrangle({-11, 100}, {500, 100}, {-11, 400}, {500, 400}), 0.5f, CaptureStatus::PartlyOutside},
        {Quadrangle({100, 100}, {500, 100}, {100, 490}, {500, 489}), 0.5f, CaptureStatus::PartlyOutside},
    };
    for (const Case& c : cases) EXPECT_EQ(captureDetectionStatus(frame, c.q, c.scale), c.expected);
    EXPECT_EQ(captureDetectionStatus({0, 0}, Quadrangle({0, 0}, {5, 0}, {0, 5}, {5, 5}), 0.5f),
              CaptureStatus::PartlyOutside);
}

TEST(DocumentCaptureGeometry, MarginsGiveALargerRegion) {
    using R = std::array<float, 4>;
    EXPECT_EQ(captureRegion(std::nullopt), (R{0, 0, 1, 1}));
    EXPECT_EQ(captureRegion(R{0.1f, 0.2f, 0.3f, 0.4f}), (R{-0.4f, -0.1f, 0.4f + 0.2f + 1.0f, 0.1f + 0.3f + 1.0f}));

    // A 400 x 250 document with margins of 0.1: a 480 x 300 region from 10 %
    // above and left of it, straightened at the document's mean height.
    const Quadrangle doc({100, 100}, {500, 100}, {100, 350}, {500, 350});
    const int height = quadMeanSides(doc).height;
    EXPECT_EQ(height, 250);
    const DewarpGeometry g = locationQuad(captureRegion(R{0.1f, 0.1f, 0.1f, 0.1f}), height, doc);
    EXPECT_EQ(g.source, Quadrangle({60, 75}, {540, 75}, {60, 375}, {540, 375}));
    EXPECT_EQ(g.target, Quadrangle::fromSize(400, 250));
}

}  // namespace
}  // namespace qzx
