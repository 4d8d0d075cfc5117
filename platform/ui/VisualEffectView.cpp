/*
 * Turns a blur style into a backdrop blur radius on the layer and a background tint, both applied
 * in the constructor.
 */
#include "platform/ui/VisualEffectView.h"

namespace plat {

VisualEffectView::VisualEffectView(BlurStyle style, const cv::Rect2d& frame) : View(frame), style_(style) {
    layer()->setBackdropBlurRadius(blurRadius(style));
    setBackgroundColor(tint(style));
}

double VisualEffectView::blurRadius(BlurStyle style) { return style == BlurStyle::Dark ? 20 : 15; }

Color VisualEffectView::tint(BlurStyle style) {
    switch (style) {
        case BlurStyle::ExtraLight: return Color::white(0.97, 0.6);
        case BlurStyle::Light: return Color::white(1.0, 0.3);
        case BlurStyle::Dark: return Color::white(0.11, 0.73);
    }
    // Reached only with a value outside the three enumerators, which then gets no tint.
    return Color::clear();
}

}  // namespace plat
