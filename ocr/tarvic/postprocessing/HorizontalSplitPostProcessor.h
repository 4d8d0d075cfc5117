#pragma once
// Splits characters that touch their neighbours: cut columns come from the
// valleys of the character's column profile, the pieces between cuts are
// classified, and the sequence of pieces that reads best replaces the
// character, unless the pieces only imitate the glyph read for the whole
// (a W cut into VV).

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/tarvic/postprocessing/CasePostProcessor.h"
#include "ocr/tarvic/postprocessing/CharMerger.h"
#include "ocr/tarvic/postprocessing/RatioPostProcessor.h"

namespace ocr {

/// The shape's runs that lie in the box's rows and overlap its columns,
/// clipped to its columns, in order.
TarvicShapeRef restrictShape(const TarvicShape& shape, const cv::Rect& box);

/// A character's shape with the bounding box of its runs.
class ShapeBounds {
public:
    /// The minima start from the image's size, the maxima from 0.
    ShapeBounds(const TarvicShape& shape, cv::Size image);

    /// The box of the shape's pixels between the absolute columns a and b,
    /// with thin rows trimmed at the bottom and empty rows at the top; the
    /// empty box when there are none.
    cv::Rect pieceBox(int32_t a, int32_t b) const;

    const TarvicShape& shape_;
    cv::Rect box_;
};

/// The stems of an m-like character: over the rows of the lower 60 percent of
/// its box that cross exactly three runs, the median widths of the gaps
/// between the first and second and between the second and third run, and
/// the median first column of the second run (relative to the box).
struct ThreeStems {
    int32_t rows = 0;
    int32_t leftCounter = 0;
    int32_t rightCounter = 0;
    int32_t middleStem = 0;
};

/// Nothing (rows == 0) when fewer than a quarter of the box's rows cross
/// three runs.
ThreeStems measureThreeStems(const TarvicChar& character);

/// The rows under an m-like character's lowest row of three runs (in the
/// lower 60 percent of its box) in which ink crosses the middle of its first
/// and of its second counter (their median middle columns over the rows of
/// three runs); both 0 when measureThreeStems finds nothing.
struct ClosedFeet {
    int32_t left = 0;
    int32_t right = 0;
};
ClosedFeet measureClosedFeet(const TarvicChar& character);

/// An m's counters both stand open down to its feet. A serif r whose arm
/// touches the glyph after it makes a blob of three stems too, which reads
/// a certain m; but where that glyph is a u, o, e or c its bowl closes the
/// second counter at the foot ("ru", "ro" of photographed Liberation Serif
/// and FreeSerif: 0.13 to 0.19 of the blob's height closed), and a t's
/// curled foot before an n closes the first. One counter closed in at least
/// kClosedFootShare of the height and the other not marks such a blob; the
/// feet of a real m run together by the blur close at most a row or two
/// (0.11 of an m 9 pixels high, 0.105 of one 19 high, both counters alike
/// or the second alone).
/// A piece of the general split read m with one foot closed holds an m's
/// stems beside a bowl (an o cut with the first stem of the m after it,
/// ".cmn" of ".com") and counts nothing on a path of the cut graph.
inline constexpr float kClosedFootShare = 0.13f;
bool closesOneFoot(const ClosedFeet& feet, int32_t height);

/// Below this ratio of the narrower counter's width to the wider's an m is an
/// r touching an n (measured on renders of DejaVu, Liberation and Nimbus
/// Sans: 0.89 to 1.17 for m, 0.50 to 0.86 for touching rn, the first counter
/// the narrower; in photographed serif faces the r's arm and terminal reach
/// over to the n and the first is the wider)...
inline constexpr float kRnCounterRatio = 0.85f;
/// ... and the wider counter must be this many pixels wider: rendering
/// rounds each edge, so an m's equal counters may differ by one pixel (4 and
/// 5 in small bold, narrow and monospaced m).
inline constexpr int32_t kRnCounterDifference = 2;
/// An r touching an n joins it where the end of its arm meets the top of the
/// n's stem, a thinner and lighter join than an m's arch running down into
/// its middle stem. Over each counter the bridge's lightest column is found
/// (a column's darkest pixel in the top 40 percent of the box): an m whose
/// first counter's stands lighter than its second's, where both glyphs
/// bridge the counter with a whole arch, by this share of the contrast from
/// the character's ink to its paper, both over the whole counters and over
/// their right halves, is an r and an n (photographed Liberation Sans and
/// DejaVu Sans at 25 to 34 px: 0.36 to 0.59). A serif m's arches leave their
/// stems thinly, and compressed or blurred one may fade there (FreeSerif at
/// 18 px, JPEG), which the right halves leave out; a small compressed m may
/// fade in the right half of either counter, which the whole counters
/// weigh against the other (Noto Sans and Andika at 14 px); photographed
/// m's measure up to 0.27 either way.
inline constexpr float kRnLooseJoin = 0.3f;
/// That share for `c` in the grey `image`: the lesser of the two; 0 where the
/// counters are not measured or the contrast is too low (kDotMinContrast).
float measureLooseJoin(const TarvicChar& c, const cv::Mat& image);
/// The share by which the second counter's bridge stands lighter than the
/// first's over the whole counters (the first of the measures
/// measureLooseJoin weighs, negated); 0 where nothing is measured. An r
/// touching a u makes a blob of three stems read m whose second counter is
/// the u's, open at the top: at kRnLooseJoin or more the piece after the r
/// may read u. The right halves are not asked: a serif u's second stem
/// carries a top serif reaching left over them (serif "rum" and "drum"
/// drawn in Nimbus Roman and FreeSerif come apart only so); a real m's
/// second half reads no certain u.
float measureOpenTop(const TarvicChar& c, const cv::Mat& image);
/// A t touching an n reads as an m too, its bar taken for the r's arm; but
/// the t's stem rises above the n's arch, where an m's three stems end
/// level under its arches: a first piece read t, at kUnsureLowerCaseScore
/// or more, whose top stands at least this share of the second piece's
/// height above the second's top is taken like the r (photographed Nimbus
/// Sans at 22 px and FreeSerif at 35 px read at twice the size: 2 rows
/// over an n 14 and 15 high; the m's first piece stands level).
inline constexpr float kRaisedTStemShare = 0.1f;
/// The r and n cut from such an m replace it when their mean score comes
/// within this much of the m's: the counters or the join already told the
/// pair apart, and a serif r cut from its n scores low (Liberation Serif and
/// FreeSerif pairs of 0.85 to 0.95 against an m of 0.93 to 0.997).
inline constexpr float kRnScoreMargin = 0.1f;
/// A glyph and the i cut from an n or m read whole, the i's dot over its
/// last stem, replace it when their mean score comes within this much of
/// the whole's. The dot tells the pair from a real n or m, which carries no
/// mark; the piece before the i keeps the stub of the i's foot serif and
/// reads low (TeX Gyre Schola's "ni" of "Opening" at 20 pixels: n 0.42 and
/// i 0.79 against an m of 0.97).
inline constexpr float kDottedStemScoreMargin = 0.4f;
/// Such an m is cut before its middle stem and up to this many columns
/// further left: a serif n's top serif reaches left of its stem, and cut at
/// the stem the r keeps it and reads unsure (Noto Serif at 37 pixels: r
/// 0.48 at the stem, 0.94 two columns left).
inline constexpr int32_t kRnCutShift = 2;

/// An i set tightly against an n (a serif "in" in small print) is one blob
/// shaped like an m, and the i's dot, too small for a glyph of its own, is
/// dropped from the line. An m carries no mark: ink in the band of
/// kMDotBandShare of the m's height above it that lies over its first stem
/// only, stands clear of the m by a blank row and of the band's top, and is
/// at most kMDotHeightShare of the m's height tall, is that dot (Liberation
/// Serif and TeX Gyre Bonum at 14 to 18 px: the dot's top 0.25 to 0.5 of
/// the x-height above the i's stem, the dot 0.12 to 0.2 of it tall).
inline constexpr float kMDotBandShare = 0.6f;
inline constexpr float kMDotHeightShare = 0.3f;
/// A dot is ink darker than halfway from the paper (the median grey of the
/// band above the character) to the character's ink (the median grey under
/// its runs): the dot of a small i, blurred, is lighter than its stem (TeX
/// Gyre Schola at 18 px, JPEG: grey 133 to 185 beside a stem of 61 to 85 on
/// paper of 245). Below this difference between paper and ink no dot is
/// looked for.
inline constexpr int32_t kDotMinContrast = 40;
/// The grey level below which a pixel of `image` is ink in the band above
/// `character` (see kDotMinContrast); -1 when the band leaves the image or
/// the contrast is too low.
int32_t inkThreshold(const TarvicChar& character, const cv::Mat& image);
/// The box of the dot over the relative columns `first` to `last` of
/// `character`: ink in the band of kMDotBandShare of its height above it
/// that lies over those columns only (none in the box's other columns nor a
/// column past either side), stands clear of it by a blank row and
/// of the band's top, and is at most kMDotHeightShare of its height tall;
/// empty when there is none.
cv::Rect dotOverColumns(const TarvicChar& character, int32_t first, int32_t last, const cv::Mat& image);
/// The dot over the first stem of `m` (whose middle stem starts at the
/// relative column `middleStem`), no wider than that stem's part of the m.
cv::Rect dotOverFirstStem(const TarvicChar& m, int32_t middleStem, const cv::Mat& image);

/// Read as an i or a j only, the stem under a real i's dot cut from the
/// glyph it touched reads i 0.8 to 0.97 (Noto Sans, TeX Gyre Bonum and
/// Schola at 18 and 26 px, JPEG); an m's first stem under the end of an f's
/// hook, or under a speck of noise, 0.43 to 0.69.
inline constexpr float kDottedIScore = 0.75f;

/// The relative first column of the last stem of an n- or m-like character:
/// over the rows of the lower 60 percent of its box that cross two runs or
/// more, the median first column of the last run; 0 when fewer than a
/// quarter of its rows do.
int32_t measureLastStem(const TarvicChar& character);

/// One edge of the cut graph: a piece, or the whole character, spanning the
/// cut intervals from `from` to `to`.
struct SplitEdge {
    TarvicChar* character = nullptr;
    int32_t from = 0;
    int32_t to = 0;
    bool isWhole = false;
    bool reachable = false;
};

/// The path of edges from node 0 to the last node (the cut intervals, edges
/// ending at node j in ends[j]) whose mean pathValue is highest, in order;
/// a path whose prefix up to some node sums to 0 or less does not count, so
/// empty when there is none. Of paths of equal means the one with fewer edges
/// wins, and of equal sums the one found first.
std::vector<const SplitEdge*> bestMeanPath(const std::vector<std::vector<SplitEdge>>& ends);

/// A P touching an A is cut straight at the A's leg, whose foot spreads
/// under the P's bowl: the P's piece takes that foot and reads R, with P
/// close behind ("RAID" in the photographed "PAID"). The best P candidate
/// that the case and ratio checks kept (status 2) of a character read P, or
/// read R with that P at most kCutPMargin below (measured 0.01 to 0.13
/// below); null otherwise.
inline constexpr float kCutPMargin = 0.15f;
const TarvicCandidate* closePReading(const TarvicChar& span);

/// The P's stem and bowl are cut apart as well: the stem reads a stem glyph
/// or, cut after the bars, F (kCutPStems), the bowl or its right side a
/// closing mark, a stem or a round digit (kCutPBowls: "f3", "1>", "f>",
/// "F1", "I1", "I,"), and the pair reads better than the P, often
/// uncertain, that their span reads. The span's P (closePReading) when
/// `pieces` is such a pair, else null.
inline constexpr std::u16string_view kCutPStems = u"fIl1/tF";
inline constexpr std::u16string_view kCutPBowls = u">)3:?\u00E41,";
const TarvicCandidate* cutPReading(std::u16string_view pieces, const TarvicChar& span);

/// Takes the candidate `p` and drops the candidates of other glyphs that
/// score above it (the R, a B), so that choosing again later keeps the P.
/// The best path's pair of a stem and bowl becomes its span read so, and so
/// does a piece read R before a piece read A.
void readP(TarvicChar& c, const TarvicCandidate& p);

/// A glyph read as a letter or digit with a fair score is easily cut into
/// pieces that each read a little better (a U into "(-J", a Q into "C)"),
/// while a blob of touching glyphs reads far worse whole than cut (measured on
/// the held-out renders: such splits gained 0.39 or more, the mis-cuts 0.02).
/// So where the whole character reads as a letter or digit, the best path
/// replaces it only when the mean value of its pieces is at least the whole's
/// value plus this.
inline constexpr float kWholeLetterMargin = 0.1f;

/// True when the pieces of `path` may replace `whole` (see
/// kWholeLetterMargin); always for a whole that is no letter or digit.
bool piecesBeatWhole(const TarvicChar& whole, const std::vector<const SplitEdge*>& path);

/// True when `piece` reads a full stop or comma but its ink ends in the upper
/// half of `whole` (its bottom row at or above the middle): those marks sit
/// on the baseline, so this is the end of a stroke cut off (the arm of a T's
/// crossbar), not a glyph, and it counts nothing on a path of the cut graph.
bool isStrokeEndReadAsStop(const TarvicChar& piece, const cv::Rect& whole);

/// True for a piece read as a glyph of a stroke and a dot or of two dots
/// (! ? : ;) whose ink within its box is one connected part: a stroke of a
/// glyph cut by the split, which such a reading must not stand for.
bool isDottedGlyphInOnePart(const TarvicChar& piece);

/// A question mark read for a piece in one part (isDottedGlyphInOnePart) is
/// a 7 or a 2 cut out of touching digits when the classifier also found a
/// digit in it: the hook without its dot. Such a piece takes its best certain
/// digit candidate and loses its candidates of dotted glyphs, so that the
/// case rules run later do not bring the mark back ("9876" of a photographed
/// IBAN read "98M", its 7 a one-part '?' dropped from the cut graph). True
/// when it changed. Letters are not taken: an R's leg cut off reads a
/// one-part '?' with l and '(' beside it. A piece without a digit, and a
/// piece read as any other dotted glyph (a stroke cut off a glyph), is
/// dropped as before.
bool readHookAsDigit(TarvicChar& piece);

/// A serif u, n or h cut through its thin arch reads as two stems ("l1",
/// "lI", "ll"; an n also "r1", an h also "f1"): these piece sequences only
/// imitate the letter when the span of both reads as it. An H whose thin bar
/// became a piece of its own reads as stem, hyphen and stem ("I-I", "l-1").
void addStemImitations(std::map<int32_t, std::set<std::u16string>>& confusables);

/// A piece that starts at a cut inside the character and reads "J" is mostly
/// a stem carrying the foot serif of the glyph before it (a serif "AI" of a
/// photographed "PAID" touching, cut into "AJ"); with the foot's stub only,
/// the stem reads ")" or "/" as well ("PA)D", "PA/D" in sans faces). It
/// reads "I" instead, and loses its "J", ")" and "/" candidates, when its
/// best "I" candidate that the case and ratio checks kept (status 2) scores
/// at most kHookedStemMargin below its reading. The pieces of such cuts had
/// "I" candidates 0.01 to 0.13 below ("J"), 0.02 and 0.06 below (")", "/").
inline constexpr float kHookedStemMargin = 0.15f;
void readHookedStemAsI(TarvicChar& piece);

/// What a piece read as a parenthesis loses on a path of the cut graph: a
/// round glyph cut in two reads "()", "4)" or "t)", and parentheses seldom
/// touch their neighbours, so, like ':' '|' and '/', it seldom stands for
/// a glyph of its own inside a touching character. At 0.15 the cuts of the
/// tuning lines still took "(z" for an a, "t)" for an o, "I)" for a P and
/// "f)" for a D; from 0.25 on they read the glyph, 0.35 more of them, and
/// 0.5 changed no more lines.
inline constexpr float kParenthesisPiecePenalty = 0.35f;

/// The same for a piece read as a colon or semicolon: the arcs and stubs of
/// a cut a or o read ";" or ":" ("u(;Ibfyh" for uabfyh, "t;om" for com, ":x:t"
/// for cet) and a colon does not touch a letter. At 0.15 (the colon's
/// former share of the '|' and '/' penalty) these passed.
inline constexpr float kColonPiecePenalty = 0.35f;

/// The same for a piece read as an exclamation mark or apostrophe: a stem
/// or serif cut off a letter reads "!" or "'" ("I!AID" for PAID, "14!!1494"
/// for 143494), and neither mark touches a letter.
inline constexpr float kStrokeMarkPiecePenalty = 0.35f;

/// What a piece read as a low line loses on a path of the cut graph: the
/// foot serif of a blurred capital cut off its stem reads "_" ("TOTAL" read
/// "TOTA_L", "PAID" "PA_ID"), and a low line hardly ever touches the letters
/// beside it.
inline constexpr float kLowLinePiecePenalty = 0.15f;

/// A piece of at least this share of the character's height in width loses
/// a neighbour's stroke cut off into a top corner (ShapeBounds::pieceBox).
inline constexpr float kCornerPieceWidthShare = 0.5f;

/// An O set under the bars of the T's on either side, cut where the bars
/// end: the left bar's end and the O's left arc read t, its right arc with
/// the other bar's end J ("TtJTAL" of TOTAL). The pair goes back together
/// where the span of both reads O; it is no imitation to an equal split,
/// which keeps a "tJ" that the word rules read "IJ" later.
inline constexpr std::u16string_view kBarredOPieces = u"tJ";

/// A U cut through the foot of its bowl: the left arm keeps the bowl's
/// start curling right and reads t, the right arm with the rest a J, or a
/// bare stem when the bottom of the bowl falls into a piece of its own (a
/// stop). Put back together only where the ink joining the pieces lies below
/// the middle of their span (inkOnlyBelowMiddle at each cut).
inline const std::set<std::u16string> kFootCutUPieces = {u"tJ", u"t.J", u"t.I"};

/// No ink of the span in the given absolute column above the middle row of
/// its box.
bool inkOnlyBelowMiddle(const TarvicChar& span, int32_t column);

/// A span of two or more pieces whose outer columns on both sides hold ink
/// only in the top and bottom kBarEndBand of its rows: the bar ends and foot
/// serifs of the glyphs on either side reaching over it (an O set between
/// the T's of TOTAL, whose span then reads '@', o or an uncertain O). Those
/// columns go when the span is read once more.
inline constexpr float kBarEndBand = 0.4f;
/// At most this share of the span's width goes from each side: the bar ends
/// over the O's of TOTAL took 0.04 to 0.15 of their spans; a span reaching
/// into the next T took 0.19 of its width off that T's bar, which then read f.
inline constexpr float kBarEndWidthShare = 0.17f;

/// What a span read without its neighbours' bar ends may read: the round
/// glyphs, whose sides curve away under an overhanging bar. A glyph with
/// straight sides meets the bar with its stem, and the other readings of such
/// spans were pieces of touching small letters taken together ("rn" read m,
/// "PAID" read "IAND").
inline constexpr std::u16string_view kRoundUnderBars = u"OQCG0";
/// ... and it scores at least this: the O's of TOTAL read 0.59 to 0.92 so,
/// a span over a C and Q touching read O 0.14.
inline constexpr float kRoundUnderBarsScore = 0.5f;

/// The span read without the bar ends (`barFree`) takes the place of its
/// reading with them (`span`): a round glyph of kRoundUnderBars read at
/// kRoundUnderBarsScore or more that adds more to a path.
bool takesBarFreeReading(const TarvicChar& barFree, const TarvicChar& span);

/// `box` (of `shape`'s pixels) without the columns at either side whose ink
/// all lies in the top or bottom kBarEndBand of the box's rows, the outer
/// ones with ink in the top rows (the bars' ends); `box` itself unless
/// columns go on both sides, at most kBarEndWidthShare of its width each.
cv::Rect withoutBarEnds(const TarvicShape& shape, const cv::Rect& box);

/// A piece that starts at a cut may carry over its top the end of the glyph
/// before it: a serif T's arm end or an f's hook reaching down over the o
/// after it ("Tbtal", "för" of photographed Bonum, whose o under the T's arm
/// end read b). Its top rows hold ink only up to the piece's middle column,
/// the first of them from the cut on, and the glyph below bulges further
/// left than the lowest of those rows starts: the stem of an h or b under
/// its own ascender stands straight. At least this many rows hang so ...
inline constexpr int32_t kHangingTopRows = 2;
/// ... and at most this share of the piece's height (the T's arm end over
/// the Bonum o: 8 of 30 rows).
inline constexpr float kHangingTopShare = 0.5f;

/// `box` (of `shape`'s pixels) without the rows hanging over its top from
/// the glyph before it (see kHangingTopRows); `box` itself when none do.
cv::Rect withoutHangingTop(const TarvicShape& shape, const cv::Rect& box);

/// The piece read without its hanging top (`hangFree`) takes the place of
/// its reading with it (`piece`) when it reads o at this score or more and
/// adds more to a path: the Bonum o read 0.84 to 0.88 so, b with the arm end.
inline constexpr float kHungRingScore = 0.5f;
bool takesHangFreeReading(const TarvicChar& hangFree, const TarvicChar& piece);

/// The value an edge's character adds to a path of the cut graph.
float pathValue(const TarvicChar& q);

/// True when `piece` reads a hyphen or low line but starts in the top tenth
/// of `whole`'s rows and ends in its upper half: a hyphen stands at mid
/// height, so this is the arm of a crossbar cut off (a T touching a 2 cut
/// into "-I-2"), and it counts nothing on a path of the cut graph either.
bool isBarEndReadAsDash(const TarvicChar& piece, const cv::Rect& whole);

/// Two touching glyphs often read as one certain letter, so a letter read
/// with a low score is tried by the split although certain: a lower-case
/// one below kUnsureLowerCaseScore, a capital below kUnsureCapitalScore.
/// Touching lower-case pairs of rendered e-mail addresses read as one letter
/// at 0.56 to 0.65 ("vt" as w, "tf" as an umlaut u, "tt" as m); at 0.8 a
/// whole letter was cut. Capitals are held to the same score: touching
/// capitals read as one (a serif "AI" as "M" at 0.52 to 0.66 in the
/// photographed tuning lines, "VY" as "W"), while cut, a blurred H, U, L or R
/// reads as the pieces that imitate it ("I-I", "LJ", "I_"); from 0.8 on,
/// sound capitals of the rendered tuning lines were cut. A zone model's capitals are not tried so: it reads
/// a line of capitals only, and tried, they cost zones time and characters.
/// A digit is tried below kUnsureDigitScore: in a photographed serif amount
/// the comma's tail runs into the foot of the digit before it, and that blob,
/// a third wider than the digits beside it, reads the digit certain at about
/// 0.5 ("5214.84" of 5,214.84, the 2 and comma read 2 at 0.49); a sound digit
/// reads it far better, and a blurred one cut reads no better as pieces
/// (piecesBeatWhole). The zone model's digits are left alone as its capitals.
inline constexpr float kUnsureLowerCaseScore = 0.7f;
inline constexpr float kUnsureCapitalScore = 0.7f;
inline constexpr float kUnsureDigitScore = 0.55f;
bool isUnsureLetter(const TarvicChar& c, const TarvicEngineOptions& options);

/// A certain h, m, n or u at least kFellowWidthShare as wide as the usual
/// (median) width of the block's other certain glyphs of the same reading and
/// height (within a row) holds more than that glyph, and is tried as an
/// unsure one (its pieces must still read better than it, piecesBeatWhole):
/// a face draws one letter the same width at one size. Two serif letters
/// run together read m ("zn" of "znnsw", "na" of "tnaug" at 23 pixels). In
/// a condensed bold screen face "hi" and "in" read h 15 and 16 wide where its
/// h is 12: tried too, they stay h, their fused stems leaving no valley to
/// cut at.
inline constexpr std::u16string_view kFellowWidthGlyphs = u"hmnu";
inline constexpr float kFellowWidthShare = 1.2f;
bool isWiderThanItsFellows(const TarvicChar& c, const TarvicBlock& block);

/// A t run into the m after it reads a certain m, the t's bar taken for the
/// first arch; but the t's stem rises above the arches, where an m's first
/// stem ends level with them, a serif's flag standing a row above at most.
/// An m whose top rows, at least kRaisedFirstStemShare of its height, hold
/// ink in the first quarter of its width only is tried as an unsure glyph (its pieces must still read better than it): a "tm"
/// of photographed FreeSerif read at twice the size, 4 rows of 30.
inline constexpr float kRaisedFirstStemShare = 0.1f;
bool raisesFirstStem(const TarvicChar& c);

/// An f whose box is at least kWideFShare of its height wide is tried as
/// well: an f's hook runs into the dot of an i or the top of an l after it
/// ("fi", "fl", and the ligature glyphs drawn for them), and the blob reads
/// as the f alone. "fi" and "fl" are 0.57 to 0.86 of their height wide in
/// upright proportional faces (a geometric sans the narrowest), a lone f 0.32
/// to 0.58: the wider lone f is tried too, and kept whole unless its pieces
/// read better. From 0.6 the geometric sans "fi" of sentences drawn at 16 to
/// 28 pixels stayed f; 0.5 read a few more lines and lost none.
inline constexpr float kWideFShare = 0.5f;
bool isWideF(const TarvicChar& c);

/// A character read as a low mark (a hyphen, a full stop, a comma, a low line
/// or a tilde) that stands at least kTallMarkHeight of its line's height high
/// is not that mark but glyphs run together, and the split tries it though it
/// is certain: on a photographed page grey rims between digits join them
/// into one blob that reads as a hyphen ("2035-08-20" as one blob of
/// "2035-" 25 of the line's 28 rows high, read "-08-20"). The marks stand
/// under a third of a line's height; the blobs of the photographed tuning
/// lines stood 0.89 to 0.92 of it, and some under 0.8 (at 0.8 two lines
/// were lost).
inline constexpr float kTallMarkHeight = 0.5f;
bool isTallLowMark(const TarvicChar& c, const TarvicLine& line);

/// A piece read as a full stop whose bottom lies at least kRaisedStopLift of
/// the whole's height above the whole's bottom is a hyphen cut short: a stop
/// sits on the base line, a hyphen at mid height, and cut out of a blob of
/// digits and hyphens its piece may be as short as it is wide ("2083-06-20"
/// cut into "2083.06..20", the stops 0.29 and 0.36 of the height above the
/// bottom). Its stop candidates become hyphens too: the case post-processor
/// chooses again among them after the split ("2020.05-24").
inline constexpr float kRaisedStopLift = 0.2f;
void readRaisedStopAsHyphen(TarvicChar& piece, const cv::Rect& whole);

/// A hyphen touching the glyph before it is cut through its bar as easily as
/// beside it, and both halves read "-" ("2017-08--28"). Two neighbouring
/// pieces of one cut read as hyphens with no column between them become one
/// hyphen: the union of their boxes and shapes, with the reading of the one
/// that scored higher.
void joinCutBars(std::vector<TarvicChar>& pieces);

/// A cut through touching glyphs that one of them crosses with a bar at the
/// top (a T's crossbar over the glyph beside it): below the bar's rows it
/// runs down the gap under the bar, in the bar's rows it may stand further
/// left or right, so that the whole bar goes to one glyph and the other keeps
/// its own ink only. The left piece keeps the columns up to boundary(row).
struct StepCut {
    /// The last column of the left piece below the bar's rows...
    int32_t column = 0;
    /// ... and in them (rows up to barBottom).
    int32_t barColumn = 0;
    int32_t barBottom = 0;
    int32_t boundary(int32_t row) const { return row <= barBottom ? barColumn : column; }
};

/// A run of columns of a character whose ink lies wholly in the top rows
/// (the bar's band: above kBarBandShare of the height, starting within the
/// top kBarTopShare), with ink lower down on both sides of it: the gap under
/// a bar between two glyphs. Columns absolute; barBottom the lowest row of
/// ink over the gap.
struct BarGap {
    int32_t first = 0;
    int32_t last = 0;
    int32_t barBottom = 0;
};
inline constexpr float kBarBandShare = 0.35f;
inline constexpr float kBarTopShare = 0.15f;
/// A gap is at least this many columns wide.
inline constexpr int32_t kMinBarGapColumns = 2;
std::vector<BarGap> barGaps(const TarvicChar& character);

/// The piece of `source` between two step cuts (no cut: the character's
/// edge), unclassified; its box the bounds of its ink, empty when it has none.
TarvicChar makeStepPiece(const TarvicChar& source, const StepCut* left, const StepCut* right);

/// A copy of `source`'s `region` (absolute) in which the pixels of the
/// columns from `from` up to `to` (excluded) that lie beyond the cuts (left
/// of or on `left`'s boundary, right of `right`'s) take the paper's level:
/// the region's upper quartile. The source itself when the region does not
/// fit in it or it is not 8-bit gray.
cv::Mat blankBeyondCuts(const cv::Mat& source, const cv::Rect& region, int32_t from, int32_t to, const StepCut* left,
                        const StepCut* right);

/// How far a step cut's bar column is tried from the gap's middle, as a
/// share of the character's height, in steps of a quarter of that: far
/// enough to pass the drooping serif at the end of a photographed serif T's
/// bar, which touches the top of the O beside it.
inline constexpr float kBarShiftShare = 0.3f;
/// The least score of each piece of a step cut.
inline constexpr float kStepPieceScore = 0.7f;
/// A step cut's pieces that all read capitals may read uncertain from this
/// score on: a photographed serif "TOT" read at twice the size comes apart
/// into T, O and T of 0.82 to 0.87, none of them certain.
inline constexpr float kUnsureCapitalStepPieceScore = 0.8f;
/// True when every piece of a step cut is a letter or digit of at least
/// kStepPieceScore, certain, or, where all of them are capitals, of at least
/// kUnsureCapitalStepPieceScore.
bool stepPiecesRead(const std::vector<TarvicChar>& pieces);

/// Touching glyphs meet at a serif, a foot or the end of an arm, not along a
/// stem: a cut whose column and both columns beside it each hold ink in at
/// least kStemCutShare of the character's rows runs down a stem, and the
/// sliver it leaves on one side makes the piece read another glyph (a serif
/// "HJ" cut equally through the H's right stem read "HU", the stem's sliver
/// and the J's hook taken for a U's sides).
inline constexpr float kStemCutShare = 0.7f;
/// True when the absolute `column` of `character` runs down a stem (see
/// kStemCutShare); false without a shape.
bool cutsThroughStem(const TarvicChar& character, int32_t column);
/// The same over the `height` rows from `top` in place of the character's:
/// those of the lower of the two pieces a cut leaves, where a taller glyph
/// beside them raises the box ("fm" cut through the m's middle stem into f,
/// n and n).
bool cutsThroughStem(const TarvicChar& character, int32_t column, int32_t top, int32_t height);

class HorizontalSplitPostProcessor : public PostProcessor {
public:
    explicit HorizontalSplitPostProcessor(TarvicModelStorage* storage);

    /// With horizontalSplitPostprocessorEnabled_: tries every uncertain
    /// character (and every one read as 127 or infinity, and every unsure
    /// letter or digit with a low score, see isUnsureLetter) that is large enough
    /// and clear of the image border, and every such m as touching rn first
    /// (splitTightRn), a certain one also as a touching pair with a closed
    /// foot (splitClosedFoot). The pieces of a cut then close a ring with the
    /// character on either side (joinRingHalves). A glyph or piece whose
    /// neighbourhood gave no baseline before its line's blobs were cut (its
    /// case came from its class alone) goes through the case step once more
    /// when the line is done, and takes the new reading only where it turns
    /// a letter into a letter of the other case. Returns at once on cancel.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    /// Cuts the character into n pieces of equal width; true, with the
    /// pieces in `replacement`, when every piece reads as a certain letter or
    /// digit better than the whole and no run of them imitates a glyph. A
    /// placement with a cut down a stem (cutsThroughStem) is not tried,
    /// except in a zone model's result: the heavy, blurred stems of its
    /// typeface touch along their height (a P's bowl on a K's stem), and its
    /// pairs read right cut a column or two inside such a stem.
    bool splitEqually(const TarvicChar& character, int32_t n, std::vector<TarvicChar>& replacement,
                      const TarvicImageSet& images, const TarvicEngineOptions& options);

    /// An r set tightly against an n is one blob shaped like an m, which the
    /// classifier reads as m, mostly certain, so the general split (which
    /// tries uncertain characters only) never sees it; every m, certain or
    /// not, is measured first. Unlike m's two counters, which are equally
    /// wide, the r's short arm leaves the first counter clearly narrower, or
    /// a serif r's arm reaching over to the n clearly wider (see
    /// measureThreeStems: one below kRnCounterRatio of the other and at
    /// least kRnCounterDifference pixels less); where the counters stand
    /// alike, the r's arm meeting the n's stem lighter than an m's arch
    /// (measureLooseJoin at kRnLooseJoin or more). Such an m is cut just before
    /// its middle stem and up to kRnCutShift columns further left, and the r
    /// and n of the cut whose mean score is best replace it when both read
    /// certain and that mean comes within kRnScoreMargin of the m's, unless a
    /// dot stands over the first stem (dotOverFirstStem). The first piece
    /// may read t where its stem rises above the arch (kRaisedTStemShare),
    /// the second u where its counter stands open at the top
    /// (measureOpenTop). Empty to keep the character.
    std::vector<TarvicChar> splitTightRn(const TarvicChar& character, const TarvicImageSet& images,
                                         const TarvicEngineOptions& options);

    /// A piece of the general split read m is measured as a tight rn too
    /// (splitTightRn) and replaced by its r and n: a blob of three glyphs,
    /// an x before a touching r and n, cuts into the x and an m that no
    /// later step measures.
    void splitTightRnPieces(std::vector<TarvicChar>& pieces, const TarvicImageSet& images,
                            const TarvicEngineOptions& options);

    /// A certain m read at kUnsureLowerCaseScore or more (the general split
    /// tries the others) one of whose feet is closed (closesOneFoot) is two
    /// glyphs touching: cut just before its middle stem, two certain small
    /// letters whose mean score comes within kRnScoreMargin of the m's
    /// replace it, unless the piece on the closed side reads n, whose feet
    /// stand open as the m's. Empty to keep the character.
    std::vector<TarvicChar> splitClosedFoot(const TarvicChar& character, const TarvicImageSet& images,
                                            const TarvicEngineOptions& options);

    /// An m with a dot over its first stem (dotOverFirstStem) is an i and an
    /// n: cut just before its middle stem, the first piece with the dot read
    /// a certain i (readDottedPieces) and the second read n replace it. Empty to
    /// keep the character.
    std::vector<TarvicChar> splitDottedM(const TarvicChar& character, const TarvicImageSet& images,
                                         const TarvicEngineOptions& options);

    /// An r or an n whose arm or arch touches an i after it makes one blob
    /// read n or m ("ri" of a small blurred "Springfield"), and the i's dot,
    /// too small for a glyph of its own, is dropped from the line. An n or m
    /// carries no mark: a dot over its last stem only (dotOverColumns from
    /// a column before measureLastStem) is the i's. Cut just before that
    /// stem, the last piece with the dot read as a certain i
    /// (readDottedPieces) and the first as a small letter replace it when
    /// their mean score comes within kDottedStemScoreMargin of the whole's.
    /// Empty to keep the character.
    std::vector<TarvicChar> splitDottedLastStem(const TarvicChar& character, const TarvicImageSet& images,
                                                const TarvicEngineOptions& options);

    /// Classifies the dotted piece of a split dotted m or n as an i or j only
    /// and `other` freely; true when the dotted piece reads a certain i of
    /// kDottedIScore or more.
    bool readDottedPieces(TarvicChar& dotted, TarvicChar& other, const TarvicChar& whole, const TarvicImageSet& images,
                          const TarvicEngineOptions& options);

    /// An m read as splitDottedM cuts it, else an n or m read as
    /// splitDottedLastStem cuts it; empty to keep the character.
    std::vector<TarvicChar> splitDotted(const TarvicChar& character, const TarvicImageSet& images,
                                        const TarvicEngineOptions& options);

    /// The general split's cut graph takes an i touching the glyph beside it
    /// into one piece with it, read m or n, as the whole was: each such piece
    /// of `pieces` goes through splitDotted too.
    void splitDottedPieces(std::vector<TarvicChar>& pieces, const TarvicImageSet& images,
                           const TarvicEngineOptions& options);

    /// The cut columns (relative to the character's box) of the valleys of
    /// its column profile, first 0 and last width - 1; empty when the
    /// character is not to be cut.
    static std::vector<int32_t> cutColumns(const TarvicChar& character);

    /// Classifies the pieces on the parallel loop, then scores them against
    /// the whole character: ratio step on each piece, the whole character's
    /// baseline, case correction of each piece.
    virtual void classifyPieces(const std::vector<TarvicChar*>& pieces, const TarvicChar& whole,
                                const TarvicImageSet& images, const TarvicEngineOptions& options);

    /// A ring whose thin top and bottom were lost falls apart into a '('
    /// and a ')'; when one of them is a piece of a cut and the other the
    /// character beside the cut character (the left arc came off alone, the
    /// right one stuck to the next glyph: "2()04" of a small serif date), the
    /// two become the ring when the parentheses rule takes them (JoinRule.h),
    /// as the joiner does with the pairs it sees. The pieces of the cut
    /// character are [first, end) of `line`; returns the end, which moves
    /// past a character after the pieces that joined the last one.
    using CharIterator = std::list<TarvicChar>::iterator;
    CharIterator joinRingHalves(TarvicLine& line, CharIterator first, CharIterator end, const TarvicImageSet& images,
                                const TarvicEngineOptions& options);

    /// A character with one or two gaps under a bar (barGaps) is cut at
    /// them with step cuts: each cut's bar column is tried across the bar,
    /// from kBarShiftShare of the height left of the gap's middle to as far
    /// right, and the one whose outer piece (with one gap, the worse of its
    /// two pieces) reads best is kept. The pieces are read with the ink of
    /// the other side of their cuts blanked out. Empty unless the pieces
    /// read as letters or digits (stepPiecesRead). The pieces
    /// replace the character when they average more (pathValue) than the
    /// pieces of the straight cuts, or, when those keep the character, by
    /// kWholeLetterMargin more than a whole read as a letter or digit.
    std::vector<TarvicChar> splitUnderBars(const TarvicChar& character, const TarvicImageSet& images,
                                           const TarvicEngineOptions& options);

    /// Classifies a piece between two step cuts as classifyPieces does,
    /// reading it from copies of the images in which the ink beyond the cuts
    /// (over the whole character's columns) is the paper's.
    virtual void classifyStepPiece(TarvicChar& piece, const StepCut* left, const StepCut* right,
                                   const TarvicChar& whole, const TarvicImageSet& images,
                                   const TarvicEngineOptions& options);

    std::unique_ptr<CasePostProcessor> casePostProcessor_;
    std::unique_ptr<RatioPostProcessor> ratioPostProcessor_;
    /// Reads the rings that joinRingHalves puts together.
    std::unique_ptr<CharMerger> merger_;
    /// The piece sequences that merely imitate a character when it is cut.
    std::map<int32_t, std::set<std::u16string>> confusables_;

private:
    /// The characters that replace `character`, or nothing to keep it: the
    /// equal pieces (splitEqually), unless the best path of the cut graph
    /// has as many pieces, each reading apart (readsApartFrom), and a higher
    /// mean pathValue; failing those, the graph's path or the step cuts
    /// (withStepCuts).
    std::vector<TarvicChar> split(const TarvicChar& character, const TarvicImageSet& images,
                                  const TarvicEngineOptions& options);
    /// `replacement` (the graph's path, or nothing) or the pieces of the
    /// step cuts (splitUnderBars), whichever averages more.
    std::vector<TarvicChar> withStepCuts(const TarvicChar& character, std::vector<TarvicChar> replacement,
                                         const TarvicImageSet& images, const TarvicEngineOptions& options);
    std::vector<TarvicChar> splitByGraph(const TarvicChar& character, const std::vector<int32_t>& cuts,
                                         const TarvicImageSet& images, const TarvicEngineOptions& options);
    bool imitates(const std::u16string& codes) const;
    /// Classifies the pieces of `character`; true when each reads apart
    /// from it (readsApartFrom) and no run of them imitates a glyph.
    bool piecesReadApart(std::vector<TarvicChar>& pieces, const TarvicChar& character, const TarvicImageSet& images,
                         const TarvicEngineOptions& options);
};

/// True when `piece`, cut from `whole`, reads as a certain letter or digit
/// above 0.8 and above the whole: a piece of an equal split must.
bool readsApartFrom(const TarvicChar& piece, const TarvicChar& whole);

/// A new unclassified character of `source`'s line for the part of its shape
/// inside `box`.
TarvicChar makePiece(const TarvicChar& source, const cv::Rect& box);

}  // namespace ocr
