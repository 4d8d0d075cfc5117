/*
 * Checks which live frames FrameAcceptanceFilter lets through, given the scores of the frames
 * before them. A frame that passes its own quality gate is accepted and restarts the count. Any
 * other needs three counted frames before it, and a score above both 15 and 0.8 times their
 * average. Count and average live in the filter and change with each call to accept, so the order
 * of frames matters.
 */
#include "recognition/FrameAcceptanceFilter.h"

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "core/imaging/FrameQualityEstimator.h"
#include "core/imaging/MatCameraFrame.h"

namespace qzx {
namespace {

// Only a marker for makeFrame; it is never stored as a frame's quality.
constexpr double kGood = -100.0;  // marks a frame that passes its own quality gate
constexpr double kNoScore = -1.0;

// Ordinary frames are shaking live frames (the gate always fails them) with
// a stored score; good frames are still images.
std::unique_ptr<mv::MatCameraFrame> makeFrame(double score, fq::FrameQualityEstimator* estimator = nullptr) {
    static const cv::Mat image(8, 8, CV_8UC1, cv::Scalar(128));
    mv::MatFrameOptions options;
    options.isStillImage = score == kGood;
    options.isShaking = score != kGood;
    auto frame = std::make_unique<mv::MatCameraFrame>(image, options, nullptr, estimator);
    if (score != kGood) frame->setQuality(score);
    return frame;
}

TEST(FrameAcceptanceFilterTest, SequenceTable) {
    struct Case {
        const char* name;
        std::vector<double> scores;
        std::vector<bool> accepted;
    };
    // In the second row 40 equals 0.8 x 50 and is refused, yet it lowers the average to 190 / 4 =
    // 47.5, so 41 passes the new limit of 38. In the third row 15 is well above 0.8 x 10 = 8, so
    // only the fixed floor stops it.
    const Case cases[] = {
        {"three ordinary frames are refused whatever their score",
         {100, 100, 100, 81}, {false, false, false, true}},
        {"exactly 0.8 x the average is refused", {50, 50, 50, 40, 41}, {false, false, false, false, true}},
        {"exactly 15 is refused", {10, 10, 10, 15, 15.5}, {false, false, false, false, true}},
        {"a good frame restarts the count",
         {50, 50, kGood, 50, 50, 50, 50}, {false, false, true, false, false, false, true}},
        {"a refused frame still enters the average",  // average 77.5 after the 10
         {100, 100, 100, 10, 63}, {false, false, false, false, true}},
        {"frames without a score keep their negative score", {kNoScore, kNoScore, kNoScore, 16},
         {false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new filter for each row, since count and average would otherwise carry over.
        FrameAcceptanceFilter filter;
        for (std::size_t i = 0; i < c.scores.size(); ++i) {
            auto frame = makeFrame(c.scores[i]);
            EXPECT_EQ(filter.accept(*frame), c.accepted[i]) << "frame " << i;
        }
    }
}

TEST(FrameAcceptanceFilterTest, ResetRestartsTheAveraging) {
    FrameAcceptanceFilter filter;
    for (int i = 0; i < 3; ++i) filter.accept(*makeFrame(50));
    EXPECT_EQ(filter.count, 3);
    filter.reset();
    EXPECT_EQ(filter.count, 0);
    EXPECT_EQ(filter.average, 0.0);
    // 90 is far above the fixed floor, so the refusal shows that three new frames are needed after
    // a reset.
    EXPECT_FALSE(filter.accept(*makeFrame(90)));
}

class FixedEstimator : public fq::FrameQualityEstimator {
public:
    double estimate(mv::ICameraFrame&, cv::Mat*) const override {
        ++calls;
        return 70.0;
    }
    // Mutable because estimate is const but still has to count its calls.
    mutable int calls = 0;
};

TEST(FrameAcceptanceFilterTest, MissingScoreIsEstimatedOnceAndStored) {
    FixedEstimator estimator;
    FrameAcceptanceFilter filter;
    auto frame = makeFrame(kNoScore, &estimator);
    filter.accept(*frame);
    EXPECT_EQ(frame->quality(), 70.0);
    EXPECT_EQ(filter.average, 70.0);
    // The same frame again: its score of 70 is now stored, so the estimator must not run a second
    // time.
    filter.accept(*frame);
    EXPECT_EQ(estimator.calls, 1);
}

}  // namespace
}  // namespace qzx
