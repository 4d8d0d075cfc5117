/*
 * Compares the lowest rows of a character's largest piece with its highest ones and turns an O
 * into a Q when the bottom lies far enough to the right. The letter and the score gap are tested
 * before the outline, so runs are measured just for an O with a close Q candidate. The character
 * is changed after the last threshold has passed, and a false return leaves it as it was.
 */
#include "ocr/tarvic/postprocessing/TailedQRule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ocr {

std::optional<BowlTail> measureBowlTail(const TarvicChar& c) {
    if (!c.shape_) return std::nullopt;
    const std::vector<const TarvicRun*> piece = largestPiece(*c.shape_);
    if (piece.empty()) return std::nullopt;
    int32_t top = std::numeric_limits<int32_t>::max(), bottom = std::numeric_limits<int32_t>::min();
    int32_t left = std::numeric_limits<int32_t>::max(), right = std::numeric_limits<int32_t>::min();
    for (const TarvicRun* run : piece) {
        top = std::min(top, run->row), bottom = std::max(bottom, run->row);
        left = std::min(left, run->first), right = std::max(right, run->last);
    }
    const int32_t height = bottom - top + 1, width = right - left + 1;
    if (height < kTailMinRows) return std::nullopt;
    std::vector<int32_t> first(size_t(height), std::numeric_limits<int32_t>::max());
    std::vector<int32_t> last(size_t(height), std::numeric_limits<int32_t>::min());
    for (const TarvicRun* run : piece) {
        const size_t r = size_t(run->row - top);
        first[r] = std::min(first[r], run->first), last[r] = std::max(last[r], run->last);
    }
    // A piece 20 rows high compares 3 rows from either end.
    const int32_t rows = std::max(2, int32_t(std::lround(kTailRowsShare * float(height))));
    float shift = 0.0f, reach = 0.0f;
    int32_t compared = 0;
    for (int32_t k = 0; k < rows; ++k) {
        const size_t high = size_t(k), low = size_t(height - 1 - k);
        // An empty row still holds the starting limits, whose sum would overflow.
        if (last[high] < first[high] || last[low] < first[low]) continue;
        // A top row over columns 4 to 15 against a bottom row over 6 to 17 adds a shift of 0.5 *
        // (23 - 19) = 2 and a reach of 2.
        shift += 0.5f * float(first[low] + last[low] - first[high] - last[high]);
        reach += float(last[low] - last[high]);
        ++compared;
    }
    if (compared == 0) return std::nullopt;
    const float scale = float(compared) * float(width);
    return BowlTail{shift / scale, reach / scale, reach / float(compared)};
}

bool readTailedOAsQ(TarvicChar& c) {
    if (charCode(c.value_) != u'O') return false;
    const TarvicCandidate* q = bestCandidateOf(c, u'Q');
    if (!q || c.score_ - q->score > kTailQScore) return false;
    const std::optional<BowlTail> tail = measureBowlTail(c);
    if (!tail || tail->shift < kTailShift || tail->rightReach < kTailReach || tail->reachPixels < kTailReachPixels) {
        return false;
    }
    recodeAs(c, u'O', u'Q');
    return true;
}

}  // namespace ocr
