#pragma once
// A kind of travel document the travel-document detector accepts (the zone
// of three lines, or of two shorter or longer lines), made from a preset.
// Copies share one native specification.

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "recognition/detectors/MRTDSpecification.h"

/// Public travel-document presets.
enum QZVMrtdSpecificationPreset : int64_t {
    QZVMrtdSpecificationPresetTd1 = 0,
    QZVMrtdSpecificationPresetTd2 = 1,
    QZVMrtdSpecificationPresetTd3 = 2,
};

class QZVMrtdSpecification {
public:
    /// A new copy of native preset 1 for 1, 2 for 2 and 0 for any other value.
    static std::shared_ptr<QZVMrtdSpecification> createFromPreset(int64_t preset);
    /// Shares `mrtd` (null is taken as a new copy of preset 0).
    explicit QZVMrtdSpecification(boost::intrusive_ptr<qzx::MRTDSpecification> mrtd);

    const boost::intrusive_ptr<qzx::MRTDSpecification>& mrtd() const { return mrtd_; }

    /// A new object sharing the same native specification.
    std::shared_ptr<QZVMrtdSpecification> copy() const { return std::make_shared<QZVMrtdSpecification>(mrtd_); }

    /// Copies by value, in order, of the native specifications of
    /// `specifications` (null entries left out).
    static std::vector<qzx::MRTDSpecification> mrtdsArray(
        const std::vector<std::shared_ptr<QZVMrtdSpecification>>& specifications);

private:
    boost::intrusive_ptr<qzx::MRTDSpecification> mrtd_;
};
