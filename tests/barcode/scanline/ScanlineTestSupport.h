#pragma once
// Test helpers of the scan-line readers: libzint linear symbols drawn at a
// fractional module width, turned and blurred with OpenCV, and an adapter
// that records the detectors' reports.

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "../ZintSymbols.h"
#include "barcode/BarcodeData.h"
#include "parsing/RecognizerDelegate.h"
#include "recognition/BarcodeCallbackAdapter.h"

namespace scanlinetest {

struct Drawing {
    double pxPerModule = 2.0;
    double angleDegrees = 0.0;  // counter-clockwise
    double blurSigma = 0.0;
    int quietModules = 12;
    int heightPx = 60;
    int border = 40;  // light pixels round the turned symbol
};

/// A linear symbol's first module row at `pxPerModule`, drawn exactly at 16
/// pixels per module, turned there and area-averaged down (so the turn adds no
/// interpolation blur), on white, then blurred.
inline cv::Mat drawLinear(const symbols::Modules& m, const Drawing& d) {
    const int kFine = std::max(2, static_cast<int>(std::lround(16.0 / d.pxPerModule)));
    const int modules = m.width + 2 * d.quietModules;
    const int fineWidth = static_cast<int>(std::lround(modules * d.pxPerModule)) * kFine;
    const int fineBorder = d.border * kFine;
    cv::Mat fine(d.heightPx * kFine + 2 * fineBorder, fineWidth + 2 * fineBorder, CV_8UC1, cv::Scalar(255));
    for (int x = 0; x < m.width; ++x) {
        if (!m.at(x, 0)) continue;
        const int x0 = static_cast<int>(std::lround((x + d.quietModules) * d.pxPerModule * kFine));
        const int x1 = static_cast<int>(std::lround((x + 1 + d.quietModules) * d.pxPerModule * kFine));
        fine(cv::Rect(fineBorder + x0, fineBorder, x1 - x0, d.heightPx * kFine)).setTo(0);
    }
    if (d.angleDegrees != 0.0) {
        const cv::Point2f centre(fine.cols / 2.0f, fine.rows / 2.0f);
        cv::Mat rot = cv::getRotationMatrix2D(centre, d.angleDegrees, 1.0);
        cv::Rect box = cv::RotatedRect(centre, fine.size(), static_cast<float>(d.angleDegrees)).boundingRect();
        box.width = (box.width + kFine - 1) / kFine * kFine;
        box.height = (box.height + kFine - 1) / kFine * kFine;
        rot.at<double>(0, 2) += box.width / 2.0 - centre.x;
        rot.at<double>(1, 2) += box.height / 2.0 - centre.y;
        cv::warpAffine(fine, fine, rot, box.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(255));
    }
    cv::Mat img;
    cv::resize(fine, img, cv::Size(fine.cols / kFine, fine.rows / kFine), 0, 0, cv::INTER_AREA);
    if (d.blurSigma > 0.0) cv::GaussianBlur(img, img, cv::Size(), d.blurSigma);
    return img;
}

class NullDelegate : public qzx::RecognizerDelegate {};

/// Records the adapter calls in order; answers `goOn` to the points.
class RecordingAdapter : public qzx::BarcodeCallbackAdapter {
public:
    RecordingAdapter() : qzx::BarcodeCallbackAdapter(delegate_) {}
    void onDetectionStarted() override { events.emplace_back("detectionStarted"); }
    bool onPointsDetected(const std::vector<cv::Point>& p, cv::Size size, bool hasPoints) override {
        events.emplace_back(hasPoints ? "points" : "noPoints");
        points = p;
        imageSize = size;
        return goOn;
    }
    void onRecognitionStarted() override { events.emplace_back("recognitionStarted"); }
    void onRecognitionFinished(const qzx::BarcodeData&) override { events.emplace_back("recognitionFinished"); }
    cv::Mat* debugImage() override { return debug.empty() ? nullptr : &debug; }
    void showDebugImage() override { events.emplace_back("showDebugImage"); }

    bool goOn = true;
    cv::Mat debug;  // handed out as the draw buffer when not empty
    std::vector<std::string> events;
    std::vector<cv::Point> points;
    cv::Size imageSize;

private:
    NullDelegate delegate_;
};

}  // namespace scanlinetest
