/*
 * Measures and draws a single styled string. The setters store their value and then either call
 * `changed`, when the text's size may differ, or only ask for a redraw, as for colour and
 * alignment. Measuring and drawing both take their style from `textStyle`, so a new setting that
 * affects layout belongs there to keep the two in step.
 */
#include "platform/ui/Label.h"

#include <cmath>

#include "platform/graphics/GraphicsContext.h"

namespace plat {

Label::Label(const cv::Rect2d& frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::changed() {
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Label::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    changed();
}

void Label::setFont(const Font& font) {
    font_ = font;
    changed();
}

void Label::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    // Negative counts become 0, which means no limit on lines.
    lines_ = lines < 0 ? 0 : lines;
    changed();
}

void Label::setPreferredMaxLayoutWidth(double width) {
    preferredWidth_ = width > 0 ? width : 0;
    changed();
}

TextStyle Label::textStyle(double width) const {
    // One-line labels never wrap; longer text is cut with an ellipsis.
    TextStyle style = font_.style(textColor_, alignment_, lines_, lines_ == 1 ? 0 : width);
    style.lineSpacing = lineSpacing_;
    return style;
}

void Label::setLineSpacing(double spacing) {
    lineSpacing_ = spacing > 0 ? spacing : 0;
    changed();
}

cv::Size2d Label::sizeThatFits(cv::Size2d size) const {
    if (text_.empty()) return {0, 0};
    // The preferred width wins over the offered one; with neither, 0 leaves the text unbounded.
    const double width = preferredWidth_ > 0 ? preferredWidth_ : (size.width > 0 ? size.width : 0);
    const TextMetrics m = GraphicsContext::measureText(text_, textStyle(width));
    // Rounded up so that the text still fits in whole points: 40.2 by 16.5 becomes 41 by 17.
    return {std::ceil(m.size.width), std::ceil(m.size.height)};
}

cv::Size2d Label::intrinsicContentSize() const { return sizeThatFits({preferredWidth_, 0}); }

void Label::draw(GraphicsContext& context, const cv::Rect2d& bounds) {
    if (text_.empty()) return;
    TextStyle style = textStyle(bounds.width);
    if (lines_ == 1) style.wrapWidth = bounds.width;  // the ellipsis needs the width
    context.drawText(text_, style, bounds, VerticalAlignment::Center);
}

}  // namespace plat
