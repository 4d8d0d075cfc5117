/*
 * Holds control points for animation curves, some reached by name and the rest by position in a
 * fixed table. Callers store or pass plain numbers, so moving or removing a table entry would
 * change the curve they get. An unknown number gives an empty result, and the caller chooses what
 * to use instead.
 */
#include "CommonFramework/UI/Categories/QZVTimingFunction.h"

#include <array>

QZVTimingFunction QZVTimingFunction::qzx_easeOutExpo() { return {0.19f, 1.0f, 0.22f, 1.0f}; }
QZVTimingFunction QZVTimingFunction::qzx_fadeOutOutRipple() { return {0.4f, 0.0f, 0.2f, 1.0f}; }
// The same four values stand at index 5 of the table below; change both to keep them equal.
QZVTimingFunction QZVTimingFunction::qzx_easeInOutCubic() { return {0.645f, 0.045f, 0.355f, 1.0f}; }

std::optional<QZVTimingFunction> QZVTimingFunction::qzx_customTimingFunctionFor(int32_t index) {
    // The y values leave the range 0 to 1 only at indices 27 to 29: -0.63 makes the animated value
    // first move backwards, and 1.37 carries it past its end before it settles.
    static constexpr std::array<QZVTimingFunction, 30> kCurves = {{
        {0.25f, 0.1f, 0.25f, 1.0f},   // platform default
        {0.0f, 0.0f, 1.0f, 1.0f},     // linear
        {0.42f, 0.0f, 1.0f, 1.0f},    // ease in
        {0.0f, 0.0f, 0.58f, 1.0f},    // ease out
        {0.42f, 0.0f, 0.58f, 1.0f},   // ease in and out
        {0.645f, 0.045f, 0.355f, 1.0f},
        {0.45f, 0.0f, 1.0f, 1.0f},
        {0.0f, 0.0f, 0.55f, 1.0f},
        {0.45f, 0.0f, 0.55f, 1.0f},
        {0.43f, 0.0f, 0.82f, 0.6f},
        {0.18f, 0.4f, 0.57f, 1.0f},
        {0.43f, 0.0f, 0.57f, 1.0f},
        {0.67f, 0.0f, 0.84f, 0.54f},
        {0.16f, 0.46f, 0.33f, 1.0f},
        {0.65f, 0.0f, 0.35f, 1.0f},
        {0.81f, 0.0f, 0.77f, 0.34f},
        {0.23f, 0.66f, 0.19f, 1.0f},
        {0.81f, 0.0f, 0.19f, 1.0f},
        {0.89f, 0.0f, 0.81f, 0.27f},
        {0.19f, 0.73f, 0.11f, 1.0f},
        {0.9f, 0.0f, 0.1f, 1.0f},
        {1.04f, 0.0f, 0.88f, 0.49f},
        {0.12f, 0.51f, -0.4f, 1.0f},
        {0.95f, 0.0f, 0.05f, 1.0f},
        {0.6f, 0.0f, 1.0f, 0.45f},
        {1.0f, 0.55f, 0.4f, 1.0f},
        {0.82f, 0.0f, 0.18f, 1.0f},
        {0.77f, -0.63f, 1.0f, 1.0f},
        {0.0f, 0.0f, 0.23f, 1.37f},
        {0.77f, -0.63f, 0.23f, 1.37f},
    }};
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int32_t>(kCurves.size())) return std::nullopt;
    return kCurves[static_cast<size_t>(index)];
}
