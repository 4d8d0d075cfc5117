/*
 * Captures a document by passing each frame through a row of gates: quality, network detection,
 * size and position, agreement over several camera frames, and rest. A frame that passes them is
 * straightened and handed to the embedded image processor when an image is wanted, and the result
 * becomes Valid once that processor has finished. The history, tally and processor live in pImpl_
 * and carry over from frame to frame until a reset. initialize must succeed first, since a null
 * pImpl_ marks the recognizer as out of use.
 */
#include "recognition/DocumentCaptureRecognizer.h"

#include <algorithm>
#include <vector>

#include "core/imaging/FrameQualityEstimator.h"
#include "core/imaging/ICameraFrame.h"
#include "core/runtime/Allocator.h"
#include "core/runtime/Log.h"
#include "core/runtime/ResourceBundle.h"
#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/networks/DocumentDetectorNetwork.h"
#include "recognition/detectors/DocumentEdges.h"
#include "parsing/RecognitionContext.h"
#include "recognition/DocumentCaptureGeometry.h"
#include "recognition/detectors/DocumentDetector.h"
#include "recognition/detectors/DocumentGeometry.h"

namespace qzx {

namespace {

// Width part 4, height part 3.
constexpr std::uint32_t kLandscapeFourByThree = 4u | (3u << 8);

}  // namespace

// Takes at most one binding per object: a repeated call returns true without binding again, so a
// single release balances it. held_ is set only after both steps succeed.
bool DocumentDetectorNetworkUse::acquire() {
    if (held_) return true;
    const std::string directory = resourcesBundlePath();
    if (!ocr::bindDocumentDetectorModel(directory.data(), directory.size())) {
        QZX_LOG(kLogError, "Document detector model could not be loaded; document capture stays empty");
        return false;
    }
    const ocr::DetectorInputGeometry geometry = ocr::documentDetectorInputGeometry(kLandscapeFourByThree);
    if (!allocator::reserve(geometry.inputStageBytes)) {
        QZX_LOG(kLogError, "Document detector scratch memory could not be reserved; document capture stays empty");
        // held_ is still false here, so release would do nothing; the binding just made has to be
        // undone by hand.
        ocr::unbindDeepModel(ocr::DeepModelId::DocumentDetector);
        return false;
    }
    held_ = true;
    return true;
}

void DocumentDetectorNetworkUse::release() {
    if (!held_) return;
    ocr::unbindDeepModel(ocr::DeepModelId::DocumentDetector);
    held_ = false;
}

namespace Recognizers {

processor::Processors::ImageReturnProcessor::Settings DocumentCaptureRecognizer::processorSettings(
    const Settings& settings) {
    processor::Processors::ImageReturnProcessor::Settings s;
    s.encodeImage = settings.encodedImage;
    s.numberOfFramesRequired = settings.numStableDetectionsThreshold;
    s.detectGlare = false;
    return s;
}

DocumentCaptureRecognizer::Impl::Impl(const Settings& settings) : processor(processorSettings(settings)) {
    processor.initialize();
}

// Keeps the network binding and the dewarper, so a settings change does not load the weights
// again. Detections gathered under the old threshold are dropped along with the tally.
void DocumentCaptureRecognizer::Impl::applySettings(const Settings& settings) {
    processor.applySettings(processorSettings(settings));
    processor.reset(true);
    history.clear();
    tally = {};
}

}  // namespace Recognizers

template <>
void DocumentCaptureRecognizerEntityBase::initialize() {
    result_ = Result{};
    // Built in a local first: if the network cannot be had, the half-ready Impl is destroyed on
    // return and pImpl_ stays null.
    auto impl = std::make_unique<Impl>(settings_);
    // Without the network the recognizer stays out of use: recognize logs and
    // does nothing.
    if (!impl->network.acquire()) {
        pImpl_.reset();
        return;
    }
    pImpl_ = std::move(impl);
}

template <>
void DocumentCaptureRecognizerEntityBase::reset(bool hard) {
    result_ = Result{};
    if (!pImpl_) return;
    // `hard` matters to the processor alone; the history and the tally start afresh on either kind
    // of reset.
    pImpl_->processor.reset(hard);
    pImpl_->history.clear();
    pImpl_->tally = {};
}

template <>
void DocumentCaptureRecognizerEntityBase::rebuildImpl() {
    if (pImpl_) pImpl_->applySettings(settings_);
}

template <>
void DocumentCaptureRecognizerEntityBase::reconfigure() {
    if (!pImpl_) return;
    rebuildImpl();
    result_ = Result{};
}

namespace {

using Capture = Recognizers::DocumentCaptureRecognizer;

// The first detection of the network on the frame's gray image; none when
// the image cannot be given to the network or nothing was found.
std::optional<Quadrangle> networkCorners(mv::ICameraFrame& frame, RecognitionContext& context) {
    const cv::Mat& gray = frame.grayImage();
    // packImage takes rows, columns and step as 16-bit values, so a larger image is refused here
    // rather than cut short by the casts.
    if (gray.empty() || gray.type() != CV_8UC1 || gray.rows > 0xFFFF || gray.cols > 0xFFFF || gray.step[0] > 0xFFFF)
        return std::nullopt;
    std::vector<ocr::DocumentQuad> found;
    ocr::runDocumentDetectorNetwork(found, gray.data,
                                    ocr::packImage(std::uint16_t(gray.rows), std::uint16_t(gray.cols),
                                                   std::uint16_t(gray.step[0])),
                                    &context.delegate().cancel_);
    if (found.empty()) return std::nullopt;
    // The network places corners within a percent or so of the frame; on
    // the frame's own edges they come to the card's border, so that the
    // straightened card holds no strip of what lies beside it.
    const std::optional<Quadrangle> corners = captureCornersFromDetection(found.front().corners);
    if (!corners) return corners;
    // Refinement is optional: when the edges cannot be measured, the network's own corners are
    // used.
    const std::optional<DocumentEdges> edges = measureDocumentEdges(gray, *corners, kNetworkSideReach);
    return edges ? edges->refined : *corners;
}

}  // namespace

template <>
void DocumentCaptureRecognizerEntityBase::recognize(RecognitionContext& context) {
    if (!pImpl_) {
        QZX_LOG(kLogError, "Document capture recognizer is not initialized; nothing recognized");
        return;
    }
    mv::ICameraFrame* frame = context.cameraFrame_;
    if (frame == nullptr) {
        QZX_LOG(kLogWarning, "Document capture recognizer needs a frame; nothing recognized");
        return;
    }
    // A capture from an earlier frame keeps its image and location but loses Valid until this
    // frame passes every gate. An Empty result stays Empty.
    if (result_.state_ != RecognizerResultState::Empty) result_.state_ = RecognizerResultState::Uncertain;

    RecognizerDelegate& delegate = context.delegate();
    delegate.onDetectionStarted();

    // Camera frames are tallied by the gate that stops them.
    Capture::Tally* tally = frame->isStillImage() ? nullptr : &pImpl_->tally;
    const auto count = [tally](std::uint32_t Capture::Tally::*gate) {
        if (tally) ++(tally->*gate);
    };
    count(&Capture::Tally::frames);

    std::optional<Quadrangle> corners;
    const bool sharp = frame->isGoodQuality();
    // The network is not run on a frame of poor quality, so missing corners mean either blurred or
    // not found; `sharp` tells the two apart below.
    if (sharp) corners = networkCorners(*frame, context);
    if (!corners || context.isCancelled()) {
        // A cancelled frame is counted in `frames` but at no gate, so the gate counts need not add
        // up to `frames`.
        if (!context.isCancelled()) count(sharp ? &Capture::Tally::notFound : &Capture::Tally::blurred);
        // The empty quad closes the detection announced by onDetectionStarted, so the delegate
        // hears of an end on this path too.
        delegate.onQuadDetectionFinished(DisplayableQuad{});
        return;
    }

    const cv::Size frameSize = frame->size();
    const CaptureStatus status = captureDetectionStatus(frameSize, *corners, settings_.minDocumentScale);
    if (status == CaptureStatus::PartlyOutside) count(&Capture::Tally::partlyOutside);
    if (status == CaptureStatus::TooSmall) count(&Capture::Tally::tooSmall);
    DisplayableQuad record;
    record.transform = delegate.computeScreenTransform(frameSize, Quadrangle(), Quadrangle(), false);
    record.detectionCode = 0;
    record.detectionStatus = std::uint8_t(status);
    record.quadrangle = *corners;
    // Rejected detections are reported as well, with their status and the corners as detected. The
    // delegate can end the frame by returning false, which no gate counts.
    const bool goOn = delegate.onQuadDetectionFinished(record);
    if (status != CaptureStatus::Accepted || !goOn) return;

    Impl& impl = *pImpl_;
    // From here on the corners follow the frame's orientation; the history, the straightening and
    // the result all use this quadrangle, not the one reported to the delegate.
    const Quadrangle location = detector::Detectors::DocumentDetector::orientCorners(*corners, frame->orientation());
    if (!frame->isStillImage()) {
        const std::uint8_t threshold = settings_.numStableDetectionsThreshold;
        impl.history.push(location, threshold, 1.0f);
        if (!impl.history.isStable(threshold)) {
            count(&Capture::Tally::unsteady);
            return;
        }
        // Stable is not yet still: the document is captured once it rests.
        // As in the history's own test, at the newest pair that moved the
        // detections before its newer member are dropped.
        const auto& entries = impl.history.entries();
        // Walks from the newest pair to the oldest. With entries 0 to 3 and a move between 1 and
        // 2, the pair (2, 3) passes, (1, 2) fails at i = 2, and entries 2 and 3 are kept.
        for (std::size_t i = entries.size(); i-- > 1;) {
            if (!captureAtRest(entries[i - 1].quad, entries[i].quad)) {
                // Copied before clear, because `entries` refers to the history's own storage.
                // Pushing the copies back with their tags lets the next frame build on the
                // detections made since the move.
                const std::vector<DetectionStabilityHistory::Entry> since(entries.begin() + std::ptrdiff_t(i),
                                                                          entries.end());
                impl.history.clear();
                for (const auto& entry : since) impl.history.push(entry.quad, threshold, entry.tag);
                count(&Capture::Tally::unsteady);
                return;
            }
        }
    }

    cv::Mat kept;
    // When neither image form is wanted, straightening and the processor are skipped and the
    // location alone makes the result Valid.
    if (settings_.rawImage || settings_.encodedImage) {
        const DewarpGeometry geometry =
            locationQuad(captureRegion(settings_.extensions), quadMeanSides(location).height, location);
        cv::Mat straightened;
        int error = 0;
        impl.dewarper.dewarp(*frame, geometry.source, geometry.target, straightened, error);
        // Checked before the processor sees anything, so a failed or cancelled straightening does
        // not enter its comparison of frames.
        if (error != 0 || straightened.empty() || context.isCancelled()) return;

        ProcessorInput input;
        input.recognitionContext = &context;
        input.imageReturnEnabled = false;
        // Quality is taken from the straightened image, so the comparison between frames rests on
        // the document and its margins, not on the whole scene.
        input.documentQuality = fq::FrameQualityEstimator::computeQuality(straightened, false);
        // Glare is not measured here, in keeping with detectGlare = false in processorSettings.
        input.glareThreshold = -1.0f;
        input.glareWeight = -1.0f;
        input.frameIndex = ProcessorInput::kNoFrameIndex;
        impl.processor.process(input, straightened, geometry.source, geometry.target);
        // The processor may need further frames before it is Valid; until then the result is left
        // as it was and the next frame continues the search.
        if (impl.processor.state() != RecognizerResultState::Valid) return;
        impl.processor.finishResult();
    }

    // The location is that of the frame completing the capture, while the image may come from an
    // earlier, sharper one.
    result_.detectionLocation_ = location;
    const MutableImageResult& image = impl.processor.result_.image_;
    // A form that was not asked for is emptied, which also clears what an earlier capture left
    // there. Assigning a cv::Mat shares its pixels; the encoded bytes are copied.
    result_.fullDocumentImage_.rawImage_ = settings_.rawImage ? image.rawImage_ : cv::Mat();
    result_.fullDocumentImage_.encodedImage_ =
        settings_.encodedImage ? image.encodedImage_ : std::vector<std::uint8_t>();
    result_.state_ = RecognizerResultState::Valid;
}

Recognizers::DocumentCaptureRecognizer::Tally DocumentCaptureRecognizerEntity::tally() const {
    return pImpl_ ? pImpl_->tally : Capture::Tally{};
}

void DocumentCaptureRecognizerEntity::consumeResult(Result& other) {
    // Without this check, consuming its own result would set the state to Empty and wipe the
    // image.
    if (&other == &result_) return;
    result_.state_ = other.state_;
    other.state_ = RecognizerResultState::Empty;
    result_.fullDocumentImage_.rawImage_ = std::move(other.fullDocumentImage_.rawImage_);
    other.fullDocumentImage_.rawImage_ = cv::Mat();
    result_.fullDocumentImage_.encodedImage_ = std::move(other.fullDocumentImage_.encodedImage_);
    // A moved-from vector has unspecified contents, so it is cleared explicitly to leave the other
    // result truly empty.
    other.fullDocumentImage_.encodedImage_.clear();
    result_.detectionLocation_ = other.detectionLocation_;
}

}  // namespace qzx
