#pragma once
// The search for the best match of a compiled pattern in an OCR result: a
// fresh candidate at every character, every way of reading the text ahead
// (as recognised and through the confusion table) explored breadth-first.

#include <atomic>
#include <cstdint>

#include "ocr/result/OcrResult.h"
#include "parsing/extraction/ExtractionLoop.h"
#include "parsing/regex/RegexCandidate.h"

namespace qzx::regex {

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
