/*
 * Runs one search per OCR result and turns it into a state and a value. The filters first work on
 * a copy of the result, then the best match is scored, stored in the history if it qualifies, and
 * the collector selects a reading from that history. The value therefore comes from the selection,
 * while the score of the current match decides whether it may be published.
 */
#include "parsing/parsers/RegexParser.h"

#include "core/imaging/ICameraFrame.h"
#include "parsing/RecognitionContext.h"
#include "parsing/extraction/ExtractCandidates.h"

namespace qzx {
namespace parser {
namespace Parsers {

RegexParser::Impl::Impl(const Settings& settings)
    : pattern_(settings), filters_(settings.filters), postProcess_(settings.postProcess) {
    // When an empty reading counts as valid, low-scoring readings are kept as well, so that they
    // take part in the selection.
    keepAllCandidates_ = settings.emptyValidator && settings.emptyValidator->emptyIsValid;
    collector_ = std::make_shared<ode::CandidateCollector>(settings.emptyValidator, 1.1);
}

void RegexParser::Impl::reset() {
    history_.clear();
    // The filters hold frames of their own; clearing only the history would let old frames flow
    // into the next search.
    for (const auto& filter : filters_) {
        if (filter) filter->reset();
    }
}

void RegexParser::runExtraction(Impl& impl, ParserResultState& state, std::string& value, const char* parserName,
                                const ocr::OcrResult& ocrResult, RecognitionContext& context) {
    ocr::OcrResult copy = ocrResult;
    for (const auto& filter : impl.filters_) {
        if (filter) filter->combine(copy);
    }
    ode::RegexCandidate best = ode::RegexCandidate::createAtStart(ocr::OcrResultCharIterator(), impl.pattern_);
    bool nothingConsumed = false;
    uint32_t status = 0;
    regex::extractCandidates(best, impl.pattern_, &copy, nothingConsumed, context.delegate().cancel_, status,
                             ocr::Box::empty());

    ode::ElementValue current;
    current.value_ = best.valueUtf8();
    current.confidence_ = best.score();
    current.empty_ = nothingConsumed;
    current.name_ = parserName ? parserName : "";
    // Judged without the per-character term and before the clamp to 1000, so
    // that a long match is not held below the threshold by the clamp.
    const int32_t adjusted = best.lengthIndependentScore();
    const bool passes = adjusted >= impl.pattern_.scoreThreshold;
    if (passes || impl.keepAllCandidates_) impl.history_.push_back(current);

    const bool stillImage = context.cameraFrame_ != nullptr && context.cameraFrame_->isStillImage();
    const ode::ElementValue selected = impl.collector_->selectResult(impl.history_, stillImage);

    // Cleared first, so that an Uncertain or Empty outcome leaves no value from an earlier input.
    value.clear();
    state = passes ? ParserResultState::Valid : ParserResultState::Uncertain;
    // A selected empty reading is Valid with an empty value, whatever the current score.
    if (selected.empty_) {
        state = ParserResultState::Valid;
        return;
    }
    // Post-processing runs only on a passing reading. A failing one with text keeps the state
    // Uncertain and writes no value.
    const std::string text = passes && impl.postProcess_ ? impl.postProcess_(selected.value_) : selected.value_;
    if (text.empty()) {
        state = ParserResultState::Empty;
    } else if (passes) {
        value = text;
    }
}

}  // namespace Parsers

template <>
ParserEngineOptions& RegexParserEntity::ocrEngineOptions() {
    return settings_.ocrEngineOptions;
}

template <>
void RegexParserEntity::parse(const ocr::OcrResult& ocrResult, RecognitionContext& recognitionContext) {
    if (!pImpl_) return;
    Parsers::RegexParser::runExtraction(*pImpl_, result_.state_, result_.value_, settings_.parserName, ocrResult,
                                        recognitionContext);
}

}  // namespace parser
}  // namespace qzx
