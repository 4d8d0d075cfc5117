/*
 * Settles the characters of a machine-readable zone by what each place may hold and by the check
 * digits over its fields, and counts how many of those digits hold. The settling passes take the
 * lines from the top through zoneRows, whose pointers lead back to the glyphs behind a copied
 * text. The two check-digit passes need a zone that wholeZone accepts, try their changes on its
 * texts and write to the result last, so giving up halfway leaves it as read. The tie pass follows
 * the O and 0 pass, since it acts only where a check still fails.
 */
#include "ocr/tarvic/engine/ZoneFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "ocr/result/OcrResult.h"
#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/engine/ZoneLines.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

namespace {

/// Places [begin, end) of line `line`.
struct ZoneRange {
    int32_t line = 0, begin = 0, end = 0;
};

/// A check digit at `place` of line `line` over the ranges in order.
struct ZoneCheck {
    // The order of the ranges is part of the check: their characters are joined before weighting,
    // so the weights 7, 3, 1 run on from one range into the next.
    std::vector<ZoneRange> ranges;
    int32_t line = 0, place = 0;
};

// The composite comes last for each width; settleZoneRoundChecks tells it from the single fields'
// checks by that. Ranges exclude their end: {1, 0, 6} covers places 0 to 5, and its digit stands
// at 6.
std::vector<ZoneCheck> zoneChecks(int32_t width) {
    if (width == kZoneThreeLineWidth) {
        return {{{{0, 5, 14}}, 0, 14},
                {{{1, 0, 6}}, 1, 6},
                {{{1, 8, 14}}, 1, 14},
                {{{0, 5, 30}, {1, 0, 7}, {1, 8, 15}, {1, 18, 29}}, 1, 29}};
    }
    std::vector<ZoneCheck> checks = {{{{1, 0, 9}}, 1, 9}, {{{1, 13, 19}}, 1, 19}, {{{1, 21, 27}}, 1, 27}};
    if (width == kZoneTwoLineWidths[1]) checks.push_back({{{1, 28, 42}}, 1, 42});
    checks.push_back({{{1, 0, 10}, {1, 13, 20}, {1, 21, width - 1}}, 1, width - 1});
    return checks;
}

/// The texts of zoneRows, of a result left as it is.
std::vector<std::string> zoneTexts(const TarvicResult& result) {
    std::vector<std::pair<int32_t, std::string>> lines;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            std::string text;
            for (const TarvicChar& c : line.chars_) {
                if (!isOcrWhitespace(uint32_t(c.value_))) text.push_back(char(c.value_));
            }
            if (!text.empty()) lines.emplace_back(line.box_.y + line.box_.height / 2, text);
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> texts;
    for (auto& line : lines) texts.push_back(std::move(line.second));
    return texts;
}

}  // namespace

// The pointers lead into the result's own characters and hold only while those stay in their
// lists. zoneTexts sorts by the same rule, equal middles keeping the result's order, so a line
// number means the same in both.
std::vector<std::vector<TarvicChar*>> zoneRows(TarvicResult& result) {
    std::vector<TarvicLine*> lines;
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            const bool visible = std::any_of(line.chars_.begin(), line.chars_.end(),
                                             [](const TarvicChar& c) { return !isOcrWhitespace(uint32_t(c.value_)); });
            if (visible) lines.push_back(&line);
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const TarvicLine* a, const TarvicLine* b) {
        return a->box_.y + a->box_.height / 2 < b->box_.y + b->box_.height / 2;
    });
    std::vector<std::vector<TarvicChar*>> rows;
    for (TarvicLine* line : lines) {
        std::vector<TarvicChar*>& chars = rows.emplace_back();
        for (TarvicChar& c : line->chars_) {
            if (!isOcrWhitespace(uint32_t(c.value_))) chars.push_back(&c);
        }
    }
    return rows;
}

void settleZoneFields(TarvicResult& result) {
    const std::vector<std::vector<TarvicChar*>> rows = zoneRows(result);
    std::vector<std::vector<ZonePlace>> places(rows.size());
    for (size_t l = 0; l < rows.size(); ++l) {
        for (const TarvicChar* c : rows[l]) {
            ZonePlace& place = places[l].emplace_back();
            place.value = c->value_;
            // Copied in the order of candidates_, because place.taken comes back as an index that
            // is used on that list below.
            for (const TarvicCandidate& k : c->candidates_) place.candidates.push_back({k.value, k.score});
        }
    }
    settleZonePlaces(places);
    for (size_t l = 0; l < rows.size(); ++l) {
        for (size_t i = 0; i < rows[l].size(); ++i) {
            TarvicChar& c = *rows[l][i];
            const ZonePlace& place = places[l][i];
            // A negative index means no candidate was taken. The value may have changed all the
            // same, so it is written back in either case.
            if (place.taken >= 0) {
                const TarvicCandidate& k = c.candidates_[size_t(place.taken)];
                c.font_ = k.font, c.score_ = k.score, c.certain_ = k.certain;
            }
            c.value_ = place.value;
        }
    }
}

namespace {

// Every line and place the check names must exist in texts; wholeZone and zoneAgreement see to
// that first. The field 630415 sums to 42 + 9 + 0 + 28 + 3 + 5 = 87, so its place must hold 7. A
// '<' there counts 0 and matches a sum ending in 0; a letter counts 10 or more and never matches.
bool holds(const ZoneCheck& check, const std::vector<std::string>& texts) {
    std::string values;
    for (const ZoneRange& r : check.ranges) values += texts[size_t(r.line)].substr(size_t(r.begin), size_t(r.end - r.begin));
    return zoneCheckDigit(values) - '0' == zoneCheckValue(uint8_t(texts[size_t(check.line)][size_t(check.place)]));
}

bool covers(const ZoneCheck& check, int32_t line, int32_t place) {
    return std::any_of(check.ranges.begin(), check.ranges.end(),
                       [&](const ZoneRange& r) { return r.line == line && place >= r.begin && place < r.end; });
}

/// The other of O and 0.
char roundTwin(char v) { return v == 'O' ? '0' : 'O'; }

/// A zone whose lines all hold its width: its rows, their texts with a
/// character outside ASCII as '?', and its checks.
struct WholeZone {
    int32_t width = 0;
    std::vector<std::vector<TarvicChar*>> rows;
    std::vector<std::string> texts;
    std::vector<ZoneCheck> checks;
};

/// The zone of `result` where it has as many lines as its width's layout,
/// each of that width.
std::optional<WholeZone> wholeZone(TarvicResult& result) {
    WholeZone zone;
    zone.width = zoneWidth(result);
    if (zone.width == 0) return std::nullopt;
    zone.rows = zoneRows(result);
    if (zone.rows.size() != (zone.width == kZoneThreeLineWidth ? 3u : 2u)) return std::nullopt;
    for (const std::vector<TarvicChar*>& row : zone.rows) {
        if (int32_t(row.size()) != zone.width) return std::nullopt;
        std::string& text = zone.texts.emplace_back();
        // One byte per glyph keeps texts[l][i] and rows[l][i] the same place; a '?' counts 0 in a
        // check.
        for (const TarvicChar* c : row) text.push_back(c->value_ > 0 && c->value_ < 128 ? char(c->value_) : '?');
    }
    zone.checks = zoneChecks(zone.width);
    return zone;
}

}  // namespace

// Checks are taken in order on the copied texts, so the composite is tested with the fields' turns
// in place. The fields' ranges do not overlap and the composite skips them, so no place is turned
// twice.
void settleZoneRoundChecks(TarvicResult& result, const std::unordered_map<const TarvicChar*, double>& margins) {
    std::optional<WholeZone> zone = wholeZone(result);
    if (!zone) return;
    const int32_t width = zone->width;
    const std::vector<std::vector<TarvicChar*>>& rows = zone->rows;
    std::vector<std::string>& texts = zone->texts;
    const std::vector<ZoneCheck>& checks = zone->checks;
    std::vector<std::pair<int32_t, int32_t>> turned;
    for (size_t i = 0; i < checks.size(); ++i) {
        const ZoneCheck& check = checks[i];
        if (holds(check, texts)) continue;
        // The composite turns only what no other check is over.
        const bool composite = i + 1 == checks.size();
        std::vector<std::pair<int32_t, int32_t>> mending;
        for (const ZoneRange& r : check.ranges) {
            for (int32_t p = r.begin; p < r.end; ++p) {
                char& v = texts[size_t(r.line)][size_t(p)];
                if ((v != 'O' && v != '0') || zoneCharKind(width, r.line, p) != ZoneCharKind::kAny) continue;
                if (composite && std::any_of(checks.begin(), checks.end() - 1,
                                             [&](const ZoneCheck& o) { return covers(o, r.line, p); })) {
                    continue;
                }
                // Each place is tried alone and turned back. O counts 24: a 0 turned to O at
                // weight 7 adds 168 and moves the check digit by 8, and an O turned to 0 at weight
                // 3 takes off 72, which moves it by 8 too, so both would mend the same check.
                v = roundTwin(v);
                if (holds(check, texts)) mending.emplace_back(r.line, p);
                v = roundTwin(v);
            }
        }
        // Of glyphs that would mend it alike, the one read O or 0 by a
        // hair, if it alone was.
        if (mending.size() > 1) {
            std::vector<std::pair<int32_t, int32_t>> doubtful;
            for (const auto& [line, place] : mending) {
                const auto margin = margins.find(rows[size_t(line)][size_t(place)]);
                if (margin != margins.end() && std::abs(margin->second) <= kZoneRoundDoubt) {
                    doubtful.emplace_back(line, place);
                }
            }
            // No doubtful glyph, or several, leaves a count other than one and ends the pass
            // below. A lone mending place skips this block and is turned whatever its margin.
            mending = std::move(doubtful);
        }
        // The turns stand together or not at all: a check that no turn
        // mends, or two glyphs that would mend it alike with neither alone
        // doubtful, leave the zone as read (a field with another glyph wrong
        // may hold its own check after a wrong turn; the zone's other checks
        // must hold as well).
        if (mending.size() != 1) return;
        const auto [line, place] = mending.front();
        texts[size_t(line)][size_t(place)] = roundTwin(texts[size_t(line)][size_t(place)]);
        turned.push_back(mending.front());
    }
    for (const auto& [line, place] : turned) {
        TarvicChar& c = *rows[size_t(line)][size_t(place)];
        const int32_t twin = roundTwin(char(c.value_));
        const auto candidate = std::find_if(c.candidates_.begin(), c.candidates_.end(),
                                            [twin](const TarvicCandidate& k) { return k.value == twin; });
        if (candidate != c.candidates_.end()) {
            takeCandidate(c, *candidate);
        } else {
            // Without a candidate of the twin only the value changes; font, score and certainty
            // stay as they were.
            c.value_ = twin;
        }
    }
}

namespace {

/// `code` may stand in a place of `kind`.
bool fitsPlace(ZoneCharKind kind, int32_t code) {
    const bool digit = code >= '0' && code <= '9', letter = code >= 'A' && code <= 'Z';
    if (!digit && !letter && code != '<') return false;
    switch (kind) {
        case ZoneCharKind::kLetter: return !digit;
        case ZoneCharKind::kDigit: return !letter;
        // Code 0, which strchr would find at the string's end, has already been turned away above.
        case ZoneCharKind::kSex: return std::strchr(kZoneSexLetters, code) != nullptr;
        case ZoneCharKind::kAny: return true;
    }
    return true;
}

}  // namespace

// Each near-equal candidate is tried alone in the copied texts, and those that make all checks
// hold are counted. Candidates are counted, not glyphs: two that would do for the same glyph also
// leave the zone as read.
void settleZoneCheckTies(TarvicResult& result) {
    std::optional<WholeZone> zone = wholeZone(result);
    if (!zone) return;
    const int32_t width = zone->width;
    const std::vector<std::vector<TarvicChar*>>& rows = zone->rows;
    std::vector<std::string>& texts = zone->texts;
    const std::vector<ZoneCheck>& checks = zone->checks;
    const auto allHold = [&] {
        return std::all_of(checks.begin(), checks.end(), [&](const ZoneCheck& check) { return holds(check, texts); });
    };
    if (allHold()) return;
    TarvicChar* glyph = nullptr;
    const TarvicCandidate* taken = nullptr;
    int32_t mending = 0;
    for (size_t l = 0; l < rows.size(); ++l) {
        for (size_t i = 0; i < rows[l].size(); ++i) {
            TarvicChar& c = *rows[l][i];
            // Finds the glyph's best score for the value it now holds, candidates of other values
            // ranking as -1. If none has that value, the search still returns one of the others,
            // and the test below skips the glyph for want of a score to compare with.
            const auto own = std::max_element(c.candidates_.begin(), c.candidates_.end(), [&](const auto& a, const auto& b) {
                return (a.value == c.value_ ? a.score : -1.0f) < (b.value == c.value_ ? b.score : -1.0f);
            });
            if (own == c.candidates_.end() || own->value != c.value_ || own->score <= 0) continue;
            const ZoneCharKind kind = zoneCharKind(width, int32_t(l), int32_t(i));
            char& v = texts[l][i];
            const char read = v;
            for (const TarvicCandidate& k : c.candidates_) {
                if (k.value == c.value_ || double(k.score) < kZoneCheckTieShare * double(own->score) ||
                    !fitsPlace(kind, k.value)) {
                    continue;
                }
                v = char(k.value);
                // Inside a field, a change shows only when the two values differ by other than a
                // multiple of ten: 8 turned to B adds 3, or 9 at weight 3, while 0 turned to A
                // adds 10 and mends nothing.
                if (allHold()) ++mending, glyph = &c, taken = &k;
                v = read;
            }
        }
    }
    if (mending == 1) takeCandidate(*glyph, *taken);
}

// Line count and lengths are tested first because holds indexes the texts by the layout's places.
// So -1 means the layout does not fit, and 0 that it fits but no check holds.
int32_t zoneAgreement(const TarvicResult& result) {
    const int32_t width = zoneWidth(result);
    if (width == 0) return -1;
    const std::vector<std::string> texts = zoneTexts(result);
    if (texts.size() != (width == kZoneThreeLineWidth ? 3u : 2u)) return -1;
    for (const std::string& text : texts) {
        if (int32_t(text.size()) != width) return -1;
    }
    int32_t holding = 0;
    for (const ZoneCheck& check : zoneChecks(width)) holding += holds(check, texts);
    return holding;
}

int32_t zoneLineCount(const TarvicResult& result) { return int32_t(zoneTexts(result).size()); }

// A result of no zone width gives 0 here but -1 from zoneAgreement, so comparing the two does not
// take it for a full match.
int32_t zoneFullAgreement(const TarvicResult& result) {
    const int32_t width = zoneWidth(result);
    return width == 0 ? 0 : int32_t(zoneChecks(width).size());
}

}  // namespace ocr
