#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

#include "barcode/scanline/EdgeTracer.h"

namespace {

using namespace qzx::scanline;

TEST(EdgeTraceParams, FromAHit) {
    struct Case {
        float x1, y1, x2, y2, angle, module;
        uint8_t orientation, direction, radius;
        uint32_t three;
    };
    const std::vector<Case> cases = {
        {10, 5, 30, 5, 90, 2.5f, 1, 0, 1, 8},    // 7.5 rounds away from zero
        {30, 5, 10, 5, 60, 2.1f, 1, 1, 1, 6},    // mirrored: x2 < x1
        {10, 5, 30, 5, 59, 2.0f, 1, 0, 2, 6},
        {10, 5, 30, 5, -50, 2.0f, 1, 0, 2, 6},   // the size of the angle counts
        {10, 5, 10, 30, 44, 1.5f, 0, 0, 2, 5},   // 4.5 -> 5
        {10, 30, 10, 5, 31, 1.5f, 0, 1, 2, 5},
        {10, 5, 10, 30, 30, 3.0f, 0, 0, 1, 9},
        {10, 5, 10, 30, 0, 0.1f, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        PatternHit hit;
        hit.x1 = c.x1;
        hit.y1 = c.y1;
        hit.x2 = c.x2;
        hit.y2 = c.y2;
        hit.angle = c.angle;
        EdgeTraceParams p;
        traceParamsFromHit(hit, p, c.module);
        EXPECT_EQ(p.orientation, c.orientation) << c.angle;
        EXPECT_EQ(p.direction, c.direction) << c.angle;
        EXPECT_EQ(p.radius, c.radius) << c.angle;
        EXPECT_EQ(p.threeModules, c.three) << c.angle;
        EXPECT_FLOAT_EQ(p.moduleWidth, c.module);
    }
}

TEST(EdgeTraceParams, FromTheEndsOfATrace) {
    struct Case {
        float ax, ay, bx, by;
        uint8_t radius;
    };
    const std::vector<Case> cases = {
        {5, 0, 5, 40, 1},    // vertical: 90
        {0, 0, 10, 10, 2},   // 45
        {0, 0, 10, 17, 1},   // 59.5 -> under 60: 2? atan(17/10) = 59.53
        {0, 0, 10, 5, 1},    // 26.6
        {0, 0, 10, -7, 2},   // 35
        {0, 0, 10, 18, 1},   // 60.9
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EdgeTraceParams p;
        p.orientation = 1;
        p.direction = 1;
        traceParamsFromEnds(cases[i].ax, cases[i].ay, cases[i].bx, cases[i].by, p, 2.0f);
        const float a = cases[i].ax == cases[i].bx
                            ? 90.0f
                            : std::fabs(std::atan((cases[i].by - cases[i].ay) / (cases[i].ax - cases[i].bx))) * 57.295776f;
        const uint8_t expected = a >= 45 ? (a >= 60 ? 1 : 2) : (a > 30 ? 2 : 1);
        EXPECT_EQ(p.radius, expected) << i;
        EXPECT_EQ(p.orientation, 1);
        EXPECT_EQ(p.direction, 1);
        EXPECT_EQ(p.threeModules, 6u);
    }
    EdgeTraceParams p;
    traceParamsFromEnds(0, 0, 10, 17, p, 2.0f);
    EXPECT_EQ(p.radius, 2);  // 59.53 degrees
}

// A dark bar of `width` px whose left edge passes through (x0, y) = x0 + t*y,
// anti-aliased, on light ground.
cv::Mat tiltedBar(cv::Size size, float x0, float slope, float width) {
    cv::Mat img(size, CV_8UC1);
    for (int y = 0; y < size.height; ++y) {
        const float left = x0 + slope * static_cast<float>(y);
        for (int x = 0; x < size.width; ++x) {
            const float cover = std::clamp(std::min(x + 1 - left, left + width - x), 0.0f, 1.0f);
            img.at<uint8_t>(y, x) = static_cast<uint8_t>(std::lround(220 - 190 * cover));
        }
    }
    return img;
}

TEST(EdgeTracer, FollowsATiltedBarEdgeRowByRow) {
    const float slope = std::tan(12.0f * static_cast<float>(CV_PI) / 180.0f);
    const cv::Mat img = tiltedBar(cv::Size(80, 60), 20.0f, slope, 8.0f);
    EdgeTracer tracer(1);
    EdgeTraceParams params;
    params.orientation = 1;
    params.direction = 0;
    params.radius = 1;
    params.moduleWidth = 2.0f;
    const int y0 = 30;
    const cv::Point start(static_cast<int>(std::lround(20.0f + slope * y0)), y0);
    EdgeTrace trace;
    tracer.traceEdge(img, start, params, false, std::nullopt, trace);
    // One point per row from row 1 to the last, top first, within a pixel of
    // the edge as the extractor places it (0.802 before the dark side: a step
    // at 10 gives 9.198).
    ASSERT_EQ(trace.points.size(), 59u);
    for (size_t i = 0; i < trace.points.size(); ++i) {
        EXPECT_EQ(trace.points[i].y, static_cast<int>(i) + 1);
        EXPECT_NEAR(trace.points[i].x, 20.0f + slope * trace.points[i].y - 0.802f, 1.0f) << i;
    }
    EXPECT_EQ(trace.a, trace.points.front());
    EXPECT_EQ(trace.b, trace.points.back());

    // Direction 1: bottom first.
    params.direction = 1;
    tracer.traceEdge(img, start, params, true, std::nullopt, trace);
    ASSERT_EQ(trace.points.size(), 59u);
    EXPECT_EQ(trace.a.y, 59);
    EXPECT_EQ(trace.b.y, 1);

    // The wrong polarity finds no light-to-dark edge there: the start alone.
    tracer.traceEdge(img, start, params, false, std::nullopt, trace);
    EXPECT_EQ(trace.points, std::vector<cv::Point>({start}));
    EXPECT_EQ(trace.a, trace.b);

    // A stop point next to the start ends that side at once.
    params.direction = 0;
    tracer.traceEdge(img, start, params, false, cv::Point(start.x, start.y + 1), trace);
    EXPECT_EQ(trace.b, start);
    EXPECT_EQ(trace.a.y, 1);
}

TEST(EdgeTracer, StepsColumnByColumnAndStaysInside) {
    // A horizontal edge: light above row 20, dark below.
    cv::Mat img(40, 50, CV_8UC1, cv::Scalar(220));
    img.rowRange(20, 40).setTo(30);
    EdgeTracer tracer(0);
    EdgeTraceParams params;  // orientation 0, direction 0: right end first
    params.radius = 1;
    EdgeTrace trace;
    struct Case {
        cv::Point start;
        size_t points;
        cv::Point a, b;
    };
    // the edge peaks at y = 19 (light-to-dark going down)
    const std::vector<Case> cases = {
        {{1, 19}, 49, {49, 19}, {1, 19}},    // no left points from column 1
        {{49, 19}, 49, {49, 19}, {1, 19}},   // no right points from the last column
        {{25, 19}, 49, {49, 19}, {1, 19}},
        {{-3, 19}, 1, {-3, 19}, {-3, 19}},   // outside: nothing read
        {{25, 45}, 1, {25, 45}, {25, 45}},
    };
    for (const Case& c : cases) {
        tracer.traceEdge(img, c.start, params, false, std::nullopt, trace);
        EXPECT_EQ(trace.points.size(), c.points) << c.start;
        EXPECT_EQ(trace.a, c.a) << c.start;
        EXPECT_EQ(trace.b, c.b) << c.start;
    }
}

}  // namespace
