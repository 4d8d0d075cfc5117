#pragma once
// The templating recognizer: its detector locates a document on every
// accepted frame, the templating classes of its settings classify it (or the
// class found on an earlier frame is reused) and read the class's processor
// groups; the state follows from the class's processors. It can read a
// document lying upside down, and measures glare and sharpness on a small
// straightened preview when its settings or classes need them.

#include <cstdint>
#include <span>
#include <vector>

#include "core/imaging/Dewarper.h"
#include "recognition/FrameAcceptanceFilter.h"
#include "recognition/RecognizerImpl.h"
#include "recognition/detectors/QuadWithSizeDetector.h"
#include "recognition/templating/TemplatingClass.h"
#include "recognition/templating/TemplatingProcessing.h"

namespace qzx {
namespace Recognizers {

template <int Kind>
struct DetectorRecognizer_v2;

/// Reads documents with templating classes.
template <>
struct DetectorRecognizer_v2<0> {
    struct DynamicSettings {
        virtual ~DynamicSettings() = default;
        /// The classes in classification order.
        virtual std::span<templating::BaseTClass* const> classes() const { return classes_; }

        /// Measure glare on the document's preview and skip glared regions.
        bool useGlareDetector = true;
        /// Try the document turned by a half turn when it cannot be read
        /// upright (document detector only).
        bool allowFlipped = false;
        /// Locates the document; owned by the public wrapper.
        QuadWithSizeDetector* pDetector = nullptr;
        /// Owned by the public wrapper; null entries are ignored.
        std::vector<templating::BaseTClass*> classes_;
    };
    using Settings = DynamicSettings;

    struct Result : EntityResult {
        /// The class that matched the document; null until one matched.
        const templating::BaseTClass* documentClassification_ = nullptr;
        /// True when the last class processing of the last processed frame
        /// matched.
        bool currentFrameClassified_ = false;
    };

    /// How the document is read.
    enum class OrientationMode : std::uint32_t { Unknown = 0, Upright = 1, HalfTurn = 2 };

    struct Impl {
        /// The cache slot the matched class is written to.
        std::uint8_t cacheSlot = kCacheSlotTemplatingClass;
        mv::ImageDewarper dewarper;
        /// Glare values, quality, frame counter and image-return flags handed
        /// to the class processing.
        templating::TemplatingState state;
        FrameAcceptanceFilter filter;
        OrientationMode orientationMode = OrientationMode::Unknown;
    };

    static constexpr std::uint32_t kRecognizerId = 40;
    static constexpr Recognizer_v2::Descriptor kDescriptor{
        .requiresFrameQualityEstimation = true,
        .requiresOCREngine = true,
        .requiresGPUAcceleration = true,
        .requiresAutofocus = true,
        .requiresBGRAFrame = true,
        .canProcessFrame = true,
    };
    /// Pixels per inch of the glare and sharpness preview.
    static constexpr float kPreviewDpi = 250.0f;
};

}  // namespace Recognizers

using DetectorRecognizerEntity =
    RecognizerImpl<Recognizers::DetectorRecognizer_v2<0>, RecognizerImplTraits<EntityImplReuseLevel::Disabled>>;

template <>
void DetectorRecognizerEntity::initialize();
template <>
void DetectorRecognizerEntity::terminate();
template <>
void DetectorRecognizerEntity::reset(bool hard);
template <>
void DetectorRecognizerEntity::reconfigure();
template <>
void DetectorRecognizerEntity::recognize(RecognitionContext& context);

/// The document turned by a half turn: upper-left and lower-right corners
/// exchanged, upper-right and lower-left exchanged.
QuadWithSizeDetectorResult halfTurnDetection(const QuadWithSizeDetectorResult& detection);

}  // namespace qzx
