#pragma once
// Votes the codeword sequences that several video frames read from one PDF417
// symbol without error correction, position by position.

#include <cstdint>
#include <map>
#include <vector>

#include "barcode/common/CountedArrays.h"

namespace qzx::barcode {

class CodewordVoteAccumulator {
public:
    /// Frames after which a majority decides; before that every frame must agree.
    static constexpr int32_t kMinFrames = 3;

    virtual ~CodewordVoteAccumulator() = default;

    /// Counts every value (-1: not read) at its position.
    void add(const std::vector<int32_t>& sequence);
    /// The voted sequence with the length descriptor cut to the first unread
    /// codeword; status 0 (and the votes cleared), or 1 with fewer than two
    /// frames, a disagreement before kMinFrames frames or a gap before then.
    int vote(IntArrayHandle& result);
    void clear();
    /// Whether `sequence` looks like the symbol voted for so far: true with
    /// no votes; false when it differs from the current leaders at more than
    /// half of the positions where both are known.
    bool resembles(const std::vector<int32_t>& sequence) const;

    int32_t frames() const { return frames_; }

private:
    int32_t frames_ = 0;
    std::vector<std::map<int32_t, int32_t>> histograms_;
};

}  // namespace qzx::barcode
