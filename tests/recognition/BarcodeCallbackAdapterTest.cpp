/*
 * Checks that the adapter turns detected points and quadrangles into display records for a
 * delegate, and passes progress and debug drawing on to it. The recording delegate keeps what it
 * is handed, and the tests read it back.
 */
#include "recognition/BarcodeCallbackAdapter.h"

#include <gtest/gtest.h>

#include "RecognitionFakes.h"

namespace qzx {
namespace {

TEST(BarcodeCallbackAdapterTest, PointsAndQuadsBecomeDisplayRecords) {
    // The delegate's answer must come back unchanged from each detection callback, so both values
    // are tried.
    for (bool goOn : {true, false}) {
        SCOPED_TRACE(goOn);
        fakes::RecordingDelegate delegate;
        delegate.goOn = goOn;
        BarcodeCallbackAdapter adapter(delegate);

        const std::vector<cv::Point> points{{3, 4}, {10, 4}, {10, 20}};
        EXPECT_EQ(adapter.onPointsDetected(points, cv::Size(320, 240), true), goOn);
        EXPECT_EQ(adapter.onPointsDetected({}, cv::Size(320, 240), false), goOn);
        const Quadrangle quad = Quadrangle::fromPoints({1, 2}, {30, 2}, {1, 40}, {30, 40});
        EXPECT_EQ(adapter.onQuadDetected(quad, cv::Size(64, 48), true), goOn);
        EXPECT_EQ(adapter.onQuadDetected(quad, cv::Size(64, 48), false), goOn);

        ASSERT_EQ(delegate.pointSets.size(), 2u);
        const DisplayablePoints& found = delegate.pointSets[0];
        // Point records carry code 1 and quadrangle records code 0, while the status follows the
        // last argument of the call: 1 for true, 0 for false.
        EXPECT_EQ(found.detectionCode, 1);
        EXPECT_EQ(found.detectionStatus, 1);
        EXPECT_EQ(found.pointsFlag, 2);
        EXPECT_EQ(found.points, points);
        EXPECT_EQ(found.transform(0, 0), 320.0);  // made for the image size
        EXPECT_EQ(found.transform(1, 1), 240.0);
        EXPECT_EQ(delegate.pointSets[1].detectionStatus, 0);
        EXPECT_TRUE(delegate.pointSets[1].points.empty());

        ASSERT_EQ(delegate.quads.size(), 2u);
        EXPECT_EQ(delegate.quads[0].detectionCode, 0);
        EXPECT_EQ(delegate.quads[0].detectionStatus, 1);
        EXPECT_EQ(delegate.quads[0].quadrangle, quad);
        // The diagonal holds this call's image size, 64 x 48, and not the 320 x 240 of the point
        // calls.
        EXPECT_EQ(delegate.quads[0].transform(0, 0), 64.0);
        EXPECT_EQ(delegate.quads[1].detectionStatus, 0);
        // A successful detection cleared the failed-detection flag.
        EXPECT_FALSE(delegate.failedDetection_);
    }
}

TEST(BarcodeCallbackAdapterTest, ForwardsProgressAndDebugDrawing) {
    fakes::RecordingDelegate delegate;
    BarcodeCallbackAdapter adapter(delegate);
    adapter.onDetectionStarted();
    adapter.onRecognitionStarted();

    EXPECT_EQ(adapter.debugImage(), nullptr);
    adapter.showDebugImage();  // nothing without a draw buffer
    delegate.drawBufferAvailable_ = true;
    // The adapter hands out the delegate's own buffer, so drawing into it needs no copying back.
    EXPECT_EQ(adapter.debugImage(), &delegate.drawBuffer_);
    adapter.showDebugImage();

    // Only one drawBuffer entry is expected although showDebugImage() ran twice: the first call
    // came before a buffer was available.
    EXPECT_EQ(delegate.events,
              (std::vector<std::string>{"detectionStarted", "recognitionStarted", "drawBuffer:1"}));
}

}  // namespace
}  // namespace qzx
