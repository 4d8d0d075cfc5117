/*
 * Re-reads the glyphs a zone's result holds as O, 0, Q or '<' by measuring their ink on the page,
 * where the network's scores alone leave them doubtful. Three separate passes walk the result and
 * change its characters in place: settleRoundGlyphs and settleFillerGlyphs rest on inkHeight,
 * settleTailedGlyphs on tailInk. A glyph that cannot be measured keeps its class, since the
 * measures answer 0 or -1 then and the passes skip it. When a class changes and both classes have
 * candidates, the new one ends up with the better score and certainty. The order of the passes
 * matters: a Q turned into O is weighed against 0 only if settleRoundGlyphs runs afterwards.
 */
#include "ocr/tarvic/engine/ZoneRoundGlyphs.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ocr/result/ZonePlaces.h"
#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/engine/ZoneCells.h"
#include "ocr/tarvic/engine/ZoneFields.h"
#include "ocr/tarvic/engine/ZoneLines.h"
#include "ocr/tarvic/postprocessing/PostProcessor.h"

namespace ocr {

namespace {

/// The median of `values` (the upper one of an even count); 0 when empty.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + long(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

/// The middle column of `box`.
double glyphColumn(const cv::Rect& box) { return double(box.x) + double(box.width) / 2.0; }

/// Adds the height of a 0 that each certain character of `line` with a
/// height share gives (its inkHeight over the share), at its middle column.
void addReferences(const TarvicLine& line, const cv::Mat& page, std::vector<std::pair<double, double>>& zeros) {
    for (const TarvicChar& c : line.chars_) {
        if (!c.certain_ || c.value_ < 0) continue;
        const std::optional<double> share = zoneInkHeightShare(char32_t(c.value_));
        // O and 0 have no share, so the glyphs in dispute never serve as their own yardstick, and
        // settling them does not alter the references of a line visited later.
        if (!share) continue;
        const double height = inkHeight(page, c.box_);
        // Dividing by the share brings different digits to one scale: a 7 measuring 19.58 rows,
        // over 0.979, stands for a 0 of 20 rows.
        if (height > 0) zeros.emplace_back(glyphColumn(c.box_), height / *share);
    }
}

/// The median of the heights of `zeros`.
double medianHeight(const std::vector<std::pair<double, double>>& zeros) {
    std::vector<double> heights;
    for (const auto& zero : zeros) heights.push_back(zero.second);
    return median(std::move(heights));
}

/// The characters of the zone's lines of its width whose place may hold
/// either (ZoneCharKind::kAny); none when the lines name no width.
std::unordered_set<const TarvicChar*> placesOfEither(TarvicResult& result) {
    const std::vector<std::vector<TarvicChar*>> rows = zoneRows(result);
    const int32_t width = zoneWidth(result);
    std::unordered_set<const TarvicChar*> either;
    for (size_t l = 0; width > 0 && l < rows.size(); ++l) {
        // A place's kind is looked up by its index in the line, which fits the layout only when
        // the line has exactly the zone's width.
        if (int32_t(rows[l].size()) != width) continue;
        for (size_t i = 0; i < rows[l].size(); ++i) {
            // The set holds addresses of the result's own characters, so it is valid only while no
            // line gains, loses or moves characters.
            if (zoneCharKind(width, int32_t(l), int32_t(i)) == ZoneCharKind::kAny) either.insert(rows[l][i]);
        }
    }
    return either;
}

// The best-scoring candidate of `c` for class `value`, the first among equals, or null when there
// is none. It points into the character's candidate list, so callers can change the entry in
// place.
TarvicCandidate* candidateOf(TarvicChar& c, int32_t value) {
    TarvicCandidate* best = nullptr;
    for (TarvicCandidate& k : c.candidates_) {
        if (k.value == value && (!best || k.score > best->score)) best = &k;
    }
    return best;
}

/// `c` takes its candidate `to` in place of `from`, the candidate of the
/// class it was read as (none when it has none): `to` takes the better score
/// and certainty of the two.
void takeRival(TarvicChar& c, TarvicCandidate& to, TarvicCandidate* from) {
    if (from) {
        // The scores are swapped, not copied, so both stay in the candidate list: 0.40 for `from`
        // and 0.30 for `to` become 0.30 and 0.40.
        if (from->score > to.score) std::swap(from->score, to.score);
        if (from->certain && !to.certain) std::swap(from->certain, to.certain);
    }
    takeCandidate(c, to);
}

/// `c`, read O or 0, takes the class `chosen` of the two.
void choose(TarvicChar& c, int32_t chosen) {
    if (chosen == c.value_) return;
    TarvicCandidate* letter = candidateOf(c, 'O');
    TarvicCandidate* digit = candidateOf(c, '0');
    TarvicCandidate* to = chosen == '0' ? digit : letter;
    TarvicCandidate* from = chosen == '0' ? letter : digit;
    if (to && from) {
        // The chosen class takes the better score and certainty.
        if (from->score > to->score) std::swap(from->score, to->score);
        if (from->certain && !to->certain) std::swap(from->certain, to->certain);
    } else if (from) {
        // The chosen class has no candidate, so the other's entry is relabelled and keeps its
        // score, certainty and font; the former class then has one entry fewer in the list.
        from->value = chosen;
        to = from;
    }
    // With a candidate for neither class only the value changes; font, score and certainty stay as
    // they were.
    c.value_ = chosen;
    if (to) {
        c.font_ = to->font;
        c.score_ = to->score;
        c.certain_ = to->certain;
    }
}

void settle(TarvicChar& c, double zeroHeight, double ratio, const cv::Mat& page, RoundGlyphMargins* margins) {
    const double height = inkHeight(page, c.box_);
    if (height <= 0 || zeroHeight <= 0) return;
    const TarvicCandidate* letter = candidateOf(c, 'O');
    const TarvicCandidate* digit = candidateOf(c, '0');
    const double evidence = height / zeroHeight +
                            kZeroScoreWeight * (double(digit ? digit->score : 0.0f) - double(letter ? letter->score : 0.0f));
    if (margins) (*margins)[&c] = evidence - ratio;
    choose(c, evidence > ratio ? '0' : 'O');
}

/// The median inkHeight of the certain flat capitals of `result`; 0 when it
/// has none.
double capitalHeight(const TarvicResult& result, const cv::Mat& page) {
    std::vector<double> heights;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) {
            for (const TarvicChar& c : line.chars_) {
                if (!c.certain_ || !isFlatCapital(c.value_)) continue;
                const double height = inkHeight(page, c.box_);
                if (height > 0) heights.push_back(height);
            }
        }
    }
    return median(std::move(heights));
}

}  // namespace

bool isFlatCapital(int32_t code) {
    return code == 'E' || code == 'Z' || code == 'I' || code == 'D' || code == 'B';
}

double inkHeight(const cv::Mat& page, const cv::Rect& box) {
    if (page.empty() || page.type() != CV_8UC1) return 0.0;
    const cv::Rect b = box & cv::Rect(0, 0, page.cols, page.rows);
    if (b.empty()) return 0.0;
    const int32_t x0 = b.x + b.width / 4;
    // At least one column is kept, so a box one pixel wide still gives a mean.
    const int32_t x1 = std::max(x0 + 1, b.x + (3 * b.width) / 4);
    // The extra rows let the darkness fall off outside a box that fits its glyph tightly; without
    // that fall no edge is found.
    const int32_t y0 = std::max(0, b.y - 3);
    const int32_t y1 = std::min(page.rows, b.y + b.height + 3);
    std::vector<double> dark;
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* p = page.ptr<uint8_t>(y);
        double sum = 0;
        for (int32_t x = x0; x < x1; ++x) sum += 255.0 - double(p[x]);
        dark.push_back(sum / double(x1 - x0));
    }
    const int32_t n = int32_t(dark.size());
    if (n < 4) return 0.0;
    int32_t upper = 0, lower = n - 1;
    // Ties go to the outermost row, here the topmost and in the next loop the lowest, so two equal
    // strokes are measured from their outer sides.
    for (int32_t i = 0; i < n / 2; ++i) {
        if (dark[size_t(i)] > dark[size_t(upper)]) upper = i;
    }
    for (int32_t i = n - 1; i >= n / 2; --i) {
        if (dark[size_t(i)] > dark[size_t(lower)]) lower = i;
    }
    double top = -1, bottom = -1;
    const double topHalf = dark[size_t(upper)] / 2, bottomHalf = dark[size_t(lower)] / 2;
    // Walks outwards from the peak to the first row below half of it. With a half of 100, a row 4
    // of darkness 40 and a row 5 of 120, the edge lies at 4 + 60 / 80 = 4.75. The inner row is
    // still at or above the half, so the divisor is positive.
    for (int32_t i = upper; i > 0; --i) {
        const double a = dark[size_t(i - 1)], b2 = dark[size_t(i)];
        if (a < topHalf) {
            top = double(i - 1) + (topHalf - a) / (b2 - a);
            break;
        }
    }
    for (int32_t i = lower; i < n - 1; ++i) {
        const double a = dark[size_t(i)], b2 = dark[size_t(i + 1)];
        if (b2 < bottomHalf) {
            bottom = double(i) + (a - bottomHalf) / (a - b2);
            break;
        }
    }
    if (top < 0 || bottom < 0 || bottom <= top) return 0.0;
    return bottom - top;
}

std::optional<double> zoneInkHeightShare(char32_t code) {
    switch (code) {
        case U'2': return 1.006;
        case U'3': return 1.002;
        case U'5': return 0.990;
        case U'7': return 0.979;
        case U'8': return 1.003;
        default: return std::nullopt;
    }
}

double tailInk(const cv::Mat& page, const cv::Rect& box) {
    constexpr int32_t kCells = 5;
    if (page.empty() || page.type() != CV_8UC1) return -1.0;
    const cv::Rect b = box & cv::Rect(0, 0, page.cols, page.rows);
    // Five pixels each way give every cell at least one pixel, so no cell's mean divides by zero.
    if (b.width < kCells || b.height < kCells) return -1.0;
    double cells[kCells][kCells] = {};
    // Starting at 1 instead of 0 keeps the final division defined for a box of pure white, which
    // then yields 0.
    double darkest = 1.0;
    for (int32_t gy = 0; gy < kCells; ++gy) {
        const int32_t ya = b.y + (gy * b.height) / kCells, yb = b.y + ((gy + 1) * b.height) / kCells;
        for (int32_t gx = 0; gx < kCells; ++gx) {
            const int32_t xa = b.x + (gx * b.width) / kCells, xb = b.x + ((gx + 1) * b.width) / kCells;
            double sum = 0;
            for (int32_t y = ya; y < yb; ++y) {
                const uint8_t* p = page.ptr<uint8_t>(y);
                for (int32_t x = xa; x < xb; ++x) sum += 255.0 - double(p[x]);
            }
            cells[gy][gx] = sum / double((yb - ya) * (xb - xa));
            darkest = std::max(darkest, cells[gy][gx]);
        }
    }
    // Dividing by the darkest cell makes faint and strong print comparable: a counter of 150 and a
    // corner of 90 against a darkest cell of 200 give 0.6, just under kTailInk.
    return (cells[3][2] + cells[4][4]) / 2.0 / darkest;
}

void settleTailedGlyphs(TarvicResult& result, const cv::Mat& page) {
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            for (TarvicChar& c : line.chars_) {
                if (c.value_ != 'Q' || double(c.score_) >= kDoubtfulTailScore) continue;
                const double tail = tailInk(page, c.box_);
                if (tail < 0 || tail >= kTailInk) continue;
                TarvicCandidate* letter = candidateOf(c, 'O');
                TarvicCandidate* g = candidateOf(c, 'G');
                // O wins a tie with G, and also stands in when there is no G; `to` is null only
                // when both are absent, and the Q then stays.
                TarvicCandidate* to = !g || (letter && letter->score >= g->score) ? letter : g;
                if (!to) continue;
                takeRival(c, *to, candidateOf(c, 'Q'));
            }
        }
    }
}

double lineInkShare(const cv::Mat& page, const cv::Rect& box, int32_t lineTop, int32_t lineBottom) {
    if (lineBottom <= lineTop) return 0.0;
    // The glyph's columns are measured over the line's rows, not its own box, so ink that a box
    // cut short by a broken stroke misses still counts.
    const double height = inkHeight(page, cv::Rect(box.x, lineTop, box.width, lineBottom - lineTop));
    return height / double(lineBottom - lineTop);
}

void settleFillerGlyphs(TarvicResult& result, const cv::Mat& page) {
    for (const std::vector<TarvicChar*>& row : zoneRows(result)) {
        std::vector<double> tops, bottoms;
        for (const TarvicChar* c : row) {
            // Fillers are left out because their boxes would pull the medians towards the
            // chevron's smaller height. A row of fillers alone has no height to compare with and
            // is skipped.
            if (c->value_ == '<') continue;
            tops.push_back(double(c->box_.y));
            bottoms.push_back(double(c->box_.y + c->box_.height));
        }
        if (tops.empty()) continue;
        // Both medians are fixed before any filler of the row changes class, so one decision does
        // not shift the measure for the next.
        const int32_t top = int32_t(median(std::move(tops))), bottom = int32_t(median(std::move(bottoms)));
        for (TarvicChar* c : row) {
            if (c->value_ != '<') continue;
            TarvicCandidate* to = nullptr;
            for (TarvicCandidate& k : c->candidates_) {
                if (k.value != '<' && k.value >= 0 && (!to || k.score > to->score)) to = &k;
            }
            if (!to || double(to->score) < kFillerRivalScore) continue;
            if (lineInkShare(page, c->box_, top, bottom) < kFullHeightInk) continue;
            takeRival(*c, *to, candidateOf(*c, '<'));
        }
    }
}

void settleRoundGlyphs(TarvicResult& result, const cv::Mat& page, RoundGlyphMargins* margins) {
    std::vector<std::pair<double, double>> all;
    for (const TarvicBlock& block : result.blocks_) {
        for (const TarvicLine& line : block.lines_) addReferences(line, page, all);
    }
    const double pageZero = all.size() >= size_t(kMinHeightReferences) ? medianHeight(all) : 0.0;
    // Too few references on the page means too few in each line as well. The later loop then hands
    // settle a height of 0 and changes nothing, so what is decided here stands and no margins are
    // recorded.
    if (pageZero <= 0) {
        const double capital = capitalHeight(result, page);
        for (TarvicBlock& block : result.blocks_) {
            for (TarvicLine& line : block.lines_) {
                for (TarvicChar& c : line.chars_) {
                    if (c.value_ != '0' || capital <= 0) continue;
                    const double height = inkHeight(page, c.box_);
                    // With capitals of 20 rows the limit is 21: a 0 measuring 20.8 becomes O, one
                    // of 21.5 stays.
                    if (height > 0 && height <= kZeroCapitalRatio * capital) choose(c, 'O');
                }
            }
        }
    }
    const std::unordered_set<const TarvicChar*> either = placesOfEither(result);
    for (TarvicBlock& block : result.blocks_) {
        for (TarvicLine& line : block.lines_) {
            std::vector<std::pair<double, double>> own;
            addReferences(line, page, own);
            const double zero = own.size() >= size_t(kMinHeightReferences) ? medianHeight(own) : pageZero;
            // Enough references: the height of a 0 where the glyph stands.
            const auto [offset, slope] =
                own.size() >= size_t(kZeroHeightFitReferences) ? fitLine(own) : std::pair<double, double>{zero, 0.0};
            for (TarvicChar& c : line.chars_) {
                if (c.value_ != 'O' && c.value_ != '0') continue;
                const double ratio = either.count(&c) ? kZeroHeightRatioEither : kZeroHeightRatio;
                // With a fitted line the expected height follows the column: an offset of 18 and a
                // slope of 0.002 give 19 at column 500 and 20 at column 1000. Otherwise the slope
                // is 0 and the offset is the median.
                settle(c, offset + slope * glyphColumn(c.box_), ratio, page, margins);
            }
        }
    }
}


}  // namespace ocr
