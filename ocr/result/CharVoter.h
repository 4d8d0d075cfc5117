#pragma once
// The character vote of the multi-frame combiner: merges two results that
// stand in the same coordinates, line by line, keeping the left-to-right
// sequence of characters that both frames support best.

#include <cstdint>
#include <map>
#include <utility>

#include "ocr/result/OcrResult.h"

namespace ocr {

/// 0 upper-case letter, 1 lower-case (or caseless) letter, 2 letter of both
/// cases, 3 digit, 4 punctuation mark, 5 whitespace, 6 anything else.
int charClass(uint16_t code);

/// How much a character `a` is supported by a character `b` read at the same
/// place: 1.12 for the same character, the confusion-table weight for known
/// look-alikes, otherwise a base weight by the class of `a`.
class CharPairWeights {
public:
    CharPairWeights();
    virtual ~CharPairWeights() = default;
    float weight(uint16_t a, uint16_t b) const;

private:
    const std::map<std::pair<uint16_t, uint16_t>, float>& table_;
};

class CharVoter {
public:
    virtual ~CharVoter() = default;
    /// Both results already regrouped and normalised, `current` already in
    /// the coordinates of `accumulated`. The chosen characters' scores are
    /// scaled by their support (kept within 0.4..2.0) and their uncertainty
    /// follows it.
    virtual OcrResult vote(const OcrResult& accumulated, const OcrResult& current);
};

}  // namespace ocr
