#pragma once
// Running templating classes on a located document: each group's region is
// straightened, checked for glare and handed to the group's processors; the
// class's state follows from its processors.

#include <cstdint>
#include <span>

#include <opencv2/core.hpp>

#include "core/imaging/Dewarper.h"
#include "parsing/ProcessorInput.h"
#include "parsing/RecognitionContext.h"
#include "recognition/detectors/QuadWithSizeDetector.h"
#include "recognition/templating/TemplatingClass.h"

namespace qzx::templating {

/// What the templating recognizer keeps between frames and hands to the
/// class processing.
struct TemplatingState {
    mv::ImageDewarper* dewarper = nullptr;
    /// Glare threshold and weight measured on the document's preview; -1
    /// each when not measured.
    float glareThreshold = -1.0f;
    float glareWeight = -1.0f;
    bool imageReturnEnabled = false;
    bool anyClassHasImageReturn = false;
    double documentQuality = 0.0;
    std::uint32_t frameCounter = 0;
    /// Whether the recognizer's settings ask for glare measurement.
    bool useGlareDetector = false;
};

/// Glare ratio above which the context's glare status is set.
inline constexpr float kGlareStatusRatio = 0.05f;
/// Glare ratio above which a group is skipped.
inline constexpr float kGlareSkipRatio = 0.1f;
/// Widest straightened region of a document with a known aspect ratio.
inline constexpr int kMaxTemplatingDewarpWidth = 2000;

enum class ClassOutcome : std::uint8_t { Stopped = 0, Matched = 1, NotClassified = 2 };

/// Runs one class on the current frame of `context`.
ClassOutcome processClass(TemplatingState& state, const BaseTClass& tclass, RecognitionContext& context,
                          const QuadWithSizeDetectorResult& detection);

/// Runs `groups` in order (null groups and groups without processors are
/// skipped); true when processing must stop (a processor asked to, or the
/// delegate cancelled).
bool processGroups(TemplatingState& state, std::span<BaseProcessorGroup* const> groups, ProcessorInput& input,
                   const QuadWithSizeDetectorResult& detection);

/// The destination size of a region `locationSize` (fractions) of a document
/// of aspect ratio `aspectRatio` (width over height) for a wanted height:
/// the region keeps its proportion and is never wider than 2000 pixels. A
/// region of no size, or a ratio that is not positive, gives 0 x 0.
cv::Size aspectDestinationSize(std::int32_t wantedHeight, const cv::Size2f& locationSize, float aspectRatio);

/// The class's state from its processors (classification groups first): Valid
/// when every processor is Valid (also for a class without processors; then
/// every processor finishes its result), Uncertain when some is Valid or
/// Uncertain, else Empty.
RecognizerResultState updateResult(const BaseTClass& tclass);

/// Calls `fn` with every processor of the class: those of its classification
/// groups, then those of its non-null non-classification groups.
template <class Fn>
void forEachProcessor(const BaseTClass& tclass, Fn&& fn) {
    for (auto groups : {tclass.classificationGroups(), tclass.nonClassificationGroups()})
        for (const BaseProcessorGroup* group : groups)
            if (group != nullptr)
                for (processor::Processor* p : group->processors())
                    if (p != nullptr) fn(*p);
}

/// True when some classification group of some class begins with a parser
/// group.
bool hasParsingProcessor(std::span<const BaseTClass* const> classes);
/// True when some non-null group holds a non-null image-return processor.
bool hasImageReturnProcessor(std::span<BaseProcessorGroup* const> groups);

}  // namespace qzx::templating
