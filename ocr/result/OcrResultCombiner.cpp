/*
 * Carries each merge over as the accumulated side of the next call, so a new frame is aligned with
 * the merge so far.
 */
#include "ocr/result/OcrResultCombiner.h"

#include <memory>

#include "ocr/result/ResultAligner.h"

void OcrResultCombiner::combine(ocr::OcrResult& current) {
    if (accumulated_.charCount() <= 2) {
        accumulated_ = current;
        return;
    }
    ocr::ResultAligner aligner(std::make_shared<ocr::HomographyEstimator>(16, 0.28, 0.12),
                               std::make_shared<ocr::AlignmentCost>(), std::make_shared<ocr::ResultTransformer>(),
                               std::make_shared<ocr::CharVoter>());
    ocr::OcrResult combined = aligner.align(accumulated_, current);
    // Copied before the move below, which leaves `combined` in an unspecified state.
    current = combined;
    accumulated_ = std::move(combined);
}

void OcrResultCombiner::reset() { accumulated_ = ocr::OcrResult(); }
