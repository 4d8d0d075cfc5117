/*
 * Builds a model file in memory, one byte vector per block index, and joins the vectors into the
 * file image on request. The constructor sizes the blocks from the network's shared layout and
 * fills in defaults; the setters then replace whole blocks, in whatever order they are called.
 * Nothing is encoded late: each setter stores bytes already in file form, and bytes() only adds
 * the offset table and the padding. save() writes that same image to disk.
 */
#include "ocr/deep/DeepModelWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ocr/deep/WeightConversion.h"

namespace ocr {

namespace {

// Copies the object's memory as it lies, so T must be trivially copyable and the file takes the
// host's byte order. For the float[2] in setNormalisation, T is the array itself, which gives 8
// bytes.
template <typename T>
std::vector<uint8_t> bytesOf(const T& value) {
    std::vector<uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

// Values that would pass the block's end are dropped; a short list leaves the rest of the block as
// it was.
void putHalves(std::vector<uint8_t>& block, size_t byteOffset, const std::vector<float>& values) {
    for (size_t i = 0; i < values.size() && byteOffset + 2 * i + 2 <= block.size(); ++i) {
        const uint16_t h = floatToHalf(values[i]);
        std::memcpy(block.data() + byteOffset + 2 * i, &h, 2);
    }
}

// A rows x cols grid with rows * cols = n, as square as possible.
RoiPoolingRecord gridOf(uint32_t n) {
    // Starts at the root and steps down to the nearest divisor: 32 starts at 5 and ends at 4 x 8,
    // 16 gives 4 x 4, and a prime gives one row. For 0 the loop does not run and both sides are 0.
    uint32_t rows = static_cast<uint32_t>(std::sqrt(static_cast<double>(n)));
    while (rows > 1 && n % rows) --rows;
    return {static_cast<uint8_t>(rows), static_cast<uint8_t>(rows ? n / rows : 0), 3};
}

}  // namespace

DeepModelWriter::DeepModelWriter(DeepModelId id) : layout_(deepModelLayout(id)) {
    uint32_t pooledChannels = 0, denseInput = 0;
    for (const ModelItem& item : layout_.items) {
        const ModelBlock& b = item.block;
        // Zero bytes of the right size are the default for weights, biases and box deltas, which
        // get no further value here.
        blocks_[b.index] = std::vector<uint8_t>(item.fileBytes, 0);
        // Zero means "not found yet", so the first head and the first dense layer decide.
        if (b.kind == ModelBlockKind::Head && !pooledChannels) pooledChannels = b.in;
        if (b.kind == ModelBlockKind::FullyConnected && !denseInput) denseInput = b.in;
        if (b.kind == ModelBlockKind::Pooling) setPooling(b.index, PoolingLayerRecord{2, 2, 0});
    }
    setNormalisation(0.0f, 1.0f);
    // The detector's layout has none of the blocks set below, so it must leave here.
    if (id == DeepModelId::DocumentDetector) {
        setDetectorOutput(DocumentDetectorOutputParams{1, 1, 0.5f, 1});
        return;
    }
    RegionProposalParams rp;
    rp.anchorCount = 1;
    rp.anchors[0] = {0.0f, 0.0f, 8.0f, 8.0f};
    setRegionProposal(rp);
    // The first dense layer reads channels x grid cells, so the division gives the cells:
    // PaymentCard has 512 / 16 = 32, a 4 x 8 grid.
    setRoiPooling(gridOf(pooledChannels ? denseInput / pooledChannels : 0));
    const uint16_t classes = deepModelInfo(id).classes;
    std::vector<uint16_t> codes(classes);
    for (uint16_t c = 0; c < classes; ++c) codes[c] = c;
    setDecoder(0.3f, 0.15f, codes);
}

// The index is not checked against the layout; bytes() also writes a block the network does not
// bind.
void DeepModelWriter::setBlock(uint8_t index, std::vector<uint8_t> bytes) { blocks_[index] = std::move(bytes); }

// An unknown index gives a shared empty vector. A found block's reference stays valid while the
// writer lives and shows later changes.
const std::vector<uint8_t>& DeepModelWriter::block(uint8_t index) const {
    static const std::vector<uint8_t> kNone;
    auto it = blocks_.find(index);
    return it == blocks_.end() ? kNone : it->second;
}

// The first match is enough, as the kinds asked for here occur at most once per layout. The kind
// must be one the network has.
const ModelItem& DeepModelWriter::itemOf(ModelBlockKind kind) const {
    for (const ModelItem& item : layout_.items)
        if (item.block.kind == kind) return item;
    return layout_.items.front();
}

void DeepModelWriter::setNormalisation(float mean, float scale) {
    const float values[2] = {mean, scale};
    blocks_[itemOf(ModelBlockKind::Normalisation).block.index] = bytesOf(values);
}

void DeepModelWriter::setWeights(uint8_t index, const std::vector<float>& weights, const std::vector<float>& biases) {
    const ModelItem* item = layout_.find(index);
    if (!item) return;
    const ModelBlock& b = item->block;
    std::vector<uint8_t>& block = blocks_[index];
    // Clears the block first, so a call replaces weights and biases together and values left out
    // become zero.
    block.assign(item->fileBytes, 0);
    // Heads and dense layers pack the biases right behind the weights; the two 3x3 kinds leave a
    // gap, for example weights up to byte 144 and biases from 192 for 1 x 8 channels.
    uint32_t biasOffset = 2 * uint32_t{b.in} * b.out;
    if (b.kind == ModelBlockKind::Convolution) biasOffset = convolutionBiasOffset(b.in, b.out);
    if (b.kind == ModelBlockKind::FirstConvolution) biasOffset = kFirstConvolutionBiasOffset;
    putHalves(block, 0, weights);
    putHalves(block, biasOffset, biases);
}

void DeepModelWriter::setPooling(uint8_t index, const PoolingLayerRecord& record) { blocks_[index] = bytesOf(record); }

void DeepModelWriter::setRegionProposal(const RegionProposalParams& params) {
    blocks_[itemOf(ModelBlockKind::RegionProposal).block.index] = bytesOf(params);
}

void DeepModelWriter::setRoiPooling(const RoiPoolingRecord& record) {
    blocks_[itemOf(ModelBlockKind::RoiPooling).block.index] = bytesOf(record);
}

void DeepModelWriter::setBoxDelta(const std::vector<float>& scales, const std::vector<float>& offsets) {
    std::vector<uint8_t> block(itemOf(ModelBlockKind::BoxDelta).fileBytes, 0);
    // Scales fill the first half and offsets the second: with 91 classes the offsets start at byte
    // 1456. Surplus values are cut at each half.
    const size_t half = block.size() / 2;
    std::memcpy(block.data(), scales.data(), std::min(half, scales.size() * 4));
    std::memcpy(block.data() + half, offsets.data(), std::min(half, offsets.size() * 4));
    blocks_[itemOf(ModelBlockKind::BoxDelta).block.index] = std::move(block);
}

void DeepModelWriter::setDecoder(float nmsThreshold, float scoreThreshold, const std::vector<uint16_t>& codes) {
    std::vector<uint8_t> block(itemOf(ModelBlockKind::Decoder).fileBytes, 0);
    std::memcpy(block.data(), &nmsThreshold, 4);
    std::memcpy(block.data() + 4, &scoreThreshold, 4);
    // Surplus codes are cut to the block's class count; missing ones stay 0.
    std::memcpy(block.data() + 8, codes.data(), std::min(block.size() - 8, codes.size() * 2));
    blocks_[itemOf(ModelBlockKind::Decoder).block.index] = std::move(block);
}

void DeepModelWriter::setDetectorOutput(const DocumentDetectorOutputParams& params) {
    blocks_[itemOf(ModelBlockKind::DetectorOutput).block.index] = bytesOf(params);
}

std::vector<uint8_t> DeepModelWriter::bytes() const {
    uint32_t entries = layout_.tableEntries;
    // A block added beyond the layout's last index enlarges the table, so its entry below stays
    // inside it.
    for (const auto& [index, block] : blocks_) entries = std::max<uint32_t>(entries, index + 1u);
    // 51 entries take 204 bytes and are padded to 256, where the first block starts.
    std::vector<uint8_t> file((entries * 4 + 63) & ~size_t{63}, 0);
    for (const auto& [index, block] : blocks_) {
        // Taken before the append, while the size is a multiple of 64. An empty block therefore
        // shares its offset with the block after it.
        const uint32_t offset = static_cast<uint32_t>(file.size());
        std::memcpy(file.data() + 4 * index, &offset, 4);
        file.insert(file.end(), block.begin(), block.end());
        file.resize((file.size() + 63) & ~size_t{63}, 0);
    }
    return file;
}

bool DeepModelWriter::save(const std::string& path) const {
    const std::vector<uint8_t> data = bytes();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // Closes the file even after a short write, and counts a failed close as failure because
    // buffered data may only reach the disk then.
    return std::fclose(f) == 0 && written;
}

}  // namespace ocr
