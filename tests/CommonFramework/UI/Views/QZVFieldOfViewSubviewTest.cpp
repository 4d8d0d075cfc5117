#include "CommonFramework/UI/Views/QZVFieldOfViewSubview.h"
#include "CommonFramework/UI/Views/QZVViewFinderSubview.h"

#include <gtest/gtest.h>

#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"
#include "UiTestSupport.h"

namespace {

/// Counts the animation reports of a subview.
class CountingDelegate : public QZVSubviewDelegate {
public:
    void subviewAnimationDidStart(QZVSubview&) override { ++started; }
    void subviewAnimationDidFinish(QZVSubview&) override { ++finished; }
    int started = 0;
    int finished = 0;
};

std::vector<cv::Point2d> points(const plat::Path& path) {
    std::vector<cv::Point2d> out;
    for (const auto& e : path.elements()) {
        if (e.op != plat::Path::Op::Close) out.push_back(e.p[0]);
    }
    return out;
}

using QZVViewFinderSubviewTest = UiClockTest;

TEST_F(QZVViewFinderSubviewTest, PhoneBracketsInA320By480Screen) {
    auto v = QZVViewFinderSubview::create({0, 0, 320, 480});
    EXPECT_EQ(v->trackingLayer()->strokeColor(), plat::Color::rgba8(255, 59, 48));
    EXPECT_EQ(v->trackingLayer()->lineWidth(), 4);
    EXPECT_EQ(v->trackingLayer()->lineJoin(), plat::LineJoin::Round);
    // Each edge: line to 60 from its start, move to 60 before its end, line to the end.
    const std::vector<cv::Point2d> want{{12, 12},  {72, 12},   {248, 12},  {308, 12},  {308, 72},
                                        {308, 408}, {308, 468}, {248, 468}, {72, 468},  {12, 468},
                                        {12, 408}, {12, 72},   {12, 12}};
    EXPECT_EQ(points(v->trackingLayer()->path()), want);
    EXPECT_EQ(v->trackingLayer()->path().elements().back().op, plat::Path::Op::Close);
    // The path moves over 0.4 s, on screen midway.
    advance(0.2);
    EXPECT_TRUE(v->trackingLayer()->isAnimating(plat::LayerProperty::Path));
    advance(0.3);
    EXPECT_EQ(points(v->trackingLayer()->presentation().path), want);
}

TEST_F(QZVViewFinderSubviewTest, TabletMarginsAndArmsAndShortEdges) {
    useDevice("iPad7,3");
    auto v = QZVViewFinderSubview::create({0, 0, 768, 1024});
    const auto p = points(v->trackingLayer()->path());
    EXPECT_EQ(p[0], cv::Point2d(18, 18));
    EXPECT_EQ(p[1], cv::Point2d(108, 18));  // 90-point arms
    EXPECT_EQ(v->trackingLayer()->lineWidth(), 6);

    // An edge of 100 limits the arms to 30; a corner at the same place as its
    // neighbour gives the neighbour itself.
    const QZVViewFinderSubview::Corners c{cv::Point2d{0, 0}, {100, 0}, {0, 500}, {100, 500}};
    EXPECT_EQ(points(v->createPath(c))[1], cv::Point2d(30, 0));
    EXPECT_EQ(QZVViewFinderSubview::getPointBetweenFirstPointOffsetFromFirst({0, 0}, {5, 0}, 5), cv::Point2d(5, 0));
    EXPECT_EQ(QZVViewFinderSubview::getPointBetweenFirstPointOffsetFromSecond({0, 0}, {5, 0}, 5), cv::Point2d(0, 0));
    // The distance before the end is kept in whole points from the start.
    EXPECT_EQ(QZVViewFinderSubview::getPointBetweenFirstPointOffsetFromSecond({0, 0}, {10.7, 0}, 3),
              cv::Point2d(7, 0));
}

TEST_F(QZVViewFinderSubviewTest, ReportsThePathAnimationUntilTheOverlayRemovesThem) {
    auto v = QZVViewFinderSubview::create({0, 0, 320, 480});
    advance(0.5);
    auto d = std::make_shared<CountingDelegate>();
    v->setDelegate(d);
    v->setFrame({0, 0, 300, 400});
    EXPECT_EQ(d->started, 1);
    advance(0.5);
    EXPECT_EQ(d->finished, 1);
    v->setFrame({0, 0, 320, 480});
    v->overlayWillRemoveAllAnimations();
    advance(0.5);
    EXPECT_EQ(d->finished, 1);
    EXPECT_FALSE(v->trackingLayer()->isAnimating(plat::LayerProperty::Path));
}

class QZVFieldOfViewSubviewTest : public UiClockTest {
protected:
    /// The window's corners on screen now (the part of the mask path after its outline).
    static std::vector<cv::Point2d> window(const QZVFieldOfViewSubview& v) {
        const auto p = points(v.maskLayer()->presentation().path);
        return {p.end() - 5, p.end()};
    }
};

TEST_F(QZVFieldOfViewSubviewTest, WindowFractionIsClamped) {
    auto v = QZVFieldOfViewSubview::create({0, 0, 320, 568});
    EXPECT_FLOAT_EQ(v->height(), 0.74f);
    EXPECT_EQ(v->width(), 1);
    EXPECT_EQ(v->shadeLayer()->lineJoin(), plat::LineJoin::Round);
    EXPECT_EQ(v->maskLayer()->lineJoin(), plat::LineJoin::Round);
    const auto c = v->cornerCoordinates();
    EXPECT_NEAR(c[0].y, 90.88, 1e-4);
    EXPECT_NEAR(c[3].y, 511.2, 1e-4);
    EXPECT_EQ(c[0].x, 0);
    EXPECT_EQ(c[3].x, 320);

    // A wide screen: 1024 x 16/9 / 300 is far above; a tall one stays at the minimum.
    v->maskLayer()->setFrame({0, 0, 100, 1000});
    v->recalculateWidthHeight();
    EXPECT_EQ(v->height(), 0.5);
    v->maskLayer()->setFrame({0, 0, 300, 800});
    v->recalculateWidthHeight();
    EXPECT_DOUBLE_EQ(v->height(), 300 * double(16.0f / 9.0f) / 800);

    // Empty layers: no number gives the minimum, a zero height the maximum.
    v->maskLayer()->setFrame({0, 0, 0, 0});
    v->recalculateWidthHeight();
    EXPECT_EQ(v->height(), 0.5);
    v->maskLayer()->setFrame({0, 0, 10, 0});
    v->recalculateWidthHeight();
    EXPECT_FLOAT_EQ(v->height(), 0.74f);

    // A layout takes the fraction of the size the layers had before.
    auto fresh = QZVFieldOfViewSubview::create({0, 0, 300, 800});
    fresh->setFrame({0, 0, 320, 568});
    EXPECT_DOUBLE_EQ(fresh->height(), 300 * double(16.0f / 9.0f) / 800);
}

TEST_F(QZVFieldOfViewSubviewTest, TwoResumesMakeOneTimerShakingTwiceEvery2Point2Seconds) {
    auto v = QZVFieldOfViewSubview::create({0, 0, 320, 568});
    v->setAnimationDuration(0.6);  // each shake 0.1 s there and 0.1 s back
    advance(1.0);
    auto d = std::make_shared<CountingDelegate>();
    v->setDelegate(d);
    v->overlayDidResumeScanning();
    v->overlayDidResumeScanning();
    EXPECT_EQ(d->started, 0);  // both wait for the main queue
    plat::MainQueue::drain();
    EXPECT_EQ(d->started, 2);
    EXPECT_TRUE(v->hasAnimationTimer());
    // The shake narrows the window by 5 % around its centre and widens it again.
    const double h = double(0.74f) * 568;
    advance(0.1);
    auto w = window(*v);
    EXPECT_NEAR(w[2].y - w[0].y, h * 0.95, 1e-6);
    EXPECT_NEAR((w[2].y + w[0].y) / 2, 0.53 * 568, 1e-6);
    advance(0.1);  // back, and the shake plays once more
    EXPECT_EQ(d->started, 3);
    w = window(*v);
    EXPECT_NEAR(w[2].y - w[0].y, h, 1e-6);
    advance(0.2);
    EXPECT_EQ(d->started, 3);
    for (int i = 0; i < 18; ++i) advance(0.1);  // 2.2 s after the resumes, and a little more
    advance(0.05);
    EXPECT_EQ(d->started, 4);
    advance(0.3);
    EXPECT_EQ(d->started, 5);
    for (int i = 0; i < 18; ++i) advance(0.1);
    EXPECT_EQ(d->started, 5);
    for (int i = 0; i < 5; ++i) advance(0.1);
    EXPECT_EQ(d->started, 7);
}

TEST_F(QZVFieldOfViewSubviewTest, ResultsStopTheShakingAndMorphOnlyWhenValid) {
    auto v = QZVFieldOfViewSubview::create({0, 0, 320, 568});
    v->setAnimationDuration(0.6);
    advance(1.0);
    qzx::DisplayableQuad record;
    record.detectionStatus = 1;
    QZVDisplayableQuadDetection detection(record);
    detection.setTransform({1, 0, 0, 1, 1, 0});  // a translation that keeps the corner names
    detection.setDetectionLocation(
        std::make_shared<QZVQuadrangle>(cv::Point2d(40, 100), cv::Point2d(280, 110), cv::Point2d(30, 400),
                                        cv::Point2d(290, 420)));
    v->detectionFinishedWithDisplayableQuad(detection);
    const auto defaultWindow = window(*v);

    v->overlayDidResumeScanning();
    plat::MainQueue::drain();
    v->overlayDidOutputResultsForState(1);
    plat::MainQueue::drain();
    EXPECT_FALSE(v->hasAnimationTimer());
    EXPECT_FALSE(v->shakeInProgress());
    advance(3.0);
    EXPECT_EQ(window(*v), defaultWindow);

    v->overlayDidResumeScanning();
    plat::MainQueue::drain();
    v->overlayDidOutputResultsForState(2);
    plat::MainQueue::drain();
    advance(0.6);
    const std::vector<cv::Point2d> found{{41, 100}, {281, 110}, {291, 420}, {31, 400}, {41, 100}};
    EXPECT_EQ(window(*v), found);
    advance(3.0);
    EXPECT_EQ(window(*v), found);  // no more shaking

    // A layout returns the window to the default one.
    v->setFrame({0, 0, 320, 568});
    advance(0.6);
    EXPECT_EQ(window(*v), defaultWindow);
}

TEST_F(QZVFieldOfViewSubviewTest, RemovingAllAnimationsEndsTheTimerUnreported) {
    auto v = QZVFieldOfViewSubview::create({0, 0, 320, 568});
    v->setAnimationDuration(0.6);
    advance(1.0);
    auto d = std::make_shared<CountingDelegate>();
    v->setDelegate(d);
    v->overlayDidResumeScanning();
    plat::MainQueue::drain();
    v->overlayWillRemoveAllAnimations();
    EXPECT_FALSE(v->hasAnimationTimer());
    EXPECT_EQ(v->maskLayer()->animationCount(), 0u);
    advance(5);
    EXPECT_EQ(d->started, 1);
    EXPECT_EQ(d->finished, 0);
    EXPECT_FALSE(v->delegate());
}

}  // namespace
