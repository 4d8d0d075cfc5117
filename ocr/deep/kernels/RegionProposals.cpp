/*
 * Turns a score map and a delta map into a short list of boxes. decodeRegionProposals snaps what
 * gatherRegionProposals returns; that one runs selectRegionProposals, copies the survivors with
 * gatherProposals and then frees the box list and the grid. Workers append candidates through one
 * shared atomic cursor, while sorting, decoding and suppression run on the calling thread. The
 * grid holds indices into the box list, so the list must stay until the copy is made. The
 * functions that allocate hold an arena run of their own, so that block addresses stay usable.
 */
#include "ocr/deep/kernels/RegionProposals.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include "core/runtime/ParallelLoop.h"

namespace ocr {

namespace alloc = qzx::allocator;

namespace {

struct Box {
    float x0, y0, x1, y1;
};

// Both maps are read at the channels of `anchors` anchors, so the anchor
// count used never exceeds what the maps hold.
uint32_t usableAnchors(const RegionProposalParams& params, const DeepTensor& scores, const DeepTensor& deltas) {
    uint32_t a = std::min<uint32_t>(params.anchorCount, RegionProposalParams::kMaxAnchors);
    a = std::min(a, scores.channels / 2);
    return std::min(a, deltas.channels / 4);
}

Box decodeCandidate(const RegionProposalParams& params, const DeepTensor& deltas, uint32_t anchors, uint32_t index,
                    uint32_t rows, uint32_t cols) {
    const uint32_t width = deltas.width;
    // Undoes index = (cy * width + cx) * anchors + a. With width 10 and 3 anchors, index 47 gives
    // cy = 1, r = 17, cx = 5 and a = 2. `anchors` must be the count used for scoring.
    const uint32_t cy = index / (width * anchors);
    const uint32_t r = index - cy * width * anchors;
    const uint32_t cx = r / anchors;
    const uint32_t a = r - cx * anchors;
    const float ox = static_cast<float>(cx << params.strideShift);
    const float oy = static_cast<float>(cy << params.strideShift);
    const RegionProposalParams::Anchor& anchor = params.anchors[a];
    const float aw = anchor.x1 - anchor.x0;
    const float ah = anchor.y1 - anchor.y0;
    const float* d = deltas.data + (size_t{cy} * width + cx) * deltas.channels + 4 * a;
    // The 0.5 moves from the anchor's corner to its centre; d[0] and d[1] shift that centre in
    // units of the anchor's size, and d[2] and d[3] are logarithms of the size ratio. All-zero
    // deltas give back the anchor itself, moved to its cell.
    const float centreX = anchor.x0 + ox + aw * (d[0] + 0.5f);
    const float centreY = anchor.y0 + oy + ah * (d[1] + 0.5f);
    const float halfW = aw * std::exp(d[2]) * 0.5f;
    const float halfH = ah * std::exp(d[3]) * 0.5f;
    const float maxX = static_cast<float>(cols) - 1.0f;
    const float maxY = static_cast<float>(rows) - 1.0f;
    auto clampX = [&](float v) { return std::max(std::min(v, maxX), 0.0f); };
    auto clampY = [&](float v) { return std::max(std::min(v, maxY), 0.0f); };
    return {clampX(centreX - halfW), clampY(centreY - halfH), clampX(centreX + halfW), clampY(centreY + halfH)};
}

// Overlap above the threshold, tested without a division: the union is
// smaller than 1 / threshold times the intersection.
bool overlapsTooMuch(const Box& a, const Box& b, float unionFactor) {
    const float left = std::max(a.x0, b.x0);
    const float top = std::max(a.y0, b.y0);
    // Boxes that do not meet get a width or height of 0 instead of a negative one, so two negative
    // sides cannot multiply to a positive overlap.
    const float iw = std::max(std::min(a.x1, b.x1), left) - left;
    const float ih = std::max(std::min(a.y1, b.y1), top) - top;
    const float areaA = (a.x1 - a.x0) * (a.y1 - a.y0);
    const float areaB = (b.x1 - b.x0) * (b.y1 - b.y0);
    // The area sum counts the intersection twice, hence the factor 1 + 1 / threshold. At threshold
    // 0.5 the factor is 3: two 10 x 10 boxes shifted by 2 overlap by 80, and 200 < 240 suppresses.
    // An overlap exactly at the threshold does not.
    return areaA + areaB < unionFactor * iw * ih;
}

}  // namespace

void releaseProposalGrid(ProposalGrid& grid) {
    if (grid.owned && grid.cells != &alloc::nullBlock) {
        // The run keeps the table's address valid while its cell blocks are freed; the table
        // itself goes last, as it holds their handles.
        alloc::beginRun();
        auto** cells = reinterpret_cast<alloc::Block**>(grid.cells->data);
        const uint32_t count = grid.cells->size / sizeof(alloc::Block*);
        for (uint32_t i = 0; i < count; ++i)
            if (cells[i] != &alloc::nullBlock) alloc::deallocate(cells[i]);
        alloc::endRun();
        alloc::deallocate(grid.cells);
    }
    grid.cells = &alloc::nullBlock;
    grid.owned = 0;
}

void scoreAnchors(const AnchorScoring& s, std::atomic<uint32_t>& cursor, size_t begin, size_t end) {
    for (size_t cell = begin; cell < end; ++cell) {
        const float* logits = s.scores + cell * s.channels;
        for (uint32_t a = 0; a < s.anchors; ++a) {
            // Adding 0 turns a -0 margin into +0, so that the bit order of
            // the candidate keys is the order of the margins.
            const float margin = logits[s.anchors + a] - logits[a] - s.threshold + 0.0f;
            // Written as a negation so that a NaN margin is skipped too.
            if (!(margin >= 0.0f)) continue;
            const uint32_t index = static_cast<uint32_t>(cell * s.anchors + a);
            uint32_t slot = cursor.load(std::memory_order_relaxed);
            // Reserves one slot per candidate across all workers. Relaxed order is enough, as the
            // cursor only hands out slots. Each (cell, anchor) pair is appended at most once, so
            // cells * anchors slots suffice.
            while (!cursor.compare_exchange_weak(slot, slot + 1, std::memory_order_relaxed)) {
            }
            // Margins here are not negative, so their bits sort like their values, and the high
            // half decides. The index below breaks ties, which keeps the sorted order independent
            // of the order in which workers got their slots.
            s.candidates[slot] = (uint64_t{std::bit_cast<uint32_t>(margin)} << 32) | index;
        }
    }
}

uint16_t selectRegionProposals(const RegionProposalParams& params, uint32_t imageSize, DeepTensor& scores,
                               DeepTensor& deltas, ProposalGrid& grid, alloc::Block*& boxes) {
    alloc::beginRun();
    releaseProposalGrid(grid);
    if (boxes != &alloc::nullBlock) alloc::deallocate(boxes);
    const uint32_t rows = imageSize & 0xFFFF;
    const uint32_t cols = imageSize >> 16;
    const uint32_t anchors = usableAnchors(params, scores, deltas);
    const size_t cells = size_t{scores.height} * scores.width;
    // Both maps must have the same grid, because one index addresses both. The arena check comes
    // last, so it logs only for maps that are otherwise usable.
    const bool usable = rows > 0 && cols > 0 && anchors > 0 && deltas.height == scores.height &&
                        deltas.width == scores.width && fitsArena(uint64_t{cells} * anchors * 8);

    uint32_t boxCount = 0;
    if (usable) {
        alloc::Block* candidateBlock = alloc::allocate(static_cast<uint32_t>(cells * anchors * 8));
        auto* candidates = reinterpret_cast<uint64_t*>(candidateBlock->data);
        std::atomic<uint32_t> cursor{0};
        const AnchorScoring scoring{scores.block->data ? reinterpret_cast<const float*>(scores.block->data) : nullptr,
                                    anchors, scores.channels, params.scoreThreshold, candidates};
        qzx::parallelForBlocks(cells, [&](unsigned, size_t begin, size_t end) { scoreAnchors(scoring, cursor, begin, end); });
        const uint32_t n = cursor.load();
        const uint32_t capacity = std::min<uint32_t>(n, params.maxCandidates);
        boxes = alloc::allocate(capacity * 16);
        auto* list = reinterpret_cast<Box*>(boxes->data);
        // The refresh is done on a copy, which leaves the caller's record alone.
        DeepTensor deltaMap = deltas;
        deltaMap.refresh();
        // Partial sorts in steps: each brings as many of the best remaining
        // candidates to the front as there are free places.
        uint64_t* next = candidates;
        uint64_t* const last = candidates + n;
        // A further round is needed only when boxes were dropped as too small. With capacity 300
        // and 40 of the best 300 dropped, the next round sorts just the 40 best of the rest. The
        // list ends up in descending order of margin, which the suppression relies on.
        while (boxCount < capacity && next != last) {
            const size_t k = std::min<size_t>(capacity - boxCount, last - next);
            std::partial_sort(next, next + k, last, std::greater<uint64_t>());
            for (size_t i = 0; i < k && boxCount < capacity; ++i) {
                const uint32_t index = static_cast<uint32_t>(next[i]);
                const Box b = decodeCandidate(params, deltaMap, anchors, index, rows, cols);
                if (std::max(b.x1 - b.x0, b.y1 - b.y0) >= params.minSize) list[boxCount++] = b;
            }
            next += k;
        }
        alloc::shrink(boxes, boxCount * 16);
        alloc::deallocate(candidateBlock);
    } else {
        boxes = alloc::allocate(0);
    }
    // Done on both paths, so the caller's maps are consumed even when they could not be used.
    consumeTensor(scores);
    consumeTensor(deltas);

    // Rounded up, so that a partial cell at the edge counts: 100 rows make 4 grid rows. An image
    // without rows or columns gets no cells, and since boxCount is then 0 the loop below never
    // looks one up.
    grid.gridRows = static_cast<uint16_t>((rows + 31) / 32);
    grid.gridCols = static_cast<uint16_t>((cols + 31) / 32);
    grid.maxY = static_cast<uint16_t>(rows - 1);
    grid.maxX = static_cast<uint16_t>(cols - 1);
    // A box that just reaches the threshold t by containing one of width w is w / t wide, so its
    // centre lies at most w * (0.5 / t - 1) beyond the inner box's edge. For t = 0.25 and w = 40
    // that is 160 wide, with the centre 40 outside.
    grid.windowGrowth = 0.5f / params.nmsThreshold - 1.0f;
    const uint32_t gridCells = uint32_t{grid.gridRows} * grid.gridCols;
    grid.cells = alloc::allocate(gridCells * sizeof(alloc::Block*));
    grid.owned = 1;
    auto** table = reinterpret_cast<alloc::Block**>(grid.cells->data);
    // Each entry needs a valid handle, because the loops here and in releaseProposalGrid read the
    // blocks without a null test.
    for (uint32_t i = 0; i < gridCells; ++i) table[i] = &alloc::nullBlock;

    const Box* list = reinterpret_cast<const Box*>(boxes->data);
    const float unionFactor = 1.0f + 1.0f / params.nmsThreshold;
    uint32_t accepted = 0;
    // Greedy: a box is compared only with accepted ones, which come earlier in the list and so
    // have at least its margin.
    for (uint32_t i = 0; i < boxCount && accepted < params.maxProposals; ++i) {
        const Box& b = list[i];
        const float w = b.x1 - b.x0;
        const float h = b.y1 - b.y0;
        const float growX = 1.0f + w * grid.windowGrowth;
        const float growY = 1.0f + h * grid.windowGrowth;
        // Search window for the centres of accepted boxes that could overlap this one too much:
        // the box grown by the bound above plus one pixel. The limits maxY and maxX keep the cell
        // numbers inside the table.
        const int64_t top = std::max<int64_t>(0, static_cast<int64_t>(b.y0 - growY));
        const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(b.x0 - growX));
        const int64_t bottom = std::min<int64_t>(grid.maxY, static_cast<int64_t>(b.y1 + growY));
        const int64_t right = std::min<int64_t>(grid.maxX, static_cast<int64_t>(b.x1 + growX));
        bool suppressed = false;
        for (int64_t gy = top / 32; gy <= bottom / 32 && !suppressed; ++gy) {
            for (int64_t gx = left / 32; gx <= right / 32 && !suppressed; ++gx) {
                const alloc::Block* cell = table[gy * grid.gridCols + gx];
                const auto* indices = reinterpret_cast<const uint16_t*>(cell->data);
                for (uint32_t k = 0; k < cell->size / 2; ++k) {
                    if (overlapsTooMuch(b, list[indices[k]], unionFactor)) {
                        suppressed = true;
                        break;
                    }
                }
            }
        }
        if (suppressed) continue;
        // Registered by centre, so each accepted box sits in exactly one cell and is gathered
        // once.
        const uint32_t cy = std::min<uint32_t>(static_cast<uint32_t>(b.y0 + 0.5f * h) / 32, grid.gridRows - 1u);
        const uint32_t cx = std::min<uint32_t>(static_cast<uint32_t>(b.x0 + 0.5f * w) / 32, grid.gridCols - 1u);
        alloc::Block*& cell = table[cy * grid.gridCols + cx];
        const uint32_t size = cell->size;
        // `cell` refers to the table entry, so the entry holds the grown block. The old size was
        // read before, as it is the offset of the new index.
        alloc::reallocate(cell, size + 2);
        const uint16_t index = static_cast<uint16_t>(i);
        std::memcpy(cell->data + size, &index, 2);
        ++accepted;
    }
    alloc::endRun();
    return static_cast<uint16_t>(accepted);
}

alloc::Block* gatherProposals(const ProposalGrid& grid, const alloc::Block* boxes, uint16_t accepted) {
    alloc::beginRun();
    alloc::Block* out = alloc::allocate(uint32_t{accepted} * 16);
    auto* dst = reinterpret_cast<Box*>(out->data);
    const auto* list = reinterpret_cast<const Box*>(boxes->data);
    const uint32_t gridCells = uint32_t{grid.gridRows} * grid.gridCols;
    auto* const* table = reinterpret_cast<alloc::Block* const*>(grid.cells->data);
    uint32_t n = 0;
    for (uint32_t c = 0; c < gridCells && table; ++c) {
        const auto* indices = reinterpret_cast<const uint16_t*>(table[c]->data);
        // Copies in cell order, row by row, so the output is no longer sorted by margin. The test
        // against `accepted` keeps the writes inside the block.
        for (uint32_t k = 0; k < table[c]->size / 2 && n < accepted; ++k) dst[n++] = list[indices[k]];
    }
    alloc::endRun();
    return out;
}

uint16_t gatherRegionProposals(DeepTensor& output, const RegionProposalParams& params, DeepTensor& scores,
                               DeepTensor& deltas, uint32_t imageSize) {
    alloc::beginRun();
    ProposalGrid grid;
    alloc::Block* boxes = &alloc::nullBlock;
    const uint16_t accepted = selectRegionProposals(params, imageSize, scores, deltas, grid, boxes);
    output.block = gatherProposals(grid, boxes, accepted);
    output.refresh();
    output.height = accepted;
    // Only now may the list and grid go, since the output has its own copy of the boxes.
    alloc::deallocate(boxes);
    releaseProposalGrid(grid);
    alloc::endRun();
    return accepted;
}

void decodeRegionProposals(DeepTensor& output, const RegionProposalParams& params, DeepTensor& scores,
                           DeepTensor& deltas, uint32_t imageSize) {
    alloc::beginRun();
    const uint16_t accepted = gatherRegionProposals(output, params, scores, deltas, imageSize);
    const float stride = static_cast<float>((1u << params.strideShift) & 0xFF);
    // The mask makes the stride 0 for a shift of 8 or more; the boxes then stay unsnapped and
    // nothing is divided by 0.
    if (stride > 0.0f) {
        const float colsCap = std::floor(static_cast<float>(imageSize >> 16) / stride) * stride;
        const float rowsCap = std::floor(static_cast<float>(imageSize & 0xFFFF) / stride) * stride;
        auto* b = reinterpret_cast<Box*>(output.data);
        for (uint32_t i = 0; i < accepted; ++i) {
            // Rounds to the nearest multiple of the stride, but not past the last multiple within
            // the image. For stride 16 and 110 columns the cap is 96: 25 becomes 32, while 109
            // rounds to 112 and is cut to 96.
            auto snap = [&](float v, float cap) { return std::min(std::nearbyint(v / stride) * stride, cap); };
            b[i] = {snap(b[i].x0, colsCap), snap(b[i].y0, rowsCap), snap(b[i].x1, colsCap), snap(b[i].y1, rowsCap)};
        }
    }
    alloc::endRun();
}

}  // namespace ocr
