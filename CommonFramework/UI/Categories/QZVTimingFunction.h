#pragma once
// Named timing curves of the screens: cubic Bezier curves from (0, 0) to
// (1, 1) given by two single-precision control points, and the thirty
// indexed curves that applications pick by number (0 to 4 the platform's
// standard curves, 5 to 29 fixed control points, some of which overshoot).

#include <cstdint>
#include <optional>

#include "platform/ui/TimingCurve.h"

struct QZVTimingFunction {
    float c1x = 0.0f;
    float c1y = 0.0f;
    float c2x = 1.0f;
    float c2y = 1.0f;

    static QZVTimingFunction qzx_easeOutExpo();
    static QZVTimingFunction qzx_fadeOutOutRipple();
    static QZVTimingFunction qzx_easeInOutCubic();
    /// The curve of `index`, or nothing outside 0 to 29.
    static std::optional<QZVTimingFunction> qzx_customTimingFunctionFor(int32_t index);

    /// The curve for the view tree's animator.
    plat::TimingCurve curve() const { return plat::TimingCurve::cubic(c1x, c1y, c2x, c2y); }

    friend bool operator==(const QZVTimingFunction&, const QZVTimingFunction&) = default;
};
