/*
 * Searches each OCR result for the best-scoring IBAN candidate and lets a collector choose among
 * the readings of successive calls. A found candidate, or an empty reading where that is accepted,
 * is added to a history that grows until reset. The reported text is the collector's choice from
 * that history, but it is given out only when the current input held a candidate too.
 */
#include "parsing/parsers/IbanParser.h"

#include "core/imaging/ICameraFrame.h"
#include "parsing/RecognitionContext.h"
#include "parsing/extraction/ExtractionLoop.h"
#include "parsing/extraction/GenericElement.h"

namespace qzx {
namespace parser {
namespace Parsers {

ParserEngineOptions IbanParser::defaultOcrEngineOptions() {
    return whitelistedTarvicOptions(150, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-");
}

IbanParser::Impl::Impl(const Settings& settings)
    : extractor_(settings.extractorOptions), collector_(settings.emptyValidator, 1.1) {
    // Taken from the collector, since settings.emptyValidator is null unless the caller sets one.
    emptyIsValid_ = collector_.emptyValidator().emptyIsValid;
}

}  // namespace Parsers

template <>
ParserEngineOptions& IbanParserEntity::ocrEngineOptions() {
    return settings_.ocrEngineOptions;
}

template <>
void IbanParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext) {
    if (!pImpl_) return;
    Impl& impl = *pImpl_;
    const ode::GenericExtractor* extractor = &impl.extractor_;
    ode::GenericElement best(ocr::OcrResultCharIterator(), extractor);
    bool nothingConsumed = true;
    const regex::ExtractionEnd end = regex::extractBest(
        best, impl.extractor_, &ocrResult, nothingConsumed, recognitionContext.delegate().cancel_, ocr::Box::empty(),
        regex::ExtractionLimits{},
        [&](const ocr::OcrResultCharIterator& at) { return ode::GenericElement(at, extractor); },
        [](const ode::GenericElement& c) { return c.score(); });

    const int32_t score = best.score();
    // A score of exactly 500 is not enough. The empty reading below gets 500, so its confidence is
    // lower than that of any found candidate.
    const bool found = score > 500;
    if (found) {
        ode::ElementValue reading;
        reading.value_ = best.valueUtf8();
        reading.confidence_ = score;
        reading.empty_ = nothingConsumed || end != regex::ExtractionEnd::Finished;
        impl.history_.push_back(reading);
    } else if (impl.emptyIsValid_) {
        ode::ElementValue reading;
        reading.confidence_ = 500;
        reading.empty_ = true;
        impl.history_.push_back(reading);
    }
    const bool stillImage =
        recognitionContext.cameraFrame_ != nullptr && recognitionContext.cameraFrame_->isStillImage();
    const ode::ElementValue selected = impl.collector_.selectResult(impl.history_, stillImage);

    result_.iban_.clear();
    result_.state_ = found ? ParserResultState::Valid : ParserResultState::Uncertain;
    // A selected empty reading counts as Valid with no text. A selected text without a find in
    // this input keeps the state Uncertain and is withheld.
    if (selected.empty_) {
        result_.state_ = ParserResultState::Valid;
    } else if (selected.value_.empty()) {
        result_.state_ = ParserResultState::Empty;
    } else if (found) {
        result_.iban_ = selected.value_;
    }
}

}  // namespace parser
}  // namespace qzx
