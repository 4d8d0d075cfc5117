#pragma once
// The internal regex parser: the engine of every parser that reads a field
// by a regular expression. It compiles the pattern once, and on every input
// filters the OCR result, searches it for the best match, adds the reading to
// a history of earlier inputs and lets the history vote for the value.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ocr/result/OcrResultCombiner.h"
#include "parsing/Parser.h"
#include "parsing/ParserEngineOptions.h"
#include "parsing/extraction/CandidateCollector.h"
#include "parsing/extraction/ElementValue.h"
#include "parsing/regex/CompiledPattern.h"

namespace qzx {
namespace parser {
namespace Parsers {

struct RegexParser {
    struct Settings {
        bool required = true;
        /// Written into every history record.
        const char* parserName = "";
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
        /// Valid against Uncertain, judged on the length-independent score.
        int32_t scoreThreshold = 500;
        std::vector<regex::Substitution> substitutions;
        std::shared_ptr<ode::ValueValidator> validator;
        std::unordered_map<char16_t, regex::SkippableChar> skippableChars;
        int32_t maxUnlistedChars = 0;
        int32_t unlistedCharWeight = 0;
        std::unordered_map<int32_t, std::shared_ptr<ode::ValueValidator>> prefixValidators;
        regex::Alphabet allowedChars;
        std::unordered_map<char16_t, int32_t> charBonuses;
        regex::ElementValidator elementValidator;
        /// Applied to the OCR result before the search; shared with their
        /// owner, so both see the same accumulated frames.
        std::vector<std::shared_ptr<OcrResultCombiner>> filters;
        /// Applied to a Valid value.
        std::function<std::string(const std::string&)> postProcess;
        ParserEngineOptions ocrEngineOptions;
        std::shared_ptr<ode::ElementEmptyValidator> emptyValidator;
    };
    struct Result : EntityResult {
        /// UTF-8; empty unless Valid.
        std::string value_;
    };
    struct Impl {
        explicit Impl(const Settings& settings);
        /// Empties the history and resets every filter.
        void reset();

        regex::CompiledPattern pattern_;
        std::vector<ode::ElementValue> history_;
        std::vector<std::shared_ptr<OcrResultCombiner>> filters_;
        std::function<std::string(const std::string&)> postProcess_;
        std::shared_ptr<ode::CandidateCollector> collector_;
        /// Every reading enters the history (the empty validator's emptyIsValid).
        bool keepAllCandidates_ = false;
    };
    static constexpr ParserKind kKind = ParserKind::Regex;

    static std::unique_ptr<Impl> buildImpl(const Settings& settings) { return std::make_unique<Impl>(settings); }
    /// Searches the OCR result with the working state and writes the state
    /// and value of the parser that owns it; `parserName` names the reading.
    static void runExtraction(Impl& impl, ParserResultState& state, std::string& value, const char* parserName,
                              const ocr::OcrResult& ocrResult, RecognitionContext& context);
};

}  // namespace Parsers

using RegexParserEntity = ParserImpl<Parsers::RegexParser>;

template <>
ParserEngineOptions& RegexParserEntity::ocrEngineOptions();
template <>
void RegexParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext);

}  // namespace parser
}  // namespace qzx
