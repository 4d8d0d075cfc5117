/*
 * Sends touches, taps, swipes and typed keys into a Window and checks who reacts and in what
 * order. Hit testing picks the view for a touch, gesture recognizers on that view or its ancestors
 * may take the touch over, and controls report what is left as events. Tests append each reaction
 * to a list, so one comparison covers both what happened and its order. Text field tests follow
 * the first responder, which decides whether the window's keyboard is visible.
 */
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/graphics/GraphicsContext.h"

namespace plat {
namespace {

// Gives each test a fresh 200 x 300 window, an empty event list and a clock that the test moves by
// hand.
class TouchTest : public testing::Test {
protected:
    void SetUp() override {
        Animator::shared().setClock(&clock);
        window = Window::create({200, 300});
    }
    // The animator is shared by the whole process and holds a pointer to this fixture's clock, so
    // it must let go before the clock is destroyed.
    void TearDown() override { Animator::shared().setClock(nullptr); }

    // Logs the four touch outcomes of a control under the given name. The handlers capture the
    // fixture itself, so a recorded control must not send events after the test has ended.
    void record(const std::shared_ptr<Control>& control, const std::string& who) {
        control->addTarget([this, who](Control&) { events.push_back(who + " down"); }, ControlEventTouchDown);
        control->addTarget([this, who](Control&) { events.push_back(who + " up inside"); }, ControlEventTouchUpInside);
        control->addTarget([this, who](Control&) { events.push_back(who + " up outside"); }, ControlEventTouchUpOutside);
        control->addTarget([this, who](Control&) { events.push_back(who + " cancel"); }, ControlEventTouchCancel);
    }

    ManualClock clock;
    std::shared_ptr<Window> window;
    std::vector<std::string> events;
};

TEST_F(TouchTest, TapReachesTheDeepestVisibleInteractiveView) {
    auto panel = View::create({20, 20, 160, 160});
    auto button = Button::create({10, 10, 60, 40});
    auto other = Button::create({10, 60, 60, 40});
    record(button, "button");
    record(other, "other");
    panel->addSubview(button);
    panel->addSubview(other);
    window->addSubview(panel);
    // Above the first button: a label (takes no touches); above the second:
    // a hidden cover and a transparent one.
    auto label = Label::create({20, 20, 80, 60});
    label->setText("over");
    window->addSubview(label);
    auto hiddenCover = View::create({20, 70, 160, 60});
    hiddenCover->setHidden(true);
    window->addSubview(hiddenCover);

    // The panel's offset puts the first button at x 30 to 90, y 30 to 70 in the window and the
    // second at y 80 to 120, so the taps at (45, 45) and (45, 95) hit one each.
    EXPECT_EQ(window->hitTest({45, 45}), button.get());
    window->tap({45, 45});
    window->tap({45, 95});
    EXPECT_EQ(events, (std::vector<std::string>{"button down", "button up inside", "other down", "other up inside"}));

    // A view with alpha 0 or interaction off is passed over.
    auto clearCover = View::create({0, 0, 200, 300});
    clearCover->setAlpha(0);
    window->addSubview(clearCover);
    EXPECT_EQ(window->hitTest({45, 45}), button.get());
    panel->setUserInteractionEnabled(false);
    // Turning interaction off for the panel also takes its buttons out of hit testing, so the
    // touch falls through to the window.
    EXPECT_EQ(window->hitTest({45, 45}), window.get());

    // Transforms count: the panel turned a half turn about its centre puts
    // the first button in the lower right of the panel.
    panel->setUserInteractionEnabled(true);
    panel->setTransform(AffineTransform::rotation(M_PI));
    // The panel's centre is (100, 100), so a half turn carries (45, 45) to (155, 155).
    EXPECT_EQ(window->hitTest({155, 155}), button.get());
}

TEST_F(TouchTest, TouchDownThenUpOutsideWhenDraggedAway) {
    auto button = Button::create({10, 10, 60, 40});
    record(button, "button");
    window->addSubview(button);
    window->sendTouch(TouchPhase::Began, {20, 20});
    EXPECT_TRUE(button->isHighlighted());
    // The button keeps a touch that began on it even when the finger is far outside; only the
    // highlight goes, and the release still reaches the button as an up outside.
    window->sendTouch(TouchPhase::Moved, {150, 150});
    EXPECT_FALSE(button->isHighlighted());
    window->sendTouch(TouchPhase::Ended, {150, 150});
    EXPECT_EQ(events, (std::vector<std::string>{"button down", "button up outside"}));

    // A disabled button hands the touch to its superview and sends nothing.
    events.clear();
    button->setEnabled(false);
    window->tap({20, 20});
    EXPECT_TRUE(events.empty());
}

TEST_F(TouchTest, SwipesAreRecognisedAndTakeTheTouch) {
    auto strip = View::create({0, 100, 200, 60});
    window->addSubview(strip);
    auto button = Button::create({80, 10, 40, 40});
    record(button, "button");
    strip->addSubview(button);
    auto left = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { events.push_back("left"); });
    // Each swipe recognizer listens for one direction, so both can sit on the same strip and only
    // the matching one fires.
    left->direction = SwipeLeft;
    auto right = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { events.push_back("right"); });
    right->direction = SwipeRight;
    auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
        // Converts to the strip's own coordinates: the strip starts at y = 100, so a window tap at
        // (30, 140) is reported as 30,40.
        const cv::Point2d p = g.locationInView(g.view());
        events.push_back("tap at " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    });
    strip->addGestureRecognizer(left);
    strip->addGestureRecognizer(right);
    strip->addGestureRecognizer(tap);

    // This path crosses the button at x 80 to 120 but starts beside it, so the button gets no
    // touch.
    window->swipe({180, 130}, {40, 130});
    window->swipe({20, 130}, {160, 135});
    // The last three each break one condition: 15 points of travel, 50 points spread over a
    // second, and 50 down against 60 across. They leave no entry at all, so none of them passes
    // for a tap either.
    window->swipe({20, 130}, {35, 130});            // too short
    window->swipe({20, 130}, {70, 130}, 1.0, 10);   // too slow
    window->swipe({20, 110}, {80, 160});            // too steep
    EXPECT_EQ(events, (std::vector<std::string>{"left", "right"}));

    // A swipe that starts on the button takes the touch from it.
    events.clear();
    window->swipe({100, 130}, {10, 130});
    // The button has the touch first and logs its down; once the swipe is recognised the
    // recognizer's action runs, and then the button is cancelled instead of getting an up.
    EXPECT_EQ(events, (std::vector<std::string>{"button down", "left", "button cancel"}));

    // A tap on the strip is the strip's; a tap on the button is the button's.
    events.clear();
    window->tap({30, 140});
    window->tap({100, 130});
    // Unlike a swipe, a tap recognizer on the strip does not take a tap from a button inside it.
    EXPECT_EQ(events, (std::vector<std::string>{"tap at 30,40", "button down", "button up inside"}));
}

TEST_F(TouchTest, DelegateCanRefuseTouchesAndDoubleTapsCount) {
    struct Refuser : GestureRecognizerDelegate {
        // Only touches right of x = 100 reach the recognizer that uses this delegate.
        bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& t) override { return t.windowLocation.x > 100; }
    };
    auto refuser = std::make_shared<Refuser>();
    auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { events.push_back("single"); });
    single->delegate = refuser;
    auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { events.push_back("double"); });
    twice->numberOfTapsRequired = 2;
    window->addGestureRecognizer(twice);
    window->addGestureRecognizer(single);
    // The single tap recognizer refuses this one at x = 50. The next tap is accepted, but at 100
    // points away it does not make a double tap with the first.
    window->tap({50, 50});
    window->tap({150, 50});
    EXPECT_EQ(events, (std::vector<std::string>{"single"}));
    events.clear();
    // Without the pause, the tap just made at (150, 50) could pair with the next one at the same
    // spot and bring the double tap too early.
    clock.advance(std::chrono::seconds(1));
    window->tap({150, 50});
    // A shift of 2 across and 1 down still counts as the same place. This second tap yields only
    // "double", not another "single".
    window->tap({152, 51});
    EXPECT_EQ(events, (std::vector<std::string>{"single", "double"}));
}

TEST_F(TouchTest, TextFieldTakesKeysFromTheKeyboardStandIn) {
    struct Delegate : TextFieldDelegate {
        std::vector<std::string> calls;
        void textFieldDidBeginEditing(TextField&) override { calls.push_back("begin"); }
        void textFieldDidEndEditing(TextField&) override { calls.push_back("end"); }
        bool textFieldShouldReturn(TextField& f) override {
            calls.push_back("return");
            f.resignFirstResponder();
            return false;
        }
        // Returning false drops the whole insertion, so a refused string leaves the text as it
        // was.
        bool textFieldShouldChangeCharacters(TextField&, size_t, size_t, const std::string& s) override { return s != "!"; }
    };
    auto delegate = std::make_shared<Delegate>();
    auto field = TextField::create({10, 10, 180, 30});
    field->delegate = delegate;
    field->setText("AB");
    window->addSubview(field);
    std::vector<std::pair<std::string, cv::Rect2d>> posted;
    auto& centre = NotificationCenter::defaultCenter();
    const auto token = centre.addObserver("", nullptr, [&](const Notification& n) {
        // Other notifications may lack the frame entry, and at() would throw for them, so the name
        // is checked first.
        if (n.name.rfind("UIKeyboard", 0) != 0) return;
        posted.emplace_back(n.name, std::any_cast<cv::Rect2d>(n.userInfo.at(kKeyboardFrameEndUserInfoKey)));
    });

    window->tap({50, 20});
    EXPECT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(window->keyboard().isVisible());
    // The keyboard spans the window's width and rests on its bottom edge.
    EXPECT_EQ(window->keyboard().frame(), cv::Rect2d(0, 300 - Keyboard::kHeight, 200, Keyboard::kHeight));
    window->keyboard().type("C\xC3\xA9");  // C and e-acute
    window->keyboard().type("!");          // refused by the delegate
    EXPECT_EQ(field->text(), "ABC\xC3\xA9");
    // The e-acute is two bytes in UTF-8; removing one byte would leave broken text.
    window->keyboard().backspace();  // one whole character
    EXPECT_EQ(field->text(), "ABC");
    // The delegate's return handler resigns the field itself, which is why "return" is logged
    // before "end".
    window->keyboard().pressReturn();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(window->keyboard().isVisible());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"begin", "return", "end"}));
    // Showing and hiding post two notifications each, so indexes 1 and 2 are the last of showing
    // and the first of hiding.
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[1].first, "UIKeyboardDidShowNotification");
    EXPECT_EQ(posted[2].first, "UIKeyboardWillHideNotification");
    EXPECT_EQ(posted[1].second.y, 300 - Keyboard::kHeight);
    // The observer writes into the local list, so it has to go before that list does.
    centre.removeObserver(token);
}

TEST_F(TouchTest, TextFieldAsksBeforeEditingEndsAndShrinksItsFont) {
    struct Delegate : TextFieldDelegate {
        // Stays false throughout, so any ending that asks the delegate is refused.
        bool allowEnd = false;
        bool textFieldShouldEndEditing(TextField&) override { return allowEnd; }
    };
    auto delegate = std::make_shared<Delegate>();
    auto panel = View::create({0, 0, 200, 100});
    auto field = TextField::create({10, 10, 100, 30});
    field->delegate = delegate;
    panel->addSubview(field);
    window->addSubview(panel);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_FALSE(field->resignFirstResponder());
    // endEditing() on an ancestor finds the field among its descendants and respects the
    // delegate's refusal.
    EXPECT_FALSE(panel->endEditing());
    EXPECT_TRUE(field->isFirstResponder());
    // Forced, or by leaving the window, it ends without asking.
    EXPECT_TRUE(panel->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    field->becomeFirstResponder();
    // Removing the panel takes the field out of the window too, so the window drops its first
    // responder and hides the keyboard.
    panel->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(window->keyboard().isVisible());

    // A text twice as wide as the field at 40 points fits at about 20.
    field->setFont(Font::systemFont(40));
    field->setText("WWWWWWWW");
    const double natural = GraphicsContext::measureText("WWWWWWWW", Font::systemFont(40).style(Color::black())).size.width;
    // The argument is the width available to the text, so twice the natural width needs no
    // shrinking.
    EXPECT_EQ(field->fittingFont(natural * 2).size, 40) << "fits already";
    EXPECT_EQ(field->fittingFont(natural / 2).size, 40) << "only when asked to shrink";
    field->adjustsFontSizeToFitWidth = true;
    field->minimumFontSize = 14;
    EXPECT_EQ(field->fittingFont(natural / 2).size, 20);
    // A tenth of the width would call for 40 / 10 = 4 points, which the minimum raises to 14.
    EXPECT_EQ(field->fittingFont(natural / 10).size, 14) << "never below the minimum";
}

TEST_F(TouchTest, KeyWindowIsTheLastMadeKeyWhileItLives) {
    EXPECT_NE(Window::keyWindow(), window.get());
    window->makeKeyWindow();
    EXPECT_EQ(Window::keyWindow(), window.get());
    {
        auto other = Window::create({10, 10});
        other->makeKeyWindow();
        EXPECT_EQ(Window::keyWindow(), other.get());
    }
    // Once the key window is destroyed there is none; the role does not return to the window that
    // held it before.
    EXPECT_EQ(Window::keyWindow(), nullptr);
}

}  // namespace
}  // namespace plat
