// When the voters consider a character's candidates settled.

#include <algorithm>

#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/models/Voter.h"

namespace ocr {

namespace {

// One candidate must meet both conditions, and the comparison is strict: with a threshold of 0.5,
// a certain candidate at 0.5 does not count, nor does an uncertain one at 0.9. No candidates gives
// false.
bool hasCertainAbove(const std::vector<TarvicCandidate>& candidates, float threshold) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [threshold](const TarvicCandidate& c) { return c.score > threshold && c.certain; });
}

}  // namespace

bool QualityVoter::vote(const std::vector<TarvicCandidate>& candidates, const TarvicEngineOptions&) const {
    return hasCertainAbove(candidates, qualityThreshold);
}

bool HardlistVoter::vote(const std::vector<TarvicCandidate>& candidates, const TarvicEngineOptions&) const {
    if (!hardlist.empty()) {
        // A single listed candidate keeps the vote open, even when another one is certain and
        // above the threshold.
        for (const TarvicCandidate& c : candidates) {
            if (findCharKey(hardlist, OcrCharKey{uint16_t(c.value), c.font}) != hardlist.end()) return false;
        }
    }
    return hasCertainAbove(candidates, qualityThreshold);
}

}  // namespace ocr
