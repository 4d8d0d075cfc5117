#include "ocr/tarvic/postprocessing/SpacerPostProcessor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "core/runtime/Unicode.h"

namespace ocr {

namespace {

using CharIt = std::list<TarvicChar>::iterator;

bool isSpaceChar(const TarvicChar& c) { return isOcrWhitespace(charCode(c.value_)); }

float slackOf(const std::map<OcrCharKey, float>& table, const TarvicChar& c) {
    const uint16_t code = charCode(c.value_);
    for (auto at = table.lower_bound(OcrCharKey{code, 0}); at != table.end() && at->first.code == code; ++at) {
        if (at->first.font == 255 || c.font_ == 255) return at->second;
        if (at->first.font == c.font_ && SpacerPostProcessor::isLineTypeface(c)) return at->second;
    }
    return 0.0f;
}

bool isLetter(const TarvicChar& c) {
    const int32_t v = c.value_;
    return (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z');
}

bool isAlnum(const TarvicChar& c) { return (c.value_ >= '0' && c.value_ <= '9') || isLetter(c); }

/// The typical width of the line's digits other than '1'; 0 without any.
int32_t typicalDigitWidth(const std::list<TarvicChar>& chars) {
    std::vector<int32_t> widths;
    for (const TarvicChar& c : chars) {
        if (c.value_ >= '0' && c.value_ <= '9' && c.value_ != '1') widths.push_back(c.box_.width);
    }
    return widths.empty() ? 0 : upperMedian(std::move(widths));
}

/// Twice the horizontal centre of a box (whole pixels).
int32_t doubleCentre(const TarvicChar& c) { return 2 * c.box_.x + c.box_.width; }

/// The outermost ink column of `c` on one side (its rightmost when
/// `rightmost`, else its leftmost) over the rows [top, bottom), ink outside
/// its box aside; nothing without ink there.
std::optional<int32_t> inkEdge(const TarvicChar& c, int32_t top, int32_t bottom, bool rightmost) {
    const int32_t boxLeft = c.box_.x, boxRight = c.box_.x + c.box_.width - 1;
    std::optional<int32_t> edge;
    for (const TarvicRun& run : c.shape_->runs_) {
        if (run.row < top || run.row >= bottom || run.first > boxRight || run.last < boxLeft) continue;
        const int32_t at = rightmost ? std::min(run.last, boxRight) : std::max(run.first, boxLeft);
        if (!edge || (rightmost ? at > *edge : at < *edge)) edge = at;
    }
    return edge;
}

}  // namespace

bool SpacerPostProcessor::hangsBelow(const TarvicChar& right, const TarvicChar& left, int32_t charHeight,
                                     float share) {
    const int32_t below = (right.box_.y + right.box_.height) - (left.box_.y + left.box_.height);
    return float(below) >= share * float(charHeight);
}

bool SpacerPostProcessor::hasBareFoot(const TarvicChar& c) {
    // Under three columns the arm's test cannot tell a stem from an L: a
    // stem's last column is the box's last one, within a column of it.
    if (!c.shape_ || c.box_.width < kMinFootedWidth || c.box_.height <= 0) return false;
    const int32_t left = c.box_.x, right = c.box_.x + c.box_.width - 1, bottom = c.box_.y + c.box_.height;
    const int32_t footTop = bottom - std::max(1, int32_t(kFootRowsShare * float(c.box_.height)));
    const float armEnd = float(left) + (1.0f - kEmptyArmShare) * float(c.box_.width);
    bool footReaches = false, inkAbove = false;
    for (const TarvicRun& run : c.shape_->runs_) {
        if (run.row < c.box_.y || run.row >= bottom || run.first > right || run.last < left) continue;
        const int32_t last = std::min(run.last, right);
        if (run.row >= footTop) {
            footReaches = footReaches || last >= right - 1;
        } else {
            if (float(last) > armEnd) return false;
            inkAbove = true;
        }
    }
    return footReaches && inkAbove;
}

int32_t SpacerPostProcessor::typicalPitch(const std::list<TarvicChar>& chars) {
    std::vector<int32_t> steps;
    for (auto l = chars.begin(), r = std::next(l); l != chars.end() && r != chars.end(); l = r, r = std::next(r)) {
        if (!isSpaceChar(*l) && !isSpaceChar(*r)) steps.push_back((doubleCentre(*r) - doubleCentre(*l)) / 2);
    }
    return steps.size() < 2 ? 0 : upperMedian(std::move(steps));
}

int32_t SpacerPostProcessor::typicalDigitPitch(const std::list<TarvicChar>& chars) {
    const auto isDigit = [](const TarvicChar& c) { return c.value_ >= '0' && c.value_ <= '9'; };
    std::vector<int32_t> steps;
    for (auto l = chars.begin(), r = std::next(l); l != chars.end() && r != chars.end(); l = r, r = std::next(r)) {
        if (isDigit(*l) && isDigit(*r)) steps.push_back(doubleCentre(*r) - doubleCentre(*l));
    }
    return steps.size() < kDigitPitchPairs ? 0 : upperMedian(std::move(steps));
}

bool SpacerPostProcessor::readsAsDigit(const TarvicChar& c) {
    const int32_t v = c.value_;
    if (v >= '0' && v <= '9') return true;
    if (v != 'I' && v != 'l' && v != '|') return false;
    const TarvicCandidate* one = bestCandidateOf(c, u'1');
    return one && c.score_ - one->score <= kDigitStemScore;
}

int32_t SpacerPostProcessor::fixedPitch(const std::list<TarvicChar>& chars) {
    const int32_t pitch = typicalPitch(chars);
    if (pitch <= 0) return 0;
    // Glyphs a proportional face sets in a narrow cell; '1' is left out, as
    // digits share one width in most faces, and 'I', which serifs widen.
    const auto narrow = [](const TarvicChar& c) {
        const int32_t v = c.value_;
        return v == '.' || v == ',' || v == ':' || v == ';' || v == '-' || v == '\'' || v == '!' || v == '|' ||
               v == 'i' || v == 'l' || v == 'j';
    };
    const float p = float(pitch);
    const float wholeCell = (2.0f - kNarrowCellTolerance * 2.0f) * p;  // an empty cell between
    int32_t pairs = 0, onPitch = 0, fixedCells = 0;
    for (auto l = chars.begin(), r = std::next(l); l != chars.end() && r != chars.end(); l = r, r = std::next(r)) {
        if (isSpaceChar(*l) || isSpaceChar(*r) || narrow(*l) || narrow(*r)) continue;
        const float step = float(doubleCentre(*r) - doubleCentre(*l)) / 2.0f;
        if (step >= wholeCell) continue;  // a word gap
        ++pairs;
        onPitch += std::abs(step - p) <= kFixedPitchTolerance * p;
    }
    // A narrow glyph between two others: their centres stand two pitches
    // apart in a monospace face, about one and a half in a proportional one.
    for (auto a = chars.begin(); a != chars.end(); ++a) {
        const auto n = std::next(a);
        if (n == chars.end() || std::next(n) == chars.end()) break;
        const auto b = std::next(n);
        if (!narrow(*n) || narrow(*a) || narrow(*b) || isSpaceChar(*a) || isSpaceChar(*b)) continue;
        const float span = float(doubleCentre(*b) - doubleCentre(*a)) / 2.0f;
        if (span > (2.0f + kNarrowCellTolerance * 2.0f) * p) continue;  // a word gap beside it
        if (span < wholeCell) return 0;
        // A full stop set against the glyph before it, off its cell's centre.
        const int32_t offCentre = 2 * doubleCentre(*n) - doubleCentre(*a) - doubleCentre(*b);  // 4 x the offset
        if (n->value_ == '.' && float(offCentre) < -4.0f * kSetStopShare * p) return 0;
        ++fixedCells;
    }
    const bool fixed = fixedCells > 0 && pairs >= kFixedPitchPairs && float(onPitch) >= kFixedPitchShare * float(pairs);
    return fixed ? pitch : 0;
}

SpacerPostProcessor::SpacerPostProcessor(TarvicModelStorage* storage)
    : PostProcessor(storage), casePostProcessor_(std::make_unique<CasePostProcessor>(storage)) {
    leftSlack_[{'.', 255}] = 0.5f;
    const std::pair<uint8_t, float> left1[] = {{3, 0.4f},  {4, 0.4f},  {64, 0.4f}, {31, 0.1f}, {71, 0.5f},
                                               {72, 0.5f}, {23, 0.5f}, {33, 0.5f}, {34, 0.5f}, {28, 0.5f},
                                               {29, 0.4f}, {1, 0.2f},  {16, 0.1f}, {18, 0.1f}, {17, 0.1f},
                                               {24, 0.2f}, {47, 0.2f}, {13, 0.4f}, {22, 0.3f}, {37, 0.3f},
                                               {56, 0.3f}, {42, 0.2f}};
    for (const auto& [font, slack] : left1) leftSlack_[{'1', font}] = slack;
    const std::tuple<char, uint8_t, float> right[] = {
        {'1', 74, 0.75f}, {'2', 74, 0.55f}, {'3', 74, 0.5f}, {'7', 74, 0.3f}, {'6', 15, 0.2f}, {'6', 16, 0.2f},
        {'6', 18, 0.2f},  {'6', 17, 0.2f},  {'4', 15, 0.2f}, {'4', 16, 0.2f}, {'4', 18, 0.2f}, {'4', 17, 0.2f},
        {'1', 3, 0.3f},   {'1', 4, 0.3f},   {'1', 33, 0.3f}, {'1', 34, 0.3f}, {'1', 64, 0.1f}};
    for (const auto& [code, font, slack] : right) rightSlack_[{uint16_t(code), font}] = slack;
}

bool SpacerPostProcessor::isLineTypeface(const TarvicChar& c) {
    if (!c.line_) return true;
    int32_t same = 0, all = 0;
    for (const TarvicChar& k : c.line_->chars_) {
        if (isSpaceChar(k)) continue;
        ++all;
        same += k.font_ == c.font_;
    }
    return float(same) >= kLineTypefaceShare * float(all);
}

int32_t SpacerPostProcessor::boxGap(const TarvicChar& a, const TarvicChar& b) {
    return std::max(0, std::max(a.box_.x, b.box_.x) - std::min(a.box_.x + a.box_.width, b.box_.x + b.box_.width));
}

int32_t SpacerPostProcessor::facingInkGap(const TarvicChar& left, const TarvicChar& right) {
    return facingInkGap(left, right, boxGap(left, right));
}

int32_t SpacerPostProcessor::facingInkGap(const TarvicChar& left, const TarvicChar& right, int32_t boxes) {
    if (!left.shape_ || !right.shape_) return boxes;
    const int32_t top = std::max(left.box_.y, right.box_.y);
    const int32_t bottom = std::min(left.box_.y + left.box_.height, right.box_.y + right.box_.height);
    // The rightmost ink of the left glyph and the leftmost of the right one.
    const std::optional<int32_t> leftEdge = inkEdge(left, top, bottom, true);
    const std::optional<int32_t> rightEdge = inkEdge(right, top, bottom, false);
    if (!leftEdge || !rightEdge) return boxes;
    return std::max(boxes, *rightEdge - *leftEdge - 1);
}

float SpacerPostProcessor::opticalGap(const TarvicChar& left, const TarvicChar& right, int32_t depth) {
    const int32_t boxes = boxGap(left, right);
    if (!left.shape_ || !right.shape_) return float(boxes);
    const int32_t top = std::max(left.box_.y, right.box_.y);
    const int32_t bottom = std::min(left.box_.y + left.box_.height, right.box_.y + right.box_.height);
    if (bottom <= top) return float(boxes);
    // Each row's empty columns between the two inks, no deeper than `depth`
    // beyond the boxes' gap (a row without ink on a side is that deep).
    int64_t sum = 0;
    bool leftInk = false, rightInk = false;
    for (int32_t row = top; row < bottom; ++row) {
        const std::optional<int32_t> leftEdge = inkEdge(left, row, row + 1, true);
        const std::optional<int32_t> rightEdge = inkEdge(right, row, row + 1, false);
        leftInk = leftInk || leftEdge;
        rightInk = rightInk || rightEdge;
        int32_t rowGap = boxes + depth;
        if (leftEdge && rightEdge) rowGap = std::min(rowGap, *rightEdge - *leftEdge - 1);
        sum += rowGap;
    }
    return leftInk && rightInk ? float(sum) / float(bottom - top) : float(boxes);
}

int32_t SpacerPostProcessor::gap(const TarvicChar& a, const TarvicChar& b, int32_t digitWidth,
                                 const std::unordered_set<const TarvicChar*>& pieces) const {
    return lessMargins(boxGap(a, b), a, b, digitWidth, pieces);
}

std::unordered_set<const TarvicChar*> SpacerPostProcessor::narrowPieces(const std::list<TarvicChar>& chars,
                                                                         int32_t digitWidth) {
    std::unordered_set<const TarvicChar*> pieces;
    if (digitWidth <= 0) return pieces;
    for (auto c = chars.begin(); c != chars.end(); ++c) {
        if (c->value_ != '1' || float(c->box_.width) >= kFootedOneShare * float(digitWidth)) continue;
        const bool touchesBefore = c != chars.begin() && !isSpaceChar(*std::prev(c)) &&
                                   boxGap(*std::prev(c), *c) <= kPieceGap;
        const auto next = std::next(c);
        const bool touchesAfter = next != chars.end() && !isSpaceChar(*next) && boxGap(*c, *next) <= kPieceGap;
        if (touchesBefore || touchesAfter) pieces.insert(&*c);
    }
    return pieces;
}

int32_t SpacerPostProcessor::lessMargins(int32_t raw, const TarvicChar& a, const TarvicChar& b, int32_t digitWidth,
                                         const std::unordered_set<const TarvicChar*>& pieces) const {
    // A '1' as wide as the other digits has a foot and no empty margin; a
    // narrower one stands in a digit-wide cell, so at least half of what it
    // lacks of the digit width is empty on either side. Another digit beside
    // a digit, at least as wide as the line's digits, fills its cell: a
    // typeface's margin (guessed from a blurred glyph, often wrongly: sans
    // serif IBAN digits taken for the monospace face, whose '4' has one)
    // does not apply.
    const auto isDigit = [](const TarvicChar& c) { return c.value_ >= '0' && c.value_ <= '9'; };
    const auto margin = [&](const std::map<OcrCharKey, float>& table, const TarvicChar& c, const TarvicChar& other) {
        const int32_t fromTable = int32_t(std::round(slackOf(table, c) * float(c.box_.width)));
        if (digitWidth <= 0 || !isDigit(c)) return fromTable;
        if (c.value_ != '1') return isDigit(other) && c.box_.width >= digitWidth ? 0 : fromTable;
        if (float(c.box_.width) >= kFootedOneShare * float(digitWidth)) return 0;
        if (pieces.count(&c)) return fromTable;
        if (const std::optional<int32_t> cell = oneCellMargin(c, &c == &a, digitWidth)) return *cell;
        return std::max(fromTable, (digitWidth - c.box_.width) / 2);
    };
    const int32_t g = raw - margin(leftSlack_, a, b) - margin(rightSlack_, b, a);
    return std::max(g, 0);
}

std::optional<int32_t> SpacerPostProcessor::oneCellMargin(const TarvicChar& one, bool rightSide, int32_t digitWidth) {
    if (!one.line_ || digitWidth <= one.box_.width) return std::nullopt;
    const std::list<TarvicChar>& chars = one.line_->chars_;
    const auto isOtherDigit = [](const TarvicChar& c) {
        return c.value_ >= '0' && c.value_ <= '9' && c.value_ != '1';
    };
    const auto isWideDigit = [&](const TarvicChar& c) { return isOtherDigit(c) && c.box_.width >= digitWidth; };
    auto at = chars.begin();
    while (at != chars.end() && &*at != &one) ++at;
    if (at == chars.end()) return std::nullopt;
    const auto before = at == chars.begin() ? chars.end() : std::prev(at), after = std::next(at);
    // A space already put beside the one leaves the glyph beyond it.
    const auto past = [&](std::list<TarvicChar>::const_iterator c, bool forward) {
        if (c == chars.end() || !isSpaceChar(*c)) return c;
        if (forward) return std::next(c);
        return c == chars.begin() ? chars.end() : std::prev(c);
    };
    // A one between a digit as wide as the line's digits, whose cell its
    // cell abuts, and a letter.
    const auto isNeighbour = [&](auto c) { return c != chars.end() && !isSpaceChar(*c); };
    const auto isAnchor = [&](auto c) { return isNeighbour(c) && isWideDigit(*c); };
    // Letters that are often a misread digit ("1O97") do not count.
    const auto isPlainLetter = [&](auto c) {
        return isNeighbour(c) && isLetter(*c) &&
               std::string_view("ODQoIlSsZzB").find(char(c->value_)) == std::string_view::npos;
    };
    std::list<TarvicChar>::const_iterator anchor;
    bool otherSide;
    if (isAnchor(after) && isPlainLetter(past(before, false))) {
        anchor = after;
        otherSide = !rightSide;
    } else if (isAnchor(before) && isPlainLetter(past(after, true))) {
        anchor = before;
        otherSide = rightSide;
    } else {
        return std::nullopt;
    }
    // The gap two digits leave between them: both their bearings.
    std::vector<int32_t> digitGaps;
    for (auto l = chars.begin(), r = std::next(l); l != chars.end() && r != chars.end(); l = r, r = std::next(r)) {
        if (isOtherDigit(*l) && isOtherDigit(*r)) digitGaps.push_back(boxGap(*l, *r));
    }
    if (digitGaps.empty()) return std::nullopt;
    const int32_t lacks = digitWidth - one.box_.width;
    const int32_t towardsAnchor =
        (anchor == after ? boxGap(one, *anchor) : boxGap(*anchor, one)) - upperMedian(digitGaps);
    // Measured, the margin only narrows on the letter's side and widens on
    // the digit's side from the half of what the one lacks.
    const int32_t half = lacks / 2;
    return otherSide ? std::clamp(lacks - towardsAnchor, 0, half) : std::clamp(towardsAnchor, half, lacks);
}

std::optional<int32_t> SpacerPostProcessor::estimateCharHeight(const TarvicChar& character,
                                                               const TarvicEngineOptions& options) const {
    if (!casePostProcessor_) return std::nullopt;
    const std::optional<BaselineEstimate> estimate = casePostProcessor_->estimateBaseline(character, options, false);
    if (!estimate) return std::nullopt;
    return estimate->charHeight;
}

void SpacerPostProcessor::processLine(TarvicLine& line, const TarvicEngineOptions& options) const {
    if (line.chars_.size() < 2) return;
    const int32_t digitWidth = typicalDigitWidth(line.chars_);
    std::unordered_set<const TarvicChar*> pieces = narrowPieces(line.chars_, digitWidth);
    // A one after a small letter that rises above the line's digits is a
    // serif l: it stands in no digit-wide cell ("Subtota1 42.90").
    if (casePostProcessor_ && digitWidth > 0 && options.documentType_ != kZoneDocumentType) {
        for (auto c = std::next(line.chars_.begin()); c != line.chars_.end(); ++c) {
            if (c->value_ != '1' || !qzx::unicode::isLower(uint32_t(std::prev(c)->value_))) continue;
            const std::optional<BaselineEstimate> estimate = casePostProcessor_->estimateBaseline(*c, options, true);
            if (!estimate) continue;
            const int32_t top = int32_t(heightAboveBaseline(c->box_, *estimate)) + c->box_.height;
            if (risesAboveReading(u'1', top, casePostProcessor_->stemHeights(*c, *estimate))) pieces.insert(&*c);
        }
    }
    // A zone line, and a line of a monospace face, is set at a fixed pitch:
    // a narrow glyph ('I', ',', ':') leaves wide box gaps to its neighbours
    // without any room for a character between them.
    const int32_t pitch =
        options.documentType_ == kZoneDocumentType ? typicalPitch(line.chars_) : fixedPitch(line.chars_);
    const int32_t digitPitch = typicalDigitPitch(line.chars_);
    std::vector<int32_t> wordGaps;  // the gaps where spaces went so far
    // Those under the column gap t: a tab or a column's gap says nothing of
    // the width of the line's word gaps.
    std::vector<int32_t> spaceGaps;
    for (CharIt l = line.chars_.begin(), r = std::next(l); r != line.chars_.end(); l = r, r = std::next(r)) {
        const std::optional<int32_t> height = estimateCharHeight(*l, options);
        const int32_t t = height ? int32_t(float(*height) * 1.5f)
                                 : 2 * std::max({l->box_.width, l->box_.height, r->box_.width, r->box_.height});
        const int32_t boxes = boxGap(*l, *r);
        const int32_t byBoxes = lessMargins(boxes, *l, *r, digitWidth, pieces);
        int32_t g = byBoxes;
        // A glyph hanging below its neighbour (a J's hook) may reach under
        // it: half the ink gap of their shared rows beyond the boxes' counts,
        // all of it where it hangs a descender's depth clear of the glyph
        // before (kDeepHangShare).
        if (height && options.documentType_ != kZoneDocumentType && isAlnum(*l) && isAlnum(*r) &&
            hangsBelow(*r, *l, *height)) {
            const int32_t beyond = facingInkGap(*l, *r, boxes) - boxes;
            g += boxes > kTuckedBoxGap && hangsBelow(*r, *l, *height, kDeepHangShare) ? beyond : beyond / 2;
        }
        bool insert = g >= t;
        if (!insert && r->value_ != ',' && r->value_ != '.') {
            // The window of neighbouring pairs around (l, r), without (l, r).
            CharIt first = l, last = r;
            std::vector<int32_t> around;
            const auto n = [&] { return int32_t(around.size()); };
            const auto growLeft = [&](int32_t limit, int32_t maxSteps) {
                for (int32_t steps = 0; steps < maxSteps && n() < limit; ++steps) {
                    if (first == line.chars_.begin()) return;
                    const CharIt p = std::prev(first);
                    if (isSpaceChar(*p)) return;
                    const int32_t pg = gap(*p, *first, digitWidth, pieces);
                    if (pg >= t) return;
                    around.push_back(pg);
                    first = p;
                }
            };
            growLeft(INT32_MAX, 5);
            while (n() < 11) {
                const CharIt s = std::next(last);
                if (s == line.chars_.end() || isSpaceChar(*s)) break;
                const int32_t sg = gap(*last, *s, digitWidth, pieces);
                if (sg >= t) break;
                around.push_back(sg);
                last = s;
            }
            growLeft(11, INT32_MAX);
            if (!around.empty()) {
                // The typical gap is the median of the gaps around (the upper
                // of the middle two for an even count): a mean takes in the
                // word gaps of a line of short words, which then hide each
                // other ("AB CD EF": letter gaps 4, word gaps 14, mean 8).
                const int32_t m = upperMedian(around);
                const float f = height ? 0.25f : 0.4f;
                const float size = height ? float(*height) : float(std::min(l->box_.width, r->box_.width));
                insert = g > 2 * m && g > int32_t(f * size);
                // A gap of exactly twice the typical one is a tie: the white
                // between the glyphs decides (opticalGap), as the type's
                // designer spaced them. A word gap of a tightly spaced face
                // ("Thankyou": the y's arm over the k's leg, box gap 10 beside
                // 5) has over twice the white of its neighbours; two straight
                // stems of a capital run (N-E of "MXNEE") have no more white
                // than their box gap, while their neighbours' slanted sides
                // leave more. A glyph hanging below (g widened above) and a
                // bare foot (addArmHiddenWordGaps) are measured by their own
                // rules.
                if (!insert && height && options.documentType_ != kZoneDocumentType && m > 0 && g == 2 * m &&
                    g == byBoxes && g > int32_t(f * size) && !hasBareFoot(*l))
                    insert = opticalTieIsWordGap(first, last, l, digitWidth, pieces, *height);
                // Letters that nearly touch (a photographed small face read
                // at twice its size) leave word gaps under the floor: "TOTAL
                // TQRXP" has L-T 6 at a height of 26 beside gaps of 0 to 3.
                // Punctuation keeps the floor (a hyphen's own margins), and so
                // does a gap not twice both its neighbouring gaps (a serif 'I'
                // between a '4' and an 'H').
                if (!insert && height && options.documentType_ != kZoneDocumentType &&
                    float(m) <= kTightLetterGapShare * size && isAlnum(*l) && isAlnum(*r)) {
                    // Measured on the ink of the rows both glyphs share: a J's
                    // hook below the baseline reaches left of its stem, under
                    // the foot of an 'L' before it ("TOTAL JFZGW": box gap 5,
                    // ink gap 8 at a height of 26). A hook that reaches
                    // the box of the glyph before it is tucked against it
                    // inside a word (kTuckedBoxGap): its box gap counts.
                    const int32_t gi = boxes > kTuckedBoxGap ? byBoxes + facingInkGap(*l, *r, boxes) - boxes : byBoxes;
                    if (gi > 2 * m && float(gi) > kTightWordGapShare * size) {
                        const CharIt next = std::next(r);
                        const bool startsWord = l == line.chars_.begin() || isSpaceChar(*std::prev(l));
                        const bool endsWord = next == line.chars_.end() || isSpaceChar(*next);
                        const bool widerThanBefore =
                            startsWord || gi >= 2 * gap(*std::prev(l), *l, digitWidth, pieces);
                        const bool widerThanAfter = endsWord || gi >= 2 * gap(*r, *next, digitWidth, pieces);
                        insert = widerThanBefore && widerThanAfter;
                        // Beside a word's first or last glyph only one
                        // neighbour is measured: like a small window, the gap
                        // must then also pass halfway to the line's word gaps
                        // (a serif "Black" after "Claudia": B-l 3 beside
                        // letter gaps of 0 to 1 and a word gap of 6, at a
                        // height of 14).
                        if (insert && (startsWord || endsWord) && !wordGaps.empty())
                            insert = gi > (m + upperMedian(wordGaps)) / 2;
                        if (insert) g = gi;
                    }
                }
                if (!insert && l->value_ == '.' && l != line.chars_.begin() && isLetter(*std::prev(l)) &&
                    ((r->value_ >= 'A' && r->value_ <= 'Z') || (r->value_ >= '0' && r->value_ <= '9')) &&
                    boxes >= kStopGapRatio * std::max(boxGap(*std::prev(l), *l), 1) &&
                    boxes >= 2 * m && boxes > int32_t(f * size)) {
                    insert = true;
                    g = boxes;
                }
                // Once the line has shown its word gaps, a gap must also
                // pass halfway from the typical gap around it to them (a
                // window of three pairs or more to those under t, by the
                // ink of the rows the pair shares where that stands wider:
                // a j's hook under an x, "fox jumps", or an f's arm over the
                // next word, "of public", narrow only the boxes' gap): a
                // window of one or two pairs is too small to tell a wide
                // letter gap from a word gap (the last word of "... PAID"
                // has only P-A, kerned to 0, and A-I, 3, beside I-D, 7, while
                // the line's word gaps are 13 and more), and a serif face
                // leaves a capital's round side and the serif of the stem
                // after it wider apart than its other letters ("Slow Blue
                // Glass" at 28 pixels: B-l 5 beside letter gaps of 1 to 3
                // and a word gap of 9, past twice the typical gap and the
                // floor of a quarter of the height, 19). On a wide window
                // the narrowest word gap so far counts: a receipt sets its
                // columns apart by two spaces or more ("10:42  Till 3").
                if (insert && n() < kFewPairs && !wordGaps.empty())
                    insert = g > (m + upperMedian(wordGaps)) / 2;
                else if (insert && !spaceGaps.empty())
                    insert = std::max(g, byBoxes + facingInkGap(*l, *r, boxes) - boxes) >
                             (m + *std::min_element(spaceGaps.begin(), spaceGaps.end())) / 2;
            }
        }
        if (!insert || !pitchesAllowSpace(line.chars_, l, r, pitch, digitPitch)) continue;
        wordGaps.push_back(g);
        if (g < t) spaceGaps.push_back(g);
        insertSpace(line, l, r);
    }
    if (options.documentType_ != kZoneDocumentType)
        addArmHiddenWordGaps(line, wordGaps, digitWidth, pieces, pitch, digitPitch);
}

bool SpacerPostProcessor::opticalTieIsWordGap(std::list<TarvicChar>::const_iterator first,
                                              std::list<TarvicChar>::const_iterator last,
                                              std::list<TarvicChar>::const_iterator l, int32_t digitWidth,
                                              const std::unordered_set<const TarvicChar*>& pieces,
                                              int32_t charHeight) const {
    const int32_t depth = std::max(1, int32_t(kOpticalDepthShare * float(charHeight)));
    // The white of a pair less the empty margins its box gap loses (gap).
    const auto white = [&](const TarvicChar& a, const TarvicChar& b) {
        return opticalGap(a, b, depth) - float(boxGap(a, b) - gap(a, b, digitWidth, pieces));
    };
    // A mark's pair shares only the mark's few rows: letters and digits only.
    const auto r = std::next(l);
    if (!isAlnum(*l) || !isAlnum(*r)) return false;
    std::vector<float> around;
    for (auto a = first, b = std::next(a); a != last; a = b, b = std::next(b)) {
        if (a != l && isAlnum(*a) && isAlnum(*b)) around.push_back(white(*a, *b));
    }
    if (around.size() < size_t(kFewPairs)) return false;
    std::sort(around.begin(), around.end());
    const float typical = around[around.size() / 2];
    return white(*l, *r) > 2.0f * typical;
}

bool SpacerPostProcessor::pitchesAllowSpace(const std::list<TarvicChar>& chars, std::list<TarvicChar>::const_iterator l,
                                            std::list<TarvicChar>::const_iterator r, int32_t pitch,
                                            int32_t digitPitch) {
    const float span = float(doubleCentre(*r) - doubleCentre(*l));
    if (pitch > 0 && span < 2.0f * kZoneSpacePitches * float(pitch)) return false;
    if (digitPitch > 0 && readsAsDigit(*l) && readsAsDigit(*r) && span <= kDigitSpacePitches * float(digitPitch))
        return false;
    return !(digitPitch > 0 && (l->value_ == ',' || l->value_ == '.') && l != chars.begin() &&
             readsAsDigit(*std::prev(l)) && readsAsDigit(*r) &&
             float(doubleCentre(*r) - doubleCentre(*std::prev(l))) <= kMarkSpacePitches * float(digitPitch));
}

void SpacerPostProcessor::insertSpace(TarvicLine& line, std::list<TarvicChar>::iterator l,
                                      std::list<TarvicChar>::iterator r) {
    TarvicChar space;
    space.line_ = &line;
    space.box_ = cv::Rect(l->box_.x + l->box_.width, l->box_.y, std::max(0, r->box_.x - (l->box_.x + l->box_.width)),
                          l->box_.height);
    space.shape_ = TarvicShapeRef(new TarvicShape());
    space.value_ = ' ';
    space.font_ = 0;
    space.score_ = 1.0f;
    space.certain_ = true;
    line.chars_.insert(r, std::move(space));
}

void SpacerPostProcessor::addArmHiddenWordGaps(TarvicLine& line, const std::vector<int32_t>& wordGaps,
                                               int32_t digitWidth, const std::unordered_set<const TarvicChar*>& pieces,
                                               int32_t pitch, int32_t digitPitch) const {
    if (wordGaps.size() < kArmHiddenWordGaps) return;
    const int32_t narrowest = *std::min_element(wordGaps.begin(), wordGaps.end());
    std::list<TarvicChar>& chars = line.chars_;
    for (CharIt l = chars.begin(), r = std::next(l); r != chars.end(); l = r, r = std::next(r)) {
        if (l == chars.begin() || std::next(r) == chars.end() || !isAlnum(*l) || !isAlnum(*r) || !hasBareFoot(*l))
            continue;
        const CharIt before = std::prev(l), after = std::next(r);
        if (isSpaceChar(*before) || isSpaceChar(*after)) continue;
        const int32_t g = gap(*l, *r, digitWidth, pieces);
        const int32_t around =
            std::max(gap(*before, *l, digitWidth, pieces), gap(*r, *after, digitWidth, pieces));
        if (g < 2 * around || float(g) < kArmHiddenGapShare * float(narrowest)) continue;
        if (g < 1 || !pitchesAllowSpace(chars, l, r, pitch, digitPitch)) continue;
        insertSpace(line, l, r);
    }
}

void SpacerPostProcessor::joinAddressSpace(std::list<TarvicChar>& chars) {
    for (CharIt at = chars.begin(); at != chars.end(); ++at) {
        if (charCode(at->value_) != '@' || at == chars.begin() || std::next(at) == chars.end()) continue;
        const CharIt before = std::prev(at), after = std::next(at);
        CharIt space = chars.end(), domain = chars.end();
        if (isSpaceChar(*before) && !isSpaceChar(*after) && isAlnum(*after) && before != chars.begin() &&
            isAlnum(*std::prev(before))) {
            space = before;
            domain = after;
        } else if (isSpaceChar(*after) && !isSpaceChar(*before) && isAlnum(*before) &&
                   std::next(after) != chars.end() && isAlnum(*std::next(after))) {
            space = after;
            domain = std::next(after);
        }
        if (space == chars.end()) continue;
        bool hasDomain = false;
        for (CharIt c = domain; c != chars.end() && !isSpaceChar(*c) && !hasDomain; ++c) {
            const CharIt n = std::next(c);
            hasDomain = charCode(c->value_) == '.' && n != chars.end() && isLetter(*n);
        }
        if (hasDomain) chars.erase(space);
    }
}

void SpacerPostProcessor::process(TarvicResult& result, const TarvicImageSet&, const TarvicEngineOptions& options,
                                  OcrEngineDelegate&) {
    stamp(kSpacerPostProcessor);
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            processLine(line, options);
            if (options.documentType_ != kZoneDocumentType) joinAddressSpace(line.chars_);
        }
    }
}

}  // namespace ocr
