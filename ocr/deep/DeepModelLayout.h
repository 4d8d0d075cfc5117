#pragma once
// Which blocks of a model file a network binds, what each holds, and where
// its items lie in the weight area. Shared by binding, by the writer of
// model files and by the forward passes.

#include <cstdint>
#include <vector>

#include "ocr/deep/DeepOcrModel.h"

namespace ocr {

enum class ModelBlockKind : uint8_t {
    Normalisation,     // f32 mean, f32 scale
    Convolution,       // 3x3, stride 1: 9 x in x out halves, out halves of bias at convolutionBiasOffset
    FirstConvolution,  // 3x3, stride 2, 1 -> 16: 144 halves, 16 halves of bias at byte 320
    Head,              // 1x1 convolution: in x out halves, then out halves of bias
    FullyConnected,    // in x out halves, then out halves of bias
    Pooling,           // PoolingLayerRecord
    RegionProposal,    // RegionProposalParams
    RoiPooling,        // RoiPoolingRecord
    BoxDelta,          // classes x 4 f32 scales, then classes x 4 f32 offsets
    Decoder,           // f32 nms threshold, f32 score threshold, classes u16 codes
    DetectorOutput,    // DocumentDetectorOutputParams
};

/// A block of a model file as a network binds it. `in` and `out` are the
/// channels or features; BoxDelta and Decoder carry the class count in `out`.
struct ModelBlock {
    uint8_t index = 0;
    ModelBlockKind kind = ModelBlockKind::Normalisation;
    uint16_t in = 0;
    uint16_t out = 0;
    /// A parameterless layer (upsampling, pairing, addition) follows and takes
    /// an empty 64-byte slot of the area.
    bool emptySlotAfter = false;
};

/// A block with the place of its items in the weight area. Convolutions,
/// first convolutions, heads and fully connected layers have a second item
/// (the bias); the decoder's second item is its character codes; the
/// detector output's parameters start 4 bytes into its item.
struct ModelItem {
    ModelBlock block;
    uint32_t fileBytes = 0;     // bytes of the block in the file
    uint32_t offset = 0;        // first item
    uint32_t secondOffset = 0;  // second item, 0 when there is none
};

struct DeepModelLayout {
    std::vector<ModelItem> items;
    /// Entries of the offset table that must exist (the largest block index + 1).
    uint32_t tableEntries = 0;
    uint32_t areaBytes = 0;

    /// The item of a block, or null when the network does not bind that block.
    const ModelItem* find(uint8_t blockIndex) const;
};

/// The layout of a network, built once.
const DeepModelLayout& deepModelLayout(DeepModelId id);

/// Byte offset, from the block's start, of a 3x3 convolution's biases:
/// (18 x in x out + 64) rounded down to a multiple of 64.
constexpr uint32_t convolutionBiasOffset(uint32_t in, uint32_t out) { return (18 * in * out + 64) & ~63u; }
inline constexpr uint32_t kFirstConvolutionBiasOffset = 320;
inline constexpr uint32_t kFirstConvolutionWeights = 144;

/// Bytes of a block of this kind in a model file.
uint32_t modelBlockFileBytes(const ModelBlock& block);

}  // namespace ocr
