#pragma once
// A candidate that follows a compiled pattern's automaton over OCR
// characters, tolerating whitespace, skippable characters and unexpected
// characters within the pattern's limits.

#include <cstdint>
#include <map>

#include "parsing/extraction/Element.h"
#include "parsing/regex/CompiledPattern.h"

namespace ode {

class RegexCandidate : public Element {
public:
    /// A candidate at `position` in the automaton's start state; logs and
    /// keeps no state when the pattern has no automaton or no states.
    static RegexCandidate createAtStart(const ocr::OcrResultCharIterator& position,
                                        const qzx::regex::CompiledPattern& pattern);

    void step(const ocr::OcrChar* c) override;
    /// 0 to 1000 (see scoreTerms).
    int32_t score() const override;
    /// The score without its upper clamp: the rank of a candidate among
    /// others, so that matches longer than the clamp still order by length.
    int64_t rankScore() const;
    /// The score before the clamp, without the per-character term: what a
    /// parser judges against its threshold, independent of the length.
    int32_t lengthIndependentScore() const;
    bool isEmpty(const ocr::Box& region) const override;
    const char* name() const override { return "Regex candidate"; }

    const qzx::regex::CompiledPattern& pattern() const {
        return static_cast<const qzx::regex::CompiledPattern&>(*extractor_);
    }

    bool startedAtSpace_ = false;
    bool trailingGap_ = false;
    bool gapHasLineBreak_ = false;
    int32_t skippedSpaces_ = 0;
    const qzx::regex::DfaState* dfaState_ = nullptr;
    /// Skipped characters per code unit; key 0 counts the unlisted ones.
    std::map<char16_t, uint32_t> skipCounts_;
    int32_t skipBonus_ = 0;
    int32_t charBonus_ = 0;
    int32_t matchedChars_ = 0;
    bool validated_ = false;

private:
    RegexCandidate(const ocr::OcrResultCharIterator& position, const qzx::regex::CompiledPattern& pattern)
        : Element(position, &pattern) {}

    void checkState();
    void checkAcceptance();
    /// Counts one more skipped whitespace or gap; Dead past the limit.
    void countInnerSpace();
    /// Score terms without the per-character one and without the clamp.
    int64_t termsWithoutLength() const;
};

/// Space, 9 to 13, U+2028, U+2029.
bool isRegexWhitespace(char16_t c);
/// 10, 13, U+2028, U+2029.
bool isLineBreak(char16_t c);

}  // namespace ode
