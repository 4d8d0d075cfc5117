/*
 * Scans rows of a bit grid for runs shaped like a finder pattern and turns the hits into an
 * ordered triple of pattern centres. A row window passes a cheap integer screen, then a float
 * ratio test, then cross checks down the column and back along the row, after which it is merged
 * into a known candidate or added as a new one. The candidates also steer the scan, setting the
 * row step, one skip ahead and an early stop. Candidates, rows and flags live in the object and
 * find() does not reset them, so a search should start with a fresh object.
 */
#include "barcode/qrcode/QrFinderSearch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <opencv2/core/hal/intrin.hpp>

namespace qzx::barcode {
namespace {

int32_t sumOf(const QrFinderSearch::RunCounts& counts) noexcept {
    int32_t total = 0;
    for (int32_t c : counts) total += c;
    return total;
}

// Centre of a dark-light-dark-light-dark run that ends at `end`.
float centreFromEnd(const QrFinderSearch::RunCounts& counts, int32_t end) noexcept {
    // `end` is one past the fifth run. For runs 2, 2, 6, 2, 2 ending at 14 this gives 14 - 2 - 2 -
    // 3 = 7, the middle of the pattern.
    return static_cast<float>(end - counts[4] - counts[3]) - static_cast<float>(counts[2]) / 2.0f;
}

// Slides the window on by two runs, so that its third run becomes the first and colours still
// alternate from dark. The 1 in counts[3] is the light pixel that ended the old window; a caller
// that knows the whole light run adds the rest.
void shiftCounts(QrFinderSearch::RunCounts& counts) noexcept {
    counts[0] = counts[2];
    counts[1] = counts[3];
    counts[2] = counts[4];
    counts[3] = 1;
    counts[4] = 0;
}

struct Vec {
    float x, y;
};

// Closeness of two sides to a right angle between equal lengths (0 is best).
float pairScore(Vec u, Vec v) noexcept {
    const float lu = std::sqrt(u.x * u.x + u.y * u.y);
    const float lv = std::sqrt(v.x * v.x + v.y * v.y);
    // The absolute value makes the direction of the sides irrelevant, so sides taken head to tail
    // around a triangle can be compared directly. A side of length zero gives 0/0, a NaN that
    // triangleScore skips.
    const float cosine = std::fabs(u.x * v.x + u.y * v.y) / (lu * lv);
    const float lengths = std::fabs(lu - lv) / std::max(lu, lv);
    return cosine + lengths;
}

// Tries all three corners, since it is not known which one holds the right angle. For (0,0),
// (10,0), (0,10) the right-angled corner scores 0, while a 45 degree corner scores about 0.71 +
// 0.29 = 1. If every corner gives NaN the result stays FLT_MAX, which callers treat as unusable.
float triangleScore(const SymbolPoint& a, const SymbolPoint& b, const SymbolPoint& c) noexcept {
    const Vec u{b.x() - a.x(), b.y() - a.y()};
    const Vec v{c.x() - b.x(), c.y() - b.y()};
    const Vec w{a.x() - c.x(), a.y() - c.y()};
    float best = FLT_MAX;
    for (float s : {pairScore(u, v), pairScore(v, w), pairScore(w, u)}) {
        if (!std::isnan(s) && s < best) best = s;
    }
    return best;
}

float pointDistance(const SymbolPoint& a, const SymbolPoint& b) noexcept {
    const float dx = a.x() - b.x();
    const float dy = a.y() - b.y();
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

int32_t QrFinderSearch::initialRowStep(int32_t height, bool thorough) noexcept {
    // The division gives 3 at height 228 and grows from there, for instance 13 at height 1000, so
    // the step never falls below 3.
    return (height >= 228 && !thorough) ? height / 76 : 3;
}

namespace {

// Whole-number screens that every run set passing the ratio tests below
// also passes (the float tests' rounding is far below one pixel for runs
// that fit a row): most windows fail here without float work. `module` is
// |t - 7c| < 0.5 t for the strict test and < 0.75 t for the tolerant one,
// `centre` |3t - 7c| < 1.5 t for both, each in twice or four times whole
// numbers.
bool plausibleRuns(const QrFinderSearch::RunCounts& counts, int32_t total, bool tolerant) noexcept {
    // The rounding argument holds for small totals only, so longer run sets go straight to the
    // float test.
    if (total >= (1 << 16)) return true;
    const int32_t t = total;
    auto module = [t, tolerant](int32_t c) {
        // With a total of 14 the strict form lets one-module runs of 1 to 3 through. The
        // borderline values are included on purpose, as the screen may pass too much but must not
        // reject what the float test accepts.
        return tolerant ? std::abs(4 * t - 28 * c) <= 3 * t : std::abs(2 * t - 14 * c) <= t;
    };
    return module(counts[0]) && module(counts[1]) && module(counts[3]) && module(counts[4]) &&
           std::abs(6 * t - 14 * counts[2]) <= 3 * t;
}

// plausibleRuns(counts, total, true) with total at least 7, written out for
// the row walk, which asks it of every window: t <= 28 c <= 7 t for the
// one-module runs, 3 t <= 14 c <= 9 t for the centre run.
inline bool mayPassTolerant(const QrFinderSearch::RunCounts& c) noexcept {
    const int32_t t = c[0] + c[1] + c[2] + c[3] + c[4];
    // This also rejects an all-zero window. From here on a zero run fails its lower bound, so
    // unfinished windows drop out without a check of their own.
    if (t < 7) return false;
    if (t >= (1 << 16)) return true;
    const auto module = [t](int32_t run) { return 28 * run >= t && 28 * run <= 7 * t; };
    return 14 * c[2] >= 3 * t && 14 * c[2] <= 9 * t && module(c[0]) && module(c[1]) && module(c[3]) &&
           module(c[4]);
}

}  // namespace

bool QrFinderSearch::crossRatioTest(const RunCounts& counts) noexcept {
    int32_t total = 0;
    for (int32_t c : counts) {
        if (c == 0) return false;
        total += c;
    }
    // The pattern is seven modules wide, so fewer than seven pixels cannot give every module one.
    if (total < 7 || !plausibleRuns(counts, total, false)) return false;
    const float t = static_cast<float>(total);
    // The factors are 1/7 and 1/14 of the total, and 3/7 and 3/14 for the centre run. A total of
    // 14 expects runs of 2, 2, 6, 2, 2, with margins of 1 and 3 that must not be reached.
    const float module = t * 0.14285715f;
    const float variance = t * 0.071428575f;
    return std::fabs(module - static_cast<float>(counts[0])) < variance &&
           std::fabs(module - static_cast<float>(counts[1])) < variance &&
           std::fabs(t * 0.42857146f - static_cast<float>(counts[2])) < t * 0.21428573f &&
           std::fabs(module - static_cast<float>(counts[3])) < variance &&
           std::fabs(module - static_cast<float>(counts[4])) < variance;
}

bool QrFinderSearch::tolerantRatioTest(const RunCounts& counts) noexcept {
    int32_t total = 0;
    for (int32_t c : counts) {
        if (c == 0) return false;
        total += c;
    }
    if (total < 7 || !plausibleRuns(counts, total, true)) return false;
    // Three quarters of a module either way for the one-module runs: with
    // modules of about two pixels, one pixel taken by a neighbour is half a
    // module.
    const float t = static_cast<float>(total);
    const float module = t / 7.0f;
    // With a total of 14 the module is 2 and the margin 1.5, so 1, 3, 6, 2, 2 passes here but
    // fails the strict test.
    const float variance = 0.75f * module;
    return std::fabs(module - static_cast<float>(counts[0])) < variance &&
           std::fabs(module - static_cast<float>(counts[1])) < variance &&
           std::fabs(3.0f * module - static_cast<float>(counts[2])) < 1.5f * module &&
           std::fabs(module - static_cast<float>(counts[3])) < variance &&
           std::fabs(module - static_cast<float>(counts[4])) < variance;
}

// Row windows and cross checks both come through here, so setTolerant widens the two together.
bool QrFinderSearch::ratioTest(const RunCounts& counts) const noexcept {
    return tolerant_ ? tolerantRatioTest(counts) : crossRatioTest(counts);
}

// Walks from `start` towards lower positions for the centre, light and outer dark runs, then from
// `start + 1` towards higher ones for the other half. Both halves of the centre run add up in
// t[2].
float QrFinderSearch::crossCheck(bool vertical, int32_t start, int32_t across, int32_t maxCount,
                                 int32_t originalTotal, int32_t slackFifths) const {
    const BitGrid& grid = *grid_;
    const int32_t maxK = static_cast<int32_t>(vertical ? grid.height() : grid.width());
    // A line or start outside the grid is all light: no centre run.
    if (start < 0 || start >= maxK || across < 0 || static_cast<uint64_t>(across) >= (vertical ? grid.width() : grid.height())) return NAN;
    // Bit k of the line: first + k * step of the grid's bits.
    const uint64_t first = vertical ? static_cast<uint64_t>(across) : static_cast<uint64_t>(across) * grid.width();
    // The grid's bits follow row after row without padding, so one step down a column is a full
    // row width.
    const uint64_t step = vertical ? grid.width() : 1;
    const uint32_t* words = grid.words().data();
    const auto dark = [words, first, step](int32_t k) {
        const uint64_t bit = first + static_cast<uint64_t>(k) * step;
        return ((words[bit >> 5] >> (bit & 31)) & 1u) != 0;
    };
    RunCounts t{};
    int32_t k = start;
    while (k >= 0 && dark(k)) {
        ++t[2];
        --k;
    }
    // A centre run that reaches the edge leaves no room for the two runs beyond it. The outer dark
    // run, in contrast, may end exactly at the edge.
    if (k < 0) return NAN;
    // The limit also bounds the walk: it stops one pixel past `maxCount` instead of crossing a
    // large light area.
    while (k >= 0 && !dark(k) && t[1] <= maxCount) {
        ++t[1];
        --k;
    }
    if (k < 0 || t[1] > maxCount) return NAN;
    while (k >= 0 && dark(k) && t[0] <= maxCount) {
        ++t[0];
        --k;
    }
    if (t[0] > maxCount) return NAN;

    // The start pixel was already counted by the first walk.
    k = start + 1;
    while (k < maxK && dark(k)) {
        ++t[2];
        ++k;
    }
    if (k >= maxK) return NAN;
    // The limit is tighter on this side: a run equal to `maxCount` fails here but is still
    // accepted in the walk towards lower positions.
    while (k < maxK && !dark(k) && t[3] < maxCount) {
        ++t[3];
        ++k;
    }
    if (k >= maxK || t[3] >= maxCount) return NAN;
    while (k < maxK && dark(k) && t[4] < maxCount) {
        ++t[4];
        ++k;
    }
    if (t[4] >= maxCount) return NAN;

    const int32_t total = sumOf(t);
    // Compares in fifths to stay in whole numbers. For an original total of 14, a slack of 2
    // accepts a difference of up to 5 pixels and a slack of 1 up to 2.
    if (5 * std::abs(total - originalTotal) >= slackFifths * originalTotal) return NAN;
    // `k` now stands one past the fifth run, which is the end position centreFromEnd expects.
    return ratioTest(t) ? centreFromEnd(t, k) : NAN;
}

size_t QrFinderSearch::nearRow(float row, float distance, size_t from) const noexcept {
    // The rows of the candidates side by side, four at a time: most are far
    // off.
    const size_t n = candidateRows_.size();
    size_t k = from;
#if CV_SIMD128
    const cv::v_float32x4 centre = cv::v_setall_f32(row), limit = cv::v_setall_f32(distance);
    // The vector loop only finds a block of four that contains a match. It leaves `k` at the start
    // of that block, and the scalar loop below picks out the first match, as well as covering the
    // last few entries.
    for (; k + 4 <= n; k += 4) {
        const cv::v_float32x4 gap = cv::v_abs(cv::v_load(candidateRows_.data() + k) - centre);
        if (cv::v_check_any(gap <= limit)) break;
    }
#endif
    for (; k < n; ++k) {
        if (std::fabs(row - candidateRows_[k]) <= distance) return k;
    }
    return n;
}

// Fixes the row first by a vertical check through the approximate column, then refines the column
// by a horizontal check through that row. The centre run of the row hit serves as the length limit
// for both.
bool QrFinderSearch::confirmCandidate(int32_t i, int32_t j, const RunCounts& counts) {
    const int32_t total = sumOf(counts);
    float centreJ = centreFromEnd(counts, j);
    const int32_t column = static_cast<int32_t>(centreJ);
    float centreI = crossCheck(true, i, column, counts[2], total, 2);
    if (tolerant_) {
        // The neighbours are tried only while the result is still NAN, so the exact column wins,
        // then the left one, then the right one.
        for (int32_t side : {-1, 1}) {
            if (std::isnan(centreI)) centreI = crossCheck(true, i, column + side, counts[2], total, 2);
        }
    }
    if (std::isnan(centreI)) return false;
    const int32_t row = static_cast<int32_t>(centreI);
    // The horizontal check is held to one fifth instead of two, because it measures along the same
    // direction as the original row hit.
    centreJ = crossCheck(false, column, row, counts[2], total, 1);
    if (tolerant_) {
        for (int32_t side : {-1, 1}) {
            if (std::isnan(centreJ)) centreJ = crossCheck(false, column, row + side, counts[2], total, 1);
        }
    }
    if (std::isnan(centreJ)) return false;

    const float estimated = static_cast<float>(total) * 0.14285715f;
    // nearRow applies the same row distance as the condition below, so it skips no candidate that
    // could merge. The column and size still have to be tested here.
    for (size_t k = nearRow(centreI, estimated, 0); k < candidates_.size();
         k = nearRow(centreI, estimated, k + 1)) {
        QrFinderCandidateHandle& candidate = candidates_[k];
        const float size = candidate->estimatedModuleSize();
        const float sizeDiff = std::fabs(estimated - size);
        if (std::fabs(centreI - candidate->y()) <= estimated && std::fabs(centreJ - candidate->x()) <= estimated &&
            (sizeDiff <= 1.0f || sizeDiff <= size)) {
            const int32_t n = candidate->count();
            const float weight = static_cast<float>(n);
            const float next = static_cast<float>(n + 1);
            // A running mean weighted by earlier hits: x = 10 from 3 hits and a new 12 give (30 +
            // 12) / 4 = 10.5 with count 4. The handle is replaced by a new object, so a handle
            // taken earlier keeps its old values and no longer matches by pointer.
            candidate = makeCounted<QrFinderCandidate>((weight * candidate->x() + centreJ) / next,
                                                       (weight * candidate->y() + centreI) / next,
                                                       (weight * size + estimated) / next, n + 1);
            // candidateRows_ must stay index for index in step with candidates_, or nearRow would
            // search stale rows.
            candidateRows_[k] = candidate->y();
            return true;
        }
    }
    // The hit was confirmed even though it is not stored, so the caller still starts a new window
    // after it.
    if (candidates_.size() >= kMaxCandidates) return true;
    auto point = makeCounted<QrFinderCandidate>(centreJ, centreI, estimated);
    candidates_.push_back(point);
    candidateRows_.push_back(point->y());
    // The sink is told of new candidates, not of merges.
    if (sink_) sink_->addPoint(*point);
    return true;
}

// Estimates how many rows can be passed over once two candidates have at least two hits. If these
// are the two upper patterns, the third lies about as far below as they are apart. Centres at
// (20,20) and (120,22) give (100 - 2) / 2 = 49. The result may be zero or negative, which the
// caller takes as no skip.
int32_t QrFinderSearch::rowSkip() {
    if (candidates_.size() < 2) return 0;
    const QrFinderCandidate* first = nullptr;
    for (const QrFinderCandidateHandle& candidate : candidates_) {
        if (candidate->count() < 2) continue;
        if (first == nullptr) {
            first = candidate.get();
        } else {
            // Set as soon as such a pair exists, whatever the distance, so the estimate is made
            // once and later hits ask enoughConfirmed instead.
            skippedAhead_ = true;
            const float dx = std::fabs(first->x() - candidate->x());
            const float dy = std::fabs(first->y() - candidate->y());
            return static_cast<int32_t>(dx - dy) / 2;
        }
    }
    return 0;
}

bool QrFinderSearch::enoughConfirmed() const {
    int32_t confirmed = 0;
    float total = 0.0f;
    for (const QrFinderCandidateHandle& candidate : candidates_) {
        if (candidate->count() >= 2) {
            ++confirmed;
            total += candidate->estimatedModuleSize();
        }
    }
    if (confirmed < 3) return false;
    const float average = total / static_cast<float>(candidates_.size());
    float deviation = 0.0f;
    for (const QrFinderCandidateHandle& candidate : candidates_) {
        // Candidates hit only once add to the deviation too, so strays of a different size can
        // keep the scan going.
        deviation += std::fabs(candidate->estimatedModuleSize() - average);
    }
    return deviation <= 0.05f * total;
}

Result<std::array<QrFinderCandidateHandle, 3>> QrFinderSearch::selectBest() {
    // Works on a copy, since sorting candidates_ itself would break its pairing with
    // candidateRows_.
    std::vector<QrFinderCandidateHandle> list = candidates_;
    if (list.size() < 3) return kFailure;
    if (list.size() > 3) {
        float sum = 0.0f;
        float squares = 0.0f;
        for (const QrFinderCandidateHandle& c : list) {
            sum += c->estimatedModuleSize();
            squares += c->estimatedModuleSize() * c->estimatedModuleSize();
        }
        const float n = static_cast<float>(list.size());
        float average = sum / n;
        // Rounding can push the variance slightly below zero when sizes are nearly equal; the
        // clamp keeps the root from becoming NaN.
        const float spread = std::sqrt(std::max(squares / n - average * average, 0.0f));
        // The farthest from the average come first, so if the removal below stops at three
        // entries, the worst ones are already gone.
        std::sort(
            list.begin(), list.end(), [average](const QrFinderCandidateHandle& a, const QrFinderCandidateHandle& b) {
                return std::fabs(a->estimatedModuleSize() - average) > std::fabs(b->estimatedModuleSize() - average);
            });
        // The floor of a fifth of the average keeps normal variation: with an average of 5 and a
        // spread of 0.4 the limit is 1, so sizes from 4 to 6 stay.
        const float limit = std::max(0.2f * average, spread);
        for (size_t k = 0; k < list.size() && list.size() > 3;) {
            if (std::fabs(list[k]->estimatedModuleSize() - average) > limit) {
                // `k` stays put after an erase because the next entry moves into its place.
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
            } else {
                ++k;
            }
        }
        // The scoring below is cubic; 40 entries mean 9880 triples. The average is taken again
        // first, as the outliers no longer count.
        if (list.size() > kMaxScoredCandidates) {
            sum = 0.0f;
            for (const QrFinderCandidateHandle& c : list) sum += c->estimatedModuleSize();
            average = sum / static_cast<float>(list.size());
            std::sort(list.begin(), list.end(),
                      [average](const QrFinderCandidateHandle& a, const QrFinderCandidateHandle& b) {
                          if (a->count() != b->count()) return a->count() > b->count();
                          return std::fabs(a->estimatedModuleSize() - average) <
                                 std::fabs(b->estimatedModuleSize() - average);
                      });
            list.resize(kMaxScoredCandidates);
        }
    }
    if (list.size() == 3) return std::array<QrFinderCandidateHandle, 3>{list[0], list[1], list[2]};

    float bestScore = FLT_MAX;
    std::array<size_t, 3> best{0, 0, 0};
    bool found = false;
    const size_t n = list.size();
    for (size_t a = 0; a + 2 < n; ++a) {
        for (size_t b = a + 1; b + 1 < n; ++b) {
            for (size_t c = b + 1; c < n; ++c) {
                const float score = triangleScore(*list[a], *list[b], *list[c]);
                if (score < bestScore) {
                    bestScore = score;
                    best = {a, b, c};
                    found = true;
                }
            }
        }
    }
    // Reached when no triple has a usable score, for example when all centres coincide.
    if (!found) return kFailure;
    return std::array<QrFinderCandidateHandle, 3>{list[best[0]], list[best[1]], list[best[2]]};
}

std::array<QrFinderCandidateHandle, 3> QrFinderSearch::orderTriple(const std::array<QrFinderCandidateHandle, 3>& p) {
    const float d01 = pointDistance(*p[0], *p[1]);
    const float d12 = pointDistance(*p[1], *p[2]);
    const float d02 = pointDistance(*p[0], *p[2]);
    QrFinderCandidateHandle a, b, c;
    // The longest side lies opposite the right angle, so the point not on it is the top-left
    // centre `b`.
    if (d12 >= d01 && d12 >= d02) {
        b = p[0];
        a = p[1];
        c = p[2];
    } else if (d02 >= d12 && d02 >= d01) {
        b = p[1];
        a = p[0];
        c = p[2];
    } else {
        b = p[2];
        a = p[0];
        c = p[1];
    }
    // The sign of the cross product tells the two outer centres apart, with y pointing down. For b
    // = (0,0), a = (0,10), c = (10,0) it compares 0 < 100 and keeps a as bottom-left; with a and c
    // exchanged it compares 100 < 0 and swaps them.
    if ((a->x() - b->x()) * (c->y() - b->y()) < (a->y() - b->y()) * (c->x() - b->x())) return {a, b, c};
    return {c, b, a};
}

std::vector<CountedHandle<QrFinderTriple>> QrFinderSearch::alternativeTriples(size_t maxTriples,
                                                                              const QrFinderTriple& except) const {
    std::vector<CountedHandle<QrFinderTriple>> result;
    if (maxTriples == 0 || candidates_.size() < 3) return result;
    std::vector<QrFinderCandidateHandle> list = candidates_;
    if (list.size() > kMaxScoredCandidates) {
        // The stable sort keeps candidates with equal counts in the order they were found.
        std::stable_sort(
            list.begin(), list.end(),
            [](const QrFinderCandidateHandle& a, const QrFinderCandidateHandle& b) { return a->count() > b->count(); });
        list.resize(kMaxScoredCandidates);
    }
    // Compares objects, not coordinates, so `except` must hold handles taken from this search's
    // current candidates.
    auto isExcluded = [&except](const QrFinderCandidate* p) {
        return p == except.bottomLeft.get() || p == except.topLeft.get() || p == except.topRight.get();
    };
    struct Scored {
        float score;
        size_t a, b, c;
    };
    std::vector<Scored> scored;
    const size_t n = list.size();
    for (size_t a = 0; a + 2 < n; ++a) {
        for (size_t b = a + 1; b + 1 < n; ++b) {
            for (size_t c = b + 1; c < n; ++c) {
                if (isExcluded(list[a].get()) && isExcluded(list[b].get()) && isExcluded(list[c].get())) continue;
                const float sizes[] = {list[a]->estimatedModuleSize(), list[b]->estimatedModuleSize(),
                                       list[c]->estimatedModuleSize()};
                const float smallest = std::min({sizes[0], sizes[1], sizes[2]});
                const float largest = std::max({sizes[0], sizes[1], sizes[2]});
                // Written as a negated comparison so that a NaN size is rejected as well. A
                // smallest size of 2 allows a largest of up to 3.2.
                if (!(largest <= kMaxSizeRatio * smallest)) continue;
                const float score = triangleScore(*list[a], *list[b], *list[c]);
                if (score < FLT_MAX) scored.push_back({score, a, b, c});
            }
        }
    }
    const size_t keep = std::min(maxTriples, scored.size());
    // Only the first `keep` entries need to be in order, so the rest are left unsorted.
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(keep), scored.end(),
                      [](const Scored& x, const Scored& y) { return x.score < y.score; });
    for (size_t k = 0; k < keep; ++k) {
        const Scored& t = scored[k];
        result.push_back(makeCounted<QrFinderTriple>(orderTriple({list[t.a], list[t.b], list[t.c]})));
    }
    return result;
}

bool QrFinderSearch::testWindow(int32_t i, int32_t j, const RunCounts& counts) {
    // Most windows fail the whole-number screen of the tolerant ratio, which
    // every window the strict ratio passes also passes: then neither test
    // can pass and there is nothing to note.
    if (!mayPassTolerant(counts)) return false;
    // What a tolerant search would look at: a window it passes.
    if (!tolerant_ && !tolerantEvidence_) tolerantEvidence_ = tolerantRatioTest(counts);
    // Evidence is noted before this line because a window may fail the strict ratio or the cross
    // checks here and still succeed in a tolerant search. The ratio comes first as it is far
    // cheaper than the cross checks.
    if (!ratioTest(counts) || !confirmCandidate(i, j, counts)) return false;
    tolerantEvidence_ = true;
    return true;
}

Result<CountedHandle<QrFinderTriple>> QrFinderSearch::find(const DecodeOptions& options) {
    const BitGrid& grid = *grid_;
    const bool thorough = options.thorough();
    const int32_t maxI = static_cast<int32_t>(grid.height());
    const int32_t maxJ = static_cast<int32_t>(grid.width());
    int32_t step = initialRowStep(maxI, thorough);
    bool done = false;
    RunCounts counts{};
    const std::vector<uint32_t>& words = grid.words();
    // Each row is walked a run at a time. The states: 0 to 4 count the five
    // runs dark, light, dark, light, dark; a light pixel after the fifth run
    // tests the window, which on failure slides on by two runs.
    for (int32_t i = step - 1; i < maxI && !done; i += step) {
        counts = {};
        int32_t state = 0;
        const uint64_t rowStart = static_cast<uint64_t>(i) * static_cast<uint64_t>(maxJ);
        const uint64_t rowEnd = rowStart + static_cast<uint64_t>(maxJ);
        int32_t j = 0;
        while (j < maxJ) {
            const uint64_t bit = rowStart + static_cast<uint64_t>(j);
            const bool dark = ((words[bit >> 5] >> (bit & 31)) & 1u) != 0;
            const int32_t length = static_cast<int32_t>(grid.runEnd(bit, rowEnd, dark) - bit);
            if (dark) {
                // An odd state counts a light run, so dark pixels move on to the next run. A row
                // that starts light leaves counts[0] at zero; that window fails the screen and
                // slides on like any other.
                if (state & 1) ++state;
                counts[static_cast<size_t>(state)] += length;
                j += length;
                continue;
            }
            if (state != 4) {
                if (!(state & 1)) ++state;
                counts[static_cast<size_t>(state)] += length;
                j += length;
                continue;
            }
            // The run's first light pixel ends the window.
            if (!mayPassTolerant(counts) || !testWindow(i, j, counts)) {
                shiftCounts(counts);
                state = 3;
                // shiftCounts has already counted the first pixel of this light run.
                counts[3] += length - 1;
                j += length;
                continue;
            }
            // After a confirmed hit rows are sampled more densely, so that the same pattern is hit
            // again and its count rises.
            step = 2;
            if (skippedAhead_) {
                done = !thorough && enoughConfirmed();
            } else {
                const int32_t skip = rowSkip();
                if (skip > counts[2]) {
                    // The 2 makes up for the step the loop adds afterwards. With a skip of 49 and
                    // a centre run of 6 the scan moves on by 43 rows in total.
                    i += skip - counts[2] - 2;
                    // Cleared before leaving the row, as the test after the loop would otherwise
                    // see the same window again.
                    counts = {};
                    break;
                }
            }
            counts = {};
            state = 0;
            // The rest of the light run (the tested pixel is spent).
            if (length > 1) {
                state = 1;
                counts[1] = length - 1;
            }
            j += length;
        }
        // A pattern that touches the right edge has no light pixel after it, so the window left at
        // the end of the row is tested here. An unfinished one has an empty run and fails.
        if (testWindow(i, maxJ, counts)) {
            // The ratio test rejects empty runs, so counts[0] is at least 1 and the loop keeps
            // advancing.
            step = counts[0];
            if (skippedAhead_) done = !thorough && enoughConfirmed();
        }
    }

    Result<std::array<QrFinderCandidateHandle, 3>> best = selectBest();
    if (!best) return best.failure();
    return makeCounted<QrFinderTriple>(orderTriple(best.value()));
}

}  // namespace qzx::barcode
