// How the classifiers that combine others gather their candidates.

#include <algorithm>
#include <cmath>

#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/models/EnsembleClassifier.h"

namespace ocr {

namespace {

/// A voter that is missing (model data that failed to read) never decides.
bool decides(const Voter* voter, const std::vector<TarvicCandidate>& candidates, const TarvicEngineOptions& options) {
    return voter && voter->vote(candidates, options);
}

}  // namespace

void EnsembleClassifier::classify(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images,
                                  const TarvicChar& character, bool flipped, const OcrCharKeySet& whitelist,
                                  const TarvicEngineOptions& options) const {
    // Empty slots (members whose JSON failed) give no candidates.
    if (classifiers.empty()) return;
    // The first classifier writes straight into the caller's vector; its candidates are the ones
    // that later classifiers rescore, and no class is added after it.
    if (classifiers.front()) classifiers.front()->classify(candidates, images, character, flipped, whitelist, options);
    askLaterClassifiers(candidates, images, character, flipped, whitelist, options);
}

const Classifier& EnsembleClassifier::orientationReader() const {
    // Without averaging, or with the first slot empty, the object itself is the reader, and its
    // classify already runs the whole chain.
    if (averaged && !classifiers.empty() && classifiers.front()) return *classifiers.front();
    return *this;
}

void EnsembleClassifier::completeRead(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images,
                                      const TarvicChar& character, bool flipped, const OcrCharKeySet& whitelist,
                                      const TarvicEngineOptions& options) const {
    // Runs only when orientationReader handed out the first classifier, whose candidates still
    // lack the later scores. If the reader was this object, asking again would count the later
    // classifiers twice.
    if (&orientationReader() != this) askLaterClassifiers(candidates, images, character, flipped, whitelist, options);
}

void EnsembleClassifier::askLaterClassifiers(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images,
                                             const TarvicChar& character, bool flipped, const OcrCharKeySet& whitelist,
                                             const TarvicEngineOptions& options) const {
    // The voter may already accept the first classifier's candidates, which spares the cost of the
    // others.
    if (decides(voter.get(), candidates, options) || classifiers.size() < 2) return;
    for (size_t k = 1; k < classifiers.size(); ++k) {
        // A fresh vector for each classifier keeps its scores apart from the candidates being
        // rescored.
        std::vector<TarvicCandidate> later;
        if (classifiers[k]) classifiers[k]->classify(later, images, character, flipped, whitelist, options);
        if (averaged) {
            for (TarvicCandidate& c : candidates) {
                float named = 0.0f;
                for (const TarvicCandidate& t : later) {
                    // If a class is named more than once, its best score counts; 0 stands when it
                    // is not named.
                    if (t.value == c.value) named = std::max(named, t.score);
                }
                // Running mean: c.score already averages k classifiers, so it is weighted by k
                // before the new score joins. From 0.9, a second score of 0.7 gives (0.9 * 1 +
                // 0.7) / 2 = 0.8, and a third of 0.5 gives (0.8 * 2 + 0.5) / 3 = 0.7.
                c.score = (c.score * float(k) + named) / float(k + 1);
                c.certain = c.score > certaintyUpdate;
            }
            if (decides(voter.get(), candidates, options)) return;
            continue;
        }
        // Later classifiers only raise the scores of the first one's classes.
        float m = 1.0f;
        for (const TarvicCandidate& t : later) {
            for (TarvicCandidate& c : candidates) {
                if (c.value != t.value) continue;
                // With qualityBoost 0.5, a candidate at 0.8 that is named with 0.6 rises to 1.1.
                // The largest such score is kept in m, which starts at 1 so that scores already
                // within range are not stretched.
                c.score = std::fma(qualityBoost, t.score, c.score);
                if (c.score > m) m = c.score;
            }
        }
        if (m > 1.0f) {
            // One divisor for all candidates keeps their relative order: with m at 1.1, scores of
            // 1.1 and 0.55 become 1.0 and 0.5. Negative scores end at 0.
            for (TarvicCandidate& c : candidates) {
                const float score = c.score / m;
                c.score = score > 0.0f ? score : 0.0f;
            }
        }
        // Certainty is judged after the scaling, and before the voter sees the candidates.
        for (TarvicCandidate& c : candidates) c.certain = c.score > certaintyUpdate;
        if (decides(voter.get(), candidates, options)) return;
    }
}

void VotingClassifier::classify(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images,
                                const TarvicChar& character, bool flipped, const OcrCharKeySet& whitelist,
                                const TarvicEngineOptions& options) const {
    for (const auto& classifier : classifiers) {
        // All classifiers are handed the same vector, so the voter judges what it holds after each
        // turn. An empty slot changes nothing in it.
        if (classifier) classifier->classify(candidates, images, character, flipped, whitelist, options);
        if (decides(voter.get(), candidates, options)) return;
    }
}

}  // namespace ocr
