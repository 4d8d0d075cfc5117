/*
 * Corrects character readings by the words and codes they stand in. A line is cut at separators,
 * and a word is matched against character classes such as lower case or digits, taking for each
 * character its best candidate of that class; the class that costs the least score is applied.
 * Where certain readings need not be kept, rules for stems, capitals, zeros and long codes follow
 * in a fixed order, each working on the values the earlier ones left. Word boundaries are held as
 * iterators into the line, so the rules here that erase characters run after the word rules.
 */
#include "ocr/tarvic/postprocessing/WordPostProcessor.h"

#include <optional>
#include <utility>

#include "core/runtime/Unicode.h"
#include "ocr/tarvic/postprocessing/CasePostProcessor.h"
#include "ocr/tarvic/postprocessing/DateMarkRule.h"
#include "ocr/tarvic/postprocessing/HostNameRule.h"
#include "ocr/tarvic/postprocessing/HyphenArcRule.h"
#include "ocr/tarvic/postprocessing/IbanGroupRule.h"
#include "ocr/tarvic/postprocessing/StemFlagRule.h"

namespace ocr {

namespace {

// These are positions in functors_, so the constructor must append the functors in this same
// order; processWord picks its classes by them.
enum FunctorIndex { kAlpha = 0, kUpper = 1, kLower = 2, kDigit = 3, kCapital = 4, kSerial = 5 };

}  // namespace

bool AlphaFunctor::accepts(const TarvicCandidate& c, int32_t) const { return qzx::unicode::isLetter(charCode(c.value)); }
bool UpperFunctor::accepts(const TarvicCandidate& c, int32_t) const { return qzx::unicode::isUpper(charCode(c.value)); }
bool LowerFunctor::accepts(const TarvicCandidate& c, int32_t) const { return qzx::unicode::isLower(charCode(c.value)); }
bool DigitFunctor::accepts(const TarvicCandidate& c, int32_t) const { return qzx::unicode::isDigit(charCode(c.value)); }
// The position decides the class: "Paris" fits, "McLean" does not, because its L stands at
// position 2.
bool CapitalFunctor::accepts(const TarvicCandidate& c, int32_t position) const {
    return position == 0 ? qzx::unicode::isUpper(charCode(c.value)) : qzx::unicode::isLower(charCode(c.value));
}
bool SerialFunctor::accepts(const TarvicCandidate& c, int32_t) const {
    return qzx::unicode::isUpper(charCode(c.value)) || qzx::unicode::isDigit(charCode(c.value));
}

WordPostProcessor::WordPostProcessor(TarvicModelStorage* storage)
    : PostProcessor(storage), casePostProcessor_(std::make_unique<CasePostProcessor>(storage)) {
    functors_.push_back(std::make_unique<AlphaFunctor>());
    functors_.push_back(std::make_unique<UpperFunctor>());
    functors_.push_back(std::make_unique<LowerFunctor>());
    functors_.push_back(std::make_unique<DigitFunctor>());
    functors_.push_back(std::make_unique<CapitalFunctor>());
    functors_.push_back(std::make_unique<SerialFunctor>());
}

// The '@' and white space are missing here and are added by isSeparator. Code that measures
// character heights uses this narrower test to leave out marks, whose boxes say nothing about the
// height of letters.
bool WordPostProcessor::isSeparatorMark(int32_t value) {
    switch (charCode(value)) {
        case '-': case '_': case 0x2212: case '/': case ':': case ';': case '?': case '!': case '+': case '*':
        case '=': case '.': case ',': case '(': case ')': case '[': case ']': case '{': case '}': case 0x2014:
        case '<': case '>':
            return true;
        default:
            return false;
    }
}

// Limits the digit hint in process to a number followed by a hyphen or white space; after a full
// stop or a slash the next word gets no such hint.
bool WordPostProcessor::followsNumber(int32_t value) {
    const uint32_t code = charCode(value);
    return code == '-' || isOcrWhitespace(code);
}

bool WordPostProcessor::isGlue(int32_t value) {
    const uint32_t code = charCode(value);
    return code == '@' || code == '.';
}

bool WordPostProcessor::isSeparator(int32_t value) {
    const uint32_t code = charCode(value);
    return isSeparatorMark(value) || code == '@' || isOcrWhitespace(code);
}

// Finds for each character the best candidate of status 2 that the class accepts at that position.
// The match succeeds if no character is left without one; chosen then holds one candidate per
// character, in word order. Nothing is changed here, so several classes can be tried on the same
// word and compared.
WordMatch WordPostProcessor::matchWord(const CharClassFunctor& functor, CharIterator first, CharIterator end) {
    WordMatch match;
    match.functor = &functor;
    float loss = 0.0f;
    int32_t changes = 0;
    int32_t position = 0;
    for (CharIterator c = first; c != end; ++c, ++position) {
        const TarvicCandidate* best = nullptr;
        for (const TarvicCandidate& candidate : c->candidates_) {
            if (candidate.status != 2 || !functor.accepts(candidate, position)) continue;
            if (!best || candidate.score > best->score) best = &candidate;
        }
        // A reading its shape's proportions ruled out stays as it is where
        // the class takes it: the word's other characters may still change.
        if (!best && !c->candidates_.empty()) {
            const TarvicCandidate* own = nullptr;
            for (const TarvicCandidate& candidate : c->candidates_) {
                if (candidate.value == c->value_ && (!own || candidate.score > own->score)) own = &candidate;
            }
            if (own && functor.accepts(*own, position)) best = own;
        }
        const float d = best ? c->score_ - best->score : 0.0f;
        // One character without a candidate, or with one more than 0.07 below its reading, fails
        // the whole word. A fresh match is returned so that partial sums do not reach processWord,
        // which compares the losses of failed matches as well. A candidate scoring above the
        // reading gives a negative d and passes.
        if (!best || d > 0.07f) {
            WordMatch failed;
            failed.functor = &functor;
            return failed;
        }
        if (best->value != c->value_) {
            ++changes;
            loss += d;
        }
        // The pointer leads into the character's own candidates, so the match has to be applied
        // before that list is altered.
        match.chosen.push_back(best);
    }
    match.ok = true;
    match.changes = changes;
    // The loss is the mean over the changed characters, not over the word: two changes costing
    // 0.02 and 0.04 give 0.03 at whatever word length. A word that fits unchanged has loss 0.
    match.loss = changes > 0 ? loss / float(changes) : loss;
    return match;
}

// Tells whether a match would turn a digit inside a long run of digits into something else. Just
// words made of capitals and digits are protected; one small letter or mark among them gives
// false.
bool WordPostProcessor::breaksDigitRun(const WordMatch& match, CharIterator first, CharIterator end) {
    std::vector<bool> digit;
    for (CharIterator c = first; c != end; ++c) {
        const uint32_t code = charCode(c->value_);
        if (!qzx::unicode::isUpper(code) && !qzx::unicode::isDigit(code)) return false;
        digit.push_back(qzx::unicode::isDigit(code));
    }
    for (size_t i = 0; i < digit.size() && i < match.chosen.size(); ++i) {
        if (!digit[i] || qzx::unicode::isDigit(charCode(match.chosen[i]->value))) continue;
        // The run of digits as read around character i.
        size_t from = i, to = i + 1;
        while (from > 0 && digit[from - 1]) --from;
        while (to < digit.size() && digit[to]) ++to;
        // In "AB1234" with the 1 about to change, from walks back to 2 and to runs on to 6, so the
        // run counts 4. The run is taken from the word as read, so other changes in the same match
        // do not shorten it.
        if (int32_t(to - from) >= kDigitRunKept) return true;
    }
    return false;
}

// Compares values, so a certain character whose chosen candidate has the same value does not count
// as changed.
bool WordPostProcessor::changesCertain(const WordMatch& match, CharIterator first, CharIterator end) {
    size_t i = 0;
    for (CharIterator c = first; c != end && i < match.chosen.size(); ++c, ++i) {
        if (c->certain_ && match.chosen[i]->value != c->value_) return true;
    }
    return false;
}

bool WordPostProcessor::isNumber(CharIterator first, CharIterator end) {
    int32_t n = 0;
    for (CharIterator c = first; c != end; ++c, ++n) {
        if (!qzx::unicode::isDigit(charCode(c->value_))) return false;
    }
    return n >= kNumberMinDigits;
}

// Picks one class for the word and applies its match, or leaves the word alone. The vetoes after
// the choice end the attempt; they do not fall back to the next best class.
void WordPostProcessor::processWord(CharIterator first, CharIterator end, bool keepCertain, bool glued,
                                    bool afterNumber, const CapitalStemTest& atCapHeight) const {
    if (first == end) return;
    // After a number the digits are tried first and without comparing classes, so "1O" becomes
    // "10" if its zero is close enough. This stands before the length test because a single
    // character after a number may be corrected too.
    if (afterNumber) {
        const WordMatch n = matchWord(*functors_[kDigit], first, end);
        if (n.ok && n.changes > 0 && !(keepCertain && changesCertain(n, first, end))) {
            applyMatch(n, first, end);
            return;
        }
    }
    // A single character has no neighbours to support a class.
    if (std::next(first) == end) return;
    const WordMatch a = matchWord(*functors_[kAlpha], first, end);
    const WordMatch l = matchWord(*functors_[kLower], first, end);
    const WordMatch d = matchWord(*functors_[kDigit], first, end);
    const WordMatch u = matchWord(*functors_[kUpper], first, end);
    // A word glued to the one before by '@' or a full stop (the domain of
    // an address) does not start a sentence: it is not capitalised.
    WordMatch c;
    c.functor = functors_[kCapital].get();
    if (!glued) c = matchWord(*functors_[kCapital], first, end);
    const WordMatch s = matchWord(*functors_[kSerial], first, end);
    const auto eligible = [](const WordMatch& m) { return m.ok && m.changes > 0; };
    const WordMatch* apply = nullptr;
    // A class the word fits unchanged has loss 0, so among lower case, upper case and capitalised
    // another one wins only with a negative loss. Letters and capitals-with-digits are left out of
    // these three comparisons: "heIlo" fits the letters at loss 0, which would block its change to
    // lower case.
    if (eligible(l) && l.loss < u.loss && l.loss < c.loss && l.loss < d.loss) {
        apply = &l;
    } else if (eligible(u) && u.loss < l.loss && u.loss < c.loss && u.loss < d.loss) {
        apply = &u;
    } else if (eligible(c) && c.loss < u.loss && c.loss < l.loss && c.loss < d.loss) {
        apply = &c;
    } else if (eligible(d) && d.loss < a.loss) {
        apply = &d;
    } else if (eligible(a) && a.loss < d.loss && a.loss < s.loss) {
        apply = &a;
    } else if (eligible(s) && s.loss < u.loss && s.loss < d.loss) {
        apply = &s;
    }
    if (!apply || breaksDigitRun(*apply, first, end)) return;
    if (keepCertain && changesCertain(*apply, first, end)) return;
    if (!atCapHeight) {
        applyMatch(*apply, first, end);
        return;
    }
    // The match is copied because single choices are replaced below, and the compared matches are
    // const.
    WordMatch kept = *apply;
    size_t i = 0;
    for (CharIterator c = first; c != end && i < kept.chosen.size(); ++c, ++i) {
        if (charCode(c->value_) != u'I' || charCode(kept.chosen[i]->value) == u'I' || !atCapHeight(*c)) continue;
        if (const TarvicCandidate* own = bestCandidateOf(*c, u'I')) kept.chosen[i] = own;
    }
    applyMatch(kept, first, end);
}

void WordPostProcessor::applyMatch(const WordMatch& match, CharIterator first, CharIterator end) {
    size_t i = 0;
    for (CharIterator ch = first; ch != end && i < match.chosen.size(); ++ch, ++i) takeCandidate(*ch, *match.chosen[i]);
}

void WordPostProcessor::readLoneOneAsI(CharIterator first, CharIterator end) {
    // The word: capitals and exactly one digit, a one with a capital on
    // both sides.
    CharIterator one = end;
    int32_t digits = 0;
    for (CharIterator w = first; w != end; ++w) {
        const uint32_t code = charCode(w->value_);
        if (qzx::unicode::isDigit(code)) {
            ++digits;
            one = w;
        } else if (!qzx::unicode::isUpper(code)) {
            return;
        }
    }
    // The digit count is tested first: without a digit, one still equals end and must not be
    // dereferenced.
    if (digits != 1 || charCode(one->value_) != '1' || one == first || std::next(one) == end) return;
    const TarvicCandidate* letter = bestCandidateOf(*one, u'I');
    if (letter && one->score_ - letter->score <= kLoneOneScore) takeCandidate(*one, *letter);
}

// Decides between i and l by height against the upper median of the word's x-height letters. A
// word without such letters offers no measure and gives l.
char16_t WordPostProcessor::stemLetter(CharIterator first, CharIterator end, const TarvicChar& stem) {
    std::vector<int32_t> heights;
    for (CharIterator w = first; w != end; ++w) {
        if (kXHeightLetters.find(charCode(w->value_)) != std::u16string_view::npos) heights.push_back(w->box_.height);
    }
    return !heights.empty() && float(stem.box_.height) <= kDotlessIHeight * float(upperMedian(heights)) ? u'i' : u'l';
}

// Reads a stem as i when the page image shows a notched top and the context is small letters. The
// cheap tests on neighbours and candidates come before the look at the image.
bool WordPostProcessor::readNotchedStemAsI(CharIterator first, CharIterator end, const cv::Mat& page) {
    bool changed = false;
    for (CharIterator w = first; w != end; ++w) {
        const uint32_t code = charCode(w->value_);
        if (kNotchedStemReadings.find(char16_t(code)) == std::u16string_view::npos) continue;
        // Outside the word a neighbour counts as 0, which is neither a small letter nor a digit.
        // One small neighbour is enough, but a digit on either side rules the change out.
        const uint32_t before = w != first ? charCode(std::prev(w)->value_) : 0;
        const uint32_t after = std::next(w) != end ? charCode(std::next(w)->value_) : 0;
        if (!qzx::unicode::isLower(before) && !qzx::unicode::isLower(after)) continue;
        if (qzx::unicode::isDigit(before) || qzx::unicode::isDigit(after)) continue;
        if (code == u'f') {
            float stem = 0.0f;
            for (char16_t k : std::u16string_view(u"1lI")) {
                if (const TarvicCandidate* c = bestCandidateOf(*w, k)) stem = std::max(stem, c->score);
            }
            // An f leading its best stem candidate by more than kSureFMargin is left alone: at
            // 0.90 against an l of 0.85 the lead is 0.05. With no stem candidate, stem stays 0 and
            // the lead is the full score.
            if (w->score_ - stem > kSureFMargin) continue;
        }
        const TarvicCandidate* i = bestCandidateOf(*w, u'i');
        if (!i || !hasNotchedTop(*w, page)) continue;
        takeCandidate(*w, *i);
        changed = true;
    }
    return changed;
}

// Handles a word of letters with a single digit, a 1 between two small letters, as in "he1lo".
// stemLetter then chooses i or l by its height. A second digit or a mark ends the attempt.
bool WordPostProcessor::readOneAmongSmallAsLetter(CharIterator first, CharIterator end) {
    CharIterator one = end;
    for (CharIterator w = first; w != end; ++w) {
        const uint32_t code = charCode(w->value_);
        if (qzx::unicode::isDigit(code)) {
            if (one != end) return false;
            one = w;
        } else if (!qzx::unicode::isLetter(code)) {
            return false;
        }
    }
    if (one == end || charCode(one->value_) != '1' || one == first || std::next(one) == end) return false;
    if (!qzx::unicode::isLower(charCode(std::prev(one)->value_)) ||
        !qzx::unicode::isLower(charCode(std::next(one)->value_))) {
        return false;
    }
    takeOrRecodeAs(*one, stemLetter(first, end, *one));
    return true;
}

bool WordPostProcessor::readRisenStemAsL(CharIterator first, CharIterator end, const CapitalStemTest& risesAbove) {
    bool changed = false;
    for (CharIterator w = first; w != end; ++w) {
        const char16_t stem = charCode(w->value_);
        if ((stem != u'1' && stem != u'I') || w == first || !qzx::unicode::isLower(charCode(std::prev(w)->value_)))
            continue;
        if (!risesAbove(*w)) continue;
        // The walk goes from left to right, so a stem turned into l here is the small letter
        // before the next one: in "ba11" the first change lets the second 1 be considered.
        takeOrRecodeAs(*w, u'l');
        changed = true;
    }
    return changed;
}

// Turns "Mclntyre" into "McIntyre". The fourth character must be a small letter and the whole word
// letters, so the third is known to exist when it is replaced.
bool WordPostProcessor::readStemAfterMcAsCapital(CharIterator first, CharIterator end) {
    std::u16string word;
    for (CharIterator w = first; w != end && word.size() < 4; ++w) word.push_back(charCode(w->value_));
    if (word.size() < 4 || word[0] != u'M' || word[1] != u'c' || word[2] != u'l' || !qzx::unicode::isLower(word[3])) {
        return false;
    }
    for (CharIterator w = first; w != end; ++w) {
        if (!qzx::unicode::isLetter(charCode(w->value_))) return false;
    }
    takeOrRecodeAs(*std::next(first, 2), u'I');
    return true;
}

bool WordPostProcessor::readStemAfterCapitalAsLetter(CharIterator first, CharIterator end) {
    const auto isStem = [](char16_t code) { return code == u'I' || code == u'l' || code == u'1'; };
    if (first == end || !qzx::unicode::isUpper(charCode(first->value_))) return false;
    CharIterator stemsEnd = std::next(first);
    while (stemsEnd != end && isStem(charCode(stemsEnd->value_))) ++stemsEnd;
    if (stemsEnd == std::next(first)) return false;
    int32_t small = 0;
    for (CharIterator w = stemsEnd; w != end; ++w, ++small) {
        if (!qzx::unicode::isLower(charCode(w->value_))) return false;
    }
    if (small < kSmallAfterStems) return false;
    bool changed = false;
    for (CharIterator w = std::next(first); w != stemsEnd; ++w) {
        const char16_t stem = charCode(w->value_);
        const char16_t code = stemLetter(first, end, *w);
        // A certain reading is not turned into i, but it can still be turned into l.
        if (code == stem || (code == u'i' && w->certain_)) continue;
        takeOrRecodeAs(*w, code);
        changed = true;
    }
    return changed;
}

bool WordPostProcessor::readInitialStemAsCapitalI(CharIterator first, CharIterator end,
                                                  const CapitalStemTest& atAscender) {
    if (first == end || charCode(first->value_) != u'l') return false;
    const CharIterator second = std::next(first);
    if (second == end || kConsonantsAfterCapitalI.find(charCode(second->value_)) == std::u16string_view::npos) {
        return false;
    }
    bool vowel = false;
    for (CharIterator w = second; w != end; ++w) {
        const char16_t code = charCode(w->value_);
        if (!qzx::unicode::isLower(code)) return false;
        vowel = vowel || std::u16string_view(u"aeiou").find(code) != std::u16string_view::npos;
    }
    // The stem is measured last, after the spelling has passed. An empty atAscender skips the
    // measurement and lets the spelling decide.
    if (!vowel || (atAscender && atAscender(*first))) return false;
    takeOrRecodeAs(*first, u'I');
    return true;
}

bool WordPostProcessor::readStemAfterSmallAsLetter(CharIterator first, CharIterator end,
                                                   const CapitalStemTest& atCapHeight) {
    for (CharIterator w = first; w != end; ++w) {
        if (!qzx::unicode::isLetter(charCode(w->value_))) return false;
    }
    bool changed = false;
    for (CharIterator w = first; w != end; ++w) {
        const char16_t stem = charCode(w->value_);
        if ((stem != u'I' && stem != u'l') || w == first || !qzx::unicode::isLower(charCode(std::prev(w)->value_))) continue;
        const CharIterator next = std::next(w);
        if (next != end && !qzx::unicode::isLower(charCode(next->value_))) continue;
        if (stem == u'I' && atCapHeight && atCapHeight(*w)) continue;
        const char16_t code = stemLetter(first, end, *w);
        if (code == stem || (code == u'i' && w->certain_)) continue;
        takeOrRecodeAs(*w, code);
        changed = true;
    }
    return changed;
}

// Raises the one small letter in a word of capitals, as in "HOuSE", when it is about as high as
// they are. The letter must be listed in kSameShapeCases or kBelowCapitalLetters.
bool WordPostProcessor::readSmallAmongCapitals(CharIterator first, CharIterator end) {
    TarvicChar* small = nullptr;
    std::vector<int32_t> heights;
    for (CharIterator c = first; c != end; ++c) {
        const char16_t code = charCode(c->value_);
        if (qzx::unicode::isUpper(code)) {
            heights.push_back(c->box_.height);
        } else if (!small && qzx::unicode::isLower(code) && (kSameShapeCases.find(code) != std::u16string_view::npos ||
                                                            kBelowCapitalLetters.find(code) != std::u16string_view::npos)) {
            small = &*c;
        } else {
            // A second small letter ends up here too, because small is already set.
            return false;
        }
    }
    if (!small || heights.size() < kCapitalsAround ||
        float(small->box_.height) < kCapitalHeightShare * float(upperMedian(heights))) {
        return false;
    }
    const char16_t code = charCode(small->value_), capital = char16_t(qzx::unicode::toUpper(code));
    // A letter that looks alike in both cases can be raised without a candidate, since height is
    // what tells the cases apart. For other letters the shape must have been read as some capital
    // before, and the best of those is taken even if it is another letter.
    if (kSameShapeCases.find(code) == std::u16string_view::npos) {
        // Its capital has another shape: the best capital it was read as.
        const TarvicCandidate* best = nullptr;
        for (const TarvicCandidate& candidate : small->candidates_) {
            if (qzx::unicode::isUpper(charCode(candidate.value)) && (!best || candidate.score > best->score)) {
                best = &candidate;
            }
        }
        if (!best) return false;
        takeCandidate(*small, *best);
    } else if (const TarvicCandidate* best = bestCandidateOf(*small, capital)) {
        takeCandidate(*small, *best);
    } else {
        recodeAs(*small, code, capital);
    }
    return true;
}

// Vehicle numbers leave out I, O and Q, which are easily taken for 1 and 0.
bool WordPostProcessor::inVinAlphabet(int32_t value) {
    const char16_t code = charCode(value);
    return (code >= u'0' && code <= u'9') || (code >= u'A' && code <= u'Z' && code != u'I' && code != u'O' && code != u'Q');
}

namespace {

/// What a run of characters holds of a vehicle number's shape.
struct VinCount {
    // Foreign characters are those outside the vehicle number alphabet; they count towards length
    // but set neither capital nor digit.
    int32_t length = 0, foreign = 0;
    bool capital = false, digit = false;

    // Adds to the counts already there, so a number in two parts is measured by calling it once
    // for each part.
    void count(std::list<TarvicChar>::iterator first, std::list<TarvicChar>::iterator end) {
        for (auto c = first; c != end; ++c, ++length) {
            const char16_t code = charCode(c->value_);
            if (!WordPostProcessor::inVinAlphabet(c->value_)) {
                ++foreign;
            } else {
                digit = digit || (code >= u'0' && code <= u'9');
                capital = capital || (code >= u'A' && code <= u'Z');
            }
        }
    }
    bool shaped() const {
        return length == WordPostProcessor::kVinLength && foreign <= WordPostProcessor::kVinForeignMax && capital &&
               digit;
    }
};

}  // namespace

// Removes the white space between two neighbouring tokens that together have the shape of a
// vehicle number. Removing it lets the later token rules see the number whole.
bool WordPostProcessor::joinVinHalves(TarvicLine& line) {
    bool joined = false;
    for (CharIterator first = line.chars_.begin(); first != line.chars_.end();) {
        CharIterator space = first;
        while (space != line.chars_.end() && !isOcrWhitespace(charCode(space->value_))) ++space;
        if (space == line.chars_.end()) break;
        CharIterator second = std::next(space), end = second;
        while (end != line.chars_.end() && !isOcrWhitespace(charCode(end->value_))) ++end;
        VinCount left, right, both;
        left.count(first, space);
        right.count(second, end);
        both.count(first, space);
        both.count(second, end);
        // One half must hold both a capital and a digit by itself. A word beside a number, such as
        // "INVOICE 1234567890", has capitals on one side and digits on the other and is not
        // joined, whatever its length.
        if (first != space && second != end && both.shaped() && ((left.capital && left.digit) || (right.capital && right.digit))) {
            line.chars_.erase(space);
            joined = true;
            first = end == line.chars_.end() ? end : std::next(end);
        } else {
            // The second token becomes the first of the next pair, so of three tokens both
            // neighbouring pairs are tried.
            first = second;
        }
    }
    return joined;
}

// Takes out a single full stop or comma that makes a vehicle number one character too long. It
// must stand between two characters of the alphabet, and what remains must have the number's
// shape.
bool WordPostProcessor::dropVinSpeck(TarvicLine& line, CharIterator first, CharIterator end) {
    CharIterator speck = end;
    int32_t length = 0;
    for (CharIterator c = first; c != end; ++c, ++length) {
        const char16_t code = charCode(c->value_);
        if (code != u'.' && code != u',') continue;
        if (speck != end || c == first || std::next(c) == end || !inVinAlphabet(std::prev(c)->value_) ||
            !inVinAlphabet(std::next(c)->value_)) {
            return false;
        }
        speck = c;
    }
    if (speck == end || length != kVinLength + 1) return false;
    VinCount rest;
    rest.count(first, speck);
    rest.count(std::next(speck), end);
    if (!rest.shaped()) return false;
    // The speck is neither the first character nor the end, so the caller's iterators for the
    // token stay valid after this list erase.
    line.chars_.erase(speck);
    return true;
}

// Brings the foreign characters of a token shaped like a vehicle number into its alphabet. A token
// without foreign characters is left alone and reported as unchanged.
bool WordPostProcessor::readVinAlphabet(CharIterator first, CharIterator end) {
    VinCount vin;
    vin.count(first, end);
    if (!vin.shaped() || vin.foreign == 0) return false;
    std::vector<int32_t> heights;
    for (CharIterator c = first; c != end; ++c) {
        if (inVinAlphabet(c->value_)) heights.push_back(c->box_.height);
    }
    // The heights cannot be empty: the shape demands a capital and a digit, and both belong to the
    // alphabet.
    const int32_t height = upperMedian(heights);
    bool changed = false;
    for (CharIterator c = first; c != end; ++c) {
        if (inVinAlphabet(c->value_)) continue;
        const char16_t code = charCode(c->value_);
        // A listed small letter as high as its neighbours becomes its own capital. This comes
        // before the candidates, whose best reading within the alphabet could be a different
        // character.
        if (kVinSmallCapitals.find(code) != std::u16string_view::npos &&
            float(c->box_.height) >= kCapitalHeightShare * float(height)) {
            takeOrRecodeAs(*c, char16_t(qzx::unicode::toUpper(code)));
            changed = true;
            continue;
        }
        // An O, for instance, becomes 0 if that is its best candidate within the alphabet. A
        // character without such a candidate keeps its reading.
        const TarvicCandidate* best = bestCandidateWhere(*c, inVinAlphabet);
        if (!best) continue;
        takeCandidate(*c, *best);
        changed = true;
    }
    return changed;
}

// Reads the one letter in a grouped number as a digit. In "2.475.7O" it counts two marks, five
// digits and the letter O; a second letter or another kind of mark ends the attempt.
bool WordPostProcessor::readNumberPlaces(CharIterator first, CharIterator end) {
    int32_t marks = 0, digits = 0;
    CharIterator letter = end;
    char16_t before = 0;
    for (CharIterator c = first; c != end; ++c) {
        const char16_t code = charCode(c->value_);
        if (qzx::unicode::isDigit(code)) {
            ++digits;
        } else if (code == u'-' || code == u'.' || code == u',') {
            // A mark stands between two groups: not first, last or beside another.
            if (c == first || std::next(c) == end || before == u'-' || before == u'.' || before == u',') return false;
            ++marks;
        } else if (qzx::unicode::isLetter(code) && letter == end) {
            letter = c;
        } else {
            return false;
        }
        before = code;
    }
    // Marks and digits must both reach their minimum, since a short token with one letter could
    // just as well be a code.
    if (letter == end || marks < kNumberShapeMarks || digits < kNumberShapeDigits) return false;
    const TarvicCandidate* best = bestCandidateWhere(*letter, isDigitValue);
    if (!best) return false;
    takeCandidate(*letter, *best);
    return true;
}

void WordPostProcessor::process(TarvicResult& result, const TarvicImageSet& images, const TarvicEngineOptions& options,
                                OcrEngineDelegate&) {
    stamp(kWordPostProcessor);
    if (!options.wordProcessingEnabled_) return;
    const bool zone = keepsCertainReadings(options);
    // Both lists refer to characters of the current line and are refilled for the next one. The
    // iterators in starts must stay valid until the word rules below are done.
    std::vector<CharIterator> starts;
    std::vector<const TarvicChar*> digits;
    // A stem's top above the baseline and the heights of its line it is
    // measured against; nothing without a baseline.
    const auto measureStem = [&](const TarvicChar& stem) -> std::optional<std::pair<int32_t, StemHeights>> {
        const std::optional<BaselineEstimate> estimate = casePostProcessor_->estimateBaseline(stem, options, true);
        if (!estimate) return std::nullopt;
        const int32_t top = int32_t(heightAboveBaseline(stem.box_, *estimate)) + stem.box_.height;
        return std::make_pair(top, casePostProcessor_->stemHeights(stem, *estimate));
    };
    const CapitalStemTest atCapHeight = [&](const TarvicChar& stem) {
        const auto measured = measureStem(stem);
        return measured && standsAtCapHeight(measured->first, measured->second);
    };
    const CapitalStemTest atAscenderHeight = [&](const TarvicChar& stem) {
        const auto measured = measureStem(stem);
        if (!measured) return false;
        const StemHeights& heights = measured->second;
        return heights.ascenderHeight - heights.capHeight >= kStemHeightsApart &&
               stemByHeight(measured->first, heights) == u'l';
    };
    const CapitalStemTest risesAbove = [&](const TarvicChar& stem) {
        const auto measured = measureStem(stem);
        return measured && risesAboveReading(charCode(stem.value_), measured->first, measured->second);
    };
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            if (line.chars_.empty()) continue;
            // Runs before the words are matched, so that processWord already sees the corrected
            // case.
            if (!zone) readSameShapeCapitalsAsSmall(line);
            digits.clear();
            for (const TarvicChar& ch : line.chars_) {
                // Noted before processWord changes values, so the second call of
                // readSameShapeCapitalsAsSmall can tell which characters had been digits.
                if (ch.value_ >= 0 && qzx::unicode::isDigit(charCode(ch.value_))) digits.push_back(&ch);
            }
            // The words [starts[k], starts[k + 1] - 1), the last one up to the
            // line's end; the separators between them keep their reading.
            starts.clear();
            CharIterator start = line.chars_.begin();
            starts.push_back(start);
            bool glued = false, afterNumber = false;
            for (CharIterator c = std::next(start); c != line.chars_.end(); ++c) {
                if (!isSeparator(c->value_)) continue;
                processWord(start, c, zone, glued, afterNumber, zone ? CapitalStemTest() : atCapHeight);
                if (!zone) readSmallAmongCapitals(start, c);
                glued = isGlue(c->value_) && start != c;
                // Tested after processWord, so a word just corrected to digits can pass the hint
                // on to the next one.
                afterNumber = !zone && isNumber(start, c) && followsNumber(c->value_);
                start = std::next(c);
                // Two separators in a row leave an empty word in starts; the word rules find
                // nothing in it and change nothing.
                starts.push_back(start);
            }
            processWord(start, line.chars_.end(), zone, glued, afterNumber, zone ? CapitalStemTest() : atCapHeight);
            if (!zone) readSmallAmongCapitals(start, line.chars_.end());
            // A zero taken gives its neighbour a digit to stand by: "DOO2"
            // turns its second O first, then its first.
            const auto readZeros = [&]() {
                for (bool changed = true; changed;) {
                    changed = false;
                    for (TarvicChar& ch : line.chars_) {
                        // The call stands left of ||, so it is made for the remaining characters
                        // even after one has changed.
                        if (!(zone && ch.certain_)) changed = zeroRule_.apply(ch) || changed;
                    }
                }
            };
            readZeros();
            // Where certain readings are kept, the line is finished after class matching and the
            // zero rule; the rules below do not all spare certain characters.
            if (zone) continue;
            // The word rules read a digit among letters as the capital it
            // resembles (the 2 of a blurred z: "bft2q" to "bftZq"): measured
            // as the capitals were before them, such a capital as low as the
            // small letters near it is small. The capitals read before stay
            // as the word rules left them ("YMCA", "Clyde").
            readSameShapeCapitalsAsSmall(line, &digits);
            bool flaggedOnes = false;
            for (TarvicChar& ch : line.chars_) {
                if (readFlaggedIAsOne(ch)) {
                    flaggedOnes = true;
                    continue;
                }
                if (charCode(ch.value_) != u'l') continue;
                if (const auto measured = measureStem(ch))
                    flaggedOnes = readFlaggedLAsOne(ch, measured->first, measured->second) || flaggedOnes;
            }
            // A one read by its flag gives the ring beside it a digit to stand
            // by ("IO:26" read "1O:26").
            if (flaggedOnes) readZeros();
            for (size_t k = 0; k < starts.size(); ++k) {
                // The next start lies one past the separator, so stepping back gives the separator
                // itself as the word's end.
                const CharIterator wordEnd = k + 1 < starts.size() ? std::prev(starts[k + 1]) : line.chars_.end();
                // The order matters: an i found by its notch counts as a small neighbour for the
                // rules after it. A stem that measurably rises is made an l before
                // readOneAmongSmallAsLetter judges a remaining 1 by the heights within the word.
                readNotchedStemAsI(starts[k], wordEnd, images.processedImage_);
                readLoneOneAsI(starts[k], wordEnd);
                readRisenStemAsL(starts[k], wordEnd, risesAbove);
                readOneAmongSmallAsLetter(starts[k], wordEnd);
                readStemAfterSmallAsLetter(starts[k], wordEnd, atCapHeight);
                readStemAfterMcAsCapital(starts[k], wordEnd);
                readStemAfterCapitalAsLetter(starts[k], wordEnd);
                readInitialStemAsCapitalI(starts[k], wordEnd, atAscenderHeight);
            }
            readIbanGroups(line);
            joinVinHalves(line);
            // Tokens end at white space alone, unlike the words above, so numbers and host names
            // keep their inner marks: "2.475.7O" is one token here.
            for (CharIterator token = line.chars_.begin(); token != line.chars_.end();) {
                CharIterator tokenEnd = token;
                while (tokenEnd != line.chars_.end() && !isOcrWhitespace(charCode(tokenEnd->value_))) ++tokenEnd;
                // The speck has to go first, because readVinAlphabet accepts the exact length
                // only.
                dropVinSpeck(line, token, tokenEnd);
                readVinAlphabet(token, tokenEnd);
                readNumberPlaces(token, tokenEnd);
                readHostName(line.chars_, token, tokenEnd);
                readTrailingHyphen(line.chars_, token, tokenEnd);
                readHyphenRunIntoArc(line.chars_, token, tokenEnd);
                // Last: it may take out the token's first character.
                readDateMarks(line, token, tokenEnd);
                // The token's first character may be gone by now, so the walk goes on from
                // tokenEnd, past the white space.
                token = tokenEnd == line.chars_.end() ? tokenEnd : std::next(tokenEnd);
            }
            // A number whose last digit read as a letter until now ("2.475.7O")
            // shows its groups only here.
            settleNumberMarks(line);
        }
    }
}

}  // namespace ocr
