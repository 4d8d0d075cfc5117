#pragma once
// Base of the classic engine's post-processors, which edit the working result
// in place after classification, and the driver that runs one of them and
// records what it changed for an attached analyzer.

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include "core/runtime/Unicode.h"
#include "ocr/result/OcrEngineDelegate.h"
#include "ocr/result/TarvicEngineOptions.h"
#include "ocr/result/TarvicImageSet.h"
#include "ocr/tarvic/engine/OcrStageRecord.h"
#include "ocr/tarvic/engine/TarvicResult.h"

namespace ocr {

class TarvicModelStorage;

/// The index of a post-processor; names it in stage records.
enum PostProcessorType : int32_t {
    kCandidateFilterPostProcessor = 0,
    kCasePostProcessor = 1,
    kCharFilterPostProcessor = 2,
    kCharJoinerPostProcessor = 3,
    kCutoffLineFilterPostProcessor = 4,
    kDictionaryPostProcessor = 5,
    kHorizontalSplitPostProcessor = 6,
    kLineHeightFilterPostProcessor = 7,
    kNoisePostProcessor = 8,
    kRatioPostProcessor = 9,
    kSpacerPostProcessor = 10,
    kSpecialCasePostProcessor = 11,
    kStitcherPostProcessor = 12,
    kVerticalSplitPostProcessor = 13,
    kWordPostProcessor = 14,
};

/// The document type of the machine-readable zone model.
inline constexpr uint8_t kZoneDocumentType = 11;

/// In a zone model's result every certain reading stays: a zone line mixes
/// letters and digits anywhere ("UTO7408122"), and O and 0 are told apart
/// by their glyphs, so no word pattern or neighbour rule may turn a
/// character read with confidence into another class.
inline bool keepsCertainReadings(const TarvicEngineOptions& options) {
    return options.documentType_ == kZoneDocumentType;
}

/// The width-over-height check of the candidates (RatioPostProcessor) runs
/// when the options enable it, but never for the zone model: its network
/// reads photographed glyphs whose boxes noise widens, narrows and joins to
/// specks, and the check, made for the class means of sharp renders, turned
/// more of its right readings wrong than the other way round.
inline bool checksRatios(const TarvicEngineOptions& options) {
    return options.ratioPostprocessorEnabled_ && options.documentType_ != kZoneDocumentType;
}

/// Pieces of one line whose boxes overlap are joined as fragments of one
/// glyph (CharJoinerPostProcessor), but not for the zone model: OCR-B draws
/// every glyph of a zone in one piece on one pitch, so what overlaps there
/// is a neighbouring glyph or a speck of noise beside it, and the join
/// dropped the pieces it could not read as one.
inline bool joinsFragments(const TarvicEngineOptions& options) {
    return options.documentType_ != kZoneDocumentType;
}

class PostProcessor {
public:
    explicit PostProcessor(TarvicModelStorage* storage) : storage_(storage) {}
    PostProcessor(const PostProcessor&) = delete;
    PostProcessor& operator=(const PostProcessor&) = delete;
    virtual ~PostProcessor() = default;

    /// Edits `result` in place. The first action stamps the post-processor's
    /// index into record_ when one is set.
    virtual void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                         OcrEngineDelegate& delegate) = 0;

    /// Not owned; may be null for post-processors that need no models.
    TarvicModelStorage* storage_ = nullptr;
    /// The record the driver is filling, or null; owned by the analyzer.
    PostprocessingStageRecord* record_ = nullptr;

protected:
    void stamp(PostProcessorType type) {
        if (record_) record_->postprocessorType_ = type;
    }
};

/// Runs one post-processor; with an analyzer on the delegate it records the
/// result before and after, the time taken and whether anything changed.
void runPostProcessor(PostProcessor& postProcessor, TarvicResult& result, const TarvicImageSet& images,
                      const TarvicEngineOptions& options, OcrEngineDelegate& delegate);

/// True when two results are the same page for a post-processing record:
/// blocks, their lines and boxes, the page box, flags and transform.
bool samePostprocessedResult(const OcrResult& a, const OcrResult& b);

/// Removes every line for which `drop` holds, then every block left without
/// lines; the remaining elements keep their addresses.
void removeLines(TarvicResult& result, const std::function<bool(TarvicLine&)>& drop);

/// Removes every character for which `drop` holds, then the lines and blocks
/// left empty.
void removeChars(TarvicResult& result, const std::function<bool(const TarvicChar&)>& drop);

/// Calls `visit` for every character in block, line and character order.
void forEachChar(TarvicResult& result, const std::function<void(TarvicChar&)>& visit);

/// Classifies the characters with the classifier of the options' model, one
/// task each on the parallel loop; nothing without a storage or a classifier.
void classifyInParallel(TarvicModelStorage* storage, const std::vector<TarvicChar*>& chars,
                        const TarvicImageSet& images, const TarvicEngineOptions& options);

/// The character takes the candidate's code, font, certainty and score as
/// its class.
inline void takeCandidate(TarvicChar& character, const TarvicCandidate& candidate) {
    character.value_ = candidate.value;
    character.font_ = candidate.font;
    character.certain_ = candidate.certain;
    character.score_ = candidate.score;
}

/// The character's own reading as a classifier's candidate: its code, font,
/// score and certainty, status 2.
inline TarvicCandidate ownCandidate(const TarvicChar& character) {
    TarvicCandidate candidate;
    candidate.value = character.value_;
    candidate.font = character.font_;
    candidate.score = character.score_;
    candidate.certain = character.certain_;
    candidate.status = 2;
    return candidate;
}

/// Where the character stands among its line's characters; the line's end
/// when it is not among them. The character has a line.
inline std::list<TarvicChar>::const_iterator placeInLine(const TarvicChar& character) {
    const std::list<TarvicChar>& chars = character.line_->chars_;
    auto at = chars.begin();
    while (at != chars.end() && &*at != &character) ++at;
    return at;
}

/// The UTF-16 code a character value holds in its low 16 bits.
inline char16_t charCode(int32_t value) { return char16_t(uint32_t(value) & 0xFFFFu); }

/// The character's best candidate of `code` in any font; null without one.
inline const TarvicCandidate* bestCandidateOf(const TarvicChar& character, char16_t code) {
    const TarvicCandidate* best = nullptr;
    for (const TarvicCandidate& candidate : character.candidates_) {
        if (charCode(candidate.value) == code && (!best || candidate.score > best->score)) best = &candidate;
    }
    return best;
}

/// A value (a character's or a candidate's) that codes a digit.
inline bool isDigitValue(int32_t value) { return qzx::unicode::isDigit(charCode(value)); }

/// The character's best candidate whose value `fits`; null without one.
inline const TarvicCandidate* bestCandidateWhere(const TarvicChar& character, bool (*fits)(int32_t)) {
    const TarvicCandidate* best = nullptr;
    for (const TarvicCandidate& candidate : character.candidates_) {
        if (fits(candidate.value) && (!best || candidate.score > best->score)) best = &candidate;
    }
    return best;
}

/// A character read as `from` is another glyph whose shape the means lack:
/// it and its candidates of `from` take the code `to`, keeping their fonts,
/// scores and the value's high bits.
inline void recodeAs(TarvicChar& character, char16_t from, char16_t to) {
    const auto recoded = [to](int32_t value) { return int32_t((uint32_t(value) & ~0xFFFFu) | to); };
    if (charCode(character.value_) == from) character.value_ = recoded(character.value_);
    for (TarvicCandidate& candidate : character.candidates_) {
        if (charCode(candidate.value) == from) candidate.value = recoded(candidate.value);
    }
}

/// The character reads `to`: it takes its best candidate of `to`, or without
/// one it and its candidates of its own code are recoded (recodeAs).
inline void takeOrRecodeAs(TarvicChar& character, char16_t to) {
    if (const TarvicCandidate* best = bestCandidateOf(character, to)) {
        takeCandidate(character, *best);
    } else {
        recodeAs(character, charCode(character.value_), to);
    }
}

/// The runs of the shape's largest piece by pixels, its pieces being the
/// runs of neighbouring rows that overlap or touch at a corner; empty
/// without runs. `pieces`, when given, receives the count of pieces.
std::vector<const TarvicRun*> largestPiece(const TarvicShape& shape, size_t* pieces = nullptr);

/// Box width over box height in single precision.
inline float boxRatio(const cv::Rect& box) { return float(box.width) / float(box.height); }

/// The median of `values` (the upper of the middle two for an even count);
/// `values` must not be empty.
int32_t upperMedian(std::vector<int32_t> values);

}  // namespace ocr
