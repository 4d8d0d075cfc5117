/*
 * Fills a model writer with reproducible pseudo-random weights and fixed small parameters. One
 * generator is drawn from while walking the layout's blocks and once more for the box offsets, so
 * the same id and seed give the same values. Adding, removing or reordering a draw changes
 * everything drawn after it.
 */
#include "ocr/deep/SeededOcrModel.h"

#include <cmath>
#include <random>
#include <vector>

namespace ocr {

namespace {

// Uniform values in [-scale, scale) from the raw output of a 32-bit Mersenne
// twister, the same on every standard library.
struct Seeded {
    std::mt19937 engine;
    explicit Seeded(uint32_t seed) : engine(seed) {}
    // The top 24 bits fit a float exactly. Scaled by 2^-23 they span [0, 2), so a raw value of 0
    // gives -scale, 0x800000 gives 0 and 0xFFFFFF stays just below scale.
    float next(float scale) { return (static_cast<float>(engine() >> 8) * 0x1p-23f - 1.0f) * scale; }
    std::vector<float> values(size_t n, float scale) {
        std::vector<float> v(n);
        for (float& x : v) x = next(scale);
        return v;
    }
};

}  // namespace

DeepModelWriter seededOcrModel(DeepModelId id, uint32_t seed) {
    DeepModelWriter w(id);
    Seeded rng(seed);
    w.setNormalisation(128.0f, 1.0f / 64.0f);
    const uint8_t shift = id == DeepModelId::General ? 3 : 1;
    uint32_t anchors = 0;
    for (const ModelItem& item : deepModelLayout(id).items) {
        const ModelBlock& b = item.block;
        switch (b.kind) {
            case ModelBlockKind::Convolution:
            case ModelBlockKind::FirstConvolution: {
                // Nine inputs per input channel, for a 3 x 3 kernel. The bound sqrt(6 / fanIn)
                // gives a variance of 2 / fanIn; 16 channels make fanIn 144 and the bound about
                // 0.204.
                const uint32_t fanIn = 9 * b.in;
                // Biases are drawn before the weights, in statements of their
                // own: the order of a call's arguments is the compiler's.
                const std::vector<float> biases = rng.values(b.out, 0.1f);
                w.setWeights(b.index, rng.values(size_t{fanIn} * b.out, std::sqrt(6.0f / fanIn)), biases);
                break;
            }
            case ModelBlockKind::Head:
            case ModelBlockKind::FullyConnected: {
                // Only the first head sets the anchor count, as half its outputs: 18 outputs make
                // 9 anchors. The count must not exceed kMaxAnchors.
                if (b.kind == ModelBlockKind::Head && !anchors) anchors = b.out / 2;
                const std::vector<float> biases = rng.values(b.out, 0.1f);
                w.setWeights(b.index, rng.values(size_t{b.in} * b.out, std::sqrt(6.0f / b.in)), biases);
                break;
            }
            case ModelBlockKind::Pooling: w.setPooling(b.index, {2, 2, 1}); break;
            default: break;
        }
    }
    RegionProposalParams rp;
    rp.nmsThreshold = 0.5f;
    rp.minSize = 2.0f;
    rp.scoreThreshold = 1.0f;
    rp.maxCandidates = 48;
    rp.maxProposals = 24;
    rp.strideShift = shift;
    rp.anchorCount = static_cast<uint8_t>(anchors);
    const float s = static_cast<float>(1 << shift);
    // The remainders by 3, 4 and 5 repeat together only after 60 steps, so all anchors differ. At
    // stride 8, anchor 5 is {-16, -8, 8, 32}.
    for (uint32_t a = 0; a < anchors; ++a)
        rp.anchors[a] = {-s * (a % 3), -s * (a % 4), s * (1 + a % 5), s * (2 + a % 3)};
    w.setRegionProposal(rp);
    for (const ModelItem& item : deepModelLayout(id).items)
        if (item.block.kind == ModelBlockKind::RoiPooling) {
            std::vector<uint8_t> r = w.block(item.block.index);
            // Byte 2 is the shift of RoiPoolingRecord; the rows and columns stay as the writer had
            // them.
            r[2] = shift;
            w.setBlock(item.block.index, r);
        }
    const uint16_t classes = deepModelInfo(id).classes;
    std::vector<float> scales(4 * classes), offsets(4 * classes);
    for (uint32_t i = 0; i < 4u * classes; ++i) {
        scales[i] = 0.02f + 0.01f * (i % 4);
        offsets[i] = rng.next(0.05f);
    }
    w.setBoxDelta(scales, offsets);
    std::vector<uint16_t> codes(classes);
    // Class 0 gets code 0. The others cycle through 40 codes from 'A', so classes 1 and 41 share
    // one.
    for (uint16_t c = 0; c < classes; ++c) codes[c] = static_cast<uint16_t>(c ? 'A' + (c - 1) % 40 : 0);
    w.setDecoder(0.3f, 4.0f / classes, codes);
    return w;
}

}  // namespace ocr
