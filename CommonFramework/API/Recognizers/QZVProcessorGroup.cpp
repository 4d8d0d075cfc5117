/*
 * Checks the region, the dewarp policy and the processors in that order, throwing at the first
 * failure, then builds the native group from raw processor pointers and passes it on with the
 * shared pointers they came from.
 */
#include "CommonFramework/API/Recognizers/QZVProcessorGroup.h"

#include <cmath>

#include "CommonFramework/API/Utils/QZVException.h"

std::shared_ptr<QZVProcessorGroup> QZVProcessorGroup::create(const cv::Rect2d& processingLocation,
                                                             const std::shared_ptr<QZVDewarpPolicy>& dewarpPolicy,
                                                             std::vector<std::shared_ptr<QZVProcessor>> processors) {
    const cv::Rect2d& r = processingLocation;
    // The sizes are tested by a negated comparison so that NaN fails too; isfinite catches
    // infinities. A negative x or y passes.
    if (!(r.width > 0 && r.height > 0) || !std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) ||
        !std::isfinite(r.height)) {
        throw QZVException(kQZVInvalidArgumentException, "Processing location cannot be nil");
    }
    if (!dewarpPolicy) throw QZVException(kQZVInvalidArgumentException, "Dewarp policy cannot be nil");
    // Nulls are removed before the empty check, so a list of two nulls is rejected and the loop
    // below can dereference each entry.
    std::erase(processors, nullptr);
    if (processors.empty()) throw QZVException(kQZVInvalidArgumentException, "Processors cannot be nil nor empty!");

    std::vector<qzx::processor::Processor*> natives;
    for (const auto& processor : processors) natives.push_back(processor->processorImpl());
    qzx::templating::ProcessorGroup group(
        cv::Rect_<float>(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                         static_cast<float>(r.height)),
        dewarpPolicy->getDewarpPolicy(), std::move(natives));
    return std::shared_ptr<QZVProcessorGroup>(new QZVProcessorGroup(std::move(group), std::move(processors)));
}
