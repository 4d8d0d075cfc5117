/*
 * Tests a text field whose placeholder doubles as a title that floats to the top of the component.
 * The fixture lays a 300 x 60 component out in a window; the tests then change its mode or type on
 * the window's keyboard, and read back the title, the image and the text. A clock step or a layout
 * pass comes between a mode change and a check of the title's place. Editing questions travel from
 * the keyboard through the inner text field and the component to the delegate, whose answers
 * decide whether the text changes and the focus leaves.
 */
#include "CommonFramework/UI/Views/QZVFloatingTextfield.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/Window.h"

namespace {

using plat::LayoutAttribute;
using plat::LayoutConstraint;
using plat::LayoutRelation;

// Logs the calls as strings in order of arrival, so that one comparison checks both their
// arguments and their sequence.
class Answers : public QZVFloatingTextfieldDelegate {
public:
    void floatingTextfieldDidBeginEditing(plat::TextField&) override { calls.push_back("begin"); }
    bool floatingTextfieldShouldEndEditing(plat::TextField&) override {
        calls.push_back("end?");
        return allowEnd;
    }
    bool floatingTextfieldShouldReturn(plat::TextField&) override {
        calls.push_back("return?");
        return true;
    }
    bool floatingTextFieldShouldChangeCharacters(plat::TextField&, size_t location, size_t length,
                                                 const std::string& replacement, const std::string& after) override {
        calls.push_back("change " + std::to_string(location) + "+" + std::to_string(length) + " '" + replacement +
                        "' -> '" + after + "'");
        // Allows at most three bytes of resulting text: 12 passes, while 1234 is refused and
        // leaves the field at 12.
        return after.size() <= 3;
    }
    std::vector<std::string> calls;
    bool allowEnd = true;
};

class QZVFloatingTextfieldTest : public UiClockTest {
protected:
    void SetUp() override {
        UiClockTest::SetUp();
        window = plat::Window::create({320, 200});
        field = QZVFloatingTextfield::create();
        window->addSubview(field);
        // The zero multiplier cancels the window's Left edge and leaves just the constant, which
        // is why Top can be tied to Left and still come out as 20.
        auto place = [&](LayoutAttribute a, double c) {
            return LayoutConstraint::make(field.get(), a, LayoutRelation::Equal, window.get(), LayoutAttribute::Left, 0, c);
        };
        LayoutConstraint::activate({place(LayoutAttribute::Left, 10), place(LayoutAttribute::Top, 20),
                                    LayoutConstraint::make(field.get(), LayoutAttribute::Width, LayoutRelation::Equal, 300),
                                    LayoutConstraint::make(field.get(), LayoutAttribute::Height, LayoutRelation::Equal, 60)});
        field->setPlaceholderText("Amount");
        field->setFloatingTitleFont(plat::Font::systemFont(11));
        field->setFloatingTitleFloatingModeColor(plat::Color::rgba(0, 0, 1));
        field->setFloatingTitleEditedModeColor(plat::Color::rgba(0, 1, 0));
        field->setFloatingTitleErrorModeColor(plat::Color::rgba(1, 0, 0));
        field->setPlaceholderTextColor(plat::Color::white(0.5));
        // Resolves the constraints, so that a test can read frames straight away.
        window->layoutTree();
    }
    /// The title's frame in the component.
    cv::Rect2d title() const {
        // The label is a child of the text field, so its own frame is not in the component's
        // coordinates: a floating title at y 0 here lies 36 points above the text field's top.
        return field->placeholderLabel()->convertRect(field->placeholderLabel()->bounds(), field.get());
    }

    std::shared_ptr<plat::Window> window;
    std::shared_ptr<QZVFloatingTextfield> field;
};

TEST_F(QZVFloatingTextfieldTest, BuildsARowAtTheBottomWithTheTitleInside) {
    EXPECT_FALSE(field->showLeadingImage());
    // SetUp sets no mode, so this is the value a new component starts with.
    EXPECT_EQ(field->floatingTextFieldMode(), 0);
    EXPECT_FALSE(field->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(field->horizontalStackView()->spacing, 10);
    // The 24-point row at the bottom of the 60-point component; the hidden
    // 36 x 24 image takes no room.
    expectRectNear(field->horizontalStackView()->frame(), {0, 36, 300, 24});
    EXPECT_TRUE(field->leftImageView()->isHidden());
    // The hidden image costs neither its 36 points nor the 10-point spacing, so the text field
    // starts at 0 and gets the full 300.
    expectRectNear(field->textField()->frame(), {0, 0, 300, 24});
    EXPECT_EQ(field->textField()->delegate.lock(), field);
    EXPECT_EQ(field->placeholderLabel()->superview(), field->textField().get());
    EXPECT_TRUE(field->placeholderLabelLeadingAnchorConstraint()->isActive());
    EXPECT_FALSE(field->placeholderLabelTopAnchorConstraint()->isActive());
    EXPECT_EQ(field->placeholderLabelTopAnchorConstraint()->priority(), 250);
    EXPECT_EQ(field->placeholderLabelLeadingFloatingAnchorConstraint()->priority(), 250);
}

TEST_F(QZVFloatingTextfieldTest, ModesMoveAndRecolourTheTitle) {
    field->setFloatingTextFieldMode(QZVFloatingTextfield::ModeIdle);
    advance(0.1);
    EXPECT_EQ(field->placeholderLabel()->text(), "Amount");
    EXPECT_EQ(field->placeholderLabel()->textColor(), plat::Color::white(0.5));
    EXPECT_EQ(field->placeholderLabel()->font(), field->textFieldFont());
    // The row starts at 36 and is 24 high, so its middle is 36 + 12 = 48.
    EXPECT_NEAR(title().y + title().height / 2, 48, 1e-9);  // the text field's middle
    EXPECT_NEAR(title().x, 0, 1e-9);

    // The flag stays set to the end of the test, yet the image is hidden again at idle: its
    // visibility depends on the mode as well.
    field->setShowLeadingImage(true);
    field->setFloatingTextFieldMode(QZVFloatingTextfield::ModeFloating);
    advance(0.1);
    EXPECT_EQ(field->placeholderLabel()->text(), "AMOUNT");
    EXPECT_EQ(field->placeholderLabel()->font(), plat::Font::systemFont(11));
    EXPECT_EQ(field->placeholderLabel()->textColor(), plat::Color::rgba(0, 0, 1));
    EXPECT_NEAR(title().y, 0, 1e-9);
    EXPECT_FALSE(field->leftImageView()->isHidden());
    // The same mode again does not apply the look again.
    field->placeholderLabel()->setTextColor(plat::Color::black());
    // Black is not one of the colours from SetUp, so it survives only if the setter leaves the
    // label alone.
    field->setFloatingTextFieldMode(QZVFloatingTextfield::ModeFloating);
    EXPECT_EQ(field->placeholderLabel()->textColor(), plat::Color::black());

    // Edited and error only recolour.
    field->setFloatingTextFieldMode(QZVFloatingTextfield::ModeEdited);
    EXPECT_EQ(field->placeholderLabel()->textColor(), plat::Color::rgba(0, 1, 0));
    field->setFloatingTextFieldMode(QZVFloatingTextfield::ModeError);
    // A layout pass without clock time is enough here, and the title must still be at y 0 after
    // it.
    window->layoutTree();
    EXPECT_EQ(field->placeholderLabel()->textColor(), plat::Color::rgba(1, 0, 0));
    EXPECT_EQ(field->placeholderLabel()->text(), "AMOUNT");
    EXPECT_NEAR(title().y, 0, 1e-9);

    field->setFloatingTextFieldMode(QZVFloatingTextfield::ModeIdle);
    advance(0.1);
    EXPECT_TRUE(field->leftImageView()->isHidden());
    EXPECT_NEAR(title().y + title().height / 2, 48, 1e-9);
}

TEST_F(QZVFloatingTextfieldTest, EditingQuestionsGoToTheDelegate) {
    // Without a delegate every answer is no.
    ASSERT_TRUE(field->textField()->becomeFirstResponder());
    window->keyboard().type("1");
    EXPECT_EQ(field->textFieldText(), "");

    // The refusal keeps the focus in the field, which the typing below relies on.
    EXPECT_FALSE(field->textField()->resignFirstResponder());
    EXPECT_TRUE(field->textField()->isFirstResponder());

    auto answers = std::make_shared<Answers>();
    field->setDelegate(answers);
    window->keyboard().type("12");
    window->keyboard().type("34");
    window->keyboard().backspace();
    window->keyboard().pressReturn();
    // The delegate is asked again on each attempt, so the two attempts log two end questions, the
    // first refused and the second granted.
    answers->allowEnd = false;
    EXPECT_FALSE(field->textField()->resignFirstResponder());
    answers->allowEnd = true;
    EXPECT_TRUE(field->textField()->resignFirstResponder());
    EXPECT_EQ(field->textFieldText(), "1");
    // The refused 34 leaves 12 in place, so the backspace removes one character at location 1, not
    // at 3. The return key logs its own question and does not ask to end editing.
    EXPECT_EQ(answers->calls, (std::vector<std::string>{"change 0+0 '12' -> '12'", "change 2+0 '34' -> '1234'",
                                                        "change 1+1 '' -> '1'", "return?", "end?", "end?"}));
    // The first focus came before the delegate was set, so this is the first begin it hears of.
    field->textField()->becomeFirstResponder();
    EXPECT_EQ(answers->calls.back(), "begin");

    // A component made from a frame has no parts.
    auto plain = std::make_shared<QZVFloatingTextfield>(cv::Rect2d{0, 0, 100, 40});
    EXPECT_EQ(plain->textField(), nullptr);
    // The missing text field gives no value at all, unlike the empty string of a built component.
    EXPECT_FALSE(plain->textFieldText().has_value());
    // There is no label to restyle, but the mode is still stored; 2 is the value of ModeFloating.
    plain->setFloatingTextFieldMode(QZVFloatingTextfield::ModeFloating);
    EXPECT_EQ(plain->floatingTextFieldMode(), 2);
}

}  // namespace
