/*
 * Decides whether two recognized pieces are one glyph. Each rule supplies two tests, and tryJoin
 * runs them around a trial merge: matches checks codes and boxes before the merge, accepts judges
 * the reading of the merged glyph after it. The order of the pair matters to most rules, as a is
 * the upper, left or smaller piece, or the letter under a mark, depending on the rule. The rules
 * hold no state beyond the shared merger, whose tables of listed pairs serve the stacked and
 * side-by-side rules.
 */
#include "ocr/tarvic/postprocessing/JoinRule.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/Unicode.h"

namespace ocr {

namespace {

/// Overlaps and gaps of two boxes; negative overlaps are gaps.
struct PairGeometry {
    // Columns and rows shared by the boxes. With a spanning columns 10 to 20 and b starting at 24,
    // ox is 20 - 24 = -4 and gx() is 4. Boxes that merely touch give 0 and do not intersect.
    int32_t ox, oy;
    explicit PairGeometry(const cv::Rect& a, const cv::Rect& b)
        : ox(std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x)),
          oy(std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y)) {}
    int32_t gx() const { return -ox; }
    int32_t gy() const { return -oy; }
    bool intersect() const { return ox >= 1 && oy >= 1; }
};

float ratio(int32_t a, int32_t b) { return float(a) / float(b); }
// Smaller over larger, so the order of the arguments does not matter and positive sizes give at
// most 1; ratio is one-sided and can exceed 1.
float likeness(int32_t a, int32_t b) { return ratio(std::min(a, b), std::max(a, b)); }
int32_t bottomOf(const cv::Rect& r) { return r.y + r.height; }

// A character without a line counts as lone too.
bool isLone(const TarvicChar& c) { return !c.line_ || c.line_->chars_.size() <= 1; }
bool isDash(const TarvicChar& c) { return c.value_ == '_' || c.value_ == '-'; }

// The key of the merger's pair tables: the low 16 bits of both values, a's first, so the same two
// characters in the other order are a different key.
std::u16string sequenceOf(const TarvicChar& a, const TarvicChar& b) {
    return {char16_t(uint32_t(a.value_) & 0xFFFFu), char16_t(uint32_t(b.value_) & 0xFFFFu)};
}

bool listedResult(const std::map<std::u16string, OcrCharKeySet>& table, const TarvicChar& a, const TarvicChar& b,
                  const TarvicChar& m) {
    const auto entry = table.find(sequenceOf(a, b));
    // A negative value must be refused before the mask below, which would turn it into an ordinary
    // 16-bit code.
    if (entry == table.end() || m.value_ < 0) return false;
    // Both the code and the font of the merged reading must be listed for this pair.
    return findCharKey(entry->second, OcrCharKey{uint16_t(uint32_t(m.value_) & 0xFFFFu), m.font_}) !=
           entry->second.end();
}

}  // namespace

bool standSideBySide(const cv::Rect& a, const cv::Rect& b) {
    // For heights 20 and 18 the likeness is 0.9, and at least 17 of the lower one's 18 rows must
    // be shared.
    const PairGeometry g(a, b);
    return likeness(a.height, b.height) >= 0.85f &&
           ratio(std::max(g.oy, 0), std::min(a.height, b.height)) >= 0.9f;
}

bool JoinRule::tryJoin(TarvicChar& a, const TarvicChar& b, const TarvicImageSet& images,
                       const TarvicEngineOptions& options) {
    // The cheap tests come first, because merging and reading the result again is needed only for
    // a pair that fits. The merge goes into a separate m, and a is assigned after the last check,
    // so a refused pair keeps its first reading.
    if (a.joinBlocked_ || b.joinBlocked_) return false;
    if (!matches(a, b, images, options)) return false;
    TarvicChar m = CharMerger::merge(a, {&b, &a});
    merger_.classifyMerged(m, a, images, options);
    // When the merged glyph still reads as a but clearly worse, b added nothing to it: a '1'
    // falling from 0.90 to 0.70 loses 0.20 and is refused, whatever the rule's own test would say.
    if (m.value_ == a.value_ && a.score_ - m.score_ > 0.15f) return false;
    if (isLoneSpeckDiaeresis(m, a, b) || !accepts(a, b, m)) return false;
    a = m;
    return true;
}

bool ExclamationJoinRule::matches(const TarvicChar& a, const TarvicChar& b, const TarvicImageSet&,
                                  const TarvicEngineOptions&) const {
    const PairGeometry g(a.box_, b.box_);
    // The limits scale with the pieces. Under a mark 30 rows high the stop may be 10 rows high; if
    // it is 6 columns wide, the gap may be 18 rows and the centres may lie 3 columns apart.
    return b.value_ == '.' && bottomOf(a.box_) <= b.box_.y && ratio(b.box_.height, a.box_.height) <= 0.35f &&
           g.gy() >= 0 && g.gy() <= 3 * b.box_.width &&
           std::abs(a.box_.x + a.box_.width / 2 - b.box_.x - b.box_.width / 2) <= b.box_.width / 2;
}
bool ExclamationJoinRule::accepts(const TarvicChar& a, const TarvicChar&, const TarvicChar& m) const {
    return m.certain_ && a.score_ - m.score_ <= 0.1f && (m.value_ == '!' || m.value_ == '?');
}

// Here a is the letter and b the mark above it. The letter needs a line, because the height of the
// pair may be measured against it.
bool DiacriticJoinRule::matches(const TarvicChar& a, const TarvicChar& b, const TarvicImageSet&,
                                const TarvicEngineOptions&) const {
    if (!a.line_) return false;
    const cv::Rect &ab = a.box_, &bb = b.box_;
    const PairGeometry g(ab, bb);
    const int32_t lowTop = std::min(bottomOf(ab), bottomOf(bb));
    // The areas are multiplied in 64 bits so that large boxes cannot overflow.
    if (int64_t(bb.width) * bb.height > int64_t(ab.width) * ab.height || bb.y > ab.y) return false;
    if (bb.br().x < ab.x || bb.x > ab.br().x || g.intersect()) return false;
    // Once the letter's top is at or below lowTop, lowTop can only be the mark's bottom, so the
    // difference is the gap between them, at most twice the mark's height.
    if (ratio(bb.height, ab.height) > 0.35f || ab.y < lowTop || ab.y - lowTop > 2 * bb.height) return false;
    const float share = ratio(std::max(g.ox, 0), bb.width);
    if (share < 0.4f || share > 1.25f) return false;
    if (a.line_->chars_.size() >= 2) {
        const int32_t span = std::max(bottomOf(ab), bottomOf(bb)) - std::min(ab.y, bb.y);
        const int32_t lineHeight = a.line_->box_.height;
        const bool fillsLine = ratio(ab.height, lineHeight) >= kLineFillingShare;
        if (ratio(span, lineHeight) > (fillsLine ? kFullHeightAccentedSpan : kAccentedSpan)) return false;
    }
    return true;
}
bool DiacriticJoinRule::accepts(const TarvicChar& a, const TarvicChar&, const TarvicChar& m) const {
    const float loss = a.score_ - m.score_;
    if (!m.certain_ || loss > 0.1f) return false;
    // A '1' with a speck above it easily resembles an 'i', so this change of reading is allowed
    // half the usual loss.
    if (a.value_ == '1' && m.value_ == 'i' && loss > 0.05f) return false;
    return isAccentCode(m.value_);
}

bool ColonJoinRule::matches(const TarvicChar& a, const TarvicChar& b, const TarvicImageSet&,
                            const TarvicEngineOptions&) const {
    const PairGeometry g(a.box_, b.box_);
    // Only the upper stop must be alone; the lower one may already stand in a line of text. The
    // height limit is one-sided, so a comma may be much taller than the stop above it. For pieces
    // 4 rows high the gap may reach 16 rows.
    return isLone(a) && a.value_ == '.' && (b.value_ == ',' || b.value_ == '.') && b.box_.y >= a.box_.y &&
           ratio(a.box_.height, b.box_.height) <= 2.5f && likeness(a.box_.width, b.box_.width) >= 0.4f &&
           ratio(std::max(g.ox, 0), std::min(a.box_.width, b.box_.width)) >= 0.5f && g.gy() >= 0 &&
           g.gy() <= 4 * std::min(a.box_.height, b.box_.height);
}
bool ColonJoinRule::accepts(const TarvicChar&, const TarvicChar&, const TarvicChar& m) const {
    // Neither score nor certainty is asked for, as the strict geometry and the two possible
    // readings carry the decision.
    return m.value_ == ':' || m.value_ == ';';
}

bool EqualsJoinRule::matches(const TarvicChar& a, const TarvicChar& b, const TarvicImageSet&,
                             const TarvicEngineOptions&) const {
    const PairGeometry g(a.box_, b.box_);
    // The gap is measured in bar thicknesses, and thin bars stand many of them apart: a bar 5 rows
    // high allows 30 rows, one 12 rows high allows 24. Either dash may be the upper one, since
    // gy() is the same both ways.
    const int32_t k = b.box_.height < 10 ? 6 : 2;
    return isDash(a) && isDash(b) && ratio(a.box_.height, b.box_.height) <= 2.5f &&
           likeness(a.box_.width, b.box_.width) >= 0.75f &&
           ratio(std::max(g.ox, 0), std::min(a.box_.width, b.box_.width)) >= 0.9f && g.gy() >= 0 &&
           g.gy() <= k * b.box_.height;
}
bool EqualsJoinRule::accepts(const TarvicChar&, const TarvicChar&, const TarvicChar& m) const {
    return m.value_ == '=';
}

bool ParenthesesJoinRule::matches(const TarvicChar& a, const TarvicChar& b, const TarvicImageSet&,
                                  const TarvicEngineOptions&) const {
    const PairGeometry g(a.box_, b.box_);
    const auto arc = [](const TarvicChar& c, char16_t code) {
        return charCode(c.value_) == code || bestCandidateOf(c, code) != nullptr;
    };
    // The arcs may be up to 3 columns apart. An overlap gives a negative gap and passes too, as
    // long as the left arc does not start after the right one.
    return arc(a, u'(') && arc(b, u')') && a.box_.x <= b.box_.x && standSideBySide(a.box_, b.box_) && g.gx() < 4;
}
bool ParenthesesJoinRule::accepts(const TarvicChar&, const TarvicChar&, const TarvicChar& m) const {
    return m.value_ == '0' || m.value_ == 'O' || m.value_ == 'o';
}

namespace {

/// The median width of the letters of a's line, a and b left out, `height`
/// high within a fifth; 0 with fewer than three such letters.
int32_t smallLetterWidth(const TarvicChar& a, const TarvicChar& b, int32_t height) {
    if (!a.line_) return 0;
    std::vector<int32_t> widths;
    for (const TarvicChar& c : a.line_->chars_) {
        // The pair is left out by address, so a and b must be the line's own elements and not
        // copies. Characters without a reading are passed over before their code is looked at.
        if (&c == &a || &c == &b || c.value_ < 0 || !qzx::unicode::isLetter(charCode(c.value_))) continue;
        // For a height of 20 this keeps letters of 16 to 24 rows, so that capitals and tall
        // letters do not widen the median.
        if (5 * std::abs(c.box_.height - height) > height) continue;
        widths.push_back(c.box_.width);
    }
    return widths.size() < 3 ? 0 : upperMedian(std::move(widths));
}

}  // namespace

bool SplitCapitalJoinRule::matches(const TarvicChar& a, const TarvicChar& b, const TarvicImageSet&,
                              const TarvicEngineOptions&) const {
    const char16_t left = charCode(a.value_), right = charCode(b.value_);
    const bool leftStem = left == 'l' || left == 'I' || left == '1' || left == 't' || left == '(';
    const bool rightStem = right == 'l' || right == 'I' || right == '1' || right == 'J' || right == ')';
    // A W's first stroke apart from the V the rest makes.
    bool halves = right == 'V' && (leftStem || left == 'v' || left == 'V' || left == '$');
    const PairGeometry g(a.box_, b.box_);
    // A small w's halves, a small d's bowl and stem: narrower together than
    // two letters.
    const bool smallW = right == 'v' && (left == 'v' || left == '$');
    const bool smallD = left == 'c' && (right == 'l' || right == 'I' || right == '1' || right == '!');
    if (smallW || smallD) {
        // Measured against letters as high as the w, or as the d's bowl.
        const int32_t letter = smallLetterWidth(a, b, smallW ? std::max(a.box_.height, b.box_.height) : a.box_.height);
        const int32_t span = std::max(a.box_.br().x, b.box_.br().x) - std::min(a.box_.x, b.box_.x);
        const float most = smallW ? kSmallWHalvesWidth : kSmallDHalvesWidth;
        // With a median width of 10, two v's may span 16 columns and a c with its stem 12. A
        // median of 0, from too few letters to compare, refuses the pair.
        halves = letter > 0 && float(span) <= most * float(letter);
    }
    // The d's bowl stands within its stem's rows, a row either way.
    const bool beside = smallD ? a.box_.y + 1 >= b.box_.y && bottomOf(a.box_) <= bottomOf(b.box_) + 1
                               : standSideBySide(a.box_, b.box_);
    // Halves may overlap by up to kWHalvesOverlap columns, two stems not at all. The gap is
    // limited by the taller piece: 9 columns for 30 rows.
    return ((leftStem && rightStem) || halves) && a.box_.x <= b.box_.x && beside &&
           g.gx() >= (halves ? -kWHalvesOverlap : 0) &&
           ratio(g.gx(), std::max(a.box_.height, b.box_.height)) <= kSplitCapitalGapShare;
}
bool SplitCapitalJoinRule::accepts(const TarvicChar& a, const TarvicChar& b, const TarvicChar& m) const {
    const char16_t left = charCode(a.value_);
    // The pieces decide which letter may come out, so each of these cases returns at once: a V on
    // the right can give nothing but a W, and a c on the left nothing but a d.
    if (b.value_ == 'V') return m.value_ == 'W' && m.certain_ && m.score_ >= kSplitCapitalScore;
    if (b.value_ == 'v') return m.value_ == 'w' && m.certain_ && m.score_ >= kSplitCapitalScore;
    if (left == 'c') return m.value_ == 'd' && m.certain_ && m.score_ >= kSplitCapitalScore;
    // A D's stem and bowl, an H's stems whose thin bar was lost.
    const bool fromStem = (m.value_ == 'D' || m.value_ == 'H') && left != 't' && left != '(';
    return (m.value_ == 'U' || fromStem) && m.certain_ && m.score_ >= kSplitCapitalScore;
}

bool StackedPairJoinRule::matches(const TarvicChar& a, const TarvicChar& b, const TarvicImageSet&,
                                  const TarvicEngineOptions&) const {
    const PairGeometry g(a.box_, b.box_);
    // A piece scored exactly 1.0 is left alone. No codes are tested here, so the geometry has to
    // be narrow: the gap is at most half the taller piece and at most 10 rows, which gives 6 rows
    // for a height of 12 and 10 for a height of 30.
    return a.box_.y <= b.box_.y && a.score_ != 1.0f && b.score_ != 1.0f && isLone(a) && isLone(b) &&
           !g.intersect() && ratio(std::max(g.ox, 0), std::min(a.box_.width, b.box_.width)) >= 0.25f &&
           ratio(b.box_.width, a.box_.width) >= 0.25f &&
           float(std::max(g.gy(), 0)) <= std::min(0.5f * float(std::max(a.box_.height, b.box_.height)), 10.0f);
}
bool StackedPairJoinRule::accepts(const TarvicChar& a, const TarvicChar& b, const TarvicChar& m) const {
    // Any one of three reasons is enough: a score above both pieces, certainty that at least one
    // piece lacked, or a result listed for this pair.
    if (m.score_ > a.score_ && m.score_ > b.score_) return true;
    if (m.certain_ && (!a.certain_ || !b.certain_)) return true;
    return listedResult(merger_.stackedJoins_, a, b, m);
}

bool SideBySidePairJoinRule::matches(const TarvicChar& a, const TarvicChar& b, const TarvicImageSet&,
                                     const TarvicEngineOptions&) const {
    const PairGeometry g(a.box_, b.box_);
    return a.box_.x <= b.box_.x && isLone(a) && isLone(b) && !g.intersect() && g.gx() <= 3 &&
           ratio(std::max(g.oy, 0), std::min(a.box_.height, b.box_.height)) >= 0.85f &&
           merger_.sideBySideJoins_.count(sequenceOf(a, b)) > 0;
}
bool SideBySidePairJoinRule::accepts(const TarvicChar& a, const TarvicChar& b, const TarvicChar& m) const {
    return m.score_ >= a.score_ && m.score_ >= b.score_ && listedResult(merger_.sideBySideJoins_, a, b, m);
}

bool OverlapJoinRule::matches(const TarvicChar& a, const TarvicChar& b, const TarvicImageSet&,
                              const TarvicEngineOptions&) const {
    // The smaller box must come as a, so the caller's order decides; equal areas fit either way.
    // Boxes that only touch do not count as overlapping.
    return int64_t(a.box_.width) * a.box_.height <= int64_t(b.box_.width) * b.box_.height && isLone(a) &&
           isLone(b) && PairGeometry(a.box_, b.box_).intersect();
}
bool OverlapJoinRule::accepts(const TarvicChar& a, const TarvicChar& b, const TarvicChar& m) const {
    // Overlap alone says little about the codes, so the merged glyph must read strictly better
    // than both pieces.
    return m.score_ > a.score_ && m.score_ > b.score_;
}

bool InequalityJoinRule::matches(const TarvicChar& a, const TarvicChar& b, const TarvicImageSet&,
                                 const TarvicEngineOptions&) const {
    const PairGeometry g(a.box_, b.box_);
    if (a.value_ != '<' && a.value_ != '>') return false;
    // The second piece may be misread when it runs into the sign, so any code is accepted if the
    // boxes intersect; apart from the sign it must be a dash. The bar may lie above or below, at
    // most the sign's height away.
    if (!isDash(b) && !g.intersect()) return false;
    return ratio(a.box_.width, b.box_.width) >= 0.75f &&
           ratio(std::max(g.ox, 0), std::min(a.box_.width, b.box_.width)) >= 0.85f &&
           std::max(g.gy(), 0) <= a.box_.height;
}
bool InequalityJoinRule::accepts(const TarvicChar&, const TarvicChar&, const TarvicChar& m) const {
    // Less-than and greater-than with a level bar, then the same two with a slanted one.
    return m.value_ == 0x2264 || m.value_ == 0x2265 || m.value_ == 0x2A7D || m.value_ == 0x2A7E;
}

bool DashJoinRule::matches(const TarvicChar& a, const TarvicChar& b, const TarvicImageSet&,
                           const TarvicEngineOptions&) const {
    const PairGeometry g(a.box_, b.box_);
    // The shared rows are measured against the thicker dash, so a thin one beside a thick one
    // fails. The gap may be 5 columns for a dash 100 wide, but at 15 wide the limit is 0.75 and
    // the two must touch or overlap, by 2 columns at most.
    return isDash(a) && isDash(b) && a.box_.x <= b.box_.x &&
           ratio(std::max(g.oy, 0), std::max(a.box_.height, b.box_.height)) >= 0.5f && g.ox <= 2 &&
           float(std::max(g.gx(), 0)) <= 0.05f * float(std::max(a.box_.width, b.box_.width));
}
bool DashJoinRule::accepts(const TarvicChar& a, const TarvicChar& b, const TarvicChar& m) const {
    // The longer dash must score at least the mean of its pieces: 0.9 and 0.7 ask for about 0.8.
    return isDash(m) && m.score_ >= (a.score_ + b.score_) * 0.5f;
}

}  // namespace ocr
