/*
 * Turns a fixed block list per network into the byte offsets of that network's weight area.
 * buildLayout walks the list once, carrying the running end of the area from item to item, so a
 * block's place depends on the blocks before it. modelBlockFileBytes gives the size the same block
 * has in the file; the two differ because a weight takes two bytes there and four in the area.
 * deepModelLayout builds the layouts together on first use and hands out references to them.
 */
#include "ocr/deep/DeepModelLayout.h"

#include "ocr/deep/ModelRecords.h"
#include "ocr/deep/WeightConversion.h"

namespace ocr {

namespace {

// Rounds up to a multiple of 64: 0 stays 0, 1 gives 64 and 64 stays 64.
constexpr uint32_t round64(uint32_t n) { return (n + 63) & ~63u; }

using K = ModelBlockKind;

ModelBlock conv(uint8_t index, uint16_t in, uint16_t out, bool slot = false) {
    return {index, K::Convolution, in, out, slot};
}
ModelBlock fc(uint8_t index, uint16_t in, uint16_t out) { return {index, K::FullyConnected, in, out, false}; }
ModelBlock head(uint8_t index, uint16_t in, uint16_t out) { return {index, K::Head, in, out, false}; }
// For kinds that have no input count; `classes` lands in `out`, where the size formulas of
// BoxDelta and Decoder read it.
ModelBlock of(uint8_t index, K kind, uint16_t classes = 0) { return {index, kind, 0, classes, false}; }

// List order is area order, so moving an entry shifts the offsets after it. The first number is
// the block's index in the file, and indices may skip values. Each convolution's input count
// equals the output count of the convolution before it, and RoiPooling must directly follow
// RegionProposal.
std::vector<ModelBlock> blocksOf(DeepModelId id) {
    switch (id) {
        // The first dense layer takes 1024 = 64 channels x 16 grid cells. Block 41 takes 256
        // inputs, so it does not chain onto the 91 class outputs of block 40; its 364 outputs are
        // 4 x 91, four per class.
        case DeepModelId::General:
            return {of(17, K::Normalisation), {20, K::FirstConvolution, 1, 16, false}, conv(21, 16, 16),
                    of(22, K::Pooling), conv(23, 16, 32), conv(24, 32, 32), of(25, K::Pooling), conv(26, 32, 64),
                    conv(27, 64, 64), conv(28, 64, 64), conv(29, 64, 64), conv(30, 64, 64), conv(31, 64, 64),
                    conv(32, 64, 64), head(33, 64, 40), head(34, 64, 80), of(35, K::RegionProposal),
                    of(36, K::RoiPooling), fc(37, 1024, 256), fc(38, 256, 256), fc(39, 256, 256), fc(40, 256, 91),
                    fc(41, 256, 364), of(42, K::BoxDelta, 91), of(43, K::Decoder, 91)};
        case DeepModelId::IdDocument:
            return {of(17, K::Normalisation), conv(20, 1, 8), of(21, K::Pooling), conv(22, 8, 16),
                    conv(23, 16, 16), conv(24, 16, 16), conv(25, 16, 16), conv(26, 16, 16), conv(27, 16, 16),
                    conv(28, 16, 16), conv(29, 16, 16), head(30, 16, 18), head(31, 16, 36),
                    of(32, K::RegionProposal), of(33, K::RoiPooling), fc(34, 256, 256), fc(35, 256, 256),
                    fc(36, 256, 256), fc(37, 256, 149), fc(38, 256, 596), of(39, K::BoxDelta, 149),
                    of(40, K::Decoder, 149)};
        case DeepModelId::PaymentCard:
            return {of(17, K::Normalisation), conv(20, 1, 8), conv(21, 8, 16), of(22, K::Pooling),
                    conv(23, 16, 32), conv(24, 32, 32), of(25, K::Pooling), conv(26, 32, 32), conv(27, 32, 32),
                    of(28, K::Pooling), conv(29, 32, 32), conv(30, 32, 32, true), conv(32, 32, 32),
                    conv(33, 32, 32, true), conv(36, 32, 32), conv(37, 32, 32, true), conv(39, 32, 16),
                    head(40, 16, 22), head(41, 16, 44), of(42, K::RegionProposal), of(43, K::RoiPooling),
                    fc(44, 512, 256), fc(45, 256, 256), fc(46, 256, 256), fc(47, 256, 46), fc(48, 256, 184),
                    of(49, K::BoxDelta, 46), of(50, K::Decoder, 46)};
        case DeepModelId::Mrz:
            return {of(17, K::Normalisation), conv(20, 1, 8), conv(21, 8, 8), of(22, K::Pooling), conv(23, 8, 16),
                    conv(24, 16, 16), of(25, K::Pooling), conv(26, 16, 32), conv(27, 32, 32), of(28, K::Pooling),
                    conv(29, 32, 32), conv(30, 32, 32, true), conv(32, 32, 32), conv(33, 32, 32, true),
                    conv(36, 32, 16), conv(37, 16, 16, true), conv(39, 16, 16), head(40, 16, 22), head(41, 16, 44),
                    of(42, K::RegionProposal), of(43, K::RoiPooling), fc(44, 1024, 64), fc(45, 64, 128),
                    fc(46, 128, 128), fc(47, 128, 43), fc(48, 128, 172), of(49, K::BoxDelta, 43),
                    of(50, K::Decoder, 43)};
        case DeepModelId::DocumentDetector:
            return {of(17, K::Normalisation), {19, K::FirstConvolution, 1, 16, false}, conv(20, 16, 16),
                    of(21, K::Pooling), conv(22, 16, 32), of(23, K::Pooling), conv(24, 32, 32), of(25, K::Pooling),
                    conv(26, 32, 32), of(27, K::Pooling), conv(28, 32, 32), conv(29, 32, 32, true),
                    conv(31, 32, 32, true), conv(33, 32, 32, true), conv(35, 32, 32, true), conv(37, 32, 32, true),
                    conv(39, 32, 32, true), conv(41, 32, 32, true), conv(43, 32, 16, true), conv(45, 16, 16, true),
                    conv(47, 16, 1), of(49, K::DetectorOutput)};
    }
    return {};
}

DeepModelLayout buildLayout(DeepModelId id) {
    DeepModelLayout layout;
    uint32_t end = 0;
    for (const ModelBlock& b : blocksOf(id)) {
        // The start is rounded here, so the cases below only set the unrounded end of what they
        // hold.
        ModelItem item{b, modelBlockFileBytes(b), round64(end), 0};
        switch (b.kind) {
            case K::Normalisation: end = item.offset + 8; break;
            case K::Convolution:
                // The area holds the transformed kernel, not the 9 x in x out weights of the file,
                // so its size comes from winogradKernelFloats.
                item.secondOffset = round64(item.offset + winogradKernelFloats(b.out, b.in) * 4);
                end = item.secondOffset + b.out * 4u;
                break;
            case K::FirstConvolution:
                // The 144 weights take 576 bytes, already a multiple of 64, so the biases start
                // 640 bytes into the item with 64 bytes left between.
                item.secondOffset = round64(item.offset + kFirstConvolutionWeights * 4) + 64;
                end = item.secondOffset + b.out * 4u;
                break;
            case K::Head:
            case K::FullyConnected:
                item.secondOffset = round64(item.offset + uint32_t{b.in} * b.out * 4);
                end = item.secondOffset + b.out * 4u;
                break;
            case K::Pooling: end = item.offset + sizeof(PoolingLayerRecord); break;
            case K::RegionProposal: end = item.offset + sizeof(RegionProposalParams); break;
            // Drops the rounded start set above, so `end` must still be the end of the
            // region-proposal item when this case runs.
            case K::RoiPooling:
                item.offset = end;  // right behind the region-proposal parameters
                end = item.offset + sizeof(RoiPoolingRecord);
                break;
            case K::BoxDelta: end = item.offset + b.out * 32u; break;
            case K::Decoder:
                // The file keeps the codes 8 bytes into the block, right after the thresholds; the
                // area moves them to a 64-byte boundary of their own.
                item.secondOffset = round64(item.offset + sizeof(CharDecoderParams));
                end = item.secondOffset + b.out * 2u;
                break;
            case K::DetectorOutput: end = item.offset + 4 + sizeof(DocumentDetectorOutputParams); break;
        }
        // An end of 100 becomes 128 + 64 = 192, and the next item starts there.
        if (b.emptySlotAfter) end = round64(end) + 64;
        // Takes the largest index, not the number of items, because indices skip values:
        // PaymentCard ends at block 50 and needs 51 entries.
        if (b.index + 1u > layout.tableEntries) layout.tableEntries = b.index + 1u;
        layout.items.push_back(item);
    }
    layout.areaBytes = round64(end);
    return layout;
}

}  // namespace

const ModelItem* DeepModelLayout::find(uint8_t blockIndex) const {
    // A linear search is enough for so short a list; an index that falls in a gap, such as 18,
    // gives null.
    for (const ModelItem& item : items)
        if (item.block.index == blockIndex) return &item;
    return nullptr;
}

uint32_t modelBlockFileBytes(const ModelBlock& b) {
    switch (b.kind) {
        case K::Normalisation: return 8;
        // With 1 input and 8 output channels the weights take 144 bytes, the biases start at 192
        // and the block has 192 + 16 = 208 bytes.
        case K::Convolution: return convolutionBiasOffset(b.in, b.out) + b.out * 2u;
        case K::FirstConvolution: return kFirstConvolutionBiasOffset + b.out * 2u;
        case K::Head:
        case K::FullyConnected: return (uint32_t{b.in} * b.out + b.out) * 2;
        case K::Pooling: return sizeof(PoolingLayerRecord);
        case K::RegionProposal: return sizeof(RegionProposalParams);
        case K::RoiPooling: return sizeof(RoiPoolingRecord);
        // Eight floats per class: 91 classes give 2912 bytes.
        case K::BoxDelta: return b.out * 32u;
        case K::Decoder: return 8 + b.out * 2u;
        case K::DetectorOutput: return sizeof(DocumentDetectorOutputParams);
    }
    return 0;
}

const DeepModelLayout& deepModelLayout(DeepModelId id) {
    // The order must follow the DeepModelId values, since the id is the index. The static is
    // initialised once even when first calls run concurrently, and it lives until the program
    // ends, so callers may keep the reference.
    static const DeepModelLayout kLayouts[kDeepModelCount] = {
        buildLayout(DeepModelId::General), buildLayout(DeepModelId::IdDocument),
        buildLayout(DeepModelId::PaymentCard), buildLayout(DeepModelId::Mrz),
        buildLayout(DeepModelId::DocumentDetector)};
    const unsigned index = static_cast<unsigned>(id);
    // An id out of range gets the General layout.
    return kLayouts[index < kDeepModelCount ? index : 0];
}

}  // namespace ocr
