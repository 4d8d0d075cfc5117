/*
 * Penalises each character's candidates by how far the box's width over height lies from the ratio
 * expected for their code and font, then lets the character take the best score left. The options
 * overload and process look up the metrics and score nothing unless checksRatios holds; both end
 * in the static overload, which does the scoring.
 */
#include "ocr/tarvic/postprocessing/RatioPostProcessor.h"

#include <algorithm>
#include <cmath>

#include "ocr/tarvic/models/CharData.h"
#include "ocr/tarvic/models/TarvicModelStorage.h"

namespace ocr {

void chooseBestCandidate(TarvicChar& c) {
    const TarvicCandidate* best = nullptr;
    for (const TarvicCandidate& candidate : c.candidates_) {
        if (!best || candidate.score > best->score) best = &candidate;
    }
    if (!best) return;
    takeCandidate(c, *best);
}

void RatioPostProcessor::adjustChar(TarvicChar& c, const CharData* metrics) {
    const float ratio = float(c.box_.width) / float(c.box_.height);
    float maxGood = 0.0f;
    std::vector<TarvicCandidate*> rejected;
    for (TarvicCandidate& candidate : c.candidates_) {
        const uint16_t code = uint16_t(uint32_t(candidate.value) & 0xFFFFu);
        if (isOcrWhitespace(code) || !metrics) continue;
        const CharMetricsRef expected = metrics->find(OcrCharKey{code, candidate.font});
        if (!expected) continue;
        const float d = std::fabs(ratio - expected->ratio);
        // An undefined d takes the full penalty.
        const float penalty = d * 0.33333334f < 0.1f ? d * 0.33333334f : 0.1f;
        // The penalty is a third of the distance, capped at 0.1: a d of 0.15 costs 0.05, a d of
        // 0.6 costs 0.1.
        const float score = candidate.score - penalty;
        candidate.score = score > 0.0f ? score : 0.0f;
        if (d >= kRejectDistance) {
            rejected.push_back(&candidate);
        } else if (candidate.certain) {
            maxGood = std::max(maxGood, candidate.score);
        }
    }
    // Has to follow the whole first pass, as maxGood is final only then. A rejected candidate
    // above it drops just below: with maxGood 0.70, a 0.80 becomes 0.69. Without a certain
    // candidate that fits, maxGood stays 0 and only the penalty lowers the score.
    for (TarvicCandidate* candidate : rejected) {
        if (maxGood > 0.0f && candidate->score > maxGood) candidate->score = maxGood - 0.01f;
        candidate->certain = false;
        candidate->status = 0;
    }
    chooseBestCandidate(c);
}

void RatioPostProcessor::adjustChar(TarvicChar& c, const TarvicEngineOptions& options) {
    if (!checksRatios(options)) return;
    adjustChar(c, storage_ ? storage_->charDataFor(options) : nullptr);
}

void RatioPostProcessor::process(TarvicResult& result, const TarvicImageSet&, const TarvicEngineOptions& options,
                                 OcrEngineDelegate&) {
    stamp(kRatioPostProcessor);
    if (!checksRatios(options)) return;
    const CharData* metrics = storage_ ? storage_->charDataFor(options) : nullptr;
    forEachChar(result, [&](TarvicChar& c) { adjustChar(c, metrics); });
}

}  // namespace ocr
