#pragma once
// What every engine run is handed: a way to stop it, an optional collector of
// debug records and a debug-image hook.

#include <atomic>

#include <opencv2/core/mat.hpp>

class OcrAnalyzer;

class OcrEngineDelegate {
public:
    OcrEngineDelegate() = default;
    OcrEngineDelegate(const OcrEngineDelegate&) = delete;
    OcrEngineDelegate& operator=(const OcrEngineDelegate&) = delete;
    virtual ~OcrEngineDelegate() = default;

    /// Receives an image to display for debugging; does nothing by default.
    virtual void showImage(const cv::Mat& /*image*/) {}

    /// Set by the delegate's owner, possibly on another thread; a run checks
    /// it between stages and returns an empty result once it is set.
    std::atomic<bool> cancel_{false};
    /// Collects per-stage debug records; null when none are wanted. Not owned.
    OcrAnalyzer* pAnalyzer_ = nullptr;
};
