/*
 * Corrects the characters of a machine-readable zone by where they stand. The line lengths give a
 * width, the width with the line and index gives the kind of each place, and a character that
 * contradicts its kind is replaced from its own candidates or, failing that, by a look-alike. A
 * second pass over the names line then turns everything behind a long enough filler run into
 * fillers. The functions keep no state between calls; places are edited where they lie, and
 * indices count from 0.
 */
#include "ocr/result/ZonePlaces.h"

#include <algorithm>
#include <cstring>

namespace ocr {

namespace {

bool isZoneDigit(int32_t v) { return v >= '0' && v <= '9'; }
bool isZoneLetter(int32_t v) { return v >= 'A' && v <= 'Z'; }

// The lower bound matters: strchr also finds the terminating zero, so 0 would otherwise pass as a
// sex letter.
bool isZoneSex(int32_t v) { return v > 0 && v < 128 && std::strchr(kZoneSexLetters, v) != nullptr; }

// Deliberately loose: a letter place refuses only digits and a digit place only the letters A to
// Z, so fillers pass in both and are never replaced for their kind.
bool kindFits(ZoneCharKind kind, int32_t v) {
    switch (kind) {
        case ZoneCharKind::kSex: return isZoneSex(v);
        case ZoneCharKind::kLetter: return !isZoneDigit(v);
        case ZoneCharKind::kDigit: return !isZoneLetter(v);
        case ZoneCharKind::kAny: return true;
    }
    return true;
}

/// The kinds of a line of the two-line layouts' second line: number, check,
/// nationality, birth and its check, sex, expiry and its check; the
/// optional data after it and the last check digit (and TD3's check of
/// the personal number before it).
ZoneCharKind secondLineKind(int32_t width, int32_t i) {
    if (i <= 8) return ZoneCharKind::kAny;
    if (i == 9) return ZoneCharKind::kDigit;
    if (i <= 12) return ZoneCharKind::kLetter;
    if (i <= 19) return ZoneCharKind::kDigit;
    if (i == 20) return ZoneCharKind::kSex;
    if (i <= 27) return ZoneCharKind::kDigit;
    // Only the optional data is left here, so the last place (35 or 43) and, for width 44, place
    // 42 are picked out of it.
    if (i == width - 1) return ZoneCharKind::kDigit;
    if (width == 44 && i == 42) return ZoneCharKind::kDigit;
    return ZoneCharKind::kAny;
}

void settleToKind(ZonePlace& c, ZoneCharKind kind) {
    if (c.value < 0 || kindFits(kind, c.value)) return;
    // Stricter than kindFits: a replacement for a misfit must be a real digit or letter, so a
    // filler candidate is not taken in its stead. Only the sex place accepts '<' here.
    const auto fits = [kind](int32_t v) {
        switch (kind) {
            case ZoneCharKind::kDigit: return isZoneDigit(v);
            case ZoneCharKind::kSex: return isZoneSex(v);
            default: return isZoneLetter(v);
        }
    };
    int32_t best = -1;
    for (size_t k = 0; k < c.candidates.size(); ++k) {
        const ZoneCandidate& candidate = c.candidates[k];
        // The strict comparison keeps the earlier of two candidates with equal scores. An 'O' on a
        // digit place with candidates 'Q' at 0.9 and '0' at 0.4 becomes '0', since 'Q' is no
        // digit.
        if (fits(candidate.value) && (best < 0 || candidate.score > c.candidates[size_t(best)].score)) best = int32_t(k);
    }
    if (best >= 0) {
        c.value = c.candidates[size_t(best)].value;
        c.taken = best;
        return;
    }
    if (kind == ZoneCharKind::kSex) return;
    // The narrowing loses nothing: a misfit on a digit place is A to Z, and one on a letter place
    // is 0 to 9.
    const char v = char(c.value);
    const char lookalike = kind == ZoneCharKind::kDigit ? zoneDigitLookalike(v) : zoneLetterLookalike(v);
    if (lookalike != 0) c.value = lookalike;
}

/// The character becomes a filler, taking its candidate '<' when it has one.
void toFiller(ZonePlace& c) {
    for (size_t k = 0; k < c.candidates.size(); ++k) {
        if (c.candidates[k].value == '<') {
            c.taken = int32_t(k);
            break;
        }
    }
    c.value = '<';
}

}  // namespace

int32_t zoneWidthOfLines(const std::vector<int32_t>& lengths) {
    // Three lines settle the width by their count alone; their lengths are compared with it later,
    // line by line.
    if (lengths.size() == 3) return kZoneThreeLineWidth;
    if (lengths.size() != 2) return 0;
    int32_t width = 0;
    for (int32_t candidate : kZoneTwoLineWidths) {
        if (std::find(lengths.begin(), lengths.end(), candidate) == lengths.end()) continue;
        // A second width found means the two lines disagree, as with 36 and 44. Lengths 44 and 43
        // still give 44, because one line of full length is enough, and 44 twice matches just
        // once.
        if (width != 0) return 0;
        width = candidate;
    }
    return width;
}

ZoneCharKind zoneCharKind(int32_t width, int32_t line, int32_t index) {
    if (index < 0 || index >= width) return ZoneCharKind::kAny;
    if (width == kZoneThreeLineWidth) {
        switch (line) {
            case 0:
                // Code and issuing state; number, its check, optional data.
                if (index <= 4) return ZoneCharKind::kLetter;
                // Places 5 to 13 hold the number and 14 its check digit; the rest of the line is
                // free.
                return index == 14 ? ZoneCharKind::kDigit : ZoneCharKind::kAny;
            case 1:
                // Birth and check, sex, expiry and check, nationality,
                // optional data, the check of the whole.
                if (index <= 6) return ZoneCharKind::kDigit;
                if (index == 7) return ZoneCharKind::kSex;
                // Places 8 to 13 are the expiry and 14 its check. Each test relies on the ones
                // above having returned, so their order must stay.
                if (index <= 14) return ZoneCharKind::kDigit;
                if (index <= 17) return ZoneCharKind::kLetter;
                return index == 29 ? ZoneCharKind::kDigit : ZoneCharKind::kAny;
            case 2: return ZoneCharKind::kLetter;
            default: return ZoneCharKind::kAny;
        }
    }
    if (width != kZoneTwoLineWidths[0] && width != kZoneTwoLineWidths[1]) return ZoneCharKind::kAny;
    switch (line) {
        case 0: return ZoneCharKind::kLetter;
        case 1: return secondLineKind(width, index);
        default: return ZoneCharKind::kAny;
    }
}

int32_t zoneNamesStart(int32_t width, int32_t line) {
    // 0 is a valid start here, so callers must test for a negative result rather than for zero.
    if (width == kZoneThreeLineWidth) return line == 2 ? 0 : -1;
    if (width == kZoneTwoLineWidths[0] || width == kZoneTwoLineWidths[1]) return line == 0 ? 5 : -1;
    return -1;
}

char zoneDigitLookalike(char letter) {
    switch (letter) {
        // Three letters share '0', so the mapping cannot be undone: zoneLetterLookalike turns '0'
        // into 'O' alone.
        case 'O': case 'D': case 'Q': return '0';
        case 'I': return '1';
        case 'Z': return '2';
        case 'A': return '4';
        case 'S': return '5';
        case 'G': return '6';
        case 'T': return '7';
        case 'B': return '8';
        default: return 0;
    }
}

char zoneLetterLookalike(char digit) {
    switch (digit) {
        case '0': return 'O';
        case '1': return 'I';
        case '2': return 'Z';
        case '4': return 'A';
        case '5': return 'S';
        case '6': return 'G';
        case '7': return 'T';
        case '8': return 'B';
        // '3' and '9' end here, so on a letter place they stay unless a candidate letter replaces
        // them.
        default: return 0;
    }
}

void settleZonePlaces(std::vector<std::vector<ZonePlace>>& lines) {
    std::vector<int32_t> lengths;
    for (const std::vector<ZonePlace>& line : lines) lengths.push_back(int32_t(line.size()));
    const int32_t width = zoneWidthOfLines(lengths);
    if (width == 0) return;
    for (size_t l = 0; l < lines.size(); ++l) {
        std::vector<ZonePlace>& row = lines[l];
        // One lost or extra glyph shifts the places behind it, so the kinds would be applied to
        // the wrong characters.
        if (int32_t(row.size()) != width) continue;
        for (int32_t i = 0; i < width; ++i) settleToKind(row[size_t(i)], zoneCharKind(width, int32_t(l), i));
        const int32_t names = zoneNamesStart(width, int32_t(l));
        if (names < 0) continue;
        // After the first run of kZoneFillerRun fillers only fillers follow.
        int32_t run = 0;
        for (int32_t i = names; i < width; ++i) {
            ZonePlace& c = row[size_t(i)];
            // Once the run reaches the limit it is no longer updated, so the rest of the line is
            // filled. In "SMITH<<ANNA<<<K<" the two fillers after SMITH are reset by the A, while
            // the three after ANNA turn the K into '<'.
            if (run >= kZoneFillerRun) {
                if (c.value != '<') toFiller(c);
            } else {
                run = c.value == '<' ? run + 1 : 0;
            }
        }
    }
}

}  // namespace ocr
