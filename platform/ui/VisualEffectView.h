#pragma once
// A frosted-glass view: it blurs what lies behind it and tints it with its
// style's colour. Its alpha fades the effect in and out.

#include "platform/ui/View.h"

namespace plat {

enum class BlurStyle { ExtraLight = 0, Light = 1, Dark = 2 };

class VisualEffectView : public View {
public:
    explicit VisualEffectView(BlurStyle style, const cv::Rect2d& frame = {});
    static std::shared_ptr<VisualEffectView> create(BlurStyle style, const cv::Rect2d& frame = {}) {
        return std::make_shared<VisualEffectView>(style, frame);
    }
    BlurStyle style() const { return style_; }

    /// Blur radius in points and tint of each style.
    static double blurRadius(BlurStyle style);
    static Color tint(BlurStyle style);

private:
    BlurStyle style_;
};

}  // namespace plat
