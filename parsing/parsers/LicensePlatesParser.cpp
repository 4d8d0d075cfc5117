/*
 * Builds the fixed search settings for a plate and passes each OCR result to the inner regex
 * parser, which writes straight into this parser's state and string. The settings are made once,
 * when the working state is constructed.
 */
#include "parsing/parsers/LicensePlatesParser.h"

namespace qzx {
namespace parser {
namespace Parsers {

RegexParser::Settings LicensePlatesParser::regexSettings() {
    RegexParser::Settings s;
    s.regex = kPattern;
    s.maxInnerWhitespace = 4;
    s.trailingWhitespaceBonus = 50;
    s.innerWhitespaceWeight = -5;
    s.charWeight = 5;
    // O and 0 are confused in both directions at no cost, because the pattern wants letters in its
    // first two groups and digits in its last.
    s.substitutions = {
        {0.0f, u"\"", u" "}, {0.0f, u"'", u" "}, {0.0f, u"*", u" "},  {0.0f, u"+", u" "},   {0.0f, u"(", u" "},
        {0.0f, u")", u" "},  {0.0f, u"<", u" "}, {0.0f, u">", u" "},  {0.0f, u"c", u" "},   {0.0f, u"o", u" "},
        {0.0f, u"O", u"0"},  {0.0f, u"0", u"O"}, {0.1f, u"D", u"0"},  {0.05f, u"?", u" "},  {0.05f, u"!", u" "},
        {0.05f, u":", u" "}, {0.05f, u"=", u" "}, {0.2f, u"S", u" "}, {0.2f, u"8", u" "},   {0.2f, u"3", u" "},
    };

    ocr::TarvicEngineOptions classic = defaultParserTarvicOptions();
    classic.maxCharsExpected_ = 600;
    classic.noisePostprocessingEnabled_ = true;
    classic.horizontalSplitPostprocessorEnabled_ = false;
    classic.minimalCharHeight_ = 60;
    classic.whitelist_ = ocr::uppercaseAlphanumericKeys();
    // The umlauts are letters the pattern accepts; the marks are admitted so that the confusions
    // above can turn them into a space.
    for (const ocr::OcrCharKey& key : anyFontKeys(u"\u00C4\u00D6\u00DC*()<>?!:=+\"")) classic.whitelist_.insert(key);
    s.ocrEngineOptions = ParserEngineOptions(classic);

    s.filters.push_back(std::make_shared<OcrResultCombiner>());
    return s;
}

}  // namespace Parsers

template <>
ParserEngineOptions& LicensePlatesParserEntity::ocrEngineOptions() {
    return pImpl_->settings_.ocrEngineOptions;
}

template <>
void LicensePlatesParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext) {
    // Without a working state the earlier result stays as it is.
    if (!pImpl_) return;
    pImpl_->run(result_.state_, result_.licensePlateString_, ocrResult, recognitionContext);
}

}  // namespace parser
}  // namespace qzx
