#pragma once
// The licence-plate parser: a district code of one to three letters, a
// space, one or two letters, an optional space and one to four digits
// (umlauts allowed among the letters), read over merged frames; marks and
// round glyphs read between the letter groups may stand for the space.

#include <string>

#include "parsing/Parser.h"
#include "parsing/ParserEngineOptions.h"
#include "parsing/parsers/InnerRegexParser.h"

namespace qzx {
namespace parser {
namespace Parsers {

struct LicensePlatesParser {
    struct Settings {
        bool required = true;
    };
    struct Result : EntityResult {
        /// UTF-8, with the pattern side of every confusion taken.
        std::string licensePlateString_;
    };
    struct Impl : InnerRegexParser {
        explicit Impl(const Settings&) : InnerRegexParser(regexSettings()) {}
    };
    static constexpr ParserKind kKind = ParserKind::LicensePlates;

    static constexpr const char16_t* kPattern = u"[A-Z\u00C4\u00D6\u00DC]{1,3} [A-Z\u00C4\u00D6\u00DC]{1,2} ?[0-9]{1,4}";
    /// The fixed pattern, confusions, matching and OCR options and one frame
    /// combiner.
    static RegexParser::Settings regexSettings();
};

}  // namespace Parsers

using LicensePlatesParserEntity = ParserImpl<Parsers::LicensePlatesParser>;

template <>
ParserEngineOptions& LicensePlatesParserEntity::ocrEngineOptions();
template <>
void LicensePlatesParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext);

}  // namespace parser
}  // namespace qzx
