#pragma once
// The rules that join two characters of nearby lines into one glyph: the dot
// of an exclamation mark, an accent, the halves of a colon or an equals sign
// and the like.

#include "ocr/tarvic/postprocessing/CharMerger.h"

namespace ocr {

/// The tallest an accented letter and its mark stand, in heights of the
/// letter's line. A line with descenders leaves room above its capitals: 1.2.
constexpr float kAccentedSpan = 1.2f;
/// A letter as tall as its line (at least this share of it: a capital in a
/// line of capitals and short letters) has its mark above the line's top.
constexpr float kLineFillingShare = 0.9f;
/// Then the two stand up to this many line heights: accented capitals of
/// rendered lines measured 1.17 to 1.26.
constexpr float kFullHeightAccentedSpan = 1.4f;

/// See SplitCapitalJoinRule.
constexpr float kSplitCapitalGapShare = 0.3f;
constexpr float kSplitCapitalScore = 0.75f;
constexpr int32_t kWHalvesOverlap = 2;
/// See SplitCapitalJoinRule.
constexpr float kSmallWHalvesWidth = 1.6f;
constexpr float kSmallDHalvesWidth = 1.25f;

/// Two pieces of one glyph side by side: alike in height (the lower at least
/// 0.85 of the taller), sharing at least 0.9 of the lower one's rows.
bool standSideBySide(const cv::Rect& a, const cv::Rect& b);

class JoinRule {
public:
    explicit JoinRule(CharMerger& merger) : merger_(merger) {}
    JoinRule(const JoinRule&) = delete;
    JoinRule& operator=(const JoinRule&) = delete;
    virtual ~JoinRule() = default;

    /// Merges b into a and reads the result; true when the rule keeps it, a
    /// then holds the merged glyph and the caller deletes b.
    bool tryJoin(TarvicChar& a, const TarvicChar& b, const TarvicImageSet& images, const TarvicEngineOptions& options);

    /// The geometry and codes of the pair fit the rule.
    virtual bool matches(const TarvicChar& a, const TarvicChar& b, const TarvicImageSet& images,
                         const TarvicEngineOptions& options) const = 0;
    /// The merged reading m is good enough.
    virtual bool accepts(const TarvicChar& a, const TarvicChar& b, const TarvicChar& m) const = 0;

protected:
    CharMerger& merger_;
};

#define OCR_JOIN_RULE(Name)                                                                                    \
    class Name : public JoinRule {                                                                             \
    public:                                                                                                    \
        using JoinRule::JoinRule;                                                                              \
        bool matches(const TarvicChar& a, const TarvicChar& b, const TarvicImageSet& images,                   \
                     const TarvicEngineOptions& options) const override;                                       \
        bool accepts(const TarvicChar& a, const TarvicChar& b, const TarvicChar& m) const override;            \
    };

/// A full stop under a taller mark: ! or ?.
OCR_JOIN_RULE(ExclamationJoinRule)
/// A small mark above a character: an accented letter.
OCR_JOIN_RULE(DiacriticJoinRule)
/// A full stop above a full stop or comma: : or ;.
OCR_JOIN_RULE(ColonJoinRule)
/// Two stacked dashes: =.
OCR_JOIN_RULE(EqualsJoinRule)
/// ( next to ): a ring, read 0, O or o (the word rules settle which). An arc
/// read as another glyph counts when the arc is among its candidates: the
/// case post-processor turns a lone left arc into 't' or 'l', and a right
/// arc reads '1' or 'J' as well ("2t)99" of a photographed serif zero).
OCR_JOIN_RULE(ParenthesesJoinRule)
/// The two halves of a capital whose thin joins were lost, side by side in
/// one line: the left read as a stem or left arc (l, I, 1, t or '('), the
/// right as a stem or right arc (l, I, 1, J or ')'), at most
/// kSplitCapitalGapShare of their height apart, joined when the two read
/// together as a certain U, or D or H when the left is a stem, scoring at
/// least kSplitCapitalScore ("ElIR", "Et)R" of a photographed serif EUR,
/// "IJE93" of an IBAN's DE, "MMIIIN", "ORIJTP" of a photographed serif H
/// whose thin bar was lost: such U's scored 0.78 to 0.98, the H's 0.91 to
/// 0.95, a capital I beside a J 0.54 to 0.70; their gaps measured up to 0.2
/// of the height). A serif W
/// whose thin first stroke came apart from the rest in a photograph reads
/// as that stroke (a stem, v or $) and a V ("HXKUlV", "SKlVOR"): the two
/// join when they read a certain W, again from kSplitCapitalScore. A
/// W whose halves come apart at its middle apex, small or thinly drawn,
/// reads as two V's ("VVVWZZZ", "XXVVPM" of drawn W's): joined the same.
/// The halves of a W cut at its middle apex lean over each other, by up to
/// kWHalvesOverlap columns (two Vs of a photographed sans W, "AVVV63", and a
/// serif W's "$V" lay two columns over each other, under a fifth of the
/// narrower one's width); the halves of the other capitals stand apart.
/// A small w broken so reads as two v's (the first often unsure, or a '$'):
/// they join the same when they span at most kSmallWHalvesWidth of the
/// median width of the line's other small letters. The halves of a w span
/// 1.4 to 1.5 of it ("svvqhdv", "qrvvpc" of photographed serif w's); a
/// real "vv" spans two letters, touching or a gap apart (1.85 of a
/// photographed sans "savvy", 2.0 of a serif one). A small d whose bowl
/// came apart from its stem reads as a c and a stem ("nfravcl", "htclyyn"):
/// the two join into a sure d where they span at most kSmallDHalvesWidth of
/// those letters, as the d's bowl reaches into its stem (1.0 to 1.1 of them);
/// the c and l of a real "cl" ("clara") span 1.4 to 1.7.
OCR_JOIN_RULE(SplitCapitalJoinRule)
/// Two lone characters one above the other.
OCR_JOIN_RULE(StackedPairJoinRule)
/// Two lone characters side by side forming a listed pair.
OCR_JOIN_RULE(SideBySidePairJoinRule)
/// Two lone characters that overlap.
OCR_JOIN_RULE(OverlapJoinRule)
/// < or > with a bar.
OCR_JOIN_RULE(InequalityJoinRule)
/// Two dashes end to end.
OCR_JOIN_RULE(DashJoinRule)

#undef OCR_JOIN_RULE

}  // namespace ocr
