#include "CommonFramework/UI/Views/QZVPivotView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/Window.h"

namespace {

/// Records the callbacks with the index the strip reads at that moment.
class RecordingDelegate : public QZVPivotViewDelegate {
public:
    struct Event {
        std::string what;
        uint64_t index;
        uint64_t selectedAtCall;
        bool operator==(const Event&) const = default;
    };
    void pivotViewWillSelectIndex(QZVPivotView& pivot, uint64_t index) override {
        events.push_back({"will", index, pivot.selectedLabelIndex()});
    }
    void pivotViewDidSelectIndex(QZVPivotView& pivot, uint64_t index) override {
        events.push_back({"did", index, pivot.selectedLabelIndex()});
    }
    std::vector<Event> events;
};

class QZVPivotViewTest : public UiClockTest {
protected:
    std::shared_ptr<QZVPivotView> makePivot(const std::vector<std::string>& titles, bool centered,
                                            double width = 375) {
        window = plat::Window::create({width, 300});
        auto pivot = QZVPivotView::create({0, 100, width, 60});
        pivot->setCentered(centered);
        pivot->setTitles(titles);
        delegate = std::make_shared<RecordingDelegate>();
        pivot->setDelegate(delegate);
        pivot->update();
        window->addSubview(pivot);
        return pivot;
    }
    static double labelWidth(const QZVPivotView& pivot, size_t i) { return pivot.labels()[i]->frame().width; }

    std::shared_ptr<plat::Window> window;
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(QZVPivotViewTest, LaysTitlesOutWithMarginsAndDimsAllButTheSelected) {
    auto pivot = makePivot({"Amount", "IBAN", "Date"}, false);
    ASSERT_EQ(pivot->labels().size(), 3u);
    EXPECT_EQ(pivot->autoresizingMask(), 18u);
    const double w0 = labelWidth(*pivot, 0), w1 = labelWidth(*pivot, 1), w2 = labelWidth(*pivot, 2);
    EXPECT_GT(w0, 0);
    // Border 20, gaps of 30 between labels only.
    EXPECT_EQ(pivot->elementOffsets(), (std::vector<double>{20, 20 + w0 + 30, 20 + w0 + 30 + w1 + 30}));
    EXPECT_DOUBLE_EQ(pivot->width(), 20 + w0 + 30 + w1 + 30 + w2 + 20);
    EXPECT_EQ(pivot->container()->frame(), cv::Rect2d(0, 0, pivot->width(), 60));
    EXPECT_DOUBLE_EQ(pivot->labels()[1]->center().x, 20 + w0 + 30 + w1 / 2);
    EXPECT_DOUBLE_EQ(pivot->labels()[1]->center().y, 30);
    EXPECT_FLOAT_EQ(pivot->labels()[0]->alpha(), 1.0);
    EXPECT_FLOAT_EQ(pivot->labels()[1]->alpha(), 0.4);
    EXPECT_EQ(pivot->labels()[2]->font(), plat::Font::systemFont(32));

    // Centred: the first label sits in the middle of the strip, the row ends
    // with the last one in the middle.
    auto centred = makePivot({"Amount", "IBAN"}, true);
    const double c0 = labelWidth(*centred, 0), c1 = labelWidth(*centred, 1);
    EXPECT_DOUBLE_EQ(centred->leftBorderMargin(), (375 - c0) / 2);
    EXPECT_DOUBLE_EQ(centred->labels()[0]->center().x, 187.5);
    EXPECT_DOUBLE_EQ(centred->width(), (375 - c0) / 2 + c0 + 30 + c1 + (375 - c1) / 2);

    // A single title keeps the gap after it.
    auto single = makePivot({"Amount"}, false);
    EXPECT_DOUBLE_EQ(single->width(), 20 + labelWidth(*single, 0) + 30 + 20);
}

TEST_F(QZVPivotViewTest, MoveToFirstAnnouncesBeforeTheIndexChanges) {
    auto pivot = makePivot({"Amount", "IBAN", "Date"}, true);
    pivot->moveForward();
    advance(0.4);
    pivot->moveForward();
    advance(0.4);
    ASSERT_EQ(pivot->selectedLabelIndex(), 2u);
    delegate->events.clear();

    const double start = pivot->container()->center().x;
    const double offset = pivot->moveOffsetFromStart(2, 0);
    EXPECT_DOUBLE_EQ(offset, pivot->labels()[0]->center().x - pivot->labels()[2]->center().x);
    pivot->moveToFirst();
    EXPECT_FALSE(pivot->isUserInteractionEnabled());
    EXPECT_EQ(delegate->events, (std::vector<RecordingDelegate::Event>{{"will", 0, 2}}));
    // The highlight takes half of the 0.4 s slide.
    advance(0.19);
    EXPECT_EQ(delegate->events.size(), 1u);
    advance(0.02);
    EXPECT_EQ(delegate->events, (std::vector<RecordingDelegate::Event>{{"will", 0, 2}, {"did", 0, 2}}));
    EXPECT_EQ(pivot->selectedLabelIndex(), 0u);
    EXPECT_TRUE(pivot->isUserInteractionEnabled());
    EXPECT_FLOAT_EQ(pivot->labels()[0]->alpha(), 1.0);
    EXPECT_FLOAT_EQ(pivot->labels()[2]->alpha(), 0.4);
    // The container is still sliding; it ends moved left by the offset.
    EXPECT_TRUE(pivot->container()->layer()->isAnimating(plat::LayerProperty::Position));
    advance(0.2);
    EXPECT_DOUBLE_EQ(pivot->container()->layer()->presentation().position.x, start - offset);
}

TEST_F(QZVPivotViewTest, StepsForwardAndBackButNotPastTheEnds) {
    auto pivot = makePivot({"Amount", "IBAN"}, true);
    pivot->moveBackward();
    advance(0.4);
    EXPECT_TRUE(delegate->events.empty());

    pivot->moveForward();
    // The index changes before the announcement.
    EXPECT_EQ(delegate->events, (std::vector<RecordingDelegate::Event>{{"will", 1, 1}}));
    advance(0.4);
    EXPECT_EQ(delegate->events.back(), (RecordingDelegate::Event{"did", 1, 1}));
    delegate->events.clear();
    pivot->moveForward();
    advance(0.4);
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(pivot->selectedLabelIndex(), 1u);
}

TEST_F(QZVPivotViewTest, TapsAndSwipesMoveTheSelection) {
    auto pivot = makePivot({"Amount", "IBAN", "Date"}, true);
    // A swipe to the left moves forward.
    window->swipe({300, 130}, {100, 130});
    advance(0.4);
    ASSERT_EQ(pivot->selectedLabelIndex(), 1u);

    // A tap exactly on the selected label's centre goes backward; one to
    // its right goes forward.
    const double centre = pivot->labels()[1]->center().x + pivot->container()->frame().x;
    EXPECT_DOUBLE_EQ(centre, 187.5);
    window->tap({centre, 130});
    advance(0.4);
    EXPECT_EQ(pivot->selectedLabelIndex(), 0u);
    window->tap({centre + 1, 130});
    // During the move the strip takes no touches.
    window->tap({centre + 1, 130});
    advance(0.4);
    EXPECT_EQ(pivot->selectedLabelIndex(), 1u);
    // A swipe to the right moves backward.
    window->swipe({100, 130}, {300, 130});
    advance(0.4);
    EXPECT_EQ(pivot->selectedLabelIndex(), 0u);
}

TEST_F(QZVPivotViewTest, UncentredStripSlidesByEqualStepsOrNotAtAll) {
    // A row wider than the view: the slack is shared between the steps.
    auto wide = makePivot({"Amount", "Account", "Reference"}, false, 320);
    const double slack = wide->container()->bounds().width - 320;
    ASSERT_GT(slack, 0);
    EXPECT_DOUBLE_EQ(wide->moveOffsetFromStart(0, 2), slack);
    EXPECT_DOUBLE_EQ(wide->moveOffsetFromStart(2, 1), -slack / 2);

    // A row narrower than the view never slides; only the highlight moves.
    auto narrow = makePivot({"A", "B", "C"}, false, 1000);
    const double x = narrow->container()->center().x;
    EXPECT_EQ(narrow->moveOffsetFromStart(0, 2), 0);
    narrow->moveForward();
    advance(0.4);
    narrow->moveForward();
    advance(0.4);
    EXPECT_EQ(narrow->container()->center().x, x);
    EXPECT_FLOAT_EQ(narrow->labels()[2]->alpha(), 1.0);
    EXPECT_FLOAT_EQ(narrow->labels()[0]->alpha(), 0.4);

    // One uncentred title has no step: nothing slides, nothing is no number.
    auto single = makePivot({"Amount"}, false);
    EXPECT_EQ(single->moveOffsetFromStart(0, 0), 0);
    single->moveToFirst();
    advance(0.4);
    EXPECT_EQ(delegate->events.size(), 2u);
}

TEST_F(QZVPivotViewTest, SingleCentredTitleStillReportsAMoveToFirst) {
    auto pivot = makePivot({"Amount"}, true);
    const double x = pivot->container()->center().x;
    pivot->moveToFirst();
    advance(0.4);
    EXPECT_EQ(delegate->events,
              (std::vector<RecordingDelegate::Event>{{"will", 0, 0}, {"did", 0, 0}}));
    EXPECT_EQ(pivot->container()->center().x, x);
    EXPECT_FLOAT_EQ(pivot->labels()[0]->alpha(), 1.0);
}

TEST_F(QZVPivotViewTest, CutHighlightLeavesTheStripLocked) {
    auto pivot = makePivot({"Amount", "IBAN", "Date"}, true);
    pivot->moveForward();
    pivot->moveForward();
    advance(0.4);
    ASSERT_EQ(pivot->selectedLabelIndex(), 2u);
    delegate->events.clear();
    pivot->moveToFirst();
    pivot->labels()[0]->layer()->removeAllAnimations();
    advance(0.4);
    EXPECT_EQ(delegate->events, (std::vector<RecordingDelegate::Event>{{"will", 0, 2}}));
    EXPECT_EQ(pivot->selectedLabelIndex(), 2u);
    EXPECT_FALSE(pivot->isUserInteractionEnabled());
}

}  // namespace
