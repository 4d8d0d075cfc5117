#include "recognition/templating/TemplatingClass.h"

#include <algorithm>
#include <limits>

namespace qzx::templating {
namespace {

int firstType(const BaseProcessorGroup* group) {
    const processor::Processor* first = group != nullptr ? group->firstProcessor() : nullptr;
    return first != nullptr ? int(first->type) : std::numeric_limits<int>::max();
}

// The groups are ordered by their first processor as the application listed
// it, before each group sorts its own processors.
bool initializeGroups(std::vector<BaseProcessorGroup*>& groups) {
    std::stable_sort(groups.begin(), groups.end(),
                     [](const BaseProcessorGroup* a, const BaseProcessorGroup* b) { return firstType(a) < firstType(b); });
    bool ok = true;
    for (BaseProcessorGroup* group : groups)
        if (group != nullptr && !group->initialize()) ok = false;
    return ok;
}

}  // namespace

bool TClass::initialize() {
    const bool classificationOk = initializeGroups(classificationProcessorGroups_);
    const bool otherOk = initializeGroups(nonClassificationProcessorGroups_);
    return classificationOk && otherOk;
}

}  // namespace qzx::templating
