#pragma once
// Deletes characters whose size makes them implausible.

#include <vector>

#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

/// The zone model's filler '<' is drawn lower than the capitals and digits
/// of its line: in a zone of small print it falls below the options' minimal
/// character height while the glyphs beside it do not. There it stays when
/// it is at least this share of the median height of the other characters
/// of its line (a speck of noise read '<' is lower still).
inline constexpr double kZoneFillerHeightShare = 0.6;

/// Small print draws a hyphen one pixel high, which the filter of flat
/// uncertain blobs took for a speck ("2084-05-17" read "208405 17"). An
/// uncertain hyphen between two digits of its line stays when it is at least
/// this many times as wide as it is high: a bar, not a dot of noise.
inline constexpr int32_t kThinHyphenRatio = 3;

/// True for such a hyphen.
bool isThinHyphenBetweenDigits(const TarvicChar& character);

/// A photographed hyphen between the groups of a number blurs into a blob
/// hardly wider than high that the classifier reads '.', '*' or '-' and the
/// case step finds out of place; the filter of small misfits deleted it and
/// the spacer put a space in its gap ("2087-114" read "2087 114"). A mark
/// the filter would delete, with a candidate of the hyphen, standing between
/// two digits of its line, at least as wide as high and kDashWidth of their
/// height wide, its bottom more than kDashLift of that height above their
/// baseline and its top as far below their top, floats in the middle of the
/// digits as a hyphen does, where a full stop or a comma rests on the
/// baseline: it is a hyphen (a photographed Noto Sans "2087-114" of 15
/// pixels: 5 wide, 4 high, 4 above the baseline).
inline constexpr double kDashWidth = 0.25;
inline constexpr double kDashLift = 0.2;

/// True when the rule above holds.
bool isBlurredHyphenBetweenDigits(const TarvicChar& character);

/// Small print draws a number's comma a few pixels high; the classifier
/// may give it no candidate of its own ('/', ')' or an apostrophe), and the
/// filter of small misfits would delete it ("1,234.56" read "1 234.56"). A
/// mark the filter would delete that stands between two digits of its line,
/// at most kLowMarkHeightShare of their height, its top at or below their
/// baseline less kLowMarkRise of their height, at least kCommaAspect times
/// as high as wide and reaching below their baseline, is the number's comma.
/// (Specks of a photograph's noise between digits, as wide as high, read as
/// a full stop took a group's space: "4992.26".) A photographed comma read
/// at twice the size blurs upwards: its top stands 0.24 of the digits'
/// height above their baseline (FreeSans 22 px, read as an apostrophe:
/// "9,004.64" read "9 004.64").
inline constexpr double kLowMarkHeightShare = 0.5;
inline constexpr double kLowMarkRise = 0.25;
inline constexpr int32_t kCommaAspect = 2;

/// The mark `character` is read as by the rule above (','), or 0 when the
/// rule does not hold.
int32_t lowMarkBetweenDigits(const TarvicChar& character);

/// A photographed full stop between two letters ("fgqqh.com") blurs into a
/// blob the classifier reads '.', '-' or ',' and the case step finds out of
/// place (status 1); the filter of small misfits then deleted it, and the
/// spacer put a space in its gap. A mark the filter would delete, read as
/// one of those, at least 2 pixels high and wide, standing between two
/// letters of its line, at most kLetterStopHeight of the lower letter's
/// height high and kLetterStopWidth of it wide, its bottom within
/// kLetterStopRest of that height of the higher of the letters' bottoms (a
/// letter's descender hangs lower), is a full stop.
inline constexpr double kLetterStopHeight = 0.3;
inline constexpr double kLetterStopWidth = 0.5;
inline constexpr double kLetterStopRest = 0.15;

/// True when the rule above holds.
bool isStopBetweenLetters(const TarvicChar& character);

/// A full stop ends the word before it and stands close after it. A piece
/// of a serif's foot broken off the next letter stands a word's gap after
/// the word and touches that letter ("TOTAL KNCHW" read "TOTAL.KNCHW"). A
/// mark between two letters of its line whose gap to the one before is at
/// least kStopWordGap of the lower one's height while its box reaches the
/// one after is such a piece: read '.', it goes, and it is no stop kept
/// between letters. Digits are left out: a figure one stands narrow in a
/// digit's width, far from the decimal point after it, and a 4's bar or a
/// 7's arm reaches over that point.
inline constexpr double kStopWordGap = 0.25;

/// True when the rule above holds.
bool isPieceOfNextFoot(const TarvicChar& character);

/// A full stop rests on the baseline. A speck of a photograph's noise read
/// '.' between two letters or digits of its line, no larger either way than
/// kSpeckSize of the lower one's height, its bottom more than kSpeckLift of
/// that height above their baseline, floats in the middle of the line and
/// goes ("1005 PAID" read "1005.PAID").
inline constexpr double kSpeckSize = 0.125;
inline constexpr double kSpeckLift = 0.25;

/// True for such a speck.
bool isFloatingSpeck(const TarvicChar& character);

/// A frame drawn around a field, or the edge of a dark band a field is
/// printed on, is one component whose box holds the field's glyphs; it is
/// read as a single character ('_', 'l') of a line of its own. A character
/// whose box holds the boxes of at least this many letters or digits of
/// other lines is such a frame and goes. (Within a line, boxes of a blurred
/// zone line's glyphs overlap: a wide T can hold its neighbours.)
inline constexpr int32_t kFramedGlyphs = 2;

/// The side of such a band or frame can come apart from the rest and stand
/// as a line of its own: a single character at least kRuleAspect times as
/// high as it is wide and kRuleHeightShare times the median height of the
/// letters and digits of the other lines is such a rule and goes.
inline constexpr int32_t kRuleAspect = 8;
inline constexpr double kRuleHeightShare = 2.0;

/// A stem read I or l, unsure, between two letters of its line no taller
/// than it: the l at a word's end in a sans face, 2 pixels wide ("Total"
/// read "Tota"), which the filter of narrow unsure glyphs spares. So is a
/// stem read i whose dot stands apart from it (hasDetachedTop,
/// CasePostProcessor.h): the i of a small serif face, 4 pixels wide with its
/// feet, that the case step finds too tall where small letters alone
/// measured the line ("Illinois" read "Illnos"). A neighbour may be a mark
/// of punctuation rather than a letter, so long as the other is a letter (the
/// l before a domain's full stop: "fastmail.com" read "fastmai.com"), and a
/// neighbour may stand up to kStemNeighbourRise of the stem's height taller
/// than it (an ascender drawn a pixel above a clean round-ended stem: "mail
/// box" read "mai box").
inline constexpr double kStemNeighbourRise = 0.1;
bool isStemAmongLetters(const TarvicChar& character);

/// The characters of the result that frame others, and the lone rules
/// (above).
std::vector<const TarvicChar*> framesOfGlyphs(const TarvicResult& result);

class CharFilterPostProcessor : public PostProcessor {
public:
    using PostProcessor::PostProcessor;

    /// Always runs, within the options' character height limits; frames
    /// around glyphs go too; lines and blocks left empty go, and the boxes
    /// are recomputed.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    /// The character filter's decision for one character (the zone model's
    /// filler by kZoneFillerHeightShare against its line, when it has one).
    static bool shouldDelete(const TarvicChar& character, const TarvicEngineOptions& options);
};

}  // namespace ocr
