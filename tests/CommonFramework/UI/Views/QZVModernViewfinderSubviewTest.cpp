/*
 * Tests a viewfinder of eight strokes, two per corner, that rest at the screen's margins, spring
 * to a detected quadrangle and pulse while at rest. Detections come in as screen points with a
 * status, or as a detection object whose corners are first mapped to the screen. A success moves
 * the brackets and then makes them glow, and repeated failures send them back. The tests step a
 * clock and read the presentation layers, so each check sees the screen at one instant and depends
 * on the steps before it.
 */
#include "CommonFramework/UI/Views/QZVModernViewfinderSubview.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "parsing/DisplayableQuad.h"
#include "platform/ui/TreeRenderer.h"

namespace {

using Subview = QZVModernViewfinderSubview;

// Holds the helpers that turn four corners and an arm length into expected frames and compare them
// with the strokes on screen.
class QZVModernViewfinderSubviewTest : public UiClockTest {
protected:
    /// The eight strokes' frames on screen now.
    static std::vector<cv::Rect2d> frames(const Subview& v) {
        std::vector<cv::Rect2d> out;
        for (const plat::ViewRef& s : strokes(v)) out.push_back(s->layer()->presentation().frame());
        return out;
    }
    static std::vector<plat::ViewRef> strokes(const Subview& v) {
        // The order must match bracketFrames, because frames are compared by index: upper left,
        // upper right, lower right, lower left, each with its horizontal stroke first.
        return {v.topLeftHorizontal(),     v.topLeftVertical(),     v.topRightHorizontal(),
                v.topRightVertical(),      v.bottomRightHorizontal(), v.bottomRightVertical(),
                v.bottomLeftHorizontal(),  v.bottomLeftVertical()};
    }
    static plat::LayerState shape(const plat::ViewRef& stroke) {
        return Subview::shapeLayerForView(*stroke)->presentation();
    }
    /// The frames of brackets with these corners and arm length.
    static std::vector<cv::Rect2d> bracketFrames(cv::Point2d tl, cv::Point2d tr, cv::Point2d bl, cv::Point2d br,
                                                 double len) {
        // The lower-right pair comes before the lower-left one, although the parameters name bl
        // before br. Arms point inward from their corner: with tr at (365, 60) and length 15 the
        // horizontal one is (350, 60, 15, 0).
        return {{tl.x, tl.y, len, 0},       {tl.x, tl.y, 0, len},       {tr.x - len, tr.y, len, 0},
                {tr.x, tr.y, 0, len},       {br.x - len, br.y, len, 0}, {br.x, br.y - len, 0, len},
                {bl.x, bl.y, len, 0},       {bl.x, bl.y - len, 0, len}};
    }
    static void expectFrames(const std::vector<cv::Rect2d>& got, const std::vector<cv::Rect2d>& want) {
        // Guards the indexing below. A failed assertion leaves only this helper, and the calling
        // test goes on.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Adds the index to a failure message; index 5, for example, is the lower-right
            // vertical stroke.
            SCOPED_TRACE(i);
            EXPECT_NEAR(got[i].x, want[i].x, 1e-9);
            EXPECT_NEAR(got[i].y, want[i].y, 1e-9);
            EXPECT_NEAR(got[i].width, want[i].width, 1e-9);
            EXPECT_NEAR(got[i].height, want[i].height, 1e-9);
        }
    }
    // Upper left, upper right, lower left, lower right: the order that bracketFrames takes its
    // corners in.
    const std::vector<cv::Point2d> found{{100, 200}, {260, 200}, {100, 330}, {260, 330}};
    const plat::Color glowStroke = plat::Color::rgba(2.0 / 3.0, 1, 2.0 / 3.0, 1);
};

TEST_F(QZVModernViewfinderSubviewTest, RestsAtTheMarginsOfItsOrientation) {
    auto v = Subview::create({0, 0, 375, 667});
    // The margins are 10 at the sides, 60 at the top and 667 - 582 = 85 at the bottom.
    expectFrames(frames(*v), bracketFrames({10, 60}, {365, 60}, {10, 582}, {365, 582}, 15));
    // Each arm scales about its corner while at rest.
    EXPECT_EQ(v->topRightVertical()->layer()->anchorPoint(), cv::Point2d(1, 0));
    EXPECT_EQ(v->bottomLeftVertical()->layer()->anchorPoint(), cv::Point2d(0, 1));

    // The wide frame takes the landscape margins, with 375 - 320 = 55 at the bottom. The brackets
    // are there without a clock step.
    v->setFrame({0, 0, 667, 375});
    expectFrames(frames(*v), bracketFrames({10, 60}, {657, 60}, {10, 320}, {657, 320}, 15));

    // On this device the portrait margins become 110 at the top and 812 - 737 = 75 at the bottom.
    useDevice("iPhone10,3");
    auto x = Subview::create({0, 0, 375, 812});
    expectFrames(frames(*x), bracketFrames({10, 110}, {365, 110}, {10, 737}, {365, 737}, 15));
}

TEST_F(QZVModernViewfinderSubviewTest, StrokesAreWhiteLinesAlongTheirFrames) {
    auto v = Subview::create({0, 0, 375, 667});
    // A stroke's frame has no thickness in one direction; what shows is the 3-point line drawn
    // along its path.
    const plat::LayerState s = shape(v->topLeftHorizontal());
    const plat::LayerState sv = shape(v->topLeftVertical());
    EXPECT_EQ(s.strokeColor, plat::Color::white());
    EXPECT_EQ(s.lineWidth, 3);
    EXPECT_EQ(s.lineCap, plat::LineCap::Round);
    EXPECT_EQ(s.shadowRadius, 3);
    EXPECT_EQ(s.shadowOpacity, 0.5);
    // A horizontal stroke runs from (0, 0) to (w, 0), a vertical one from (0, h) to (0, 0).
    const auto& h = s.path.elements();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].p[0], cv::Point2d(0, 0));
    EXPECT_EQ(h[1].p[0], cv::Point2d(15, 0));
    const auto& vert = sv.path.elements();
    EXPECT_EQ(vert[0].p[0], cv::Point2d(0, 15));
    EXPECT_EQ(vert[1].p[0], cv::Point2d(0, 0));
}

TEST_F(QZVModernViewfinderSubviewTest, FrameBetweenPointsPointsFromTheFirstTowardTheSecond) {
    // 3-4-5 triangle: a diagonal of 10 gives 6 by 8.
    EXPECT_EQ(Subview::frameBetweenFirstPoint({10, 10}, {13, 14}, 10), cv::Rect2d(10, 10, 6, 8));
    // The step toward (7, 6) is (-6, -8). The size stays positive and the origin moves instead, to
    // (10 - 6, 10 - 8).
    EXPECT_EQ(Subview::frameBetweenFirstPoint({10, 10}, {7, 6}, 10), cv::Rect2d(4, 2, 6, 8));
    EXPECT_EQ(Subview::frameBetweenFirstPoint({10, 10}, {13, 6}, 10), cv::Rect2d(10, 2, 6, 8));
    // Coincident corners give an empty stroke instead of a division by zero.
    EXPECT_EQ(Subview::frameBetweenFirstPoint({10, 10}, {10, 10}, 19), cv::Rect2d(10, 10, 0, 0));

    auto v = Subview::create({0, 0, 375, 667});
    plat::ViewRef stroke = v->topLeftHorizontal();
    v->setViewBetweenPoints(*stroke, {10, 10}, {13, 6}, 10);  // up and right: rising line
    // shape() returns a value, so the state is given a name that outlives the reference taken into
    // its path.
    const plat::LayerState state = shape(stroke);
    const auto& e = state.path.elements();
    // The path is relative to the 6 x 8 frame with y pointing down, so a rising line starts at the
    // lower left, (0, 8), and ends at the upper right.
    EXPECT_EQ(e[0].p[0], cv::Point2d(0, 8));
    EXPECT_EQ(e[1].p[0], cv::Point2d(6, 0));
}

TEST_F(QZVModernViewfinderSubviewTest, SuccessSpringsToTheCornersThenGlowsGreen) {
    auto v = Subview::create({0, 0, 375, 667});
    v->updateViewfinderWithPoints(found, kQZVDetectionStatusSuccess);
    advance(0.25);  // mid-spring: not there yet, still white
    EXPECT_NE(frames(*v)[0], cv::Rect2d(100, 200, 19, 0));
    EXPECT_EQ(shape(v->topLeftHorizontal()).strokeColor, plat::Color::white());
    advance(0.25);
    // The spring takes 0.5 s, and the arms grow from 15 at rest to 19 on a detection.
    expectFrames(frames(*v), bracketFrames(found[0], found[1], found[2], found[3], 19));
    EXPECT_EQ(v->topLeftHorizontal()->layer()->anchorPoint(), cv::Point2d(0.5, 0.5));
    // The glow follows the spring, so it is checked a full second after the detection.
    advance(0.5);
    for (const plat::ViewRef& s : strokes(*v)) {
        EXPECT_EQ(shape(s).strokeColor, glowStroke);
        EXPECT_DOUBLE_EQ(shape(s).shadowOpacity, 0.9);
        EXPECT_EQ(shape(s).shadowRadius, 8);
    }
    // No pulse while tracking.
    advance(5);
    EXPECT_TRUE(v->topLeftHorizontal()->layer()->presentation().transform.isIdentity());
}

TEST_F(QZVModernViewfinderSubviewTest, TwoFailuresSpringBackAndAThirdChangesNothing) {
    auto v = Subview::create({0, 0, 375, 667});
    v->updateViewfinderWithPoints(found, kQZVDetectionStatusSuccess);
    // Lets the spring and the glow finish, so that the failures start from settled brackets.
    advance(1.0);
    v->updateViewfinderWithPoints({}, kQZVDetectionStatusFail);
    advance(0.5);
    // A single failure takes the glow away but leaves the brackets where they are.
    expectFrames(frames(*v), bracketFrames(found[0], found[1], found[2], found[3], 19));
    EXPECT_EQ(shape(v->bottomLeftVertical()).strokeColor, plat::Color::white());

    // The second failure in a row sends them back to the margins, again within 0.5 s.
    v->updateViewfinderWithPoints({}, kQZVDetectionStatusFail);
    advance(0.5);
    const auto rest = bracketFrames({10, 60}, {365, 60}, {10, 582}, {365, 582}, 15);
    expectFrames(frames(*v), rest);

    v->updateViewfinderWithPoints({}, kQZVDetectionStatusFail);
    advance(0.5);
    expectFrames(frames(*v), rest);
}

TEST_F(QZVModernViewfinderSubviewTest, OtherStatusesWhitenWithoutCountingAsFailures) {
    auto v = Subview::create({0, 0, 375, 667});
    v->updateViewfinderWithPoints(found, kQZVDetectionStatusSuccess);
    advance(1.0);
    // Three in a row is more than the two failures that would send the brackets back, so staying
    // in place shows that this status is not counted.
    for (int i = 0; i < 3; ++i) v->updateViewfinderWithPoints({}, kQZVDetectionStatusCameraTooHigh);
    advance(0.5);
    EXPECT_EQ(shape(v->topLeftHorizontal()).strokeColor, plat::Color::white());
    expectFrames(frames(*v), bracketFrames(found[0], found[1], found[2], found[3], 19));

    // A success with other than four points is ignored.
    v->updateViewfinderWithPoints({{1, 1}, {2, 2}}, kQZVDetectionStatusSuccess);
    // An accepted success would be glowing by now, so a white stroke shows that it was ignored.
    advance(1.0);
    EXPECT_EQ(shape(v->topLeftHorizontal()).strokeColor, plat::Color::white());
}

TEST_F(QZVModernViewfinderSubviewTest, ResetMovesOnceForceAlwaysAndLeavesTheGlow) {
    auto v = Subview::create({0, 0, 375, 667});
    v->updateViewfinderWithPoints(found, kQZVDetectionStatusSuccess);
    advance(1.0);
    v->resetPositions();  // at once, no animation
    const auto rest = bracketFrames({10, 60}, {365, 60}, {10, 582}, {365, 582}, 15);
    expectFrames(frames(*v), rest);
    EXPECT_EQ(shape(v->topLeftHorizontal()).strokeColor, glowStroke);

    v->setPortraitMargins({100, 100, 100, 100});
    // The brackets already rest, so this call does nothing and the new margins stay unused until
    // the forced reset.
    v->resetPositions();
    expectFrames(frames(*v), rest);
    v->forceResetPositions();
    EXPECT_EQ(frames(*v)[0], cv::Rect2d(100, 100, 15, 0));
}

TEST_F(QZVModernViewfinderSubviewTest, RestingBracketsPulseTwoSecondsAfterResting) {
    auto v = Subview::create({0, 0, 375, 667});
    const plat::ViewRef s = v->bottomRightHorizontal();
    // A pulse grows for 0.2 s to 1.5, shrinks for 0.3 s to 0.5 and settles for 0.2 s, so it lasts
    // 0.7 s after the 2 s wait.
    advance(1.9);
    EXPECT_TRUE(s->layer()->presentation().transform.isIdentity());
    advance(0.1);  // the pulse starts
    advance(0.2);  // fully grown
    EXPECT_DOUBLE_EQ(s->layer()->presentation().transform.a, 1.5);
    advance(0.3);  // end of the shrinking step
    EXPECT_DOUBLE_EQ(s->layer()->presentation().transform.a, 0.5);
    advance(0.2);
    EXPECT_TRUE(s->layer()->presentation().transform.isIdentity());
    // The next pulse follows 2 s after the last one ended.
    advance(1.9);
    // The first pulse ended at 2.7 s, so at 4.6 s nothing moves yet, and the second one starts at
    // 4.7 s.
    EXPECT_TRUE(s->layer()->presentation().transform.isIdentity());
    advance(0.1);
    advance(0.2);
    EXPECT_DOUBLE_EQ(s->layer()->presentation().transform.a, 1.5);
}

// A detection during the pulse's last step takes the brackets over: no later
// pulse scales them on the symbol, and they pulse again once they rest.
TEST_F(QZVModernViewfinderSubviewTest, DetectionDuringThePulsesLastStepEndsThePulsing) {
    auto v = Subview::create({0, 0, 375, 667});
    // The wait, the growth and the shrinking, then 0.1 s of the 0.2 s settling step.
    for (double step : {2.0, 0.2, 0.3, 0.1}) advance(step);  // half way through the settling step
    EXPECT_NE(v->topLeftHorizontal()->layer()->presentation().transform.a, 1.0);
    v->updateViewfinderWithPoints(found, kQZVDetectionStatusSuccess);
    advance(0.5);  // the spring
    // Samples 5 s in steps of 0.1 s. A pulse lasts 0.7 s, so it cannot slip between two samples,
    // and the span is longer than a wait and a pulse together.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(v->topLeftHorizontal()->layer()->presentation().transform.isIdentity()) << 0.1 * i << " s";
        advance(0.1);
    }
    expectFrames(frames(*v), bracketFrames(found[0], found[1], found[2], found[3], 19));
    // Back at rest, the 2 s wait starts anew, and 0.2 s later the pulse is at its largest.
    v->forceResetPositions();
    advance(2.0);
    advance(0.2);
    EXPECT_DOUBLE_EQ(v->topLeftHorizontal()->layer()->presentation().transform.a, 1.5);
}

TEST_F(QZVModernViewfinderSubviewTest, DetectionsAreMappedToTheScreenWhenMovable) {
    auto v = Subview::create({0, 0, 375, 667});
    qzx::DisplayableQuad record;
    record.detectionStatus = 1;  // found
    // A frame-to-screen transform translating by (1, 0) keeps the corner names.
    record.transform = cv::Matx33d(1, 0, 1, 0, 1, 0, 0, 0, 1);
    auto detection = std::make_shared<QZVDisplayableQuadDetection>(record);
    // The corners lie one point left of the expected ones, so the brackets match only if the
    // transform is applied: 99 + 1 = 100 and 259 + 1 = 260.
    detection->setDetectionLocation(
        std::make_shared<QZVQuadrangle>(cv::Point2d(99, 200), cv::Point2d(259, 200), cv::Point2d(99, 330),
                                        cv::Point2d(259, 330)));

    // While not moveable the view ignores the detection, and the brackets keep their rest
    // position.
    v->setMoveable(false);
    v->detectionFinishedWithDisplayableQuad(*detection);
    advance(1.0);
    EXPECT_EQ(frames(*v)[0], cv::Rect2d(10, 60, 15, 0));

    v->setMoveable(true);
    v->detectionFinishedWithDisplayableQuad(*detection);
    advance(1.0);
    expectFrames(frames(*v), bracketFrames(found[0], found[1], found[2], found[3], 19));
}

}  // namespace

namespace {

TEST_F(QZVModernViewfinderSubviewTest, DrawnBracketsLieOnTheirCorners) {
    auto v = Subview::create({0, 0, 375, 667});
    // Renders the view anew on each call, so it shows the state at the current clock time. The
    // mean of the first three channels does not depend on their order, and the fourth is left out.
    auto brightness = [&](int x, int y) {
        const cv::Mat picture = plat::TreeRenderer::render(*v, 1.0, plat::Color::black());
        // The row comes first in at(), hence y before x.
        const cv::Vec4b px = picture.at<cv::Vec4b>(y, x);
        return (px[0] + px[1] + px[2]) / 3;
    };
    EXPECT_GT(brightness(17, 60), 200);  // on the upper-left arms
    EXPECT_GT(brightness(10, 67), 200);
    // The arm ends at x = 25. The round cap and the shadow reach a little past it, so the bound is
    // looser than the one for the view's centre below.
    EXPECT_LT(brightness(30, 60), 60);   // past the 15-point arm
    EXPECT_LT(brightness(187, 333), 20);

    v->updateViewfinderWithPoints(found, kQZVDetectionStatusSuccess);
    advance(1.0);
    // The glow colour averages (170 + 255 + 170) / 3 = 198, so the bound of 200 used for white
    // strokes would fail here. The arms cover x 241 to 260 and y 311 to 330.
    EXPECT_GT(brightness(250, 330), 150);  // lower-right arms, green-white
    EXPECT_GT(brightness(260, 322), 150);
    EXPECT_LT(brightness(17, 60), 60);     // nothing left at rest
}

}  // namespace
