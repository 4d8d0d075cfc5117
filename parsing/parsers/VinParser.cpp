/*
 * Searches one frame's OCR result for the best VIN candidate, adds a good enough reading to the
 * history and lets the history pick the result. The vote runs even when the frame adds nothing, so
 * a frame without a reading can still yield a VIN seen earlier.
 */
#include "parsing/parsers/VinParser.h"

#include "parsing/RecognitionContext.h"
#include "parsing/extraction/CandidateCollector.h"
#include "parsing/extraction/ExtractionLoop.h"
#include "parsing/parsers/VinCandidate.h"
#include "parsing/parsers/VinExtractor.h"

namespace qzx {
namespace parser {
namespace Parsers {

ParserEngineOptions VinParser::defaultOcrEngineOptions() {
    return whitelistedTarvicOptions(600, u"0123456789ABCDEFGHJKLMNPRSTUVWXYZ");
}

}  // namespace Parsers

template <>
ParserEngineOptions& VinParserEntity::ocrEngineOptions() {
    if (pImpl_) return pImpl_->ocrEngineOptions_;
    // Before initialize: the defaults, untouched by any caller.
    static thread_local ParserEngineOptions defaults;
    // Assigned anew on each call, so changes a caller made through the returned reference before
    // initialize do not last.
    defaults = Parsers::VinParser::defaultOcrEngineOptions();
    return defaults;
}

template <>
void VinParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext) {
    if (!pImpl_) return;
    const ode::VinExtractor extractor;
    ode::VinCandidate best(ocr::OcrResultCharIterator(), &extractor);
    bool nothingConsumed = true;
    const regex::ExtractionEnd end = regex::extractBest(
        best, extractor, &ocrResult, nothingConsumed, recognitionContext.delegate().cancel_, ocr::Box::empty(),
        regex::ExtractionLimits{},
        [&](const ocr::OcrResultCharIterator& at) { return ode::VinCandidate(at, &extractor); },
        [](const ode::VinCandidate& c) { return c.score(); });

    const int32_t score = best.score();
    // An unfinished candidate scores 500 at most and a complete one at least 500, so this keeps
    // complete readings with a positive sum.
    if (score >= 501) {
        ode::ElementValue reading;
        reading.value_ = best.valueUtf8();
        reading.confidence_ = score;
        // A search that did not end as Finished still leaves its reading, marked empty_.
        reading.empty_ = nothingConsumed || end != regex::ExtractionEnd::Finished;
        pImpl_->history_.push_back(reading);
    }
    const ode::CandidateCollector collector(nullptr, 1.1);
    const ode::ElementValue selected = collector.selectResult(pImpl_->history_, false);
    result_.vin_ = selected.value_;
    result_.state_ = result_.vin_.empty() ? ParserResultState::Empty : ParserResultState::Valid;
}

}  // namespace parser
}  // namespace qzx
