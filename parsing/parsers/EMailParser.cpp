/*
 * Sets up the inner regex parser with a fixed e-mail pattern and lets it write its state and text
 * straight into the result.
 */
#include "parsing/parsers/EMailParser.h"

namespace qzx {
namespace parser {
namespace Parsers {

RegexParser::Settings EMailParser::regexSettings() {
    RegexParser::Settings s;
    s.regex = kPattern;
    ocr::TarvicEngineOptions classic = defaultParserTarvicOptions();
    classic.maxCharsExpected_ = 600;
    s.ocrEngineOptions = ParserEngineOptions(classic);
    // Made anew on each call, so that two parsers do not merge their frames in one shared
    // combiner.
    s.filters.push_back(std::make_shared<OcrResultCombiner>());
    return s;
}

}  // namespace Parsers

template <>
ParserEngineOptions& EMailParserEntity::ocrEngineOptions() {
    return pImpl_->settings_.ocrEngineOptions;
}

template <>
void EMailParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext) {
    if (!pImpl_) return;
    pImpl_->run(result_.state_, result_.email_, ocrResult, recognitionContext);
}

}  // namespace parser
}  // namespace qzx
