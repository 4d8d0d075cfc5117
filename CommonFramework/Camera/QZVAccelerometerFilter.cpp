/*
 * Keeps a running gravity estimate per axis and outputs each sample minus that estimate, while the
 * base filter only copies samples.
 */
#include "CommonFramework/Camera/QZVAccelerometerFilter.h"

#include <algorithm>
#include <cmath>

void QZVAccelerometerFilter::addAcceleration(const plat::Acceleration& a) {
    x_ = a.x;
    y_ = a.y;
    z_ = a.z;
}

QZVHighpassFilter::QZVHighpassFilter(double samplePeriod, double tau)
    : filterConstant_(samplePeriod / (tau + samplePeriod)) {}

void QZVHighpassFilter::addAcceleration(const plat::Acceleration& a) {
    double alpha = filterConstant_;
    if (adaptive_) {
        // The factor is 0 for a difference up to 0.02 and 1 from 0.04. At 0.03 it is 0.5, so alpha
        // shrinks to two thirds.
        double d = std::fabs(std::sqrt(x_ * x_ + y_ * y_ + z_ * z_) - std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z)) *
                       50.0 -
                   1.0;
        d = std::clamp(d, 0.0, 1.0);
        alpha = alpha * (d + (1.0 - d) / 3.0);
    }
    gravityX_ = gravityX_ * (1.0 - alpha) + a.x * alpha;
    gravityY_ = gravityY_ * (1.0 - alpha) + a.y * alpha;
    gravityZ_ = gravityZ_ * (1.0 - alpha) + a.z * alpha;
    x_ = a.x - gravityX_;
    y_ = a.y - gravityY_;
    z_ = a.z - gravityZ_;
}
