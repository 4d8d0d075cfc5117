#pragma once
// The reading of one OCR network run: the kept detections (boxes and scores,
// best first) and, per 32 x 32-pixel cell of the image, the groups of
// detections that read one character position.

#include <cstdint>

#include "core/runtime/Allocator.h"

namespace ocr {

/// A detection's box in pixels of the image given to the network (x along
/// columns, y along rows); x0 <= x1 and y0 <= y1.
struct CharBox {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

/// True when the box's centre lies inside an image of rows x cols pixels.
/// A character read across the image's border (cut by it, or reaching into
/// the padding by a little) still counts; one read in the padding beyond it
/// does not.
inline bool centreInside(const CharBox& b, float rows, float cols) {
    return 0.5f * (b.x0 + b.x1) < cols && 0.5f * (b.y0 + b.y1) < rows;
}

/// A detection's class probability (0..1) and the UTF-16 code of its class.
struct CharScore {
    float score = 0.0f;
    uint16_t code = 0;
};

/// One character position: the best-scoring detection (the leader; in the
/// Mrz network's voted reading, the detection of the character voted for)
/// and up to eight detections that overlap it and read a different
/// character.
struct CharGroup {
    static constexpr unsigned kMaxMembers = 8;
    uint16_t leader = 0;
    uint8_t memberCount = 0;
    uint16_t members[kMaxMembers] = {};
};

/// Every buffer is an arena block, the shared empty block when it holds
/// nothing; addresses are valid only inside an arena run.
struct DeepOcrDetections {
    /// One block handle per cell (row-major); each cell's block holds its
    /// CharGroup records (size / sizeof(CharGroup) of them).
    qzx::allocator::Block* cells = &qzx::allocator::nullBlock;
    /// CharBox records, in descending order of score.
    qzx::allocator::Block* boxes = &qzx::allocator::nullBlock;
    /// CharScore records, parallel to `boxes`.
    qzx::allocator::Block* scores = &qzx::allocator::nullBlock;
    /// Groups in all cells together.
    uint16_t groupCount = 0;
};

/// Frees the boxes, the scores, every cell's block and the cell table,
/// skipping the shared empty block, and leaves every handle empty and the
/// group count 0. Returns the same record.
DeepOcrDetections& releaseTensorList(DeepOcrDetections& detections);

}  // namespace ocr
