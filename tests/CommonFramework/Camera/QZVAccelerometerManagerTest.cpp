/*
 * Feeds made-up accelerations to the filters and the shake detector and pins the sample at which
 * each event occurs. A sample goes from the shared plat::Accelerometer to the manager, through its
 * filter, and the magnitude that comes out is compared with two thresholds: above the upper one
 * the delegate hears a start, below the lower one a stop. The manager receives samples only
 * between start() and stop(). The accelerometer is one object for the whole process, so the tests
 * rely on a manager dropping out of it when destroyed.
 */
#include "CommonFramework/Camera/QZVAccelerometerManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/MainQueue.h"

namespace {

using namespace std::chrono_literals;

// Keeps the order of the callbacks, so that a repeated start or stop shows up as an extra entry.
class Events : public QZVAccelerometerDelegate {
public:
    void accelerometerDidStartShaking(QZVAccelerometerManager&) override { log.push_back("start"); }
    void accelerometerDidStopShaking(QZVAccelerometerManager&) override { log.push_back("stop"); }
    std::vector<std::string> log;
};

TEST(QZVAccelerometerFilter, HighPassStepsPinned) {
    // The constant is the first argument divided by the sum of both: 0.5 here, and 0.1 / 0.4 =
    // 0.25 for the second filter. Gravity moves towards the sample by that share and the output is
    // the sample minus gravity: gravity goes to -0.5 and then -0.75, leaving -0.5 and then -0.25.
    QZVHighpassFilter filter(1.0 / 12, 1.0 / 12);
    EXPECT_DOUBLE_EQ(filter.filterConstant(), 0.5);
    filter.addAcceleration({0, 0, -1});
    EXPECT_DOUBLE_EQ(filter.gravityZ(), -0.5);
    EXPECT_DOUBLE_EQ(filter.z(), -0.5);
    filter.addAcceleration({0, 0, -1});
    EXPECT_DOUBLE_EQ(filter.z(), -0.25);

    // Adaptive: a magnitude change of 0.03 keeps (0.5 + 0.5 / 3) of the constant.
    QZVHighpassFilter adaptive(0.1, 0.3);
    EXPECT_DOUBLE_EQ(adaptive.filterConstant(), 0.25);
    adaptive.setAdaptive(true);
    adaptive.addAcceleration({0, 0, -0.03});
    // Here alpha is 0.25 * 2/3, about 0.1667, so gravity becomes -0.005 and the output -0.025.
    const double alpha = 0.25 * (0.5 + 0.5 / 3);
    EXPECT_NEAR(adaptive.gravityZ(), -0.03 * alpha, 1e-15);
    EXPECT_NEAR(adaptive.z(), -0.03 + 0.03 * alpha, 1e-15);

    // The base filter passes samples through unchanged, which the threshold test below makes use
    // of.
    QZVAccelerometerFilter plain;
    plain.addAcceleration({0.1, 0.2, 0.3});
    EXPECT_DOUBLE_EQ(plain.y(), 0.2);
}

TEST(QZVAccelerometerManager, SteadyDeviceStartsAtTheFirstSampleAndStopsAtTheSeventh) {
    auto manager = std::make_shared<QZVAccelerometerManager>(1.0 / 12);
    auto events = std::make_shared<Events>();
    manager->setDelegate(events);
    manager->start();
    std::vector<size_t> transitions;
    for (size_t i = 1; i <= 10; ++i) {
        const size_t before = events->log.size();
        plat::Accelerometer::shared().deliver({0, 0, -1});
        // Counts samples from 1, so the entries are the numbers of the samples that caused an
        // event.
        if (events->log.size() != before) transitions.push_back(i);
    }
    // Outputs halve: 0.5 ... 0.015625 (sample 6, still at least 0.015), 0.0078125.
    EXPECT_EQ(events->log, (std::vector<std::string>{"start", "stop"}));
    EXPECT_EQ(transitions, (std::vector<size_t>{1, 7}));
    // Ten halvings of -1 leave -1/1024. The filter goes on working after the stop event.
    EXPECT_DOUBLE_EQ(manager->lastZ(), -1.0 / 1024);
}

// Shaking starts strictly above 0.035 and stops strictly below 0.015. Between the two the state
// stays as it is: 0.02 leaves a still device still and a shaken one shaken.
TEST(QZVAccelerometerManager, ThresholdsGiveHysteresis) {
    auto manager = std::make_shared<QZVAccelerometerManager>(0.1);
    manager->setAccelerationFilter(std::make_shared<QZVAccelerometerFilter>());  // magnitudes as given
    auto events = std::make_shared<Events>();
    manager->setDelegate(events);
    manager->start();
    auto feed = [&](double magnitude) { plat::Accelerometer::shared().deliver({magnitude, 0, 0}); };
    feed(0.035);  // not above the move threshold
    feed(0.02);
    EXPECT_TRUE(events->log.empty());
    feed(0.0351);
    EXPECT_TRUE(manager->shaking());
    feed(0.02);
    feed(0.015);  // not below the stop threshold
    // A strong sample during shaking must not report a second start.
    feed(0.5);
    EXPECT_EQ(events->log, std::vector<std::string>{"start"});
    feed(0.0149);
    EXPECT_FALSE(manager->shaking());
    EXPECT_EQ(events->log, (std::vector<std::string>{"start", "stop"}));
}

TEST(QZVAccelerometerManager, ReplayedShakeThenRestGivesOneStartAndOneStop) {
    plat::ManualClock clock;
    auto manager = std::make_shared<QZVAccelerometerManager>(1.0 / 12);
    auto events = std::make_shared<Events>();
    manager->setDelegate(events);
    manager->start();
    // start() passes the manager's interval on to the accelerometer.
    EXPECT_DOUBLE_EQ(plat::Accelerometer::shared().updateInterval(), 1.0 / 12);
    std::vector<plat::Acceleration> samples;
    for (int i = 0; i < 12; ++i) samples.push_back({i % 2 ? 0.3 : -0.3, 0.05, -1});
    for (int i = 0; i < 24; ++i) samples.push_back({0, 0, -1});
    plat::Accelerometer::shared().replay(samples, nullptr, clock);
    for (size_t i = 0; i < samples.size(); ++i) {
        // 84 ms is slightly more than 1/12 s, so after each of the 36 steps the next sample is
        // due. Draining the main queue lets it be delivered.
        clock.advance(84ms);
        plat::MainQueue::drain();
    }
    EXPECT_EQ(plat::Accelerometer::shared().pendingReplaySamples(), 0u);
    EXPECT_EQ(events->log, (std::vector<std::string>{"start", "stop"}));
    EXPECT_FALSE(manager->shaking());
}

TEST(QZVAccelerometerManager, StartAndStopActOnceAndStopIsSilent) {
    auto manager = std::make_shared<QZVAccelerometerManager>(1.0 / 12);
    auto events = std::make_shared<Events>();
    manager->setDelegate(events);
    manager->start();
    manager->start();
    EXPECT_TRUE(manager->started());
    plat::Accelerometer::shared().deliver({0, 0, -1});
    ASSERT_TRUE(manager->shaking());
    // Stopping clears the shaking state without telling the delegate, which is why the log below
    // still holds only the start.
    manager->stop();
    EXPECT_FALSE(manager->shaking());
    EXPECT_FALSE(manager->started());
    manager->stop();
    plat::Accelerometer::shared().deliver({0, 0, -1});  // no longer listening
    EXPECT_EQ(events->log, std::vector<std::string>{"start"});

    manager->start();
    EXPECT_EQ(plat::Accelerometer::shared().delegate(), manager);
    // The accelerometer does not keep the manager alive. Once its last owner lets go, the delegate
    // reads as null.
    manager.reset();
    EXPECT_EQ(plat::Accelerometer::shared().delegate(), nullptr);
}

}  // namespace
