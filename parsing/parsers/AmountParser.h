#pragma once
// The amount parser: a money amount with two decimals (',' before them, '.'
// grouping thousands), optionally signed, grouped by spaces or without
// decimals, in Latin or in Arabic-Indic digits.

#include <functional>
#include <memory>
#include <string>

#include "parsing/Parser.h"
#include "parsing/ParserEngineOptions.h"
#include "parsing/parsers/InnerRegexParser.h"

namespace qzx {
namespace parser {
namespace Parsers {

struct AmountParser {
    struct Settings {
        bool required = true;
        /// An optional minus sign may precede the amount.
        bool allowNegativeAmounts = false;
        /// Thousands may be grouped by spaces.
        bool allowSpaceSeparators = false;
        /// Amounts without decimals are accepted.
        bool allowMissingDecimals = false;
        /// Digits are U+0660..U+0669 instead of '0'..'9'.
        bool arabicIndicMode = false;
        /// May change the internal parser's settings after they were filled
        /// (the OCR options among them: a group reading with the deep engine
        /// sets its options here).
        std::function<void(RegexParser::Settings&)> reconfigureRegexParserSettings;
    };
    struct Result : EntityResult {
        /// UTF-8 without spaces; Valid when not empty, else Empty.
        std::string amount_;
    };
    struct Impl : InnerRegexParser {
        explicit Impl(const Settings& settings) : InnerRegexParser(regexSettings(settings)) {}
    };
    static constexpr ParserKind kKind = ParserKind::Amount;

    /// Pattern, confusions, matching and OCR options the switches choose,
    /// then changed by `reconfigureRegexParserSettings` when it is set.
    static RegexParser::Settings regexSettings(const Settings& settings);
};

}  // namespace Parsers

using AmountParserEntity = ParserImpl<Parsers::AmountParser>;

template <>
ParserEngineOptions& AmountParserEntity::ocrEngineOptions();
template <>
void AmountParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext);

}  // namespace parser
}  // namespace qzx
