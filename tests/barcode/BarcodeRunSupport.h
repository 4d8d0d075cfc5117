/*
 * Sends one matrix image through a master recognizer and logs the delegate calls this causes.
 * runFrame wraps the image as a camera frame, places frame and delegate in the master's context,
 * recognizes and takes both out again. The delegate turns its callbacks into short strings, so a
 * test can compare their exact order, and keeps the reported points beside them. The log is not
 * cleared between runs: a delegate used for two frames holds the events of both.
 */
#pragma once
// Test helper: runs barcode-based recognizers through the master recognizer
// on a matrix frame and records what reaches the delegate.

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "core/imaging/MatCameraFrame.h"
#include "parsing/RecognizerDelegate.h"
#include "recognition/MasterRecognizer.h"

namespace barcodetest {

class RecordingDelegate : public qzx::RecognizerDelegate {
public:
    void onDetectionStarted() override { events.push_back("detectionStarted"); }
    bool onPointsDetectionFinished(const qzx::DisplayablePoints& points) override {
        events.push_back(points.detectionStatus ? "points" : "noPoints");
        pointSets.push_back(points);
        // The base class still decides the return value, so recording does not change the course
        // of the run.
        return qzx::RecognizerDelegate::onPointsDetectionFinished(points);
    }
    void onRecognitionStarted() override { events.push_back("recognitionStarted"); }
    void onRecognizerFinished(const qzx::RecognizerResultState& state) override {
        events.push_back(std::string("finished:") + qzx::resultStateName(state));
    }

    /// Whether some reported point set holds a point within `tolerance` of
    /// each of `expected`.
    bool reported(const std::vector<cv::Point2f>& expected, float tolerance) const {
        for (const qzx::DisplayablePoints& set : pointSets) {
            // The log says "points" for any nonzero status, but only sets with status 1 count
            // here.
            if (set.detectionStatus != 1) continue;
            bool all = true;
            for (const cv::Point2f& e : expected) {
                bool near = false;
                for (const cv::Point& p : set.points) {
                    near = near ||
                           cv::norm(cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y)) - e) <= tolerance;
                }
                all = all && near;
            }
            if (all) return true;
        }
        return false;
    }

    std::vector<std::string> events;
    std::vector<qzx::DisplayablePoints> pointSets;
};

/// One frame through a master recognizer whose chain is `chain`.
inline qzx::RecognizerResultState runFrame(qzx::MasterRecognizer& master, const cv::Mat& image,
                                           RecordingDelegate& delegate, bool stillImage = false) {
    mv::MatFrameOptions options;
    options.isStillImage = stillImage;
    mv::MatCameraFrame frame(image, options, nullptr, nullptr);
    master.context().reset();
    master.context().setDelegate(&delegate);
    master.context().cameraFrame_ = &frame;
    const qzx::RecognizerResultState state = master.recognize(qzx::canProcessFramePredicate);
    // The frame is a local of this function, so its address must not stay in the context, which
    // outlives the call.
    master.context().cameraFrame_ = nullptr;
    master.context().setDelegate(nullptr);
    return state;
}

}  // namespace barcodetest
