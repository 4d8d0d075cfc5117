/*
 * Turns accelerometer samples into a shaking flag with hysteresis. Each sample passes through the
 * filter, and the length of its output is then compared with one of two thresholds, depending on
 * the current flag. Samples arrive only between start and stop.
 */
#include "CommonFramework/Camera/QZVAccelerometerManager.h"

#include <cmath>

// Passing the period as the time constant too gives a filter constant of p / (p + p) = 0.5,
// whatever the period.
QZVAccelerometerManager::QZVAccelerometerManager(double samplePeriod)
    : accelerationFilter_(std::make_shared<QZVHighpassFilter>(samplePeriod, samplePeriod)) {
    plat::Accelerometer::shared().setUpdateInterval(samplePeriod);
}

QZVAccelerometerManager::~QZVAccelerometerManager() { plat::Accelerometer::shared().clearDelegate(this); }

void QZVAccelerometerManager::start() {
    if (started_) return;
    plat::Accelerometer::shared().setDelegate(weak_from_this());
    shaking_.store(false);
    started_ = true;
}

void QZVAccelerometerManager::stop() {
    if (!started_) return;
    plat::Accelerometer::shared().clearDelegate(this);
    shaking_.store(false);
    started_ = false;
}

void QZVAccelerometerManager::accelerometerDidAccelerate(plat::Accelerometer&, const plat::Acceleration& acceleration) {
    if (!accelerationFilter_) return;
    accelerationFilter_->addAcceleration(acceleration);
    // With the default thresholds, 0.04 starts shaking, 0.02 then changes nothing, and 0.01 ends
    // it. The flag is stored before the callback, so a listener reading shaking() sees the new
    // state.
    if (isDeviceMoved()) {
        shaking_.store(true);
        if (auto listener = delegate()) listener->accelerometerDidStartShaking(*this);
    } else if (isDeviceStopped()) {
        shaking_.store(false);
        if (auto listener = delegate()) listener->accelerometerDidStopShaking(*this);
    }
    lastX_ = accelerationFilter_->x();
    lastY_ = accelerationFilter_->y();
    lastZ_ = accelerationFilter_->z();
}

bool QZVAccelerometerManager::isDeviceMoved() const {
    return !shaking_.load() && getAbsoluteAcceleration() > moveThreshold_;
}

bool QZVAccelerometerManager::isDeviceStopped() const {
    return shaking_.load() && !(getAbsoluteAcceleration() >= stopThreshold_);
}

double QZVAccelerometerManager::getAbsoluteAcceleration() const {
    if (!accelerationFilter_) return 0;
    double x = accelerationFilter_->x(), y = accelerationFilter_->y(), z = accelerationFilter_->z();
    return std::sqrt(x * x + y * y + z * z);
}
