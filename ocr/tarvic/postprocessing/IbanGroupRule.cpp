/*
 * Finds runs of tokens shaped like an account number in one line and repairs them in place, in two
 * passes. The first pass only adds or removes spaces between groups. The line is then cut into
 * tokens again, and the second pass corrects single characters and the stops inside groups. Tokens
 * hold iterators into the line's std::list, which stay valid while other elements are inserted or
 * erased, so edits can go on during a walk as long as the erased element is not used again.
 */
#include "ocr/tarvic/postprocessing/IbanGroupRule.h"

#include <vector>

#include "core/runtime/Unicode.h"
#include "ocr/tarvic/postprocessing/SpacerPostProcessor.h"

namespace ocr {

namespace {

using LineIt = std::list<TarvicChar>::iterator;

bool isDigitChar(const TarvicChar& c) { return qzx::unicode::isDigit(charCode(c.value_)); }
bool isCapitalChar(const TarvicChar& c) { return qzx::unicode::isUpper(charCode(c.value_)); }
bool isStop(const TarvicChar& c) { return charCode(c.value_) == u'.' || charCode(c.value_) == u','; }

/// The character takes its best candidate of a class when it has one. True
/// when it changed.
bool takeBestOf(TarvicChar& c, bool (*fits)(int32_t)) {
    // The callers test first that the character is not of the wanted class, so finding a candidate
    // means its reading changes. Without one the character is left alone.
    const TarvicCandidate* best = bestCandidateWhere(c, fits);
    if (!best) return false;
    takeCandidate(c, *best);
    return true;
}

bool fitsCapital(int32_t value) { return qzx::unicode::isUpper(charCode(value)); }

// A half-open range: end is the white space after the run or the end of the list. The two counts
// are taken when the token is cut and are not updated by later edits.
struct Token {
    LineIt first, end;
    int32_t length = 0, digits = 0;
};

/// The line's runs of characters between white space.
std::vector<Token> tokensOf(TarvicLine& line) {
    std::vector<Token> tokens;
    for (LineIt c = line.chars_.begin(); c != line.chars_.end();) {
        if (isOcrWhitespace(charCode(c->value_))) {
            ++c;
            continue;
        }
        Token t;
        t.first = c;
        for (; c != line.chars_.end() && !isOcrWhitespace(charCode(c->value_)); ++c) {
            ++t.length;
            t.digits += isDigitChar(*c);
        }
        t.end = c;
        tokens.push_back(t);
    }
    return tokens;
}

/// Two letters, then two characters with a digit among them.
bool isCountryGroup(const Token& t) {
    // The length test comes first because the code below steps through four characters without
    // checking for the token's end.
    if (t.length != kIbanGroupLength) return false;
    LineIt c = t.first;
    const bool letters = qzx::unicode::isLetter(charCode(c->value_)) &&
                         qzx::unicode::isLetter(charCode(std::next(c)->value_));
    std::advance(c, 2);
    return letters && (isDigitChar(*c) || isDigitChar(*std::next(c)));
}

// More than half must be digits, so "445g" passes with 3 against 1 while "DE89" fails with 2
// against 2. A second account number's country group therefore ends the run of the first.
bool isDigitGroup(const Token& t) { return t.digits > t.length - t.digits; }

/// The speck and group-end marks of one later token; true when it changed.
bool settleStops(TarvicLine& line, Token& t) {
    bool changed = false;
    // Digits read since the last break; a removed speck does not reset it. In "437.1" the count is
    // 3 at the stop, the stop goes, and the 1 makes it 4, so a stop after that would end the
    // group.
    int32_t before = 0;
    for (LineIt c = t.first; c != t.end;) {
        if (isDigitChar(*c)) {
            ++before;
            ++c;
            continue;
        }
        const LineIt next = std::next(c);
        // A stop is touched only between two digits of the token. This also keeps t.first and
        // t.end valid, as neither can be the element erased below.
        if (!isStop(*c) || c == t.first || next == t.end || !isDigitChar(*std::prev(c)) || !isDigitChar(*next)) {
            before = 0;
            ++c;
            continue;
        }
        int32_t after = 0;
        for (LineIt d = next; d != t.end && isDigitChar(*d); ++d) ++after;
        if (before == kIbanGroupLength) {
            // Only the low 16 bits become the space; the upper half of the value stays. The
            // candidates are dropped so that no later choice among them can bring the stop back.
            c->value_ = int32_t((uint32_t(c->value_) & ~0xFFFFu) | u' ');
            c->candidates_.clear();
            c->certain_ = true;
            before = 0;
            changed = true;
            ++c;
        } else if (before + after == kIbanGroupLength) {
            // Erasing invalidates c, so the walk goes on from next, which was taken beforehand.
            line.chars_.erase(c);
            changed = true;
            c = next;
        } else {
            before = 0;
            ++c;
        }
    }
    return changed;
}

bool allDigits(const Token& t) { return t.length > 0 && t.digits == t.length; }


/// The spaces of the groups [from, last) of one account number; true when
/// one was added or removed.
bool settleGroupSpaces(TarvicLine& line, const std::vector<Token>& tokens, size_t from, size_t last) {
    bool changed = false;
    for (size_t g = from; g < last; ++g) {
        const Token& t = tokens[g];
        // Both repairs need a later group in the run, since the last one may rightly be short.
        // Here 5 to 8 digits are cut after the fourth: "49174221" becomes "4917 4221".
        if (g + 1 < last && allDigits(t) && t.length > kIbanGroupLength && t.length <= 2 * kIbanGroupLength) {
            const LineIt left = std::next(t.first, kIbanGroupLength - 1);
            SpacerPostProcessor::insertSpace(line, left, std::next(left));
            changed = true;
        } else if (g + 2 < last && allDigits(t) && allDigits(tokens[g + 1]) &&
                   t.length + tokens[g + 1].length == kIbanGroupLength) {
            // Removes the white space between the two pieces, which t.end points at, so that
            // iterator is dead afterwards. The extra step of g passes over the second piece, now
            // part of this group.
            line.chars_.erase(t.end, tokens[g + 1].first);
            changed = true;
            ++g;
        }
    }
    return changed;
}

}  // namespace

bool readIbanGroups(TarvicLine& line) {
    std::vector<Token> tokens = tokensOf(line);
    bool changed = false;
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (!isCountryGroup(tokens[k])) continue;
        size_t last = k + 1;
        while (last < tokens.size() && isDigitGroup(tokens[last])) ++last;
        if (int32_t(last - k - 1) < kIbanGroupsAfter) continue;
        changed = settleGroupSpaces(line, tokens, k + 1, last) || changed;
        k = last - 1;
    }
    // The spacing pass may have erased elements that tokens end at and has changed lengths and
    // counts, so the old tokens must not be used past this point.
    if (changed) tokens = tokensOf(line);
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (!isCountryGroup(tokens[k])) continue;
        size_t last = k + 1;
        while (last < tokens.size() && isDigitGroup(tokens[last])) ++last;
        if (int32_t(last - k - 1) < kIbanGroupsAfter) continue;
        LineIt c = tokens[k].first;
        for (int32_t i = 0; i < kIbanGroupLength; ++i, ++c) {
            if (i < 2 && !isCapitalChar(*c)) changed = takeBestOf(*c, fitsCapital) || changed;
            if (i >= 2 && !isDigitChar(*c)) changed = takeBestOf(*c, isDigitValue) || changed;
        }
        for (size_t g = k + 1; g < last; ++g) {
            // The call stands before the || so that it runs even when something has changed
            // already; the other updates of changed follow the same order.
            changed = settleStops(line, tokens[g]) || changed;
            // The groups as they stand now, a stop turned space ending one.
            for (LineIt from = tokens[g].first; from != tokens[g].end;) {
                LineIt to = from;
                int32_t length = 0, digits = 0;
                for (; to != tokens[g].end && !isOcrWhitespace(charCode(to->value_)); ++to) {
                    ++length;
                    digits += isDigitChar(*to);
                }
                for (LineIt x = from; x != to; ++x) {
                    // With exactly one non-digit in the group, x must be that one: "445g" has 3
                    // digits of 4. A stop that settleStops left standing is tested here as well.
                    if (isDigitChar(*x) || isCapitalChar(*x) || digits != length - 1) continue;
                    changed = takeBestOf(*x, isDigitValue) || changed;
                }
                from = to == tokens[g].end ? to : std::next(to);
            }
        }
        k = last - 1;
    }
    return changed;
}

}  // namespace ocr
