/*
 * Plugs small descriptor structs into the real recognizer and processor templates, and supplies
 * the member functions of those templates as explicit specializations further down. A test fills
 * settings_ before the run; the specializations read it, write to logs the test owns and put the
 * scripted state into result_. Log pointers and the hook may stay unset, and that step is then
 * skipped. The delegate keeps its own event list instead, and its goOn answer can be changed
 * between calls.
 */
#pragma once
// Scripted recognizers, processors and a recording delegate for the tests of
// the recognition core.

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "parsing/Processor.h"
#include "parsing/RecognitionContext.h"
#include "parsing/RecognizerDelegate.h"
#include "recognition/RecognizerImpl.h"

namespace qzx::fakes {

/// A recognizer whose recognize appends its id to a shared log, runs an
/// optional hook and takes a scripted state.
struct ScriptedRecognizer {
    struct Settings {
        int id = 0;
        RecognizerResultState produce = RecognizerResultState::Empty;
        // Not owned, and null means no logging. Members of one chain share a vector, which then
        // holds the order of their runs.
        std::vector<int>* runLog = nullptr;
        std::function<void(RecognitionContext&)> during;
    };
    struct Result : EntityResult {};
    // Empty, yet useful: comparing pImpl_ addresses tells whether a recognizer kept its
    // implementation or got a new one.
    struct Impl {};
    // The same for all scripted recognizers; tests tell them apart by settings_.id.
    static constexpr std::uint32_t kRecognizerId = 900;
    // Accepts frames only. A test changes this through the entity's own descriptor member.
    static constexpr Recognizer_v2::Descriptor kDescriptor{.canProcessFrame = true};
};
using ScriptedRecognizerEntity =
    RecognizerImpl<ScriptedRecognizer, RecognizerImplTraits<EntityImplReuseLevel::Disabled>>;

/// A processor whose process takes the next scripted state and records what
/// it was handed.
struct ScriptedProcessor {
    struct Call {
        ProcessorInput input;
        // Copying a cv::Mat shares its pixels, so a recorded image also shows later writes to the
        // same buffer.
        cv::Mat image;
        Quadrangle location;
        Quadrangle imageCorners;
    };
    struct Settings {
        int id = 0;
        bool gray = false;
        // Returned by process unchanged, independently of the state in produce.
        bool stop = false;
        RecognizerResultState produce = RecognizerResultState::Empty;
        std::vector<std::string>* eventLog = nullptr;
        std::vector<Call>* calls = nullptr;
    };
    struct Result : EntityResult {};
    struct Impl {};
    static constexpr processor::ProcessorType kType = processor::ProcessorType::ParserGroup;
};
using ScriptedProcessorEntity = processor::ProcessorImpl<ScriptedProcessor>;

/// Records the calls of a run in order; answers go-on with `goOn`.
class RecordingDelegate : public RecognizerDelegate {
public:
    void onDetectionStarted() override { events.push_back("detectionStarted"); }
    // Records first, then runs the base class handler. The base's own answer is dropped, so goOn
    // alone decides what the caller gets. The points handler below works the same way.
    bool onQuadDetectionFinished(const DisplayableQuad& quad) override {
        events.push_back("quad");
        quads.push_back(quad);
        RecognizerDelegate::onQuadDetectionFinished(quad);
        return goOn;
    }
    bool onPointsDetectionFinished(const DisplayablePoints& points) override {
        events.push_back("points");
        pointSets.push_back(points);
        RecognizerDelegate::onPointsDetectionFinished(points);
        return goOn;
    }
    void onRecognitionStarted() override { events.push_back("recognitionStarted"); }
    void onRecognizerFinished(const RecognizerResultState& state) override {
        events.push_back(std::string("finished:") + resultStateName(state));
    }
    // Ignores both quadrangles and logs no event. A 1280 x 720 frame gives the diagonal 1280, 720,
    // 1.
    cv::Matx33d computeScreenTransform(cv::Size frameSize, const Quadrangle&, const Quadrangle&, bool) override {
        // A transform that tells which size it was made for.
        return cv::Matx33d(frameSize.width, 0, 0, 0, frameSize.height, 0, 0, 0, 1);
    }
    void showDrawBuffer(int orientation) override { events.push_back("drawBuffer:" + std::to_string(orientation)); }

    bool goOn = true;
    std::vector<std::string> events;
    std::vector<DisplayableQuad> quads;
    std::vector<DisplayablePoints> pointSets;
};

}  // namespace qzx::fakes

namespace qzx {

// Explicit specializations must be declared before a use that would instantiate them, so they sit
// in the header next to the aliases. They are ordinary functions to the linker and need inline,
// since more than one source includes them.
template <>
inline void fakes::ScriptedRecognizerEntity::recognize(RecognitionContext& context) {
    if (settings_.runLog != nullptr) settings_.runLog->push_back(settings_.id);
    // Calling an empty std::function throws, hence the test. The hook runs after the id is logged
    // and before the state is set, so a state it wrote to this result would be overwritten.
    if (settings_.during) settings_.during(context);
    result_.state_ = settings_.produce;
}

namespace processor {

template <>
inline bool fakes::ScriptedProcessorEntity::process(ProcessorInput& input, const cv::Mat& image,
                                                      const Quadrangle& location, const Quadrangle& imageCorners) {
    if (settings_.eventLog != nullptr) settings_.eventLog->push_back("process:" + std::to_string(settings_.id));
    if (settings_.calls != nullptr) settings_.calls->push_back({input, image, location, imageCorners});
    result_.state_ = settings_.produce;
    return settings_.stop;
}
template <>
inline bool fakes::ScriptedProcessorEntity::shouldProcess(ProcessorInput&) {
    return true;
}
template <>
inline bool fakes::ScriptedProcessorEntity::isColorDropoutDisabled() {
    return settings_.gray;
}
template <>
inline void fakes::ScriptedProcessorEntity::finishResult() {
    if (settings_.eventLog != nullptr) settings_.eventLog->push_back("finish:" + std::to_string(settings_.id));
}
// Empties the result but leaves settings_ alone, so the script survives a reset. Id 3 logs
// "reset:3:hard" or "reset:3:soft".
template <>
inline void fakes::ScriptedProcessorEntity::reset(bool hard) {
    result_ = Result{};
    if (settings_.eventLog != nullptr)
        settings_.eventLog->push_back("reset:" + std::to_string(settings_.id) + (hard ? ":hard" : ":soft"));
}
// Only logs; unlike reset, it keeps the result.
template <>
inline void fakes::ScriptedProcessorEntity::reconfigure() {
    if (settings_.eventLog != nullptr) settings_.eventLog->push_back("reconfigure:" + std::to_string(settings_.id));
}

}  // namespace processor
}  // namespace qzx
