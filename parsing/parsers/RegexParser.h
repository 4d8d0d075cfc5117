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
    /// What every parser's settings begin with.
    struct SettingsHead {
        bool required = true;
        /// Written into every history record.
        const char* parserName = "";
    };
    /// The matching options (defaults in regex::MatchingOptions; the score
    /// threshold is judged on the length-independent score) and what the
    /// parser does around the search.
    struct Settings : SettingsHead, regex::MatchingOptions {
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
