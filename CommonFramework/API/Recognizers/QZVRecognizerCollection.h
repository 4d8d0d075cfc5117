#pragma once
// The ordered recognizers of one scanning run and the run-wide options. The
// coordinator builds its chain of native recognizers from it, in list order.
// The list is shared, not copied: later changes to it are seen by the
// collection and by its copies.

#include <cstdint>
#include <memory>
#include <vector>

#include "CommonFramework/API/Recognizers/QZVRecognizer.h"
#include "recognition/MasterRecognizer.h"

using QZVRecognizerList = std::vector<std::shared_ptr<QZVRecognizer>>;

/// frameQualityEstimationMode values.
enum QZVFrameQualityEstimationMode : int64_t {
    QZVFrameQualityEstimationModeDefault = 0,  ///< on when a recognizer asks for it
    QZVFrameQualityEstimationModeOn = 1,
    QZVFrameQualityEstimationModeOff = 2,
};

/// recognitionDebugMode values named by the runner.
enum QZVRecognitionDebugMode : int64_t {
    QZVRecognitionDebugModeNormal = 0,
    QZVRecognitionDebugModeDetectionTest = 2,
};

class QZVRecognizerCollection {
public:
    /// Shares `recognizers` (null is taken as an empty list).
    explicit QZVRecognizerCollection(std::shared_ptr<QZVRecognizerList> recognizers);
    /// A collection over a new list holding `recognizers`.
    explicit QZVRecognizerCollection(QZVRecognizerList recognizers = {});
    virtual ~QZVRecognizerCollection() = default;

    /// A new collection with the same options sharing the same list.
    virtual std::shared_ptr<QZVRecognizerCollection> copy() const;

    /// NO: the chain stops at the first Valid state of a frame.
    bool allowMultipleResults() const { return allowMultipleResults_; }
    void setAllowMultipleResults(bool value) { allowMultipleResults_ = value; }
    const std::shared_ptr<QZVRecognizerList>& recognizerList() const { return recognizerList_; }
    void setRecognizerList(std::shared_ptr<QZVRecognizerList> list);
    /// Seconds after which Uncertain results are reported too; 0 never.
    double partialRecognitionTimeout() const { return partialRecognitionTimeout_; }
    void setPartialRecognitionTimeout(double seconds) { partialRecognitionTimeout_ = seconds; }
    int64_t recognitionDebugMode() const { return recognitionDebugMode_; }
    void setRecognitionDebugMode(int64_t mode) { recognitionDebugMode_ = mode; }
    int64_t frameQualityEstimationMode() const { return frameQualityEstimationMode_; }
    void setFrameQualityEstimationMode(int64_t mode) { frameQualityEstimationMode_ = mode; }

    /// The native recognizers, one per list entry in list order (entries
    /// without a recognizer are left out and logged).
    qzx::RecognizerChain recognizerVector() const;
    /// 24 as soon as one recognizer answers 24, else 30 (also when empty).
    int getOptimalHudOrientation() const;

private:
    bool allowMultipleResults_ = true;
    std::shared_ptr<QZVRecognizerList> recognizerList_;
    double partialRecognitionTimeout_ = 0;
    int64_t recognitionDebugMode_ = 0;
    int64_t frameQualityEstimationMode_ = 0;
};
