#pragma once
// The search for the best match of a compiled pattern in an OCR result: a
// fresh candidate at every character, every way of reading the text ahead
// (as recognised and through the confusion table) explored breadth-first.

#include <atomic>
#include <cstdint>

#include "ocr/result/OcrResult.h"
#include "parsing/regex/RegexCandidate.h"

namespace qzx::regex {

enum class ExtractionEnd {
    Finished,   ///< every start position searched; the out values are written
    Cancelled,  ///< the cancel flag stopped the search
    OverBudget, ///< the step or live-candidate bound stopped the search
};

/// Bounds that keep one search within time and memory whatever the pattern
/// and confusions (zero-cost confusions can multiply candidates).
struct ExtractionLimits {
    uint64_t maxSteps = 5000000;
    size_t maxLiveCandidates = 100000;
};

/// Candidates are ranked by their score without its upper clamp (among equal
/// ranks the one examined last wins). The cancel flag is read every 100 steps. `nothingConsumed` and `status`
/// are written only when the search finishes; otherwise `best` keeps the best
/// candidate found so far. `region`: candidates count only inside it; the
/// empty box means the whole text.
ExtractionEnd extractCandidates(ode::RegexCandidate& best, const CompiledPattern& pattern,
                                const ocr::OcrResult* ocrResult, bool& nothingConsumed,
                                const std::atomic<bool>& cancel, uint32_t& status, const ocr::Box& region,
                                const ExtractionLimits& limits = ExtractionLimits{});

}  // namespace qzx::regex
