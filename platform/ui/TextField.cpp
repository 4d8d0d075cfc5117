/*
 * Holds a line of text, edits it at its end from keyboard input, and draws it or its placeholder.
 * Edits and responder changes first ask the delegate, then change state, then report through
 * control events. Sizing and drawing both go through shownText, so hidden entry is measured as the
 * dots that appear.
 */
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Touch.h"

namespace plat {

TextField::TextField(const cv::Rect2d& frame) : Control(frame) {}

void TextField::setText(const std::string& text) {
    text_ = text;
    setNeedsDisplay();
}

void TextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    setNeedsDisplay();
}

void TextField::setFont(const Font& font) {
    font_ = font;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void TextField::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

bool TextField::becomeFirstResponder() {
    // An already active field returns early, so the delegate is not asked again.
    if (isFirstResponder()) return true;
    auto d = delegate.lock();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    return Control::becomeFirstResponder();
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto d = delegate.lock();
    if (d && !d->textFieldShouldEndEditing(*this)) return false;
    return Control::resignFirstResponder();
}

void TextField::didBecomeFirstResponder() {
    setNeedsDisplay();
    if (auto d = delegate.lock()) d->textFieldDidBeginEditing(*this);
    sendActions(ControlEventEditingDidBegin);
}

void TextField::didResignFirstResponder() {
    setNeedsDisplay();
    if (auto d = delegate.lock()) d->textFieldDidEndEditing(*this);
    sendActions(ControlEventEditingDidEnd);
}

void TextField::insertText(const std::string& text) {
    auto d = delegate.lock();
    // Typing always appends, so the delegate is told of a replacement of zero bytes at the end. A
    // refusal leaves the text unchanged and sends no event.
    if (d && !d->textFieldShouldChangeCharacters(*this, text_.size(), 0, text)) return;
    text_ += text;
    setNeedsDisplay();
    sendActions(ControlEventEditingChanged);
}

void TextField::deleteBackward() {
    if (text_.empty()) return;
    // Remove one whole UTF-8 character.
    size_t start = text_.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
    // Counted in bytes: for "aé", three bytes long, start steps back from 2 to 1 and length is 2.
    const size_t length = text_.size() - start;
    auto d = delegate.lock();
    if (d && !d->textFieldShouldChangeCharacters(*this, start, length, "")) return;
    text_.erase(start);
    setNeedsDisplay();
    sendActions(ControlEventEditingChanged);
}

void TextField::returnKeyPressed() {
    if (auto d = delegate.lock()) d->textFieldShouldReturn(*this);
    sendActions(ControlEventEditingDidEndOnExit);
}

// Continuation bytes are skipped, so each UTF-8 character gives one dot: "aé" shows two, not
// three.
std::string TextField::shownText() const {
    if (!secureTextEntry) return text_;
    std::string dots;
    for (unsigned char c : text_)
        if ((c & 0xC0) != 0x80) dots += "\u2022";
    return dots;
}

cv::Size2d TextField::intrinsicContentSize() const {
    // With neither text nor placeholder, "M" is measured only to give the field one line of
    // height; the width is then reported as 0. A placeholder is measured as it is, even in secure
    // entry.
    const std::string sample = text_.empty() ? (placeholder_.empty() ? std::string("M") : placeholder_) : shownText();
    const TextMetrics m = GraphicsContext::measureText(sample, font_.style(textColor_));
    return {text_.empty() && placeholder_.empty() ? 0.0 : std::ceil(m.size.width), std::ceil(m.size.height)};
}

// Returns the set font unless shrinking is on and the text is too wide. Past the checks measured
// exceeds a positive width, so the division is sound.
Font TextField::fittingFont(double width) const {
    Font font = font_;
    if (!adjustsFontSizeToFitWidth || text_.empty() || width <= 0) return font;
    const double measured = GraphicsContext::measureText(shownText(), font_.style(textColor_)).size.width;
    if (measured <= width) return font;
    // Text width grows with the font size, so one scale fits it.
    font.size = std::max(minimumFontSize, std::floor(font_.size * width / measured * 2) / 2);
    return font;
}

void TextField::draw(GraphicsContext& context, const cv::Rect2d& bounds) {
    const bool empty = text_.empty();
    const std::string shown = empty ? placeholder_ : shownText();
    if (shown.empty()) return;
    const Color color = empty ? Color::white(0.7) : textColor_;
    // The placeholder keeps the full font size; only real text is shrunk.
    TextStyle style = (empty ? font_ : fittingFont(bounds.width)).style(color, alignment_, 1, bounds.width);
    context.save();
    // Cuts off text that overflows the bounds; the save and restore around it keep the clip from
    // affecting later drawing.
    context.clipToRect(bounds);
    context.drawText(shown, style, bounds, VerticalAlignment::Center);
    context.restore();
}

void TextField::touchesEnded(const Touch& touch) {
    // Tracking is read before the base class handles the end of the touch, as that call may change
    // it.
    const bool inside = isTracking() && pointInside(touch.locationIn(this));
    Control::touchesEnded(touch);
    if (inside) becomeFirstResponder();
}

}  // namespace plat
