#pragma once
// Tells apart glyphs that differ only by size and position on the text line
// (o and O, comma and apostrophe, hyphen and low line): estimates the
// baseline and the full character height around a character, classifies the
// character's position and lowers the candidates that do not fit it.

#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "ocr/result/OcrCharKey.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

class CharData;

/// The fixed glyph sets by position on the line.
struct CaseTables {
    CaseTables();

    OcrCharKeySet xHeightChars_;
    OcrCharKeySet descenderChars_;
    OcrCharKeySet fullHeightChars_;
    OcrCharKeySet tallChars_;
    OcrCharKeySet raisedChars_;
    OcrCharKeySet middleChars_;
    OcrCharKeySet lowChars_;
    OcrCharKeySet capHeightReferenceChars_;
    OcrCharKeySet xHeightReferenceChars_;
    OcrCharKeySet baselineChars_;
};

/// Punctuation that is never a word limit for the height estimate: its
/// neighbourhood runs across word gaps.
bool isUnlimitedPunctuation(int32_t value);

/// The glyph's ink has a piece above a gap in the upper half of its box, as
/// the dot of a j or an i: an empty row below ink, or a neck row (a dot that
/// blur joined to the stem) at most half as wide as the widest row above it
/// and as the stroke, the median row width, when that is 3 pixels or more.
/// False without a shape.
bool hasDetachedTop(const TarvicChar& character);

/// The glyph's top holds a dot that blur ran into its stem, seen on the
/// grey page (8-bit, the paper at 255) where the ink has no gap: over the
/// stem's columns (the median ends of the widest run of each row of the
/// lower half, a column in from each side when 4 or more wide) a row of the
/// upper half stands lighter than the darkest row above it (the dot) by
/// kDotNotchDepth of that row's contrast with the paper, and lighter than the
/// darkest row below it by kDotNotchDepth of the contrast between the paper
/// and the darkest row measured; the dot stands that much under the paper. A
/// small dot blurred is fainter than the stem (a serif face's i at 13 to 20
/// pixels: its dot 0.3 to 0.5 of the stem's contrast, the notch under it a
/// sixth to a third of the dot's own). The ink above the notch stays within a column
/// of the stem's: an f's hook reaches past it. Each row is measured at the
/// darkest window of the stem's width within a column either way, so a stem
/// that leans keeps its ink. False without a shape or under 8 rows.
bool hasNotchedTop(const TarvicChar& character, const cv::Mat& page);

/// How much lighter than the dot above and the stem below the notch of a
/// dot run into its stem stands, as a share of the contrast between the
/// paper and the stem's darkest row. Photographed sans i's of 11 to 16 pixels
/// read at twice the size notch 0.17 to 0.22 deep.
inline constexpr float kDotNotchDepth = 0.15f;

/// Whether a j, J or i candidate fits the glyph's top: a capital J has no
/// dot, a small i has one, and a small j without one (its stem, before the
/// dot is joined) ends at the x-height, below 0.88 of the character height
/// above the baseline (`topShare`). Every other code fits. (Such a stem is not held to the j's
/// expected height, which counts the dot.)
bool fitsDottedTop(uint16_t code, bool detachedTop, float topShare);

/// A glyph on the baseline whose top stands below this share of the full
/// character height is short: an x-height letter. Photographed, blur lifts
/// the x-height letters of a sans face to 0.82 to 0.85 of the height of its
/// ascenders (a z of 28 pixels beside an h of 34); 0.85 to 0.87 read the
/// photographed tuning lines alike, 0.88 took digits and capitals for small
/// letters, as 0.84 took such a z for a capital.
inline constexpr float kShortTopShare = 0.86f;

/// The tallest a comma that does not reach below the baseline may stand
/// before it is taken for a full stop, in character heights: rendered full
/// stops stand up to 0.29 of the height, commas from 0.29 on (0.37 typical).
inline constexpr float kCommaHeight = 0.3f;
/// A comma hangs below the baseline by more than this share of the character
/// height.
inline constexpr float kStopBaselineShare = 0.1f;

/// The band round the baseline where the bottom of a full stop stands, in
/// character heights below and above the baseline.
struct StopBand {
    float below = kStopBaselineShare;
    float above = std::numeric_limits<float>::infinity();
};
/// A full stop rests on the baseline: within kStopBaselineShare of the
/// height on either side.
inline constexpr StopBand kStopOnBaseline{kStopBaselineShare, kStopBaselineShare};

/// A blob `height` pixels high whose bottom stands `above` pixels above the
/// baseline (negative below) at a character height `charHeight` stands in
/// the `band` (by default it only must not hang below the baseline as a
/// comma does) and no taller than a full stop (`tallest`, kCommaHeight by
/// default, of the character height).
bool isStopNotComma(int64_t above, int64_t height, float charHeight, StopBand band = {}, float tallest = kCommaHeight);

/// The baseline around a character is fitted over the certain baseline
/// glyphs near it; with fewer than this many there, outside the zone model,
/// over those of the whole line that rest on the baseline whatever their
/// case (when it has this many).
inline constexpr size_t kLineBaselineGlyphs = 2;

/// The letters whose two cases differ by size only. Photographed, the
/// classifier may offer one case without the other ("cOm" with only a Q
/// beside the O), which leaves the position nothing to choose.
inline constexpr std::u16string_view kSameShapeCases = u"cCoOsSuUvVwWxXzZ";
/// The missing case is offered this much below the reading, lowered (status
/// 1), so that it takes over only where the position rules out the reading.
inline constexpr float kOtherCaseGap = 0.05f;

/// Adds the other case of a reading in kSameShapeCases when no candidate
/// carries it. True when it added one.
bool addOtherCase(TarvicChar& character);

/// Small letters that stand on the baseline and end at the x-height, the
/// height references of readSameShapeCapitalsAsSmall.
inline constexpr std::u16string_view kXHeightLetters = u"acemnorsuvwxz";
/// A same-shape capital no higher than this many times the small x-height
/// letters near it is a small letter: capitals stand 1.3 to 1.4 times their
/// face's x-height, while blur lifted photographed same-shape capitals read
/// for small letters to 1.08 to 1.2 times the small letters beside them
/// ("cOm", "Vkhktk", "ZZXcsa").
inline constexpr float kSmallCaseHeightRatio = 1.2f;
/// The count of the nearest such letters measured against, and the least
/// count a line must hold.
inline constexpr size_t kSmallCaseReferences = 3;

/// The boxes of the kSmallCaseReferences small x-height letters
/// (kXHeightLetters, read in small case) of the line nearest its glyph at
/// `place` (a photographed line grows towards one end), the glyph itself
/// aside; empty when the line holds fewer.
std::vector<cv::Rect> nearestXHeightLetters(const TarvicLine& line, size_t place);

/// Small letters that rise to the ascender height.
inline constexpr std::u16string_view kAscenderLetters = u"bdhkl";
/// A same-shape capital that begins a word of small letters and stands at
/// least this share of the median height of the kSmallCaseReferences
/// ascenders and digits nearest it in its line stays a capital. Blur brings
/// a photographed small line's capitals and ascenders down towards its small
/// letters: the O of "Order date" in a sans face read at twice the size
/// stands 14 rows beside small letters of 11 and 12 (1.17 times them) and
/// ascenders and digits of 14 and 15; a courier C of "Call" 30 beside 25 and
/// 33 (0.91). The small o's a one-storey face lifts to 1.18 times its
/// other small letters stand 0.91 of the ascenders inside a word only.
inline constexpr float kTallCapitalShare = 0.9f;

/// The boxes of the kSmallCaseReferences glyphs read as ascenders
/// (kAscenderLetters) or digits nearest the glyph at `place`, the glyph
/// itself aside; empty when the line holds fewer.
std::vector<cv::Rect> nearestTallGlyphs(const TarvicLine& line, size_t place);

/// Outside zones, after the splits: a capital of kSameShapeCases in a line
/// holding kSmallCaseReferences or more small x-height letters
/// (kXHeightLetters, read in small case), whose box is at most
/// kSmallCaseHeightRatio times the median height of the kSmallCaseReferences
/// of them nearest in the line (a photographed line grows towards one end),
/// takes the small case: it and its candidates of the capital are recoded.
/// The baseline estimate near a line's start rests on few glyphs, and the
/// photographed "ypybtW", "Xzzupg" and ".COm" kept their capitals. One
/// that begins a word of small letters (after no letter, before a small
/// one) and stands at least kTallCapitalShare of the median height of the
/// ascenders and digits nearest it (nearestTallGlyphs) keeps its case. A
/// capital in a run of letters, digits, full stops and commas that holds a
/// digit is left alone: small print's "3,400.00" reads its zeros O, which
/// the word rules make digits again, but never a small o. With `only`, the
/// glyphs it holds alone are read so. True when a glyph changed.
bool readSameShapeCapitalsAsSmall(TarvicLine& line, const std::vector<const TarvicChar*>* only = nullptr);

/// The heights above the baseline, in pixels, that a bare stem is measured
/// against: the tops of the line's capitals (or, without them, its digits),
/// of its small ascender letters and of its digits but the one; 0 where the
/// line has none.
struct StemHeights {
    int32_t capHeight = 0;
    int32_t ascenderHeight = 0;
    int32_t digitHeight = 0;
};

/// Capital I and small l of a sans face are both a bare stem, which the
/// classifier scores alike. A reading of either whose other stands certain
/// at most this far below it is chosen again by the stem's height
/// (stemByHeight).
inline constexpr float kStemScoreGap = 0.05f;

/// A glyph less than this many stem heights left of the stem stands in its
/// word (a sans face's space, 0.28 em, is over a third of its cap height of
/// 0.72 em; the glyphs of a word stand closer).
inline constexpr float kStemWordGap = 0.25f;

/// The stem's code by its top, `top` pixels above the baseline: a capital I
/// stands at the cap height, a small l at the ascender height, above it in
/// most faces. Where the line has ascender letters taller than its capitals,
/// the nearer of the two heights decides (none when halfway); without them a
/// stem no higher than the cap height is an I and a higher one an l. 0 when
/// the line has no capital or digit, or ascenders no taller than them (the
/// faces whose l stands at the cap height).
char16_t stemByHeight(int32_t top, const StemHeights& line);

/// A line whose ascender letters stand this many pixels or more above its
/// capitals tells a bare stem's case by its top wherever it stands: a pixel
/// apart (sans faces under 20 pixels, whose l rises 0.03 em above the
/// capitals) is the blur of a top and tells nothing.
inline constexpr int32_t kStemHeightsApart = 2;

/// The stem's top, `top` pixels above the baseline, stands nearer the
/// line's cap height than its ascender height, these kStemHeightsApart or
/// more apart: a capital I even after a small letter, as in names ("McIntosh",
/// "MacInnes").
bool standsAtCapHeight(int32_t top, const StemHeights& line);

/// A stem read `stem`, a one or a capital I, whose top stands `top` pixels
/// above the baseline, rises above what it was read for: a one stands at
/// the line's digits (its capitals without them), an I at its capitals,
/// where a serif l rises to the ascenders or, in faces whose digits stand
/// below their capitals, to the capitals. Where the line holds a height
/// kStemHeightsApart or more above the stem's own, the nearer of the two
/// decides (stemByHeight); without one the top must stand more than
/// kRisenShare of the stem's own height above it.
bool risesAboveReading(char16_t stem, int32_t top, const StemHeights& line);
/// A serif l of small screen text read at three times its size stands 4
/// pixels (0.14) above the digits of 28; the blur of a one's top adds a
/// pixel or two.
inline constexpr float kRisenShare = 0.1f;

/// The full character height around one character and, when asked for, the
/// baseline from its left to its right end (y grows downwards).
struct BaselineEstimate {
    int32_t charHeight = 0;
    cv::Point baselineStart;
    cv::Point baselineEnd;
    /// The mean charHeight was truncated from; 0 when not measured.
    float meanCharHeight = 0.0f;
};

/// How far the bottom of `box` stands above the estimated baseline, in
/// pixels, measured at the box's middle column across the baseline's
/// direction (negative below it); 0 for a baseline of one point, whose
/// direction is unknown.
int64_t heightAboveBaseline(const cv::Rect& box, const BaselineEstimate& estimate);

class CasePostProcessor : public PostProcessor {
public:
    explicit CasePostProcessor(TarvicModelStorage* storage) : PostProcessor(storage) {}

    /// Corrects every character of the result when the case option is on.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    /// estimateBaseline with the baseline, then correctChar.
    void processChar(TarvicChar& character, const TarvicEngineOptions& options) const;

    /// Nothing when the character is not in a line of three or more, or the
    /// neighbourhood has no usable reference or baseline glyph. Without the
    /// baseline both points are (0, 0).
    std::optional<BaselineEstimate> estimateBaseline(const TarvicChar& character, const TarvicEngineOptions& options,
                                                     bool withBaseline) const;

    /// Lowers the candidates that do not fit the character's position,
    /// restores earlier-lowered ones that do, and chooses the class again.
    void correctChar(TarvicChar& character, const std::optional<BaselineEstimate>& estimate,
                     const TarvicEngineOptions& options) const;

    /// The reference heights of the character's line against its baseline;
    /// the character itself does not count.
    StemHeights stemHeights(const TarvicChar& character, const BaselineEstimate& estimate) const;

    /// A reading of I or l whose other stands certain within kStemScoreGap,
    /// beside no digit unless a small letter follows it, takes the code
    /// stemByHeight gives, but for an I after a small letter of its word
    /// (kStemWordGap) where the line's heights stand too near to tell it
    /// wherever it stands (standsAtCapHeight): its best candidate of that
    /// code becomes the reading, raised to the best score, and those of the
    /// other code fall beneath it. True when it changed.
    bool readStemByHeight(TarvicChar& character, const BaselineEstimate& estimate) const;

    /// The glyph's height relative to the full height of its font, or -1.
    float relativeHeight(OcrCharKey key, const TarvicEngineOptions& options) const;

    /// The horizontal gap between the boxes exceeds twice their largest side.
    static bool isFarApart(const cv::Rect& a, const cv::Rect& b);

    /// A glyph `height` pixels high from the baseline stands taller than the
    /// full height (the untruncated mean `meanH`, or H when that is 0) by a
    /// tenth and by two pixels.
    static bool isExtraTall(int64_t height, double H, float meanH);

    const CaseTables& tables() const { return tables_; }

protected:
    /// The metrics of the options' document type; null without a storage.
    virtual const CharData* charDataFor(const TarvicEngineOptions& options) const;

private:
    CaseTables tables_;
};

}  // namespace ocr
