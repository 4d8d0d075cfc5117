/*
 * Merges what the parsers of a group want from OCR into one set of options, and readies the
 * network when those options are deep. The list merge starts from a copy of the first parser's
 * options and folds the others in one by one; each pairwise step picks the merge of the engine
 * both sides hold. Conflicts travel back as error values, and the caller passes them to
 * reportParserGroupSetupError() if they are to be logged and observed. The observer is shared by
 * the whole process and guarded by a mutex.
 */
#include "parsing/ParserEngineOptions.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "core/runtime/Allocator.h"
#include "core/runtime/Log.h"
#include "core/runtime/ResourceBundle.h"
#include "parsing/GroupDeepNetworks.h"
#include "parsing/Parser.h"

namespace qzx {
namespace parser {

ParserEngineOptions::ParserEngineOptions() : options_(defaultParserTarvicOptions()) {}

// The reference points into the variant, so it must not be used after options_ has switched to the
// other engine.
ocr::OcrEngineOptions& ParserEngineOptions::head() {
    return std::visit([](auto& options) -> ocr::OcrEngineOptions& { return options; }, options_);
}

const ocr::OcrEngineOptions& ParserEngineOptions::head() const {
    return std::visit([](const auto& options) -> const ocr::OcrEngineOptions& { return options; }, options_);
}

ocr::TarvicEngineOptions defaultParserTarvicOptions() {
    ocr::TarvicEngineOptions options;
    options.maxCharsExpected_ = 3000;
    return options;
}

ocr::TarvicEngineOptions whitelistedTarvicOptions(uint32_t maxCharsExpected, std::u16string_view chars) {
    ocr::TarvicEngineOptions options;
    options.maxCharsExpected_ = maxCharsExpected;
    // The loop goes by UTF-16 code unit, so `chars` should hold only characters that fit in one
    // unit; a surrogate pair would enter as two separate keys.
    for (const char16_t c : chars) options.whitelist_.insert(ocr::OcrCharKey{c, ocr::kAnyFont});
    return options;
}

const char* parserGroupSetupMessage(ParserGroupSetupError error) {
    switch (error) {
        case ParserGroupSetupError::None: return "";
        case ParserGroupSetupError::MixedEngines:
            return "It is not allowed to combine Deep and Tarvic Engine options in same Parser Group! "
                   "The parser group stays empty.";
        case ParserGroupSetupError::MixedDocumentTypes:
            return "It is not allowed to use parsers with different OcrDocumentTypes in the same Parser Group! "
                   "The parser group stays empty.";
        case ParserGroupSetupError::MixedDeepModels:
            return "It is not allowed to use parsers with different deep OCR models in the same Parser Group! "
                   "The parser group stays empty.";
        case ParserGroupSetupError::NoParsers:
            return "A parser group needs at least one parser! The parser group stays empty.";
        case ParserGroupSetupError::ModelLoadFailed:
            return "Deep OCR model loading failed! The parser group stays empty.";
        case ParserGroupSetupError::ScratchReserveFailed:
            return "Reserving scratch memory for the deep OCR model failed! The parser group stays empty.";
    }
    // Reached only by a value outside the enumerators, since each listed case returns.
    return "";
}

namespace {

// The mutex and the observer are function-local statics: they are built on first use, which makes
// them usable even while other static objects are being initialized.
std::mutex& observerMutex() {
    static std::mutex mutex;
    return mutex;
}

ParserGroupSetupObserver& observer() {
    static ParserGroupSetupObserver instance;
    return instance;
}

// The larger (smaller) of two values where a NaN on one side gives the other.
float largerOf(float a, float b) { return std::fmax(a, b); }
float smallerOf(float a, float b) { return std::fmin(a, b); }

}  // namespace

void reportParserGroupSetupError(ParserGroupSetupError error) {
    if (error == ParserGroupSetupError::None) return;
    log(kLogError, "func", "line", __LINE__, "%s", parserGroupSetupMessage(error));
    // The observer is copied under the lock and called after its release. It may therefore install
    // or remove an observer itself without deadlocking on the non-recursive mutex. In turn, a
    // callable that was just replaced can still receive one last error from a report already under
    // way.
    ParserGroupSetupObserver current;
    {
        std::lock_guard<std::mutex> lock(observerMutex());
        current = observer();
    }
    if (current) current(error);
}

void setParserGroupSetupObserver(ParserGroupSetupObserver newObserver) {
    std::lock_guard<std::mutex> lock(observerMutex());
    // The previous callable is destroyed while the lock is held, so its destructor must not call
    // back into the reporting functions.
    observer() = std::move(newObserver);
}

ParserGroupSetupError mergeTarvicEngineOptions(ocr::TarvicEngineOptions& into, const ocr::TarvicEngineOptions& from) {
    // The check stands before the first write, which is what keeps `into` unchanged on refusal.
    if (into.documentType_ != from.documentType_) return ParserGroupSetupError::MixedDocumentTypes;
    ocr::mergeOcrEngineOptions(into, from);
    // Differing languages become 10, and this survives further merges: another parser either has
    // 10 too or differs from it and yields 10 again.
    if (into.language_ != from.language_) into.language_ = 10;
    // The dictionary is the one flag joined with "and": a single parser that turns it off turns it
    // off for the group. The flags below use "or", so one parser that wants a step is enough to
    // enable it for all.
    into.dictionaryEnabled_ = into.dictionaryEnabled_ && from.dictionaryEnabled_;
    into.wordProcessingEnabled_ = into.wordProcessingEnabled_ || from.wordProcessingEnabled_;
    into.advancedImageProcessingEnabled_ = into.advancedImageProcessingEnabled_ || from.advancedImageProcessingEnabled_;
    into.removeNonTextLinesEnabled_ = into.removeNonTextLinesEnabled_ || from.removeNonTextLinesEnabled_;
    into.detectFlippedTextEnabled_ = into.detectFlippedTextEnabled_ || from.detectFlippedTextEnabled_;
    into.noisePostprocessingEnabled_ = into.noisePostprocessingEnabled_ || from.noisePostprocessingEnabled_;
    into.casePostprocessorEnabled_ = into.casePostprocessorEnabled_ || from.casePostprocessorEnabled_;
    into.ratioPostprocessorEnabled_ = into.ratioPostprocessorEnabled_ || from.ratioPostprocessorEnabled_;
    into.cutoffCharFilterEnabled_ = into.cutoffCharFilterEnabled_ || from.cutoffCharFilterEnabled_;
    into.verticalSplitPostprocessorEnabled_ =
        into.verticalSplitPostprocessorEnabled_ || from.verticalSplitPostprocessorEnabled_;
    into.horizontalSplitPostprocessorEnabled_ =
        into.horizontalSplitPostprocessorEnabled_ || from.horizontalSplitPostprocessorEnabled_;
    into.lineClusteringMaxAngle_ = largerOf(into.lineClusteringMaxAngle_, from.lineClusteringMaxAngle_);
    // The height limits widen to cover every parser: 10 to 40 merged with 20 to 60 gives 10 to 60.
    // A parser may thus be handed text outside its own limits.
    into.minimalCharHeight_ = std::min(into.minimalCharHeight_, from.minimalCharHeight_);
    into.minimalLineHeight_ = std::min(into.minimalLineHeight_, from.minimalLineHeight_);
    into.maximalCharHeight_ = std::max(into.maximalCharHeight_, from.maximalCharHeight_);
    into.maximalLineHeight_ = std::max(into.maximalLineHeight_, from.maximalLineHeight_);
    return ParserGroupSetupError::None;
}

ParserGroupSetupError mergeDeepEngineOptions(ocr::DeepEngineOptions& into, const ocr::DeepEngineOptions& from) {
    if (into.model_ != from.model_) return ParserGroupSetupError::MixedDeepModels;
    ocr::mergeOcrEngineOptions(into, from);
    // Both thresholds take the larger value, so 0.4 and 0.6 give 0.6, and the parser with the
    // higher one decides for the group.
    into.deepOcrPostprocessorNmsThreshold_ =
        largerOf(into.deepOcrPostprocessorNmsThreshold_, from.deepOcrPostprocessorNmsThreshold_);
    into.deepOcrPostprocessorScoreThreshold_ =
        largerOf(into.deepOcrPostprocessorScoreThreshold_, from.deepOcrPostprocessorScoreThreshold_);
    // The limits widen as in the classic merge, but a NaN on one side yields to the other: NaN and
    // 12 give 12, and only two NaNs stay NaN.
    into.minimalCharHeight_ = smallerOf(into.minimalCharHeight_, from.minimalCharHeight_);
    into.minimalLineHeight_ = smallerOf(into.minimalLineHeight_, from.minimalLineHeight_);
    into.maximalCharHeight_ = largerOf(into.maximalCharHeight_, from.maximalCharHeight_);
    into.maximalLineHeight_ = largerOf(into.maximalLineHeight_, from.maximalLineHeight_);
    return ParserGroupSetupError::None;
}

ParserGroupSetupError mergeParserEngineOptions(ParserEngineOptions& into, const ParserEngineOptions& from) {
    // Equal indices guarantee that both sides hold the same engine, which the dereferences of
    // `from` below rely on.
    if (into.options_.index() != from.options_.index()) return ParserGroupSetupError::MixedEngines;
    if (auto* deep = into.deep()) return mergeDeepEngineOptions(*deep, *from.deep());
    return mergeTarvicEngineOptions(*into.tarvic(), *from.tarvic());
}

ParserGroupSetupError mergeParserEngineOptions(std::span<const std::reference_wrapper<Parser>> parsers,
                                               ParserEngineOptions& merged) {
    if (parsers.empty()) return ParserGroupSetupError::NoParsers;
    // This must be a copy: ocrEngineOptions() returns a reference to options the parser hands out,
    // and merging into it would alter them. A lone parser's options pass through unchanged.
    ParserEngineOptions accumulated = parsers.front().get().ocrEngineOptions();
    for (size_t i = 1; i < parsers.size(); ++i) {
        const ParserGroupSetupError error = mergeParserEngineOptions(accumulated, parsers[i].get().ocrEngineOptions());
        if (error != ParserGroupSetupError::None) return error;
    }
    // `merged` is written only after every parser has been folded in, so a conflict leaves the
    // caller's value untouched.
    merged = std::move(accumulated);
    return ParserGroupSetupError::None;
}

ParserGroupSetupError loadDeepOcrModel(const ocr::DeepEngineOptions& options) {
    const ocr::DeepOcrNetwork& network = groupDeepOcrNetwork(options.model_);
    const std::string directory = resourcesBundlePath();
    // A failed load returns before any memory is reserved. A failed reservation further down does
    // not undo the load.
    if (!network.load(directory.data(), directory.size())) return ParserGroupSetupError::ModelLoadFailed;
    const bool general = options.model_ == ocr::DeepOcrModel::General;
    const std::uint32_t scratch = general ? network.scratchSize(1080, 1920) : network.scratchSize(400, 1080);
    if (!allocator::reserve(scratch)) return ParserGroupSetupError::ScratchReserveFailed;
    return ParserGroupSetupError::None;
}

}  // namespace parser
}  // namespace qzx
