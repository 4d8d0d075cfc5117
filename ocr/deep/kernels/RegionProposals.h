#pragma once
// Region proposals of the two-stage character detectors: every (cell,
// anchor) pair of the score map whose logit margin reaches the threshold
// becomes a candidate; the best candidates are decoded into boxes in image
// pixels, boxes below the minimum size are dropped, boxes overlapping an
// accepted box too much are suppressed (the accepted boxes are registered
// on a grid of 32-pixel cells), and the survivors are snapped to the
// feature stride.

#include <atomic>
#include <cstdint>

#include "core/runtime/Allocator.h"
#include "ocr/deep/ModelRecords.h"
#include "ocr/deep/kernels/DeepTensor.h"

namespace ocr {

/// The image's rows in bits 0-15, its columns in bits 16-31.
constexpr uint32_t packImageSize(uint32_t rows, uint32_t cols) { return (rows & 0xFFFF) | (cols << 16); }

/// The suppression grid: per 32 x 32-pixel cell, a block of u16 indices of
/// the accepted boxes whose centre lies in it, in acceptance order.
struct ProposalGrid {
    uint16_t gridRows = 0;
    uint16_t gridCols = 0;
    uint16_t maxY = 0;
    uint16_t maxX = 0;
    float windowGrowth = 0.0f;  // 0.5 / nmsThreshold - 1
    /// gridRows x gridCols block handles (row-major); the empty block when unset.
    qzx::allocator::Block* cells = &qzx::allocator::nullBlock;
    uint8_t owned = 0;
};

/// Frees every cell block and the cell table of a grid that owns them.
void releaseProposalGrid(ProposalGrid& grid);

/// Candidates of cells [begin, end) of the score map appended at `cursor`
/// (8 bytes each: u32 index (cell * anchors + anchor), f32 margin).
struct AnchorScoring {
    const float* scores = nullptr;
    uint32_t anchors = 0;
    uint32_t channels = 0;  // of the score map
    float threshold = 0.0f;
    uint64_t* candidates = nullptr;
};
void scoreAnchors(const AnchorScoring& scoring, std::atomic<uint32_t>& cursor, size_t begin, size_t end);

/// Decodes the best candidates into `boxes` (released first when it holds
/// a block; 16 bytes per box: f32 x0, y0, x1, y1), suppresses overlapping
/// boxes on `grid` (its owned cells released first) and returns the number
/// accepted. Consumes both maps. The caller holds an arena run and releases
/// the box list and the grid.
uint16_t selectRegionProposals(const RegionProposalParams& params, uint32_t imageSize, DeepTensor& scores,
                               DeepTensor& deltas, ProposalGrid& grid, qzx::allocator::Block*& boxes);

/// Runs the selection and fills `output` with the accepted boxes in grid
/// order, snapped to the feature stride: a new block of 16 bytes per box,
/// `height` the number of boxes (the other sizes stay as the caller set
/// them). Consumes both maps.
void decodeRegionProposals(DeepTensor& output, const RegionProposalParams& params, DeepTensor& scores,
                           DeepTensor& deltas, uint32_t imageSize);

/// Runs the selection and fills `output` like decodeRegionProposals, with
/// the boxes unchanged (not snapped); returns their number.
uint16_t gatherRegionProposals(DeepTensor& output, const RegionProposalParams& params, DeepTensor& scores,
                               DeepTensor& deltas, uint32_t imageSize);

/// The accepted boxes of a selection in grid order, unchanged, into a new
/// block of 16 bytes per box.
qzx::allocator::Block* gatherProposals(const ProposalGrid& grid, const qzx::allocator::Block* boxes,
                                       uint16_t accepted);

}  // namespace ocr
