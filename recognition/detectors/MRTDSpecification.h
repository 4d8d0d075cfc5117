#pragma once
// What the travel-document detector accepts: the kind of machine-readable
// zone (three lines, or two lines shorter or longer than 40 characters), the
// physical height of the document that carries it and its decoded regions.

#include <atomic>
#include <cstdint>
#include <vector>

#include "recognition/detectors/DocumentSpecification.h"

namespace qzx {

/// Shared through an intrusive counted pointer; a copy starts with no
/// references and assignment keeps the target's count.
class MRTDSpecification {
public:
    enum Preset : int { kTD1 = 0, kTD2 = 1, kTD3 = 2 };
    /// Zone codes the detector reports.
    enum ZoneCode : std::int32_t { kNoZone = 0, kZoneTD1 = 3, kZoneTD2 = 4, kZoneTD3 = 5 };

    MRTDSpecification() = default;
    MRTDSpecification(const MRTDSpecification& other) { *this = other; }
    MRTDSpecification& operator=(const MRTDSpecification& other) {
        if (this == &other) return *this;
        decodingInfos_ = other.decodingInfos_;
        physicalHeightInInches_ = other.physicalHeightInInches_;
        mrtdDetectionCode_ = other.mrtdDetectionCode_;
        return *this;
    }
    ~MRTDSpecification() = default;

    /// TD1, TD2 or TD3 for presets 0, 1 and 2; any other number gives the
    /// empty specification (no regions, height 0, code 0), which never matches.
    static MRTDSpecification createFromPreset(int preset);

    std::uint32_t referenceCount() const { return reference_count_.load(std::memory_order_relaxed); }
    friend void intrusive_ptr_add_ref(const MRTDSpecification* s) {
        s->reference_count_.fetch_add(1, std::memory_order_relaxed);
    }
    friend void intrusive_ptr_release(const MRTDSpecification* s) {
        if (s->reference_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete s;
    }

    std::vector<DecodingInfo> decodingInfos_;
    /// Height of the whole document; -1 until set.
    float physicalHeightInInches_ = -1.0f;
    std::int32_t mrtdDetectionCode_ = kNoZone;

private:
    mutable std::atomic<std::uint32_t> reference_count_{0};
};

}  // namespace qzx
