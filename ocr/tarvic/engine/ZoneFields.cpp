#include "ocr/tarvic/engine/ZoneFields.h"

#include <cstring>
#include <vector>

#include "ocr/result/OcrResult.h"
#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/engine/ZoneLines.h"

namespace ocr {

namespace {

bool isZoneDigit(int32_t v) { return v >= '0' && v <= '9'; }
bool isZoneLetter(int32_t v) { return v >= 'A' && v <= 'Z'; }

bool isZoneSex(int32_t v) { return v > 0 && v < 128 && std::strchr(kZoneSexLetters, v) != nullptr; }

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
    if (i == width - 1) return ZoneCharKind::kDigit;
    if (width == 44 && i == 42) return ZoneCharKind::kDigit;
    return ZoneCharKind::kAny;
}

void settleToKind(TarvicChar& c, ZoneCharKind kind) {
    if (c.value_ < 0 || kindFits(kind, c.value_)) return;
    const auto fits = [kind](int32_t v) {
        switch (kind) {
            case ZoneCharKind::kDigit: return isZoneDigit(v);
            case ZoneCharKind::kSex: return isZoneSex(v);
            default: return isZoneLetter(v);
        }
    };
    const TarvicCandidate* best = nullptr;
    for (const TarvicCandidate& k : c.candidates_) {
        if (fits(k.value) && (!best || k.score > best->score)) best = &k;
    }
    if (best) {
        c.value_ = best->value;
        c.font_ = best->font;
        c.score_ = best->score;
        c.certain_ = best->certain;
        return;
    }
    if (kind == ZoneCharKind::kSex) return;
    const char v = char(c.value_);
    const char lookalike = kind == ZoneCharKind::kDigit ? zoneDigitLookalike(v) : zoneLetterLookalike(v);
    if (lookalike != 0) c.value_ = lookalike;
}

}  // namespace

ZoneCharKind zoneCharKind(int32_t width, int32_t line, int32_t index) {
    if (index < 0 || index >= width) return ZoneCharKind::kAny;
    if (width == kZoneThreeLineWidth) {
        switch (line) {
            case 0:
                // Code and issuing state; number, its check, optional data.
                if (index <= 4) return ZoneCharKind::kLetter;
                return index == 14 ? ZoneCharKind::kDigit : ZoneCharKind::kAny;
            case 1:
                // Birth and check, sex, expiry and check, nationality,
                // optional data, the check of the whole.
                if (index <= 6) return ZoneCharKind::kDigit;
                if (index == 7) return ZoneCharKind::kSex;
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

char zoneDigitLookalike(char letter) {
    switch (letter) {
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
        default: return 0;
    }
}

namespace {

/// The visible characters of each line of `result` with any, lines from the
/// top by the middles of their boxes.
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

/// Places [begin, end) of line `line`.
struct ZoneRange {
    int32_t line = 0, begin = 0, end = 0;
};

/// A check digit at `place` of line `line` over the ranges in order.
struct ZoneCheck {
    std::vector<ZoneRange> ranges;
    int32_t line = 0, place = 0;
};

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

/// The character becomes a filler, with the score and certainty of its
/// candidate '<' when it has one.
void toFiller(TarvicChar& c) {
    for (const TarvicCandidate& k : c.candidates_) {
        if (k.value == '<') {
            c.font_ = k.font, c.score_ = k.score, c.certain_ = k.certain;
            break;
        }
    }
    c.value_ = '<';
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

int32_t zoneNamesStart(int32_t width, int32_t line) {
    if (width == kZoneThreeLineWidth) return line == 2 ? 0 : -1;
    if (width == kZoneTwoLineWidths[0] || width == kZoneTwoLineWidths[1]) return line == 0 ? 5 : -1;
    return -1;
}

void settleZoneFields(TarvicResult& result) {
    const int32_t width = zoneWidth(result);
    if (width == 0) return;
    const std::vector<std::vector<TarvicChar*>> rows = zoneRows(result);
    for (size_t l = 0; l < rows.size(); ++l) {
        if (int32_t(rows[l].size()) != width) continue;
        for (int32_t i = 0; i < width; ++i) settleToKind(*rows[l][size_t(i)], zoneCharKind(width, int32_t(l), i));
        const int32_t names = zoneNamesStart(width, int32_t(l));
        if (names < 0) continue;
        // After the first run of kZoneFillerRun fillers only fillers follow.
        int32_t run = 0;
        for (int32_t i = names; i < width; ++i) {
            TarvicChar& c = *rows[l][size_t(i)];
            if (run >= kZoneFillerRun) {
                if (c.value_ != '<') toFiller(c);
            } else {
                run = c.value_ == '<' ? run + 1 : 0;
            }
        }
    }
}

int32_t zoneAgreement(const TarvicResult& result) {
    const int32_t width = zoneWidth(result);
    if (width == 0) return -1;
    const std::vector<std::string> texts = zoneTexts(result);
    if (texts.size() != (width == kZoneThreeLineWidth ? 3u : 2u)) return -1;
    for (const std::string& text : texts) {
        if (int32_t(text.size()) != width) return -1;
    }
    int32_t holding = 0;
    for (const ZoneCheck& check : zoneChecks(width)) {
        std::string values;
        for (const ZoneRange& r : check.ranges) values += texts[size_t(r.line)].substr(size_t(r.begin), size_t(r.end - r.begin));
        holding += zoneCheckDigit(values) - '0' == zoneCheckValue(uint8_t(texts[size_t(check.line)][size_t(check.place)]));
    }
    return holding;
}

int32_t zoneLineCount(const TarvicResult& result) { return int32_t(zoneTexts(result).size()); }

int32_t zoneFullAgreement(const TarvicResult& result) {
    const int32_t width = zoneWidth(result);
    return width == 0 ? 0 : int32_t(zoneChecks(width).size());
}

}  // namespace ocr
