/*
 * Checks two jobs of the accelerometer: loading samples from a text file and replaying samples to
 * a delegate. The loading test writes small files to a temporary folder and reads them back. The
 * replay test runs on a manual clock, so a sample falls due by an explicit advance and reaches the
 * listener when the main queue is drained.
 */
#include "platform/capture/Accelerometer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "tests/platform/CaptureTestSources.h"

namespace {

using namespace std::chrono_literals;

class Listener : public plat::AccelerometerDelegate {
public:
    void accelerometerDidAccelerate(plat::Accelerometer&, const plat::Acceleration& a) override { seen.push_back(a.x); }
    std::vector<double> seen;
};

TEST(AccelerometerTest, SampleFilesAreReadLineByLineAndBadLinesNamed) {
    const std::string folder = capture_test::makeTempFolder();
    {
        // Four lines but two samples: the comment and the blank line are skipped, and commas
        // separate values as well as spaces do.
        std::ofstream(folder + "/good.txt") << "# x y z\n0.1 0.2 -1\n\n0.3,0.4,-0.9\n";
        // Many number parsers accept "nan", but the loader has to refuse it. Its message counts
        // lines from 1.
        std::ofstream(folder + "/bad.txt") << "0.1 0.2 -1\n0.1 nan -1\n";
        std::ofstream(folder + "/short.txt") << "0.1 0.2\n";
    }
    std::vector<plat::Acceleration> samples;
    ASSERT_TRUE(plat::Accelerometer::loadSamples(folder + "/good.txt", samples));
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_DOUBLE_EQ(samples[1].y, 0.4);
    EXPECT_DOUBLE_EQ(samples[1].z, -0.9);

    plat::Error error;
    EXPECT_FALSE(plat::Accelerometer::loadSamples(folder + "/bad.txt", samples, &error));
    EXPECT_NE(error.message.find("bad.txt: line 2"), std::string::npos) << error.message;
    EXPECT_EQ(samples.size(), 2u);  // unchanged on failure
    EXPECT_FALSE(plat::Accelerometer::loadSamples(folder + "/short.txt", samples, &error));
    EXPECT_FALSE(plat::Accelerometer::loadSamples(folder + "/missing.txt", samples, &error));
    EXPECT_NE(error.message.find("missing.txt"), std::string::npos);
}

TEST(AccelerometerTest, ReplayDeliversOneSampleEachIntervalOnTheMainQueue) {
    plat::ManualClock clock;
    auto& accelerometer = plat::Accelerometer::shared();
    auto listener = std::make_shared<Listener>();
    accelerometer.setDelegate(listener);
    accelerometer.setUpdateInterval(0.1);
    accelerometer.replay({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, nullptr, clock);

    // With a 0.1 s interval the first sample is due at 100 ms, not at once, so at 99 ms the
    // listener is still empty.
    clock.advance(99ms);
    plat::MainQueue::drain();
    EXPECT_TRUE(listener->seen.empty());
    clock.advance(1ms);
    plat::MainQueue::drain();
    // The braces make a list holding the value 1.0, not a vector of size 1.
    EXPECT_EQ(listener->seen, std::vector<double>{1});
    clock.advance(100ms);
    plat::MainQueue::drain();
    clock.advance(100ms);
    plat::MainQueue::drain();
    EXPECT_EQ(listener->seen, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(accelerometer.pendingReplaySamples(), 0u);

    accelerometer.clearDelegate(nullptr);  // not the delegate: kept
    EXPECT_EQ(accelerometer.delegate(), listener);
    accelerometer.clearDelegate(listener.get());
    EXPECT_EQ(accelerometer.delegate(), nullptr);
}

}  // namespace
