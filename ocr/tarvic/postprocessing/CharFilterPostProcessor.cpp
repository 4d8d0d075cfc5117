/*
 * Sorts out marks whose size or place makes them implausible as characters. process first looks at
 * the marks the size test would delete and rereads some as a full stop, comma or hyphen, judging
 * by the neighbours in their line. It then collects frames and lone rules, and removes all
 * rejected characters in one sweep before the boxes are recomputed. The predicates work on boxes
 * and readings alone and reach the neighbours through line_, so that pointer has to name the line
 * that really holds the character.
 */
#include "ocr/tarvic/postprocessing/CharFilterPostProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "core/runtime/Unicode.h"
#include "ocr/tarvic/postprocessing/CasePostProcessor.h"

namespace ocr {

namespace {

// These marks are low by nature: shouldDelete spares them the minimal height, and
// isStemAmongLetters accepts one of them beside a stem.
bool isSmallPunctuation(int32_t value) {
    switch (value) {
        case '"': case '\'': case ',': case '-': case '.': case '_': return true;
        default: return false;
    }
}

/// A zone's filler below the minimal character height stays when it is high
/// enough against the other characters of its line.
bool fillerStands(const TarvicChar& c, const TarvicEngineOptions& options) {
    if (options.documentType_ != kZoneDocumentType || c.value_ != '<' || !c.line_) return false;
    std::vector<int32_t> heights;
    for (const TarvicChar& other : c.line_->chars_) {
        // Other fillers and spaces are not measured, so a line of nothing but fillers leaves the
        // list empty and the filler gets no exemption.
        if (other.value_ != '<' && !isOcrWhitespace(uint32_t(other.value_))) heights.push_back(other.box_.height);
    }
    if (heights.empty()) return false;
    // With a median height of 20 the bound is 12: a filler 13 high stays, one 11 high does not.
    return double(c.box_.height) >= kZoneFillerHeightShare * double(upperMedian(std::move(heights)));
}

// ASCII digits only, unlike isLetterOrDigit, which asks the Unicode tables.
bool isDigitValue(const TarvicChar& c) { return c.value_ >= '0' && c.value_ <= '9'; }

bool isLetterValue(const TarvicChar& g) {
    // The sign is tested as well because the 16 bit mask would turn a negative value into some
    // ordinary code unit.
    return g.value_ >= 0 && qzx::unicode::isLetter(uint32_t(g.value_) & 0xFFFFu);
}

bool isLetterOrDigit(const TarvicChar& g) {
    const uint32_t code = uint32_t(g.value_) & 0xFFFFu;
    return g.value_ >= 0 && (qzx::unicode::isLetter(code) || qzx::unicode::isDigit(code));
}

/// The glyphs before and after `c` in its line; false at either end or
/// outside a line.
bool neighboursOf(const TarvicChar& c, const TarvicChar*& before, const TarvicChar*& after) {
    if (!c.line_) return false;
    const auto& chars = c.line_->chars_;
    const auto at = placeInLine(c);
    // The two end tests come before std::prev and std::next, which may not step outside the list.
    // On false the output pointers are left as they were.
    if (at == chars.end() || at == chars.begin() || std::next(at) == chars.end()) return false;
    before = &*std::prev(at);
    after = &*std::next(at);
    return true;
}

}  // namespace

bool isThinHyphenBetweenDigits(const TarvicChar& c) {
    // An integer product, so the bound is exact: 9 by 3 passes, 8 by 3 does not.
    if (c.value_ != '-' || c.box_.width < kThinHyphenRatio * c.box_.height) return false;
    const TarvicChar *before = nullptr, *after = nullptr;
    return neighboursOf(c, before, after) && isDigitValue(*before) && isDigitValue(*after);
}

bool isBlurredHyphenBetweenDigits(const TarvicChar& c) {
    if (c.box_.width < c.box_.height || !bestCandidateOf(c, u'-')) return false;
    const TarvicChar *left = nullptr, *right = nullptr;
    if (!neighboursOf(c, left, right) || !isDigitValue(*left) || !isDigitValue(*right)) return false;
    const double height = 0.5 * double(left->box_.height + right->box_.height);
    // The higher top and the lower bottom of the two digits are taken, so the band the mark must
    // float in spans both even when they stand a little askew.
    const int32_t top = std::min(left->box_.y, right->box_.y);
    const int32_t baseline = std::max(left->box_.y + left->box_.height, right->box_.y + right->box_.height);
    const double lift = kDashLift * height;
    // For digits 15 high from row 0 the mark must be at least 3.75 wide, end above row 12 and
    // start below row 3. One 5 wide and 4 high at row 7 ends at 11 and passes.
    return double(c.box_.width) >= kDashWidth * height && double(c.box_.y + c.box_.height) < double(baseline) - lift &&
           double(c.box_.y) > double(top) + lift;
}

bool isStemAmongLetters(const TarvicChar& c) {
    const char16_t code = charCode(c.value_);
    if (code != u'I' && code != u'l' && !(code == u'i' && hasDetachedTop(c))) return false;
    const TarvicChar *before = nullptr, *after = nullptr;
    if (!neighboursOf(c, before, after)) return false;
    // A stem 20 high accepts neighbours up to 22 high.
    const double tallest = double(c.box_.height) * (1.0 + kStemNeighbourRise);
    int32_t letters = 0;
    for (const TarvicChar* other : {before, after}) {
        const bool letter = qzx::unicode::isLetter(charCode(other->value_));
        if (!letter && !isSmallPunctuation(other->value_)) return false;
        if (double(other->box_.height) > tallest) return false;
        letters += letter ? 1 : 0;
    }
    // Punctuation on both sides leaves the count at 0, so a stem between two marks is not spared.
    return letters > 0;
}

int32_t lowMarkBetweenDigits(const TarvicChar& c) {
    const TarvicChar *left = nullptr, *right = nullptr;
    if (!neighboursOf(c, left, right) || !isDigitValue(*left) || !isDigitValue(*right)) return 0;
    const TarvicChar& before = *left;
    const TarvicChar& after = *right;
    const double height = 0.5 * double(before.box_.height + after.box_.height);
    const int32_t baseline = std::max(before.box_.y + before.box_.height, after.box_.y + after.box_.height);
    if (double(c.box_.height) > kLowMarkHeightShare * height) return 0;
    // For digits 20 high with their baseline at row 20, a mark 3 wide and 6 high at row 16 passes
    // all the tests: 6 is within 10, 16 is below 15, 6 is twice 3, and its bottom at 22 passes the
    // baseline.
    if (double(c.box_.y) < double(baseline) - kLowMarkRise * height) return 0;
    // A speck of noise in a number is as wide as it is high; a comma's tail
    // is at least twice as high and reaches below the baseline.
    if (c.box_.height < kCommaAspect * c.box_.width || c.box_.y + c.box_.height <= baseline) return 0;
    return ',';
}

bool isPieceOfNextFoot(const TarvicChar& c) {
    const TarvicChar *before = nullptr, *after = nullptr;
    if (!neighboursOf(c, before, after) || !isLetterValue(*before) || !isLetterValue(*after)) return false;
    const double height = double(std::min(before->box_.height, after->box_.height));
    const int32_t gapBefore = c.box_.x - (before->box_.x + before->box_.width);
    // With the lower letter 20 high, the gap before the mark must be 5 or more while the next
    // letter starts no later than the mark's right edge. A mark overlapping the letter before it
    // has a negative gap and fails.
    return after->box_.x <= c.box_.x + c.box_.width && double(gapBefore) >= kStopWordGap * height;
}

bool isStopBetweenLetters(const TarvicChar& c) {
    if ((c.value_ != '.' && c.value_ != '-' && c.value_ != ',') || c.box_.height < 2 || c.box_.width < 2) return false;
    const TarvicChar *left = nullptr, *right = nullptr;
    if (!neighboursOf(c, left, right) || !isLetterValue(*left) || !isLetterValue(*right)) return false;
    const TarvicChar& before = *left;
    const TarvicChar& after = *right;
    const double height = double(std::min(before.box_.height, after.box_.height));
    // The higher of the two bottoms, so the descender of a p or g does not pull the baseline down.
    const int32_t baseline = std::min(before.box_.y + before.box_.height, after.box_.y + after.box_.height);
    // Beside a letter 20 high the mark may be 6 high and 10 wide, and its bottom may lie up to 3
    // rows above or below the baseline.
    if (double(c.box_.height) > kLetterStopHeight * height || double(c.box_.width) > kLetterStopWidth * height) {
        return false;
    }
    if (isPieceOfNextFoot(c)) return false;
    return double(std::abs(c.box_.y + c.box_.height - baseline)) <= kLetterStopRest * height;
}

bool isFloatingSpeck(const TarvicChar& c) {
    if (c.value_ != '.') return false;
    const TarvicChar *left = nullptr, *right = nullptr;
    if (!neighboursOf(c, left, right) || !isLetterOrDigit(*left) || !isLetterOrDigit(*right)) return false;
    const double height = double(std::min(left->box_.height, right->box_.height));
    const int32_t baseline = std::min(left->box_.y + left->box_.height, right->box_.y + right->box_.height);
    // Beside letters 24 high a speck is at most 3 pixels either way, and its bottom must be more
    // than 6 rows above the baseline.
    if (double(std::max(c.box_.width, c.box_.height)) > kSpeckSize * height) return false;
    return double(baseline - (c.box_.y + c.box_.height)) > kSpeckLift * height;
}

// The pointers returned lead into the result's own characters, so they have to be used before
// anything is removed from it.
std::vector<const TarvicChar*> framesOfGlyphs(const TarvicResult& result) {
    std::vector<const TarvicChar*> glyphs;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            for (const TarvicChar& c : line.chars_) {
                const uint32_t code = uint32_t(c.value_) & 0xFFFFu;
                if (c.value_ >= 0 && (qzx::unicode::isLetter(code) || qzx::unicode::isDigit(code))) glyphs.push_back(&c);
            }
        }
    }
    // The glyphs by their left column: a page may hold thousands.
    std::vector<const TarvicChar*> byLeft = glyphs;
    std::sort(byLeft.begin(), byLeft.end(),
              [](const TarvicChar* a, const TarvicChar* b) { return a->box_.x < b->box_.x; });
    const auto startsBefore = [](const TarvicChar* g, int32_t x) { return g->box_.x < x; };
    std::vector<const TarvicChar*> frames;
    // Whether `c` is the only character of its line, spaces aside, and a
    // narrow bar much higher than the letters and digits of the other lines.
    const auto isLoneRule = [&](const TarvicChar& c, const TarvicLine& line) {
        // Widened to 64 bits so that a very wide box cannot overflow the product. A bar 3 wide and
        // 24 high passes, one 4 wide needs 32.
        if (int64_t(c.box_.width) * kRuleAspect > c.box_.height) return false;
        for (const TarvicChar& other : line.chars_) {
            if (&other != &c && !isOcrWhitespace(uint32_t(other.value_) & 0xFFFFu)) return false;
        }
        std::vector<int32_t> heights;
        for (const TarvicChar* g : glyphs) {
            if (g->line_ != c.line_) heights.push_back(g->box_.height);
        }
        // Without letters or digits on other lines there is nothing to measure against, and the
        // bar is kept.
        return !heights.empty() && double(c.box_.height) >= kRuleHeightShare * double(upperMedian(std::move(heights)));
    };
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            for (const TarvicChar& c : line.chars_) {
                if (isLoneRule(c, line)) {
                    frames.push_back(&c);
                    continue;
                }
                // Only glyphs starting within the character's columns can lie
                // inside its box.
                int32_t held = 0;
                for (auto g = std::lower_bound(byLeft.begin(), byLeft.end(), c.box_.x, startsBefore);
                     g != byLeft.end() && (*g)->box_.x < c.box_.x + c.box_.width && held < kFramedGlyphs; ++g) {
                    // The intersection equals the glyph's box just when the glyph lies wholly
                    // inside. Glyphs of the character's own line, itself included, do not count.
                    if ((*g)->line_ != c.line_ && ((*g)->box_ & c.box_) == (*g)->box_) ++held;
                }
                if (held >= kFramedGlyphs) frames.push_back(&c);
            }
        }
    }
    return frames;
}

bool CharFilterPostProcessor::shouldDelete(const TarvicChar& c, const TarvicEngineOptions& options) {
    const int32_t h = c.box_.height;
    const int32_t w = c.box_.width;
    if (h > int32_t(options.maximalCharHeight_)) return true;
    // The minimal height spares small punctuation and fillers that stand; the maximal height above
    // spares nothing.
    if (!isSmallPunctuation(c.value_) && h < int32_t(options.minimalCharHeight_) && !fillerStands(c, options)) {
        return true;
    }
    if (!c.certain_ && (h < 2 || w < 2) && !isThinHyphenBetweenDigits(c)) return true;
    for (const TarvicCandidate& candidate : c.candidates_) {
        // Finds the candidate the present reading was taken from. A mark whose value_ has been
        // changed by hand no longer matches its old candidate, so this test then passes it by.
        if (candidate.value == c.value_ && candidate.font == c.font_ && candidate.score == c.score_ &&
            candidate.status == 1) {
            if ((h < 5 || w < 5) && !isStemAmongLetters(c)) return true;
            break;
        }
    }
    const uint32_t code = uint32_t(c.value_) & 0xFFFFu;
    // A capital or digit of 9 pixels or less goes whatever the options say, and even when its
    // reading is certain.
    if (c.value_ >= 0 && (qzx::unicode::isUpper(code) || qzx::unicode::isDigit(code)) && h <= 9) return true;
    return false;
}

void CharFilterPostProcessor::process(TarvicResult& result, const TarvicImageSet&, const TarvicEngineOptions& options,
                                      OcrEngineDelegate&) {
    stamp(kCharFilterPostProcessor);
    // A zone's model has no comma, nor has a reading whose whitelist leaves
    // it out; the same holds for the full stop.
    const auto allowed = [&](char16_t code) {
        // An empty whitelist allows everything; otherwise the mark must be listed for some font.
        return options.documentType_ != kZoneDocumentType &&
               (options.whitelist_.empty() ||
                findCharKey(options.whitelist_, OcrCharKey{code, kAnyFont}) != options.whitelist_.end());
    };
    const bool commaAllowed = allowed(u','), stopAllowed = allowed(u'.'), hyphenAllowed = allowed(u'-');
    // Full stops kept between letters and hyphens between digits (their
    // candidate, out of place, would delete them again).
    std::vector<const TarvicChar*> stops;
    // Readings change in place and nothing is removed yet, so the addresses gathered in stops stay
    // good and the neighbours are all still there.
    forEachChar(result, [&](TarvicChar& c) {
        if (!shouldDelete(c, options)) return;
        if (stopAllowed && isStopBetweenLetters(c)) {
            c.value_ = '.';
            stops.push_back(&c);
        } else if (const int32_t mark = commaAllowed ? lowMarkBetweenDigits(c) : 0) {
            // A comma is not added to stops and so faces shouldDelete again below. Its new value
            // already exempts it from the minimal height.
            c.value_ = mark;
        } else if (hyphenAllowed && isBlurredHyphenBetweenDigits(c)) {
            takeCandidate(c, *bestCandidateOf(c, u'-'));
            stops.push_back(&c);
        }
    });
    // Taken after the rereading, so a mark turned into a hyphen is not counted as a letter, and
    // before the removal, which would leave these pointers dangling.
    const std::vector<const TarvicChar*> frames = framesOfGlyphs(result);
    removeChars(result, [&](const TarvicChar& c) {
        if (std::find(stops.begin(), stops.end(), &c) != stops.end()) return false;
        // The speck and foot tests also catch marks that pass the size test; a mark in stops has
        // already been kept above, whatever these would say.
        return shouldDelete(c, options) || isFloatingSpeck(c) || (c.value_ == '.' && isPieceOfNextFoot(c)) ||
               std::find(frames.begin(), frames.end(), &c) != frames.end();
    });
    result.calculateBox();
}

}  // namespace ocr
