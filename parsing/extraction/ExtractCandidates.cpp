/*
 * Runs the general search loop for regex candidates by supplying its two open parts, a seed that
 * starts a candidate at a character and a rank that orders candidates. The compiled pattern also
 * serves as the confusion table.
 */
#include "parsing/extraction/ExtractCandidates.h"

namespace qzx::regex {

ExtractionEnd extractCandidates(ode::RegexCandidate& best, const CompiledPattern& pattern,
                                const ocr::OcrResult* ocrResult, bool& nothingConsumed,
                                const std::atomic<bool>& cancel, uint32_t& status, const ocr::Box& region,
                                const ExtractionLimits& limits) {
    const ExtractionEnd end = extractBest(
        best, pattern, ocrResult, nothingConsumed, cancel, region, limits,
        [&](const ocr::OcrResultCharIterator& at) { return ode::RegexCandidate::createAtStart(at, pattern); },
        [](const ode::RegexCandidate& c) { return c.rankScore(); });
    // Zero means that the search ran to its end, even if nothing matched.
    if (end == ExtractionEnd::Finished) status = 0;
    return end;
}

}  // namespace qzx::regex
