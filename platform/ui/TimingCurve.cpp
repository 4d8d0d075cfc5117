/*
 * Maps elapsed fraction to animation progress, along either a cubic Bezier or a damped spring. The
 * factories store the parameters and progress evaluates them without changing state.
 */
#include "platform/ui/TimingCurve.h"

#include <algorithm>
#include <cmath>

namespace plat {

TimingCurve TimingCurve::linear() { return cubic(0, 0, 1, 1); }
TimingCurve TimingCurve::easeIn() { return cubic(0.42, 0, 1, 1); }
TimingCurve TimingCurve::easeOut() { return cubic(0, 0, 0.58, 1); }
TimingCurve TimingCurve::easeInOut() { return cubic(0.42, 0, 0.58, 1); }

TimingCurve TimingCurve::cubic(double x1, double y1, double x2, double y2) {
    TimingCurve c;
    c.kind_ = Kind::Cubic;
    // With x1 and x2 within 0 to 1, x never runs backwards over s, which the solver in progress
    // relies on. The y values stay free, so progress may leave 0 to 1.
    c.x1_ = std::clamp(x1, 0.0, 1.0);
    c.y1_ = y1;
    c.x2_ = std::clamp(x2, 0.0, 1.0);
    c.y2_ = y2;
    return c;
}

TimingCurve TimingCurve::spring(double damping, double initialVelocity) {
    TimingCurve c;
    c.kind_ = Kind::Spring;
    c.damping_ = damping > 0 ? damping : 1.0;
    c.velocity_ = initialVelocity;
    return c;
}

namespace {

// One coordinate of a Bezier with ends 0 and 1; a = 0.42, b = 0.58, s = 0.5 gives 0.5.
double bezier(double a, double b, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

double bezierSlope(double a, double b, double s) {
    const double u = 1 - s;
    return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1 - b);
}

}  // namespace

double TimingCurve::progress(double t, double durationSeconds) const {
    // Written as a negation so that NaN also gives 0.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    if (kind_ == Kind::Spring) {
        // Displacement from the target starts at -1; the stiffness is chosen
        // so that the envelope has fallen to 1/1000 at the end.
        const double T = durationSeconds > 0 ? durationSeconds : 1.0;
        // Ratios above 1 are treated as critical damping.
        const double zeta = std::min(damping_, 1.0);
        // Makes exp(-zeta * omega * T) equal 1/1000; for zeta 0.5 and T = 1, omega is about 13.8.
        const double omega = std::log(1000.0) / (zeta * T);
        const double time = t * T;
        const double v0 = velocity_;
        double x;
        if (zeta < 1) {
            const double wd = omega * std::sqrt(1 - zeta * zeta);
            // Chosen so that the slope of x at time 0 equals v0.
            const double b = (v0 - zeta * omega) / wd;
            x = std::exp(-zeta * omega * time) * (-std::cos(wd * time) + b * std::sin(wd * time));
        } else {
            x = (-1 + (v0 - omega) * time) * std::exp(-omega * time);
        }
        return 1 + x;
    }
    // Solve x(s) = t for the curve parameter by Newton steps, then bisection.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double err = bezier(x1_, x2_, s) - t;
        if (std::fabs(err) < 1e-12) return bezier(y1_, y2_, s);
        const double slope = bezierSlope(x1_, x2_, s);
        // A nearly flat x would throw the Newton step far off, so bisection takes over.
        if (std::fabs(slope) < 1e-9) break;
        s = std::clamp(s - err / slope, 0.0, 1.0);
    }
    // Restarts with the full range; each round keeps the half containing the solution, because x
    // rises with s.
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(x1_, x2_, s);
        if (std::fabs(x - t) < 1e-12) break;
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bezier(y1_, y2_, s);
}

}  // namespace plat
