/*
 * Makes native travel-document specifications from presets and hands them out either shared or
 * copied. Wrappers share one through an intrusive pointer, while mrtdsArray() produces independent
 * values.
 */
#include "CommonFramework/API/Recognizers/QZVMrtdSpecification.h"

namespace {
qzx::MRTDSpecification* newPreset(int64_t preset) {
    const int native = preset == QZVMrtdSpecificationPresetTd2   ? qzx::MRTDSpecification::kTD2
                       : preset == QZVMrtdSpecificationPresetTd3 ? qzx::MRTDSpecification::kTD3
                                                                 : qzx::MRTDSpecification::kTD1;
    return new qzx::MRTDSpecification(qzx::MRTDSpecification::createFromPreset(native));
}
}  // namespace

// Replacing null with a preset keeps mrtd_ non-null after construction, which mrtdsArray() relies
// on when it dereferences it.
QZVMrtdSpecification::QZVMrtdSpecification(boost::intrusive_ptr<qzx::MRTDSpecification> mrtd)
    : mrtd_(mrtd ? std::move(mrtd) : newPreset(QZVMrtdSpecificationPresetTd1)) {}

std::shared_ptr<QZVMrtdSpecification> QZVMrtdSpecification::createFromPreset(int64_t preset) {
    return std::make_shared<QZVMrtdSpecification>(newPreset(preset));
}

std::vector<qzx::MRTDSpecification> QZVMrtdSpecification::mrtdsArray(
    const std::vector<std::shared_ptr<QZVMrtdSpecification>>& specifications) {
    std::vector<qzx::MRTDSpecification> mrtds;
    for (const auto& specification : specifications) {
        // Copied by value, so a later change to the shared specification does not reach the
        // returned array.
        if (specification) mrtds.push_back(*specification->mrtd());
    }
    return mrtds;
}
