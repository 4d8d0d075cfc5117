#include "ocr/tarvic/postprocessing/StemFlagRule.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <vector>

#include "core/runtime/Unicode.h"

namespace ocr {

std::optional<StemFlags> measureStemFlags(const TarvicChar& c) {
    if (!c.shape_ || c.box_.height < kStemMinRows) return std::nullopt;
    const int32_t h = c.box_.height;
    // A row without ink keeps first above last, which the later loops test to skip it. Several
    // runs in one row merge into one extent, gaps included.
    std::vector<int32_t> first(size_t(h), std::numeric_limits<int32_t>::max());
    std::vector<int32_t> last(size_t(h), std::numeric_limits<int32_t>::min());
    for (const TarvicRun& run : c.shape_->runs_) {
        const int32_t r = run.row - c.box_.y;
        // Rows index the vectors from the top of the box, so a run outside it must be dropped.
        if (r < 0 || r >= h) continue;
        first[size_t(r)] = std::min(first[size_t(r)], run.first);
        last[size_t(r)] = std::max(last[size_t(r)], run.last);
    }
    std::vector<int32_t> lefts, rights;
    // Both bounds truncate: a box 23 rows high takes its stem from rows 9 to 15, and its top and
    // foot are 6 rows each.
    for (int32_t r = int32_t(kStemRowsFrom * float(h)); r < int32_t(kStemRowsTo * float(h)); ++r) {
        if (first[size_t(r)] > last[size_t(r)]) continue;
        lefts.push_back(first[size_t(r)]);
        rights.push_back(last[size_t(r)]);
    }
    // Past this check at least one row holds ink, which the search for the lowest row below relies
    // on.
    if (lefts.empty()) return std::nullopt;
    const int32_t left = upperMedian(std::move(lefts)), right = upperMedian(std::move(rights));
    StemFlags flags;
    flags.stemWidth = right - left + 1;
    for (int32_t r = 0; r < int32_t(kStemTopRows * float(h)); ++r) {
        if (first[size_t(r)] > last[size_t(r)]) continue;
        flags.topLeft = std::max(flags.topLeft, left - first[size_t(r)]);
        flags.topRight = std::max(flags.topRight, last[size_t(r)] - right);
    }
    const int32_t footFrom = c.box_.y + h - int32_t(kStemTopRows * float(h));
    // Marks rows rather than counting runs, so two runs in one row count once.
    std::vector<bool> hooked(size_t(h), false);
    for (const TarvicRun& run : c.shape_->runs_) {
        if (run.row < footFrom || run.row >= c.box_.y + h || run.last < left || run.first > right) continue;
        flags.footRight = std::max(flags.footRight, run.last - right);
        if (left - run.first >= kFootMinReach) hooked[size_t(run.row - c.box_.y)] = true;
    }
    flags.footLeftRows = int32_t(std::count(hooked.begin(), hooked.end(), true));
    int32_t lowest = h - 1;
    while (lowest > 0 && first[size_t(lowest)] > last[size_t(lowest)]) --lowest;
    // These two reaches come from the row's whole extent, so they may be negative and include ink
    // apart from the stem, unlike the foot's.
    flags.bottomLeft = left - first[size_t(lowest)];
    flags.bottomRight = last[size_t(lowest)] - right;
    return flags;
}

// With a stem 4 wide, reaches of 3 left and 1 right pass: the flag is 2, half the stem, and 4 * 1
// does not exceed 4. Reaches of 4 and 2 fail on the right side.
bool isFlagged(const StemFlags& f) {
    const int32_t flag = f.topLeft - f.topRight;
    return flag >= kFlagMinReach && float(flag) >= kFlagShare * float(f.stemWidth) &&
           kFlagMaxRightShare * f.topRight <= f.stemWidth;
}

namespace {

/// The character next to `c` in its line on one side; null at the line's end.
const TarvicChar* besideOf(const TarvicChar& c, bool forward) {
    // The caller must have checked that the character has a line.
    const TarvicLine& line = *c.line_;
    auto at = placeInLine(c);
    if (at == line.chars_.end()) return nullptr;
    if (forward) return ++at == line.chars_.end() ? nullptr : &*at;
    return at == line.chars_.begin() ? nullptr : &*std::prev(at);
}

}  // namespace

bool readFlaggedIAsOne(TarvicChar& c) {
    if (charCode(c.value_) != u'I' || !c.line_) return false;
    bool serial = false;
    for (const bool forward : {false, true}) {
        const TarvicChar* other = besideOf(c, forward);
        if (!other) continue;
        const char16_t o = charCode(other->value_);
        // One lower-case neighbour rejects at once, whatever stands on the other side; a space
        // neither rejects nor counts as serial.
        if (qzx::unicode::isLower(o)) return false;
        serial = serial || qzx::unicode::isUpper(o) || qzx::unicode::isDigit(o);
    }
    if (!serial) return false;
    const std::optional<StemFlags> flags = measureStemFlags(c);
    if (!flags) return false;
    if (!isFlagged(*flags)) return false;
    const TarvicCandidate* best = bestCandidateOf(c, u'1');
    if (!best || c.score_ - best->score > kStemFlagScore) return false;
    takeCandidate(c, *best);
    return true;
}

bool readFlaggedLAsOne(TarvicChar& c, int32_t top, const StemHeights& line) {
    if (charCode(c.value_) != u'l' || !c.line_) return false;
    const TarvicChar* before = besideOf(c, false);
    const TarvicChar* after = besideOf(c, true);
    if (before && !isOcrWhitespace(charCode(before->value_))) return false;
    if (!after || !qzx::unicode::isLetter(charCode(after->value_))) return false;
    if (line.digitHeight <= 0) return false;
    const std::optional<StemFlags> flags = measureStemFlags(c);
    if (!flags || !isFlagged(*flags)) return false;
    // Zero stands for undecided, also when the line has no ascender height to compare with.
    const char16_t height =
        line.ascenderHeight > 0 ? stemByHeight(top, StemHeights{line.digitHeight, line.ascenderHeight, 0}) : 0;
    if (height == u'l') return false;
    const bool longFlag = flags->topLeft - flags->topRight > flags->stemWidth;
    if (height == 0 && (top > line.digitHeight || !longFlag)) return false;
    const TarvicCandidate* best = bestCandidateOf(c, u'1');
    if (!best || c.score_ - best->score > kStemFlagScore) return false;
    takeCandidate(c, *best);
    return true;
}

bool isLevelWithNeighbours(const TarvicChar& c) {
    if (!c.line_) return false;
    const int32_t bottom = c.box_.y + c.box_.height;
    // A box 23 rows high allows 2 pixels, and one under 20 rows allows 1.
    const int32_t tolerance = std::max(1, int32_t(kLevelShare * float(c.box_.height)));
    bool any = false;
    for (const bool forward : {false, true}) {
        const TarvicChar* other = besideOf(c, forward);
        if (!other || isOcrWhitespace(charCode(other->value_))) continue;
        if (std::abs(other->box_.y + other->box_.height - bottom) > tolerance) return false;
        any = true;
    }
    // Without a neighbour other than a space there is nothing to be level with, so the answer is
    // false.
    return any;
}

bool readFootedJAsI(TarvicChar& c) {
    const char16_t code = charCode(c.value_);
    const bool stem = code == u'1' || code == u'I' || code == u'l';
    if (code != u'J' && !(stem && bestCandidateOf(c, u'J'))) return false;
    const std::optional<StemFlags> flags = measureStemFlags(c);
    if (!flags) return false;
    const bool serifFoot = flags->footRight >= kFootMinReach ||
                           (flags->footRight >= kLevelFootMinReach &&
                            (flags->footLeftRows < kHookMinRows || flags->bottomRight >= kLevelFootMinReach) &&
                            isLevelWithNeighbours(c));
    // Tested for stems only: a glyph read J needs the serif foot.
    const bool hookless = stem && flags->bottomLeft <= -kHooklessInset;
    if (!serifFoot && !hookless) return false;
    recodeAs(c, u'J', u'I');
    return true;
}

}  // namespace ocr
