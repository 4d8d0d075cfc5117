#include "CommonFramework/API/Runner/NativeRecognizerDelegate.h"

#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "CommonFramework/API/Images/QZVAffineTransform.h"
#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"
#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVOcrLayout.h"
#include "CommonFramework/API/Runner/QZVRecognitionDelegate.h"
#include "core/runtime/Unicode.h"
#include "parsing/RecognitionContext.h"

namespace qzx {

namespace {

std::string fixed6(double value) {
    const int length = std::snprintf(nullptr, 0, "%f", value);
    if (length <= 0) return {};
    std::string text(size_t(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%f", value);
    text.resize(size_t(length));
    return text;
}

plat::ImageOrientation imageOrientationOfCode(int code) {
    switch (code) {
        case 1: return plat::ImageOrientation::Up;
        case 2: return plat::ImageOrientation::Left;
        case 3:
        case 4: return plat::ImageOrientation::Down;
        default: return plat::ImageOrientation::Right;
    }
}

/// Scale factors of magnitude below 0.001 are raised to it (keeping the
/// sign); exactly 0 becomes -0.001.
double boundedScale(double value) {
    if (value == 0) return -0.001;
    if (std::abs(value) < 0.001) return std::copysign(0.001, value);
    return value;
}

/// A character as the debug drawing prints it: printable ASCII as itself,
/// every other UTF-8 byte as a question mark.
std::string printableText(uint16_t value) {
    std::string utf8;
    unicode::appendUtf8CodePoint(value, utf8);
    for (char& c : utf8)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return utf8;
}

}  // namespace

NativeRecognizerDelegate::NativeRecognizerDelegate(std::weak_ptr<QZVRecognitionDelegate> delegate,
                                                   std::weak_ptr<QZVCoordinator> coordinator)
    : delegate_(std::move(delegate)), coordinator_(std::move(coordinator)) {
    failedDetection_ = true;
}

NativeRecognizerDelegate::~NativeRecognizerDelegate() = default;

// ---- settings ------------------------------------------------------------------

void NativeRecognizerDelegate::setAllowDebugTextCallback(bool allow) {
    std::lock_guard<std::mutex> lock(statisticsMutex_);
    allowDebugTextCallback_ = allow;
    if (allow) {
        statistics_.emplace();
    } else {
        statistics_.reset();
    }
}

bool NativeRecognizerDelegate::allowDebugTextCallback() const {
    std::lock_guard<std::mutex> lock(statisticsMutex_);
    return allowDebugTextCallback_;
}

std::optional<RecognitionStatistics> NativeRecognizerDelegate::statistics() const {
    std::lock_guard<std::mutex> lock(statisticsMutex_);
    return statistics_;
}

cv::Rect_<float> NativeRecognizerDelegate::roi() const {
    std::lock_guard<std::mutex> lock(roiMutex_);
    return roi_;
}

void NativeRecognizerDelegate::setRoi(const cv::Rect_<float>& roi) {
    std::lock_guard<std::mutex> lock(roiMutex_);
    roi_ = roi;
}

void NativeRecognizerDelegate::clearCallbackPermissions() {
    setAllowDebugTextCallback(false);
    allowFailedDetectionCallback = false;
    allowPointsDetectionCallback = false;
    allowQuadDetectionCallback = false;
    allowDebugImageCallback = false;
    allowGlareCallback = false;
    allowOcrResultCallback = false;
}

// ---- statistics ----------------------------------------------------------------

std::string NativeRecognizerDelegate::debugTextLocked() const {
    const RecognitionStatistics& s = *statistics_;
    std::string text = "Last detection time: " + fixed6(s.lastDetectionTime_) + " ms\n" +
                       "Detections: successful " + std::to_string(s.successfulDetections_) + " of " +
                       std::to_string(s.detectionAttempts_) + " attempts.";
    if (s.lastRecognitionTime_ > -1) {
        text += "\nLast recognition time: " + fixed6(s.lastRecognitionTime_) + " ms\n" +
                "Recognitions: successful " + std::to_string(s.successfulRecognitions_) + " of " +
                std::to_string(s.successfulDetections_) + " attempts.";
    }
    return text;
}

void NativeRecognizerDelegate::sendDebugText(const std::string& text) {
    if (auto d = delegate()) d->didOutputDebugText(text);
}

void NativeRecognizerDelegate::detectionStatistics(uint8_t detectionStatus) {
    if (detectionStatus != 0) failedDetection_ = false;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(statisticsMutex_);
        if (!allowDebugTextCallback_ || !statistics_) return;
        statistics_->lastDetectionTime_ = statistics_->timer_.elapsedMs();
        if (detectionStatus != 0) ++statistics_->successfulDetections_;
        if (recognitionMode != kDetectionOnlyMode) return;
        statistics_->lastRecognitionTime_ = -1;
        text = debugTextLocked();
    }
    sendDebugText(text);
}

void NativeRecognizerDelegate::recognitionStatistics(bool success) {
    if (recognitionMode == kDetectionOnlyMode) return;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(statisticsMutex_);
        if (!allowDebugTextCallback_ || !statistics_) return;
        if (success) ++statistics_->successfulRecognitions_;
        statistics_->lastRecognitionTime_ = statistics_->timer_.elapsedMs();
        text = debugTextLocked();
    }
    sendDebugText(text);
}

// ---- reports of a run ----------------------------------------------------------

void NativeRecognizerDelegate::showImage(const cv::Mat& image) { onDebugImage(image, 1); }

void NativeRecognizerDelegate::onDetectionStarted() {
    std::lock_guard<std::mutex> lock(statisticsMutex_);
    if (!statistics_) return;
    ++statistics_->detectionAttempts_;
    statistics_->timer_.start();
}

void NativeRecognizerDelegate::pointsReport(const DisplayablePoints& points) {
    if (!allowPointsDetectionCallback) return;
    if (auto d = delegate()) d->didFinishDetectionWithDisplayablePoints(std::make_shared<QZVDisplayablePointsDetection>(points));
}

void NativeRecognizerDelegate::onPointsDetection(const DisplayablePoints& points) { pointsReport(points); }

bool NativeRecognizerDelegate::onQuadDetectionFinished(const DisplayableQuad& quad) {
    detectionStatistics(quad.detectionStatus);
    if (allowQuadDetectionCallback) {
        if (auto d = delegate()) d->didFinishDetectionWithDisplayableQuad(std::make_shared<QZVDisplayableQuadDetection>(quad));
    }
    return recognitionMode != kDetectionOnlyMode;
}

bool NativeRecognizerDelegate::onPointsDetectionFinished(const DisplayablePoints& points) {
    detectionStatistics(points.detectionStatus);
    pointsReport(points);
    return recognitionMode != kDetectionOnlyMode;
}

void NativeRecognizerDelegate::onRecognitionStarted() {
    if (recognitionMode == kDetectionOnlyMode) return;
    std::lock_guard<std::mutex> lock(statisticsMutex_);
    if (statistics_) statistics_->timer_.start();
}

void NativeRecognizerDelegate::onRecognitionFinished(const RecognitionOutcome& outcome) {
    recognitionStatistics(outcome.success);
}

void NativeRecognizerDelegate::onRecognizerFinished(const RecognizerResultState& state) {
    recognitionStatistics(state == RecognizerResultState::Valid);
}

void NativeRecognizerDelegate::onGlare(RecognitionContext& context) {
    if (!allowGlareCallback) return;
    if (auto d = delegate()) d->didDetectGlare(context.recognitionStatus_ == 1);
}

void NativeRecognizerDelegate::onDetectionFailed() {
    if (!allowFailedDetectionCallback || !failedDetection_) return;
    if (auto d = delegate()) d->didFailDetection();
}

cv::Matx33d NativeRecognizerDelegate::computeScreenTransform(cv::Size frameSize, const Quadrangle& source,
                                                             const Quadrangle& destination, bool reverse) {
    const Quadrangle a = reverse ? Quadrangle(source.lowerRight(), source.lowerLeft(), source.upperRight(),
                                              source.upperLeft())
                                 : source;
    QZVAffineTransform m = QZVAffineTransform::identity();
    if (!a.isEmpty() && !destination.isEmpty()) {
        const cv::Point_<short> from[3] = {destination.upperLeft(), destination.upperRight(), destination.lowerLeft()};
        const cv::Point_<short> to[3] = {a.upperLeft(), a.upperRight(), a.lowerLeft()};
        const cv::Mat t = mv::affineTransform(from, to);
        if (t.rows == 2 && t.cols == 3 && t.type() == CV_64F && cv::checkRange(t)) {
            m = {t.at<double>(0, 0), t.at<double>(1, 0), t.at<double>(0, 1),
                 t.at<double>(1, 1), t.at<double>(0, 2), t.at<double>(1, 2)};
        }
    }

    // The scanning region within the frame; a region or frame without width
    // or height leaves this step out.
    const cv::Rect_<float> region = roi();
    const double W = frameSize.width, H = frameSize.height;
    if (region.width > 0 && region.height > 0 && W > 0 && H > 0) {
        m = m.concat(QZVAffineTransform::translation(region.x * W / region.width, region.y * H / region.height))
                .concat(QZVAffineTransform::scale(region.width / W, region.height / H));
    }

    const auto d = delegate();
    m = m.concat(d ? d->affineTransformMatrixToScreen() : QZVAffineTransform{});
    m.a = boundedScale(m.a);
    m.d = boundedScale(m.d);
    return m.matrix();
}

void NativeRecognizerDelegate::onDebugImage(const cv::Mat& image, int orientation) {
    if (!allowDebugImageCallback) return;
    if (auto d = delegate()) d->didOutputDebugImage(std::make_shared<QZVCvMatImage>(image, imageOrientationOfCode(orientation)));
}

void NativeRecognizerDelegate::showDrawBuffer(int orientation) { onDebugImage(drawBuffer_, orientation); }

void NativeRecognizerDelegate::drawOcrResult(const cv::Mat& image, const ocr::OcrResult& result, std::string_view) {
    if (!allowDebugImageCallback) return;
    onDebugImage(image, 1);
    if (image.empty()) return;

    cv::Mat canvas;
    if (image.channels() == 1) {
        cv::cvtColor(image, canvas, cv::COLOR_GRAY2BGRA);
    } else {
        canvas = image.clone();
    }
    const cv::Scalar red(0, 0, 255, 0), green(0, 255, 0, 0), black(0, 0, 0, 0);
    for (ocr::OcrResultCharIterator it(&result); !it.atEnd();) {
        const ocr::OcrChar& c = it.current();
        const int x = c.box.x, y = c.box.y, w = c.box.width, h = c.box.height;
        cv::rectangle(canvas, cv::Point(x, y), cv::Point(x + w, y + h), c.isUncertain ? red : green, 1);
        cv::rectangle(canvas, cv::Point(x - 2, y - 16), cv::Point(x + 12, y), black, cv::FILLED);
        cv::putText(canvas, printableText(c.value), cv::Point(x, y - 4), cv::FONT_HERSHEY_PLAIN, 1.0, green, 2,
                    cv::LINE_AA);
        bool atEnd = false;
        it.advance(atEnd);
    }
    onDebugImage(canvas, 1);
}

DisplayablePoints NativeRecognizerDelegate::pointsOfOcrResult(const ocr::OcrResult& result) {
    DisplayablePoints points;
    points.transform = result.transform_;
    for (ocr::OcrResultCharIterator it(&result); !it.atEnd();) {
        const ocr::Box& box = it.current().box;
        if (!box.isEmpty() && box.width > 0 && box.height > 0)
            points.points.emplace_back(box.x + box.width / 2, box.y + box.height / 2);
        bool atEnd = false;
        it.advance(atEnd);
    }
    points.detectionStatus = points.points.empty() ? 0 : 1;
    return points;
}

void NativeRecognizerDelegate::onOcrResult(const ocr::OcrResult& result, std::string_view name) {
    if (allowOcrResultCallback) {
        if (auto d = delegate()) d->didObtainOcrResult(std::make_shared<QZVOcrLayout>(result), std::string(name));
        return;
    }
    if (allowPointsDetectionCallback) pointsReport(pointsOfOcrResult(result));
}

}  // namespace qzx
