/*
 * Checks the two steps that prepare a frame for the quadrangle search: joining the search windows
 * into one region and choosing the scale.
 */
#include "recognition/detectors/DocumentQuadDetection.h"

#include <gtest/gtest.h>

namespace qzx {
namespace {

SearchWindow window(float left, float top, float width, float height) {
    SearchWindow w;
    w.left = left, w.top = top, w.width = width, w.height = height;
    return w;
}

// The union spans the outermost edges, here x from 100 to 300 + 800 = 1100 and y from 20 to 520,
// and is then clipped to the image.
TEST(DocumentQuadDetectionTest, UnionOfTheWindowsStaysInTheImage) {
    const struct {
        const char* name;
        std::vector<SearchWindow> windows;
        cv::Rect2f expected;
    } cases[] = {
        {"two boxes", {window(100, 50, 600, 400), window(300, 20, 800, 500)}, {100, 20, 1000, 500}},
        {"whole frame", {window(0, 0, 1280, 720)}, {0, 0, 1280, 720}},
        {"beyond the image", {window(-5, -8, 2000, 800)}, {0, 0, 1280, 720}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchWindows w;
        w.windows = c.windows;
        EXPECT_EQ(DocumentQuadDetection::unionRegion(w, {1280, 720}), c.expected);
    }
}

// An eighth is chosen when both sides exceed 2000; one side at exactly 2000 keeps the quarter,
// however long the other is.
TEST(DocumentQuadDetectionTest, DownscaleFactor) {
    EXPECT_EQ(DocumentQuadDetection::downscaleFactor({2001, 2001}), 0.125);
    EXPECT_EQ(DocumentQuadDetection::downscaleFactor({2000, 3000}), 0.25);
    EXPECT_EQ(DocumentQuadDetection::downscaleFactor({3840, 2000}), 0.25);
    EXPECT_EQ(DocumentQuadDetection::downscaleFactor({1280, 720}), 0.25);
}

}  // namespace
}  // namespace qzx
