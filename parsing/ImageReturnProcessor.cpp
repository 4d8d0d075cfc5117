/*
 * Picks one image of a region from a run of frames and can turn it into JPEG bytes. process()
 * drops frames with glare, counts the other camera frames and compares their quality. Until the
 * required count is reached the best image waits in the Impl; then it moves into the result, and a
 * later frame of higher quality replaces it there directly. finishResult() encodes whatever raw
 * image the result holds at that point.
 */
#include "parsing/ImageReturnProcessor.h"

#include <exception>

#include <opencv2/imgcodecs.hpp>

#include "core/imaging/GlareAnalysis.h"
#include "core/imaging/ICameraFrame.h"
#include "core/runtime/Log.h"
#include "parsing/RecognitionContext.h"

namespace qzx {
namespace processor {

namespace {

using Kind = Processors::ImageReturnProcessor;

// The ratio measured with the input's values weighs three times the one measured with the frame's
// own. With g1 = 0.003 and g2 = 0 the mean is 0.00225 and the frame is refused; with g1 = 0 and g2
// = 0.006 it is 0.0015 and the frame passes.
bool hasGlare(const cv::Mat& image, const ProcessorInput& input) {
    const float g1 = mv::estimateGlareRatio(image, input.glareThreshold, input.glareWeight);
    const mv::GlareThresholds own = mv::computeGlareThresholds(image);
    const float g2 = mv::estimateGlareRatio(image, own.threshold, own.weight);
    return (3.0f * g1 + g2) * 0.25f >= Processors::kImageReturnGlareLimit;
}

// The image to keep: its own pixels when it will be changed by the
// preprocess step or when it does not own counted pixels (a recycled camera
// buffer must not change or free what is kept); otherwise shared.
cv::Mat keptImage(const cv::Mat& image, const Kind::Settings& settings) {
    cv::Mat kept = (settings.preprocess || image.u == nullptr) ? image.clone() : image;
    if (settings.preprocess) settings.preprocess(kept);
    return kept;
}

}  // namespace

void ImageReturnProcessorEntity::applySettings(const Settings& settings) {
    settings_.encodeImage = settings.encodeImage;
    settings_.numberOfFramesRequired = settings.numberOfFramesRequired;
    settings_.detectGlare = settings.detectGlare;
    // reconfigure() passes settings_ itself, and the guard then skips assigning the callable to
    // itself.
    if (&settings != &settings_) settings_.preprocess = settings.preprocess;
    if (pImpl_) {
        pImpl_->reset();
        result_ = Result{};
    }
}

void Kind::encodeResultImage(Result& result, bool encodeImage) {
    if (!encodeImage) return;
    const cv::Mat& image = result.image_.rawImage_;
    const int channels = image.channels();
    if (image.empty() || (channels != 1 && channels != 3 && channels != 4)) {
        log(kLogError, "func", "line", __LINE__, "No image of 1, 3 or 4 channels to encode");
        return;
    }
    try {
        // Encoding goes into a local buffer first, so an encoder that fails or throws leaves the
        // result's encodedImage_ as it was.
        std::vector<uchar> encoded;
        if (cv::imencode(".jpg", image, encoded, {cv::IMWRITE_JPEG_QUALITY, 95})) {
            result.image_.encodedImage_.assign(encoded.begin(), encoded.end());
        }
    } catch (const std::exception& e) {
        log(kLogError, "func", "line", __LINE__, "Image encoding failed: %s", e.what());
    }
}

template <>
bool ProcessorImpl<Kind>::process(ProcessorInput& input, const cv::Mat& image, const Quadrangle&, const Quadrangle&) {
    if (!pImpl_ || input.recognitionContext == nullptr || image.empty()) return false;
    RecognitionContext& context = *input.recognitionContext;
    // Two negative glare values switch the check off even when detectGlare is set. A refused frame
    // returns before the counter, so it neither counts towards the required frames nor competes on
    // quality.
    if (settings_.detectGlare && (input.glareThreshold >= 0.0f || input.glareWeight >= 0.0f) &&
        hasGlare(image, input)) {
        log(kLogWarning, "func", "line", __LINE__, "Detected glare, won't use this image");
        context.recognitionStatus_ = 1;
        return context.isCancelled();
    }

    // Every frame that is used is prepared, whether or not it beats the
    // best one: a preprocess step may count or inspect the frames.
    cv::Mat prepared = settings_.preprocess ? keptImage(image, settings_) : cv::Mat();
    Impl& impl = *pImpl_;
    const std::uint64_t required = settings_.numberOfFramesRequired;
    // Input without a camera frame is treated like a video frame and counted; a still image skips
    // the count and goes straight into the result.
    const bool still = context.cameraFrame_ != nullptr && context.cameraFrame_->isStillImage();
    if (!still) {
        ++impl.frameCount_;
        // With 3 frames required and qualities 0.5, 0.7 and 0.6, the third frame publishes the
        // second one's image. Had the third scored 0.9, the comparison below would replace that
        // image at once. A requirement of 0 or 1 needs no hand-over, since the first frame already
        // goes into the result.
        if (impl.frameCount_ >= 2 && impl.frameCount_ == required) {
            result_.image_.rawImage_ = impl.bestImage_;
            result_.state_ = ParserResultState::Valid;
        }
    }
    // Negative quality becomes 0, which still beats the starting -1, so such a first frame is
    // kept. The comparison is strict: on a tie the earlier image stays.
    const double quality = input.documentQuality < 0.0 ? 0.0 : input.documentQuality;
    if (quality > impl.bestQuality_) {
        impl.bestQuality_ = quality;
        // The prepared copy is moved, not made again, so the preprocess step runs once per
        // accepted frame.
        cv::Mat kept = settings_.preprocess ? std::move(prepared) : keptImage(image, settings_);
        if (still || impl.frameCount_ >= required) {
            result_.image_.rawImage_ = std::move(kept);
            result_.state_ = ParserResultState::Valid;
        } else {
            impl.bestImage_ = std::move(kept);
        }
    }
    return context.isCancelled();
}

template <>
bool ProcessorImpl<Kind>::shouldProcess(ProcessorInput& input) {
    return input.imageReturnEnabled;
}

template <>
bool ProcessorImpl<Kind>::isColorDropoutDisabled() {
    return false;
}

template <>
void ProcessorImpl<Kind>::finishResult() {
    // Encoding here and not in process() means that images replaced by a better one cost no JPEG
    // work.
    Kind::encodeResultImage(result_, settings_.encodeImage);
}

}  // namespace processor
}  // namespace qzx
