#pragma once
// How the barcode readers report to the run's delegate. A barcode-based
// recognizer builds one adapter on the stack for one recognize call and hands
// it to its readers.

#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/Quadrangle.h"
#include "parsing/RecognizerDelegate.h"

namespace qzx {

class BarcodeData;

class BarcodeCallbackAdapter {
public:
    explicit BarcodeCallbackAdapter(RecognizerDelegate& delegate) : delegate_(&delegate) {}
    virtual ~BarcodeCallbackAdapter() = default;

    virtual void onDetectionStarted();
    /// Reports the points of a located symbol (detection code 1, status 1
    /// exactly when `hasPoints`, points flag 2); returns whether to decode.
    virtual bool onPointsDetected(const std::vector<cv::Point>& points, cv::Size imageSize, bool hasPoints);
    /// Reports a located quadrangle (detection code 0, status 1 exactly when
    /// `found`); returns whether to decode.
    virtual bool onQuadDetected(const Quadrangle& quadrangle, cv::Size imageSize, bool found);
    virtual void onRecognitionStarted();
    virtual void onRecognitionFinished(const BarcodeData& data) {}
    /// The delegate's draw buffer when drawing is available, else null.
    virtual cv::Mat* debugImage();
    /// Shows the draw buffer (upright) when drawing is available.
    virtual void showDebugImage();

    RecognizerDelegate& delegate() const { return *delegate_; }

private:
    RecognizerDelegate* delegate_;
};

}  // namespace qzx
