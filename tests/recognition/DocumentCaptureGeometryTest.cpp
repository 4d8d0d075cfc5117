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

TEST(DocumentCaptureGeometry, AtRestWhenNoCornerMovedMoreThanTwoPercentOfTheShorterSide) {
    // Mean sides 800 x 500: a corner may move 10 pixels.
    const Quadrangle card({100, 100}, {900, 100}, {100, 600}, {900, 600});
    const auto moved = [&](int corner, short dx, short dy) {
        Quadrangle q = card;
        q.points_[corner].x = short(q.points_[corner].x + dx);
        q.points_[corner].y = short(q.points_[corner].y + dy);
        return q;
    };
    EXPECT_TRUE(captureAtRest(card, card));
    for (int corner = 0; corner < 4; ++corner) {
        SCOPED_TRACE(corner);
        // The newer quadrangle's own sides set the bound: 10 pixels up
        // shortens its mean height by 5 at most.
        EXPECT_TRUE(captureAtRest(card, moved(corner, 10, 0)));
        // Outwards, so that neither mean side shrinks.
        const short out = corner % 2 ? 1 : -1, down = corner >= 2 ? 1 : -1;
        EXPECT_TRUE(captureAtRest(card, moved(corner, short(6 * out), short(8 * down))));
        EXPECT_FALSE(captureAtRest(card, moved(corner, 11, 0)));
        EXPECT_FALSE(captureAtRest(card, moved(corner, 0, -11)));
    }
    // The whole card sliding by 40 pixels keeps every other stability test.
    Quadrangle slid = card;
    for (auto& p : slid.points_) p.x = short(p.x - 40);
    EXPECT_FALSE(captureAtRest(card, slid));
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
