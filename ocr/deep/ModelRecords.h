#pragma once
// The small records a model file carries and the weight area holds as they
// are (little-endian, packed): pooling, region proposals, region pooling,
// the decoder's parameters and the document detector's output parameters.

#include <cstdint>

namespace ocr {

#pragma pack(push, 1)

/// One pooling layer. The networks pool with stride 2 only.
struct PoolingLayerRecord {
    uint8_t kernel = 2;
    uint8_t stride = 2;
    uint8_t samePadding = 0;  // 0 or 1
};
static_assert(sizeof(PoolingLayerRecord) == 3);

/// The anchors and limits of the region-proposal stage (560 bytes).
struct RegionProposalParams {
    static constexpr unsigned kMaxAnchors = 32;
    struct Anchor {
        float x0, y0, x1, y1;  // pixels, relative to the cell's origin
    };
    float nmsThreshold = 0.5f;     // intersection over union above which a box is suppressed, in (0, 1]
    float minSize = 0.0f;          // a box survives when its width or height reaches this
    float scoreThreshold = 0.0f;   // logit margin a candidate must reach
    uint16_t maxCandidates = 0;
    uint16_t maxProposals = 0;
    uint8_t strideShift = 0;       // feature stride 1 << strideShift pixels, at most 7
    uint8_t unused0[15] = {};
    Anchor anchors[kMaxAnchors] = {};
    uint8_t anchorCount = 0;       // at most 32
    uint8_t unused1[15] = {};
};
static_assert(sizeof(RegionProposalParams) == 560);

/// Region-of-interest pooling: the grid of cells per region and the feature stride.
struct RoiPoolingRecord {
    uint8_t rows = 0;
    uint8_t cols = 0;
    uint8_t shift = 0;
};
static_assert(sizeof(RoiPoolingRecord) == 3);

/// What the character decoder reads from the weight area; the thresholds
/// are rewritten by setPostprocessorThresholds.
struct CharDecoderParams {
    float nmsThreshold = 0.0f;
    float scoreThreshold = 0.0f;
    uint8_t firstScoredClass = 1;
};

/// The document detector's map decoding (10 bytes).
struct DocumentDetectorOutputParams {
    uint16_t scanStep = 0;      // rows between scanlines; above 0
    uint16_t maxRunWidth = 0;
    float mapThreshold = 0.0f;
    uint16_t minLineLength = 0;
};
static_assert(sizeof(DocumentDetectorOutputParams) == 10);

#pragma pack(pop)

}  // namespace ocr
