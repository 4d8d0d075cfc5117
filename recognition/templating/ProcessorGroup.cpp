/*
 * Readies a group's processors; nulls are erased first because sorting and initializing
 * dereference the pointers.
 */
#include "recognition/templating/ProcessorGroup.h"

#include <algorithm>

#include "core/runtime/Log.h"

namespace qzx::templating {

bool ProcessorGroup::initialize() {
    std::erase(processors_, nullptr);
    if (processors_.empty()) {
        QZX_LOG(kLogError, "Processor group has no processors; it will be skipped");
        return false;
    }
    // The stable sort keeps processors of equal type in the order they were listed.
    std::stable_sort(processors_.begin(), processors_.end(),
                     [](const processor::Processor* a, const processor::Processor* b) { return a->type < b->type; });
    for (processor::Processor* p : processors_) p->initialize();
    return true;
}

}  // namespace qzx::templating
