/*
 * Locates a document in a camera frame with the configured detector and runs the templating
 * classes over it to classify and read it. initialize must run first, as it builds the private
 * state that recognize requires. For each accepted frame, recognize checks whether the input is
 * already taken care of, detects, reports the quadrangle to the delegate and hands the detection
 * to processDocument. The class and the orientation that worked are remembered between frames,
 * which narrows the later work, until a reset clears them.
 */
#include "recognition/DetectorRecognizer.h"

#include <cmath>

#include "core/imaging/FrameQualityEstimator.h"
#include "core/imaging/GlareAnalysis.h"
#include "core/imaging/ICameraFrame.h"
#include "core/runtime/Log.h"
#include "parsing/RecognitionContext.h"
#include "recognition/detectors/DocumentGeometry.h"
#include "recognition/detectors/MRTDDetector.h"

namespace qzx {

using Templating = Recognizers::DetectorRecognizer_v2<0>;

// Describes the same document read upside down: each corner trades places with the one diagonally
// opposite, and the rest of the detection, such as its physical height, is copied unchanged.
QuadWithSizeDetectorResult halfTurnDetection(const QuadWithSizeDetectorResult& detection) {
    QuadWithSizeDetectorResult turned = detection;
    const Quadrangle& q = detection.detectionLocation_;
    turned.detectionLocation_ = Quadrangle(q.lowerRight(), q.lowerLeft(), q.upperRight(), q.upperLeft());
    return turned;
}

namespace {

template <class Fn>
void forEachProcessor(std::span<templating::BaseTClass* const> classes, Fn&& fn) {
    // Null entries are skipped, so the settings' class list can be passed as it is.
    for (const templating::BaseTClass* c : classes)
        if (c != nullptr) templating::forEachProcessor(*c, fn);
}

// The classes without null entries, as the class helpers take them.
std::vector<const templating::BaseTClass*> presentClasses(std::span<templating::BaseTClass* const> classes) {
    std::vector<const templating::BaseTClass*> out;
    for (const templating::BaseTClass* c : classes)
        if (c != nullptr) out.push_back(c);
    return out;
}

// The first class's first group: its first classification group, or its
// first non-classification group when it has none.
const templating::BaseProcessorGroup* firstGroup(std::span<templating::BaseTClass* const> classes) {
    const templating::BaseTClass* first = nullptr;
    for (const templating::BaseTClass* c : classes)
        if (c != nullptr) {
            first = c;
            break;
        }
    // Only the first class that is not null is looked at, even if it has no groups and a later one
    // does. A null result is allowed for: initialize then turns imageReturnEnabled off.
    if (first == nullptr) return nullptr;
    if (!first->classificationGroups().empty()) return first->classificationGroups().front();
    if (!first->nonClassificationGroups().empty()) return first->nonClassificationGroups().front();
    return nullptr;
}

// Whether the recognizer's classes can read text at all (a parser group
// opens some classification group).
bool classesParse(std::span<templating::BaseTClass* const> classes) {
    const std::vector<const templating::BaseTClass*> present = presentClasses(classes);
    return templating::hasParsingProcessor(present);
}

}  // namespace

template <>
void DetectorRecognizerEntity::initialize() {
    result_ = Result{};
    auto impl = std::make_unique<Impl>();
    // The state points into its own Impl. This stays valid because the Impl lives on the heap and
    // only the pointer to it is moved below.
    impl->state.dewarper = &impl->dewarper;
    impl->state.useGlareDetector = settings_.useGlareDetector;
    // A missing detector is accepted here; recognize then logs a warning and does nothing.
    if (settings_.pDetector != nullptr) settings_.pDetector->initialize();
    for (templating::BaseTClass* c : settings_.classes()) {
        if (c == nullptr) continue;
        // A class with a group without processors stays usable: the group is
        // skipped at run time.
        c->initialize();
    }
    const templating::BaseProcessorGroup* group = firstGroup(settings_.classes());
    const processor::Processor* first = group != nullptr ? group->firstProcessor() : nullptr;
    // Decided by the first processor of the first group alone, while the flag computed below takes
    // in the groups of every class.
    impl->state.imageReturnEnabled = first != nullptr && std::uint8_t(first->type) > 1;
    bool anyImageReturn = false;
    for (const templating::BaseTClass* c : settings_.classes()) {
        if (c == nullptr) continue;
        anyImageReturn = anyImageReturn || templating::hasImageReturnProcessor(c->classificationGroups()) ||
                         templating::hasImageReturnProcessor(c->nonClassificationGroups());
    }
    impl->state.anyClassHasImageReturn = anyImageReturn;
    // Installed last: if a step above throws, pImpl_ keeps its earlier value.
    pImpl_ = std::move(impl);
}

template <>
void DetectorRecognizerEntity::terminate() {
    forEachProcessor(settings_.classes(), [](processor::Processor& p) { p.terminate(); });
    if (settings_.pDetector != nullptr) settings_.pDetector->terminate();
    // From here on recognize only logs an error until initialize runs again. result_ is left
    // alone, so the last result can still be read.
    pImpl_.reset();
}

template <>
void DetectorRecognizerEntity::reset(bool hard) {
    // Also forgets the known class, so the next document is classified from scratch; the
    // orientation goes back to Unknown below to match. This happens even before initialize, when
    // there is nothing else to reset.
    result_ = Result{};
    if (!pImpl_) return;
    forEachProcessor(settings_.classes(), [hard](processor::Processor& p) { p.reset(hard); });
    pImpl_->state.frameCounter = 0;
    pImpl_->filter.reset();
    pImpl_->orientationMode = Templating::OrientationMode::Unknown;
    if (settings_.pDetector != nullptr) settings_.pDetector->reset(hard);
}

template <>
void DetectorRecognizerEntity::reconfigure() {
    // Before initialize there is nothing to update, as that call reads the settings itself.
    if (!pImpl_) return;
    forEachProcessor(settings_.classes(), [](processor::Processor& p) { p.reconfigure(); });
    if (settings_.pDetector != nullptr) settings_.pDetector->reconfigure();
    // The state holds its own copy of this setting, taken in initialize, so it must be refreshed
    // before the hard reset drops what was read under the old settings.
    pImpl_->state.useGlareDetector = settings_.useGlareDetector;
    reset(true);
}

namespace {

// Straightens a small preview of the document and measures its glare and
// sharpness for the class processing.
void measurePreview(const Templating::DynamicSettings& settings, Templating::Impl& impl, mv::ICameraFrame& frame,
                    const QuadWithSizeDetectorResult& detection) {
    templating::TemplatingState& state = impl.state;
    // The preview serves only the glare and quality measures, so the dewarp is saved when neither
    // is wanted. Each early return in this function leaves the state's earlier measures as they
    // were.
    if (!settings.useGlareDetector && !state.anyClassHasImageReturn) return;
    const float height = std::round(detection.physicalHeightInInches_ * Templating::kPreviewDpi);
    // The test is written as a negated range so that a NaN height, which fails both comparisons,
    // is rejected before the cast to an integer.
    if (!(height >= 1.0f && height <= 32767.0f)) return;
    const DewarpGeometry geometry = dewarpSizeFromQuad(std::int32_t(height), detection.detectionLocation_);
    cv::Mat preview;
    int error = 0;
    impl.dewarper.dewarp(frame, geometry.source, geometry.target, preview, error);
    if (error != 0 || preview.empty()) return;
    if (settings.useGlareDetector) mv::computeGlareThresholds(preview, state.glareThreshold, state.glareWeight);
    if (state.anyClassHasImageReturn)
        state.documentQuality = fq::FrameQualityEstimator::computeQuality(preview, frame.isYuvFrame());
}

// Reads the document at `detection` with the known class, or classifies it.
// True when processing was stopped.
bool processDocument(DetectorRecognizerEntity& self, RecognitionContext& context,
                     const QuadWithSizeDetectorResult& detection) {
    Templating::Impl& impl = *self.pImpl_;
    Templating::Result& result = self.result_;
    // Counts passes, not camera frames: a frame tried upright and then half-turned adds two.
    ++impl.state.frameCounter;
    measurePreview(self.settings_, impl, *context.cameraFrame_, detection);

    if (result.documentClassification_ == nullptr) {
        // Classes are tried in the order of the settings and the first match wins, so the order
        // matters when several could match.
        for (const templating::BaseTClass* c : self.settings_.classes()) {
            if (c == nullptr) continue;
            const templating::ClassOutcome outcome = templating::processClass(impl.state, *c, context, detection);
            result.currentFrameClassified_ = outcome == templating::ClassOutcome::Matched;
            if (outcome == templating::ClassOutcome::Stopped) return true;
            if (outcome == templating::ClassOutcome::Matched) {
                result.documentClassification_ = c;
                // Publishes the matched class in the context, where other code working on the same
                // input can look it up.
                context.store(impl.cacheSlot, static_cast<const void*>(c));
                result.state_ = templating::updateResult(*c);
                return false;
            }
            if (context.isCancelled()) return true;
        }
        // No class matched: state_ stays Empty as recognize set it, and that is how the caller can
        // tell.
        return false;
    }

    // Once a class is known the others are no longer tried. A frame that fails to match keeps the
    // class and refreshes the state from it, but stores nothing in the context.
    const templating::BaseTClass& known = *result.documentClassification_;
    const templating::ClassOutcome outcome = templating::processClass(impl.state, known, context, detection);
    result.currentFrameClassified_ = outcome == templating::ClassOutcome::Matched;
    if (outcome == templating::ClassOutcome::Stopped) return true;
    if (outcome == templating::ClassOutcome::Matched) context.store(impl.cacheSlot, static_cast<const void*>(&known));
    result.state_ = templating::updateResult(known);
    return false;
}

// Whether another recognizer of the chain already took care of this input.
bool skipsInput(const RecognitionContext& context, bool parses) {
    // Any one of three entries in the context is enough. The zone detection counts only if it
    // succeeded and these classes read text, so classes without a parser still run beside it. The
    // cast relies on the slot holding an MRTDDetector result.
    if (context.pointerAt(kCacheSlotSkipTemplating) != nullptr) return true;
    const auto* zone =
        static_cast<const detector::Detectors::MRTDDetector::Result*>(context.pointerAt(kCacheSlotMrzDetection));
    if (zone != nullptr && zone->detectionStatus_ == QuadDetectorResult::kSuccess && parses) return true;
    return context.pointerAt(kCacheSlotTemplatingClass) != nullptr;
}

}  // namespace

template <>
void DetectorRecognizerEntity::recognize(RecognitionContext& context) {
    if (!pImpl_) {
        QZX_LOG(kLogError, "Templating recognizer is not initialized; nothing recognized");
        return;
    }
    mv::ICameraFrame* frame = context.cameraFrame_;
    QuadWithSizeDetector* detector = settings_.pDetector;
    if (frame == nullptr || detector == nullptr) {
        QZX_LOG(kLogWarning, "Templating recognizer needs a frame and a detector; nothing recognized");
        return;
    }
    Impl& impl = *pImpl_;
    // A frame the filter turns down leaves the result as it is, and the delegate hears nothing of
    // it.
    if (!impl.filter.accept(*frame)) return;

    const bool parses = classesParse(settings_.classes());
    const auto notProcessed = [&] {
        // A result from earlier frames is kept but marked Uncertain, while an Empty one stays
        // Empty.
        if (result_.state_ != RecognizerResultState::Empty) result_.state_ = RecognizerResultState::Uncertain;
    };
    if (skipsInput(context, parses)) return notProcessed();

    RecognizerDelegate& delegate = context.delegate();
    delegate.onDetectionStarted();
    // True means cancelled, not found; whether a document was found is read from detectionStatus_
    // below.
    if (detector->detect(context)) return;

    const QuadWithSizeDetectorResult& detection = detector->quadWithSizeResult();
    DisplayableQuad record;
    record.transform = delegate.computeScreenTransform(frame->size(), Quadrangle(), Quadrangle(), false);
    record.detectionCode = 0;
    record.detectionStatus = detection.detectionStatus_;
    record.quadrangle = detection.detectionLocation_;
    // Failed detections are reported too, and the draw buffer is shown before the answer is acted
    // on.
    const bool goOn = delegate.onQuadDetectionFinished(record);
    delegate.showDrawBuffer(frame->orientation());
    if (!goOn || detection.detectionStatus_ != QuadDetectorResult::kSuccess) return notProcessed();

    delegate.onRecognitionStarted();
    // Cleared so that a state other than Empty after processDocument comes from this frame; the
    // orientation choice below depends on that.
    result_.state_ = RecognizerResultState::Empty;
    using Mode = Templating::OrientationMode;
    // The first orientation to give a state other than Empty is kept, so later frames make one
    // pass instead of up to two. If both passes stay Empty, the mode remains Unknown and the next
    // frame tries again.
    switch (impl.orientationMode) {
        case Mode::Unknown: {
            if (processDocument(*this, context, detection)) break;
            if (result_.state_ != RecognizerResultState::Empty) {
                impl.orientationMode = Mode::Upright;
                break;
            }
            // The half-turned pass needs the setting, classes that read text and a detector whose
            // id is 1.
            if (settings_.allowFlipped && parses && detector->detectorId() == 1) {
                if (processDocument(*this, context, halfTurnDetection(detection))) break;
                if (result_.state_ != RecognizerResultState::Empty) impl.orientationMode = Mode::HalfTurn;
            }
            break;
        }
        case Mode::Upright:
            processDocument(*this, context, detection);
            break;
        case Mode::HalfTurn:
            processDocument(*this, context, halfTurnDetection(detection));
            break;
    }
    // Also reached when processing was stopped, so an onRecognitionStarted is followed by this
    // call.
    delegate.onRecognizerFinished(result_.state_);
}

}  // namespace qzx
