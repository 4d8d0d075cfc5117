/*
 * Grows one possible VIN character by character and rates it. A live candidate's step either kills
 * it, records whitespace or adds a character and lets the layout matchers judge the text so far;
 * score turns the collected counts, cost and layout into one number. The matchers work on value_
 * through a pointer, so a copy has to bind them again.
 */
#include "parsing/parsers/VinCandidate.h"

#include <algorithm>

namespace ode {
VinCandidate::VinCandidate(const ocr::OcrResultCharIterator& position, const ConfusionTable* extractor)
    : Element(position, extractor), matchers_(makeVinLayoutMatchers(&value_)) {}

VinCandidate::VinCandidate(const VinCandidate& other)
    : Element(other),
      startedAtSpace_(other.startedAtSpace_),
      spaceAfterComplete_(other.spaceAfterComplete_),
      matchers_(other.matchers_) {
    bindMatchers();
}

VinCandidate& VinCandidate::operator=(const VinCandidate& other) {
    if (this == &other) return *this;
    Element::operator=(other);
    startedAtSpace_ = other.startedAtSpace_;
    spaceAfterComplete_ = other.spaceAfterComplete_;
    matchers_ = other.matchers_;
    bindMatchers();
    return *this;
}

void VinCandidate::bindMatchers() {
    for (VinLayoutMatcher& m : matchers_) m.bind(&value_);
}

void VinCandidate::step(const ocr::OcrChar* ch) {
    if (state_ == ElementState::Dead) return;
    // A line end reads as a line feed.
    const uint32_t c = ch ? ch->value : '\n';
    // The cost is tested before the new character is added, so a candidate whose cost passes 2.0
    // dies one step later.
    if (c >= 128 || cost_ > 2.0f || spaceAfterComplete_) {
        state_ = ElementState::Dead;
        return;
    }
    if (isAsciiWhitespace(c)) {
        // One leading whitespace is accepted; a second finds startedAtSpace_ set and falls through
        // to Dead.
        if (count_ == 0 && !startedAtSpace_) {
            startedAtSpace_ = 1;
        } else if (state_ == ElementState::Complete) {
            spaceAfterComplete_ = 1;
        } else {
            state_ = ElementState::Dead;
        }
        return;
    }
    if (!ode::isVinCharacter(c) || matchers_.empty()) {
        state_ = ElementState::Dead;
        return;
    }
    addChar(*ch);
    const bool complete = advanceVinLayoutMatchers(matchers_) != nullptr;
    if (matchers_.empty()) {
        state_ = ElementState::Dead;
    } else if (complete) {
        state_ = ElementState::Complete;
    }
}

int32_t VinCandidate::score() const {
    if (matchers_.empty()) return 0;
    const int64_t n = count_;
    // A complete 17-character text without spaces, uncertain characters or cost, with mean quality
    // 90, layout bonus 40 and a valid check digit: 17 + 20 + 120 + 100 = 257, so the result is
    // 757.
    int64_t s = n + 255 - 15 * std::min<int64_t>(n, 22);
    if (startedAtSpace_) s += 50;
    if (spaceAfterComplete_) s += 50;
    if (n >= 1) {
        if (static_cast<float>(qualitySum_) / static_cast<float>(n) > 80.0f) s += 20;
        s += static_cast<int64_t>(static_cast<double>(uncertainCount_) * -150.0 / static_cast<double>(n));
    }
    s += static_cast<int64_t>(static_cast<double>(cost_) * -120.0);
    for (const VinLayoutMatcher& m : matchers_) {
        if (!m.complete_) continue;
        const int32_t bonus = std::clamp(kLayoutBonus[static_cast<size_t>(m.layout_)], 0, 100);
        s += static_cast<int64_t>(bonus * 3.0);
        if (m.checkDigitValid_) s += 100;
        break;
    }
    s = std::clamp<int64_t>(s, -500, 500);
    if (state_ == ElementState::Complete) return static_cast<int32_t>(std::clamp<int64_t>(s + 500, 500, 1000));
    return static_cast<int32_t>(std::clamp<int64_t>(s, 0, 500));
}

}  // namespace ode
