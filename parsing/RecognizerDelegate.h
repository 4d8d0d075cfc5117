#pragma once
// The callback interface of a recognition run. Recognizers, detectors and
// processors report progress, detections, OCR results and debug images
// through it and ask it whether to go on after a detection; the public layer
// derives its own delegate and turns the calls into application callbacks.
// The base class drops every report, answers every go-on question with true
// and gives the zero matrix as screen transform.

#include <string_view>

#include <opencv2/core.hpp>

#include "core/imaging/Quadrangle.h"
#include "ocr/result/OcrEngineDelegate.h"
#include "ocr/result/OcrResult.h"
#include "parsing/DisplayableQuad.h"
#include "parsing/ResultState.h"

namespace qzx {

class RecognitionContext;

/// Outcome of a whole recognition as the public layer reports it.
struct RecognitionOutcome {
    bool success = false;
};

class RecognizerDelegate : public OcrEngineDelegate {
public:
    RecognizerDelegate() = default;
    RecognizerDelegate(const RecognizerDelegate&) = delete;
    RecognizerDelegate& operator=(const RecognizerDelegate&) = delete;
    ~RecognizerDelegate() override = default;

    virtual void onDetectionStarted() {}
    virtual void onPointsDetection(const DisplayablePoints& /*points*/) {}
    /// Returns whether recognition should go on. A non-zero detection status
    /// clears failedDetection_.
    virtual bool onQuadDetectionFinished(const DisplayableQuad& quad);
    /// Same contract as onQuadDetectionFinished.
    virtual bool onPointsDetectionFinished(const DisplayablePoints& points);
    virtual void onRecognitionStarted() {}
    virtual void onRecognitionFinished(const RecognitionOutcome& /*outcome*/) {}
    /// A recognizer's final state at the end of its recognize.
    virtual void onRecognizerFinished(const RecognizerResultState& /*state*/) {}
    /// Called by the runner after each run; the context's recognitionStatus_
    /// is 1 when glare was detected.
    virtual void onGlare(RecognitionContext& /*context*/) {}
    /// Transform from frame (or region image) coordinates to the screen.
    virtual cv::Matx33d computeScreenTransform(cv::Size frameSize, const Quadrangle& source,
                                               const Quadrangle& destination, bool flipped);
    virtual void onDebugImage(const cv::Mat& /*image*/, int /*orientation*/) {}
    /// Shows drawBuffer_ (the public delegate sends it through onDebugImage).
    virtual void showDrawBuffer(int /*orientation*/) {}
    virtual void drawOcrResult(const cv::Mat& /*image*/, const ocr::OcrResult& /*result*/, std::string_view /*name*/) {}
    virtual void onOcrResult(const ocr::OcrResult& /*result*/, std::string_view /*name*/) {}
    virtual void onDetectionFailed() {}

    /// Set by the public layer before a frame; a successful detection report
    /// clears it, so that a failed detection can be reported after the run.
    bool failedDetection_ = true;
    /// When set, readers may draw debug graphics into drawBuffer_.
    bool drawBufferAvailable_ = false;
    bool imageShowingAvailable_ = false;
    cv::Mat drawBuffer_;
};

}  // namespace qzx
