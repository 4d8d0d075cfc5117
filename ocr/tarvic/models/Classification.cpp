// How the classifiers that compute candidates themselves score a character,
// and the step that picks a character's class from its candidates.

#include <cmath>
#include <cstdint>
#include <unordered_set>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/runtime/Log.h"
#include "ocr/result/TarvicEngineOptions.h"
#include "ocr/result/TarvicImageSet.h"
#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/models/Classifier.h"
#include "ocr/tarvic/models/RuleClassifier.h"

namespace ocr {

namespace {

constexpr int32_t kClassifierStatus = 2;

// Adds the lanes in pairs, then the terms left over after the last full block. For n = 19 the
// blocks cover 0 to 15 and the loop adds 16, 17 and 18. Both variants end here, so their tails
// round alike.
float finishDistance(const float lanes[4], const float* a, const float* b, size_t k, size_t n) {
    float sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; k < n; ++k) {
        const float d = a[k] - b[k];
        sum = std::fma(d, d, sum);
    }
    return sum;
}

// Imitates the 8-lane register with two arrays of four. Float addition depends on its order, so
// the grouping must stay the same as in distanceAvx2, or scores would differ slightly between
// machines.
float distancePortable(const float* a, const float* b, size_t n) {
    float lo[4] = {0, 0, 0, 0};
    float hi[4] = {0, 0, 0, 0};
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        for (int j = 0; j < 4; ++j) {
            const float d0 = a[k + j] - b[k + j];
            const float d1 = a[k + 4 + j] - b[k + 4 + j];
            lo[j] = std::fma(d0, d0, lo[j]);
            hi[j] = std::fma(d1, d1, hi[j]);
        }
    }
    float lanes[4];
    for (int j = 0; j < 4; ++j) lanes[j] = lo[j] + hi[j];
    return finishDistance(lanes, a, b, k, n);
}

#if defined(__x86_64__)
/// The same sums with one 8-lane register: its low half holds the first four
/// lane sums of the blocks, its high half the last four.
__attribute__((target("avx2,fma"))) float distanceAvx2(const float* a, const float* b, size_t n) {
    __m256 acc = _mm256_setzero_ps();
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        // Unaligned loads, because the data of a float vector need not start on a 32-byte
        // boundary.
        const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(a + k), _mm256_loadu_ps(b + k));
        acc = _mm256_fmadd_ps(d, d, acc);
    }
    float lanes[4];
    // Adds the high half to the low half, the counterpart of lo[j] + hi[j] in the portable loop.
    _mm_storeu_ps(lanes, _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1)));
    return finishDistance(lanes, a, b, k, n);
}

// Both features are required, since distanceAvx2 is compiled for both and could stop on an illegal
// instruction without them. The static makes the processor query run once, also when several
// threads classify at the same time.
bool hasAvx2Fma() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}
#endif

TarvicCandidate makeCandidate(int32_t value, uint8_t font, float score, bool certain) {
    TarvicCandidate candidate;
    candidate.value = value;
    candidate.font = font;
    candidate.score = score;
    candidate.certain = certain;
    candidate.status = kClassifierStatus;
    return candidate;
}

}  // namespace

float ncmSquaredDistance(const float* a, const float* b, size_t n) {
#if defined(__x86_64__)
    if (hasAvx2Fma()) return distanceAvx2(a, b, n);
#endif
    return distancePortable(a, b, n);
}

// The classifier appends to the character's own list, so candidates that are already there compete
// for the best place too.
void classifyChar(const Classifier& classifier, TarvicChar& character, const TarvicImageSet& images, bool flipped,
                  const OcrCharKeySet& whitelist, const TarvicEngineOptions& options) {
    if (character.box_.width <= 0 || character.box_.height <= 0) return;
    classifier.classify(character.candidates_, images, character, flipped, whitelist, options);
    takeBestCandidate(character);
}

void takeBestCandidate(TarvicChar& character) {
    if (character.candidates_.empty()) return;
    const TarvicCandidate* best = &character.candidates_.front();
    for (const TarvicCandidate& candidate : character.candidates_) {
        // The negated comparison lets an equal score replace the current best: of 0.9, 0.7, 0.9
        // the third is taken.
        if (!(candidate.score < best->score)) best = &candidate;
    }
    character.value_ = best->value;
    character.font_ = best->font;
    character.certain_ = best->certain;
    character.score_ = best->score;
}

// Scores the permitted classes first and lists candidates in a second pass, because the cut-off
// depends on the best score, which is known only after the first.
void NcmClassifier::classify(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images,
                             const TarvicChar& character, bool flipped, const OcrCharKeySet& whitelist,
                             const TarvicEngineOptions&) const {
    if (!featureExtractor) return;
    std::vector<float> features;
    featureExtractor->extract(features, images, character.box_, flipped);
    // The model keeps classNmr equal to the number of classes; never score
    // more classes than there are.
    const size_t count = std::min(classes.size(), size_t(std::max(classNmr, 0)));
    std::vector<float> d(count, 0.0f);
    // Classes outside a whitelist are never listed, also not with score 0
    // beside a weak best class.
    std::vector<bool> allowed(count, true);
    // The value count means that no class has been scored yet.
    size_t best = count;
    for (size_t i = 0; i < count; ++i) {
        const NcmClass& c = classes[i];
        if (c.mean.size() != features.size()) {
            qzx::log(qzx::kLogWarning, "func", "line", 110, "invalid NCM input dim %d, should be %d",
                     int(features.size()), int(c.mean.size()));
            // Leaves before the listing pass, so a single class of the wrong length means no
            // candidates at all, even if earlier classes were scored.
            return;
        }
        if (!whitelist.empty() &&
            findCharKey(whitelist, OcrCharKey{uint16_t(c.code), c.font}) == whitelist.end()) {
            allowed[i] = false;
            continue;
        }
        const float s = ncmSquaredDistance(c.mean.data(), features.data(), features.size());
        // Turns a distance into a score that is 1 for a perfect match. With maxError 200, a
        // distance of 50 gives 0.75 and one of 250 gives -0.25, which the listing pass drops.
        d[i] = 1.0f - s / maxError;
        if (best == count || d[i] >= d[best]) best = i;
    }
    if (best == count) return;
    for (size_t i = 0; i < count; ++i) {
        // With a best score of 0.9 and a threshold of 0.2, a class at 0.75 is listed and one at
        // 0.6 is not. The comparison is strict, so a threshold of 0 lists nothing, not even the
        // best class.
        if (allowed[i] && d[i] >= 0.0f && d[best] - d[i] < candidateQualityThreshold) {
            candidates.push_back(makeCandidate(classes[i].code, classes[i].font, d[i], d[i] > certainThreshold));
        }
    }
}

void NetworkClassifier::classify(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images,
                                 const TarvicChar& character, bool flipped, const OcrCharKeySet& whitelist,
                                 const TarvicEngineOptions&) const {
    if (!featureExtractor || !network) return;
    std::unordered_set<uint32_t> allowed;
    // Only codes are compared: labels carry no font, and the candidates made below get font 0.
    for (const OcrCharKey& key : whitelist) allowed.insert(key.code);
    const auto isAllowed = [&](uint32_t label) { return allowed.empty() || allowed.count(label) != 0; };

    std::vector<float> features;
    featureExtractor->extract(features, images, character.box_, flipped);
    if (network->layers().empty()) {
        qzx::log(qzx::kLogError, "func", "line", 89, "%s", vexnet::Sequential::kEmptyMessage);
        return;
    }
    // The features are taken as a square image, with the root rounded down: 400 values give side
    // 20, and so do 410, of which a 20 by 20 input needs 400.
    const uint32_t side = uint32_t(std::sqrt(float(features.size())));
    std::unique_ptr<vexnet::Tensor> input;
    // Both kinds take the same number of values; kind 1 only adds a last dimension of 1.
    switch (network->kind()) {
        case 0: input = vexnet::Tensor::create({side, side}); break;
        case 1: input = vexnet::Tensor::create({side, side, 1}); break;
        default:
            // The reader refuses such networks; a classification never ends
            // the process.
            qzx::log(qzx::kLogError, "func", "line", 120, "Undefined network type");
            return;
    }
    // Must come before setData, which gets a bare pointer and no length: the tensor may not hold
    // more values than there are features.
    if (!input || input->count() > features.size()) {
        qzx::log(qzx::kLogError, "func", "line", 89, "%s", vexnet::Tensor::kTooLargeMessage);
        return;
    }
    input->setData(features.data());
    std::unique_ptr<vexnet::Tensor> output;
    const vexnet::Status status = network->run(std::move(input), output);
    if (!status.ok() || !output) {
        qzx::log(qzx::kLogError, "func", "line", 89, "%s", status.message());
        return;
    }
    const std::vector<uint32_t>& labels = network->labels();
    // Labels without an output value (refused when the network is read)
    // are not scored.
    const size_t count = std::min(labels.size(), output->count());
    std::vector<float> scores(count);
    for (size_t k = 0; k < count; ++k) {
        // Maps outputs from -1 to 1 onto 0 to 1: -1 becomes 0, 0 becomes 0.5 and 1 stays 1.
        const float score = std::fma(0.5f, output->data()[k], 0.5f);
        // Negative scores become 0, and so does NaN, because the comparison is false for it.
        scores[k] = score > 0.0f ? score : 0.0f;
    }
    // Lies below any clamped score, so the first permitted label replaces it. Labels outside the
    // whitelist do not raise the maximum and so cannot push permitted ones under the cut-off.
    float max = -1.0f;
    for (size_t k = 0; k < count; ++k) {
        if (isAllowed(labels[k])) max = std::max(max, scores[k]);
    }
    for (size_t k = 0; k < count; ++k) {
        // With a maximum of 0.9 and a threshold of 0.3, a score of 0.7 is listed and one of 0.5 is
        // not.
        if (scores[k] > max - qualityThreshold && isAllowed(labels[k])) {
            candidates.push_back(makeCandidate(int32_t(labels[k]), 0, scores[k], scores[k] > certainThreshold));
        }
    }
}

CompositeClassifier::CompositeClassifier() {
    rules.push_back(std::make_unique<RadicalRuleClassifier>());
    rules.push_back(std::make_unique<BarRuleClassifier>());
    rules.push_back(std::make_unique<FractionSlashRuleClassifier>());
}

// Defined here, where RuleClassifier is a complete type; the header only declares it, and
// destroying the unique_ptr elements needs the full definition.
CompositeClassifier::~CompositeClassifier() = default;

// The first rule that returns a code other than -1 decides: it gives one certain candidate with
// score 1 and font 0, and later rules are not asked. The whitelist, the options and the flipped
// flag play no part.
void CompositeClassifier::classify(std::vector<TarvicCandidate>& candidates, const TarvicImageSet& images,
                                   const TarvicChar& character, bool, const OcrCharKeySet&,
                                   const TarvicEngineOptions&) const {
    if (!character.shape_) return;
    const RuleContext context(character, images);
    for (const auto& rule : rules) {
        const int32_t code = rule->classify(context);
        if (code != -1) {
            candidates.push_back(makeCandidate(code, 0, 1.0f, true));
            return;
        }
    }
}

}  // namespace ocr
