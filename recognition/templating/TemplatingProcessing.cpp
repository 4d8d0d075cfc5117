/*
 * Reads the regions of a located document for one templating class and sums up the outcome. The
 * class step builds the input shared by its groups, runs the classification groups and consults
 * the classifier. For a group, the policy height and the detection give a source and a target
 * quadrangle, the dewarper straightens the frame between them, and the processors read the
 * resulting image. Results stay in the processors, whose states are afterwards combined into one
 * state for the class.
 */
#include "recognition/templating/TemplatingProcessing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/imaging/GlareAnalysis.h"
#include "core/runtime/Log.h"
#include "recognition/detectors/DocumentGeometry.h"

namespace qzx::templating {
namespace {

/// Source and destination of one group's region, or none when the region
/// cannot be straightened.
DewarpGeometry groupGeometry(std::int32_t height, const cv::Rect_<float>& loc,
                             const QuadWithSizeDetectorResult& detection) {
    // This branch must come first, because the code below dereferences the optional aspect ratio.
    if (!detection.aspectRatio_) return locationQuad({loc.x, loc.y, loc.width, loc.height}, height,
                                                     detection.detectionLocation_);
    DewarpGeometry g;
    const Quadrangle columns =
        mv::cropQuadrangleHorizontally(detection.detectionLocation_, loc.x, double(loc.x + loc.width));
    // Rows are cut from the quadrangle already narrowed to the region's columns, so both crops
    // together give the region's corners in the frame.
    g.source = mv::cropQuadrangleVertically(columns, loc.y, double(loc.y + loc.height));
    const cv::Size size = aspectDestinationSize(height, loc.size(), *detection.aspectRatio_);
    g.target = Quadrangle::fromSize(size.width, size.height);
    return g;
}

}  // namespace

// Picks a size of the region's real proportions within the width limit. A region of 0.5 by 0.25 in
// a document of ratio 1.5 has r = 3, so a height of 100 asks for a width of 300.
cv::Size aspectDestinationSize(std::int32_t wantedHeight, const cv::Size2f& locationSize, float aspectRatio) {
    const float r = locationSize.width * aspectRatio / locationSize.height;
    // The negated comparison also catches NaN, and the finite check catches the division by a zero
    // region height.
    if (!(r > 0.0f) || !std::isfinite(r) || wantedHeight <= 0) return {0, 0};
    // The greatest height whose width still fits the limit. A very small r makes it huge, hence
    // the saturation before the cast.
    const float m = float(kMaxTemplatingDewarpWidth) / r;
    const std::int32_t M = m >= 2147483520.0f ? std::numeric_limits<std::int32_t>::max() : std::int32_t(m);
    std::int32_t H = std::min(wantedHeight, M);
    const float w = r * float(H);
    std::int32_t W = w >= 2147483520.0f ? std::numeric_limits<std::int32_t>::max() : std::int32_t(w);
    if (W > kMaxTemplatingDewarpWidth) {
        W = kMaxTemplatingDewarpWidth;
        H = M;
    }
    H = std::clamp(H, 0, 32767);
    // Truncation can leave a narrow region without width: r = 0.005 at height 100 gives 0.5, which
    // becomes 0.
    if (W <= 0 || H <= 0) return {0, 0};
    return {W, H};
}

// Returns true when processing must stop, because a processor asked for it or the context was
// cancelled. A group that is skipped or cannot be dewarped does not stop the others. The input's
// recognitionContext must be set, as it is dereferenced at once.
bool processGroups(TemplatingState& state, std::span<BaseProcessorGroup* const> groups, ProcessorInput& input,
                   const QuadWithSizeDetectorResult& detection) {
    RecognitionContext& context = *input.recognitionContext;
    for (const BaseProcessorGroup* group : groups) {
        // A group without processors was refused when it was configured.
        if (group == nullptr || group->firstProcessor() == nullptr) continue;
        // The first processor answers for the whole group, and it is asked before the cost of
        // dewarping is spent.
        if (!group->firstProcessor()->shouldProcess(input)) continue;

        const std::int32_t height = computeDewarpHeight(group->policy(), detection, group->location());
        const DewarpGeometry geometry = groupGeometry(height, group->location(), detection);
        cv::Mat image;
        int error = 0;
        if (state.dewarper == nullptr || context.cameraFrame_ == nullptr)
            error = 1;
        else
            state.dewarper->dewarp(*context.cameraFrame_, geometry.source, geometry.target, image, error);
        if (error != 0 || image.empty()) {
            QZX_LOG(kLogError, "Dewarp failed. Moving on to next location!");
            continue;
        }
        if (context.isCancelled()) return true;

        // A value of -1 in either setting turns the glare check off.
        if (state.useGlareDetector && state.glareThreshold != -1.0f && state.glareWeight != -1.0f) {
            const float glare = mv::estimateGlareRatio(image, state.glareThreshold, state.glareWeight);
            // The two ratios are tested separately: the first only marks the context, the second
            // drops this group and goes on with the next.
            if (glare > kGlareStatusRatio) context.recognitionStatus_ = 1;
            if (glare > kGlareSkipRatio) {
                QZX_LOG(kLogWarning, "Skipping processing of this group, determined glare as more than 10%%");
                continue;
            }
        }
        for (processor::Processor* p : group->processors()) {
            if (p == nullptr) continue;
            // Stopping here leaves out the group's remaining processors and all later groups.
            if (p->process(input, image, geometry.source, geometry.target) || context.isCancelled()) return true;
        }
    }
    return context.isCancelled();
}

ClassOutcome processClass(TemplatingState& state, const BaseTClass& tclass, RecognitionContext& context,
                          const QuadWithSizeDetectorResult& detection) {
    ProcessorInput input;
    input.recognitionContext = &context;
    input.imageReturnEnabled = state.imageReturnEnabled;
    input.documentQuality = state.anyClassHasImageReturn ? state.documentQuality : 0.0;
    // Passes on the same -1 marker that disables the check in processGroups.
    input.glareThreshold = state.useGlareDetector ? state.glareThreshold : -1.0f;
    input.glareWeight = state.useGlareDetector ? state.glareWeight : -1.0f;
    input.frameIndex = state.frameCounter;

    if (!tclass.classificationGroups().empty() &&
        processGroups(state, tclass.classificationGroups(), input, detection))
        return ClassOutcome::Stopped;
    if (!tclass.classifier()) return ClassOutcome::Matched;
    // The classifier runs only after the classification groups have finished without a stop, so it
    // can judge by what they read. A refusal ends the class before its other groups are dewarped.
    if (!tclass.classifier()()) return ClassOutcome::NotClassified;
    if (!tclass.nonClassificationGroups().empty() &&
        processGroups(state, tclass.nonClassificationGroups(), input, detection))
        return ClassOutcome::Stopped;
    return ClassOutcome::Matched;
}

// Valid needs every visited processor to be valid, and holds as well when none is visited. One
// Valid and one Empty processor give Uncertain; Empty ones alone give Empty.
RecognizerResultState updateResult(const BaseTClass& tclass) {
    bool allValid = true;
    bool anyStarted = false;
    forEachProcessor(tclass, [&](processor::Processor& p) {
        const RecognizerResultState s = p.state();
        if (s != RecognizerResultState::Valid) allValid = false;
        if (s == RecognizerResultState::Valid || s == RecognizerResultState::Uncertain) anyStarted = true;
    });
    if (allValid) {
        // Finishing waits for a second pass, so that no processor is finished while another is
        // still incomplete.
        forEachProcessor(tclass, [](processor::Processor& p) { p.finishResult(); });
        return RecognizerResultState::Valid;
    }
    return anyStarted ? RecognizerResultState::Uncertain : RecognizerResultState::Empty;
}

bool hasParsingProcessor(std::span<const BaseTClass* const> classes) {
    for (const BaseTClass* c : classes) {
        if (c == nullptr) continue;
        for (const BaseProcessorGroup* g : c->classificationGroups()) {
            const processor::Processor* first = g != nullptr ? g->firstProcessor() : nullptr;
            // Looking at the first processor is enough once the group is initialized, since
            // sorting puts the lowest type in front.
            if (first != nullptr && first->type < processor::ProcessorType::ImageReturn) return true;
        }
    }
    return false;
}

bool hasImageReturnProcessor(std::span<BaseProcessorGroup* const> groups) {
    for (const BaseProcessorGroup* g : groups) {
        if (g == nullptr) continue;
        // The whole list is searched, because processors of lower types sort ahead of an image
        // return processor.
        for (const processor::Processor* p : g->processors())
            if (p != nullptr && p->type == processor::ProcessorType::ImageReturn) return true;
    }
    return false;
}

}  // namespace qzx::templating
