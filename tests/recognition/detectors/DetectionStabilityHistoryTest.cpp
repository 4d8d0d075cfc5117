/*
 * Feeds the stability history hand-computed quadrangles and checks when a row of agreeing
 * detections counts as stable. Each push passes a quadrangle, the threshold and a tag, and
 * isStable is then asked with a threshold of its own. The pair comparison, agree, is also tested
 * directly, with values just inside and just outside its limits.
 */
#include "recognition/detectors/DetectionStabilityHistory.h"

#include <cmath>

#include <gtest/gtest.h>

namespace qzx {
namespace {

Quadrangle rect(int x, int y, int w, int h) {
    return Quadrangle::fromPoints({x, y}, {x + w, y}, {x, y + h}, {x + w, y + h});
}

// The 400 x 250 rectangle at the origin rotated by `degrees` about its centre.
Quadrangle rotated(double degrees) {
    const double a = degrees * CV_PI / 180.0;
    const auto p = [&](double x, double y) {
        x -= 200, y -= 125;
        // Rounded to whole pixels, so the real angles differ slightly from the requested one.
        return cv::Point(int(std::lround(200 + x * std::cos(a) - y * std::sin(a))),
                         int(std::lround(125 + x * std::sin(a) + y * std::cos(a))));
    };
    return Quadrangle::fromPoints(p(0, 0), p(400, 0), p(0, 250), p(400, 250));
}

// Slides the lower edge sideways by d, which keeps the area at 100000. The corner cosine becomes d
// / sqrt(d * d + 250 * 250): 0.048 for 12 and 0.052 for 13, on either side of 0.05.
Quadrangle skewed(int d) { return Quadrangle::fromPoints({0, 0}, {400, 0}, {d, 250}, {400 + d, 250}); }

const Quadrangle kA = rect(0, 0, 400, 250);  // area 100000

TEST(DetectionStabilityHistoryTest, ThreeAgreeingDetections) {
    DetectionStabilityHistory h;
    const bool expected[] = {false, false, true, true};
    for (bool e : expected) {
        h.push(kA, 3, 1.5f);
        EXPECT_EQ(h.isStable(3), e);
        // The fourth push must not grow the history beyond the threshold.
        EXPECT_LE(h.entries().size(), 3u);
    }
}

TEST(DetectionStabilityHistoryTest, DisagreementKeepsOnlyTheNewer) {
    DetectionStabilityHistory h;
    const Quadrangle b = rect(0, 0, 480, 250);  // 20 % more area
    h.push(kA, 3, 1.5f);
    h.push(kA, 3, 1.5f);
    h.push(b, 3, 1.5f);
    EXPECT_FALSE(h.isStable(3));
    // The newest entry disagrees with both older ones, so they go and counting restarts at one;
    // two more pushes of b are needed.
    ASSERT_EQ(h.entries().size(), 1u);
    EXPECT_EQ(h.entries()[0].quad, b);
    h.push(b, 3, 1.5f);
    EXPECT_FALSE(h.isStable(3));
    h.push(b, 3, 1.5f);
    EXPECT_TRUE(h.isStable(3));

    // Threshold 1: any single detection is stable.
    DetectionStabilityHistory one;
    one.push(kA, 1, 1.0f);
    one.push(b, 1, 1.0f);
    EXPECT_EQ(one.entries().size(), 1u);
    EXPECT_TRUE(one.isStable(1));
}

TEST(DetectionStabilityHistoryTest, PairRules) {
    // Rows come in pairs around a limit. For the area, 436 x 250 = 109000 is 9 % above kA and
    // agrees, while 444 x 250 = 111000 is 11 % above and does not.
    const struct {
        const char* name;
        Quadrangle newer;
        float tag;
        bool agree;
    } cases[] = {
        {"same", kA, 1.5f, true},
        {"tag within 1e-5", kA, 1.500009f, true},
        {"tag differs", kA, 1.5001f, false},
        {"area +9 %", rect(0, 0, 436, 250), 1.5f, true},
        {"area +11 %", rect(0, 0, 444, 250), 1.5f, false},
        {"area -9 %", rect(0, 0, 364, 250), 1.5f, true},
        {"area -11 %", rect(0, 0, 356, 250), 1.5f, false},
        {"centre moved 141", rect(141, 0, 400, 250), 1.5f, true},  // sqrt(0.2 x 100000) = 141.42
        {"centre moved 142", rect(142, 0, 400, 250), 1.5f, false},
        {"turned 18 degrees", rotated(18), 1.5f, true},  // cos 18 = 0.951
        {"turned 19 degrees", rotated(19), 1.5f, false},
        {"corner cosine +0.048", skewed(12), 1.5f, true},
        {"corner cosine +0.052", skewed(13), 1.5f, false},
        // Only a rise counts: the lower-right corner opened so that its
        // cosine falls by 0.060 while the others rise by 0.037 and 0.023.
        {"corner cosine -0.060", Quadrangle::fromPoints({0, 0}, {400, 0}, {0, 250}, {391, 241}), 1.5f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The older detection comes first and the newer second. The order matters, since a corner
        // cosine may fall further than it may rise.
        EXPECT_EQ(DetectionStabilityHistory::agree({kA, 1.5f}, {c.newer, c.tag}), c.agree);
    }
    // An empty older quadrangle has no area to compare with.
    EXPECT_FALSE(DetectionStabilityHistory::agree({Quadrangle(), 1.5f}, {kA, 1.5f}));
}

TEST(DetectionStabilityHistoryTest, NewestDisagreementDecides) {
    DetectionStabilityHistory h;
    const Quadrangle far = rect(300, 0, 400, 250);
    // Its centre lies 300 pixels from that of kA, beyond the 141 allowed, so the first kA drops
    // it. Three entries then remain, one short of the threshold of four.
    h.push(far, 4, 1.0f);
    h.push(kA, 4, 1.0f);
    h.push(kA, 4, 1.0f);
    h.push(kA, 4, 1.0f);
    EXPECT_FALSE(h.isStable(4));
    EXPECT_EQ(h.entries().size(), 3u);
    h.clear();
    EXPECT_TRUE(h.entries().empty());
    // An empty history is not stable even for a threshold of zero, which its size would otherwise
    // satisfy.
    EXPECT_FALSE(h.isStable(0));
}

}  // namespace
}  // namespace qzx
