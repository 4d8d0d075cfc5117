#pragma once
// The raw parser: the whole text the OCR read in its group's region, with no
// pattern; optionally merged over successive frames so that characters read
// well in one frame fill in those read badly in another.

#include <memory>
#include <string>

#include "ocr/result/OcrResultCombiner.h"
#include "parsing/Parser.h"
#include "parsing/ParserEngineOptions.h"

namespace qzx {
namespace parser {
namespace Parsers {

struct RawParser {
    struct Settings {
        bool required = true;
        /// Merge every frame with the earlier ones before taking its text.
        bool useSieve = false;
        ParserEngineOptions engineOptions;
    };
    struct Result : EntityResult {
        /// UTF-8, lines separated as the OCR result's text separates them.
        std::string rawText_;
    };
    struct Impl {
        /// Created also when the sieve is off, so that turning it on needs
        /// no rebuild.
        std::shared_ptr<OcrResultCombiner> combiner = std::make_shared<OcrResultCombiner>();
        void reset() { combiner->reset(); }
    };
    static constexpr ParserKind kKind = ParserKind::Raw;
};

}  // namespace Parsers

using RawParserEntity = ParserImpl<Parsers::RawParser>;

template <>
ParserEngineOptions& RawParserEntity::ocrEngineOptions();
/// Valid with the text when the text is not empty, else Empty; never
/// Uncertain.
template <>
void RawParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext);

}  // namespace parser
}  // namespace qzx
