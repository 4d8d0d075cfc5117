/*
 * Plays a list of samples to one weakly held delegate as a chain of timed steps: scheduleNext asks
 * the clock for a wake, the wake posts a task to the queue, and the task delivers one sample and
 * calls scheduleNext again. The state of a run sits in a shared object whose flag ends the chain
 * when a newer replay or a cancel sets it. One mutex guards the delegate, the interval and the
 * current run, and it is released before the delegate is called.
 */
#include "platform/capture/Accelerometer.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Queue.h"

namespace plat {

// The position and timing of one run. A queued task holds it strongly, but a clock wake only
// weakly, so a dropped run is not kept alive by its pending wake.
struct Accelerometer::Replay {
    std::vector<Acceleration> samples;
    size_t next = 0;
    Queue* queue = nullptr;
    Clock* clock = nullptr;
    Clock::TimePoint due;
    std::atomic<bool> cancelled{false};
};

Accelerometer& Accelerometer::shared() {
    // Never deleted, because wakes and queued tasks capture `this`.
    static Accelerometer* accelerometer = new Accelerometer();
    return *accelerometer;
}

void Accelerometer::setDelegate(std::weak_ptr<AccelerometerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The plain address is kept because a delegate in its destructor can no longer be locked
    // through the weak pointer, yet clearDelegate must still recognise it.
    delegateIdentity_ = delegate.lock().get();
    delegate_ = std::move(delegate);
}

std::shared_ptr<AccelerometerDelegate> Accelerometer::delegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delegate_.lock();
}

void Accelerometer::clearDelegate(const AccelerometerDelegate* delegate) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (delegateIdentity_ != delegate) return;
    delegate_.reset();
    delegateIdentity_ = nullptr;
}

void Accelerometer::setUpdateInterval(double seconds) {
    // Written as a negated test so that NaN is refused too.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    interval_ = seconds;
}

double Accelerometer::updateInterval() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return interval_;
}

void Accelerometer::deliver(const Acceleration& acceleration) {
    if (auto listener = delegate()) listener->accelerometerDidAccelerate(*this, acceleration);
}

void Accelerometer::replay(std::vector<Acceleration> samples, Queue* queue, Clock& clock) {
    auto replay = std::make_shared<Replay>();
    replay->samples = std::move(samples);
    replay->queue = queue ? queue : &MainQueue::shared();
    replay->clock = &clock;
    replay->due = clock.now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Dropping the pointer alone would not stop a queued task that holds its own reference to
        // the old run.
        if (replay_) replay_->cancelled.store(true);
        replay_ = replay;
    }
    scheduleNext(replay);
}

void Accelerometer::cancelReplay() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (replay_) replay_->cancelled.store(true);
    replay_.reset();
}

size_t Accelerometer::pendingReplaySamples() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return replay_ && !replay_->cancelled.load() ? replay_->samples.size() - replay_->next : 0;
}

void Accelerometer::scheduleNext(const std::shared_ptr<Replay>& replay) {
    if (replay->cancelled.load() || replay->next >= replay->samples.size()) return;
    // Counts on from the previous due time, not from now, so late deliveries do not add up: at 0.1
    // s the samples fall due 0.1, 0.2 and 0.3 s after the start. A changed interval applies from
    // the next sample scheduled.
    replay->due += std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(updateInterval()));
    std::weak_ptr<Replay> weak = replay;
    replay->clock->wakeAt(replay->due, [this, weak] {
        auto replay = weak.lock();
        if (!replay || replay->cancelled.load()) return;
        replay->queue->async([this, replay] {
            // Tested again because a cancel may arrive between the wake and this task.
            if (replay->cancelled.load()) return;
            Acceleration sample;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                sample = replay->samples[replay->next++];
            }
            deliver(sample);
            // Scheduled only after the delegate returns, so a delegate that cancels the replay
            // during its call ends the chain here.
            scheduleNext(replay);
        });
    });
}

bool Accelerometer::loadSamples(const std::string& path, std::vector<Acceleration>& samples, Error* error) {
    auto fail = [&](const std::string& reason) {
        if (error) *error = Error{"Accelerometer", 1, path + ": " + reason};
        return false;
    };
    std::ifstream in(path);
    if (!in) return fail("cannot be read");
    // Collected apart, so a failure leaves the caller's `samples` unchanged.
    std::vector<Acceleration> read;
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        for (char& c : line)
            if (c == ',') c = ' ';
        std::istringstream fields(line);
        Acceleration sample;
        std::string extra;
        if (!(fields >> sample.x >> sample.y >> sample.z) || (fields >> extra) || !std::isfinite(sample.x) ||
            !std::isfinite(sample.y) || !std::isfinite(sample.z))
            return fail("line " + std::to_string(number) + " is not a sample \"x y z\"");
        if (read.size() >= kMaxSamples) return fail("more than " + std::to_string(kMaxSamples) + " samples");
        read.push_back(sample);
    }
    samples = std::move(read);
    return true;
}

}  // namespace plat
