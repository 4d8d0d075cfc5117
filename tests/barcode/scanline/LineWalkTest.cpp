/*
 * Checks the pixel walks that feed sinks with successive points, and the samplers that turn those
 * points into grey values. A walk calls its sink once per pixel in walking order, so comparing the
 * collected vector tests both coverage and order. PointCollector keeps positions alone, while
 * PixelPointSampler also stores the value at each one.
 */
#include <gtest/gtest.h>

#include "barcode/scanline/LineWalk.h"

namespace {

using namespace qzx::scanline;

TEST(LineWalk, VisitsEveryPixelFromAToB) {
    struct Case {
        cv::Point a, b;
        std::vector<cv::Point> expected;
    };
    // Halfway positions move on towards b: from (0, 0) to (4, 2) the exact height at x = 1 is 0.5
    // and row 1 is taken, at x = 3 it is 1.5 and row 2 is taken.
    const std::vector<Case> cases = {
        {{3, 3}, {3, 3}, {{3, 3}}},
        {{0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {{2, 5}, {2, 1}, {{2, 5}, {2, 4}, {2, 3}, {2, 2}, {2, 1}}},
        {{4, 0}, {0, 3}, {{4, 0}, {3, 1}, {2, 2}, {1, 2}, {0, 3}}},
    };
    for (const Case& c : cases) {
        PointCollector points;
        walkLine(c.a, c.b, points);
        EXPECT_EQ(points.points, c.expected);
    }
}

TEST(LineWalk, WalksAcrossPerpendicularToTheDirection) {
    const cv::Size size(40, 30);
    struct Case {
        cv::Point start, p1, p2;
        int after, before;
        std::vector<cv::Point> expected;
    };
    // The length is counted from the backed-up pixel: 3 + 2 pixels from x = 8 end at 12. A border
    // that prevents backing up does not shorten the walk, so 2 + 4 pixels from column 0 reach
    // column 5.
    const std::vector<Case> cases = {
        // direction straight down: walks towards +x after backing up 2
        {{10, 10}, {10, 0}, {10, 20}, 3, 2, {{8, 10}, {9, 10}, {10, 10}, {11, 10}, {12, 10}}},
        // swapped: towards -x
        {{10, 10}, {10, 20}, {10, 0}, 3, 2, {{12, 10}, {11, 10}, {10, 10}, {9, 10}, {8, 10}}},
        // on the border column 0: no back-up, at most after + before pixels
        {{0, 10}, {10, 0}, {10, 20}, 2, 4, {{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}}},
        // runs out of the image on the right
        {{37, 10}, {10, 0}, {10, 20}, 5, 0, {{37, 10}, {38, 10}, {39, 10}}},
        // a diagonal direction gives a diagonal walk
        {{10, 10}, {0, 0}, {4, 4}, 2, 1, {{9, 11}, {10, 10}, {11, 9}}},
        // no direction: nothing
        {{10, 10}, {5, 5}, {5, 5}, 3, 2, {}},
    };
    for (const Case& c : cases) {
        PointCollector points;
        walkAcross(c.start, c.p1, c.p2, size, points, c.after, c.before);
        EXPECT_EQ(points.points, c.expected) << c.start << c.p1 << c.p2;
    }
}

TEST(PixelSamplers, ConvertByChannelCount) {
    cv::Mat bgr(2, 2, CV_8UC3, cv::Scalar(10, 200, 40));  // B, G, R
    cv::Mat bgra(2, 2, CV_8UC4, cv::Scalar(10, 200, 40, 7));
    cv::Mat gray(2, 2, CV_8UC1, cv::Scalar(77));
    cv::Mat two(2, 2, CV_8UC2, cv::Scalar(90, 90));
    // (10 * 28 + 200 * 151 + 40 * 77) >> 8 = 131
    const std::vector<std::pair<cv::Mat, uint8_t>> cases = {{bgr, 131}, {bgra, 131}, {gray, 77}, {two, 0}};
    for (const auto& [image, value] : cases) {
        PixelPointSampler sampler(image, {});
        walkLine({0, 0}, {1, 1}, sampler);
        EXPECT_EQ(sampler.values, std::vector<uint8_t>({value, value}));
        EXPECT_EQ(sampler.points, std::vector<cv::Point>({{0, 0}, {1, 1}}));
    }
    // Column 2 lies just past a two-column image; the answer is 0, not the fill value 77.
    PixelSampler outside(gray, {});
    EXPECT_EQ(outside.valueAt(2, 0), 0);
}

}  // namespace
