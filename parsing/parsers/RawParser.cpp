/*
 * Takes the whole OCR text as the result, optionally after merging it with earlier frames, and
 * derives the state from whether that text is empty.
 */
#include "parsing/parsers/RawParser.h"

namespace qzx {
namespace parser {

template <>
ParserEngineOptions& RawParserEntity::ocrEngineOptions() {
    return settings_.engineOptions;
}

template <>
void RawParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext&) {
    std::string text;
    if (settings_.useSieve && pImpl_) {
        // The combiner changes its argument, so it gets a copy.
        ocr::OcrResult merged = ocrResult;
        pImpl_->combiner->combine(merged);
        text = merged.text();
    } else {
        text = ocrResult.text();
    }
    result_.state_ = text.empty() ? ParserResultState::Empty : ParserResultState::Valid;
    result_.rawText_ = std::move(text);
}

}  // namespace parser
}  // namespace qzx
