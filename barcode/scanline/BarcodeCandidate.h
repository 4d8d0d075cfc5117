#pragma once
// Where a symbol's start or stop pattern lies, as candidate localisation
// (CandidateLocator.h) found it at one scale.

#include <cstdint>
#include <memory>
#include <vector>

#include "barcode/scanline/RowDecoder.h"

namespace qzx::scanline {

class BarcodeCandidate {
public:
    /// Makes the first start (stop) hit current; nothing without one.
    void useFirstStart();
    void useFirstStop();
    /// Makes the first hit of the other kind current; false (no change) when
    /// there is none. The indices stay.
    bool switchToOtherKind();
    bool hasHits() const { return !starts.empty() || !stops.empty(); }

    int32_t startIndex = -1;
    int32_t stopIndex = -1;
    /// The hit reading begins from; a copy of a list entry shared by copies of
    /// the candidate.
    std::shared_ptr<PatternHit> current;
    std::vector<PatternHit> starts;
    std::vector<PatternHit> stops;
    uint32_t filterKind = 0;
    float barCorrection = 0;    // mean bar deviation, modules
    float spaceCorrection = 0;  // mean space deviation, modules
    /// The hits' coordinates belong to the image resampled by this factor.
    float scale = 1.0f;
};

}  // namespace qzx::scanline
