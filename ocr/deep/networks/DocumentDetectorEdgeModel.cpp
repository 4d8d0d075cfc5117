/*
 * Assembles a detector model from hand-written weights. Signed gradient filters fill the first
 * layer, centre-tap kernels pass channels through the encoder and the sum convolutions, and zero
 * kernels silence the bottom and upsampling convolutions. Only the finest skip map therefore
 * reaches the last layer, which adds up its gradient channels.
 */
#include "ocr/deep/networks/DocumentDetectorEdgeModel.h"

#include <vector>

namespace ocr {

namespace {

// Centre taps of 1 from input i to output i, for i below both counts.
std::vector<float> identity(uint32_t in, uint32_t out) {
    std::vector<float> w(9 * in * out, 0.0f);
    // A weight sits at (tap x in + i) x out + o, and tap 4 is the centre; with 16 in and 32 out,
    // outputs 16 to 31 stay zero.
    for (uint32_t i = 0; i < in && i < out; ++i) w[(4 * in + i) * out + i] = 1.0f;
    return w;
}

}  // namespace

DeepModelWriter documentDetectorEdgeModel() {
    DeepModelWriter w(DeepModelId::DocumentDetector);
    w.setNormalisation(0.0f, 1.0f / 255.0f);
    // Channels 0 and 1 the rising and falling horizontal gradient, 2 and 3 the vertical ones.
    static constexpr float kSobel[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
    std::vector<float> first(144, 0.0f);
    for (int ky = 0; ky < 3; ++ky)
        for (int kx = 0; kx < 3; ++kx) {
            float* k = &first[(3 * ky + kx) * 16];
            k[0] = kSobel[ky][kx];
            k[1] = -kSobel[ky][kx];
            k[2] = kSobel[kx][ky];
            k[3] = -kSobel[kx][ky];
        }
    w.setWeights(19, first, std::vector<float>(16, 0.0f));
    const struct {
        uint8_t block;
        uint32_t in, out;
        bool pass;
    } layers[] = {{20, 16, 16, true},  {22, 16, 32, true},  {24, 32, 32, true},  {26, 32, 32, true},
                  {28, 32, 32, false}, {29, 32, 32, false}, {31, 32, 32, false}, {33, 32, 32, true},
                  {35, 32, 32, false}, {37, 32, 32, true},  {39, 32, 32, false}, {41, 32, 32, true},
                  {43, 32, 16, false}, {45, 16, 16, true}};
    for (const auto& l : layers)
        w.setWeights(l.block, l.pass ? identity(l.in, l.out) : std::vector<float>(9 * l.in * l.out, 0.0f),
                     std::vector<float>(l.out, 0.0f));
    // The ReLU leaves one of each signed pair, so the four channels sum to |gx| + |gy|. A sum of 4
    // less 1.5 has a logistic of about 0.92; a flat area gives 0.18.
    std::vector<float> last(9 * 16, 0.0f);
    for (int i = 0; i < 4; ++i) last[4 * 16 + i] = 1.0f;
    w.setWeights(47, last, {-1.5f});
    for (uint8_t block : {21, 23, 25, 27}) w.setPooling(block, PoolingLayerRecord{2, 2, 1});
    w.setDetectorOutput(DocumentDetectorOutputParams{4, 8, 0.5f, 20});
    return w;
}

}  // namespace ocr
