#pragma once
// Word grouping within one block of character candidates: candidates that
// stand side by side on one text line with small gaps become one word. Works
// on rectangles only: each candidate's own box and a box per group that grows
// as groups merge.

#include <atomic>
#include <cstdint>
#include <vector>

#include <opencv2/core/types.hpp>

#include "ocr/tarvic/engine/TarvicResult.h"

namespace ocr {

/// Candidate numbers of one block, word or line.
using CandidateGroup = std::vector<int32_t>;

/// The groups of one block's candidates, indexed by position in the block's
/// candidates sorted by x. A group's root is its lowest index; only the
/// root's box is the group box.
struct WordGroupTable {
    /// Candidates of the block, sorted by box x (stable).
    std::vector<const CharCandidate*> sorted;
    std::vector<int32_t> parent;
    std::vector<cv::Rect> box;

    WordGroupTable(const std::vector<CharCandidate>& candidates, const CandidateGroup& block);

    int32_t size() const { return static_cast<int32_t>(parent.size()); }
    int32_t root(int32_t k);
    bool isRoot(int32_t k) const { return parent[size_t(k)] == k; }
    /// The candidate's own box.
    const cv::Rect& own(int32_t k) const { return sorted[size_t(k)]->box_; }
};

/// Joins the groups of entries i and j: the higher root joins the lower, whose
/// box becomes the union of both. Nothing happens within one group.
void mergeGroups(WordGroupTable& table, int32_t i, int32_t j);

/// Whether group box b stands in the way of the planned merged box u: false
/// when u lies inside b, otherwise true when they share more than 2 rows and
/// have a common area.
bool shapeConflict(const cv::Rect& u, const cv::Rect& b);

/// One pass absorbing small groups that lie mostly (40 percent) inside a
/// larger group; true when something was merged.
bool absorbInnerGroups(WordGroupTable& table, const std::atomic<bool>& cancel);

/// One pass chaining the pieces of broken characters that follow a group in
/// `direction` (+1 or -1); true when something was merged.
bool chainNeighbours(WordGroupTable& table, int32_t direction, const std::atomic<bool>& cancel);

/// The words of one block, ordered by their leftmost candidate, each listing
/// its candidates left to right. Empty when cancelled.
std::vector<CandidateGroup> groupWords(const std::vector<CharCandidate>& candidates, const CandidateGroup& block,
                                       const std::atomic<bool>& cancel);

}  // namespace ocr
