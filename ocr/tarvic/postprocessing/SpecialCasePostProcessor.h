#pragma once
// Re-decides small punctuation marks that look alike once normalised: a full
// stop, a comma and a short dash, by their candidates and their box shape.

#include <map>
#include <memory>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "ocr/result/OcrCharKey.h"
#include "ocr/tarvic/postprocessing/CasePostProcessor.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

class SpecialCaseRule {
public:
    SpecialCaseRule(OcrCharKey from, OcrCharKey to) : from_(from), to_(to) {}
    virtual ~SpecialCaseRule() = default;

    /// Turns the character into the best candidate of to_ when it is from_
    /// now and accepts() agrees; true when it changed it.
    bool apply(TarvicChar& character) const;
    virtual bool accepts(const TarvicChar& character, const TarvicCandidate& candidate) const = 0;
    /// The rule runs on a zone model's result too (on its uncertain
    /// characters).
    virtual bool readsZones() const { return true; }

    OcrCharKey from_;
    OcrCharKey to_;
};

/// "." becomes "-" with a score within 0.1, a height of 4 or more and a
/// ratio above 1.4.
class DotToDashRule : public SpecialCaseRule {
public:
    DotToDashRule() : SpecialCaseRule({'.', 255}, {'-', 255}) {}
    bool accepts(const TarvicChar& character, const TarvicCandidate& candidate) const override;
};

/// "," becomes "." with a score within 0.1 and a ratio above 0.8.
class CommaToDotRule : public SpecialCaseRule {
public:
    CommaToDotRule() : SpecialCaseRule({',', 255}, {'.', 255}) {}
    bool accepts(const TarvicChar& character, const TarvicCandidate& candidate) const override;
};

/// "." becomes "," with a score within 0.03 and a ratio below 0.8.
class DotToCommaRule : public SpecialCaseRule {
public:
    DotToCommaRule() : SpecialCaseRule({'.', 255}, {',', 255}) {}
    bool accepts(const TarvicChar& character, const TarvicCandidate& candidate) const override;
};

/// The largest score a letter O may lose to become a zero.
inline constexpr float kLetterOToZeroScore = 0.15f;
/// The widest a zero is against the median width of the digits 2 to 9 of its
/// line: the zero of a proportional face is about as wide as they are, the
/// letter O at least 1.22 times (1.22 to 1.57 in the training faces); blur
/// widens a photographed zero to 1.17 times.
inline constexpr float kLetterOToZeroWidth = 1.2f;

/// The widest a zero is against the line's digits when the digit beside it
/// stands a word gap away: zeros of a number's letter prefix measured 0.9 to
/// 1.1 times the digits ("DE00 1502" read "DEOO"), a one-storey face's letter
/// O 1.15 and more.
inline constexpr float kLetterOToZeroAcrossSpaceWidth = 1.1f;

/// The widest a zero's ring is against its own height: zeros measure 0.63 to
/// 0.87 of their height, a letter O 0.85 (a condensed face, whose O is 1.41
/// times its digits) to 1.14; a monospaced face's O, as narrow as 0.79, is
/// as wide as its digits and passes for a zero at any rate. A ring of a number's letter prefix this narrow
/// reads as a zero up to kLetterOToZeroWidth times the digits, as a zero cut
/// from the glyphs it touched keeps a column or two of theirs ("DE00 7859"
/// read "DEOO" at 1.12 times the digits, 0.76 of its height).
inline constexpr float kZeroRingAspect = 0.8f;

/// "O" becomes "0" with a score within kLetterOToZeroScore, next to a digit
/// (a full stop or comma between them passes, and so does the colon or
/// slash between a time's or a date's groups, "13:OO", "22/Ol/2002"), and
/// no wider than
/// kLetterOToZeroWidth times the median width of the line's digits 2 to 9
/// (two of them at least); between two digits at any width, as a letter
/// hardly stands inside a number, while a photographed zero blurs wider
/// ("37O8", "32673O675"). With a digit beside it only across white space
/// (the word's last O before a number), no wider than
/// kLetterOToZeroAcrossSpaceWidth times those digits, or than
/// kLetterOToZeroWidth times them when no wider than kZeroRingAspect times
/// its height. Run by the word
/// post-processor after the words of a line, as a word of capitals and
/// digits fits either reading.
class LetterOToZeroRule : public SpecialCaseRule {
public:
    LetterOToZeroRule() : SpecialCaseRule({'O', 255}, {'0', 255}) {}
    bool accepts(const TarvicChar& character, const TarvicCandidate& candidate) const override;
};

/// The largest score a letter I or l may lose to become the digit one: a
/// serif one reads as either letter within 0.001 to 0.021 of its own score.
inline constexpr float kLetterToOneScore = 0.05f;

/// The least gap, in character heights, between a character and a neighbour
/// of another word.
inline constexpr float kWordGapShare = 0.3f;

/// The largest score a letter I or l may lose to become the digit one
/// between a digit and a capital of its word.
inline constexpr float kLetterToOneBesideCapitalScore = 0.02f;

/// "I" or "l" becomes "1" with a score within kLetterToOneScore when a digit
/// stands on both sides of it (a full stop or comma between passes), or on
/// one side while its word ends on the other: at the line's end, at a mark
/// that is neither letter nor digit ("08-I7") or at a gap of kWordGapShare
/// of its height ("I,937.84", "3711 PAID", "JGWXP l294"); and with a score
/// within kLetterToOneBesideCapitalScore when a digit stands on one side and
/// a capital on the other, both in its word (no gap of kWordGapShare): in a
/// serial of capitals and digits a serif one reads as I or l within a few
/// thousandths ("DEI1", "BBZI0138"), and the digit tips it. After a hyphen
/// that follows two digits, with its word's end or another stem read I or l
/// after it, a stem is a one within kLetterToOneScore too: a group of a date
/// ("2051-01-II", "12-II-2011"), whose ones turn from the left; after one
/// digit it stays ("Type 2-II", "2-l"). It runs
/// before the spacer, which then measures the gaps beside a one: a serif one
/// read as a letter got a space on either side ("05 l 98"). The word
/// post-processor keeps such a one, as it stands in a run of digits.
class LetterToOneRule : public SpecialCaseRule {
public:
    explicit LetterToOneRule(uint16_t letter) : SpecialCaseRule({letter, 255}, {'1', 255}) {}
    bool accepts(const TarvicChar& character, const TarvicCandidate& candidate) const override;
};

/// The largest score a capital S, B or Q may lose to become the digit it
/// looks like: serif fives read S within 0.06 to 0.15 ("43S8", "119S").
inline constexpr float kLetterToDigitScore = 0.15f;

/// "S", "B" or "Q" becomes "5", "8" or "0" with a score within
/// kLetterToDigitScore where the letter-to-one rule would take a one: a
/// digit on both sides (a full stop or comma between passes), or on one side
/// while its word ends on the other. A capital of a word of letters has a
/// letter beside it; a blurred five, eight or zero inside a number does not.
/// Not in a zone model's result, whose document numbers mix letters and
/// digits.
class LetterToDigitRule : public SpecialCaseRule {
public:
    LetterToDigitRule(uint16_t letter, uint16_t digit) : SpecialCaseRule({letter, 255}, {digit, 255}) {}
    bool accepts(const TarvicChar& character, const TarvicCandidate& candidate) const override;
    bool readsZones() const override { return false; }
};

/// The largest score a zero read as "@" may lose to become the zero again.
inline constexpr float kAtToZeroScore = 0.05f;

/// "@" becomes "0" with a score within kAtToZeroScore when a digit stands on
/// one side of it and its word ends on the other (as the letter-to-one rule
/// has it): an address's "@" has a name on both sides, while a slashed or
/// dotted zero blurs into the ring of an "@" ("2028-04-2@"). Between two
/// digits it is a zero too unless a host name follows (a full stop and a
/// letter, no word gap on the way: "12345@163.com"): a date's slashed zero
/// ("2@35-09-12") has none.
class AtToZeroRule : public SpecialCaseRule {
public:
    AtToZeroRule() : SpecialCaseRule({'@', 255}, {'0', 255}) {}
    bool accepts(const TarvicChar& character, const TarvicCandidate& candidate) const override;
};

/// A comma's tail hangs below the digits it parts, where a full stop rests
/// on their baseline: of two marks of one number, the one whose bottom
/// stands at least this many pixels lower against the digits beside each
/// (the mean of their two bottoms) and that is taller is the comma.
inline constexpr int32_t kCommaBelowStopDrop = 1;

/// `comma` is taller than `stop` and hangs lower by kCommaBelowStopDrop
/// against the two characters beside each in their lines.
bool hangsLowerThan(const TarvicChar& comma, const TarvicChar& stop);

/// A number's groups of digits joined by single full stops or commas, as in
/// "6,896.59" or "1.234.567,89", cannot use one mark both between thousands
/// and before the cents. So where a line holds such a number of three groups
/// or more, the first of one to three digits, the others of three and the
/// last of two, all joined by the same mark, one of the marks was misread.
/// The mark before the cents is the one kept: the marks between thousands
/// take their best candidate of the other mark, or the other mark with their
/// own score without one ("6.896.59" reads "6,896.59", "7,512,55"
/// "7.512,55"). A small comma blurred into a dot has often no comma
/// candidate left at all, so the candidates' scores cannot choose the side.
/// Unless the glyphs show the mark before the cents to be the other mark
/// (hangsLowerThan): commas whose every mark between thousands hangs lower
/// than the last, or full stops whose last hangs lower than every other,
/// have the last misread, and only the last is turned ("4,071,14" of a
/// photographed "4,071.14" whose stop the classifier took for a comma reads
/// "4,071.14"). True when a mark changed.
bool settleNumberMarks(TarvicLine& line);

/// A full stop sits on the baseline; a blob read as one whose bottom stands
/// more than this share of the character height above the baseline is a
/// hyphen (as the case post-processor's mid-height position has it), however
/// short: a hyphen blurred into its neighbours and cut off them is no longer
/// than it is high ("2070-01-27" read "2070-01.27").
inline constexpr float kLiftedDotShare = 0.15f;

/// "." becomes the best "-" candidate with a score within 0.1 (as the
/// dot-to-dash rule) when its bottom stands more than kLiftedDotShare of the
/// estimated character height above the estimated baseline; true when it
/// changed. Between two digits such a lifted blob, neither above the text
/// (kSpeckAboveTextShare) nor tiny (kTinyStopShare: a speck), is a hyphen
/// whatever it scores, "-" or none: a short photographed hyphen
/// blurs into a square blob that the classifier reads "*" or "." only
/// ("2065.09.15"), while a decimal point sits on the baseline. A letter O
/// counts as a digit on one side (the letter-O-to-zero rule runs later, with
/// the words): a photographed zero cut off the glyph beside it reads O
/// ("2038.O8-26").
bool readLiftedDotAsDash(TarvicChar& character, const BaselineEstimate& estimate);

/// A blob read as a full stop whose bottom stands more than this share of
/// the character height above the estimated baseline lies above the text.
inline constexpr float kSpeckAboveTextShare = 1.0f;

/// A full stop standing above the text (kSpeckAboveTextShare) is a speck of
/// the paper, no mark of the line: no mark of the text is read as a full stop
/// that high (a lifted one is a hyphen, readLiftedDotAsDash).
bool isSpeckAboveText(const TarvicChar& character, const BaselineEstimate& estimate);

/// A full stop is a dot of about a stroke's width: a blob read as one whose
/// box is at most this share of the character height both ways is a speck
/// ("0536.49" for "0536 49", a 2 x 2 dot in a line 31 pixels high).
inline constexpr float kTinyStopShare = 0.08f;
bool isTinyStop(const TarvicChar& character, const BaselineEstimate& estimate);

/// An uncertain blob read as a full stop at the start of its line (spaces
/// aside) scoring below kFaintStopScore is a speck of the paper: the stops of
/// the text read far better.
inline constexpr float kFaintStopScore = 0.3f;
bool isFaintLeadingStop(const TarvicChar& character);

/// A comma hangs from the baseline: an uncertain blob read as one whose
/// bottom stands more than this share of the character height above the
/// estimated baseline is a speck between the glyphs ("7,977.,46").
inline constexpr float kLiftedCommaShare = 0.3f;
bool isLiftedComma(const TarvicChar& character, const BaselineEstimate& estimate);

/// The tallest a blob read as a comma with a full stop among its candidates
/// may stand and rest on the baseline as a full stop, in character heights:
/// photographed stops blurred to 0.31 to 0.35 of the height (5 x 8 pixels
/// at 23), above kCommaHeight; a comma hangs below the baseline, out of
/// the band.
inline constexpr float kOfferedStopHeight = 0.4f;

/// A comma's tail hangs below the digits it parts, where a full stop rests on
/// their baseline with them. Blurred small, the tail fades to a pixel and
/// the classifier reads the head as a full stop ("23.95" for "23,95"), and
/// the mark stands in the stop's band round the baseline. A mark between two
/// digits of one word (gaps under kWordGapShare of the digits' height; a
/// ring read as the letter O beside a digit counts as a zero)
/// whose bottom stands at least this many pixels below the bottoms of both
/// is a comma: read as a full stop it becomes one, read as a comma it stays
/// one (readLowMarkAsStop). Both digits are measured, so a slanted line does
/// not lower one of them past the mark.
inline constexpr int32_t kCommaTailDrop = 2;
bool hangsBelowDigits(const TarvicChar& character);

/// A comma's tail blurred too faint for the page's ink still darkens the grey
/// page below the digits' baseline, and draws the mark out taller than
/// wide, where a full stop's blurred disc is as wide as tall. A mark between
/// two digits of one word (as for hangsBelowDigits), not a speck taken out
/// before, is a comma when on the grey page its ink (down to
/// kCommaGreyTailLevel of its contrast, over its columns and
/// kCommaGreyTailReach more either side) stands at least kCommaGreyTallerBy
/// pixels taller than wide, its box bottom at least kCommaBoxTailDrop pixels
/// below the bottoms of both digits, and its lower edge at least
/// kCommaGreyTailDrop pixels below the lower edge of each digit measured
/// alike. False on a page that is not 8-bit grey.
bool hasGreyTailBelowDigits(const TarvicChar& character, const cv::Mat& page);
/// The least drop of the mark's box bottom below each digit's for the grey
/// measure to be taken. Photographed commas of 11 to 25 pixel digits read
/// as stops hang 0 to 1 pixels below them; stops stand 0 to 2 above.
inline constexpr int32_t kCommaBoxTailDrop = 1;
/// The share of the contrast between the paper and a glyph's darkest row
/// down to which its lower edge is followed on the grey page.
inline constexpr float kCommaGreyTailLevel = 0.25f;
/// The least drop of the mark's grey lower edge below each digit's, in
/// pixels: photographed commas hang 0.4 to 1.9 below, most stops from 0.9
/// above to 0.5 below, a blurred serif stop read at twice the size 0.9
/// below.
inline constexpr float kCommaGreyTailDrop = 0.5f;
/// How much taller than wide a comma's grey ink stands, in pixels: three in
/// four photographed commas of 11 to 25 pixel digits read as stops stand 1
/// to 5 taller; stops whose box hangs a pixel low at most 1.1, most under
/// 0.9, a blurred serif stop of 23 pixels 0.4.
inline constexpr float kCommaGreyTallerBy = 1.0f;
/// The columns either side of the mark's box its grey lower edge is looked
/// for in: a comma's tail bends out of the head's columns.
inline constexpr int32_t kCommaGreyTailReach = 1;

/// A comma's tail runs down to the left: both edges of its lowest row of ink
/// stand left of those of its highest row, together by at least this many
/// pixels (its middle 1.5 pixels to the left), where a full stop is round
/// and its lowest row sits under its highest. Small screen text read at
/// twice the size: the left edge 2 pixels left, the right 1 to 2, the
/// bottom barely below the baseline; a photographed stop blurred below the
/// baseline leans by a pixel on each edge at most.
inline constexpr int32_t kCommaTailLean = 3;
bool hasLeaningTail(const TarvicChar& character);

/// A blob read as a comma or a hyphen that stands as a full stop resting on
/// the baseline (isStopNotComma in the band kStopOnBaseline,
/// CasePostProcessor.h; up to kOfferedStopHeight tall when the classifier
/// offered a full stop) is a full stop, also when the classifier offered
/// none: a hyphen stands at mid-height, and a photographed stop blurs wider
/// than high into a dash ("qreaa-com"). A comma whose bottom hangs below the
/// baseline with a leaning tail (hasLeaningTail) stays a comma. True when it
/// changed.
bool readLowMarkAsStop(TarvicChar& character, const BaselineEstimate& estimate);

/// An apostrophe stands at the top of the text: a blob read as one whose top
/// stands less than this share of the character height above the estimated
/// baseline hangs from the baseline, and is a comma ("9'395.27" of a
/// photographed amount, the comma's top at 0.2 to 0.47).
inline constexpr float kLowApostropheShare = 0.5f;

/// A blob read as an apostrophe standing as low as kLowApostropheShare
/// becomes a comma (its best comma candidate, or the comma with its own
/// score); true when it changed.
bool readLowApostropheAsComma(TarvicChar& character, const BaselineEstimate& estimate);

/// A mark between two digits of one word (no gap of kWordGapShare of its
/// height on either side) that the character joiner made of a number's mark
/// and a speck of the paper is that mark: a semicolon a comma ("4;935.41"),
/// an exclamation mark a full stop ("8,532!38"), a division sign or an
/// equals sign a hyphen ("2010-06÷18", "2018=07-10"). In text these marks
/// end a clause or stand between spaces. A semicolon whose bottom hangs
/// below neither digit by kCommaTailDrop is a colon whose lower dot the
/// speck made into a tail ("10:52;24"): it rests on the digits' baseline,
/// where a comma's tail hangs below it. It becomes the mark with its own
/// score; true when it changed.
bool readSpeckedMarkInNumber(TarvicChar& character);

/// The ink of a colon's upper half is less than this share of its lower
/// half's: a full stop joined with a speck of the paper above it, where a
/// colon's two dots are alike.
inline constexpr float kSpeckOverStopInk = 0.5f;

/// The colon's ink is a full stop under a speck (kSpeckOverStopInk); false
/// without a shape.
bool hasSpeckOverStop(const TarvicChar& character);

/// A colon between two letters of one word (no gap of kWordGapShare of its
/// height on either side) whose upper half holds a speck over a full stop
/// (hasSpeckOverStop) is that full stop, which the character joiner put
/// together with the speck ("yokbf:com"); a colon between letters of a word
/// ("a:b") keeps its two dots alike. It becomes a full stop with its own
/// score; true when it changed.
bool readSpeckedStopInWord(TarvicChar& character);

/// The largest score a blob read as an asterisk may lose to its best full
/// stop or comma and be a number's mark: the photographed marks of amounts
/// read '*' 0.02 to 0.03 above their stop or comma, the hyphens of dates
/// 0.05 and more above any mark (0.14 and none at all).
inline constexpr float kStarMarkScore = 0.05f;

/// An asterisk between two digits of one word (no gap of kWordGapShare of
/// the digit's height on either side) is a photographed mark of a number, which
/// blurs into a star: with a full stop or comma candidate within
/// kStarMarkScore a full stop when it stands as one (isStopNotComma, at the
/// line's baseline `estimate`; a comma otherwise), else a hyphen ("2031-
/// 03*27", "0,885*21"). It takes its best candidate of that mark, or the mark
/// with its own score; true when it changed. Without an estimate the mark
/// candidate is taken as it is.
bool readStarInNumber(TarvicChar& character, const BaselineEstimate* estimate);

/// The largest score a stem read as a narrow mark may lose to its best
/// candidate of the digit one and become a letter's stem: the I of a
/// photographed "PAID" read '(', '/' or '!' within 0.03 to 0.07 of its one.
inline constexpr float kMarkToStemScore = 0.1f;

/// A mark of a bare stem's shape ('(', ')', '/', '!') between two letters of
/// one word (no gap of kWordGapShare of its height on either side) is a
/// letter's stem when its best candidate of the digit one scores within
/// kMarkToStemScore of it: no mark stands inside a word of letters, while a
/// photographed I whose foot or top blurred to one side reads as one. It
/// becomes a capital I between two capitals and an l otherwise, with the
/// one's score (its candidates of the one recoded alike); true when it
/// changed.
bool readStemMarkInWord(TarvicChar& character);

class SpecialCasePostProcessor : public PostProcessor {
public:
    /// Registers dot-to-dash, comma-to-dot and dot-to-comma, in this order,
    /// then the letter-to-one rule of I and of l, the at-to-zero rule and the
    /// letter-to-digit rule of S, B and Q.
    explicit SpecialCasePostProcessor(TarvicModelStorage* storage);

    /// Always runs: each character tries the rules of its key in order until
    /// one changes it (a full stop first readLiftedDotAsDash; a J first
    /// readFootedJAsI, whose I goes on to the I's rules; an o first
    /// readFootedOAsA, then readOpenOAsC; an R first readLeglessRAsP, then
    /// readCutLegRAsP; an O readTailedOAsQ, whose Q goes on to the Q's
    /// rules),
    /// then in every line a bowl and a stem cut apart join into an a
    /// (joinBowlAndStemAsA), a glyph read with a bar at the x-height becomes
    /// an r (readShortBarAsR), three stems as high as the small letters
    /// beside them join into an m (joinStemsAsM) and the number marks are
    /// settled
    /// (settleNumberMarks). In a zone model's result a certain character
    /// stays, J, o, O and R are not re-read from their shapes, and the lines
    /// are left as read.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    std::map<OcrCharKey, std::vector<std::unique_ptr<SpecialCaseRule>>> rules_;
    /// Used only for its baseline estimate; same storage.
    std::unique_ptr<CasePostProcessor> casePostProcessor_;
};

}  // namespace ocr
