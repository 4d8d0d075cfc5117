#pragma once
// Recent detections of one detector on live camera frames, and the test that
// the newest of them agree: the same document at nearly the same place,
// size and shape in consecutive frames.

#include <cstdint>
#include <deque>

#include "core/imaging/Quadrangle.h"

namespace qzx {

class DetectionStabilityHistory {
public:
    struct Entry {
        Quadrangle quad;
        /// Must be equal in agreeing entries (the matched document's ratio).
        float tag = 0.0f;
    };

    /// Drops the oldest entry when `threshold` or more are held, then appends.
    void push(const Quadrangle& quad, std::uint8_t threshold, float tag);

    /// True when at least `threshold` entries are held and every consecutive
    /// pair agrees. At the first (newest) pair that disagrees, every entry
    /// older than the newer member of the pair is dropped.
    bool isStable(std::uint8_t threshold);

    void clear() { entries_.clear(); }
    const std::deque<Entry>& entries() const { return entries_; }

    /// Whether `newer` agrees with `older`: same tag, area within 10 %,
    /// centres within sqrt(0.2 x area), midlines parallel, and no corner
    /// angle's cosine grown by 0.05 or more.
    static bool agree(const Entry& older, const Entry& newer);

private:
    std::deque<Entry> entries_;
};

}  // namespace qzx
