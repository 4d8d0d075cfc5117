/*
 * Switches the camera button between modes 0 to 3 on a manual clock and checks its layers, its
 * ring's angle and the time of its confirmation. Mode 2 spins the ring one turn a second; mode 3
 * lets the turn in progress end, draws a second ring over 0.5 s and then tells the delegate; mode
 * 1 resets, which also drops a confirmation under way. Mode 3 has this effect only after mode 2.
 * The delegate stamps its calls with the same clock that the tests advance, so times can be
 * compared exactly.
 */
#include "CommonFramework/UI/Views/QZVDocumentCaptureCameraButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "UiTestSupport.h"

namespace {

// Stores the time of each confirmation, so a test can check both how many came and when. It keeps
// a reference to the clock, which must outlive it.
class Confirmations : public QZVDocumentCaptureCameraButtonDelegate {
public:
    explicit Confirmations(plat::ManualClock& clock) : clock_(clock) {}
    void documentCaptureCameraButtonDidFinishConfirming(QZVDocumentCaptureCameraButton&) override {
        at.push_back(clock_.now());
    }
    std::vector<plat::Clock::TimePoint> at;

private:
    plat::ManualClock& clock_;
};

class QZVDocumentCaptureCameraButtonTest : public UiClockTest {
protected:
    void SetUp() override {
        UiClockTest::SetUp();
        button = std::make_shared<QZVDocumentCaptureCameraButton>(cv::Rect2d(0, 0, 72, 72));
        // Layout is run by hand here, so the layers have their geometry before a test looks at
        // them.
        button->layoutSubviews();
        button->setDelegate(confirmations);
        // Zero point for seconds(); taken before a test advances the clock.
        start = clock.now();
    }
    void TearDown() override {
        button.reset();
        UiClockTest::TearDown();
    }
    double seconds(plat::Clock::TimePoint t) const { return std::chrono::duration<double>(t - start).count(); }
    /// The ring's angle on screen, in radians from -pi to pi.
    double ringAngle() const {
        // A rotation holds the cosine in a and the sine in b, so a quarter turn (a = 0, b = 1)
        // gives pi / 2. Past half a turn the result becomes negative.
        const plat::AffineTransform t = button->detectingRingLayer()->presentation().transform;
        return std::atan2(t.b, t.a);
    }

    // The clock belongs to the base class, which is constructed before this member, so the
    // reference handed over is valid.
    std::shared_ptr<Confirmations> confirmations = std::make_shared<Confirmations>(clock);
    std::shared_ptr<QZVDocumentCaptureCameraButton> button;
    plat::Clock::TimePoint start;
};

TEST_F(QZVDocumentCaptureCameraButtonTest, DiscAndRingGeometry) {
    EXPECT_EQ(button->cameraButtonMode(), 0u);
    EXPECT_EQ(button->backgroundColor(), plat::Color::clear());
    const auto& layers = button->layer()->sublayers();
    ASSERT_GE(layers.size(), 2u);
    // Counted from the end: the ring lies on top, the disc right below it, and other layers may
    // come before them.
    EXPECT_EQ(layers[layers.size() - 2], button->innerCircleLayer());
    EXPECT_EQ(layers.back(), button->detectingRingLayer());

    const auto& disc = *button->innerCircleLayer();
    // An inset of 8 on every side leaves 72 - 2 * 8 = 56. The path is in the layer's own
    // coordinates and so starts at (0, 0).
    EXPECT_EQ(disc.frame(), cv::Rect2d(8, 8, 56, 56));
    EXPECT_EQ(disc.path().bounds(), cv::Rect2d(0, 0, 56, 56));
    EXPECT_EQ(disc.fillColor(), plat::Color::white());
    EXPECT_EQ(disc.strokeColor(), plat::Color::clear());

    const auto& ring = *button->detectingRingLayer();
    // The ring sits at the button's centre and its path is drawn around its own origin, so
    // rotating the layer turns it around that centre.
    EXPECT_EQ(ring.position(), cv::Point2d(36, 36));
    EXPECT_EQ(ring.opacity(), 0.4);
    EXPECT_EQ(ring.lineWidth(), 4.0);
    EXPECT_EQ(ring.strokeColor(), plat::Color::white());
    EXPECT_EQ(ring.fillColor(), plat::Color::clear());
    // The upper right quarter: from straight up to the right, clockwise.
    const auto& first = ring.path().elements().front();
    EXPECT_NEAR(first.p[0].x, 0, 1e-9);
    // y grows downwards, so -36 is straight up.
    EXPECT_NEAR(first.p[0].y, -36, 1e-9);
    EXPECT_NEAR(ring.path().currentPoint().x, 36, 1e-9);
    EXPECT_NEAR(ring.path().currentPoint().y, 0, 1e-9);
    const cv::Rect2d b = ring.path().bounds();
    EXPECT_NEAR(b.x, 0, 1e-9);
    EXPECT_NEAR(b.y, -36, 1e-9);
    EXPECT_NEAR(b.width, 36, 1e-9);

    // Arcs are centred on the rectangle's origin; its size does not count.
    const plat::Path arc = QZVDocumentCaptureCameraButton::detectionPathWithRect({10, 20, 500, 500}, 5, 0, 90);
    // With radius 5, 0 degrees lies at (10 + 5, 20) and 90 degrees at (10, 20 + 5), so angles grow
    // clockwise on screen.
    EXPECT_NEAR(arc.elements().front().p[0].x, 15, 1e-9);
    EXPECT_NEAR(arc.elements().front().p[0].y, 20, 1e-9);
    EXPECT_NEAR(arc.currentPoint().x, 10, 1e-9);
    EXPECT_NEAR(arc.currentPoint().y, 25, 1e-9);
}

TEST_F(QZVDocumentCaptureCameraButtonTest, ConfirmingWhileIdleDoesNothing) {
    for (uint64_t before : {0u, 1u}) {
        button->setCameraButtonMode(before);
        // The mode is stored, but with no detection running there is no turn to finish and no
        // confirmation begins. The 3 s wait is twice what a full turn and a confirmation would
        // take.
        button->setCameraButtonMode(3);
        EXPECT_EQ(button->cameraButtonMode(), 3u);
        advance(3.0);
        EXPECT_FALSE(button->detectingConfirmationRingLayer());
        EXPECT_FALSE(button->isConfirming());
        EXPECT_TRUE(confirmations->at.empty());
        button->setCameraButtonMode(1);
    }
}

TEST_F(QZVDocumentCaptureCameraButtonTest, ConfirmationFollowsTheTurnThenTellsTheDelegate) {
    button->setCameraButtonMode(1);
    button->setCameraButtonMode(2);
    EXPECT_TRUE(button->isDetecting());
    // One eased turn a second: half way through the time the ring is past
    // half way round.
    advance(0.5);
    // The eased angle is past pi, while ringAngle() reports from -pi to pi. The remainder brings
    // both into the same range: 1.5 pi, for example, becomes -0.5 pi.
    const double eased = 2 * M_PI * plat::TimingCurve::easeOut().progress(0.5);
    EXPECT_NEAR(ringAngle(), std::remainder(eased, 2 * M_PI), 1e-6);
    EXPECT_GT(eased, M_PI);
    advance(0.5);
    EXPECT_TRUE(button->isTurning());  // the next turn began
    advance(0.3);
    // Asked for at 1.3 s, in the middle of the second turn. That turn ends at 2.0 s, so there is
    // no confirmation ring at 1.99 s.
    button->setCameraButtonMode(3);
    button->setCameraButtonMode(3);  // the same mode again: nothing
    EXPECT_FALSE(button->isDetecting());
    advance(0.69);
    EXPECT_FALSE(button->detectingConfirmationRingLayer()) << "the turn in progress comes first";
    advance(0.01);
    ASSERT_TRUE(button->detectingConfirmationRingLayer());
    EXPECT_TRUE(button->isConfirming());
    EXPECT_FALSE(button->isTurning());
    // Refers to the layer that the button holds, so it must not be used after the reset further
    // down removes that layer.
    const auto& ring = *button->detectingConfirmationRingLayer();
    EXPECT_EQ(ring.opacity(), 0.4);
    EXPECT_EQ(ring.lineWidth(), 4.0);
    EXPECT_EQ(ring.strokeColor(), plat::Color::white());
    EXPECT_EQ(ring.position(), cv::Point2d(36, 36));
    EXPECT_NEAR(ring.path().elements().front().p[0].x, 36, 1e-9);  // from 0 degrees ...
    EXPECT_NEAR(ring.path().currentPoint().y, -36, 1e-9);         // ... to 270 degrees
    // The ring exists but none of its stroke is drawn yet; it grows from 0 over the next 0.5 s.
    EXPECT_EQ(ring.presentation().strokeEnd, 0.0);
    advance(0.49);
    EXPECT_TRUE(confirmations->at.empty());
    EXPECT_GT(ring.presentation().strokeEnd, 0.9);
    advance(0.01);
    ASSERT_EQ(confirmations->at.size(), 1u);
    // The second turn ends at 2.0 s and the confirmation ring takes 0.5 s more.
    EXPECT_NEAR(seconds(confirmations->at[0]), 2.5, 1e-9);

    // The confirmation ring stays until the next reset; spinning starts again.
    advance(2.0);
    EXPECT_TRUE(button->detectingConfirmationRingLayer());
    button->setCameraButtonMode(1);
    EXPECT_FALSE(button->detectingConfirmationRingLayer());
    // The confirmation ring has left the layer tree as well, so the spinning ring is the topmost
    // layer again.
    EXPECT_EQ(button->layer()->sublayers().back(), button->detectingRingLayer());
    button->setCameraButtonMode(2);
    advance(0.25);
    EXPECT_TRUE(button->isTurning());
    EXPECT_EQ(confirmations->at.size(), 1u);
}

TEST_F(QZVDocumentCaptureCameraButtonTest, ResetDuringConfirmationConfirmsNothing) {
    button->setCameraButtonMode(2);
    button->setCameraButtonMode(3);
    // The turn ended at 1.0 s and the confirmation would end at 1.5 s, so the reset falls in the
    // middle of it.
    advance(1.2);
    ASSERT_TRUE(button->isConfirming());
    button->setCameraButtonMode(1);
    button->setCameraButtonMode(2);
    // Far beyond the 1.5 s mark: a confirmation that survived the reset would have reached the
    // delegate by now.
    advance(5.0);
    EXPECT_TRUE(confirmations->at.empty());
    EXPECT_TRUE(button->isDetecting());
    EXPECT_TRUE(button->isTurning());
}

}  // namespace
