/*
 * Merges two readings of the same text by pooling their characters and keeping, per line, the
 * sequence that scores best. vote() joins the blocks of both results, runs LineRegrouper over them
 * and hands each line to chooseLine(), then ends the line with a line feed and normalises
 * whitespace. Inside chooseLine() a character gains from other characters at the same place,
 * weighted by CharPairWeights, and from following characters of its own class. The inputs are
 * copied, so neither result changes.
 */
#include "ocr/result/CharVoter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/runtime/Unicode.h"
#include "ocr/result/LineRegrouper.h"
#include "ocr/result/WhitespaceNormalizer.h"

namespace ocr {
namespace {

using PairTable = std::map<std::pair<uint16_t, uint16_t>, float>;

constexpr uint16_t kApostrophe = 0x27;
constexpr uint16_t kLeftGuillemet = 0xAB;
constexpr uint16_t kRightGuillemet = 0xBB;
constexpr uint16_t kBullet = 0x2022;
constexpr uint16_t kOUmlaut = 0xD6;
constexpr uint16_t kCAcute = 0x107;

// The key is directed: first the character being judged, then the one that supports it. So '/'
// backed by '^' weighs 1.22, while '^' backed by '/' has no entry and gets its base of 0.78. The
// table is built on the first call and lives until the program ends, which lets CharPairWeights
// hold a plain reference.
const PairTable& confusionTable() {
    static const PairTable table = [] {
        PairTable t;
        auto one = [&t](uint16_t a, uint16_t b, float w) { t[{a, b}] = w; };
        auto both = [&one](uint16_t a, uint16_t b, float w) {
            one(a, b, w);
            one(b, a, w);
        };
        one('/', '^', 1.22f);
        one('/', kApostrophe, 1.22f);
        for (uint16_t c : {kLeftGuillemet, kRightGuillemet, kBullet}) one(kApostrophe, c, 1.15f);
        one('/', 'y', 1.13f);
        one('/', 'x', 1.13f);
        for (uint16_t c : {kLeftGuillemet, kRightGuillemet, kBullet}) both('^', c, 1.12f);
        both('8', '&', 1.09f);
        for (uint16_t c : {kLeftGuillemet, kRightGuillemet, kBullet}) one(c, kApostrophe, 1.09f);
        both('.', ',', 1.07f);
        both('0', 'O', 1.04f);
        both('0', kOUmlaut, 1.04f);
        both('O', kOUmlaut, 1.04f);
        both('0', 'D', 1.04f);
        both('I', '1', 1.04f);
        for (uint16_t c : {uint16_t('^'), uint16_t('/'), uint16_t('+'), uint16_t('<'), uint16_t('*'), kLeftGuillemet,
                           kRightGuillemet, kBullet}) {
            one('4', c, 1.04f);
        }
        one('C', '(', 1.03f);
        both(kCAcute, 'C', 1.03f);
        both(' ', '\t', 1.03f);
        both('M', 'W', 1.03f);
        both('6', '&', 1.03f);
        one('g', 'o', 1.03f);
        both('0', 'o', 1.02f);
        both('i', '1', 1.02f);
        both('5', 'S', 1.02f);
        one('A', '^', 1.02f);
        one('D', ')', 1.01f);
        one(kCAcute, '(', 1.01f);
        both('2', 'Z', 1.01f);
        both('E', 'B', 1.01f);
        one('o', 'g', 1.01f);
        both('3', '5', 1.0f);
        one('g', '<', 1.0f);
        one('g', '6', 1.0f);
        one('.', '^', 1.0f);
        one(',', '^', 1.0f);
        both('M', '*', 1.0f);
        one('I', ')', 0.99f);
        one('I', '(', 0.99f);
        return t;
    }();
    return table;
}

bool isMark(uint16_t c) {
    switch (c) {
        case '-': case '_': case 0x2212: case '/': case ':': case ';': case '?': case '!': case '+': case '*':
        case '=': case '.': case ',': case '(': case ')': case '[': case ']': case '{': case '}': case 0x2014:
        case '<': case '>':
            return true;
        default:
            return false;
    }
}

bool isLetterOrDigit(uint16_t c) { return qzx::unicode::isLetter(c) || qzx::unicode::isDigit(c); }

float classWeight(uint16_t value) {
    if (value == 'I' || value == 'i' || value == 'l') return 0.9f;
    if (isLetterOrDigit(value)) return 1.0f;
    if (value == ',' || value == '-' || value == '.' || value == '/') return 0.96f;
    return 0.9f;
}


bool isPoint(uint16_t c) { return c == '.' || c == ','; }

// Points have small boxes that may barely overlap between readings, so theirs are enlarged before
// the overlap test; other characters keep their own box.
Box supportBox(const OcrChar& c) { return isPoint(c.value) ? Box::grownUpLeft(c.box) : c.box; }

int right(const OcrChar& c) { return int{c.box.x} + c.box.width; }

// How the best score of one column was reached: the column it continues from, the position chosen
// to end here, and the support that later scales that character's score.
struct BackLink {
    int previous = 0;
    int position = -1;  // index into the sorted positions, -1 for none
    float support = 1.0f;
};

// Chooses, by a dynamic programme over the pixel columns of the line, the
// left-to-right sequence of positions that scores best.
std::list<CharWithVariants> chooseLine(const OcrLine& line, const CharPairWeights& weights) {
    const OcrLine trimmed = makeTrimmedLine(line.chars_);
    std::vector<CharWithVariants> v(trimmed.chars_.begin(), trimmed.chars_.end());
    if (v.empty()) return {};

    int minX = v.front().char_.box.x;
    int maxRight = right(v.front().char_);
    int64_t widthSum = 0;
    int textCount = 0;
    for (const CharWithVariants& p : v) {
        minX = std::min<int>(minX, p.char_.box.x);
        maxRight = std::max(maxRight, right(p.char_));
        if (!isOcrWhitespace(p.char_.value)) {
            widthSum += p.char_.box.width;
            ++textCount;
        }
    }
    const int avgWidth = textCount > 0 ? static_cast<int>(widthSum / textCount) : 0;
    // Ordering by right edge lets the column loop meet the positions in step with p, and lets the
    // backward support scan stop early.
    std::stable_sort(v.begin(), v.end(), [](const CharWithVariants& a, const CharWithVariants& b) {
        return right(a.char_) < right(b.char_);
    });
    const int columns = maxRight - minX + 1;
    if (columns < 1) return {};

    std::vector<float> score(static_cast<size_t>(columns) + 1, 0.0f);
    std::vector<BackLink> back(static_cast<size_t>(columns) + 1);
    back[0].previous = -1;

    size_t next = 0;  // first position whose end column is not behind p yet
    for (int p = 1; p <= columns; ++p) {
        // Leaving the column uncovered is the default, so scores never fall from left to right and
        // a character must at least match this value to be chosen.
        score[p] = score[p - 1];
        back[p] = BackLink{p - 1, -1, 1.0f};
        while (next < v.size() && right(v[next].char_) - minX + 1 < p) ++next;
        for (size_t ci = next; ci < v.size() && right(v[ci].char_) - minX + 1 == p; ++ci) {
            const OcrChar& c = v[ci].char_;
            // A position without width covers no column and cannot be chosen.
            if (c.box.width <= 0) continue;

            float support = 0.0f;
            float penalty = 55.0f;
            // A line feed keeps support 0 and penalty 55, so it can never raise the score.
            if (c.value != 10) {
                const Box b = supportBox(c);
                const bool whitespace = isOcrWhitespace(c.value);
                for (size_t ni = ci; ni-- > 0;) {
                    const OcrChar& n = v[ni].char_;
                    // Everything sorted before n ends no further right, so no earlier position can
                    // reach c either.
                    if (right(n) < c.box.x) break;
                    // Whitespace needs no overlap: a neighbour that reaches its left edge is
                    // enough to support it.
                    if (Box::overlapRatio(supportBox(n), b) > 0.15f || whitespace) {
                        support = std::max(support, weights.weight(c.value, n.value));
                    }
                }
                for (size_t ni = ci + 1; ni < v.size(); ++ni) {
                    const OcrChar& n = v[ni].char_;
                    if (n.box.x >= right(c) + avgWidth) break;
                    if (Box::overlapRatio(supportBox(n), b) > 0.15f || (whitespace && n.box.x <= right(c))) {
                        support = std::max(support, weights.weight(c.value, n.value));
                    }
                }
                // Support lowers the bar as well as raising the factor. With quality 100 and
                // continuity 1, a letter read alike twice gains 1.12 * 100 - 44 = 68, but a letter
                // without support only 0.84 * 100 - 55 = 29.
                if (support >= 0.01f) {
                    penalty = 44.0f;
                } else if (isLetterOrDigit(c.value)) {
                    support = 0.84f;
                } else if (c.value == 32) {
                    support = 0.71f;
                } else if (isOcrWhitespace(c.value)) {
                    support = 0.75f;
                } else if (isPoint(c.value)) {
                    support = 0.79f;
                } else {
                    support = 0.73f;
                }
            }

            const int charHeight = c.height;
            const int widthSpan = std::max<int>(c.box.width, static_cast<int>(0.3f * static_cast<float>(avgWidth)));
            // Consecutive characters may overlap by about 8% of the character height. With height
            // 40, width 20 and average width 20 the span is max(6, 20 - 3) = 17, so the preceding
            // character may end up to 17 columns before p.
            const int span = std::max(static_cast<int>(0.15f * static_cast<float>(charHeight)),
                                      widthSpan - static_cast<int>(0.08f * static_cast<float>(charHeight)));
            int q = p - span;
            if (q < 2) q = 1;
            // Keeping q below p means every link points to the left: the scores read here are
            // already final, and the walk back at the end terminates.
            if (q > p - 1) q = p - 1;

            // Class continuity with the characters chosen before column q.
            int column = q;
            // Follows the best path that ends at column q, passing over uncovered columns. Column
            // 1 stands for the left edge of the line, where no character with a width can end, so
            // the walk stops below 2.
            const float continuity = classContinuity(charClass(c.value), [&]() -> int {
                while (column >= 2 && back[column].position < 0) --column;
                if (column < 2) return -1;
                const int previousClass = charClass(v[back[column].position].char_.value);
                column = back[column].previous;
                return previousClass;
            });

            const float quality =
                std::trunc(static_cast<float>(c.quality) * (classWeight(c.value) * c.score));
            // The factor 1.442695 turns the natural logarithm into log2 of the width: 8 pixels
            // multiply the gain by 3, while a width of 1 adds nothing.
            const float gain = support * quality * continuity - penalty;
            const float candidate =
                score[q] + (gain * 1.442695f) * std::log(static_cast<float>(c.box.width));
            // On a tie the character wins over the gap, and the later of two characters with the
            // same right edge wins over the earlier.
            if (score[p] <= candidate) {
                score[p] = candidate;
                back[p] = BackLink{q, static_cast<int>(ci), support};
            }
        }
    }

    std::list<CharWithVariants> chosen;
    // Walks the links from the last column to column 0, hence the insertion at the front to
    // restore reading order.
    for (int column = columns; column > 0; column = back[column].previous) {
        const BackLink& link = back[column];
        if (link.position < 0) continue;
        CharWithVariants copy = v[link.position];
        copy.char_.score = std::clamp(copy.char_.score * link.support, 0.4f, 2.0f);
        // Between 0.8 and 1.2 the flag stays as read, which includes agreement on the same
        // character (1.12) and a lone letter (0.84). A lone space (0.71) or point (0.79) becomes
        // uncertain; only the two 1.22 entries of the table clear the flag.
        if (link.support < 0.8f) {
            copy.char_.isUncertain = true;
        } else if (link.support > 1.2f) {
            copy.char_.isUncertain = false;
        }
        chosen.push_front(std::move(copy));
    }
    return chosen;
}

}  // namespace

bool classesAgree(int a, int b) {
    if (a <= 2 && b <= 2) return a == b || a == 2 || b == 2;
    return a > 2 && b > 2 && a == b;
}

int charClass(uint16_t code) {
    if (qzx::unicode::isDigit(code)) return 3;
    if (qzx::unicode::isLetter(code)) {
        const bool upper = qzx::unicode::isUpper(code);
        const bool lower = qzx::unicode::isLower(code);
        if (upper && !lower) return 0;
        if (upper && lower) return 2;
        return 1;
    }
    if (isMark(code)) return 4;
    if (isOcrWhitespace(code)) return 5;
    return 6;
}

CharPairWeights::CharPairWeights() : table_(confusionTable()) {}

float CharPairWeights::weight(uint16_t a, uint16_t b) const {
    float base;
    if (a == b) {
        base = 1.12f;
    } else if (isLetterOrDigit(a)) {
        base = 0.97f;
    } else if (a == 10) {
        base = 0.88f;
    } else if (isOcrWhitespace(a)) {
        base = 0.7f;
    } else if (isMark(a)) {
        base = 0.94f;
    } else if (a == '&') {
        base = 0.82f;
    } else {
        base = 0.78f;
    }
    // The table can only raise the base: 'I' backed by '1' goes from 0.97 to 1.04.
    auto it = table_.find({a, b});
    return it == table_.end() ? base : std::max(base, it->second);
}

OcrResult CharVoter::vote(const OcrResult& accumulated, const OcrResult& current) {
    std::list<OcrBlock> all = accumulated.blocks_;
    all.insert(all.end(), current.blocks_.begin(), current.blocks_.end());
    OcrResult united(std::move(all), Box{}, false);
    LineRegrouper().process(united);

    const CharPairWeights weights;
    std::list<OcrBlock> blocks;
    for (const OcrBlock& block : united.blocks_) {
        std::list<OcrLine> kept;
        for (const OcrLine& line : block.lines_) {
            OcrLine chosen = makeTrimmedLine(chooseLine(line, weights));
            chosen.appendLineFeed();
            // A line of which nothing was chosen holds just its line feed and is dropped. Its
            // block stays, even without lines.
            if (chosen.chars_.size() >= 2) kept.push_back(std::move(chosen));
        }
        blocks.emplace_back(std::move(kept), Box{});
    }
    OcrResult out(std::move(blocks), Box{}, false);
    WhitespaceNormalizer().process(out);
    return out;
}

}  // namespace ocr
