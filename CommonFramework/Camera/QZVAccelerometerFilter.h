#pragma once
// Accelerometer filters. The base filter passes samples through; the
// high-pass filter removes the slowly changing part (gravity) and keeps what
// the hand adds, optionally weighting new samples less while the magnitude
// barely changes.

#include "platform/capture/Accelerometer.h"

class QZVAccelerometerFilter {
public:
    virtual ~QZVAccelerometerFilter() = default;

    /// The base filter copies the sample into x, y, z.
    virtual void addAcceleration(const plat::Acceleration& acceleration);

    bool isAdaptive() const { return adaptive_; }
    void setAdaptive(bool adaptive) { adaptive_ = adaptive; }
    double x() const { return x_; }
    double y() const { return y_; }
    double z() const { return z_; }
    void setX(double value) { x_ = value; }
    void setY(double value) { y_ = value; }
    void setZ(double value) { z_ = value; }

protected:
    bool adaptive_ = false;
    double x_ = 0;
    double y_ = 0;
    double z_ = 0;
};

class QZVHighpassFilter : public QZVAccelerometerFilter {
public:
    /// filterConstant = samplePeriod / (tau + samplePeriod); not adaptive.
    QZVHighpassFilter(double samplePeriod, double tau);

    /// gravity = gravity (1 - a) + sample a per axis, output = sample - gravity.
    /// Adaptive: a is scaled by d + (1 - d) / 3 with d = |change of magnitude|
    /// x 50 - 1 clamped to [0, 1].
    void addAcceleration(const plat::Acceleration& acceleration) override;

    double filterConstant() const { return filterConstant_; }
    void setFilterConstant(double value) { filterConstant_ = value; }
    double gravityX() const { return gravityX_; }
    double gravityY() const { return gravityY_; }
    double gravityZ() const { return gravityZ_; }
    void setGravityX(double value) { gravityX_ = value; }
    void setGravityY(double value) { gravityY_ = value; }
    void setGravityZ(double value) { gravityZ_ = value; }
    /// Stored for callers; the filter never writes them.
    double lastX() const { return lastX_; }
    double lastY() const { return lastY_; }
    double lastZ() const { return lastZ_; }
    void setLastX(double value) { lastX_ = value; }
    void setLastY(double value) { lastY_ = value; }
    void setLastZ(double value) { lastZ_ = value; }

private:
    double filterConstant_;
    double gravityX_ = 0, gravityY_ = 0, gravityZ_ = 0;
    double lastX_ = 0, lastY_ = 0, lastZ_ = 0;
};
