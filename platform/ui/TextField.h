#pragma once
// A one-line text field: tapping it makes it the first responder, which
// brings up the keyboard stand-in; keys typed there edit its text. Its
// delegate may refuse to begin editing or a change, and hears the return key.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"

namespace plat {

class TextField;

/// Optional answers and reports of a text field; the defaults allow everything.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& /*field*/) { return true; }
    virtual void textFieldDidBeginEditing(TextField& /*field*/) {}
    /// Asked before the field stops being the first responder (a forced end
    /// of editing does not ask).
    virtual bool textFieldShouldEndEditing(TextField& /*field*/) { return true; }
    virtual void textFieldDidEndEditing(TextField& /*field*/) {}
    /// Asked before `replacement` replaces `length` bytes at `location`.
    virtual bool textFieldShouldChangeCharacters(TextField& /*field*/, size_t /*location*/, size_t /*length*/,
                                                 const std::string& /*replacement*/) {
        return true;
    }
    /// The return key; the answer is ignored by the field itself.
    virtual bool textFieldShouldReturn(TextField& /*field*/) { return true; }
};

class TextField : public Control, public TextInput {
public:
    explicit TextField(const cv::Rect2d& frame = {});
    static std::shared_ptr<TextField> create(const cv::Rect2d& frame = {}) { return std::make_shared<TextField>(frame); }

    const std::string& text() const { return text_; }
    /// Sets the text without asking the delegate or sending events.
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    /// The platform keyboard type (0 default); kept for the screens, the
    /// stand-in takes any key.
    int64_t keyboardType = 0;
    bool secureTextEntry = false;
    /// Shrinks the font, down to `minimumFontSize`, until the text fits the width.
    bool adjustsFontSizeToFitWidth = false;
    double minimumFontSize = 0;
    /// The font the text is drawn in within `width` points.
    Font fittingFont(double width) const;
    /// Held weakly.
    std::weak_ptr<TextFieldDelegate> delegate;

    bool isEditing() const { return isFirstResponder(); }
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    /// Asks the delegate first.
    bool resignFirstResponder() override;

    // Keys from the keyboard.
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKeyPressed() override;

    cv::Size2d intrinsicContentSize() const override;
    void draw(GraphicsContext& context, const cv::Rect2d& bounds) override;
    void touchesEnded(const Touch& touch) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    std::string shownText() const;
    std::string text_;
    std::string placeholder_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
};

}  // namespace plat
