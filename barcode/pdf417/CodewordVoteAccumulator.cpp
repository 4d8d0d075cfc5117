/*
 * Merges repeated readings of one symbol by keeping, for each position, a count of every value
 * seen there. Frames are added one by one, and a vote either yields a sequence and starts afresh
 * or leaves the counts in place for further frames.
 */
#include "barcode/pdf417/CodewordVoteAccumulator.h"

namespace qzx::barcode {

void CodewordVoteAccumulator::add(const std::vector<int32_t>& sequence) {
    if (histograms_.size() < sequence.size()) histograms_.resize(sequence.size());
    for (size_t i = 0; i < sequence.size(); ++i) ++histograms_[i][sequence[i]];
    ++frames_;
}

bool CodewordVoteAccumulator::resembles(const std::vector<int32_t>& sequence) const {
    size_t compared = 0;
    size_t differing = 0;
    for (size_t i = 0; i < sequence.size() && i < histograms_.size(); ++i) {
        if (sequence[i] == -1) continue;
        int32_t leader = -1;
        int32_t count = 0;
        for (const auto& [value, n] : histograms_[i]) {
            // The map runs in ascending order and the comparison is strict, so the smaller value
            // wins a tie.
            if (value != -1 && n > count) {
                leader = value;
                count = n;
            }
        }
        if (leader == -1) continue;
        ++compared;
        if (leader != sequence[i]) ++differing;
    }
    // Of 10 compared positions 5 may differ, but not 6.
    return 2 * differing <= compared;
}

void CodewordVoteAccumulator::clear() {
    frames_ = 0;
    histograms_.clear();
}

int CodewordVoteAccumulator::vote(IntArrayHandle& result) {
    if (frames_ < 2 || histograms_.empty()) return 1;
    const size_t positions = histograms_.size();
    IntArrayHandle voted(new IntArray(positions + 1));
    std::vector<int32_t>& v = voted->values;
    for (size_t i = 0; i < positions; ++i) {
        int32_t winner = -1;
        int32_t count = 0;
        for (const auto& [value, n] : histograms_[i]) {
            if (value != -1 && n > count) {
                winner = value;
                count = n;
            }
        }
        // One real reading beats -1 however often the position went unread. A position unread in
        // both of two frames counts as agreement here and matters only if it lies within the
        // length in v[0].
        if (winner == -1) {
            const auto unread = histograms_[i].find(-1);
            count = unread == histograms_[i].end() ? 0 : unread->second;
        }
        if (frames_ < kMinFrames && count != frames_) return 1;
        v[i] = winner;
    }
    if (v[0] > static_cast<int32_t>(positions)) v[0] = static_cast<int32_t>(positions);
    size_t gap = 0;
    bool hasGap = v[0] == -1;
    if (!hasGap) {
        for (size_t i = 1; i < positions && i < static_cast<size_t>(v[0]); ++i) {
            if (v[i] == -1) {
                gap = i;
                hasGap = true;
                break;
            }
        }
    }
    if (hasGap) {
        if (frames_ < kMinFrames) return 1;
        // With the first gap at position 7 the length becomes 7, keeping codewords 0 to 6.
        v[0] = static_cast<int32_t>(gap);
    }
    result = voted;
    clear();
    return 0;
}

}  // namespace qzx::barcode
