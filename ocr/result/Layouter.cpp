/*
 * Arranges loose characters into text lines and puts spaces into the gaps between them. align()
 * comes first: it orders the characters by x and attaches each to the line it overlaps best
 * vertically. space() then works on neighbours within a line and so relies on that left-to-right
 * order. The variant held by each parameter picks the method, and the spacers differ only in how
 * they measure a gap and set its threshold. Input lines are left as they are and new ones
 * returned.
 */
#include "ocr/result/Layouter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace layouter {
namespace {

constexpr uint16_t kSpace = 32;

float right(const LayoutChar& c) { return c.x + c.width; }

// Distance of the horizontal centres of a and b.
float centreDistance(const LayoutChar& a, const LayoutChar& b) {
    return std::fabs((b.x - a.x) + 0.5f * (b.width - a.width));
}

// Centre distance in units of the narrower width; a pair with a character of
// no width has no relative distance (it never counts as close).
bool relativeDistanceBelow(const LayoutChar& a, const LayoutChar& b, float threshold) {
    // The negated test also turns away a NaN width, which a plain comparison with 0 would let
    // through.
    const float narrower = std::min(a.width, b.width);
    if (!(narrower > 0.0f)) return false;
    return centreDistance(a, b) / narrower < threshold;
}

// The space starts at the right edge of a and takes its top and height. Its width comes from the
// spacer: the gap itself or the distance of the centres.
LayoutChar makeSpace(const LayoutChar& a, float width) {
    LayoutChar s;
    s.code = kSpace;
    s.x = right(a);
    s.y = a.y;
    s.width = width;
    s.height = a.height;
    return s;
}

// Copies `line`, inserting the space whose width `gapWidth` returns (when it
// returns one) between neighbours that are not spaces and do not touch.
template <typename GapWidth>
LayoutLine spaced(const LayoutLine& line, GapWidth gapWidth) {
    if (line.size() < 2) return line;
    LayoutLine out;
    // At most one space goes between two neighbours, so twice the size is enough.
    out.reserve(line.size() * 2);
    out.push_back(line.front());
    for (size_t i = 1; i < line.size(); ++i) {
        const LayoutChar& a = line[i - 1];
        const LayoutChar& b = line[i];
        // Neighbours are taken from the input and not from the output, so an inserted space never
        // affects the next decision, and an existing space gets no second one beside it.
        if (a.code != kSpace && b.code != kSpace && right(a) < b.x) {
            if (const std::optional<float> width = gapWidth(a, b)) out.push_back(makeSpace(a, *width));
        }
        out.push_back(b);
    }
    return out;
}

// Vertical overlap of c with t relative to the lower of the two heights; 0
// when either has no height.
float verticalOverlap(const LayoutChar& c, const LayoutChar& t) {
    // Dividing by the lower height lets a small mark count fully beside a tall letter: heights 20
    // and 10 at y 10 and 15 share 10, which gives 1.
    const float lower = std::min(c.height, t.height);
    if (!(lower > 0.0f)) return 0.0f;
    const float common = std::min(c.y + c.height, t.y + t.height) - std::max(c.y, t.y);
    return std::max(0.0f, common) / lower;
}

}  // namespace

LayoutChar toLayoutChar(const ocr::CharWithVariants& position) {
    auto convert = [](const ocr::OcrChar& c) {
        LayoutChar out;
        out.code = c.value;
        out.x = c.box.x;
        out.y = c.box.y;
        out.width = c.box.width;
        out.height = c.box.height;
        return out;
    };
    LayoutChar out = convert(position.char_);
    out.variants.reserve(position.variants_.size());
    // Variants are converted one level deep and carry no variants of their own.
    for (const ocr::OcrChar& v : position.variants_) out.variants.push_back(convert(v));
    return out;
}

std::vector<LayoutLine> align(const AlignerParameter& parameter, const std::vector<LayoutLine>& lines) {
    if (const auto* p = std::get_if<aligner::MaxOverlapAlignerParameter>(&parameter)) {
        return alignMaxOverlap(*p, lines);
    }
    return alignNone(lines);
}

std::vector<LayoutLine> space(const SpacerParameter& parameter, const std::vector<LayoutLine>& lines) {
    return std::visit(
        [&lines](const auto& p) -> std::vector<LayoutLine> {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, spacer::AvgCharWidthSpacerParameter>) {
                return spaceByAvgCharWidth(p, lines);
            } else if constexpr (std::is_same_v<P, spacer::AvgRelativeDistanceSpacerParameter>) {
                return spaceByAvgRelativeDistance(p, lines);
            } else if constexpr (std::is_same_v<P, spacer::AvgCharCenterDistanceSpacerParameter>) {
                return spaceByAvgCharCenterDistance(p, lines);
            } else {
                // Any alternative not named above lands here, so a newly added spacer type would
                // compile but insert no spaces until it gets its own branch.
                return spaceNone(lines);
            }
        },
        parameter);
}

std::vector<LayoutLine> alignNone(const std::vector<LayoutLine>& lines) { return lines; }

// The factor by which a line's overlap must beat the best so far. It favours the line whose last
// character stands further right, that is, nearer to the character being placed. With both weights
// 1, a distance of 20 and a narrower width of 10, r is 2: the challenger needs 1.67 times the
// overlap if it ends further left, but only a third of it if it ends further right.
float lineChoiceWeight(const aligner::MaxOverlapAlignerParameter& p, const LayoutChar& bestLast,
                       const LayoutChar& last) {
    const float distance = std::fabs(bestLast.x - last.x);
    const float narrower = std::min(last.width, bestLast.width);
    // Without a width the ratio takes its limit: 0 for no distance,
    // unbounded otherwise.
    const bool unbounded = !(narrower > 0.0f) && distance > 0.0f;
    const float r = narrower > 0.0f ? distance / narrower : 0.0f;
    if (bestLast.x >= last.x) return unbounded ? 2.0f : p.positiveWeight_ * r / (p.positiveWeight_ * r + 1.0f) + 1.0f;
    return unbounded ? 0.0f : 1.0f / (p.negativeWeight_ * r + 1.0f);
}

std::vector<LayoutLine> alignMaxOverlap(const aligner::MaxOverlapAlignerParameter& p,
                                        const std::vector<LayoutLine>& lines) {
    std::vector<LayoutChar> all;
    for (const LayoutLine& line : lines) all.insert(all.end(), line.begin(), line.end());
    if (all.empty()) return {};
    std::stable_sort(all.begin(), all.end(), [](const LayoutChar& a, const LayoutChar& b) {
        if (a.x != b.x) return a.x < b.x;
        return a.y < b.y;
    });
    // Marks the zone at the left where a weak overlap may still open a new line. For x from 0 to
    // 1000 and a maxLineStart_ of 0.3 it ends at 300.
    const float lineStartLimit = all.front().x + p.maxLineStart_ * (all.back().x - all.front().x);

    std::vector<LayoutLine> out;
    for (LayoutChar& c : all) {
        LayoutLine* best = nullptr;
        float bestOverlap = 0.0f;
        for (LayoutLine& line : out) {
            // Only the last few characters of a line are compared, so a slanted line can drift in
            // height. With a lookback of 0 no overlap is found and each character gets its own
            // line.
            const size_t k = static_cast<size_t>(std::min<uint64_t>(p.overlapLookback_, line.size()));
            float overlap = 0.0f;
            for (size_t i = line.size() - k; i < line.size(); ++i) overlap = std::max(overlap, verticalOverlap(c, line[i]));
            const float weight = best != nullptr ? lineChoiceWeight(p, best->back(), line.back()) : 1.0f;
            if (overlap > weight * bestOverlap) {
                best = &line;
                bestOverlap = overlap;
            }
        }
        // Without any overlap a new line always starts. A weak overlap starts one only inside the
        // start zone; further right the character joins the best line regardless.
        if (best == nullptr || (bestOverlap <= p.overlapThreshold_ && c.x <= lineStartLimit)) {
            // This may move the elements of out, which is why best is looked up afresh for each
            // character.
            out.push_back(LayoutLine{std::move(c)});
        } else {
            best->push_back(std::move(c));
        }
    }
    // Lines were opened in order of x, so they are put in reading order by the top of their first
    // character. No line is empty here, since each was created with one.
    std::stable_sort(out.begin(), out.end(),
                     [](const LayoutLine& a, const LayoutLine& b) { return a.front().y < b.front().y; });
    return out;
}

std::vector<LayoutLine> spaceNone(const std::vector<LayoutLine>& lines) { return lines; }

std::vector<LayoutLine> spaceByAvgCharWidth(const spacer::AvgCharWidthSpacerParameter& p,
                                            const std::vector<LayoutLine>& lines) {
    std::vector<LayoutLine> out;
    out.reserve(lines.size());
    for (const LayoutLine& line : lines) {
        float widths = 0.0f;
        for (const LayoutChar& c : line) widths += c.width;
        // The average covers all characters of the line, including spaces already in it. With an
        // average of 10 and a factor of 0.5, a gap of 6 exceeds 5 and becomes a space 6 wide.
        const float threshold = line.empty() ? 0.0f : widths * p.avgCharWidthThreshold_ / static_cast<float>(line.size());
        out.push_back(spaced(line, [threshold](const LayoutChar& a, const LayoutChar& b) {
            const float gap = b.x - right(a);
            return gap > threshold ? std::optional<float>(gap) : std::nullopt;
        }));
    }
    return out;
}

std::vector<LayoutLine> spaceByAvgCharCenterDistance(const spacer::AvgCharCenterDistanceSpacerParameter& p,
                                                     const std::vector<LayoutLine>& lines) {
    std::vector<LayoutLine> out;
    out.reserve(lines.size());
    for (const LayoutLine& line : lines) {
        float sum = 0.0f;
        int count = 0;
        for (size_t i = 1; i < line.size(); ++i) {
            // Only close pairs enter the mean, so that wide word gaps do not raise the threshold
            // meant to find them.
            if (relativeDistanceBelow(line[i - 1], line[i], p.horizontalThreshold_)) {
                sum += centreDistance(line[i - 1], line[i]);
                ++count;
            }
        }
        // Without a close pair the mean is 0, and any two characters that do not touch and whose
        // centres differ get a space.
        const float mean = count > 0 ? sum / static_cast<float>(count) : 0.0f;
        out.push_back(spaced(line, [&p, mean](const LayoutChar& a, const LayoutChar& b) {
            const float d = centreDistance(a, b);
            return d > p.avgCenterDistanceThreshold_ * mean ? std::optional<float>(d) : std::nullopt;
        }));
    }
    return out;
}

std::vector<LayoutLine> spaceByAvgRelativeDistance(const spacer::AvgRelativeDistanceSpacerParameter& p,
                                                   const std::vector<LayoutLine>& lines) {
    struct Stat {
        float sum = 0.0f;
        int count = 0;
    };
    // Statistics are kept per character code over all lines, so they must be complete before the
    // first line is spaced.
    std::unordered_map<uint16_t, Stat> stats;
    for (const LayoutLine& line : lines) {
        for (size_t i = 1; i < line.size(); ++i) {
            const LayoutChar& a = line[i - 1];
            const LayoutChar& b = line[i];
            if (!relativeDistanceBelow(a, b, p.horizontalThreshold_)) continue;
            const float d = centreDistance(a, b);
            // The distance counts for both partners. A pair of equal codes enters twice, which
            // leaves the mean unchanged.
            for (uint16_t code : {a.code, b.code}) {
                Stat& s = stats[code];
                s.count += 1;
                s.sum += d;
            }
        }
    }
    auto threshold = [&](uint16_t code) {
        auto it = stats.find(code);
        // A code never seen in a close pair has threshold 0, so any gap beside it becomes a space.
        if (it == stats.end()) return 0.0f;
        return p.relativeDistanceThreshold_ * it->second.sum / static_cast<float>(std::max(it->second.count, 1));
    };
    std::vector<LayoutLine> out;
    out.reserve(lines.size());
    for (const LayoutLine& line : lines) {
        out.push_back(spaced(line, [&threshold](const LayoutChar& a, const LayoutChar& b) {
            const float d = centreDistance(a, b);
            // Exceeding one of the two thresholds is enough. With means of 6 and 14 and a factor
            // of 1.5 the thresholds are 9 and 21, so a distance of 12 gives a space.
            return (d > threshold(b.code) || d > threshold(a.code)) ? std::optional<float>(d) : std::nullopt;
        }));
    }
    return out;
}

}  // namespace layouter
