#pragma once
// The regex parser offered to applications: a field described by the
// application's own expression, searched with the internal regex parser's
// defaults except for the few options the application controls.

#include <memory>
#include <string>

#include "parsing/Parser.h"
#include "parsing/ParserEngineOptions.h"
#include "parsing/parsers/RegexParser.h"

namespace qzx {
namespace parser {
namespace Parsers {

struct RegexParserPublic {
    struct Settings : RegexParser::SettingsHead {
        std::u16string regex;
        /// Merge successive frames before the search.
        bool useSieve = false;
        bool startWithWhitespace = false;
        bool endWithWhitespace = false;
        ParserEngineOptions ocrEngineOptions;
    };
    struct Result : EntityResult {
        std::string parsedString_;
    };
    struct Impl {
        explicit Impl(const Settings& settings) : core_(RegexParser::buildImpl(coreSettings(settings))) {}
        void reset() { core_->reset(); }

        std::unique_ptr<RegexParser::Impl> core_;
    };
    static constexpr ParserKind kKind = ParserKind::Regex;

    /// The internal parser's settings: its defaults with the expression, the
    /// whitespace options, the classic whitelist as alphabet and one frame
    /// combiner when the sieve is on.
    static RegexParser::Settings coreSettings(const Settings& settings);
};

}  // namespace Parsers

using RegexParserPublicEntity = ParserImpl<Parsers::RegexParserPublic>;

template <>
ParserEngineOptions& RegexParserPublicEntity::ocrEngineOptions();
template <>
void RegexParserPublicEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext);

}  // namespace parser
}  // namespace qzx
