#pragma once
// Whole-document capture: the document-detector network locates a card or a
// page on every good frame; once the detection is large enough, inside the
// frame and stable, the document is straightened (with optional margins) and
// an embedded image-return processor keeps the sharpest of several frames.
// The result is the location, the straightened image and its encoding.

#include <cstdint>

#include "core/imaging/Dewarper.h"
#include "core/imaging/Quadrangle.h"
#include "parsing/ImageReturnProcessor.h"
#include "parsing/MutableImageResult.h"
#include "recognition/FullDocumentImageOptions.h"
#include "recognition/RecognizerImpl.h"
#include "recognition/detectors/DetectionStabilityHistory.h"

namespace qzx {

/// One use of the process-wide document-detector network: binds its weights
/// (from the resource bundle) and reserves its scratch memory for a 4:3
/// frame; the destructor drops the use (the last one unmaps the weights).
class DocumentDetectorNetworkUse {
public:
    DocumentDetectorNetworkUse() = default;
    DocumentDetectorNetworkUse(const DocumentDetectorNetworkUse&) = delete;
    DocumentDetectorNetworkUse& operator=(const DocumentDetectorNetworkUse&) = delete;
    ~DocumentDetectorNetworkUse() { release(); }

    /// False, with a log line and no use held, when the weights cannot be
    /// bound or the scratch memory cannot be reserved.
    bool acquire();
    void release();
    bool held() const { return held_; }

private:
    bool held_ = false;
};

namespace Recognizers {

struct DocumentCaptureRecognizer {
    struct Settings : Options::Image::FullDocument_v2 {
        /// Agreeing camera detections required, and frames the image-return
        /// processor compares.
        std::uint8_t numStableDetectionsThreshold = 2;
        /// Smallest ratio of the document's shorter vertical side to the
        /// frame's shorter side.
        float minDocumentScale = 0.5f;

        bool operator==(const Settings&) const = default;
    };
    /// Camera frames looked at since the last reset, and how many of them
    /// stopped at each gate on the way to a capture: what to tell a user
    /// when nothing is captured.
    struct Tally {
        std::uint32_t frames = 0;
        /// Under the frame quality gate: soft, or taken while shaking.
        std::uint32_t blurred = 0;
        /// Sharp enough, but the network found no document.
        std::uint32_t notFound = 0;
        /// A corner lies outside the frame.
        std::uint32_t partlyOutside = 0;
        /// Shorter than minDocumentScale of the frame.
        std::uint32_t tooSmall = 0;
        /// Accepted, but the detections did not yet agree or the document
        /// still moved.
        std::uint32_t unsteady = 0;

        bool operator==(const Tally&) const = default;
    };
    struct Result : EntityResult {
        MutableImageResult fullDocumentImage_;
        Quadrangle detectionLocation_;
    };
    struct Impl {
        explicit Impl(const Settings& settings);
        /// Gives the embedded processor the settings that follow from
        /// `settings`, restarts its search and empties the history.
        void applySettings(const Settings& settings);

        processor::ImageReturnProcessorEntity processor;
        mv::ImageDewarper dewarper;
        DetectionStabilityHistory history;
        DocumentDetectorNetworkUse network;
        Tally tally;
    };

    static constexpr std::uint32_t kRecognizerId = 44;
    static constexpr Recognizer_v2::Descriptor kDescriptor{
        .requiresFrameQualityEstimation = true,
        .requiresOCREngine = true,
        .requiresGPUAcceleration = true,
        .requiresAutofocus = true,
        .requiresLandscapeMode = false,
        .requiresBGRAFrame = true,
        .canProcessFrame = true,
        .canProcessString = false,
    };

    /// The settings of the embedded image-return processor.
    static processor::Processors::ImageReturnProcessor::Settings processorSettings(const Settings& settings);
};

}  // namespace Recognizers

using DocumentCaptureRecognizerEntityBase =
    RecognizerImpl<Recognizers::DocumentCaptureRecognizer, RecognizerImplTraits<EntityImplReuseLevel::Supported>>;

template <>
void DocumentCaptureRecognizerEntityBase::initialize();
template <>
void DocumentCaptureRecognizerEntityBase::reset(bool hard);
template <>
void DocumentCaptureRecognizerEntityBase::reconfigure();
template <>
void DocumentCaptureRecognizerEntityBase::rebuildImpl();
template <>
void DocumentCaptureRecognizerEntityBase::recognize(RecognitionContext& context);

class DocumentCaptureRecognizerEntity final : public DocumentCaptureRecognizerEntityBase {
public:
    using DocumentCaptureRecognizerEntityBase::DocumentCaptureRecognizerEntityBase;

    /// Moves `other`'s result into this one: state (the other's becomes
    /// Empty), image and encoded bytes (the other's become empty), location
    /// (copied).
    void consumeResult(Result& other);

    /// The camera frames since the last reset by the gate that stopped them
    /// (all zero out of use). Written while a frame is recognised: read it
    /// between frames.
    Recognizers::DocumentCaptureRecognizer::Tally tally() const;
};

}  // namespace qzx
