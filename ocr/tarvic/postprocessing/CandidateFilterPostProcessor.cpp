/*
 * Thins each character's long candidate list through a map keyed by code, which removes duplicates
 * and sorts in one pass.
 */
#include "ocr/tarvic/postprocessing/CandidateFilterPostProcessor.h"

#include <map>

namespace ocr {

void CandidateFilterPostProcessor::process(TarvicResult& result, const TarvicImageSet&, const TarvicEngineOptions&,
                                           OcrEngineDelegate&) {
    stamp(kCandidateFilterPostProcessor);
    forEachChar(result, filterChar);
}

void CandidateFilterPostProcessor::filterChar(TarvicChar& character) {
    // Shorter lists keep their duplicates and their order.
    if (character.candidates_.size() < 10) return;
    std::map<int32_t, TarvicCandidate> best;
    for (const TarvicCandidate& candidate : character.candidates_) {
        auto [at, inserted] = best.emplace(candidate.value, candidate);
        // The strict comparison keeps the earlier of equals: scores 0.5, 0.7, 0.7 for one code
        // leave the second.
        if (!inserted && candidate.score > at->second.score) at->second = candidate;
    }
    character.candidates_.clear();
    for (const auto& [value, candidate] : best) character.candidates_.push_back(candidate);
}

}  // namespace ocr
