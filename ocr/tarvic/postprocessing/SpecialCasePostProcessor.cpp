#include "ocr/tarvic/postprocessing/SpecialCasePostProcessor.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/runtime/Unicode.h"
#include "ocr/tarvic/postprocessing/BarredSlashRule.h"
#include "ocr/tarvic/postprocessing/BrokenMRule.h"
#include "ocr/tarvic/postprocessing/LeglessRRule.h"
#include "ocr/tarvic/postprocessing/OneStoreyARule.h"
#include "ocr/tarvic/postprocessing/OpenCRule.h"
#include "ocr/tarvic/postprocessing/ShortRRule.h"
#include "ocr/tarvic/postprocessing/TailedQRule.h"
#include "ocr/tarvic/postprocessing/StemFlagRule.h"

namespace ocr {

namespace {

bool fontsMatch(uint8_t a, uint8_t b) { return a == b || a == 255 || b == 255; }

bool isDigitCode(uint16_t code) { return code >= '0' && code <= '9'; }

/// The first character on one side of `at` that is not a full stop or comma
/// (nor white space with `acrossSpaces`, nor a colon or slash with
/// `acrossTimeMarks`); null at the line's end.
const TarvicChar* neighbour(const TarvicLine& line, std::list<TarvicChar>::const_iterator at, bool forward,
                            bool acrossSpaces = false, bool acrossTimeMarks = false) {
    while (true) {
        if (forward) {
            if (++at == line.chars_.end()) return nullptr;
        } else {
            if (at == line.chars_.begin()) return nullptr;
            --at;
        }
        const uint16_t code = charCode(at->value_);
        if (acrossTimeMarks && (code == ':' || code == '/')) continue;
        if (code != '.' && code != ',' && !(acrossSpaces && isOcrWhitespace(code))) return &*at;
    }
}

/// The character's two neighbours in its line (see neighbour); both null
/// outside a line.
std::pair<const TarvicChar*, const TarvicChar*> neighboursOf(const TarvicChar& c, bool acrossSpaces = false,
                                                             bool acrossTimeMarks = false) {
    if (!c.line_) return {nullptr, nullptr};
    const TarvicLine& line = *c.line_;
    const auto at = placeInLine(c);
    if (at == line.chars_.end()) return {nullptr, nullptr};
    return {neighbour(line, at, false, acrossSpaces, acrossTimeMarks),
            neighbour(line, at, true, acrossSpaces, acrossTimeMarks)};
}

bool isDigitChar(const TarvicChar* c) { return c && isDigitCode(charCode(c->value_)); }

/// How many of the character's two neighbours in its line (see neighbour)
/// are digits; 0 outside a line.
int digitNeighbours(const TarvicChar& c, bool acrossSpaces = false, bool acrossTimeMarks = false) {
    const auto [before, after] = neighboursOf(c, acrossSpaces, acrossTimeMarks);
    return int(isDigitChar(before)) + int(isDigitChar(after));
}

/// The two boxes stand at least kWordGapShare of `height` apart.
bool wordGapApart(const TarvicChar& a, const TarvicChar& b, int32_t height) {
    const int32_t gap = std::max(b.box_.x - (a.box_.x + a.box_.width), a.box_.x - (b.box_.x + b.box_.width));
    return float(gap) >= kWordGapShare * float(height);
}

/// The neighbour ends the character's word on that side: there is none, it
/// is neither a letter nor a digit, or a gap of at least kWordGapShare of
/// the character's height lies between them.
bool endsWord(const TarvicChar& c, const TarvicChar* other) {
    if (!other) return true;
    const uint16_t code = charCode(other->value_);
    if (!isDigitCode(code) && !qzx::unicode::isLetter(code)) return true;
    return wordGapApart(c, *other, c.box_.height);
}

/// A host name follows `c` in its line: a full stop with a letter right
/// after it, no gap of kWordGapShare of `c`'s height on the way.
bool hostFollows(const TarvicChar& c) {
    if (!c.line_) return false;
    const TarvicLine& line = *c.line_;
    auto at = placeInLine(c);
    if (at == line.chars_.end()) return false;
    const float wordGap = kWordGapShare * float(c.box_.height);
    for (auto next = std::next(at); next != line.chars_.end(); at = next, ++next) {
        if (float(next->box_.x - (at->box_.x + at->box_.width)) >= wordGap) return false;
        const auto after = std::next(next);
        if (charCode(next->value_) == '.' && after != line.chars_.end() &&
            qzx::unicode::isLetter(charCode(after->value_)))
            return true;
    }
    return false;
}

}  // namespace

bool SpecialCaseRule::apply(TarvicChar& c) const {
    if (charCode(c.value_) != from_.code || !fontsMatch(c.font_, from_.font)) return false;
    const TarvicCandidate* best = nullptr;
    for (const TarvicCandidate& candidate : c.candidates_) {
        if (charCode(candidate.value) != to_.code || !fontsMatch(candidate.font, to_.font)) continue;
        if (!best || candidate.score > best->score) best = &candidate;
    }
    if (!best || !accepts(c, *best)) return false;
    takeCandidate(c, *best);
    return true;
}

bool DotToDashRule::accepts(const TarvicChar& c, const TarvicCandidate& t) const {
    return c.score_ - t.score <= 0.1f && c.box_.height >= 4 && boxRatio(c.box_) > 1.4f;
}

bool readLiftedDotAsDash(TarvicChar& c, const BaselineEstimate& estimate) {
    if (charCode(c.value_) != '.' || estimate.charHeight <= 0) return false;
    if (!(float(heightAboveBaseline(c.box_, estimate)) > kLiftedDotShare * float(estimate.charHeight))) return false;
    const TarvicCandidate* best = bestCandidateOf(c, '-');
    if (best && c.score_ - best->score <= 0.1f) {
        takeCandidate(c, *best);
        return true;
    }
    const auto [before, after] = neighboursOf(c, false);
    const auto isO = [](const TarvicChar* k) { return k && charCode(k->value_) == u'O'; };
    const int digits = digitNeighbours(c);
    if (digits + int(isO(before)) + int(isO(after)) != 2 || digits == 0 || isSpeckAboveText(c, estimate) ||
        isTinyStop(c, estimate)) {
        return false;
    }
    if (best) {
        takeCandidate(c, *best);
    } else {
        recodeAs(c, u'.', u'-');
    }
    return true;
}

bool isSpeckAboveText(const TarvicChar& c, const BaselineEstimate& estimate) {
    if (charCode(c.value_) != '.' || estimate.charHeight <= 0) return false;
    return float(heightAboveBaseline(c.box_, estimate)) > kSpeckAboveTextShare * float(estimate.charHeight);
}

bool isFaintLeadingStop(const TarvicChar& c) {
    if (charCode(c.value_) != '.' || c.certain_ || !(c.score_ < kFaintStopScore) || !c.line_) return false;
    for (const TarvicChar& k : c.line_->chars_) {
        if (isOcrWhitespace(charCode(k.value_))) continue;
        return &k == &c;
    }
    return false;
}

bool isTinyStop(const TarvicChar& c, const BaselineEstimate& estimate) {
    const float most = kTinyStopShare * float(estimate.charHeight);
    return charCode(c.value_) == '.' && float(c.box_.width) <= most && float(c.box_.height) <= most;
}

namespace {

/// The digits on both sides of the mark (a ring read as the letter O beside a
/// digit counts as a zero), each closer than kWordGapShare of its height;
/// nulls otherwise.
std::pair<const TarvicChar*, const TarvicChar*> digitsOfMark(const TarvicChar& c) {
    const auto [before, after] = neighboursOf(c);
    // A ring read as the letter O beside a digit is a zero not yet read as
    // one ("20,98" read "2O,98"): its bottom stands on the baseline as well.
    const auto ringBy = [](const TarvicChar* ring, const TarvicChar* digit) {
        return ring && charCode(ring->value_) == u'O' && isDigitChar(digit);
    };
    if (!(isDigitChar(before) || ringBy(before, after)) || !(isDigitChar(after) || ringBy(after, before)))
        return {nullptr, nullptr};
    // The gaps are measured against the digits: the mark is much smaller.
    if (wordGapApart(c, *before, before->box_.height) || wordGapApart(c, *after, after->box_.height))
        return {nullptr, nullptr};
    return {before, after};
}

/// The ink of `box` on the grey page (paper at 255), over its columns and
/// `reach` more either side: its darkest row (each row measured at its
/// darkest pixel) and the rows next to it, up and down, darker than
/// kCommaGreyTailLevel of the contrast between the paper and that row,
/// past the box where they go on. Its edges lie between rows, where the
/// next row crosses the level; its width counts the columns darker than the
/// level in those rows. NaN edges when the box lies off the page.
struct GreyInk {
    float top = std::numeric_limits<float>::quiet_NaN();
    float bottom = std::numeric_limits<float>::quiet_NaN();
    int32_t width = 0;
};

GreyInk greyInk(const cv::Mat& page, const cv::Rect& box, int32_t reach) {
    const cv::Rect area = cv::Rect(box.x - reach, box.y, box.width + 2 * reach, box.height) &
                          cv::Rect(0, 0, page.cols, page.rows);
    if (area.empty()) return {};
    const auto rowAt = [&](int32_t y) {
        const uint8_t* p = page.ptr<uint8_t>(y) + area.x;
        return float(*std::min_element(p, p + area.width));
    };
    int32_t darkest = area.y;
    for (int32_t y = area.y + 1; y < area.y + area.height; ++y) {
        if (rowAt(y) < rowAt(darkest)) darkest = y;
    }
    const float level = 255.0f - kCommaGreyTailLevel * (255.0f - rowAt(darkest));
    // From the darkest row one way while the rows stay darker than the level:
    // the last such row and the edge beyond it.
    const auto walk = [&](int32_t step) {
        int32_t y = darkest;
        while (y + step >= 0 && y + step < page.rows && rowAt(y + step) < level) y += step;
        float edge = float(y);
        if (y + step >= 0 && y + step < page.rows) {
            const float value = rowAt(y), next = rowAt(y + step);
            if (next > value) edge += float(step) * (level - value) / (next - value);
        }
        return std::pair<int32_t, float>(y, edge);
    };
    const auto [first, top] = walk(-1);
    const auto [last, bottom] = walk(1);
    GreyInk ink{top, bottom, 0};
    for (int32_t x = area.x; x < area.x + area.width; ++x) {
        for (int32_t y = first; y <= last; ++y) {
            if (float(page.ptr<uint8_t>(y)[x]) < level) {
                ++ink.width;
                break;
            }
        }
    }
    return ink;
}

}  // namespace

bool hangsBelowDigits(const TarvicChar& c) {
    const auto [before, after] = digitsOfMark(c);
    if (!before) return false;
    const int32_t bottom = c.box_.y + c.box_.height;
    const auto hangsBelow = [&](const TarvicChar* digit) {
        return bottom - (digit->box_.y + digit->box_.height) >= kCommaTailDrop;
    };
    return hangsBelow(before) && hangsBelow(after);
}

bool hasGreyTailBelowDigits(const TarvicChar& c, const cv::Mat& page) {
    if (page.type() != CV_8UC1) return false;
    const auto [before, after] = digitsOfMark(c);
    if (!before) return false;
    const GreyInk mark = greyInk(page, c.box_, kCommaGreyTailReach);
    if (!(mark.bottom - mark.top >= float(mark.width) + kCommaGreyTallerBy)) return false;
    const int32_t bottom = c.box_.y + c.box_.height;
    const auto hangsBelow = [&](const TarvicChar* digit) {
        if (bottom - (digit->box_.y + digit->box_.height) < kCommaBoxTailDrop) return false;
        return mark.bottom - greyInk(page, digit->box_, 0).bottom >= kCommaGreyTailDrop;
    };
    return hangsBelow(before) && hangsBelow(after);
}

bool hasLeaningTail(const TarvicChar& c) {
    if (!c.shape_ || c.shape_->runs_.empty()) return false;
    int32_t top = c.shape_->runs_.front().row, bottom = top;
    for (const TarvicRun& run : c.shape_->runs_) {
        top = std::min(top, run.row);
        bottom = std::max(bottom, run.row);
    }
    if (bottom == top) return false;
    const auto edges = [&](int32_t row) {
        std::pair<int32_t, int32_t> span{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
        for (const TarvicRun& run : c.shape_->runs_) {
            if (run.row != row) continue;
            span.first = std::min(span.first, run.first);
            span.second = std::max(span.second, run.last);
        }
        return span;
    };
    const std::pair<int32_t, int32_t> upper = edges(top), lower = edges(bottom);
    const int32_t leftLean = upper.first - lower.first, rightLean = upper.second - lower.second;
    return leftLean >= 1 && rightLean >= 1 && leftLean + rightLean >= kCommaTailLean;
}

bool readLowMarkAsStop(TarvicChar& c, const BaselineEstimate& estimate) {
    const char16_t code = charCode(c.value_);
    if ((code != ',' && code != '-') || estimate.charHeight <= 0 || estimate.baselineStart == estimate.baselineEnd)
        return false;
    if (code == ',' && hangsBelowDigits(c)) return false;
    const float H = float(estimate.charHeight);
    const int64_t d = heightAboveBaseline(c.box_, estimate);
    if (code == ',' && d < 0 && hasLeaningTail(c)) return false;
    const float tallest = bestCandidateOf(c, u'.') ? kOfferedStopHeight : kCommaHeight;
    if (!isStopNotComma(d, c.box_.height, H, kStopOnBaseline, tallest)) return false;
    recodeAs(c, code, u'.');
    return true;
}

bool readLowApostropheAsComma(TarvicChar& c, const BaselineEstimate& estimate) {
    if (charCode(c.value_) != '\'' || estimate.charHeight <= 0 || estimate.baselineStart == estimate.baselineEnd)
        return false;
    const int64_t top = heightAboveBaseline(c.box_, estimate) + c.box_.height;
    if (!(float(top) < kLowApostropheShare * float(estimate.charHeight))) return false;
    takeOrRecodeAs(c, u',');
    return true;
}

bool readSpeckedMarkInNumber(TarvicChar& c) {
    const char16_t code = charCode(c.value_);
    const char16_t mark = code == u';' ? u',' : code == u'!' ? u'.' : code == u'\u00F7' || code == u'=' ? u'-' : 0;
    if (!mark) return false;
    const auto [before, after] = neighboursOf(c);
    if (!isDigitChar(before) || !isDigitChar(after) || endsWord(c, before) || endsWord(c, after)) return false;
    // Two dots of a colon read as a semicolon rest on the digits' baseline:
    // a comma's tail under a speck hangs below it.
    const int32_t bottom = c.box_.y + c.box_.height;
    const auto hangsBelow = [&](const TarvicChar* digit) {
        return bottom - (digit->box_.y + digit->box_.height) >= kCommaTailDrop;
    };
    if (code == u';' && !hangsBelow(before) && !hangsBelow(after)) {
        recodeAs(c, code, u':');
        return true;
    }
    recodeAs(c, code, mark);
    return true;
}

bool hasSpeckOverStop(const TarvicChar& c) {
    if (!c.shape_) return false;
    int64_t upper = 0, lower = 0;
    const int32_t middle = c.box_.y + c.box_.height / 2;
    for (const TarvicRun& run : c.shape_->runs_) (run.row < middle ? upper : lower) += run.last - run.first + 1;
    return lower > 0 && float(upper) < kSpeckOverStopInk * float(lower);
}

bool readSpeckedStopInWord(TarvicChar& c) {
    const char16_t code = charCode(c.value_);
    if (code != u':' || !hasSpeckOverStop(c)) return false;
    const auto [before, after] = neighboursOf(c);
    const auto letterInWord = [&](const TarvicChar* other) {
        return other && qzx::unicode::isLetter(charCode(other->value_)) && !endsWord(c, other);
    };
    if (!letterInWord(before) || !letterInWord(after)) return false;
    recodeAs(c, code, u'.');
    return true;
}

bool readStarInNumber(TarvicChar& c, const BaselineEstimate* estimate) {
    if (charCode(c.value_) != u'*') return false;
    const auto [before, after] = neighboursOf(c);
    if (!isDigitChar(before) || !isDigitChar(after)) return false;
    // The gaps are measured against the digits: the mark is much lower.
    const auto apart = [&](const TarvicChar& digit) { return wordGapApart(c, digit, digit.box_.height); };
    if (apart(*before) || apart(*after)) return false;
    const TarvicCandidate* mark = nullptr;
    for (const char16_t code : {u'.', u','}) {
        const TarvicCandidate* best = bestCandidateOf(c, code);
        if (best && (!mark || best->score > mark->score)) mark = best;
    }
    char16_t to = u'-';
    if (mark && c.score_ - mark->score <= kStarMarkScore) {
        to = charCode(mark->value);
        if (estimate && estimate->charHeight > 0) {
            const bool stop = isStopNotComma(heightAboveBaseline(c.box_, *estimate), c.box_.height,
                                             float(estimate->charHeight));
            to = stop ? u'.' : u',';
        }
    }
    takeOrRecodeAs(c, to);
    return true;
}

bool readStemMarkInWord(TarvicChar& c) {
    const char16_t code = charCode(c.value_);
    if (code != u'(' && code != u')' && code != u'/' && code != u'!') return false;
    const auto [before, after] = neighboursOf(c);
    const auto letterInWord = [&](const TarvicChar* other) {
        return other && qzx::unicode::isLetter(charCode(other->value_)) && !endsWord(c, other);
    };
    if (!letterInWord(before) || !letterInWord(after)) return false;
    const TarvicCandidate* stem = nullptr;
    for (const char16_t code : {u'1', u'I', u'l'}) {
        const TarvicCandidate* best = bestCandidateOf(c, code);
        if (best && (!stem || best->score > stem->score)) stem = best;
    }
    if (!stem || c.score_ - stem->score > kMarkToStemScore) return false;
    takeCandidate(c, *stem);
    if (charCode(c.value_) != u'1') return true;
    const bool capitals =
        qzx::unicode::isUpper(charCode(before->value_)) && qzx::unicode::isUpper(charCode(after->value_));
    recodeAs(c, u'1', capitals ? u'I' : u'l');
    return true;
}

bool isLiftedComma(const TarvicChar& c, const BaselineEstimate& estimate) {
    if (charCode(c.value_) != ',' || estimate.charHeight <= 0) return false;
    return float(heightAboveBaseline(c.box_, estimate)) > kLiftedCommaShare * float(estimate.charHeight);
}

bool CommaToDotRule::accepts(const TarvicChar& c, const TarvicCandidate& t) const {
    return c.score_ - t.score <= 0.1f && boxRatio(c.box_) > 0.8f;
}

bool DotToCommaRule::accepts(const TarvicChar& c, const TarvicCandidate& t) const {
    return c.score_ - t.score <= 0.03f && boxRatio(c.box_) < 0.8f;
}

bool LetterOToZeroRule::accepts(const TarvicChar& c, const TarvicCandidate& t) const {
    // The groups of a time or a date stand by a ring across their colon or
    // slash as across a full stop ("13:OO", "22/Ol/2002").
    const int digits = digitNeighbours(c, false, true);
    if (c.score_ - t.score > kLetterOToZeroScore) return false;
    if (digits == 2) return true;
    // A word of letters ending in zeros before a number ("DEOO 1502"): the
    // digit a space away stands by it, a narrower width deciding.
    const bool acrossSpace = digits == 0;
    if (acrossSpace && digitNeighbours(c, true) == 0) return false;
    const TarvicLine& line = *c.line_;
    std::vector<int32_t> widths;
    for (const TarvicChar& other : line.chars_) {
        const uint16_t code = charCode(other.value_);
        if (code >= '2' && code <= '9') widths.push_back(other.box_.width);
    }
    if (widths.size() < 2) return false;
    const bool narrowRing = float(c.box_.width) <= kZeroRingAspect * float(c.box_.height);
    const float widest = acrossSpace && !narrowRing ? kLetterOToZeroAcrossSpaceWidth : kLetterOToZeroWidth;
    return float(c.box_.width) <= widest * float(upperMedian(std::move(widths)));
}

namespace {

/// `c` is a hyphen with two digits right before it in its line: the end of
/// a date's group ("2051-01-"), not a number of one digit as in "Type 2-II".
bool hyphenAfterDigits(const TarvicChar* c) {
    if (!c || charCode(c->value_) != '-' || !c->line_) return false;
    auto at = placeInLine(*c);
    for (int digits = 0; digits < 2; ++digits) {
        if (at == c->line_->chars_.end() || at == c->line_->chars_.begin()) return false;
        if (!isDigitChar(&*--at)) return false;
    }
    return true;
}

/// A digit on both sides of `c`, or on one side with its word ending on the
/// other.
bool digitBesideWordEnd(const TarvicChar& c, const TarvicChar* before, const TarvicChar* after) {
    if (isDigitChar(before) && isDigitChar(after)) return true;
    return (isDigitChar(before) && endsWord(c, after)) || (isDigitChar(after) && endsWord(c, before));
}

}  // namespace

bool LetterToOneRule::accepts(const TarvicChar& c, const TarvicCandidate& t) const {
    if (c.score_ - t.score > kLetterToOneScore) return false;
    const auto [before, after] = neighboursOf(c);
    if (isDigitChar(before) && isDigitChar(after)) return true;
    if (c.score_ - t.score <= kLetterToOneBesideCapitalScore) {
        const auto inWord = [&](const TarvicChar* other) { return other && !endsWord(c, other); };
        const auto capital = [&](const TarvicChar* other) {
            return inWord(other) && qzx::unicode::isUpper(charCode(other->value_));
        };
        const auto digit = [&](const TarvicChar* other) { return inWord(other) && isDigitChar(other); };
        if ((digit(before) && capital(after)) || (digit(after) && capital(before))) return true;
    }
    if (digitBesideWordEnd(c, before, after)) return true;
    // The last group of a number after a hyphen, its ones read as letters
    // ("2051-01-II"): a stem there with its word's end or another stem read
    // I or l after it.
    const auto stem = [](const TarvicChar* other) {
        return other && (charCode(other->value_) == 'I' || charCode(other->value_) == 'l');
    };
    return hyphenAfterDigits(before) && (endsWord(c, after) || stem(after));
}

bool LetterToDigitRule::accepts(const TarvicChar& c, const TarvicCandidate& t) const {
    if (c.score_ - t.score > kLetterToDigitScore) return false;
    const auto [before, after] = neighboursOf(c);
    return digitBesideWordEnd(c, before, after);
}

bool AtToZeroRule::accepts(const TarvicChar& c, const TarvicCandidate& t) const {
    if (c.score_ - t.score > kAtToZeroScore) return false;
    const auto [before, after] = neighboursOf(c);
    if (isDigitChar(before) && isDigitChar(after)) return !hostFollows(c);
    return (isDigitChar(before) && endsWord(c, after)) || (isDigitChar(after) && endsWord(c, before));
}

namespace {

bool isNumberMark(uint16_t code) { return code == '.' || code == ','; }

/// The mark takes its best candidate of the other mark, or the other mark
/// with its own score and font without one.
void swapMark(TarvicChar& mark) {
    const uint16_t other = charCode(mark.value_) == '.' ? ',' : '.';
    if (const TarvicCandidate* best = bestCandidateOf(mark, other)) {
        takeCandidate(mark, *best);
    } else {
        mark.value_ = other;
    }
}

/// How far the mark's bottom stands below the mean bottom of the two
/// characters beside it in its line, in half pixels; 0 without both.
int32_t dropBelowNeighbours(const TarvicChar& mark) {
    if (!mark.line_) return 0;
    const auto at = placeInLine(mark);
    if (at == mark.line_->chars_.end() || at == mark.line_->chars_.begin() ||
        std::next(at) == mark.line_->chars_.end())
        return 0;
    const auto bottom = [](const TarvicChar& c) { return c.box_.y + c.box_.height; };
    return 2 * bottom(mark) - bottom(*std::prev(at)) - bottom(*std::next(at));
}

}  // namespace

bool hangsLowerThan(const TarvicChar& comma, const TarvicChar& stop) {
    return comma.box_.height > stop.box_.height &&
           dropBelowNeighbours(comma) - dropBelowNeighbours(stop) >= 2 * kCommaBelowStopDrop;
}

bool settleNumberMarks(TarvicLine& line) {
    bool changed = false;
    auto at = line.chars_.begin();
    const auto end = line.chars_.end();
    const auto isDigit = [](const TarvicChar& c) { return isDigitCode(charCode(c.value_)); };
    while (at != end) {
        const bool inRun = at != line.chars_.begin() && (isDigit(*std::prev(at)) ||
                                                          isNumberMark(charCode(std::prev(at)->value_)));
        if (!isDigit(*at) || inRun) {
            ++at;
            continue;
        }
        // Groups of digits from here, joined by single marks.
        std::vector<int32_t> groups;
        std::vector<TarvicChar*> marks;
        auto p = at;
        while (true) {
            int32_t digits = 0;
            while (p != end && isDigit(*p)) ++digits, ++p;
            groups.push_back(digits);
            if (p == end || !isNumberMark(charCode(p->value_))) break;
            const auto next = std::next(p);
            if (next == end || !isDigit(*next)) {
                groups.push_back(0);  // a mark that ends the run: no number of this form
                break;
            }
            marks.push_back(&*p);
            p = next;
        }
        at = p;
        if (groups.size() < 3 || groups.front() > 3 || groups.back() != 2) continue;
        if (!std::all_of(groups.begin() + 1, groups.end() - 1, [](int32_t n) { return n == 3; })) continue;
        const uint16_t mark = charCode(marks.front()->value_);
        if (!std::all_of(marks.begin(), marks.end(), [&](const TarvicChar* m) { return charCode(m->value_) == mark; }))
            continue;
        // The last mark stands out as the other mark by its shape: it was
        // the one misread.
        const TarvicChar& last = *marks.back();
        const bool lastMisread = std::all_of(marks.begin(), marks.end() - 1, [&](const TarvicChar* m) {
            return mark == ',' ? hangsLowerThan(*m, last) : hangsLowerThan(last, *m);
        });
        if (lastMisread) {
            swapMark(*marks.back());
        } else {
            for (size_t i = 0; i + 1 < marks.size(); ++i) swapMark(*marks[i]);
        }
        changed = true;
    }
    return changed;
}

SpecialCasePostProcessor::SpecialCasePostProcessor(TarvicModelStorage* storage)
    : PostProcessor(storage), casePostProcessor_(std::make_unique<CasePostProcessor>(storage)) {
    std::unique_ptr<SpecialCaseRule> rules[] = {std::make_unique<DotToDashRule>(), std::make_unique<CommaToDotRule>(),
                                                std::make_unique<DotToCommaRule>(), std::make_unique<LetterToOneRule>('I'),
                                                std::make_unique<LetterToOneRule>('l'), std::make_unique<AtToZeroRule>(),
                                                std::make_unique<LetterToDigitRule>('S', '5'),
                                                std::make_unique<LetterToDigitRule>('B', '8'),
                                                std::make_unique<LetterToDigitRule>('Q', '0')};
    for (auto& rule : rules) {
        const OcrCharKey from = rule->from_;
        rules_[from].push_back(std::move(rule));
    }
}

void SpecialCasePostProcessor::process(TarvicResult& result, const TarvicImageSet& images,
                                       const TarvicEngineOptions& options, OcrEngineDelegate&) {
    stamp(kSpecialCasePostProcessor);
    const bool keepCertain = keepsCertainReadings(options);
    std::unordered_set<const TarvicChar*> specks;
    forEachChar(result, [&](TarvicChar& c) {
        if (isOcrWhitespace(charCode(c.value_)) || (keepCertain && c.certain_)) return;
        if (!keepCertain) {
            readFootedJAsI(c);
            if (!readFootedOAsA(c)) readOpenOAsC(c);
            if (!readLeglessRAsP(c)) readCutLegRAsP(c);
            readTailedOAsQ(c);
            readBarredSlashAsF(c);
        }
        const uint16_t code = charCode(c.value_);
        if (code == '.' && !keepCertain && isFaintLeadingStop(c)) {
            specks.insert(&c);
            return;
        }
        if (code == '.' && !keepCertain && hangsBelowDigits(c)) {
            takeOrRecodeAs(c, u',');
            return;
        }
        if (code == '.') {
            const std::optional<BaselineEstimate> estimate = casePostProcessor_->estimateBaseline(c, options, true);
            if (estimate && readLiftedDotAsDash(c, *estimate)) return;
            if (estimate && !keepCertain && (isSpeckAboveText(c, *estimate) || isTinyStop(c, *estimate))) {
                specks.insert(&c);
                return;
            }
        }
        if (code == '.' && !keepCertain && hasGreyTailBelowDigits(c, images.processedImage_)) {
            takeOrRecodeAs(c, u',');
            return;
        }
        if (code == '\'' && !keepCertain) {
            const std::optional<BaselineEstimate> estimate = casePostProcessor_->estimateBaseline(c, options, true);
            if (estimate && readLowApostropheAsComma(c, *estimate)) return;
        }
        if (!keepCertain && (readSpeckedMarkInNumber(c) || readStemMarkInWord(c) || readSpeckedStopInWord(c))) return;
        if (code == '*' && !keepCertain) {
            const std::optional<BaselineEstimate> estimate = casePostProcessor_->estimateBaseline(c, options, true);
            if (readStarInNumber(c, estimate ? &*estimate : nullptr)) return;
        }
        if (code == ',' && !keepCertain) {
            const std::optional<BaselineEstimate> estimate = casePostProcessor_->estimateBaseline(c, options, true);
            if (estimate && !c.certain_ && isLiftedComma(c, *estimate)) {
                specks.insert(&c);
                return;
            }
            if (estimate && readLowMarkAsStop(c, *estimate)) return;
        }
        if (code == '-' && !keepCertain) {
            const std::optional<BaselineEstimate> estimate = casePostProcessor_->estimateBaseline(c, options, true);
            if (estimate && readLowMarkAsStop(c, *estimate)) return;
        }
        // Font 255 on either side matches every font.
        for (auto at = rules_.lower_bound(OcrCharKey{code, 0}); at != rules_.end() && at->first.code == code; ++at) {
            if (!fontsMatch(at->first.font, c.font_)) continue;
            for (const auto& rule : at->second) {
                if ((!keepCertain || rule->readsZones()) && rule->apply(c)) return;
            }
            return;
        }
    });
    if (keepCertain) return;
    if (!specks.empty()) removeChars(result, [&](const TarvicChar& c) { return specks.count(&c) > 0; });
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            joinBowlAndStemAsA(line);
            readShortBarAsR(line);
            joinStemsAsM(line);
            settleNumberMarks(line);
        }
    }
}

}  // namespace ocr
