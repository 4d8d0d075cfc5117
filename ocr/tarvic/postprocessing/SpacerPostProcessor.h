#pragma once
// Inserts the spaces between words: a space goes between two neighbouring
// characters of a line whose gap is wide compared with the characters or with
// the gaps around it.

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "ocr/result/OcrCharKey.h"
#include "ocr/tarvic/postprocessing/CasePostProcessor.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

class SpacerPostProcessor : public PostProcessor {
public:
    /// A space between `l` and `r`, over the gap between their boxes (none
    /// where they overlap).
    static void insertSpace(TarvicLine& line, std::list<TarvicChar>::iterator l, std::list<TarvicChar>::iterator r);

    /// Fills the slack tables of the fonts whose glyphs leave empty margins.
    explicit SpacerPostProcessor(TarvicModelStorage* storage);

    /// Always runs: walks the neighbouring pairs of every line.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    /// The gap between a left and a right character less their empty margins;
    /// never negative. `digitWidth` is the typical width of the line's digits
    /// other than '1' (0 when unknown): a '1' at least `kFootedOneShare` of it
    /// wide has a foot and no empty margin; a narrower one has at least half
    /// of the width it lacks empty on either side, unless it is one of
    /// `pieces` (narrowPieces) or oneCellMargin measures it. Any other digit
    /// at least `digitWidth` wide has no margin towards a neighbouring digit.
    int32_t gap(const TarvicChar& left, const TarvicChar& right, int32_t digitWidth = 0,
                const std::unordered_set<const TarvicChar*>& pieces = {}) const;

    /// The narrow '1's of a line that are no ones: a '1' narrower than
    /// kFootedOneShare of `digitWidth` whose box stands at most kPieceGap
    /// columns from a neighbour's is a piece cut from a wider glyph (the
    /// stem of a 'd' or an 'n' read under a digits-only whitelist), not a
    /// one in a digit-wide cell, and keeps only its typeface's margin.
    static constexpr int32_t kPieceGap = 0;
    static std::unordered_set<const TarvicChar*> narrowPieces(const std::list<TarvicChar>& chars, int32_t digitWidth);

    /// The empty margin of a narrow '1' of a line on its right side (when
    /// `rightSide`) or its left, beyond the bearing any digit has, when the
    /// one stands between a letter (a space between aside) and a digit at
    /// least `digitWidth` wide; nothing otherwise. The one stands in a cell
    /// as wide as that digit's: its gap to the digit beyond the line's
    /// typical gap between two digits other than '1' is its margin on that
    /// side, the rest of the width it lacks lies on the letter's side. Many
    /// faces set the one left of its cell's centre ("EUR 18.83": half the
    /// width lacking taken off the word gap left a letter gap). Measured,
    /// the letter's side keeps at most half the width lacking and the
    /// digit's side at least half. Letters that are often a misread digit
    /// (O, D, Q, o, I, l, S, s, Z, z, B) do not count.
    static std::optional<int32_t> oneCellMargin(const TarvicChar& one, bool rightSide, int32_t digitWidth);

    /// The white between two glyphs: the mean over the rows both boxes share
    /// of the empty columns between their inks, each row counted at most
    /// `depth` columns beyond the boxes' gap (a row without ink on a side
    /// counts that deep); the boxes' gap when a shape is missing or a glyph
    /// has no ink in those rows. Two straight stems leave their box gap; a
    /// round or slanted side (o, k, y, v) leaves more, an open side (C, E, r)
    /// at most the depth more.
    static float opticalGap(const TarvicChar& left, const TarvicChar& right, int32_t depth);

    /// Outside zones, a gap between two letters or digits exactly twice the
    /// typical gap around it (and over the floor) is a word gap when the
    /// pair's white (opticalGap at a depth of kOpticalDepthShare of the
    /// character height, less the empty margins) is over twice the typical
    /// (upper median) white of the neighbouring pairs of letters or digits,
    /// at least kFewPairs of them (a mark's pair shares only its few rows).
    /// A pair whose right glyph hangs below (hangsBelow) or whose left one
    /// has a bare foot (hasBareFoot) is left to those rules.
    static constexpr float kOpticalDepthShare = 0.25f;

    /// The empty columns between two boxes (0 when they overlap).
    static int32_t boxGap(const TarvicChar& left, const TarvicChar& right);

    /// The empty columns between the rightmost ink of `left` and the leftmost
    /// ink of `right` over the rows both boxes share (ink outside a box
    /// aside); never under boxGap, and boxGap when a shape is missing or
    /// has no ink in those rows.
    static int32_t facingInkGap(const TarvicChar& left, const TarvicChar& right);

    /// Outside zones, when the right glyph of a pair of letters or digits
    /// hangs below the left one by at least kHangShare of the character
    /// height (hangsBelow), half of what the ink of the rows both share
    /// leaves beyond the boxes' gap (facingInkGap) adds to their gap: the
    /// hook of a J below the baseline reaches left under the foot of an L
    /// ("TOTAL JNHBQ": box gap 9, ink gap 15 at a height of 27, beside
    /// letter gaps of 5). The whole ink gap split words of a face whose J
    /// hooks under the letter before it inside a word ("EYKJS" in a
    /// geometric sans, box gap 0).
    static constexpr float kHangShare = 0.1f;
    /// Where the right glyph hangs below the left one by at least this share
    /// of the character height and their boxes stand more than kTuckedBoxGap
    /// apart, the whole of that ink gap adds: a J descending clear of the
    /// glyph before it stands after a word gap ("Monday, 14 June" in a sans of
    /// 11 to 13 pixels read at three times the size: box gap 4 or 5, ink gap
    /// 10 or 11, the J 0.24 to 0.34 of the height below the 4; "June 14 July"
    /// at 32 pixels), while a J or j inside a word reaches the box of the
    /// glyph before it ("FJORD", "enjoy") or hangs less (a sans's "PYUJM" and
    /// "GJQPW" at 29 to 40 pixels, which the whole ink gap split).
    static constexpr float kDeepHangShare = 0.2f;
    /// True when `right` hangs below `left` by at least `share` of `charHeight`.
    static bool hangsBelow(const TarvicChar& right, const TarvicChar& left, int32_t charHeight,
                           float share = kHangShare);

    /// Footless '1' boxes measure 0.47 to 0.67 of the other digits, footed
    /// ones 0.75 to 1.
    static constexpr float kFootedOneShare = 0.7f;

    /// A pair judged on fewer neighbouring pairs than this is a word gap only
    /// when its gap is also wider than halfway from the typical gap around it
    /// to the typical word gap found before it in the line; one judged on
    /// more, when it or the ink gap of the rows the pair shares (facingInkGap,
    /// less the margins) is wider than halfway to the typical word gap
    /// narrower than one and a half character heights (a column's gap
    /// aside). The
    /// white of a tie (opticalGap) is judged on at least this many pairs.
    static constexpr int32_t kFewPairs = 3;

    /// Outside the zone model, when the typical gap around a pair of letters
    /// or digits is at most kTightLetterGapShare of the character height,
    /// a gap over twice it, over kTightWordGapShare of the height and at
    /// least twice each neighbouring gap is a word gap too (below the usual
    /// floor of 0.25 of the height); this gap is measured on the ink of the
    /// rows the pair shares (facingInkGap), where a J's hook under an L's
    /// foot no longer narrows it. At 0.17 a gap inside a capital run
    /// passes, and a limit of 0.1 on the typical gap lets gaps beside a '1'
    /// in.
    static constexpr float kTightLetterGapShare = 0.05f;
    static constexpr float kTightWordGapShare = 0.2f;
    /// That ink gap counts only where the boxes stand more than this many
    /// columns apart: a J whose hook reaches the box of the glyph before it
    /// is set against that glyph, its stem far right of its box (a
    /// photographed geometric sans "EFHJX" and "TSSJZ", box gaps 0 and 1
    /// beside ink gaps of 7, read "EFH JX"), while the J after a word gap
    /// stands clear of the L's foot ("TOTAL JFZGW": box gap 5).
    static constexpr int32_t kTuckedBoxGap = 1;

    /// A full stop after a letter is set against that letter and, ending a
    /// sentence or an abbreviation, a word gap follows it, before a capital or
    /// a digit: where the box gap after the stop is at least kStopGapRatio
    /// times the one before it (1 at least) and at least twice the typical gap
    /// around, past the usual floor, it is a word gap measured by the boxes,
    /// the stop's own margins kept. Those margins, taken from its typeface's
    /// cell, ate the gap: "Mr. Jones" in a sans at 24 pixels has r-stop 0 and
    /// stop-J 6 beside letter gaps of 3, the margins left 4 of it. A stop
    /// inside a word or an amount ("12.50", "U.S.A.") stands as far from
    /// either side, and one in a host name comes before a small letter (a
    /// photographed "zuucy.com", its y's arm over the stop, took a space).
    static constexpr int32_t kStopGapRatio = 2;

    /// A margin measured for one typeface applies to a character guessed in
    /// it only when at least this share of its line's characters (spaces
    /// aside) carry the same guess: the guess of a single glyph is often
    /// wrong (4 of 18 glyphs of a sans line guessed as the monospace face
    /// whose '4' has a margin, which took a word gap away), while monospace
    /// lines carry their face on half their glyphs or more (at 0.55 four of
    /// 1026 rendered monospace lines lost a space, at 0.3 and 0.4 none).
    static constexpr float kLineTypefaceShare = 0.4f;

    /// In a zone model's result, and in a line set at a fixed pitch, a space
    /// goes only where the centres of the pair stand at least this many of
    /// the line's pitches apart: room for a character that is not there. A
    /// whole missing character (or a monospace space) leaves 2.
    static constexpr float kZoneSpacePitches = 1.5f;

    /// Outside zones, a line is set at a fixed pitch when its neighbouring
    /// pairs without a narrow glyph (punctuation, hyphen, 'i', 'l', 'j'),
    /// word gaps aside (two pitches less twice kNarrowCellTolerance or more),
    /// are at least kFixedPitchPairs, kFixedPitchShare of them within
    /// kFixedPitchTolerance of the pitch, and the neighbours of every narrow
    /// glyph between two other glyphs (one at least; spans beside a word gap
    /// aside) stand two pitches apart, within twice kNarrowCellTolerance: a
    /// proportional face sets the narrow glyph in a narrow cell, about one and
    /// a half pitches, and its word gaps span less than two (kSetStopShare).
    static constexpr float kFixedPitchTolerance = 0.2f;
    static constexpr float kFixedPitchShare = 0.9f;
    static constexpr float kNarrowCellTolerance = 0.1f;
    static constexpr int32_t kFixedPitchPairs = 5;
    /// A monospace face centres a full stop in its cell, while a
    /// proportional one sets it against the glyph before it: a stop whose
    /// centre stands more than kSetStopShare of the pitch left of the
    /// midpoint of its neighbours' centres tells a proportional face, even
    /// where those neighbours stand two pitches apart. A condensed sans
    /// with digits of one width sets "No. 48338462" so: the word gap after
    /// the stop fills the cell of a monospace stop, the stop 0.19 to 0.38 of
    /// the pitch left of the centre. A comma is left out: the tail of a
    /// monospace comma slants down to the left, its box left of the centre
    /// ("13,70" in a monospace face then read "13, 70").
    static constexpr float kSetStopShare = 0.2f;

    /// An address's '@' stands against the words on both sides, yet the side
    /// bearings of the wide glyph can leave one of its gaps past the word gap
    /// ("name @host.com"). Outside zones, a space on one side of an '@' only,
    /// between a letter or digit and the '@' with a letter or digit on its
    /// other side, goes when the word after the '@' holds a full stop followed
    /// by a letter (a domain): "2 @ 5.00", "2 @5.00" and a handle such as
    /// "see @name" keep their spaces.
    static void joinAddressSpace(std::list<TarvicChar>& chars);

    /// Digits share one advance in most faces, so a narrow digit ('1') keeps
    /// wide side bearings that box gaps mistake for a word gap ("2012-02-1 1").
    /// Outside the zone model too, two neighbouring digits take no space when
    /// their centres stand at most kDigitSpacePitches of the line's digit
    /// pitch apart (typicalDigitPitch); a space between groups of digits adds
    /// about half a pitch.
    static constexpr float kDigitSpacePitches = 1.1f;

    /// A full stop or comma between two digits sets them apart by its own
    /// narrow advance, about half a digit pitch more: the mark and the digit
    /// after it take no space when the two digits' centres stand at most
    /// kMarkSpacePitches of the digit pitch apart ("5,121.43", whose narrow
    /// one after the comma read "5, 121.43": 1.4 to 1.7 pitches), while a
    /// space after the mark ("1, 2") adds another half pitch (about 2).
    static constexpr float kMarkSpacePitches = 1.7f;
    static constexpr size_t kDigitPitchPairs = 3;

    /// A '1' is a bare stem in many faces and reads as 'I' or 'l' until the
    /// word rules run after the spacer ("2057-09-1 l" of a serif date, its two
    /// ones a digit pitch apart). For the digit pitch above, a stem read 'I',
    /// 'l' or '|' counts as a digit when its best '1' candidate scores at
    /// most kDigitStemScore below its reading.
    static constexpr float kDigitStemScore = 0.05f;
    static bool readsAsDigit(const TarvicChar& c);

    /// Twice the typical distance between the centres of neighbouring digits
    /// (the upper median over the pairs of digits next to each other); 0 with
    /// fewer than kDigitPitchPairs such pairs.
    static int32_t typicalDigitPitch(const std::list<TarvicChar>& chars);

    /// The line's pitch when it is set at a fixed pitch (above), else 0.
    static int32_t fixedPitch(const std::list<TarvicChar>& chars);

    /// The typical distance between the centres of neighbouring characters
    /// (spaces aside; the upper median); 0 with fewer than two such pairs.
    static int32_t typicalPitch(const std::list<TarvicChar>& chars);

    /// True when the font guessed for `c` is the guess of at least
    /// kLineTypefaceShare of its line's characters (spaces aside), or when
    /// `c` is in no line.
    static bool isLineTypeface(const TarvicChar& c);

    /// The character height estimated from the line around `character`;
    /// nothing when no estimate can be made.
    std::optional<int32_t> estimateCharHeight(const TarvicChar& character, const TarvicEngineOptions& options) const;

    /// Used only for its character-height estimate; same storage.
    std::unique_ptr<CasePostProcessor> casePostProcessor_;

    /// Share of the width empty on the right of a left character, and on the
    /// left of a right character; font 255 matches every font, another font
    /// only a character of its line's typeface (isLineTypeface).
    std::map<OcrCharKey, float> leftSlack_;
    std::map<OcrCharKey, float> rightSlack_;

    /// An L's bare foot lets the next glyph's box come close
    /// although the word gap stays wide over most rows: "TOTAL AEDKC" has
    /// L-A 6 beside letter gaps of 3 and word gaps of 10 and 12 further on,
    /// so the typical gap around the pair keeps it out. Outside zones, once a
    /// line holds kArmHiddenWordGaps or more word gaps, a pair of letters or
    /// digits between two other glyphs, the left one with a bare foot, whose gap is at least twice both
    /// neighbouring gaps and at least kArmHiddenGapShare of the narrowest
    /// word gap takes a space too (the pitch checks as for any space). Such
    /// lost word gaps measured 0.46 to 0.64 of the narrowest, the widest
    /// letter gaps of their lines 0.43.
    static constexpr size_t kArmHiddenWordGaps = 2;
    /// The left glyph of such a pair has a bare foot (hasBareFoot): its ink
    /// reaches within a column of its box's right edge in its lowest
    /// kFootRowsShare of rows, and ends left of the last kEmptyArmShare of
    /// its width in every row above them (an L; not a T, E or F).
    static constexpr float kFootRowsShare = 0.35f;
    static constexpr float kEmptyArmShare = 0.4f;
    /// Glyphs narrower than this many columns have no bare foot (a stem).
    static constexpr int32_t kMinFootedWidth = 3;
    static bool hasBareFoot(const TarvicChar& character);
    static constexpr float kArmHiddenGapShare = 0.45f;

    /// The line's pitches let a space go between `l` and `r`: in a line set
    /// at a fixed pitch (`pitch`), the centres stand kZoneSpacePitches
    /// apart; two digits (or a number's mark and the digits beside it) stand
    /// wider apart than kDigitSpacePitches (kMarkSpacePitches) of the digit
    /// pitch `digitPitch`. A pitch of 0 checks nothing.
    static bool pitchesAllowSpace(const std::list<TarvicChar>& chars, std::list<TarvicChar>::const_iterator l,
                                  std::list<TarvicChar>::const_iterator r, int32_t pitch, int32_t digitPitch);

private:
    /// Outside the zone model, a '1' after a small letter whose top rises
    /// above the line's digits (risesAboveReading) counts among `pieces`:
    /// it is a serif l, which stands in no digit-wide cell.
    void processLine(TarvicLine& line, const TarvicEngineOptions& options) const;

    /// The second pass of processLine over its word gaps `wordGaps` (above).
    void addArmHiddenWordGaps(TarvicLine& line, const std::vector<int32_t>& wordGaps, int32_t digitWidth,
                              const std::unordered_set<const TarvicChar*>& pieces, int32_t pitch,
                              int32_t digitPitch) const;

    /// The tie above: the pairs from `first` to `last`, (`l`, next of `l`)
    /// among them and left out of the typical white.
    bool opticalTieIsWordGap(std::list<TarvicChar>::const_iterator first,
                             std::list<TarvicChar>::const_iterator last, std::list<TarvicChar>::const_iterator l,
                             int32_t digitWidth, const std::unordered_set<const TarvicChar*>& pieces,
                             int32_t charHeight) const;


    /// gap with the boxes' gap `boxGap` already measured.
    int32_t lessMargins(int32_t boxGap, const TarvicChar& left, const TarvicChar& right, int32_t digitWidth,
                        const std::unordered_set<const TarvicChar*>& pieces) const;

    /// facingInkGap with the boxes' gap `boxes` already measured.
    static int32_t facingInkGap(const TarvicChar& left, const TarvicChar& right, int32_t boxes);
};

}  // namespace ocr
