/*
 * Rates one document candidate as the sum of several independent scores, some of which can reject
 * it outright. buildRanks has to run on the window's line lists first, since LineEnclosureScorer
 * reads its tables, and the candidate must arrive with its side lengths filled in and its corners
 * in order. scoreQuadCandidate then walks the chain and stops at the first veto. The scorers hold
 * nothing but a weight, so one chain serves many candidates. Limits are tested as !(x <= limit),
 * so that a NaN from a degenerate shape ends in a veto.
 */
#include "recognition/detectors/QuadCandidateScorer.h"

#include <algorithm>
#include <cmath>

#include "core/imaging/Line.h"

namespace qzx {

namespace {

constexpr double kMaxAspectError = 0.2;
constexpr double kErrorOffset = 0.1;
// Applied to x and y of the unit vectors separately; for a level edge it allows a tilt of a little
// under 6 degrees.
constexpr float kDirectionTolerance = 0.1f;
constexpr float kEdgeDistance = 2.0f;
constexpr double kMinEdgeSupport = 0.15;
constexpr double kMinSideBalance = 0.7;
constexpr float kMaxCornerCosine = 0.35f;

inline cv::Point2f unitVector(const cv::Point2f& from, const cv::Point2f& to) {
    const cv::Point2f d = to - from;
    return d * mv::fastInverseSqrt(d.x * d.x + d.y * d.y);
}

inline float dot(const cv::Point2f& a, const cv::Point2f& b) { return a.x * b.x + a.y * b.y; }

// Sum of the lengths of the lines lying along the edge from p to q; `alongX`
// selects the extent test on x (top and bottom edges) or on y.
double edgeSupport(const cv::Point2f& p, const cv::Point2f& q, const std::vector<const LineCandidate*>& lines,
                   bool alongX) {
    const cv::Point2f u = unitVector(p, q);
    double support = 0.0;
    for (const LineCandidate* line : lines) {
        if (!line->valid) continue;
        // The signed comparison works because edges are passed left to right or top to bottom, the
        // way LineCandidate orders its ends; a reversed edge would find no support.
        if (std::fabs(line->dx - u.x) > kDirectionTolerance || std::fabs(line->dy - u.y) > kDirectionTolerance)
            continue;
        const float d1 = std::fabs(u.x * (line->y1 - p.y) - u.y * (line->x1 - p.x));
        const float d2 = std::fabs(u.x * (line->y2 - p.y) - u.y * (line->x2 - p.x));
        if (!(d1 <= kEdgeDistance && d2 <= kEdgeDistance)) continue;
        // A segment counts in full or not at all: one reaching past a corner adds nothing.
        // Overlapping segments add up, so the support can exceed the edge's length.
        const bool within = alongX ? (p.x <= line->x1 && line->x1 <= q.x && p.x <= line->x2 && line->x2 <= q.x)
                                   : (p.y <= line->y1 && line->y1 <= q.y && p.y <= line->y2 && line->y2 <= q.y);
        if (within) support += line->length;
    }
    return support;
}

inline int rankBefore(const std::vector<std::pair<int, int>>& table, int index) {
    return index >= 0 && std::size_t(index) < table.size() && table[index].first >= 0 ? table[index].first : 0;
}

inline int rankFrom(const std::vector<std::pair<int, int>>& table, int index) {
    return index >= 0 && std::size_t(index) < table.size() && table[index].second >= 0 ? table[index].second : 0;
}

}  // namespace

void QuadSearchContext::buildRanks(std::size_t horizontalFamilySize, std::size_t verticalFamilySize) {
    const auto fill = [](std::vector<std::pair<int, int>>& table, const std::vector<const LineCandidate*>& list,
                         std::size_t familySize) {
        table.assign(familySize, {-1, -1});
        const int n = int(list.size());
        // The table is keyed by the line's arrival number, while k is its place in the sorted
        // list. The second of five lines gets (1, 4): one before it, four from it on, itself
        // included.
        for (int k = 0; k < n; ++k)
            if (list[k]->index < familySize) table[list[k]->index] = {k, n - k};
    };
    fill(horizontalRank, horizontal, horizontalFamilySize);
    fill(verticalRank, vertical, verticalFamilySize);
    lineCount = int(horizontal.size() + vertical.size());
}

double QuadSizeScorer::score(const QuadCandidate& c, const QuadSearchContext& x) const {
    const auto within = [](double v, int lo, int hi) { return lo <= v && v <= hi; };
    if (within(c.top, x.minWidth, x.maxWidth) && within(c.bottom, x.minWidth, x.maxWidth) &&
        within(c.left, x.minHeight, x.maxHeight) && within(c.right, x.minHeight, x.maxHeight))
        return 0.0;
    return kQuadVeto;
}

double QuadAspectScorer::score(const QuadCandidate& c, const QuadSearchContext& x) const {
    if (x.expectedAspectRatio < 0.0) return 0.0;
    const double ratio = ((c.top + c.bottom) / 2.0) / ((c.left + c.right) / 2.0);
    const double e = std::fabs(ratio - x.expectedAspectRatio);
    if (!(e <= kMaxAspectError)) return kQuadVeto;
    // With the chain's weight an exact match earns 36.3 and an error of 0.2 still 12.1; the offset
    // keeps the division finite.
    return weight_ / (e + kErrorOffset);
}

double QuadAreaScorer::score(const QuadCandidate& c, const QuadSearchContext& x) const {
    const cv::Point2f &ul = c.upperLeft, &ur = c.upperRight, &ll = c.lowerLeft, &lr = c.lowerRight;
    // Shoelace formula around ul, ur, lr, ll; the absolute value makes the sense of rotation
    // irrelevant.
    const float area =
        std::fabs(ul.x * (ur.y - ll.y) + ur.x * (lr.y - ul.y) + lr.x * (ll.y - ur.y) + ll.x * (ul.y - lr.y)) / 2.0f;
    const double f = area / x.maxArea;
    // No veto here: at a target of 1 and weight 2.5, a full-size candidate gets 25 and one of half
    // the area 2.5 / 0.6 = 4.2.
    return weight_ / (std::fabs(f - x.targetAreaFraction) + kErrorOffset);
}

double EdgeSupportScorer::score(const QuadCandidate& c, const QuadSearchContext& x) const {
    const double support = edgeSupport(c.upperLeft, c.upperRight, x.horizontal, true) +
                           edgeSupport(c.lowerLeft, c.lowerRight, x.horizontal, true) +
                           edgeSupport(c.upperLeft, c.lowerLeft, x.vertical, false) +
                           edgeSupport(c.upperRight, c.lowerRight, x.vertical, false);
    const double s = support / (c.top + c.bottom + c.left + c.right);
    if (!(s >= kMinEdgeSupport)) return kQuadVeto;
    // Squaring favours well covered outlines: at the chain's weight half the perimeter gives 8.2,
    // all of it 32.8.
    return weight_ * s * s;
}

double SideBalanceScorer::score(const QuadCandidate& c, const QuadSearchContext&) const {
    const double rTB = std::min(c.top, c.bottom) / std::max(c.top, c.bottom);
    const double rLR = std::min(c.left, c.right) / std::max(c.left, c.right);
    if (!(rTB >= kMinSideBalance && rLR >= kMinSideBalance)) return kQuadVeto;
    return weight_ * (rTB + rLR);
}

double LineEnclosureScorer::score(const QuadCandidate& c, const QuadSearchContext& x) const {
    if (x.lineCount <= 0) return 0.0;
    // rankFrom counts the right and bottom lines themselves, so even the four outermost lines give
    // outside = 2; with ten lines in the window the share is 0.8.
    const int outside = rankBefore(x.verticalRank, c.leftLine) + rankFrom(x.verticalRank, c.rightLine) +
                        rankBefore(x.horizontalRank, c.topLine) + rankFrom(x.horizontalRank, c.bottomLine);
    return weight_ * std::clamp(1.0 - double(outside) / x.lineCount, 0.0, 1.0);
}

double RightAngleScorer::score(const QuadCandidate& c, const QuadSearchContext&) const {
    const cv::Point2f u = unitVector(c.upperLeft, c.lowerLeft);
    const cv::Point2f w = unitVector(c.upperLeft, c.upperRight);
    const cv::Point2f b = unitVector(c.lowerLeft, c.lowerRight);
    const cv::Point2f r = unitVector(c.upperRight, c.lowerRight);
    const float uw = std::fabs(dot(u, w)), ub = std::fabs(dot(u, b)), rw = std::fabs(dot(r, w)),
                br = std::fabs(dot(b, r));
    if (!(uw <= kMaxCornerCosine && ub <= kMaxCornerCosine && rw <= kMaxCornerCosine && br <= kMaxCornerCosine))
        return kQuadVeto;
    // The terms for opposite sides are 1 when these are parallel, so a rectangle gets 50 x (6 - 2)
    // = 200. A parallelogram with a cosine of 0.1 at each corner gets 180.
    return weight_ * (6.0 - rw - std::fabs(dot(r, u)) - std::fabs(dot(b, w)) - uw - ub - br);
}

std::vector<std::unique_ptr<QuadCandidateScorer>> makeQuadScorerChain() {
    std::vector<std::unique_ptr<QuadCandidateScorer>> chain;
    // The size check adds nothing to the sum; standing first, it spares unfit candidates the
    // costlier edge support.
    chain.push_back(std::make_unique<QuadSizeScorer>(0.0));
    chain.push_back(std::make_unique<QuadAspectScorer>(3.62507876435));
    chain.push_back(std::make_unique<QuadAreaScorer>(2.5));
    chain.push_back(std::make_unique<EdgeSupportScorer>(32.7546015271));
    chain.push_back(std::make_unique<SideBalanceScorer>(27.4109508643));
    chain.push_back(std::make_unique<LineEnclosureScorer>(1.0));
    chain.push_back(std::make_unique<RightAngleScorer>(50.0));
    return chain;
}

double scoreQuadCandidate(const std::vector<std::unique_ptr<QuadCandidateScorer>>& chain,
                          const QuadCandidate& candidate, const QuadSearchContext& context) {
    double total = 0.0;
    for (const auto& scorer : chain) {
        const double s = scorer->score(candidate, context);
        // Returned without the sum so far, so that isQuadVeto still recognises it.
        if (isQuadVeto(s)) return s;
        total += s;
    }
    return total;
}

}  // namespace qzx
