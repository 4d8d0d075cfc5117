/*
 * Drives one candidate match through a pattern's automaton, one OCR character per step(), and
 * turns what it met on the way into a score. step() takes a transition or books the character as
 * whitespace, gap or skipped character against the pattern's limits. After a transition
 * checkState() decides between Running, Pending and Complete, with checkAcceptance() having the
 * last word on a match. The counters that step() collects are the terms the score methods add up
 * later.
 */
#include "parsing/regex/RegexCandidate.h"

#include <algorithm>
#include <cmath>

#include "core/runtime/Log.h"

namespace ode {

bool isRegexWhitespace(char16_t c) { return ocr::isOcrWhitespace(c); }

bool isLineBreak(char16_t c) { return c == 10 || c == 13 || c == 0x2028 || c == 0x2029; }

RegexCandidate RegexCandidate::createAtStart(const ocr::OcrResultCharIterator& position,
                                             const qzx::regex::CompiledPattern& pattern) {
    RegexCandidate candidate(position, pattern);
    // A candidate is returned in either error case too; its dfaState_ stays null, so the first
    // character given to step() makes it Dead.
    if (!pattern.dfa_) {
        QZX_LOG(qzx::kLogError, "Compiled regex pattern is NULL!");
    } else if (pattern.dfa_->states_.empty()) {
        QZX_LOG(qzx::kLogError, "Regex pattern does not contain a starting state!");
    } else {
        candidate.dfaState_ = pattern.dfa_->start();
    }
    return candidate;
}

void RegexCandidate::countInnerSpace() {
    // The old count is compared, so a limit of 2 lets two skips pass and the third kills; a limit
    // of 0 kills on the first.
    const int32_t old = skippedSpaces_++;
    if (old >= pattern().maxInnerWhitespace) state_ = ElementState::Dead;
}

void RegexCandidate::step(const ocr::OcrChar* oc) {
    const qzx::regex::CompiledPattern& p = pattern();
    // A null character acts as a gap with a line break, so a later character continues the match
    // only if the pattern allows line breaks.
    if (!oc) {
        trailingGap_ = true;
        gapHasLineBreak_ = true;
        checkState();
        return;
    }
    if (!dfaState_ || cost_ > p.maxSubstitutionCost) {
        state_ = ElementState::Dead;
        return;
    }
    const char16_t c = static_cast<char16_t>(oc->value);
    const qzx::regex::DfaState* next = dfaState_->next(c);
    if (isRegexWhitespace(c)) {
        // The automaton goes first: whitespace the pattern itself asks for becomes part of the
        // value and is not counted as skipped. It does not raise matchedChars_ either.
        if (next) {
            dfaState_ = next;
            addChar(*oc);
            checkState();
            if (state_ == ElementState::Pending) checkAcceptance();
        } else if (count_ == 0 && !startedAtSpace_) {
            startedAtSpace_ = true;
        } else if (state_ == ElementState::Running) {
            if (isLineBreak(c) && !p.allowLineBreaks) {
                state_ = ElementState::Dead;
            } else {
                countInnerSpace();
            }
        } else {
            // Whitespace behind a possible end costs nothing yet. It is charged only if another
            // non-space character follows.
            trailingGap_ = true;
            gapHasLineBreak_ = isLineBreak(c);
            if (state_ == ElementState::Pending) checkAcceptance();
        }
        return;
    }
    if (p.startWithWhitespace && !startedAtSpace_) {
        state_ = ElementState::Dead;
        return;
    }
    if (trailingGap_) {
        if (gapHasLineBreak_ && !p.allowLineBreaks) {
            state_ = ElementState::Dead;
            return;
        }
        trailingGap_ = false;
        gapHasLineBreak_ = false;
        // The whole gap counts as one skip, however many spaces it had, whereas in the Running
        // state three spaces count as three.
        countInnerSpace();
        if (state_ == ElementState::Dead) return;
    }
    if (!next) {
        if (count_ == 0) {
            state_ = ElementState::Dead;
            return;
        }
        // The automaton stays where it was, so the match so far still stands, but it must pass
        // checkAcceptance() again at the next whitespace.
        if (state_ == ElementState::Complete) state_ = ElementState::Pending;
        auto entry = p.skippableChars.find(c);
        // Unlisted characters share key 0 and so one common limit, while each listed character has
        // its own limit and weight.
        const char16_t key = entry == p.skippableChars.end() ? 0 : c;
        const int32_t limit = entry == p.skippableChars.end() ? p.maxUnlistedChars : entry->second.first;
        const int32_t delta = entry == p.skippableChars.end() ? p.unlistedCharWeight : entry->second.second;
        const uint32_t old = skipCounts_[key]++;
        if (static_cast<int64_t>(old) >= limit) {
            state_ = ElementState::Dead;
        } else {
            skipBonus_ += delta;
        }
        return;
    }
    auto bonus = p.charBonuses.find(c);
    if (bonus != p.charBonuses.end()) charBonus_ += bonus->second;
    dfaState_ = next;
    addChar(*oc);
    ++matchedChars_;
    checkState();
}

void RegexCandidate::checkState() {
    const qzx::regex::CompiledPattern& p = pattern();
    // Looked up by exact length, so a validator stored under 4 sees the value only while count_ is
    // 4. It runs before acceptance and can end a candidate early.
    auto prefix = p.prefixValidators.find(count_);
    if (prefix != p.prefixValidators.end() && prefix->second) {
        const std::string value = valueUtf8();
        if (prefix->second->validate(value.c_str(), value.size()) == 0) {
            state_ = ElementState::Dead;
            return;
        }
    }
    if (dfaState_ && dfaState_->accepting_) {
        if (p.endWithWhitespace) {
            state_ = ElementState::Pending;
        } else {
            checkAcceptance();
        }
    } else {
        state_ = ElementState::Running;
    }
}

void RegexCandidate::checkAcceptance() {
    const qzx::regex::CompiledPattern& p = pattern();
    // Both refusals are final: too few matched characters or an answer of 0 leaves the candidate
    // Dead, not Running.
    if (matchedChars_ < p.minMatchedChars) {
        state_ = ElementState::Dead;
        return;
    }
    if (p.validator) {
        const std::string value = valueUtf8();
        const int answer = p.validator->validate(value.c_str(), value.size());
        validated_ = answer == 1;
        state_ = answer != 0 ? ElementState::Complete : ElementState::Dead;
        return;
    }
    state_ = ElementState::Complete;
}

// Divides by count_, so callers must return early when it is 0.
int64_t RegexCandidate::termsWithoutLength() const {
    const qzx::regex::CompiledPattern& p = pattern();
    int64_t sum = 0;
    if (state_ == ElementState::Complete) sum += 500;
    sum += skipBonus_;
    sum += charBonus_;
    if (validated_) sum += p.validatorBonus;
    // For example, a qualitySum_ of 300 over 3 characters is a quality of 1.0; with a reference of
    // 0.5 and a weight of 200 the term is 100.
    const float quality = static_cast<float>(qualitySum_) * 0.01f / static_cast<float>(count_);
    sum += static_cast<int64_t>((quality - p.referenceConfidence) * static_cast<float>(p.confidenceWeight));
    // Multiplied before the integer division to keep the fraction's effect: weight 50 with 1
    // uncertain character in 4 gives 12.
    sum += static_cast<int64_t>(p.uncertainCharWeight) * uncertainCount_ / count_;
    sum += static_cast<int64_t>(cost_ * static_cast<float>(p.substitutionCostWeight));
    sum += static_cast<int64_t>(p.innerWhitespaceWeight) * skippedSpaces_;
    if (trailingGap_) sum += p.trailingWhitespaceBonus;
    if (startedAtSpace_) sum += p.leadingWhitespaceBonus;
    return sum;
}

int32_t RegexCandidate::score() const {
    if (count_ == 0) return 0;
    const int64_t sum = termsWithoutLength() + static_cast<int64_t>(pattern().charWeight) * count_;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, 0, 1000));
}

int64_t RegexCandidate::rankScore() const {
    if (count_ == 0) return 0;
    // A sum of 1300 stays 1300 here, where score() reports 1000.
    return std::max<int64_t>(0, termsWithoutLength() + static_cast<int64_t>(pattern().charWeight) * count_);
}

int32_t RegexCandidate::lengthIndependentScore() const {
    if (count_ == 0) return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(termsWithoutLength(), -1000000, 1000000));
}

bool RegexCandidate::isEmpty(const ocr::Box& region) const {
    const qzx::regex::CompiledPattern& p = pattern();
    // The pattern's own check replaces the base class check entirely.
    if (p.elementValidator) return p.elementValidator(region, *this);
    return Element::isEmpty(region);
}

}  // namespace ode
