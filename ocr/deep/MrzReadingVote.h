#pragma once
// The Mrz network's reading of a zone: when the pass is unsure of any
// character, the zone is read again at other scales and pixel offsets, and
// every character position takes the character with the most probability
// summed over the readings.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "ocr/deep/DeepOcrDetections.h"

namespace ocr {

/// A reading whose every group leader scores at least this is kept as it
/// is; below it the zone is read again.
inline constexpr float kMrzSureScore = 0.9f;

/// The first reading of a zone keeps the characters the network scores
/// above this (below the decoder's score threshold) as members of the
/// groups they overlap (runOcrNetwork's member score): a zone's places
/// (ZonePlaces.h) choose among them where a glyph of the wrong kind for its
/// place has its right reading scored low. The further readings keep none.
inline constexpr float kMrzMemberScore = 0.01f;

/// A further reading: the image scaled by `scale` (about its top-left
/// corner), then `shift` rows and columns repeated above and left of it.
struct MrzReReading {
    float scale;
    int shift;
};
inline constexpr MrzReReading kMrzReReadings[] = {{1.2f, 0}, {1.0f, 1}, {0.85f, 0}, {1.2f, 1}};

/// A further reading's group matches a position of the first one when
/// their leaders' boxes (in the first reading's pixels) overlap by at least
/// this share of their union.
inline constexpr float kMrzLeastOverlap = 0.3f;

/// The vote over the readings of one zone. Every group of the first reading
/// is a character position; the probabilities of its leader and members,
/// and those of the best-overlapping group of each further reading (its
/// boxes less its shift, divided by its scale), are summed per character.
class MrzReadingVote {
public:
    explicit MrzReadingVote(const DeepOcrDetections& first);
    void add(const DeepOcrDetections& further, MrzReReading how);
    /// Gives every position of `first` (the reading the vote was made
    /// with) the character with the most: the group's member of that
    /// character becomes its leader, or, when no member reads it, the
    /// leader's character is rewritten (its box and score stay). The first
    /// character with the most wins a tie, the leader's before its members'.
    void apply(DeepOcrDetections& first) const;

private:
    std::vector<CharBox> boxes_;
    std::vector<std::vector<std::pair<uint16_t, float>>> sums_;
};

/// The least score of the group leaders of a reading; 1 for no group.
float leastLeaderScore(const DeepOcrDetections& reading);

/// Arena bytes readMrzZone needs at its peak on a rows x cols image: the
/// first reading's pass (whose reading is kept) and the largest further
/// reading's pass. 0 for an image that cannot run.
uint32_t mrzZoneScratchSize(uint32_t rows, uint32_t cols);

/// The Mrz pass over `image` (already extended to its padded size; members
/// down to kMrzMemberScore), read again as kMrzReReadings say when
/// leastLeaderScore is below kMrzSureScore, and voted (the low members of
/// the first reading count in the vote too). A cancel at any pass gives the
/// empty reading. The weights must be bound.
DeepOcrDetections readMrzZone(const cv::Mat& image, const std::atomic<bool>* cancel);

}  // namespace ocr
