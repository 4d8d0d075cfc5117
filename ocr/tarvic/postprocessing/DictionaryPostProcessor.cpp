/*
 * Splits each line into words at white space and searches the dictionary for words spelled with
 * the characters' close alternatives. For every start in a word, a depth-first walk collects a few
 * matches, the cheapest acceptable one is written into the characters, and the search goes on
 * behind it. With several languages a word is corrected once per language in turn, so a later
 * language starts from the values and scores an earlier one wrote.
 */
#include "ocr/tarvic/postprocessing/DictionaryPostProcessor.h"

#include <algorithm>
#include <memory>

#include "ocr/tarvic/models/Dictionary.h"
#include "ocr/tarvic/models/TarvicModelStorage.h"

namespace ocr {

namespace {

constexpr int32_t kEveryLanguage = 10;
constexpr size_t kMaxAlternatives = 10;
constexpr size_t kMaxMatches = 3;

struct Alternative {
    int32_t value;
    float score;
    uint8_t font;
};

// Best score first, one entry per value, so a value offered in several fonts keeps the font that
// scored highest. The order matters: the walk in correctWord tries alternatives in this order and
// stops after kMaxMatches.
std::vector<Alternative> alternativesOf(const TarvicChar& c) {
    std::vector<const TarvicCandidate*> sorted;
    for (const TarvicCandidate& candidate : c.candidates_) sorted.push_back(&candidate);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TarvicCandidate* a, const TarvicCandidate* b) { return a->score > b->score; });
    std::vector<Alternative> alternatives;
    for (const TarvicCandidate* candidate : sorted) {
        if (alternatives.size() == kMaxAlternatives) break;
        if (std::any_of(alternatives.begin(), alternatives.end(),
                        [&](const Alternative& a) { return a.value == candidate->value; })) {
            continue;
        }
        // Measured from the character's present score: at 0.90 a candidate of 0.80 stays and one
        // of 0.74 goes. A candidate above the present score passes too.
        if (double(c.score_ - candidate->score) >= 0.15) continue;
        alternatives.push_back({candidate->value, candidate->score, candidate->font});
    }
    return alternatives;
}

}  // namespace

const Dictionary* DictionaryPostProcessor::dictionaryFor(const TarvicEngineOptions& options) const {
    return storage_ ? storage_->dictionaryFor(options) : nullptr;
}

void DictionaryPostProcessor::correctWord(const std::vector<TarvicChar*>& word, const Dictionary& dictionary,
                                          int32_t language) {
    const size_t n = word.size();
    std::vector<float> initialScores(n);
    std::vector<std::vector<Alternative>> alternatives(n);
    for (size_t k = 0; k < n; ++k) {
        initialScores[k] = word[k]->score_;
        alternatives[k] = alternativesOf(*word[k]);
    }
    for (size_t s = 0; s < n;) {
        std::vector<std::vector<Alternative>> matches;
        if (std::unique_ptr<WordMatcher> matcher = dictionary.createMatcher(language); matcher && matcher->node) {
            std::vector<Alternative> path;
            // index[p] is the alternative to try next at position p. The extra slot is for p == n,
            // where the walk stands after using the last character.
            std::vector<size_t> index(n + 1, 0);
            // Positions run from s to n; p below s ends the walk.
            for (ptrdiff_t p = ptrdiff_t(s); p >= ptrdiff_t(s);) {
                const size_t at = size_t(p);
                if (at < n && index[at] < alternatives[at].size() && !matcher->node->children.empty()) {
                    const Alternative& a = alternatives[at][index[at]];
                    if (matcher->advance(int32_t(uint32_t(a.value) & 0xFFFFu))) {
                        path.push_back(a);
                        ++p;
                        if (matcher->atWordEnd()) {
                            // The walk goes on after a word end, so a longer word with this
                            // beginning is found too. The limit keeps the first matches met, not
                            // the cheapest ones.
                            matches.push_back(path);
                            if (matches.size() == kMaxMatches) break;
                        }
                    } else {
                        ++index[at];
                    }
                    continue;
                }
                // Nothing is left to try here: go back one character, drop its alternative and
                // move on to its next one. The index of the position left is reset, since it is
                // walked afresh under another beginning.
                if (matcher->node->parent) matcher->node = matcher->node->parent;
                if (!path.empty()) path.pop_back();
                index[at] = 0;
                if (at >= 1) ++index[at - 1];
                --p;
            }
        }
        const std::vector<Alternative>* chosen = nullptr;
        float chosenCost = 0.0f;
        for (const std::vector<Alternative>& match : matches) {
            const size_t m = match.size();
            // The share is of the whole word, not of what remains after s: in a word of five
            // characters a match needs three.
            if (float(m) / float(n) < 0.5f) continue;
            float cost = 0.0f;
            for (size_t k = 0; k < m; ++k) cost += initialScores[s + k] - match[k].score;
            // Each matched character earns a small bonus, so of two matches losing the same score
            // the longer wins. Three characters losing 0.08 in all cost 0.065 and pass; losing
            // 0.12 they cost 0.105 and fail.
            cost -= 0.005f * float(m);
            if (!(double(cost) < 0.1)) continue;
            if (!chosen || cost < chosenCost) {
                chosen = &match;
                chosenCost = cost;
            }
        }
        if (!chosen) {
            ++s;
            continue;
        }
        for (size_t k = 0; k < chosen->size(); ++k) {
            TarvicChar& c = *word[s + k];
            c.value_ = (*chosen)[k].value;
            c.score_ = (*chosen)[k].score;
            c.font_ = (*chosen)[k].font;
            // Characters whose value the match merely confirms become certain as well.
            c.certain_ = true;
        }
        // Matches never overlap, but one word may hold several.
        s += chosen->size();
    }
}

void DictionaryPostProcessor::process(TarvicResult& result, const TarvicImageSet&, const TarvicEngineOptions& options,
                                      OcrEngineDelegate& delegate) {
    stamp(kDictionaryPostProcessor);
    if (!options.dictionaryEnabled_) return;
    const Dictionary* dictionary = dictionaryFor(options);
    if (!dictionary) return;
    const int32_t asked = options.language_;
    std::vector<int32_t> languages;
    if (asked != kEveryLanguage) {
        if (!dictionary->supportsLanguage(asked)) return;
        languages.push_back(asked);
    } else {
        for (int32_t l = 0; l <= kEveryLanguage; ++l) {
            if (dictionary->supportsLanguage(l)) languages.push_back(l);
        }
    }
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            std::vector<std::vector<TarvicChar*>> words(1);
            bool first = true;
            for (TarvicChar& c : line.chars_) {
                // A character without a value (below zero) stays in its word, and so does white
                // space at the start of the line. Repeated white space leaves empty words, which
                // are skipped below.
                if (!first && c.value_ >= 0 && isOcrWhitespace(uint32_t(c.value_) & 0xFFFFu)) {
                    words.emplace_back();
                } else {
                    words.back().push_back(&c);
                }
                first = false;
            }
            for (const std::vector<TarvicChar*>& word : words) {
                for (int32_t language : languages) {
                    // Words corrected before a cancel keep their corrections.
                    if (delegate.cancel_.load()) return;
                    if (word.empty() || !dictionary->supportsLanguage(language)) continue;
                    correctWord(word, *dictionary, language);
                }
            }
        }
    }
}

}  // namespace ocr
