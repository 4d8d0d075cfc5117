#pragma once
// Line grouping within one block: words are joined into text lines, closest
// pair first, while some pair of their words overlaps strongly in height or
// lies nearly on one straight line with a similar height.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include <opencv2/core/types.hpp>

#include "ocr/result/TarvicEngineOptions.h"
#include "ocr/result/TarvicImageSet.h"
#include "ocr/tarvic/engine/WordGroupTable.h"

namespace ocr {

/// A word's own direction counts only for a word whose upright box is at
/// least this many times as wide as tall. A short word whose first glyph
/// rises above the others and whose last falls below them ("keep", "dog",
/// "Sep") has a minimum-area rectangle tilted along that diagonal, up to 15
/// degrees at twice as wide as tall and 8 at three times, so that it stood
/// apart from the rest of its line; from four times as wide as tall such a
/// tilt stays under about 4 degrees.
inline constexpr float kLeastDirectedWordAspect = 4.0f;

/// A group of words during line grouping; one entry per word in the
/// parallel lists.
struct LineCluster {
    /// Candidate numbers of all its words.
    CandidateGroup members;
    /// Minimum-area rectangle of the word's character boxes.
    std::vector<cv::RotatedRect> rects;
    std::vector<cv::Point2f> centres;
    /// Middle of the two leftmost corners, middle of the two rightmost.
    std::vector<std::pair<cv::Point, cv::Point>> midlines;
    /// Distance between the two leftmost corners.
    std::vector<float> heights;
    /// The word's upright box is at least kLeastDirectedWordAspect times as
    /// wide as tall: its mid-line gives its direction.
    std::vector<bool> directed;

    static LineCluster fromWord(const std::vector<CharCandidate>& candidates, const CandidateGroup& word);
    /// Appends the source's members and entries after the target's.
    static void append(LineCluster& target, const LineCluster& source);
};

/// Value of a pair that is never merged.
constexpr float kNoLineMerge = 360.0f;

/// 0 for words overlapping strongly in height, a score growing with the
/// angle and the horizontal distance, or kNoLineMerge. The angle is the one
/// between the line through the two words' centres and the mid-line of each
/// word that shows its direction; when neither does, the least of those to
/// their mid-lines and to the level.
float lineDistance(const LineCluster& a, const LineCluster& b, const TarvicImageSet& images,
                   const TarvicEngineOptions& options);

/// The lines of one block, each listing its candidates (not yet in reading
/// order). Empty when cancelled.
std::vector<CandidateGroup> groupLines(const std::vector<CharCandidate>& candidates,
                                       const std::vector<CandidateGroup>& words, const TarvicImageSet& images,
                                       const TarvicEngineOptions& options, const std::atomic<bool>& cancel);

}  // namespace ocr
