/*
 * Feeds corner points and detection results to the capture outline and checks where it is placed,
 * what it draws and when it hides. Corners come as top left, top right, bottom left, bottom right;
 * the first and last span the detection view's frame, and the path inside it runs around all four.
 * A call without points raises a failure count, and the fourth in a row fades the outline out.
 * Model values change at once, while presentation() shows the fade or glide at the clock's time.
 */
#include "CommonFramework/UI/Views/QZVDocumentCaptureSubview.h"

#include <gtest/gtest.h>

#include <vector>

#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"
#include "UiTestSupport.h"

namespace {

using Points = std::vector<cv::Point2d>;

class QZVDocumentCaptureSubviewTest : public UiClockTest {
protected:
    void SetUp() override {
        UiClockTest::SetUp();
        // Made without a frame, the subview starts reset and hidden, which the fade-in test relies
        // on. The constructor that takes a frame leaves it visible.
        subview = std::make_shared<QZVDocumentCaptureSubview>();
        subview->setFrame({0, 0, 375, 667});
    }
    void TearDown() override {
        subview.reset();
        UiClockTest::TearDown();
    }
    const plat::View& quad() const { return *subview->detectionView(); }
    /// The corners of the drawn path in the subview's coordinates (path order).
    Points drawn() const {
        // The path is relative to the detection view, so the view's origin is added to get back to
        // the coordinates the tests pass in. Close elements carry no corner and are left out.
        Points points;
        const cv::Point2d origin = quad().frame().tl();
        for (const auto& e : subview->fillLayer()->path().elements())
            if (e.op != plat::Path::Op::Close) points.push_back(e.p[0] + origin);
        return points;
    }

    std::shared_ptr<QZVDocumentCaptureSubview> subview;
};

TEST_F(QZVDocumentCaptureSubviewTest, BuiltHiddenWithOneFillAndItsOutline) {
    EXPECT_FALSE(subview->isUserInteractionEnabled());
    EXPECT_TRUE(subview->isReset());
    EXPECT_EQ(quad().alpha(), 0.0);
    const auto& sublayers = quad().layer()->sublayers();
    ASSERT_EQ(sublayers.size(), 1u);
    EXPECT_EQ(sublayers[0], subview->fillLayer());
    // The outline is a sublayer of the fill, not of the view, so the view has a single sublayer.
    EXPECT_EQ(subview->fillLayer()->sublayers().back(), subview->borderLayer());
    EXPECT_EQ(subview->fillLayer()->lineWidth(), 1.0);
    EXPECT_TRUE(subview->fillLayer()->shouldRasterize());
    EXPECT_EQ(subview->borderLayer()->fillColor(), plat::Color::clear());

    subview->setBackgroundColor(plat::Color::rgba(1, 0, 0, 1));
    subview->setBorderColor(plat::Color::rgba(0, 0, 1, 1));
    subview->setAlphaOpacity(0.35);
    EXPECT_EQ(subview->backgroundColor(), plat::Color::rgba(1, 0, 0, 1));
    EXPECT_EQ(subview->fillLayer()->fillColor(), plat::Color::rgba(1, 0, 0, 1));
    EXPECT_EQ(subview->layer()->backgroundColor(), plat::Color::clear()) << "the view itself stays clear";
    EXPECT_EQ(subview->borderLayer()->strokeColor(), plat::Color::rgba(0, 0, 1, 1));
    // The opacity goes to the fill layer; the outline's own value stays at 1.
    EXPECT_EQ(subview->fillLayer()->opacity(), 0.35);
    EXPECT_EQ(subview->borderLayer()->opacity(), 1.0);

    // Made with a frame it is neither styled twice nor hidden.
    QZVDocumentCaptureSubview framed({0, 0, 100, 100});
    EXPECT_FALSE(framed.isReset());
    EXPECT_EQ(framed.detectionView()->alpha(), 1.0);
}

TEST_F(QZVDocumentCaptureSubviewTest, FadesInAtItsPlaceThenGlides) {
    const Points first = {{40, 100}, {330, 110}, {35, 300}, {340, 290}};
    subview->updateViewfinderWithPoints(first, kQZVDetectionStatusSuccess);
    EXPECT_FALSE(subview->isReset());
    // Placed at once: the frame spans top left and bottom right.
    EXPECT_EQ(quad().layer()->presentation().frame(), cv::Rect2d(40, 100, 300, 190));
    // The last two corners change places: in the order given, the line would cross itself between
    // top right and bottom left.
    EXPECT_EQ(drawn(), (Points{first[0], first[1], first[3], first[2]}));
    EXPECT_EQ(subview->borderLayer()->path().elements().size(), subview->fillLayer()->path().elements().size());
    // Half way through the 0.1 s fade in.
    advance(0.05);
    EXPECT_GT(quad().layer()->presentation().opacity, 0.0);
    EXPECT_LT(quad().layer()->presentation().opacity, 1.0);
    advance(0.05);
    EXPECT_EQ(quad().layer()->presentation().opacity, 1.0);

    const Points second = {{60, 120}, {350, 130}, {55, 320}, {360, 310}};
    subview->updateViewfinderWithPoints(second, kQZVDetectionStatusSuccess);
    // The model frame is the new place at once. On screen the view glides there in 0.5 s, so at
    // 0.25 s its x lies between 40 and 60.
    EXPECT_EQ(quad().frame(), cv::Rect2d(60, 120, 300, 190));
    advance(0.25);
    const cv::Rect2d mid = quad().layer()->presentation().frame();
    EXPECT_GT(mid.x, 40);
    EXPECT_LT(mid.x, 60);
    advance(0.25);
    EXPECT_EQ(quad().layer()->presentation().frame(), cv::Rect2d(60, 120, 300, 190));
}

TEST_F(QZVDocumentCaptureSubviewTest, CornersOutsideTheFrameAreStillDrawn) {
    const Points wide = {{100, 100}, {400, 50}, {20, 300}, {200, 200}};
    subview->updateViewfinderWithPoints(wide, kQZVDetectionStatusSuccess);
    // Only the first and last corners, (100, 100) and (200, 200), make the frame. (400, 50) and
    // (20, 300) lie outside it, yet they are kept in the path.
    EXPECT_EQ(quad().frame(), cv::Rect2d(100, 100, 100, 100));
    EXPECT_EQ(drawn(), (Points{wide[0], wide[1], wide[3], wide[2]}));
}

TEST_F(QZVDocumentCaptureSubviewTest, ZeroCornersAndFailures) {
    const Points good = {{40, 100}, {330, 110}, {35, 300}, {340, 290}};
    subview->updateViewfinderWithPoints(good, kQZVDetectionStatusSuccess);
    // Lets the fade in finish, so that the later fade out starts from full opacity.
    advance(0.2);

    // A corner at (0, 0): not drawn, but the failures and the reset are cleared.
    subview->updateViewfinderWithPoints({}, kQZVDetectionStatusFail);
    EXPECT_EQ(subview->failed(), 1u);
    subview->updateViewfinderWithPoints({{0, 0}, {300, 10}, {5, 300}, {310, 320}}, kQZVDetectionStatusSuccess);
    EXPECT_EQ(subview->failed(), 0u);
    // The frame is still the one from the first call, although this detection counted as a
    // success.
    EXPECT_EQ(quad().frame(), cv::Rect2d(40, 100, 300, 190));

    // A failure that carries four points clears itself at once.
    subview->updateViewfinderWithPoints(good, kQZVDetectionStatusFail);
    EXPECT_EQ(subview->failed(), 0u);

    // Four calls without points, the last one hides the outline in 0.1 s.
    for (int i = 1; i <= 3; ++i) {
        // Three calls in a row are tolerated: the count rises but the outline stays.
        subview->updateViewfinderWithPoints({}, kQZVDetectionStatusFail);
        EXPECT_EQ(subview->failed(), static_cast<uint64_t>(i));
        EXPECT_FALSE(subview->isReset());
    }
    subview->updateViewfinderWithPoints({}, kQZVDetectionStatusFail);
    EXPECT_TRUE(subview->isReset());
    // The model alpha drops to 0 with the fourth call, while the opacity on screen takes 0.1 s to
    // follow.
    EXPECT_EQ(quad().alpha(), 0.0);
    advance(0.05);
    EXPECT_GT(quad().layer()->presentation().opacity, 0.0);
    advance(0.05);
    EXPECT_EQ(quad().layer()->presentation().opacity, 0.0);
    // From then on every call only hides.
    subview->updateViewfinderWithPoints(good, kQZVDetectionStatusSuccess);
    advance(0.2);
    EXPECT_EQ(quad().alpha(), 0.0);
    // Once hidden, the calls neither raise nor clear the count, so even a success with four good
    // points leaves it at 4.
    EXPECT_EQ(subview->failed(), 4u);

    // resetPositions acts once; the forced form always.
    QZVDocumentCaptureSubview other({0, 0, 100, 100});
    other.resetPositions();
    // Set by hand so that a reset that acts would be noticed: the second plain reset leaves 0.5
    // alone, and the forced one brings it to 0.
    other.detectionView()->setAlpha(0.5);
    other.resetPositions();
    EXPECT_EQ(other.detectionView()->alpha(), 0.5);
    other.forceResetPositions();
    EXPECT_EQ(other.detectionView()->alpha(), 0.0);
}

TEST_F(QZVDocumentCaptureSubviewTest, DetectionGoesThroughItsTransform) {
    qzx::DisplayableQuad record;
    record.detectionStatus = 1;
    QZVDisplayableQuadDetection detection(record);
    detection.setDetectionLocation(
        std::make_shared<QZVQuadrangle>(cv::Point2d(10, 20), cv::Point2d(100, 20), cv::Point2d(10, 80),
                                        cv::Point2d(100, 80)));
    // Scales by 2 and then shifts x by 5: (10, 20) becomes (25, 40) and (100, 80) becomes (205,
    // 160), which gives a frame of 180 by 120.
    detection.setTransform({2, 0, 0, 2, 5, 0});
    subview->detectionFinishedWithDisplayableQuad(detection);
    EXPECT_EQ(quad().frame(), cv::Rect2d(25, 40, 180, 120));
    EXPECT_EQ(drawn(), (Points{{25, 40}, {205, 40}, {205, 160}, {25, 160}}));

    QZVDisplayableQuadDetection none(record);
    // A detection without a location, even with a success status, leaves the outline where it was.
    none.setDetectionLocation(nullptr);
    subview->detectionFinishedWithDisplayableQuad(none);
    EXPECT_EQ(quad().frame(), cv::Rect2d(25, 40, 180, 120));
}

}  // namespace
