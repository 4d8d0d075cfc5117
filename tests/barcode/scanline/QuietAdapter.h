#pragma once
// A barcode callback adapter that reports to nobody and always lets reading
// go on: for driving the detectors from benchmarks and fuzz targets.

#include <vector>

#include <opencv2/core.hpp>

#include "parsing/RecognizerDelegate.h"
#include "recognition/BarcodeCallbackAdapter.h"

namespace scanlinetest {

class QuietAdapter : public qzx::BarcodeCallbackAdapter {
public:
    QuietAdapter() : qzx::BarcodeCallbackAdapter(delegate_) {}
    void onDetectionStarted() override {}
    bool onPointsDetected(const std::vector<cv::Point>&, cv::Size, bool) override { return true; }
    void onRecognitionStarted() override {}
    cv::Mat* debugImage() override { return nullptr; }
    void showDebugImage() override {}

private:
    class QuietDelegate : public qzx::RecognizerDelegate {};
    QuietDelegate delegate_;
};

}  // namespace scanlinetest
