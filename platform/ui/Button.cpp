/*
 * Draws a button from tables of titles, colours and images keyed by control state. Setters fill
 * the tables and ask for a redraw, and for a new size where the content's size may change.
 * Measuring and drawing both read the current state and resolve each part through the same lookup,
 * so they agree on what is shown. The image sits left of the title, and the pair is centred inside
 * the content insets.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/ImageView.h"

namespace plat {

Button::Button(const cv::Rect2d& frame) : Control(frame) {}

template <typename T>
T Button::lookup(const std::map<unsigned, T>& table, unsigned state, T fallback) {
    // An exact entry wins, even one holding a null image, so storing null for a state hides the
    // image there instead of falling back. With entries for normal and selected, highlighted plus
    // selected gives the selected one and highlighted alone gives the normal one.
    auto it = table.find(state);
    if (it != table.end()) return it->second;
    // Highlighted while selected falls back to selected, then to normal.
    if (state & ControlStateSelected) {
        it = table.find(ControlStateSelected);
        if (it != table.end()) return it->second;
    }
    it = table.find(ControlStateNormal);
    return it != table.end() ? it->second : fallback;
}

void Button::setTitle(const std::string& title, unsigned state) {
    titles_[state] = title;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Button::setTitleColor(const Color& color, unsigned state) {
    // Colour does not affect the measured size, so a redraw is enough.
    titleColors_[state] = color;
    setNeedsDisplay();
}

void Button::setImage(ImageRef image, unsigned state) {
    images_[state] = std::move(image);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Button::setBackgroundImage(ImageRef image, unsigned state) {
    backgrounds_[state] = std::move(image);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

std::string Button::title(unsigned state) const { return lookup(titles_, state, std::string()); }
Color Button::titleColor(unsigned state) const { return lookup(titleColors_, state, Color::white()); }
ImageRef Button::image(unsigned state) const { return lookup(images_, state, ImageRef()); }
ImageRef Button::backgroundImage(unsigned state) const { return lookup(backgrounds_, state, ImageRef()); }

ImageRef Button::ownImage(unsigned state) const {
    // No fallback here: null means that this very state has no image set, or has a null one.
    auto it = images_.find(state);
    return it != images_.end() ? it->second : nullptr;
}

void Button::setTitleFont(const Font& font) {
    font_ = font;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Button::stateChanged() {
    // Each state may have its own title and images, so the preferred size can change along with
    // the look.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

cv::Size2d Button::titleSize(const std::string& title) const {
    if (title.empty()) return {0, 0};
    const TextMetrics m = GraphicsContext::measureText(title, font_.style(Color::white()));
    // Rounded up so that the rectangle draw() gives the text is not narrower than the text: 41.2
    // by 19.5 becomes 42 by 20. The colour passed for measuring has no effect on the size.
    return {std::ceil(m.size.width), std::ceil(m.size.height)};
}

cv::Size2d Button::intrinsicContentSize() const {
    const unsigned s = state();
    const cv::Size2d text = titleSize(title(s));
    cv::Size2d content = text;
    if (ImageRef img = image(s)) {
        const ImageSize is = img->size();
        // Side by side, widths add and the taller part sets the height. A 20 by 20 image with a 42
        // by 18 title gives 62 by 20; content insets of 10 at the sides and 4 above and below make
        // it 82 by 28. Image and title insets are not counted, as they only shift things in
        // draw().
        content = {is.width + text.width, std::max(is.height, text.height)};
    }
    if (ImageRef bg = backgroundImage(s)) {
        const ImageSize bs = bg->size();
        // The background sets a minimum; it does not add to the image and title.
        content = {std::max(content.width, bs.width), std::max(content.height, bs.height)};
    }
    return {content.width + contentEdgeInsets.left + contentEdgeInsets.right,
            content.height + contentEdgeInsets.top + contentEdgeInsets.bottom};
}

void Button::draw(GraphicsContext& context, const cv::Rect2d& bounds) {
    const unsigned s = state();
    if (ImageRef bg = backgroundImage(s)) drawImageInRect(context, *bg, bounds, ContentMode::ScaleToFill);
    const cv::Rect2d inner = insetRect(bounds, contentEdgeInsets);
    const std::string text = title(s);
    const cv::Size2d ts = titleSize(text);
    ImageRef img = image(s);
    const cv::Size2d is = img ? cv::Size2d{img->size().width, img->size().height} : cv::Size2d{0, 0};
    const double total = is.width + ts.width;
    // Half the difference of opposite insets: the shift of a rectangle
    // centred in the content after the insets took their share.
    const auto shift = [](const EdgeInsets& e) {
        // Left 8 and right 0 move the part 4 to the right; equal insets on both sides cancel out.
        return cv::Point2d((e.left - e.right) / 2, (e.top - e.bottom) / 2);
    };
    // With an inner width of 120 and a total of 62 the pair starts 29 in. Content wider than the
    // inner box gives a negative offset and sticks out equally on both sides.
    double x = inner.x + (inner.width - total) / 2;
    if (img) {
        const cv::Point2d d = shift(imageEdgeInsets);
        context.drawImage(*img, {x + d.x, inner.y + (inner.height - is.height) / 2 + d.y, is.width, is.height});
        // Advances by the plain image width without the image's shift, so image insets leave the
        // title where it is.
        x += is.width;
    }
    if (!text.empty()) {
        const cv::Point2d d = shift(titleEdgeInsets);
        TextStyle style = font_.style(titleColor(s));
        context.drawText(text, style, {x + d.x, inner.y + (inner.height - ts.height) / 2 + d.y, ts.width, ts.height});
    }
}

}  // namespace plat
