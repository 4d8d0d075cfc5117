/*
 * Drives the shared Animator with a hand-moved clock and reads the values on screen through a
 * layer's presentation, so timed behaviour is checked at exact instants without sleeping. A change
 * made inside an animation block sets the model value at once, while the presentation catches up
 * as the clock advances. Advancing the clock also fires the completions that fall due, which the
 * tests record in vectors to check their count, order and finished flag. The timing curves are
 * tested on their own first, since the later expected values are built from them.
 */
#include "platform/ui/Animator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/ui/Layer.h"
#include "platform/ui/TimingCurve.h"
#include "platform/ui/View.h"

namespace plat {
namespace {

using std::chrono::milliseconds;

// The Animator is a process-wide singleton, so the clock set here would leak into other tests. It
// has to be detached in TearDown, before the fixture's clock member is destroyed, or the Animator
// would keep a dangling pointer.
class AnimatorTest : public testing::Test {
protected:
    void SetUp() override {
        Animator::shared().setClock(&clock);
        start = clock.now();
    }
    void TearDown() override { Animator::shared().setClock(nullptr); }
    ManualClock clock;
    Clock::TimePoint start;
};

// Needs no fixture: progress is asked for a given fraction of the duration, so no clock takes
// part.
TEST(TimingCurveTest, PinnedValues) {
    // Values of the cubic curves from an independent bisection.
    EXPECT_NEAR(TimingCurve::easeIn().progress(0.5), 0.31535681257253945, 1e-9);
    // Ease-out is ease-in turned round: 1 - 0.315357 = 0.684643.
    EXPECT_NEAR(TimingCurve::easeOut().progress(0.5), 0.6846431874274606, 1e-9);
    EXPECT_NEAR(TimingCurve::easeInOut().progress(0.25), 0.1291619310473198, 1e-9);
    EXPECT_NEAR(TimingCurve::linear().progress(0.3), 0.3, 1e-12);
    // Fractions outside 0 to 1 are clamped to the end values.
    EXPECT_EQ(TimingCurve::easeIn().progress(-1), 0);
    EXPECT_EQ(TimingCurve::easeIn().progress(2), 1);

    // An underdamped spring overshoots and settles; a critical one does not.
    const TimingCurve bouncy = TimingCurve::spring(0.3, 0);
    const TimingCurve critical = TimingCurve::spring(1, 0);
    double bouncyMax = 0, criticalMax = 0;
    // Samples stay strictly between 0 and 1, so the clamped ends cannot hide an overshoot or the
    // lack of one.
    for (int i = 1; i < 100; ++i) {
        bouncyMax = std::max(bouncyMax, bouncy.progress(i / 100.0, 0.5));
        criticalMax = std::max(criticalMax, critical.progress(i / 100.0, 0.5));
    }
    EXPECT_GT(bouncyMax, 1.1);
    EXPECT_LE(criticalMax, 1.0);
    EXPECT_NEAR(bouncy.progress(0.99, 0.5), 1.0, 0.01);
}

// No curve is given, so this also pins the default as ease in-out: 75 of 300 ms is a quarter of
// the way, giving the 0.12916 of the curve test, and 150 ms gives 0.5 by symmetry.
TEST_F(AnimatorTest, AlphaFromZeroToOneOverPointThreeSeconds) {
    auto view = View::create({0, 0, 10, 10});
    view->setAlpha(0);
    std::vector<bool> done;
    View::animate(0.3, [&] { view->setAlpha(1); }, [&](bool finished) { done.push_back(finished); });

    EXPECT_EQ(view->alpha(), 1.0) << "the model changes at once";
    EXPECT_EQ(view->layer()->presentation().opacity, 0.0);
    clock.advance(milliseconds(75));
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.1291619310473198, 1e-6);
    clock.advance(milliseconds(75));
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.5, 1e-6);
    // This makes 299 ms in total, one short of the end, so an early completion would show up here.
    clock.advance(milliseconds(149));
    EXPECT_TRUE(done.empty());
    clock.advance(milliseconds(1));
    ASSERT_EQ(done, std::vector<bool>{true});
    EXPECT_EQ(view->layer()->presentation().opacity, 1.0);
    EXPECT_EQ(view->layer()->animationCount(), 0u);
}

// With a duration of zero there is nothing to interpolate, but the delay still counts: the old
// value stays on screen through 29 ms, and both the value and the completion arrive at 30 ms.
TEST_F(AnimatorTest, ChangeOfNoDurationShowsAfterItsDelay) {
    auto view = View::create({0, 0, 10, 10});
    view->setAlpha(0);
    std::vector<bool> done;
    AnimationOptions options;
    options.duration = 0;
    options.delay = 0.03;
    Animator::shared().animate(options, [&] { view->setAlpha(1); }, [&](bool finished) { done.push_back(finished); });
    EXPECT_EQ(view->alpha(), 1.0);
    clock.advance(milliseconds(29));
    EXPECT_EQ(view->layer()->presentation().opacity, 0.0);
    EXPECT_TRUE(done.empty());
    clock.advance(milliseconds(1));
    EXPECT_EQ(view->layer()->presentation().opacity, 1.0);
    EXPECT_EQ(done, std::vector<bool>{true});

    // Without a delay it is no animation at all.
    options.delay = 0;
    // The clock is not moved after this call, so the completion must have run before animate
    // returned.
    Animator::shared().animate(options, [&] { view->setAlpha(0.5); }, [&](bool finished) { done.push_back(finished); });
    EXPECT_EQ(view->layer()->presentation().opacity, 0.5);
    EXPECT_EQ(done, (std::vector<bool>{true, true}));
}

// A second animation of the same property cuts the first, whose completion gets false straight
// away, inside the second animate call.
TEST_F(AnimatorTest, ReplacingAnimationCompletesTheOldOneWithFalse) {
    auto view = View::create({0, 0, 10, 10});
    view->setAlpha(0);
    AnimationOptions linear;
    linear.duration = 0.3;
    linear.curve = TimingCurve::linear();
    std::vector<std::pair<int, bool>> done;
    Animator::shared().animate(linear, [&] { view->setAlpha(1); }, [&](bool f) { done.emplace_back(1, f); });
    clock.advance(milliseconds(150));
    Animator::shared().animate(linear, [&] { view->setAlpha(0.2); }, [&](bool f) { done.emplace_back(2, f); });
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], std::make_pair(1, false));
    // The new animation starts where the old one was on screen.
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.5, 1e-9);
    // Half of the new run from 0.5 to 0.2 gives 0.35. This is also 300 ms after the start, when
    // the first animation would have ended.
    clock.advance(milliseconds(150));
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.35, 1e-9);
    EXPECT_EQ(done.size(), 1u) << "the old deadline passes without a second call";
    clock.advance(milliseconds(150));
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1], std::make_pair(2, true));
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.2, 1e-12);
}

// One completion serves the whole block, here with animations on two views. It waits for the last
// of them and reports false if one was cut, even though the others ran to their end.
TEST_F(AnimatorTest, BlockCompletesOnceAndReportsAnyCutAnimation) {
    auto a = View::create({0, 0, 10, 10});
    auto b = View::create({0, 0, 10, 10});
    std::vector<bool> done;
    View::animate(0.2, [&] {
        a->setAlpha(0.5);
        a->setFrame({10, 0, 20, 10});
        b->setAlpha(0.5);
    }, [&](bool f) { done.push_back(f); });
    clock.advance(milliseconds(100));
    // Half way (ease in-out is symmetric): the frame moves with its centre and size.
    const LayerState mid = a->layer()->presentation();
    // The centre goes from 5 to 20 and the width from 10 to 20, so half way they are 12.5 and 15,
    // which puts the left edge at 12.5 - 7.5 = 5.
    EXPECT_NEAR(mid.frame().x, 5, 1e-6);
    EXPECT_NEAR(mid.frame().width, 15, 1e-6);
    b->layer()->removeAllAnimations();
    EXPECT_TRUE(done.empty()) << "a's animations still run";
    clock.advance(milliseconds(100));
    EXPECT_EQ(done, std::vector<bool>{false});

    // Nothing to animate: the completion runs when the block returns.
    View::animate(0.2, [] {}, [&](bool f) { done.push_back(f); });
    EXPECT_EQ(done, (std::vector<bool>{false, true}));
    // Without animation the changes apply at once.
    View::animate(0.2, [&] { View::performWithoutAnimation([&] { a->setAlpha(0.1); }); });
    // The inner call wins over the animation block around it, so the presentation has the new
    // value with no clock advance.
    EXPECT_EQ(a->layer()->presentation().opacity, 0.1);
}

TEST_F(AnimatorTest, ExplicitPathAnimationLeavesTheModel) {
    auto shape = ShapeLayer::create();
    const Path small = Path::rect({0, 0, 10, 10});
    const Path large = Path::rect({0, 0, 30, 50});
    shape->setPath(small);
    std::vector<bool> done;
    AnimationOptions linear;
    linear.duration = 1;
    linear.curve = TimingCurve::linear();
    // Without a from value the animation starts at the current path: half way between 10 by 10 and
    // 30 by 50 is 20 by 30.
    shape->addAnimation(LayerProperty::Path, std::nullopt, large, linear, [&](bool f) { done.push_back(f); });
    clock.advance(milliseconds(500));
    const cv::Rect2d mid = shape->presentation().path.bounds();
    EXPECT_NEAR(mid.width, 20, 1e-9);
    EXPECT_NEAR(mid.height, 30, 1e-9);
    EXPECT_EQ(shape->path().bounds().width, 10) << "the model is not changed";
    clock.advance(milliseconds(500));
    EXPECT_EQ(done, std::vector<bool>{true});
    // Once the animation is over the presentation falls back to the model, which still holds the
    // small path.
    EXPECT_EQ(shape->presentation().path.bounds().width, 10);

    // A path with other elements cannot blend: it jumps at the end.
    Path other = Path::ellipse({0, 0, 40, 40});
    shape->addAnimation(LayerProperty::Path, std::nullopt, other, linear);
    clock.advance(milliseconds(500));
    EXPECT_EQ(shape->presentation().path.bounds().width, 10);
}

// Starts and lengths are fractions of the 0.8 s, so the windows meet at 160, 280, 440 and 560 ms.
// Progress within a window is linear, and each starts from the value the one before it left.
TEST_F(AnimatorTest, KeyframesStepThroughTheirWindows) {
    // The focus ring's fade: 0.8 s in five windows.
    auto ring = View::create({0, 0, 10, 10});
    ring->setAlpha(0);
    std::vector<bool> done;
    Animator::shared().animateKeyframes(
        0.8, 0,
        {{0, 0.2, [&] {
              ring->setAlpha(0.6);
              ring->setTransform(AffineTransform::scaling(0.8, 0.8));
          }},
         {0.2, 0.15, [&] { ring->setAlpha(1); }},
         {0.35, 0.2, [&] { ring->setAlpha(0.6); }},
         {0.55, 0.15, [&] { ring->setAlpha(1); }},
         {0.7, 0.3, [&] { ring->setAlpha(0); }}},
        [&](bool f) { done.push_back(f); });
    EXPECT_EQ(ring->alpha(), 0.0) << "the model holds the last key frame's value";
    // Takes times from the start of the test, not steps, so the calls below go forward in time.
    auto opacityAt = [&](int ms) {
        clock.advanceTo(start + milliseconds(ms));
        return ring->layer()->presentation().opacity;
    };
    EXPECT_NEAR(opacityAt(80), 0.3, 1e-9);
    EXPECT_NEAR(ring->layer()->presentation().transform.a, 0.9, 1e-9);
    EXPECT_NEAR(opacityAt(220), 0.8, 1e-9);
    // 120 of the 160 ms in the third window: 1 - 0.75 * 0.4 = 0.7.
    EXPECT_NEAR(opacityAt(400), 0.7, 1e-9);
    // 700 ms is 0.875 of the whole, so 0.175 into the last window of length 0.3, fading from 1 to
    // 0.
    EXPECT_NEAR(opacityAt(700), 1 - 0.175 / 0.3, 1e-9);
    EXPECT_TRUE(done.empty());
    EXPECT_NEAR(opacityAt(800), 0.0, 1e-9);
    EXPECT_EQ(done, std::vector<bool>{true});
    // The first key frame alone touches the transform, so its 0.8 stays after the animation ends.
    EXPECT_NEAR(ring->layer()->presentation().transform.a, 0.8, 1e-9);
}

// One pass runs 0.1 s forwards and 0.1 s back, so two passes take 0.4 s. The samples at 50, 150
// and 250 ms all lie half way between 1 and 0.5.
TEST_F(AnimatorTest, ReversingRepeatedAnimationKeptAfterItEnds) {
    auto layer = Layer::create();
    layer->setOpacity(1);
    AnimationOptions shake;
    shake.duration = 0.1;
    shake.curve = TimingCurve::linear();
    shake.autoreverses = true;
    shake.repeatCount = 2;
    shake.removedOnCompletion = false;
    std::vector<bool> done;
    layer->addAnimation(LayerProperty::Opacity, 1.0, 0.5, shake, [&](bool f) { done.push_back(f); });
    clock.advance(milliseconds(50));
    EXPECT_NEAR(layer->presentation().opacity, 0.75, 1e-9);
    clock.advance(milliseconds(100));  // on the way back of the first pass
    EXPECT_NEAR(layer->presentation().opacity, 0.75, 1e-9);
    clock.advance(milliseconds(100));  // forwards again in the second pass
    EXPECT_NEAR(layer->presentation().opacity, 0.75, 1e-9);
    EXPECT_TRUE(done.empty());
    clock.advance(milliseconds(150));
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_EQ(layer->animationCount(), 1u) << "kept on the layer";
    EXPECT_NEAR(layer->presentation().opacity, 1.0, 1e-9);
    // The completion already ran at 400 ms, so removing the kept animation must not call it again.
    layer->removeAllAnimations();
    EXPECT_EQ(layer->animationCount(), 0u);
    EXPECT_EQ(done.size(), 1u);
}

}  // namespace
}  // namespace plat
