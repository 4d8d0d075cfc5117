#include "core/imaging/FrameRoi.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameRoiTest, RelativeRegionsBecomePixelBounds) {
    struct Case {
        int width, rows;
        float x, y, w, h;
        bool yuv;
        cv::Rect expected;
    };
    const Case cases[] = {
        {1280, 720, 0.1f, 0.2f, 0.5f, 0.31f, false, {128, 144, 640, 224}},  // odd height grows
        {100, 100, 0.9f, 0.0f, 0.1f, 1.0f, false, {90, 0, 8, 100}},         // width shrinks at the right border
        {1920, 1080, 0, 0, 1, 1, true, {0, 0, 1920, 720}},                   // whole luma plane
        {1920, 1080, 0, 0, 1, 1, false, {0, 0, 1920, 1080}},
        {1280, 720, 0.25f, 0.25f, 0.5f, 0.5f, true, {320, 120, 640, 240}},
        {1000, 101, 0.0f, 0.0f, 0.5f, 1.0f, false, {0, 0, 504, 100}},        // odd height at the bottom shrinks
        {640, 480, 0.1f, 0.1f, 0.1f, 0.1f, false, {64, 48, 64, 48}},         // 64 wide already, x stays
        {640, 480, 0.1f, 0.1f, 0.095f, 0.1f, false, {62, 48, 64, 48}},       // 61 pads to 64, x moves left
    };
    for (const auto& c : cases)
        EXPECT_EQ(mv::computeFrameRoi(c.width, c.rows, c.x, c.y, c.w, c.h, c.yuv), c.expected)
            << c.width << "x" << c.rows << " " << c.x << "," << c.y << "," << c.w << "," << c.h;
}

TEST(FrameRoiTest, ApplicationRegionsAreClampedOnEveryBorder) {
    struct Case {
        float x, y, w, h;
        cv::Rect expected;
    };
    // 640 x 480 image.
    const Case cases[] = {
        {0.9f, 0.5f, 0.5f, 0.2f, {580, 240, 56, 96}},     // past the right border
        {0.2f, 0.9f, 0.2f, 0.5f, {128, 432, 128, 48}},    // past the bottom border
        {-0.2f, -0.1f, 0.5f, 0.5f, {0, 0, 320, 192}},     // before the top and left borders
        {-0.5f, -0.5f, 2.0f, 2.0f, {0, 0, 640, 480}},     // larger than the image
        {1.5f, 1.5f, 0.2f, 0.2f, {640, 480, 0, 0}},       // entirely outside
        {0.5f, 0.5f, -0.2f, 0.1f, {320, 240, 0, 48}},     // negative width
    };
    for (const auto& c : cases) {
        const cv::Rect r = mv::computeFrameRoi(640, 480, c.x, c.y, c.w, c.h, false);
        EXPECT_EQ(r, c.expected) << c.x << "," << c.y << "," << c.w << "," << c.h;
        EXPECT_EQ(r & cv::Rect(0, 0, 640, 480), r.area() > 0 ? r : cv::Rect());
    }
}

}  // namespace
