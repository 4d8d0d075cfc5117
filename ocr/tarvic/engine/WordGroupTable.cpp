/*
 * Groups the character candidates of one block into words by merging rectangles in a union-find
 * table. groupWords sorts the candidates by x, joins near neighbours once, then repeats absorbing
 * inner groups and chaining pieces in both directions until a round merges nothing. The passes
 * share the table's parent and box arrays, in which a box is current for roots alone, so entries
 * that are not roots are skipped. A cancelled pass may leave the table half merged; groupWords
 * then returns no words.
 */
#include "ocr/tarvic/engine/WordGroupTable.h"

#include <algorithm>
#include <numeric>

#include "ocr/tarvic/engine/RectTerms.h"

namespace ocr {

using rect::area;
using rect::horizontalGap;
using rect::horizontalOverlap;
using rect::inside;
using rect::intersection;
using rect::shortSide;
using rect::unite;
using rect::verticalOverlap;
using rect::verticalOverlapRatio;

// The table keeps pointers into `candidates`, so that vector must outlive it and not reallocate;
// groupWords also turns these pointers back into candidate numbers. Candidates with equal x stay
// in the block's order.
WordGroupTable::WordGroupTable(const std::vector<CharCandidate>& candidates, const CandidateGroup& block) {
    sorted.reserve(block.size());
    for (int32_t number : block) sorted.push_back(&candidates[size_t(number)]);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CharCandidate* a, const CharCandidate* b) { return a->box_.x < b->box_.x; });
    parent.resize(sorted.size());
    std::iota(parent.begin(), parent.end(), 0);
    box.reserve(sorted.size());
    for (const CharCandidate* c : sorted) box.push_back(c->box_);
}

int32_t WordGroupTable::root(int32_t k) {
    int32_t r = k;
    while (parent[size_t(r)] != r) r = parent[size_t(r)];
    while (parent[size_t(k)] != r) {
        const int32_t next = parent[size_t(k)];
        parent[size_t(k)] = r;
        k = next;
    }
    return r;
}

void mergeGroups(WordGroupTable& table, int32_t i, int32_t j) {
    const int32_t a = table.root(i);
    const int32_t b = table.root(j);
    if (a == b) return;
    // The lower index stays root, so a root is its group's leftmost candidate; groupWords takes
    // its word order from that. The higher root's box is left stale.
    const int32_t low = std::min(a, b);
    const int32_t high = std::max(a, b);
    table.box[size_t(low)] = unite(table.box[size_t(low)], table.box[size_t(high)]);
    table.parent[size_t(high)] = low;
}

bool shapeConflict(const cv::Rect& u, const cv::Rect& b) {
    if (inside(u, b)) return false;
    return verticalOverlap(u, b) > 2 && intersection(u, b) > 0;
}

namespace {

bool cancelRequested(const std::atomic<bool>& cancel) { return cancel.load(std::memory_order_relaxed); }

// First pass: each candidate merges with the first candidate to its right
// that shares its rows, when that one is close and no other group is in the
// way. Returns false when cancelled.
bool neighbourPass(WordGroupTable& table, const std::atomic<bool>& cancel) {
    const int32_t n = table.size();
    for (int32_t i = 0; i + 1 < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            if (cancelRequested(cancel)) return false;
            const int32_t a = table.root(i);
            const int32_t b = table.root(j);
            if (a == b) continue;
            const cv::Rect A = table.box[size_t(a)];
            const cv::Rect B = table.box[size_t(b)];
            if (inside(B, A)) continue;
            const cv::Rect& ci = table.own(i);
            const cv::Rect& cj = table.own(j);
            if (verticalOverlapRatio(ci, cj) >= 0.1f) {
                // Entry j must be the root, so the leftmost candidate, of its group. With short
                // sides of 10 and 12 the gap may be up to 24.
                if (j == b && horizontalGap(ci, cj) <= 2 * std::max(shortSide(ci), shortSide(cj))) {
                    const cv::Rect U = unite(A, B);
                    // The union may be up to twice the groups' summed areas: two groups of 200
                    // each allow 800.
                    bool merge = area(U) <= 2 * (area(A) + area(B));
                    for (int32_t k = 0; merge && k < n; ++k) {
                        if (k == a || k == b || !table.isRoot(k)) continue;
                        const cv::Rect& K = table.box[size_t(k)];
                        if (area(K) >= 11 && shapeConflict(U, K)) merge = false;
                    }
                    if (merge) mergeGroups(table, i, j);
                }
                // The first candidate sharing rows settles the search for i, whether or not it
                // merged, so i does not reach past it.
                break;
            }
            // A group of some size in A's rows also ends the search, though candidates i and j
            // themselves share too few rows.
            if (area(B) >= 16 && verticalOverlap(A, B) > 0) break;
        }
    }
    return true;
}

// The group held several candidates when the pass began.
bool wasCompound(const WordGroupTable& table, const std::vector<cv::Rect>& snapshot, int32_t k) {
    // Compares with the box at the start of the pass: a group grown since then still counts as
    // single, and so does one whose members lie inside its root's own box.
    return !inside(snapshot[size_t(k)], table.own(k));
}

}  // namespace

bool absorbInnerGroups(WordGroupTable& table, const std::atomic<bool>& cancel) {
    const std::vector<cv::Rect> snapshot = table.box;
    const int32_t n = table.size();
    bool merged = false;
    std::vector<int32_t> noted;
    for (int32_t k = 0; k < n; ++k) {
        if (!table.isRoot(k) || table.sorted[size_t(k)]->containedCount > 2) continue;
        noted.clear();
        // The groups found are noted first and merged after the scan, so K does not grow while
        // others are measured against it.
        const cv::Rect K = table.box[size_t(k)];
        for (int32_t m = 0; m < n; ++m) {
            if (cancelRequested(cancel)) return merged;
            if (m == k || !table.isRoot(m)) continue;
            const cv::Rect& M = table.box[size_t(m)];
            if (area(M) > area(K)) continue;
            if (static_cast<float>(intersection(M, K)) < 0.4f * static_cast<float>(area(M))) continue;
            // A group that was already compound ends the scan for k; those noted before it are
            // still merged.
            if (wasCompound(table, snapshot, m)) break;
            noted.push_back(m);
        }
        for (int32_t m : noted) mergeGroups(table, k, m);
        merged = merged || !noted.empty();
    }
    return merged;
}

bool chainNeighbours(WordGroupTable& table, int32_t direction, const std::atomic<bool>& cancel) {
    const std::vector<cv::Rect> snapshot = table.box;
    const int32_t n = table.size();
    bool merged = false;
    std::vector<int32_t> members;
    for (int32_t k = 0; k < n;) {
        if (!table.isRoot(k)) {
            ++k;
            continue;
        }
        // Shared rows, width and shared columns are tested against this starting box, while the
        // gap is measured from the grown chain.
        const cv::Rect bk = table.box[size_t(k)];
        cv::Rect chain = bk;
        int64_t areaSum = area(bk);
        members.clear();
        for (int32_t c = k;;) {
            int32_t found = -1;
            for (int32_t m = c + direction; m >= 0 && m < n; m += direction) {
                if (cancelRequested(cancel)) return merged;
                if (m == k || !table.isRoot(m)) continue;
                if (verticalOverlapRatio(table.box[size_t(m)], bk) >= 0.5f) {
                    found = m;
                    break;
                }
            }
            if (found < 0) break;
            const cv::Rect B = table.box[size_t(found)];
            if (B.width > bk.width || horizontalOverlap(B, bk) > 0) break;
            const float reach = 1.25f * static_cast<float>(std::max(shortSide(bk), shortSide(B)));
            if (static_cast<float>(horizontalGap(B, chain)) > reach) break;
            // From the second piece on, a piece must share columns with one taken before, so the
            // chain collects pieces standing above each other and does not run on along the line.
            if (!members.empty() && std::none_of(members.begin(), members.end(), [&](int32_t s) {
                    return horizontalOverlap(B, table.box[size_t(s)]) > 0;
                })) {
                break;
            }
            members.push_back(found);
            chain = unite(chain, B);
            areaSum += area(B);
            c = found;
        }
        // The chain's box may exceed the summed areas by half: areas of 300 in total allow a box
        // of 450.
        bool merge = !members.empty() && static_cast<float>(area(chain)) <= 1.5f * static_cast<float>(areaSum);
        for (int32_t u = 0; merge && u < n; ++u) {
            if (u == k || !table.isRoot(u) || std::find(members.begin(), members.end(), u) != members.end()) continue;
            if (wasCompound(table, snapshot, u) && shapeConflict(chain, table.box[size_t(u)])) merge = false;
        }
        if (!merge) {
            ++k;
            continue;
        }
        std::sort(members.begin(), members.end());
        for (int32_t s : members) mergeGroups(table, k, s);
        // With direction -1 a member has the lower index and becomes the root; k then fails isRoot
        // and the scan moves on. Each merge removes a root, so the repetition ends.
        merged = true;  // and k is examined again with its grown box
    }
    return merged;
}

std::vector<CandidateGroup> groupWords(const std::vector<CharCandidate>& candidates, const CandidateGroup& block,
                                       const std::atomic<bool>& cancel) {
    WordGroupTable table(candidates, block);
    if (!neighbourPass(table, cancel)) return {};
    // Ends because a round that reports a change has removed at least one root. The passes' return
    // values do not tell of a cancellation, so the flag is checked after each.
    for (bool changed = true; changed;) {
        changed = absorbInnerGroups(table, cancel);
        if (cancelRequested(cancel)) return {};
        const bool forward = chainNeighbours(table, +1, cancel);
        if (cancelRequested(cancel)) return {};
        const bool backward = chainNeighbours(table, -1, cancel);
        if (cancelRequested(cancel)) return {};
        if (forward || backward) {
            absorbInnerGroups(table, cancel);
            if (cancelRequested(cancel)) return {};
            changed = true;
        }
    }

    const int32_t n = table.size();
    std::vector<int32_t> wordOfRoot(size_t(n), -1);
    std::vector<CandidateGroup> words;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t r = table.root(k);
        if (wordOfRoot[size_t(r)] < 0) {
            wordOfRoot[size_t(r)] = static_cast<int32_t>(words.size());
            words.emplace_back();
        }
        words[size_t(wordOfRoot[size_t(r)])].push_back(
            static_cast<int32_t>(table.sorted[size_t(k)] - candidates.data()));
    }
    return words;
}

}  // namespace ocr
