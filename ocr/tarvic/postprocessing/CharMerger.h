#pragma once
// Builds and reads characters merged from several segmented pieces, and
// holds the join rules that decide which pieces of nearby lines belong to
// one glyph.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ocr/result/OcrCharKey.h"
#include "ocr/tarvic/postprocessing/CasePostProcessor.h"
#include "ocr/tarvic/postprocessing/RatioPostProcessor.h"

namespace ocr {

class JoinRule;

class CharMerger {
public:
    explicit CharMerger(TarvicModelStorage* storage);
    CharMerger(const CharMerger&) = delete;
    CharMerger& operator=(const CharMerger&) = delete;
    virtual ~CharMerger();

    /// A new unclassified character in the origin's line: the union of the
    /// pieces' boxes and a new shape with the first piece's runs followed by
    /// the others' in the order given.
    static TarvicChar merge(const TarvicChar& origin, const std::vector<const TarvicChar*>& pieces);
    /// The merge of the pieces read as `code` in the origin's font, without
    /// classifying it: the least score of the pieces, uncertain, that one
    /// candidate only (a glyph the means read in pieces and never whole).
    static TarvicChar mergeAs(const TarvicChar& origin, const std::vector<const TarvicChar*>& pieces, char16_t code);

    /// Classifies a merged character with the origin's baseline: classifier,
    /// ratio step, case correction and candidate filter.
    virtual void classifyMerged(TarvicChar& merged, const TarvicChar& origin, const TarvicImageSet& images,
                                const TarvicEngineOptions& options);

    TarvicModelStorage* storage_ = nullptr;
    /// Code pairs and the classes their merge may give.
    std::map<std::u16string, OcrCharKeySet> sideBySideJoins_;
    std::map<std::u16string, OcrCharKeySet> stackedJoins_;
    std::unique_ptr<CasePostProcessor> casePostProcessor_;
    std::unique_ptr<RatioPostProcessor> ratioPostProcessor_;
    std::vector<std::unique_ptr<JoinRule>> joinRules_;
    std::vector<std::unique_ptr<JoinRule>> secondPassRules_;
};

/// The codes a merge may give when it joins a letter and its accent or dot.
bool isAccentCode(int32_t value);

/// A letter with two dots (a diaeresis) does not come of a letter and one
/// speck over it narrower than kLoneDotWidthShare of the letter's width
/// with no second piece beside it: two dots that blur ran together span
/// more than half the letter. True when `merged`, the join of `a` and `b`,
/// reads such a letter, the narrower of the two is that narrow beside the
/// wider, and no other character of the narrower one's line stands over the
/// wider one's columns and above its middle (the other dot, joined or not).
inline constexpr float kLoneDotWidthShare = 0.35f;
bool isLoneSpeckDiaeresis(const TarvicChar& merged, const TarvicChar& a, const TarvicChar& b);

/// An L whose foot came off its stem in pieces (cut off by the split, or
/// lost in binarisation): the stem reads I, l, 1 or t, the foot a hyphen or
/// low line, or two pieces read full stops, commas, hyphens or low lines
/// ("TOTA1.," and "TOTAl.." of TOTAL; a lone stop after a stem is one:
/// "1,722", "t.com"). True when each piece of the foot lies in the stem's
/// lower half and ends at most kCutFootDrop of the stem's height below the
/// stem's lowest row (a comma hangs below the baseline the one before it
/// stands on); the pieces then go back together where they read a certain
/// L (a t and the full stop touching it read an uncertain L). The cut feet
/// of TOTAL measured from 3 rows above to 1 row below the stem's at 21 to
/// 34 rows; the comma of "1,722" cut off its one (its tail trimmed with the
/// piece's thin rows) 2 rows below at 24.
inline constexpr float kCutFootDrop = 0.1f;
bool isCutLFoot(const std::vector<const TarvicChar*>& pieces);

}  // namespace ocr
