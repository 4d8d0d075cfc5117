#pragma once
// The e-mail parser: an address (local part, '@', domain) read over
// successive frames merged into one reading.

#include <string>

#include "parsing/Parser.h"
#include "parsing/ParserEngineOptions.h"
#include "parsing/parsers/InnerRegexParser.h"

namespace qzx {
namespace parser {
namespace Parsers {

struct EMailParser {
    struct Settings {
        bool required = true;
    };
    struct Result : EntityResult {
        std::string email_;
    };
    struct Impl : InnerRegexParser {
        explicit Impl(const Settings&) : InnerRegexParser(regexSettings()) {}
    };
    static constexpr ParserKind kKind = ParserKind::EMail;

    static constexpr const char16_t* kPattern = u"[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]+";
    /// The fixed pattern, up to 600 characters expected, one frame combiner.
    static RegexParser::Settings regexSettings();
};

}  // namespace Parsers

using EMailParserEntity = ParserImpl<Parsers::EMailParser>;

template <>
ParserEngineOptions& EMailParserEntity::ocrEngineOptions();
template <>
void EMailParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext);

}  // namespace parser
}  // namespace qzx
