#pragma once
// A regex-based parser's pattern with the options that govern tolerant
// matching, compiled once into the deterministic automaton the extraction
// runs, plus the confusion table of its substitutions.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ocr/result/Box.h"
#include "parsing/extraction/ConfusionTable.h"
#include "parsing/regex/Dfa.h"
#include "parsing/regex/Nfa.h"
#include "parsing/regex/ValueValidator.h"

namespace ode {
class RegexCandidate;
}

namespace qzx::regex {

/// One OCR confusion rule: the read text may stand for the replacement.
struct Substitution {
    float cost = 0.0f;
    std::u16string from;
    std::u16string to;
};

/// (maximum count, score delta) of a character that may be skipped.
using SkippableChar = std::pair<int32_t, int32_t>;
using ElementValidator = std::function<bool(const ocr::Box& region, const ode::RegexCandidate& candidate)>;

/// The pattern and the options that govern tolerant matching, as a parser's
/// settings hold them.
struct MatchingOptions {
    std::u16string regex;
    float maxSubstitutionCost = 3.0f;
    int32_t substitutionCostWeight = -100;
    int32_t confidenceWeight = 200;
    float referenceConfidence = 0.7f;
    int32_t uncertainCharWeight = -100;
    int32_t maxInnerWhitespace = 0;
    bool startWithWhitespace = false;
    bool endWithWhitespace = false;
    int32_t leadingWhitespaceBonus = 20;
    int32_t trailingWhitespaceBonus = 20;
    int32_t innerWhitespaceWeight = -10;
    int32_t validatorBonus = 200;
    bool allowLineBreaks = false;
    int32_t charWeight = 10;
    int32_t minMatchedChars = 0;
    int32_t scoreThreshold = 500;
    std::vector<Substitution> substitutions;
    std::shared_ptr<ode::ValueValidator> validator;
    std::unordered_map<char16_t, SkippableChar> skippableChars;
    int32_t maxUnlistedChars = 0;
    int32_t unlistedCharWeight = 0;
    std::unordered_map<int32_t, std::shared_ptr<ode::ValueValidator>> prefixValidators;
    Alphabet allowedChars;
    std::unordered_map<char16_t, int32_t> charBonuses;
    ElementValidator elementValidator;

};

class CompiledPattern : public ode::ConfusionTable, public MatchingOptions {
public:
    CompiledPattern() = default;
    /// Copies the options, then builds.
    explicit CompiledPattern(const MatchingOptions& options) : MatchingOptions(options) { build(); }
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    /// Adds the substitutions to the confusion table, compiles `regex` over
    /// `allowedChars` and converts it; `dfa_` stays empty on failure. Call
    /// once, after setting the options.
    void build();

    std::unique_ptr<Dfa> dfa_;
    /// Status of the compilation and conversion (0 when `dfa_` was built).
    uint32_t status_ = 0;
};

}  // namespace qzx::regex
