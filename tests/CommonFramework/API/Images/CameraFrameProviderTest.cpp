// The one-slot best-frame holder. Every frame is made over its own pixel
// buffer, whose lock count tells whether the frame is still alive.

#include "CommonFramework/API/Images/QZVCameraFrameProvider.h"

#include <gtest/gtest.h>

#include "tests/CommonFramework/API/ApiTestImages.h"
#include "CommonFramework/API/Images/QZVCameraFrameFactory.h"

namespace {

struct TrackedFrame {
    std::unique_ptr<IosCameraFrame> frame;
    plat::PixelBufferRef buffer;
    IosCameraFrame* raw = nullptr;
    bool alive() const { return buffer->lockCount() == 1; }
};

class CameraFrameProviderTest : public testing::Test {
protected:
    // A frame with the given score (negative: none yet), with or without the
    // factory's estimator.
    TrackedFrame make(double score, bool estimator) {
        TrackedFrame t;
        t.buffer = apitest::makeBgraBuffer(scene_);
        t.frame = factory_.allocFrame(t.buffer, {0, 0, 1, 1}, estimator, 0, nullptr);
        t.frame->setQuality(score);
        t.raw = t.frame.get();
        return t;
    }

    const cv::Mat scene_ = apitest::renderScene({160, 120});
    QZVCameraFrameFactory factory_;
    QZVCameraFrameProvider provider_;
};

TEST_F(CameraFrameProviderTest, ReplacementRules) {
    struct Case {
        const char* name;
        double heldScore;
        double newScore;
        bool estimation;
        bool force;
        bool newWins;
    };
    const Case cases[] = {
        {"estimation off: newer wins", -1, -1, false, false, true},
        {"equal score wins", 40, 40, true, false, true},
        {"higher score wins", 40, 41, true, false, true},
        {"lower score loses", 40, 39, true, false, false},
        {"force replaces a better frame", 80, 10, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider_.reset();
        TrackedFrame held = make(c.heldScore, c.estimation);
        TrackedFrame incoming = make(c.newScore, c.estimation);
        ASSERT_TRUE(provider_.attachCurrentFrame(std::move(held.frame)));
        EXPECT_EQ(provider_.attachCurrentFrame(std::move(incoming.frame), c.force), c.newWins);
        EXPECT_EQ(provider_.peekBestFrame(), c.newWins ? incoming.raw : held.raw);
        // The frame that lost is destroyed at once.
        EXPECT_EQ(held.alive(), !c.newWins);
        EXPECT_EQ(incoming.alive(), c.newWins);
    }
}

TEST_F(CameraFrameProviderTest, MissingScoresAreEstimatedOnlyWhenFramesCompete) {
    const cv::Mat sharp = apitest::renderScene({640, 480});
    cv::Mat blurred;
    cv::GaussianBlur(sharp, blurred, {0, 0}, 6);
    auto sharpFrame = factory_.allocFrame(sharp, {0, 0, 1, 1}, true, 0, nullptr);
    auto blurredFrame = factory_.allocFrame(blurred, {0, 0, 1, 1}, true, 0, nullptr);
    IosCameraFrame* sharpRaw = sharpFrame.get();

    ASSERT_TRUE(provider_.attachCurrentFrame(std::move(sharpFrame)));
    EXPECT_LT(sharpRaw->quality(), 0);
    EXPECT_FALSE(provider_.attachCurrentFrame(std::move(blurredFrame)));
    EXPECT_GE(sharpRaw->quality(), 0);
    EXPECT_EQ(provider_.peekBestFrame(), sharpRaw);

    // force takes no score.
    TrackedFrame forced = make(-1, true);
    EXPECT_TRUE(provider_.attachCurrentFrame(std::move(forced.frame), true));
    EXPECT_LT(forced.raw->quality(), 0);
}

TEST_F(CameraFrameProviderTest, DetachAndReset) {
    EXPECT_EQ(provider_.detachBestFrame(), nullptr);
    provider_.reset();
    EXPECT_FALSE(provider_.hasBestFrame());
    EXPECT_FALSE(provider_.attachCurrentFrame(nullptr));

    TrackedFrame t = make(-1, false);
    provider_.attachCurrentFrame(std::move(t.frame));
    EXPECT_TRUE(provider_.hasBestFrame());
    auto detached = provider_.detachBestFrame();
    EXPECT_EQ(detached.get(), t.raw);
    EXPECT_FALSE(provider_.hasBestFrame());
    EXPECT_TRUE(t.alive());

    provider_.attachCurrentFrame(std::move(detached));
    provider_.reset();
    EXPECT_FALSE(t.alive());
}

}  // namespace
