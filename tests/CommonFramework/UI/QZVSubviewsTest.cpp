/*
 * Drives five overlay subviews on a manual clock: a test builds one, feeds it a detection, tap,
 * text or scanning callback, and steps time with advance(), which also runs the work that became
 * due on the main queue. Model values such as alpha() jump to their target when an animation
 * starts, while presentation() follows the clock, so it matters which of the two a check reads.
 * Many steps stop just short of a deadline and then just past it, so changing one advance() shifts
 * the checks after it.
 */
#include <vector>

#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"
#include "CommonFramework/UI/Views/QZVDotsSubview.h"
#include "CommonFramework/UI/Views/QZVGlareStatusSubview.h"
#include "CommonFramework/UI/Views/QZVModernToastSubview.h"
#include "CommonFramework/UI/Views/QZVTapToFocusSubview.h"
#include "CommonFramework/UI/Views/QZVToastSubview.h"
#include "UITestSupport.h"
#include "parsing/DisplayableQuad.h"

namespace {

// Counts starts and finishes apart, so a test can tell an animation that ran out from one that was
// removed: a removal leaves finished behind started.
class CountingDelegate : public QZVSubviewDelegate {
public:
    void subviewAnimationDidStart(QZVSubview&) override { ++started; }
    void subviewAnimationDidFinish(QZVSubview&) override { ++finished; }
    int started = 0;
    int finished = 0;
};

// Goes through the native record, so the status and points take the same way in as real results.
// The tests pass status 1 for a success and 0 for a failure.
QZVDisplayablePointsDetection points(uint8_t nativeStatus, std::vector<cv::Point> at) {
    qzx::DisplayablePoints record;
    record.detectionStatus = nativeStatus;
    record.points = std::move(at);
    return QZVDisplayablePointsDetection(record);
}

class SubviewsTest : public ScreenTest {};

TEST_F(SubviewsTest, DotsShowOnlyForTwoPointsOfASuccessfulDetection) {
    auto dots = std::make_shared<QZVDotsSubview>(cv::Rect2d(0, 0, 320, 480));
    auto delegate = std::make_shared<CountingDelegate>();
    dots->setDelegate(delegate);
    EXPECT_FALSE(dots->isUserInteractionEnabled());
    EXPECT_DOUBLE_EQ(dots->dotsLayer()->lineWidth(), 4);

    const auto four = points(1, {{10, 10}, {50, 10}, {50, 50}, {10, 50}});
    ASSERT_EQ(four.detectionStatus(), 1);
    // Four points still set the path and run an animation that the delegate hears of, but the
    // colour stays clear, so nothing shows.
    dots->detectionFinishedWithDisplayablePoints(four);
    EXPECT_EQ(dots->dotsLayer()->strokeColor(), plat::Color::clear());
    EXPECT_FALSE(dots->dotsLayer()->path().empty());
    advance(0.2);
    EXPECT_EQ(delegate->started, 1);
    EXPECT_EQ(delegate->finished, 1);

    dots->detectionFinishedWithDisplayablePoints(points(1, {{100, 100}, {200, 100}}));
    EXPECT_EQ(dots->dotsLayer()->strokeColor(), dots->dotsColor());
    // The colour changes over 0.1 s from clear.
    advance(0.05);
    const plat::Color midway = dots->dotsLayer()->presentation().strokeColor;
    // Half of the 0.1 s has passed, so the alpha lies between clear and the full colour. The wide
    // range leaves the exact timing curve open.
    EXPECT_GT(midway.alpha, 0.3);
    EXPECT_LT(midway.alpha, 0.7);
    // 0.05 + 0.051 = 0.101 s, just past the end of the colour change.
    advance(0.051);
    EXPECT_EQ(dots->dotsLayer()->presentation().strokeColor, dots->dotsColor());
    EXPECT_EQ(delegate->finished, 2);
    // Two circles of radius 4 and the closing move: the path spans the points plus the radius.
    const cv::Rect2d span = dots->dotsLayer()->path().bounds();
    // The leftmost point gives 100 - 4 = 96 and the rightmost 200 + 4 = 204.
    EXPECT_NEAR(span.x, 96, 1e-6);
    EXPECT_NEAR(span.x + span.width, 204, 1e-6);

    // A failed detection changes nothing, not even the path.
    const plat::Path before = dots->dotsLayer()->path();
    dots->detectionFinishedWithDisplayablePoints(points(0, {{5, 5}}));
    EXPECT_EQ(dots->dotsLayer()->path().bounds(), before.bounds());
    // Still 2: the failed detection did not start an animation either.
    EXPECT_EQ(delegate->started, 2);

    // Removing animations is not reported.
    dots->detectionFinishedWithDisplayablePoints(points(1, {{5, 5}}));
    // Called before any time passes, so the third animation has started but cannot have finished.
    // The wait that follows is longer than its 0.1 s and would show a late finish.
    dots->overlayWillRemoveAllAnimations();
    advance(0.2);
    EXPECT_EQ(delegate->started, 3);
    EXPECT_EQ(delegate->finished, 2);
    // The test still owns the delegate here, so an empty result means the subview let go of it,
    // not that it expired.
    EXPECT_FALSE(dots->delegate());
}

TEST_F(SubviewsTest, GlareMessageRunsOneCycleOfOnePointSixSeconds) {
    auto glare = std::make_shared<QZVGlareStatusSubview>(cv::Rect2d(0, 0, 320, 480));
    EXPECT_EQ(glare->label()->text(), "Tilt the document slightly to remove the glare");
    EXPECT_TRUE(glare->label()->isHidden());
    glare->glareDetectionFinishedWithResult(false);
    EXPECT_FALSE(glare->updating());

    glare->glareDetectionFinishedWithResult(true);
    EXPECT_TRUE(glare->updating());
    EXPECT_FALSE(glare->label()->isHidden());
    advance(0.5);
    glare->glareDetectionFinishedWithResult(true);  // ignored: neither restarts nor prolongs
    advance(0.3);
    // Read at 0.8 s. The model alpha is already the fade's target, although the label is still
    // fading on screen.
    EXPECT_DOUBLE_EQ(glare->label()->alpha(), 0.0);  // the fade out is under way (model value)
    // 0.5 + 0.3 + 0.79 = 1.59 s since the first report. Had the second report at 0.5 s restarted
    // the cycle, it would run to 2.1 s and the checks at 1.61 s would fail.
    advance(0.79);
    EXPECT_TRUE(glare->updating());
    advance(0.02);  // 1.61 s
    EXPECT_FALSE(glare->updating());
    EXPECT_TRUE(glare->label()->isHidden());

    // Once the cycle is over, a new report is accepted again.
    glare->glareDetectionFinishedWithResult(true);
    EXPECT_TRUE(glare->updating());
}

TEST_F(SubviewsTest, FocusRingIgnoresTapsWhileItPulses) {
    auto focus = std::make_shared<QZVTapToFocusSubview>(cv::Rect2d(0, 0, 320, 480));
    EXPECT_EQ(focus->tapView()->frame(), cv::Rect2d(0, 0, 60, 60));
    // Half of the 60 point side, which turns the square view into a circle.
    EXPECT_DOUBLE_EQ(focus->tapView()->layer()->cornerRadius(), 30);
    focus->willFocusAtPoint({100, 200});
    EXPECT_TRUE(focus->animating());
    EXPECT_FALSE(focus->tapView()->isHidden());
    advance(0.4);
    // A second tap at 0.4 s must neither move the ring nor prolong the pulse: it is still running
    // at 0.79 s and over at 0.81 s, counted from the first tap.
    focus->willFocusAtPoint({250, 50});
    EXPECT_EQ(focus->tapView()->center(), cv::Point2d(100, 200));
    advance(0.39);
    EXPECT_TRUE(focus->animating());
    advance(0.02);
    EXPECT_FALSE(focus->animating());
    EXPECT_TRUE(focus->tapView()->isHidden());
    focus->willFocusAtPoint({250, 50});
    EXPECT_EQ(focus->tapView()->center(), cv::Point2d(250, 50));
}

TEST_F(SubviewsTest, ModernToastFadesOnlyForNewText) {
    auto toast = std::make_shared<QZVModernToastSubview>();
    EXPECT_EQ(toast->hintLabel()->text(), "Align the document with the frame");
    toast->overlayDidResumeScanning();  // the same text: nothing animates
    EXPECT_EQ(toast->hintLabel()->layer()->animationCount(), 0u);

    // An animated change keeps the old text while it fades out and swaps it later, so the label
    // still reads the old text right after the call.
    toast->setText("Closer", true);
    EXPECT_EQ(toast->hintLabel()->text(), "Align the document with the frame");
    advance(0.26);
    EXPECT_EQ(toast->hintLabel()->text(), "Closer");
    EXPECT_DOUBLE_EQ(toast->hintLabel()->alpha(), 1.0);
    toast->setText("Now", false);
    EXPECT_EQ(toast->hintLabel()->text(), "Now");
}

TEST_F(SubviewsTest, ToastSitsAboveTheBottomAndClearsAfterAStop) {
    auto toast = std::make_shared<QZVToastSubview>(cv::Rect2d(0, 0, 320, 480));
    EXPECT_DOUBLE_EQ(toast->toastMargin(), 26);
    toast->setText("Hold still");
    const cv::Rect2d bounds = toast->label()->bounds();
    EXPECT_GT(bounds.width, 10);
    EXPECT_GT(bounds.height, 10);
    EXPECT_DOUBLE_EQ(toast->label()->center().x, 160);
    // The centre lies half the label's height plus the margin above the bottom edge of 480.
    EXPECT_DOUBLE_EQ(toast->label()->center().y, 480 - bounds.height / 2 - 26);
    // The container's origin counts: x is 10 + 300 / 2 = 160, and y is the bottom edge 420 less
    // half the toast's height, 20, and the margin, 26, which gives 374.
    EXPECT_EQ(toast->positionForToastOfBounds({0, 0, 100, 40}, {10, 20, 300, 400}), cv::Point2d(160, 20 + 400 - 20 - 26));

    toast->overlayDidResumeScanning();
    EXPECT_EQ(toast->text(), "Align the document with the frame");
    // The stop schedules the clearing for 1 s later. The resume at 0.5 s leaves it in place, so
    // the text is still there at 0.99 s and gone at 1.01 s.
    toast->overlayDidStopScanning();
    advance(0.5);
    toast->overlayDidResumeScanning();
    EXPECT_EQ(toast->text(), "Align the document with the frame");
    advance(0.49);
    EXPECT_FALSE(toast->text().empty());
    advance(0.02);
    EXPECT_EQ(toast->text(), "");  // the stop's clearing is not cancelled by the resume
}

}  // namespace
