#include "CommonFramework/Camera/QZVCameraOrientationHelper.h"

#include <gtest/gtest.h>

#include "CommonFramework/Camera/QZVCameraFrameAdjuster.h"

namespace {

using H = QZVCameraOrientationHelper;
const char* kResize = "AVLayerVideoGravityResize";
const char* kAspect = "AVLayerVideoGravityResizeAspect";
const char* kFill = "AVLayerVideoGravityResizeAspectFill";
const cv::Size2d kVideo(1920, 1080);

void expectPoint(const cv::Point2d& actual, double x, double y) {
    EXPECT_NEAR(actual.x, x, 1e-9);
    EXPECT_NEAR(actual.y, y, 1e-9);
}

TEST(QZVCameraOrientationHelper, OrientationTables) {
    const int inputs[] = {0, 1, 2, 3, 4, 5};
    const int same[] = {1, 1, 2, 3, 4, 1};
    const int reverse[] = {1, 2, 1, 4, 3, 1};
    const int clockwise[] = {1, 4, 3, 1, 2, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(H::interfaceOrientationForVideoOrientation(inputs[i]), same[i]);
        EXPECT_EQ(H::videoOrientationForInterfaceOrientation(inputs[i]), same[i]);
        EXPECT_EQ(H::reverseInterfaceOrientationForVideoOrientation(inputs[i]), reverse[i]);
        EXPECT_EQ(H::nextClockwiseInterfaceOrientationForVideoOrientation(inputs[i]), clockwise[i]);
    }
}

TEST(QZVCameraOrientationHelper, AlignedCameraFromView) {
    // Landscape right over the camera's landscape right; the view is wider than 16:9.
    const cv::Size2d view(640, 300);
    // Fit: bars of 53.33 on each side; a bar point goes to the centre.
    expectPoint(H::convertToCameraCoordinatesFromViewCoordinates({20, 100}, view, 3, kVideo, 3, kAspect), 0.5, 0.5);
    expectPoint(H::convertToCameraCoordinatesFromViewCoordinates({320 - 800.0 / 6, 75}, view, 3, kVideo, 3, kAspect),
                0.25, 0.25);
    // Fill: the 360-high picture is cropped by 30 at the top.
    expectPoint(H::convertToCameraCoordinatesFromViewCoordinates({160, 0}, view, 3, kVideo, 3, kFill), 0.25,
                30.0 / 360);
    expectPoint(H::convertToCameraCoordinatesFromViewCoordinates({160, 75}, view, 3, kVideo, 3, kResize), 0.25, 0.25);
    // Landscape left is the aligned conversion of the point turned half-way.
    expectPoint(H::convertToCameraCoordinatesFromViewCoordinates({160, 75}, view, 4, kVideo, 3, kResize), 0.75, 0.75);
    expectPoint(H::convertToCameraCoordinatesFromViewCoordinates({160, 75}, view, 3, kVideo, 3, "other"), 0.25, 0.25);
}

TEST(QZVCameraOrientationHelper, MisalignedCameraFromView) {
    // Portrait over the landscape-right camera: r = 0.5625, the view is 2:3.
    const cv::Size2d view(320, 480);
    expectPoint(H::convertToCameraCoordinatesFromViewCoordinates({10, 100}, view, 1, kVideo, 3, kAspect), 0.5, 0.5);
    expectPoint(H::convertToCameraCoordinatesFromViewCoordinates({70, 120}, view, 1, kVideo, 3, kAspect), 0.25,
                (25.0 - 70) / 270 + 1);
    expectPoint(H::convertToCameraCoordinatesFromViewCoordinates({80, 0}, view, 1, kVideo, 3, kFill), 0.078125, 0.75);
    expectPoint(H::convertToCameraCoordinatesFromViewCoordinates({80, 120}, view, 1, kVideo, 3, kResize), 0.25, 0.75);
    // Upside down: misaligned and turned.
    expectPoint(H::convertToCameraCoordinatesFromViewCoordinates({240, 360}, view, 2, kVideo, 3, kResize), 0.25, 0.75);
    expectPoint(H::convertToCameraCoordinatesFromViewCoordinates({80, 120}, view, 1, kVideo, 3, "other"), 0.5, 0.5);
    // An orientation outside 1 to 4 is portrait.
    expectPoint(H::convertToCameraCoordinatesFromViewCoordinates({80, 0}, view, 0, kVideo, 3, kFill), 0.078125, 0.75);
    expectPoint(H::convertToViewCoordinatesFromCameraCoordinates({0.25, 0.75}, view, 7, kVideo, 3, kResize), 80, 120);
}

TEST(QZVCameraOrientationHelper, ViewFromCamera) {
    const cv::Size2d wide(640, 300);
    // Aligned fill: Hv = 360, offset scaled by the view size; the result is clamped.
    expectPoint(H::convertToViewCoordinatesFromCameraCoordinates({0.25, 0.5}, wide, 3, kVideo, 3, kFill), 160,
                300 * (0.5 + (300 - 360.0) / 720));
    expectPoint(H::convertToViewCoordinatesFromCameraCoordinates({0.25, 0.0}, wide, 3, kVideo, 3, kFill), 160, 0);
    expectPoint(H::convertToViewCoordinatesFromCameraCoordinates({1.5, 0.5}, wide, 3, kVideo, 3, kResize), 960, 150);
    // Misaligned: a portrait view narrower than the turned frame with fit gives the fixed point.
    const cv::Size2d narrow(200, 480);
    expectPoint(H::convertToViewCoordinatesFromCameraCoordinates({0.1, 0.9}, narrow, 1, kVideo, 3, kAspect), 0.5, 0.5);
    expectPoint(H::convertToViewCoordinatesFromCameraCoordinates({0.9, 0.2}, narrow, 1, kVideo, 3, kAspect), 0.5, 0.5);
    const cv::Size2d tall(320, 480);
    expectPoint(H::convertToViewCoordinatesFromCameraCoordinates({0.25, 0.75}, tall, 1, kVideo, 3, kResize), 80, 120);
    expectPoint(H::convertToViewCoordinatesFromCameraCoordinates({0.25, 0.75}, tall, 1, kVideo, 3, kAspect),
                25 + 270 * 0.25, 120);
}

TEST(QZVCameraFrameAdjuster, AdjustedRegionSnapsWidthToEightPixels) {
    const cv::Size2d full(1024, 512), half(512, 256);
    struct Case {
        cv::Size2d aperture;
        cv::Rect2d roi;
        cv::Rect2d expected;  // in pixels of the full frame
    };
    const Case cases[] = {
        // A multiple of 8 that fits stays.
        {full, {0.0625, 0, 0.0625, 0.5}, {64, 0, 64, 256}},
        // ... and loses 8 when X0 + W reaches past the aperture width.
        {half, {0.5, 0.5, 0.125, 0.25}, {516, 256, 56, 64}},
        // 9 pixels widen to 16 with X moved left by 3, or shrink to 8 with X kept.
        {full, {0.0625, 0, 9.0 / 1024, 1}, {61, 0, 16, 512}},
        {half, {0.5, 0, 9.0 / 512, 1}, {512, 128, 8, 256}},
        // At the left edge X stays 0.
        {full, {0, 0, 9.0 / 1024, 1}, {0, 0, 16, 512}},
    };
    for (const Case& c : cases) {
        const cv::Rect2d r = QZVCameraFrameAdjuster::adjustRoi(full, c.aperture, c.roi);
        EXPECT_DOUBLE_EQ(r.x * 1024, c.expected.x) << c.roi.x << "," << c.roi.width;
        EXPECT_DOUBLE_EQ(r.y * 512, c.expected.y) << c.roi.x << "," << c.roi.width;
        EXPECT_DOUBLE_EQ(r.width * 1024, c.expected.width) << c.roi.x << "," << c.roi.width;
        EXPECT_DOUBLE_EQ(r.height * 512, c.expected.height) << c.roi.x << "," << c.roi.width;
    }
    // A frame without area or a region that is not a number falls back to the whole.
    EXPECT_EQ(QZVCameraFrameAdjuster::adjustRoi({0, 0}, {0, 0}, {0.2, 0.2, 0.5, 0.5}), cv::Rect2d(0, 0, 1, 1));
    EXPECT_EQ(QZVCameraFrameAdjuster::adjustRoi(full, full, {NAN, 0, 1, 1}),
              QZVCameraFrameAdjuster::adjustRoi(full, full, {0, 0, 1, 1}));
}

}  // namespace
