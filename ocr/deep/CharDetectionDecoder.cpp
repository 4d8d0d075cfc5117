/*
 * Turns raw class scores and box deltas of image regions into character boxes sorted by score,
 * then groups those that overlap. Softmax first overwrites the score rows, so the same input
 * cannot be decoded twice. Candidates gather in a temporary arena block, are sorted, and the best
 * are copied into the result, where groups refer to them by index. Grouping runs from best to
 * worst: a detection repeats a leader, joins one that reads another character, or becomes a leader
 * itself, filed in the grid cell under its centre.
 */
#include "ocr/deep/CharDetectionDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ocr/deep/kernels/Activations.h"
#include "ocr/deep/kernels/DeepTensor.h"

namespace ocr {

namespace alloc = qzx::allocator;

namespace {

float area(const CharBox& b) { return (b.x1 - b.x0) * (b.y1 - b.y0); }

// Tests intersection over union > t without a division: with unionFactor = 1 + 1/t the condition
// becomes A + B < unionFactor * I. For t = 0.3 the factor is 4.33; two 10 x 10 boxes shifted by 5
// share 50, and 200 < 216.7 holds (50/150 = 0.33).
bool overlaps(const CharBox& a, const CharBox& b, float unionFactor) {
    const float iw = std::max(0.0f, std::min(a.x1, b.x1) - std::max(a.x0, b.x0));
    const float ih = std::max(0.0f, std::min(a.y1, b.y1) - std::max(a.y0, b.y0));
    return area(a) + area(b) < unionFactor * (iw * ih);
}

}  // namespace

void decodeCharDetections(DeepOcrDetections& result, const CharDecoderParams& params, const CharDetectionInput& in) {
    alloc::beginRun();
    runSoftmaxRows(in.scores, in.regionCount, in.classes);

    // 640 columns by 480 rows arrive as 0x028001E0.
    const uint32_t rows = in.imageSize & 0xFFFF;
    const uint32_t cols = in.imageSize >> 16;
    const float maxXPixel = static_cast<float>(cols) - 1.0f;
    const float maxYPixel = static_cast<float>(rows) - 1.0f;
    const bool scaled = in.scaleX != 1.0f || in.scaleY != 1.0f;
    // Candidates for the worst case, in one arena block; the sequence number
    // makes the sort by score deterministic for equal scores (region order,
    // then class order).
    struct Candidate {
        CharBox box;
        CharScore score;
        uint32_t sequence;
    };
    // The comparison keeps the unsigned subtraction from wrapping when there are no more classes
    // than the first scored index.
    const uint32_t scored = in.classes > params.firstScoredClass ? in.classes - params.firstScoredClass : 0;
    const uint64_t worst = uint64_t{in.regionCount} * scored;
    // A worst case the arena cannot hold asks for 0 bytes; with no room the loop below is not
    // entered, and the result has no detections.
    alloc::Block* candidateBlock = alloc::allocate(fitsArena(worst * sizeof(Candidate))
                                                       ? static_cast<uint32_t>(worst * sizeof(Candidate))
                                                       : 0);
    auto* candidates = reinterpret_cast<Candidate*>(candidateBlock->data);
    const uint32_t room = candidateBlock->size / sizeof(Candidate);
    uint32_t count = 0;
    // With a score threshold of 0.15 and a member score of 0.05, everything above 0.05 is decoded
    // here; the leader test further down holds back those up to 0.15.
    const float least = std::min(params.scoreThreshold, in.memberScore);
    for (uint32_t r = 0; r < in.regionCount && room > 0; ++r) {
        const float* region = in.regions + 4 * size_t{r};
        const float w = region[2] - region[0];
        const float h = region[3] - region[1];
        for (uint32_t c = params.firstScoredClass; c < in.classes; ++c) {
            const float p = in.scores[size_t{r} * in.classes + c];
            // Written as a negation so that a NaN probability is skipped too.
            if (!(p > least)) continue;
            const float* d = in.deltas + (size_t{r} * in.classes + c) * 4;
            // Centre shifts are fractions of the region's size, and sizes are logarithmic factors.
            // A region from x = 10 to 30 with dx = 0.1 and dw = 0 gives cx = 10 + 0.6 * 20 = 22,
            // hw = 10 and a box from 12 to 32.
            const float cx = region[0] + (d[0] + 0.5f) * w;
            const float cy = region[1] + (d[1] + 0.5f) * h;
            const float hw = 0.5f * w * std::exp(d[2]);
            const float hh = 0.5f * h * std::exp(d[3]);
            auto clampX = [&](float v) { return std::max(std::min(v, maxXPixel), 0.0f); };
            auto clampY = [&](float v) { return std::max(std::min(v, maxYPixel), 0.0f); };
            CharBox b{clampX(cx - hw), clampY(cy - hh), clampX(cx + hw), clampY(cy + hh)};
            if (scaled) {
                b.x0 *= in.scaleX;
                b.x1 *= in.scaleX;
                b.y0 *= in.scaleY;
                b.y1 *= in.scaleY;
            }
            if (!(std::max(b.x1 - b.x0, b.y1 - b.y0) > 0.0f)) continue;
            candidates[count] = {b, {p, in.charCodes[c]}, count};
            ++count;
        }
    }
    std::sort(candidates, candidates + count, [](const Candidate& a, const Candidate& b) {
        return a.score.score != b.score.score ? a.score.score > b.score.score : a.sequence < b.sequence;
    });
    // The cap keeps indices at 65534 or below, so the 16-bit leader and member fields can hold
    // them.
    const uint32_t kept = std::min(count, kMaxCharDetections);

    result.boxes = kept ? alloc::allocate(kept * sizeof(CharBox)) : &alloc::nullBlock;
    result.scores = kept ? alloc::allocate(kept * sizeof(CharScore)) : &alloc::nullBlock;
    auto* sortedBoxes = reinterpret_cast<CharBox*>(result.boxes->data);
    auto* sortedScores = reinterpret_cast<CharScore*>(result.scores->data);
    for (uint32_t i = 0; i < kept; ++i) {
        sortedBoxes[i] = candidates[i].box;
        sortedScores[i] = candidates[i].score;
    }
    alloc::deallocate(candidateBlock);

    const uint32_t spanY = static_cast<uint32_t>(static_cast<float>(rows) * in.scaleY);
    const uint32_t spanX = static_cast<uint32_t>(static_cast<float>(cols) * in.scaleX);
    const uint32_t gridRows = (spanY + 31) / 32;
    const uint32_t gridCols = (spanX + 31) / 32;
    const int64_t maxY = static_cast<int64_t>(spanY) - 1;
    const int64_t maxX = static_cast<int64_t>(spanX) - 1;
    // Leaders are filed by centre alone, so the search must reach the farthest centre that can
    // still pass the overlap test. A box of width w can lie at the edge of a leader up to w/t
    // wide, whose centre is then w * (0.5/t - 1) beyond the box's far side. For w = 20 and t = 0.3
    // that is 13.3; the search adds one pixel as margin.
    const float growth = 0.5f / params.nmsThreshold - 1.0f;
    const float unionFactor = 1.0f + 1.0f / params.nmsThreshold;
    const uint32_t cellCount = gridRows * gridCols;
    result.cells = alloc::allocate(cellCount * sizeof(alloc::Block*));
    auto** cells = reinterpret_cast<alloc::Block**>(result.cells->data);
    for (uint32_t i = 0; i < cellCount; ++i) cells[i] = &alloc::nullBlock;

    uint32_t groupCount = 0;
    for (uint32_t i = 0; i < kept && cellCount > 0; ++i) {
        const CharBox& b = sortedBoxes[i];
        const uint16_t code = sortedScores[i].code;
        const float gx = (b.x1 - b.x0) * growth + 1.0f;
        const float gy = (b.y1 - b.y0) * growth + 1.0f;
        const int64_t c0 = std::max<int64_t>(0, static_cast<int64_t>(b.x0 - gx)) / 32;
        const int64_t c1 = std::min<int64_t>(maxX, static_cast<int64_t>(b.x1 + gx)) / 32;
        const int64_t r0 = std::max<int64_t>(0, static_cast<int64_t>(b.y0 - gy)) / 32;
        const int64_t r1 = std::min<int64_t>(maxY, static_cast<int64_t>(b.y1 + gy)) / 32;
        bool suppressed = false, placed = false;
        for (int64_t r = r0; r <= r1; ++r) {
            for (int64_t c = c0; c <= c1; ++c) {
                alloc::Block* cell = cells[r * gridCols + c];
                auto* groups = reinterpret_cast<CharGroup*>(cell->data);
                for (uint32_t g = 0; g < cell->size / sizeof(CharGroup); ++g) {
                    CharGroup& group = groups[g];
                    if (!overlaps(b, sortedBoxes[group.leader], unionFactor)) continue;
                    if (sortedScores[group.leader].code == code) {
                        // The scan goes on after a match with the same character, so this
                        // detection can still become a member of other groups it overlaps.
                        suppressed = true;
                        continue;
                    }
                    // Set before the capacity check: a detection that overlaps a full group is not
                    // stored there, but does not become a leader either.
                    placed = true;
                    if (group.memberCount >= CharGroup::kMaxMembers) continue;
                    bool present = false;
                    for (uint32_t m = 0; m < group.memberCount; ++m)
                        present = present || sortedScores[group.members[m]].code == code;
                    // Detections come in descending score, so a member already present with this
                    // character scores at least as high and stays.
                    if (!present) group.members[group.memberCount++] = static_cast<uint16_t>(i);
                }
            }
        }
        if (suppressed || placed || !(sortedScores[i].score > params.scoreThreshold)) continue;
        const uint32_t cy = std::min<uint32_t>(static_cast<uint32_t>(b.y0 + (b.y1 - b.y0) / 2) / 32, gridRows - 1);
        const uint32_t cx = std::min<uint32_t>(static_cast<uint32_t>(b.x0 + (b.x1 - b.x0) / 2) / 32, gridCols - 1);
        // Taken by reference because the slot must follow the block when it grows. Growing only
        // after the scan also keeps the group pointers used there valid.
        alloc::Block*& cell = cells[cy * gridCols + cx];
        const uint32_t size = cell->size;
        alloc::reallocate(cell, size + sizeof(CharGroup));
        CharGroup group;
        group.leader = static_cast<uint16_t>(i);
        std::memcpy(cell->data + size, &group, sizeof(CharGroup));
        ++groupCount;
    }
    result.groupCount = static_cast<uint16_t>(groupCount);
    alloc::endRun();
}

}  // namespace ocr
