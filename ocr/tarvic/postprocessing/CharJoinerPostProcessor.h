#pragma once
// Puts together glyphs that segmentation cut into several pieces (letters
// and their dots or accents, colons, equals and division signs, magnetic-ink
// symbols, overlapping fragments of one stroke): merges the pieces, reads
// the merged character and keeps it when the reading is good enough.

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "ocr/tarvic/postprocessing/CharMerger.h"
#include "ocr/tarvic/postprocessing/JoinRule.h"

namespace ocr {

class CharJoinerPostProcessor : public PostProcessor {
public:
    using ConsumedSet = std::unordered_set<const TarvicChar*>;

    /// The joiner runs twice: before the splits, and again after them, where
    /// the split's pieces of a photographed glyph stand as uncertain stems
    /// side by side ("lI", "t1" of a serif u or n whose arch was lost) and
    /// overlapping fragments read better together.
    enum class Pass { kFirst, kAfterSplits };

    explicit CharJoinerPostProcessor(TarvicModelStorage* storage, Pass pass = Pass::kFirst);

    /// Always runs; overlapping pieces of a line are joined only when
    /// joinsFragments (PostProcessor.h). After the splits it joins only the
    /// overlapping fragments of a line that read well together, keeping the
    /// pieces of a group it does not join (the split cut them on purpose: a
    /// t whose column the next glyph's box overlaps), and the touching stems
    /// (joinTouchingStems); the inner characters, magnetic-ink symbols,
    /// division signs and cross-line rules had their pass. It leaves a zone
    /// model's result alone then.
    void process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                 OcrEngineDelegate& delegate) override;

    /// A certain character takes in up to five characters lying inside its
    /// box (from any overlapping line of the block); six or more stay apart.
    static void absorbInnerChars(TarvicBlock& block, ConsumedSet& consumed);

    /// Tries the join rules on pairs of characters of nearby lines; the
    /// characters that took in others are added to `joined`.
    void applyJoinRules(TarvicBlock& block, const TarvicImageSet& images, const TarvicEngineOptions& options,
                        ConsumedSet& consumed, ConsumedSet& joined);

    /// A glyph joined from pieces that all lay outside the text (the bars of
    /// an equals sign, the bar and dots of a division sign) is left alone in
    /// a line of its own: it moves into the line of the block whose rows hold
    /// its middle and whose extent reaches it, at the place its x gives.
    static void moveIntoTextLines(TarvicBlock& block, const ConsumedSet& joined);

    /// A member of a group of overlapping pieces whose merge was refused
    /// stays a glyph of its own beside the group's largest member when less
    /// than kOwnGlyphOverlap of its width lies over that member's box and it
    /// is certain (a kerned T under the A of an uncertain "AL" blob, a full
    /// stop touching an uncertain "wf" blob) or, uncertain, at least
    /// kOwnGlyphHeightShare of that member's height (a bold 0 whose right
    /// side runs under the blob of touching digits after it: a glyph, no
    /// fragment of a stroke); and when it is a certain full stop
    /// with kClearBelowShare of the largest member's height of blank rows, in
    /// its columns, over it and its box within that member's rows (the stop
    /// under a sans r's arm); other members are dropped as fragments.
    static bool standsApartFrom(const TarvicChar& member, const TarvicChar& largest);
    /// A certain full stop after `other`, less than kOwnGlyphOverlap of
    /// its width over its box, within its rows and below kLowStopShare of its
    /// height from its top: the stop touching the last letter before it,
    /// never merged with it.
    static bool isStopBeside(const TarvicChar& stop, const TarvicChar& other);

    /// A speck standing over a stem read l, I, 1, | or !, centred on it and
    /// apart from it by a gap of at most kDotGapShare of the stem's height,
    /// the speck at most kDotHeightShare of that height and the stem at
    /// most kStemWidthShare of it wide: the dot and stem of an i or j.
    static bool isDotOverStem(const TarvicChar& dot, const TarvicChar& stem);

    /// Replaceable so that the reading of merged characters can be fixed.
    std::unique_ptr<CharMerger> merger_;

private:
    Pass pass_;

    void joinMicrSymbols(TarvicBlock& block, const TarvicImageSet& images, const TarvicEngineOptions& options,
                         ConsumedSet& consumed);
    void joinDivisionSigns(TarvicBlock& block, const TarvicImageSet& images, const TarvicEngineOptions& options,
                           ConsumedSet& consumed, ConsumedSet& joined);
    /// A dash, full stop or underscore lying over or under the bar, narrow
    /// and centred enough to be one of a division sign's dots.
    static bool isDivisionDot(const TarvicChar& k, const TarvicChar& bar);
    /// Merges the bar and its dots and reads them as a division sign only;
    /// a certain one replaces the bar.
    bool joinDivisionSign(TarvicChar& bar, const TarvicChar& upper, const TarvicChar& lower,
                          const TarvicImageSet& images, const TarvicEngineOptions& options);
    /// Three overlapping pieces of one line that are a bar and its two dots,
    /// joined as a division sign in the first piece's place.
    bool joinInlineDivisionSign(const std::vector<TarvicChar*>& group, const TarvicImageSet& images,
                                const TarvicEngineOptions& options, ConsumedSet& consumed);
    /// A dot and its stem (isDotOverStem) whose merge reads as neither i
    /// nor j well enough to be kept are read again as i or j only: a
    /// reading that fits the line's case metrics replaces the first piece.
    /// (A stem two pixels wide, as the text pass leaves the i of a 28 pixel
    /// sans face, reads l and !, and i only at 0.38.)
    bool joinDottedStem(TarvicChar& first, const TarvicChar& second, const TarvicImageSet& images,
                        const TarvicEngineOptions& options);
    /// Tries `rules` on a then b; the first that joins wins.
    static bool joinByRule(const std::vector<std::unique_ptr<JoinRule>>& rules, TarvicChar& a, const TarvicChar& b,
                           const TarvicImageSet& images, const TarvicEngineOptions& options);
    void joinFragments(TarvicLine& line, const TarvicImageSet& images, const TarvicEngineOptions& options,
                       ConsumedSet& consumed, std::unordered_set<TarvicLine*>& changed);
    /// The pieces a and b of a broken glyph (brokenGlyphsOf, fitsBrokenGlyph
    /// with the glyphs `before` and `after` them) that read together as a
    /// certain glyph of their entry from kSplitCapitalScore, a digit from
    /// kBrokenDigitScore: a takes it.
    bool joinBrokenGlyph(TarvicChar& a, const TarvicChar& b, const TarvicChar* before, const TarvicChar* after,
                         const TarvicImageSet& images, const TarvicEngineOptions& options);
    /// The tip of a bar beside an uncertain blob (isBarTipBeside) is taken
    /// into it before the splits, which cut the blob with the tip on its T.
    void joinBarTips(TarvicLine& line, const TarvicImageSet& images, const TarvicEngineOptions& options,
                     ConsumedSet& consumed, std::unordered_set<TarvicLine*>& changed);
    /// A glyph of the line read below kFaintSeedScore or unsure is grown on
    /// the gray image over its faint strokes (growFaintStrokes): run through
    /// the glyph before it, else the one after it, else (an unsure one
    /// only) alone. A growth that holds no more than kFaintTakenShare of any
    /// other glyph's box and reads as a certain letter or digit scoring
    /// above the pieces it grew from (and another class when alone) gives
    /// the glyph that reading, box and ink; the piece run through is
    /// dropped.
    void regrowFaintGlyphs(TarvicLine& line, const TarvicImageSet& images, const TarvicEngineOptions& options,
                           ConsumedSet& consumed, std::unordered_set<TarvicLine*>& changed);
    /// The first character after `it` in the line that is not consumed.
    static const TarvicChar* nextOf(const TarvicLine& line, std::list<TarvicChar>::iterator it,
                                    const ConsumedSet& consumed);

    /// The character `left`, the one at `middle` and the one after it: two
    /// stems and the speck of a lost bar between them (isBarSpeckBetweenStems)
    /// become the H they read certain together, the ends of a bar either
    /// side of the rest of a T (isBarEndsAroundStem) the T; `left` takes
    /// the glyph. True when they joined.
    bool joinBarPieces(TarvicChar& left, std::list<TarvicChar>::iterator middle, TarvicLine& line,
                       const TarvicImageSet& images, const TarvicEngineOptions& options, ConsumedSet& consumed);
    /// The stem `stem` and the one or two characters of `line` from `foot`
    /// on, when they lie as an L's stem and foot (isCutLFootRun), become the
    /// L they read certain together; true when they did.
    bool joinCutLFoot(TarvicChar& stem, std::list<TarvicChar>::iterator foot, TarvicLine& line,
                      const TarvicImageSet& images, const TarvicEngineOptions& options, ConsumedSet& consumed);
    /// Two unsure stems side by side, touching or nearly (see isStemPair), or a
    /// stem and the bowl beside it (see isStemAndBowl), that read together
    /// as a certain letter become that letter, but for a dotted or accented
    /// one (isAccentCode): no piece lies over the other (the two l of a
    /// serif "ll" read together as a U with its diaeresis). A ring whose thin top and
    /// bottom were lost falls apart into a '(' and a ')' of the same line;
    /// the pair the parentheses rule takes (JoinRule.h) becomes its ring
    /// (".c()m" of a photographed address), and a U or D whose thin joins
    /// were lost falls apart into two halves the split-capital rule joins
    /// ("ElIR", "IJE93"). A serif m that lost one of its arches falls apart
    /// into an n and a stem (isArchAndStem), joined the same way, and so does
    /// a T whose bar lost an end (isBarEndAndStem) when the two read a T, a
    /// V whose thin stroke kept only its top (isStemAndStrokeTop) when they
    /// read a V, and a P whose bowl came off its stem (isStemAndUpperBowl)
    /// when they read a P. Before those, the two pieces of a broken serif
    /// capital or digit beside a number (kBrokenGlyphs) join into it
    /// (joinBrokenGlyph), and before everything three pieces of an H or T
    /// whose bar broke (joinBarPieces).
    void joinTouchingStems(TarvicLine& line, const TarvicImageSet& images, const TarvicEngineOptions& options,
                           ConsumedSet& consumed, std::unordered_set<TarvicLine*>& changed);
};

/// A serif u, n or h whose thin arch was lost in binarisation falls apart
/// into two stems: the left one read as l, r, 1, I or, with the serif at
/// its top, t, the right one as l, 1 or I, or as J where the end of the
/// arch stays on its top (a serif n of 24 to 28 pixels, "browIJ"), both
/// unsure (a stem of x-height is no l): uncertain, or certain below kUnsureStemScore (the r of a serif
/// u cut so read certain at 0.61 to 0.64, its stems' l and I at 0.84 and
/// above), with at most kStemPairGap columns between them (the stems of a
/// small serif u or n, 11 to 21 rows high, lay one column apart as often as
/// touching, a real l, t or r and the stem beside them two or more). True
/// for such a pair, a on the left of b.
inline constexpr float kUnsureStemScore = 0.7f;
inline constexpr int32_t kStemPairGap = 1;
bool isStemPair(const TarvicChar& a, const TarvicChar& b);

/// A serif D whose thin joins between stem and bowl were lost falls apart
/// into its stem, read l, 1 or I (certain or not: a stem alone is a good l),
/// and its bowl, read ')' and uncertain, with no column between them. True
/// for such a pair, a on the left of b.
bool isStemAndBowl(const TarvicChar& a, const TarvicChar& b);

/// A serif F or E whose thin arm broke off its stem falls apart into the
/// stem, read l, 1 or I, and the arm, read '-' and uncertain, lying within
/// the stem's rows with no column between them. True for such a pair, a on
/// the left of b.
bool isStemAndArm(const TarvicChar& a, const TarvicChar& b);

/// A serif h whose thin arch was lost falls apart into its full-height stem
/// and the short stem after it, read l, 1 or I and uncertain, at most
/// kShortStemShare of the first one's height, with at most kStemPairGap
/// columns between them. Pieces a column apart join only into a letter
/// scoring at least kApartShortStemScore: an l and the stem of an i whose
/// dot faded lie so as well, and read together as an h of 0.54 to 0.81
/// (Noto Serif, TeX Gyre Schola and Bonum at 14 to 26 px), where the stems
/// of a photographed h read 0.92 to 0.97.
inline constexpr float kShortStemShare = 0.8f;
inline constexpr float kApartShortStemScore = 0.9f;
bool isStemAndShortStem(const TarvicChar& a, const TarvicChar& b);

/// A serif m whose thin arch between two of its stems was lost falls apart
/// into an n and the stem beside it ("con1", "conl", "coIn" for com), the
/// stem read l, 1 or I and uncertain, with at most kArchStemGap columns
/// between them (the pieces of such an m, 8 to 24 rows high, lay up to two
/// columns apart). True for such a pair, a on the left of b, the n on either side.
inline constexpr int32_t kArchStemGap = 2;
bool isArchAndStem(const TarvicChar& a, const TarvicChar& b);

/// A photographed serif capital or digit whose thin strokes were lost falls
/// apart into two pieces read as other glyphs: the G of "(;C;59", the 9 and 6
/// of "774!)4fi845", the 8 and 9 of "705f12!/", the sans 5 and 9 a blurred
/// digit run was cut into ("2fi57", the 5's bar end read as the i's dot;
/// "2,45f1.79"), the H of "UI1A72" ("f1") and
/// "(!IIY93", the U of "ZL1A29", "YlJK50", "BlIV18", "t IGT06" and "EUR" read
/// "ElIR", the 3 of "648897:11" (its upper arc came off as a colon's dots),
/// the 9 of "2090-O$)", the D of an account number's "f)E86" and the 0 whose
/// thin top and bottom were lost, its arcs read as stems ("EZT6I1TSP",
/// "004t1", "6IJ78", "2tj68" where the top of the right arc came off as
/// a dot, "8ID79" where the right arc kept the ends of the top and bottom;
/// a one stands on the right only: two ones side by side stay). Such a 0 may read together as its round twin, the letter O: it takes
/// its 0 candidate when that scores kBrokenDigitScore. Each entry
/// gives the codes the left piece and the right piece may read, the glyphs
/// the two make and the farthest apart they lie, in shares of the taller
/// one's height. The pieces of most lay from a column over each other to 0.2
/// of the height apart (up to kSplitCapitalGapShare, JoinRule.h); a U's
/// stems up to 0.31 (10 columns of 32 rows), kBrokenUGapShare; an H whose
/// bar was lost leaves its stems further apart (9 columns of 24 rows: 0.38),
/// up to kBrokenStemsGapShare. The pieces lie at most kBrokenGlyphOverlap
/// columns over each other; the stem of a serif D whose joins to the bowl
/// were lost keeps the right ends of its serifs, which reach over the bowl,
/// read J by the hook its lower end makes (two columns of a Liberation Serif
/// 39 px D, "EQPIJK"): kBrokenDOverlap.
inline constexpr float kBrokenStemsGapShare = 0.45f;
inline constexpr float kBrokenUGapShare = 0.35f;
inline constexpr int32_t kBrokenGlyphOverlap = 1;
inline constexpr int32_t kBrokenDOverlap = 2;
struct BrokenGlyph {
    std::u16string_view left, right, glyphs;
    float gapShare = kSplitCapitalGapShare;
    int32_t overlap = kBrokenGlyphOverlap;
};
inline constexpr BrokenGlyph kBrokenGlyphs[] = {
    {u"(C", u";", u"G"},
    {u"!", u")/", u"9"},
    {u"ft", u"i", u"6"},
    {u"f", u"1lI", u"H"},
    {u"f", u"1", u"8"},
    {u"f", u"i1", u"59"},
    {u"L", u"1lI", u"U", kBrokenUGapShare},
    {u"lI1t", u"lI1J/", u"U", kBrokenUGapShare},
    {u"lI1!", u"lI1", u"H", kBrokenStemsGapShare},
    {u"$", u")", u"9"},
    {u":", u"1", u"3"},
    {u"f", u")", u"D"},
    {u"tI", u"1IJjD", u"0"},
    {u"lI1", u"J", u"D", kSplitCapitalGapShare, kBrokenDOverlap},
};
/// A broken digit reads itself less well than a capital: its pieces join
/// when they read a certain digit from kBrokenDigitScore (a serif 6 that
/// fell apart into "fi" read 6 at 0.65 in "2073-0fi-25"), a capital still
/// from kSplitCapitalScore. The pieces must still be an entry's and stand
/// beside a digit (fitsBrokenGlyph), so a word's "fi" is not read as a digit.
inline constexpr float kBrokenDigitScore = 0.6f;

/// The glyphs of kBrokenGlyphs the pieces a (on the left) and b may make,
/// empty for none: standing side by side (standSideBySide, JoinRule.h), at most the entry's overlap columns
/// over each other and apart by at most the entry's share of the taller
/// one's height.
std::u16string brokenGlyphsOf(const TarvicChar& a, const TarvicChar& b);

/// The pieces of a broken glyph are joined only beside the glyphs of a
/// number or code: a digit beside a digit (a real "fi" of a word stays), a
/// capital beside a capital or digit. `before` and `after` are the line's
/// glyphs around the pair, null at its ends.
bool fitsBrokenGlyph(char16_t glyph, const TarvicChar* before, const TarvicChar* after);

/// A photographed serif L whose foot came off its stem in binarisation: the
/// stem and the foot's pieces as isCutLFoot takes them, each piece at most
/// kCutFootGap columns right of the one before (the stops of a Liberation
/// Serif 40 px "TOTAl.," lay 1 and 2 columns apart).
inline constexpr int32_t kCutFootGap = 2;
bool isCutLFootRun(const std::vector<const TarvicChar*>& pieces);

/// A photographed H whose bar was lost but for a speck in its middle falls
/// apart into its two stems, read l, 1, I or !, standing side by side at
/// most kBrokenStemsGapShare of their height apart, and the speck between
/// them, read as one of kBarSpeckMarks, its middle within the middle half of
/// the stems' rows (a full stop between two ones lies on their baseline).
inline constexpr std::u16string_view kBarSpeckMarks = u".,'-*`";
bool isBarSpeckBetweenStems(const TarvicChar& left, const TarvicChar& speck, const TarvicChar& right);

/// A photographed P whose thin joins between stem and bowl were lost falls
/// apart into its stem, read l, 1 or I, and its bowl, read ')' or, being
/// small, ',' and uncertain: its top level with the stem's (a row apart at
/// most), at most kUpperBowlShare of the stem's height and at most
/// kUpperBowlGap columns right of it. True for such a pair, a on the left
/// of b; they are joined when they read a certain P.
inline constexpr float kUpperBowlShare = 0.75f;
inline constexpr int32_t kUpperBowlGap = 1;
bool isStemAndUpperBowl(const TarvicChar& a, const TarvicChar& b);

/// A photographed serif V whose thin right stroke lost its lower part falls
/// apart into the thick left stroke, read l, 1 or I, and the thin stroke's
/// upper part, read '/' and uncertain: its top level with the stem's (a row
/// apart at most), at most kStrokeTopShare of the stem's height (the upper
/// parts measured 0.6 and 0.67 of it; a slash after a one stands as tall
/// as it or taller) and at most kStrokeTopGap columns right of it. True for
/// such a pair, a on the left of b; they are joined when they read a
/// certain V.
inline constexpr float kStrokeTopShare = 0.8f;
inline constexpr int32_t kStrokeTopGap = 1;
bool isStemAndStrokeTop(const TarvicChar& a, const TarvicChar& b);

/// A photographed serif T whose bar lost an end (read at twice the size:
/// "'fOTAL", "7.OTAL"): the end, a speck read as a mark (kBarEndMarks) at
/// most kBarEndHeightShare of the rest's height, lying in the rest's upper
/// half at most kBarEndGap columns beside it, and the rest read as a letter
/// or digit (f, 7, r, I). The ends measured 0.21 to 0.29 of the rest's
/// height, a column apart. True for such a pair in either order, a on the
/// left of b; they are joined when they read a certain T, and only when no
/// pair of stems above fits (an r's arm broken off lies as high).
inline constexpr std::u16string_view kBarEndMarks = u"',.*`-";
inline constexpr float kBarEndHeightShare = 0.35f;
inline constexpr int32_t kBarEndGap = 1;
bool isBarEndAndStem(const TarvicChar& a, const TarvicChar& b);

/// A photographed serif T whose bar lost both its joins to the stem: the
/// rest read as a letter or digit, and an end of the bar on either side of
/// it as isBarEndAndStem takes one, but up to kBarEndsGap columns from it
/// (the ends of a Liberation Serif 32 px T lay two columns either side of
/// its stem). Two such specks at a stem's top are a bar; they are joined
/// when the three read a certain T.
inline constexpr int32_t kBarEndsGap = 2;
bool isBarEndsAroundStem(const TarvicChar& left, const TarvicChar& stem, const TarvicChar& right);

/// A photographed serif T touching the glyphs before it makes an uncertain
/// blob ("TOT" read m), and where the thin bar fades to light grey the tip of
/// its right arm may stand apart: a speck read as a mark (kBarEndMarks), not
/// certain, at most kBarEndHeightShare of the blob's height, its top at most
/// kBarTipRise rows from the blob's top and at most kBarTipGap columns after
/// the blob, whose ink in the speck's rows reaches the blob's last column
/// (the bar runs on into the speck; the round side of an O ends short of it
/// at the top, and a speck there is the bar of the glyph after it). Left
/// out, the last T of the blob's cut lacks that arm and reads J, I or 7
/// (the tip of a Liberation Serif 39 px "TOT" lay 4 x 6 a column after it,
/// a row over its top). True for such a tip and the blob before it.
inline constexpr int32_t kBarTipRise = 2;
inline constexpr int32_t kBarTipGap = 1;
bool isBarTipBeside(const TarvicChar& tip, const TarvicChar& blob);

}  // namespace ocr
