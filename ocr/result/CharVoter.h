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

/// Whether characters of two classes read as one run: letters of the same
/// case (a letter of both cases agrees with either), or the same other class.
bool classesAgree(int a, int b);

/// The factor by which the vote favours a character of class `currentClass`
/// that continues the characters chosen before it. `previousClass()` gives
/// their classes, nearest first, and -1 when there are no more. Each agreeing
/// predecessor multiplies a streak by 1.02; the walk stops with the streak as
/// soon as it passes 1.04, at the first disagreement (the streak, or 0.98
/// when nothing agreed) and at two whitespace characters (1); running out of
/// predecessors gives 1.
template <typename PreviousClass>
float classContinuity(int currentClass, PreviousClass&& previousClass) {
    float streak = 1.0f;
    for (int previous = previousClass(); previous >= 0; previous = previousClass()) {
        if (!classesAgree(currentClass, previous)) return streak > 1.0f ? streak : 0.98f;
        if (currentClass == 5 && previous == 5) return 1.0f;
        streak *= 1.02f;
        if (streak > 1.04f) return streak;
        currentClass = previous;
    }
    return 1.0f;
}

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
