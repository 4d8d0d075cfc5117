/*
 * Chooses the hit that reading begins from. Each choice points `current` at a fresh copy, so other
 * copies of the candidate keep their own.
 */
#include "barcode/scanline/BarcodeCandidate.h"

namespace qzx::scanline {

void BarcodeCandidate::useFirstStart() {
    if (starts.empty()) return;
    current = std::make_shared<PatternHit>(starts.front());
    startIndex = 0;
    stopIndex = -1;
}

void BarcodeCandidate::useFirstStop() {
    if (stops.empty()) return;
    current = std::make_shared<PatternHit>(stops.front());
    startIndex = -1;
    stopIndex = 0;
}

// Without a current hit, the starts are tried.
bool BarcodeCandidate::switchToOtherKind() {
    const bool fromStart = current && current->isStart;
    const std::vector<PatternHit>& other = fromStart ? stops : starts;
    if (other.empty()) return false;
    current = std::make_shared<PatternHit>(other.front());
    return true;
}

}  // namespace qzx::scanline
