#pragma once
// The motion source: one shared accelerometer with a single delegate that
// hears every sample, one at a time. Samples (in multiples of standard
// gravity) come from a replay, from a list in memory or a text file, at the
// update interval on a queue (the main queue unless given), timed by a clock;
// a test can also deliver one sample directly.
//
// A sample file holds one sample per line, "x y z" separated by blanks or
// commas; blank lines and lines starting with '#' are skipped.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/foundation/Error.h"

namespace plat {

class Queue;
class Accelerometer;

struct Acceleration {
    double x = 0;
    double y = 0;
    double z = 0;
};

class AccelerometerDelegate {
public:
    virtual ~AccelerometerDelegate() = default;
    virtual void accelerometerDidAccelerate(Accelerometer& accelerometer, const Acceleration& acceleration) = 0;
};

class Accelerometer {
public:
    /// Largest number of samples a file may hold.
    static constexpr size_t kMaxSamples = 1 << 20;

    static Accelerometer& shared();

    /// Held weakly; a null delegate hears nothing.
    void setDelegate(std::weak_ptr<AccelerometerDelegate> delegate);
    std::shared_ptr<AccelerometerDelegate> delegate() const;
    /// Clears the delegate only when it is `delegate` (a dying delegate
    /// clears itself without touching a successor).
    void clearDelegate(const AccelerometerDelegate* delegate);

    /// Seconds between samples of a replay; values that are not positive
    /// and finite are ignored.
    void setUpdateInterval(double seconds);
    double updateInterval() const;

    /// Hands one sample to the delegate on the calling thread.
    void deliver(const Acceleration& acceleration);

    /// Replays `samples`, the first one interval from now, on `queue` (the
    /// main queue when null), timed by `clock`, which must outlive the
    /// replay. A new replay or cancelReplay ends the one before.
    void replay(std::vector<Acceleration> samples, Queue* queue = nullptr, Clock& clock = Clock::steady());
    void cancelReplay();
    /// Samples of the current replay not yet delivered.
    size_t pendingReplaySamples() const;

    /// Reads a sample file; false with the reason in `error` (file name,
    /// line) for an unreadable file, a malformed or non-finite line, or too
    /// many samples.
    static bool loadSamples(const std::string& path, std::vector<Acceleration>& samples, Error* error = nullptr);

private:
    Accelerometer() = default;
    struct Replay;
    void scheduleNext(const std::shared_ptr<Replay>& replay);

    mutable std::mutex mutex_;
    std::weak_ptr<AccelerometerDelegate> delegate_;
    const AccelerometerDelegate* delegateIdentity_ = nullptr;
    double interval_ = 0.1;
    std::shared_ptr<Replay> replay_;
};

}  // namespace plat
