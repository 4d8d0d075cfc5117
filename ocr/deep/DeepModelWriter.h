#pragma once
// Writes model files in the format binding reads: a table of u32 block
// offsets at the start, then the blocks, each at a 64-byte boundary. Used by
// the tests and by the tools that train and export the networks.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ocr/deep/DeepModelLayout.h"
#include "ocr/deep/ModelRecords.h"

namespace ocr {

class DeepModelWriter {
public:
    /// Starts with every block of the network present and valid: zero
    /// weights, normalisation (0, 1), pooling kernel 2 stride 2, one anchor,
    /// a region pooling grid that feeds the first dense layer, decoder
    /// thresholds (0.3, 0.15) with class c coded as c, scan step 1.
    explicit DeepModelWriter(DeepModelId id);

    /// Replaces a block's bytes as they are (for malformed files, too).
    void setBlock(uint8_t index, std::vector<uint8_t> bytes);
    const std::vector<uint8_t>& block(uint8_t index) const;

    void setNormalisation(float mean, float scale);
    /// Weights and biases of a convolution, first convolution, head or fully
    /// connected block, in the file's order, stored as half precision.
    void setWeights(uint8_t index, const std::vector<float>& weights, const std::vector<float>& biases);
    void setPooling(uint8_t index, const PoolingLayerRecord& record);
    void setRegionProposal(const RegionProposalParams& params);
    void setRoiPooling(const RoiPoolingRecord& record);
    void setBoxDelta(const std::vector<float>& scales, const std::vector<float>& offsets);
    void setDecoder(float nmsThreshold, float scoreThreshold, const std::vector<uint16_t>& codes);
    void setDetectorOutput(const DocumentDetectorOutputParams& params);

    /// The file: the offset table (entries binding does not read are 0) and
    /// the blocks in table order.
    std::vector<uint8_t> bytes() const;
    /// Writes bytes() to `path`; false when the file cannot be written.
    bool save(const std::string& path) const;

private:
    const ModelItem& itemOf(ModelBlockKind kind) const;

    const DeepModelLayout& layout_;
    std::map<uint8_t, std::vector<uint8_t>> blocks_;
};

}  // namespace ocr
