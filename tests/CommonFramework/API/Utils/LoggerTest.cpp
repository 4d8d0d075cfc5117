// The logger bridge between the library's log lines and the application, and
// the scanning region of a rectangle drawn in a view.

#include "CommonFramework/API/Utils/QZVLogger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "CommonFramework/API/Runner/QZVScanningRegion.h"
#include "core/runtime/Log.h"

namespace {

// Copies of one received line. The callback hands over bare char pointers, so the strings are
// stored to be read after it has returned.
struct Line {
    int level;
    std::string header;
    std::string message;
};

// A delegate that keeps what it is told. The mutex covers lines_ in both methods, and lines()
// returns a copy, so a test can go through the result without holding the lock.
class RecordingDelegate : public QZVLoggerDelegate {
public:
    explicit RecordingDelegate(bool takesLines = true) : takesLines_(takesLines) {}
    // The bit mask tells the logger which callbacks this delegate wants. Zero declares that it
    // takes no log lines, even though log() is implemented.
    unsigned respondsTo() const override { return takesLines_ ? unsigned(kQZVRespondsToLog) : 0u; }
    void log(int level, const char* header, const char* message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back({level, header, message});
    }
    std::vector<Line> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    bool takesLines_;
    std::mutex mutex_;
    std::vector<Line> lines_;
};

// The shared logger's delegate and the library's log sink both outlive a test. Both are cleared
// afterwards so that no later line reaches a delegate of an earlier test.
class LoggerTest : public testing::Test {
protected:
    void TearDown() override {
        QZVLogger::sharedInstance()->setDelegate(nullptr);
        qzx::setLogSink(nullptr);
    }
};

TEST_F(LoggerTest, LinesReachTheDelegateWithThePublicLevelAndTheHeader) {
    auto delegate = std::make_shared<RecordingDelegate>();
    QZVLogger::sharedInstance()->setDelegate(delegate);

    // The debug switch is global too, so its old value is kept and put back once the lines are
    // logged.
    const bool debugLines = qzx::debugLogging();
    qzx::setDebugLogging(true);  // the debug level too
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    qzx::log(qzx::kLogError, "func", "line", 42, "Failed to read %s (%d)", "model", 7);
    // Ten lines, one for each level from 0 to 9, follow the error line above, which makes the 11
    // expected below.
    for (int level = 0; level <= 9; ++level) qzx::log(level, "f", "file", level, "level %d", level);
    // While a sink takes the lines, nothing may be printed as well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    qzx::setDebugLogging(debugLines);

    const std::vector<Line> lines = delegate->lines();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0].level, QZVLogLevelError);
    EXPECT_EQ(lines[0].header, "[E] func [line::42]");
    EXPECT_EQ(lines[0].message, "Failed to read model (7)");
    // The index is the library's level and the value the public one. Levels 0 to 3 run in the
    // opposite direction, 4 to 1; levels 6 and 7 come out as 4 again, and 4, 5, 8 and 9 as 0.
    const int expected[] = {4, 3, 2, 1, 0, 0, 4, 4, 0, 0};
    for (int level = 0; level <= 9; ++level) {
        EXPECT_EQ(lines[1 + level].level, expected[level]) << level;
        EXPECT_EQ(lines[1 + level].message, "level " + std::to_string(level));
    }
    // Index 9 holds level 8, since the error line takes index 0.
    EXPECT_EQ(lines[9].header, "[] f [file::8]");  // no name above level 7
}

TEST_F(LoggerTest, ADelegateThatTakesNoLinesLeavesLoggingAsItWas) {
    // A mask of zero must not install the sink. If it did, the warning below would vanish instead
    // of being printed to stderr.
    QZVLogger::sharedInstance()->setDelegate(std::make_shared<RecordingDelegate>(false));
    EXPECT_FALSE(qzx::hasLogSink());
    testing::internal::CaptureStderr();
    qzx::log(qzx::kLogWarning, "func", "line", 3, "still printed");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[W] func [line::3] still printed\n");

    // With the sink installed, a later delegate is found by the same sink;
    // one that takes no lines receives nothing but keeps the sink in place.
    auto first = std::make_shared<RecordingDelegate>();
    QZVLogger::sharedInstance()->setDelegate(first);
    auto silent = std::make_shared<RecordingDelegate>(false);
    QZVLogger::sharedInstance()->setDelegate(silent);
    testing::internal::CaptureStderr();
    qzx::log(qzx::kLogError, "func", "line", 4, "dropped");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The first delegate was replaced before the line was logged, so it hears nothing either.
    EXPECT_TRUE(first->lines().empty());
    EXPECT_TRUE(silent->lines().empty());
}

TEST_F(LoggerTest, DisabledLoggingPrintsNothing) {
    // Disabling must silence both ways of logging: log(), which builds a header, and logRaw(),
    // which does not.
    QZVLogger::sharedInstance()->disableKelvatriLogging();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    qzx::log(qzx::kLogError, "func", "line", 1, "nobody hears this");
    qzx::logRaw(2, "nor %s", "this");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A delegate set afterwards hears the lines.
    auto delegate = std::make_shared<RecordingDelegate>();
    QZVLogger::sharedInstance()->setDelegate(delegate);
    qzx::log(qzx::kLogInfo, "func", "line", 5, "heard");
    // Exactly one line arrives, so the two logged while disabled were dropped and not kept for a
    // later delegate.
    ASSERT_EQ(delegate->lines().size(), 1u);
    EXPECT_EQ(delegate->lines()[0].level, QZVLogLevelInfo);
}

// Offsets and sizes are divided by the size of the bounds. In the first case x is 50 / 400 =
// 0.125, y is 100 / 800 = 0.125, the width 200 / 400 = 0.5 and the height 100 / 800 = 0.125.
TEST(QZVScanningRegion, FractionsOfTheBounds) {
    struct Case {
        cv::Rect2d frame, bounds, region;
    };
    const Case cases[] = {
        {{50, 100, 200, 100}, {0, 0, 400, 800}, {0.125, 0.125, 0.5, 0.125}},
        // Origins count from the bounds' own origin.
        {{150, 300, 200, 100}, {100, 200, 400, 800}, {0.125, 0.125, 0.5, 0.125}},
        {{0, 0, 400, 800}, {0, 0, 400, 800}, {0, 0, 1, 1}},
        // A rectangle of negative size is taken by its extent.
        {{250, 200, -200, -100}, {0, 0, 400, 800}, {0.125, 0.125, 0.5, 0.125}},
        // Bounds without area give the zero rectangle.
        {{50, 100, 200, 100}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{50, 100, 200, 100}, {10, 10, 400, 0}, {0, 0, 0, 0}},
        {{50, 100, 200, 100}, {0, 0, NAN, 800}, {0, 0, 0, 0}},
    };
    // The index goes into each message because the cases have no names. A NaN in the result would
    // fail these comparisons, as NaN equals nothing, so the case with a NaN width does check for
    // real zeros.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const cv::Rect2d r = QZVscanningRegionForFrameInBounds(c.frame, c.bounds);
        EXPECT_DOUBLE_EQ(r.x, c.region.x) << "case " << i;
        EXPECT_DOUBLE_EQ(r.y, c.region.y) << "case " << i;
        EXPECT_DOUBLE_EQ(r.width, c.region.width) << "case " << i;
        EXPECT_DOUBLE_EQ(r.height, c.region.height) << "case " << i;
    }
}

}  // namespace
