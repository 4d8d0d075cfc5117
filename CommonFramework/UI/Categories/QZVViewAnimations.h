#pragma once
// Ready-made animations of a view's layer: a ripple that grows and fades, an
// endless blinking, and animation blocks timed by an indexed curve.

#include <cstdint>
#include <functional>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

struct QZVViewAnimations {
    /// Adds an invisible oval layer the size of the view on top of its layer
    /// and animates it from the identity to `transform` while it fades from 1
    /// to 0 (ease out), `repeatCount` times. The layer stays, at opacity 0.
    static void addRippleEffectToView(plat::View& view, const plat::AffineTransform& transform, double duration,
                                      int repeatCount, const plat::Color& rippleColor);
    /// The view's opacity blinks from 0 to 1 and back, each way taking
    /// `duration`, until the layer's animations are removed.
    static void addBlinkingEffect(plat::View& view, double duration);
    /// An animation block of `duration` timed by the indexed curve
    /// `curveIndex` (the default curve outside 0 to 29).
    static void animateWithDuration(double duration, int32_t curveIndex, const std::function<void()>& animation,
                                    std::function<void(bool)> completion = {});
};
