#pragma once
// How an animation's progress follows time: the standard cubic timing curves,
// any cubic curve through (0, 0) and (1, 1), and a damped spring.

namespace plat {

class TimingCurve {
public:
    /// Straight progress.
    static TimingCurve linear();
    static TimingCurve easeIn();     ///< cubic (0.42, 0, 1, 1)
    static TimingCurve easeOut();    ///< cubic (0, 0, 0.58, 1)
    static TimingCurve easeInOut();  ///< cubic (0.42, 0, 0.58, 1), the view animations' default
    /// The cubic Bezier curve from (0, 0) to (1, 1) with the two control
    /// points given; x1 and x2 are clamped to 0..1 so that time never runs back.
    static TimingCurve cubic(double x1, double y1, double x2, double y2);
    /// A spring that settles on the target within the animation's duration:
    /// `damping` 1 is critically damped, smaller values overshoot;
    /// `initialVelocity` is in whole distances per second, scaled by the
    /// duration given to `progress`.
    static TimingCurve spring(double damping, double initialVelocity);

    /// Progress at the fraction `t` (0 to 1) of an animation lasting
    /// `durationSeconds` (used by springs only). 0 at t <= 0 and 1 at t >= 1.
    double progress(double t, double durationSeconds = 1.0) const;

private:
    enum class Kind { Cubic, Spring };
    Kind kind_ = Kind::Cubic;
    double x1_ = 0, y1_ = 0, x2_ = 1, y2_ = 1;
    double damping_ = 1, velocity_ = 0;
};

}  // namespace plat
