/*
 * Reads one token in a single pass, then repairs it. Digits are counted into groups, while marks
 * and slanted ones are remembered as iterators, so nothing is written until the counts form a date
 * and a refused token leaves the line as it came. The repairs follow in turn: the ones, the odd
 * mark, and last the speck's removal.
 */
#include "ocr/tarvic/postprocessing/DateMarkRule.h"

#include <vector>

#include "core/runtime/Unicode.h"

namespace ocr {

namespace {

bool isDateMark(char16_t code) { return code == u'-' || code == u'.' || code == u','; }

}  // namespace

bool readDateMarks(TarvicLine& line, std::list<TarvicChar>::iterator first, std::list<TarvicChar>::iterator end) {
    if (first == end) return false;
    // A stop or comma before the first digit.
    std::list<TarvicChar>::iterator speck = end;
    std::list<TarvicChar>::iterator from = first;
    const char16_t lead = charCode(first->value_);
    // A lone stop is its whole token and no speck. One leading mark is passed over; a second meets
    // an empty group and ends the read.
    if ((lead == u'.' || lead == u',') && std::next(first) != end) speck = first, ++from;
    std::vector<int32_t> groups{0};
    std::vector<std::list<TarvicChar>::iterator> marks, ones;
    for (auto c = from; c != end; ++c) {
        const char16_t code = charCode(c->value_);
        const auto next = std::next(c);
        const bool slantedOne = code == u'/' && groups.back() == 0 && !marks.empty() && marks.back() == std::prev(c) &&
                                next != end && qzx::unicode::isDigit(charCode(next->value_));
        if (slantedOne) ones.push_back(c);
        if (qzx::unicode::isDigit(code) || slantedOne) {
            ++groups.back();
        } else if (isDateMark(code) && groups.back() > 0) {
            marks.push_back(c);
            groups.push_back(0);
        } else {
            return false;
        }
    }
    // Each mark opens a group, so three groups mean that marks[0] and marks[1] exist. "2027-01-"
    // counts 4, 2, 0 and fails on its empty last group.
    if (groups.size() != 3) return false;
    const auto part = [](int32_t n) { return n >= 1 && n <= kDatePartDigits; };
    const bool yearFirst = groups[0] == kDateYearDigits && part(groups[1]) && part(groups[2]);
    const bool yearLast = groups[2] == kDateYearDigits && part(groups[0]) && part(groups[1]);
    if (!yearFirst && !yearLast) return false;
    bool changed = false;
    for (auto one : ones) {
        takeOrRecodeAs(*one, u'1');
        changed = true;
    }
    const char16_t a = charCode(marks[0]->value_), b = charCode(marks[1]->value_);
    if ((a == u'-') != (b == u'-')) {
        TarvicChar& odd = a == u'-' ? *marks[1] : *marks[0];
        takeOrRecodeAs(odd, u'-');
        changed = true;
    }
    if (speck != end) {
        // The speck is the caller's `first`: that iterator is dead after a removal.
        line.chars_.erase(speck);
        changed = true;
    }
    return changed;
}

}  // namespace ocr
