#pragma once
// The recognizer delegate of the public layer. The coordinator hands it to
// every recognizer of a run through the recognition context; it turns the
// native reports (detections, OCR results, glare, debug images, progress)
// into calls of the coordinator owner's QZVRecognitionDelegate, filtered by
// allow-flags that the metadata delegates set from what the application's
// delegates implement. It also keeps optional timing statistics, sent as
// debug text, computes the frame-to-screen transform of detections, and
// draws OCR results into debug images.
//
// Every report runs on the frame processing queue, inside a recognition run.
// The allow-flags, the cancel flag and the statistics switch may be written
// from any thread; a run may see a change one report late.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "core/runtime/Timer.h"
#include "parsing/RecognizerDelegate.h"

class QZVRecognitionDelegate;
class QZVCoordinator;

namespace qzx {

/// Detection and recognition timing and counts of the debug text.
struct RecognitionStatistics {
    ElapsedTimer timer_;
    double lastDetectionTime_ = 0;    ///< milliseconds
    double lastRecognitionTime_ = 0;  ///< milliseconds; -1 in detection-only mode
    int32_t detectionAttempts_ = 0;
    int32_t successfulDetections_ = 0;
    int32_t successfulRecognitions_ = 0;
};

class NativeRecognizerDelegate : public RecognizerDelegate {
public:
    /// recognitionDebugMode in which recognizers stop after detection.
    static constexpr int64_t kDetectionOnlyMode = 2;

    /// failedDetection_ set, every allow-flag off, region (0, 0, 1, 1),
    /// statistics off. Both references are weak.
    NativeRecognizerDelegate(std::weak_ptr<QZVRecognitionDelegate> delegate,
                             std::weak_ptr<QZVCoordinator> coordinator = {});
    ~NativeRecognizerDelegate() override;

    // Reports of a run.
    /// A debug image at orientation code 1.
    void showImage(const cv::Mat& image) override;
    void onDetectionStarted() override;
    void onPointsDetection(const DisplayablePoints& points) override;
    /// Counts the detection, reports the quadrangle when allowed; false in
    /// detection-only mode (the recognizer stops after detection).
    bool onQuadDetectionFinished(const DisplayableQuad& quad) override;
    bool onPointsDetectionFinished(const DisplayablePoints& points) override;
    void onRecognitionStarted() override;
    void onRecognitionFinished(const RecognitionOutcome& outcome) override;
    void onRecognizerFinished(const RecognizerResultState& state) override;
    /// didDetectGlare (when allowed) with the context's glare status.
    void onGlare(RecognitionContext& context) override;
    /// The transform that places a detection on the screen: `destination`
    /// onto `source` (half-turned when `reverse`), then the scanning region
    /// into the frame of `frameSize`, then the owner's screen transform.
    cv::Matx33d computeScreenTransform(cv::Size frameSize, const Quadrangle& source, const Quadrangle& destination,
                                       bool reverse) override;
    /// didOutputDebugImage (when allowed) with a copy of `image`; orientation
    /// codes 1, 2, 3, 4 -> Up, Left, Down, Down; any other -> Right.
    void onDebugImage(const cv::Mat& image, int orientation) override;
    void showDrawBuffer(int orientation) override;
    /// When debug images are allowed: the image, then a copy with every
    /// character's box and value drawn on it.
    void drawOcrResult(const cv::Mat& image, const ocr::OcrResult& result, std::string_view name) override;
    /// An OCR layout to the OCR delegate when allowed, else (when allowed)
    /// the characters' centres as a points report.
    void onOcrResult(const ocr::OcrResult& result, std::string_view name) override;
    /// didFailDetection when allowed and no detection of the run succeeded.
    void onDetectionFailed() override;

    /// The characters' centres of an OCR result as a points record with the
    /// result's transform; status 1 when there are points, else 0.
    static DisplayablePoints pointsOfOcrResult(const ocr::OcrResult& result);

    // Settings.
    /// The collection's recognitionDebugMode (0 normal, 2 detection only).
    std::atomic<int64_t> recognitionMode{0};
    std::atomic<bool> allowFailedDetectionCallback{false};
    std::atomic<bool> allowPointsDetectionCallback{false};
    std::atomic<bool> allowQuadDetectionCallback{false};
    std::atomic<bool> allowDebugImageCallback{false};
    std::atomic<bool> allowGlareCallback{false};
    std::atomic<bool> allowOcrResultCallback{false};

    /// Debug text on or off; switching it on (again) restarts the statistics
    /// from zero, switching it off drops them.
    void setAllowDebugTextCallback(bool allow);
    bool allowDebugTextCallback() const;
    /// A copy of the statistics; none while the debug text is off.
    std::optional<RecognitionStatistics> statistics() const;

    /// The scanning region, normalised to the frame.
    cv::Rect_<float> roi() const;
    void setRoi(const cv::Rect_<float>& roi);

    /// Every allow-flag off and statistics dropped.
    void clearCallbackPermissions();

    std::shared_ptr<QZVRecognitionDelegate> delegate() const { return delegate_.lock(); }
    std::shared_ptr<QZVCoordinator> coordinator() const { return coordinator_.lock(); }
    /// Set once by the coordinator that owns this delegate, before any run.
    void setCoordinator(std::weak_ptr<QZVCoordinator> coordinator) { coordinator_ = std::move(coordinator); }

private:
    /// Counts a finished detection; in detection-only mode sends the text.
    void detectionStatistics(uint8_t detectionStatus);
    /// Records a finished recognition (not in detection-only mode).
    void recognitionStatistics(bool success);
    void pointsReport(const DisplayablePoints& points);
    /// The text of the statistics (call with statisticsMutex_ held).
    std::string debugTextLocked() const;
    void sendDebugText(const std::string& text);

    std::weak_ptr<QZVRecognitionDelegate> delegate_;
    std::weak_ptr<QZVCoordinator> coordinator_;

    mutable std::mutex roiMutex_;
    cv::Rect_<float> roi_{0, 0, 1, 1};

    mutable std::mutex statisticsMutex_;
    bool allowDebugTextCallback_ = false;
    std::optional<RecognitionStatistics> statistics_;
};

}  // namespace qzx
