#pragma once
// The working state of a field parser that reads its value with the internal
// regex parser: the settings the field parser filled (the OCR options among
// them) and the compiled core built from them.

#include <memory>
#include <string>

#include "parsing/ResultState.h"
#include "parsing/parsers/RegexParser.h"

namespace qzx {

class RecognitionContext;

namespace parser {
namespace Parsers {

struct InnerRegexParser {
    /// Compiles the pattern of the settings.
    explicit InnerRegexParser(RegexParser::Settings settings)
        : settings_(std::move(settings)), core_(RegexParser::buildImpl(settings_)) {}

    /// Empties the history and the frame merge.
    void reset() { core_->reset(); }
    /// Searches the OCR result and writes the state and the value.
    void run(ParserResultState& state, std::string& value, const ocr::OcrResult& ocrResult,
             RecognitionContext& context) {
        RegexParser::runExtraction(*core_, state, value, settings_.parserName, ocrResult, context);
    }

    RegexParser::Settings settings_;
    std::unique_ptr<RegexParser::Impl> core_;
};

/// The UTF-16 form of a UTF-8 text.
std::u16string widen(const std::string& utf8);
/// `text` with every character the pattern compiler treats as an operator,
/// one of )(|*?][+}{\.^$, preceded by a backslash, so that it is read
/// literally.
std::u16string escapeRegex(const std::u16string& text);
/// The keys of `codes` with font 255 (any font).
ocr::OcrCharKeySet anyFontKeys(const std::u16string& codes);

}  // namespace Parsers
}  // namespace parser
}  // namespace qzx
