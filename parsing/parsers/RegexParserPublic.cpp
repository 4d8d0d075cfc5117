/*
 * Translates the application's few options into settings of the internal regex parser and runs its
 * extraction on the core built from them.
 */
#include "parsing/parsers/RegexParserPublic.h"

namespace qzx {
namespace parser {
namespace Parsers {

RegexParser::Settings RegexParserPublic::coreSettings(const Settings& settings) {
    RegexParser::Settings core;
    core.regex = settings.regex;
    core.startWithWhitespace = settings.startWithWhitespace;
    core.endWithWhitespace = settings.endWithWhitespace;
    if (const ocr::TarvicEngineOptions* classic = settings.ocrEngineOptions.tarvic()) {
        // Only the character codes are taken and the fonts dropped. The alphabet is fixed when the
        // core is built, so a later change to the whitelist does not reach an existing core.
        for (const auto& key : classic->whitelist_) core.allowedChars.insert(static_cast<char16_t>(key.code));
    }
    // Each call makes a new combiner, so cores do not share frames.
    if (settings.useSieve) core.filters.push_back(std::make_shared<OcrResultCombiner>());
    return core;
}

}  // namespace Parsers

template <>
ParserEngineOptions& RegexParserPublicEntity::ocrEngineOptions() {
    return settings_.ocrEngineOptions;
}

template <>
void RegexParserPublicEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext) {
    if (!pImpl_) return;
    Parsers::RegexParser::runExtraction(*pImpl_->core_, result_.state_, result_.parsedString_, settings_.parserName,
                                        ocrResult, recognitionContext);
}

}  // namespace parser
}  // namespace qzx
