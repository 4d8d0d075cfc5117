#pragma once
// Tells whether the device is being shaken: the shared accelerometer's
// samples go through a high-pass filter, and the size of what remains starts
// shaking above the move threshold and ends it only below the stop threshold.
// The delegate hears each start and each end once. Samples and callbacks
// come on the accelerometer's queue (the main queue); `shaking` may be read
// from any thread.

#include <atomic>
#include <memory>

#include "CommonFramework/Camera/QZVAccelerometerFilter.h"
#include "platform/capture/Accelerometer.h"

class QZVAccelerometerManager;

class QZVAccelerometerDelegate {
public:
    virtual ~QZVAccelerometerDelegate() = default;
    virtual void accelerometerDidStartShaking(QZVAccelerometerManager& manager) = 0;
    virtual void accelerometerDidStopShaking(QZVAccelerometerManager& manager) = 0;
};

class QZVAccelerometerManager : public plat::AccelerometerDelegate,
                                public std::enable_shared_from_this<QZVAccelerometerManager> {
public:
    static constexpr double kDefaultMoveThreshold = 0.035;
    static constexpr double kDefaultStopThreshold = 0.015;

    /// Sets the shared accelerometer's interval to `samplePeriod` and filters
    /// with a high-pass filter of that period and time constant.
    explicit QZVAccelerometerManager(double samplePeriod);
    /// Clears the shared accelerometer's delegate when it is this manager.
    ~QZVAccelerometerManager() override;

    /// Becomes the shared accelerometer's delegate (hold the manager in a
    /// shared_ptr); a second start does nothing.
    void start();
    /// Stops listening and clears `shaking` without telling the delegate.
    void stop();

    void accelerometerDidAccelerate(plat::Accelerometer& accelerometer, const plat::Acceleration& acceleration) override;

    bool isDeviceMoved() const;
    bool isDeviceStopped() const;
    /// Length of the filter's output.
    double getAbsoluteAcceleration() const;

    bool shaking() const { return shaking_.load(); }
    bool started() const { return started_; }
    void setStarted(bool started) { started_ = started; }
    double moveThreshold() const { return moveThreshold_; }
    void setMoveThreshold(double value) { moveThreshold_ = value; }
    double stopThreshold() const { return stopThreshold_; }
    void setStopThreshold(double value) { stopThreshold_ = value; }
    std::shared_ptr<QZVAccelerometerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QZVAccelerometerDelegate> delegate) { delegate_ = std::move(delegate); }
    double lastX() const { return lastX_; }
    double lastY() const { return lastY_; }
    double lastZ() const { return lastZ_; }
    void setLastX(double value) { lastX_ = value; }
    void setLastY(double value) { lastY_ = value; }
    void setLastZ(double value) { lastZ_ = value; }
    const std::shared_ptr<QZVAccelerometerFilter>& accelerationFilter() const { return accelerationFilter_; }
    void setAccelerationFilter(std::shared_ptr<QZVAccelerometerFilter> filter) { accelerationFilter_ = std::move(filter); }

private:
    std::atomic<bool> shaking_{false};
    bool started_ = false;
    double moveThreshold_ = kDefaultMoveThreshold;
    double stopThreshold_ = kDefaultStopThreshold;
    std::weak_ptr<QZVAccelerometerDelegate> delegate_;
    double lastX_ = 0, lastY_ = 0, lastZ_ = 0;
    std::shared_ptr<QZVAccelerometerFilter> accelerationFilter_;
};
