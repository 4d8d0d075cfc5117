/*
 * Checks a result card that grows out of a button into a placeholder's frame and shrinks back
 * again. The fixture puts the button, the placeholder and the card into one window, where the
 * constraints for both animations are held. Tests start an animation, move the clock and compare
 * the presentation frame with the final model frame. Further tests cover the fixed layout of the
 * text field, underline and title, and the closing of the keyboard.
 */
#include "CommonFramework/UI/Views/QZVScanResultView.h"

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/ui/Window.h"

namespace {

class QZVScanResultViewTest : public UiClockTest {
protected:
    void SetUp() override {
        UiClockTest::SetUp();
        window = plat::Window::create({375, 667});
        // Its centre, (157.5 + 30, 567 + 30) = (187.5, 597), is the point where the card is
        // expected to start and end with zero size.
        next = plat::View::create({157.5, 567, 60, 60});
        placeholder = plat::View::create({20, 300, 335, 347});
        window->addSubview(next);
        window->addSubview(placeholder);
        card = QZVScanResultView::allocFromNibName("QZX(ScanResultView)");
        window->addSubview(card);
    }
    // The frame at the current clock time, which differs from view.frame() while an animation
    // runs.
    static cv::Rect2d onScreen(const plat::View& view) { return view.layer()->presentation().frame(); }

    std::shared_ptr<plat::Window> window;
    plat::ViewRef next;
    plat::ViewRef placeholder;
    std::shared_ptr<QZVScanResultView> card;
};

TEST_F(QZVScanResultViewTest, CardLooksAndLaysOutItsParts) {
    EXPECT_FALSE(card->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(card->backgroundColor(), plat::Color::rgba(128.0 / 255, 218.0 / 255, 0, 0.7));
    const auto& field = *card->textField();
    // The field refers to its delegate weakly, so lock is needed to compare it with the card.
    EXPECT_EQ(field.delegate.lock(), card);
    EXPECT_EQ(field.font(), plat::Font::systemFont(46));
    EXPECT_EQ(field.textColor(), plat::Color::white());
    EXPECT_EQ(field.minimumFontSize, 14);
    EXPECT_TRUE(field.adjustsFontSizeToFitWidth);
    EXPECT_EQ(field.textAlignment(), plat::TextAlignment::Center);
    EXPECT_TRUE(field.clipsToBounds());
    EXPECT_EQ(card->labelResultTitle()->font(), plat::Font::systemFont(19));
    EXPECT_EQ(card->labelResultTitle()->textColor(), plat::Color::white());

    // A 335 x 300 card: the field is inset 20, 66 high, centred at
    // 0.16 x 150 + 43 = 67; the underline 6 above its bottom; the title's
    // bottom 6 below its top.
    card->labelResultTitle()->setText("IBAN");
    card->setFrame({0, 0, 335, 300});
    // Called directly so that the frames are computed now, without waiting for a layout pass.
    card->layoutSubviews();
    // Centre 67 minus half of 66 gives the top, 34. The underline then lies at 34 + 66 - 6 = 94,
    // and the title ends at 34 + 6 = 40.
    EXPECT_EQ(field.frame(), cv::Rect2d(20, 34, 295, 66));
    EXPECT_EQ(card->underline()->frame(), cv::Rect2d(20, 94, 295, 2));
    EXPECT_EQ(card->underline()->backgroundColor(), plat::Color::white());
    const cv::Rect2d title = card->labelResultTitle()->frame();
    EXPECT_DOUBLE_EQ(title.y + title.height, 40);
    EXPECT_DOUBLE_EQ(title.x + title.width / 2, 167.5);
}

TEST_F(QZVScanResultViewTest, GrowsOutOfTheOriginInAThirdOfASecondAndShrinksBack) {
    bool shownFinished = false;
    // State changes at once and geometry follows later: shown, hidden and alpha are checked before
    // the clock has moved, while the callback runs only when the 0.3 s are over.
    card->animateShowFromViewCenter(*next, *placeholder, 0.3, [&](bool finished) { shownFinished = finished; });
    EXPECT_TRUE(card->shown());
    EXPECT_FALSE(card->isHidden());
    EXPECT_EQ(card->alpha(), 1.0);
    EXPECT_EQ(card->currentConstraints().size(), 4u);
    // Collapsed on the Next button's centre at first.
    expectRectNear(onScreen(*card), {187.5, 597, 0, 0});
    advance(0.15);
    const cv::Rect2d mid = onScreen(*card);
    EXPECT_GT(mid.width, 0);
    EXPECT_LT(mid.width, 335);
    EXPECT_FALSE(shownFinished);
    advance(0.15);
    EXPECT_TRUE(shownFinished);
    expectRectNear(onScreen(*card), {20, 300, 335, 347});
    expectRectNear(card->frame(), {20, 300, 335, 347});

    // A second show starts again from nothing at the origin.
    card->animateShowFromViewCenter(*next, *placeholder, 0.3, {});
    expectRectNear(onScreen(*card), {187.5, 597, 0, 0});
    advance(0.3);

    bool hidden = false;
    card->animateHideToViewCenter(*next, 0.3, [&](bool finished) { hidden = finished; });
    EXPECT_FALSE(card->shown());
    EXPECT_EQ(card->currentConstraints().size(), 4u);
    // 0.29 s and then 0.31 s enclose the end of the 0.3 s animation. The card must stay unhidden
    // until then, or the shrinking could not be seen, although shown() is already false.
    advance(0.29);
    EXPECT_FALSE(hidden);
    EXPECT_FALSE(card->isHidden());
    advance(0.02);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(card->isHidden());
    EXPECT_EQ(card->alpha(), 0);
    expectRectNear(card->frame(), {187.5, 597, 0, 0});
    // Only the card's current four constraints stay in the window.
    size_t mine = 0;
    // Two shows and one hide have each set up four constraints. Leftovers from an earlier step
    // would raise the count and pull the card towards two places at once. Both ends are compared
    // because the card may be either item.
    for (const auto& c : window->constraints())
        if (c->firstItem() == card.get() || c->secondItem() == card.get()) ++mine;
    EXPECT_EQ(mine, 4u);
}

TEST_F(QZVScanResultViewTest, ReturnKeyClosesTheKeyboard) {
    card->setFrame({20, 300, 335, 347});
    card->layoutSubviews();
    // Stops the test on failure, because typing needs the field to have the focus.
    ASSERT_TRUE(card->textField()->becomeFirstResponder());
    EXPECT_TRUE(window->keyboard().isVisible());
    window->keyboard().type("DE89");
    window->keyboard().pressReturn();
    EXPECT_FALSE(card->textField()->isFirstResponder());
    EXPECT_FALSE(window->keyboard().isVisible());
    EXPECT_EQ(card->textField()->text(), "DE89");
}

}  // namespace
