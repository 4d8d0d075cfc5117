/*
 * Paints one of two pictures in a view, picked through `shown()` whenever a size or a drawing is
 * needed. The setters store a value and ask for a redraw; `draw` then has `placement` turn the
 * content mode into a rectangle and paints the picture there. `drawImageInRect` needs no view, so
 * it can be called with only a context and an image.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"

namespace plat {

ImageView::ImageView(const cv::Rect2d& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(ImageRef image) : View(cv::Rect2d{}) {
    setUserInteractionEnabled(false);
    if (image) {
        const ImageSize s = image->size();
        setFrame({0, 0, s.width, s.height});
    }
    // Moved last, since the size above is read through `image`, which is null after the move.
    image_ = std::move(image);
}

void ImageView::setImage(ImageRef image) {
    image_ = std::move(image);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(ImageRef image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

cv::Size2d ImageView::intrinsicContentSize() const {
    if (!shown()) return {NoIntrinsicMetric, NoIntrinsicMetric};
    const ImageSize s = shown()->size();
    return {s.width, s.height};
}

// Fit takes the smaller scale, fill the larger, and both centre the result. A 100 by 50 image in
// 200 by 200 bounds has scales 2 and 4: fit gives 200 by 100 at y 50, fill gives 400 by 200 at x
// -100. An empty size returns early, before the division.
cv::Rect2d ImageView::placement(cv::Size2d size, const cv::Rect2d& b, ContentMode mode) {
    if (size.width <= 0 || size.height <= 0) return b;
    switch (mode) {
        case ContentMode::ScaleToFill: return b;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            const double sx = b.width / size.width, sy = b.height / size.height;
            const double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            const double w = size.width * s, h = size.height * s;
            return {b.x + (b.width - w) / 2, b.y + (b.height - h) / 2, w, h};
        }
        case ContentMode::Center:
            return {b.x + (b.width - size.width) / 2, b.y + (b.height - size.height) / 2, size.width, size.height};
    }
    return b;
}

void drawImageInRect(GraphicsContext& context, const Image& image, const cv::Rect2d& bounds, ContentMode mode) {
    const ImageSize s = image.size();
    const cv::Rect2d dest = ImageView::placement({s.width, s.height}, bounds, mode);
    context.save();
    context.clipToRect(bounds);
    context.drawImage(image, dest);
    context.restore();
}

void ImageView::draw(GraphicsContext& context, const cv::Rect2d& bounds) {
    if (shown()) drawImageInRect(context, *shown(), bounds, contentMode());
}

}  // namespace plat
