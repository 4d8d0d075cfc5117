/*
 * Checks the text that the logging functions produce and the stack-based timing helpers. A log
 * call goes either to an installed sink or to standard error, so the tests compare exact bytes on
 * the streams in one case and the collected calls in the other. Sink, debug switch and timer stack
 * are shared by the whole process, so a test that changes one puts it back for those that follow.
 */
#include "core/runtime/Log.h"
#include "core/runtime/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// One sink call, with its texts copied because the sink is handed references.
struct Line {
    int level;
    std::string header;
    std::string message;
};

class LogTest : public ::testing::Test {
protected:
    // The installed sink captures this fixture, so it must be gone before the fixture is
    // destroyed; otherwise a later log call would write into a dead object.
    void TearDown() override { qzx::setLogSink(nullptr); }

    std::vector<Line> lines_;
    void installCollector() {
        qzx::setLogSink([this](int level, const std::string& header, const std::string& message) {
            lines_.push_back({level, header, message});
        });
    }
};

// Runs `body` and answers what it wrote to standard output and to standard error.
template <typename Body>
std::pair<std::string, std::string> printedBy(Body body) {
    // GoogleTest allows one capture per stream at a time, so `body` must not start its own.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    body();
    std::string err = testing::internal::GetCapturedStderr();
    return {testing::internal::GetCapturedStdout(), err};
}

TEST_F(LogTest, LineWithoutSinkIsByteExactOnStandardError) {
    const auto [out, err] = printedBy([] { qzx::log(4, "func", "line", 233, "%s: %s", "a", "b"); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "[E] func [line::233] a: b\n");
}

TEST_F(LogTest, DebugLinesAreWrittenOnlyInDebugBuildsOrWhenSwitchedOn) {
#ifdef KELVATRI_DEBUG_LOGGING
    EXPECT_TRUE(qzx::debugLogging());
#else
    EXPECT_FALSE(qzx::debugLogging());
#endif
    // The fixture resets just the sink, so this test restores the debug switch itself.
    const bool before = qzx::debugLogging();
    qzx::setDebugLogging(false);
    installCollector();
    auto [out, err] = printedBy([] {
        qzx::log(qzx::kLogDebug, "f", "g", 1, "debug");
        qzx::log(qzx::kLogWarning, "f", "g", 2, "warning");
    });
    ASSERT_EQ(lines_.size(), 1u);  // neither the sink nor a stream hears the debug line
    EXPECT_EQ(lines_[0].header, "[W] f [g::2]");
    qzx::setLogSink(nullptr);
    std::tie(out, err) = printedBy([] {
        qzx::log(qzx::kLogDebug, "f", "g", 1, "debug");
        // Verbose is numbered below debug yet still prints with debug off: the switch silences one
        // level and is no threshold.
        qzx::log(qzx::kLogVerbose, "f", "g", 3, "verbose");
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "[V] f [g::3] verbose\n");

    qzx::setDebugLogging(true);
    std::tie(out, err) = printedBy([] { qzx::log(qzx::kLogDebug, "f", "g", 1, "debug"); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "[D] f [g::1] debug\n");
    qzx::setDebugLogging(before);
}

TEST_F(LogTest, LevelNames) {
    const char* expected[] = {"V", "D", "I", "W", "E", "WTF", "T", "TT"};
    for (int level = 0; level < 8; ++level) EXPECT_STREQ(qzx::logLevelName(level), expected[level]);
    // Out-of-range levels yield an empty string, not null, and their lines are still written, with
    // empty brackets.
    EXPECT_STREQ(qzx::logLevelName(8), "");
    EXPECT_STREQ(qzx::logLevelName(-1), "");

    const auto [out, err] = printedBy([] {
        qzx::log(8, "f", "g", 1, "x");
        qzx::log(-1, "f", "g", 1, "y");
    });
    EXPECT_EQ(err, "[] f [g::1] x\n[] f [g::1] y\n");
}

TEST_F(LogTest, SinkReceivesHeaderAndMessageAndNothingIsPrinted) {
    installCollector();
    const auto [out, err] = printedBy([] {
        qzx::log(4, "func", "line", 233, "%s: %s", "a", "b");
        qzx::log(-1, "f", "g", 2, "z");
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[0].level, 4);
    EXPECT_EQ(lines_[0].header, "[E] func [line::233]");
    EXPECT_EQ(lines_[0].message, "a: b");
    EXPECT_EQ(lines_[1].header, "[] f [g::2]");
}

TEST_F(LogTest, LongHeaderIsCutTo4095Characters) {
    installCollector();
    // "[I] " takes 4 characters, so 4091 of the 5000 letters fit and the closing "[line::1]" is
    // lost, while the line itself is still delivered.
    std::string function(5000, 'f');
    qzx::log(2, function.c_str(), "line", 1, "m");
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0].header.size(), 4095u);
    EXPECT_EQ(lines_[0].header.substr(0, 5), "[I] f");
}

TEST_F(LogTest, RawLine) {
    // On the stream a raw line carries neither header nor added newline; the one seen here comes
    // from the format.
    const auto [out, err] = printedBy([] { qzx::logRaw(70, "%d;\n", 5); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "5;\n");

    installCollector();
    // A sink needs a level and a header, so a raw line arrives as verbose, with 70 as its line
    // number.
    qzx::logRaw(70, "%d;\n", 5);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0].level, 0);
    EXPECT_EQ(lines_[0].header, "[V] func [line::70]");
    EXPECT_EQ(lines_[0].message, "5;\n");
}

TEST_F(LogTest, EmptySinkReturnsToStandardError) {
    installCollector();
    qzx::setLogSink(nullptr);
    EXPECT_FALSE(qzx::hasLogSink());
    const auto [out, err] = printedBy([] { qzx::log(3, "a", "b", 3, "back"); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "[W] a [b::3] back\n");
    EXPECT_TRUE(lines_.empty());
}

TEST(FatalPathDeathTest, TerminateAfterFatalEndsTheProcess) {
    // The call runs in a child process, whose standard error must match the text.
    EXPECT_DEATH(qzx::terminateAfterFatal(), "Fatal failure! Please compile in debug mode for more information!");
}

TEST(TimerStackTest, NestedPushesAndFullStack) {
    // Counts from the current depth, since the stack may already hold entries.
    const int before = qzx::TimerStack::size();
    for (int i = 0; i < qzx::TimerStack::kCapacity - before; ++i) qzx::TimerStack::push();
    EXPECT_EQ(qzx::TimerStack::size(), qzx::TimerStack::kCapacity);

    testing::internal::CaptureStderr();
    qzx::TimerStack::push();  // refused, logged
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("timer stack is full"), std::string::npos);
    EXPECT_EQ(qzx::TimerStack::size(), qzx::TimerStack::kCapacity);

    while (qzx::TimerStack::size() > before) qzx::TimerStack::pop();
}

TEST(TimerStackTest, PopMeasuresMilliseconds) {
    // Fixed time points test the unit conversion without a clock: 1500 ns are 0.0015 ms.
    const qzx::SteadyTimePoint t0{std::chrono::seconds(100)};
    EXPECT_FLOAT_EQ(qzx::elapsedMilliseconds(t0, t0 + std::chrono::microseconds(5000)), 5.0f);
    EXPECT_FLOAT_EQ(qzx::elapsedMilliseconds(t0, t0 + std::chrono::nanoseconds(1500)), 0.0015f);

    // Nested measurements: the inner pop leaves the outer start readable.
    const qzx::SteadyTimePoint outer = qzx::TimerStack::push();
    qzx::TimerStack::push();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A sleep may overrun, so there is just a lower bound, slightly under 5 to absorb rounding.
    EXPECT_GE(qzx::TimerStack::pop(), 4.99f);
    EXPECT_EQ(qzx::TimerStack::peek(), outer);
    // The outer span contains the inner one, so the same sleep counts for it too.
    EXPECT_GE(qzx::TimerStack::pop(), 4.99f);

    qzx::ElapsedTimer timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(timer.elapsedMs(), 4.99f);
}

}  // namespace
