/*
 * Runs a gray frame through a convolutional encoder and decoder and turns the resulting map into
 * quadrangles in frame pixels. Both runDocumentDetectorNetwork and documentDetectorMap go through
 * withDetectorMap, which scales and normalises the frame, runs the stages and hands the map to a
 * callback. One tensor, x, is replaced stage by stage while four skip maps wait in the arena for
 * the decoder. The arena run closes only after the callback, so the map has to be decoded or
 * copied inside it.
 */
#include "ocr/deep/networks/DocumentDetectorNetwork.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "core/runtime/Log.h"
#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/DeepModelLayout.h"
#include "ocr/deep/ModelRecords.h"
#include "ocr/deep/kernels/InputNormalization.h"
#include "ocr/deep/kernels/Pooling.h"
#include "ocr/deep/kernels/WinogradConvolution.h"
#include "ocr/deep/networks/DirectConvolution.h"
#include "ocr/deep/networks/DocumentMapDecoding.h"
#include "ocr/deep/networks/OcrNetworkPass.h"

namespace ocr {

namespace alloc = qzx::allocator;

namespace {

constexpr DeepModelId kDetector = DeepModelId::DocumentDetector;

// Block indexes of the model file, in the order the pass runs them.
enum : uint8_t {
    kNormalisation = 17,
    kFirst = 19,
    kPools0 = 21,  // pooling blocks 21, 23, 25, 27 follow encoder convolutions 20, 22, 24, 26
    kBottom0 = 28,
    kBottom1 = 29,
    kDecoder0 = 31,  // 31, 33, ..., 45: upsampling and sum convolutions taking turns
    kLast = 47,
    kOutput = 49,
};

// The single-precision exponential of the Cephes library.
inline float cephesExp(float x) {
    // The clamp keeps the exponent fx within about 128 either way. For x = 1, fx is 1 and the
    // remainder about 0.307; the polynomial gives 1.359 and ldexp doubles it to 2.718.
    x = std::min(std::max(x, -88.37625885f), 88.37626648f);
    const float fx = std::floor(x * 1.44269504088896341f + 0.5f);
    // ln 2 is taken off in two parts, a short constant and a small correction, so that the
    // remainder loses less precision than with one rounded product.
    x -= fx * 0.693359375f;
    x -= fx * -2.12194440e-4f;
    const float z = x * x;
    float y = 1.9875691500e-4f;
    y = y * x + 1.3981999507e-3f;
    y = y * x + 8.3334519073e-3f;
    y = y * x + 4.1665795894e-2f;
    y = y * x + 1.6666665459e-1f;
    y = y * x + 5.0000001201e-1f;
    y = y * z + x + 1.0f;
    return std::ldexp(y, static_cast<int>(fx));
}

// A null flag means the pass cannot be cancelled this way. Relaxed order is enough because nothing
// but the flag's own value is read on the strength of it.
bool cancelRequested(const std::atomic<bool>* cancel) {
    if (cancel == nullptr || !cancel->load(std::memory_order_relaxed)) return false;
    checkCancelled();
    return true;
}

// The block must exist in the detector's layout, since the result of the lookup is dereferenced at
// once.
const float* weightsOf(const uint8_t* area, uint8_t block) {
    return reinterpret_cast<const float*>(area + deepModelLayout(kDetector).find(block)->offset);
}

// Copies the bytes out instead of casting, so the record needs no alignment in the model area.
// `skip` is counted in bytes from the start of the block.
template <typename T>
T recordOf(const uint8_t* area, uint8_t block, uint32_t skip = 0) {
    T record;
    std::memcpy(&record, area + deepModelLayout(kDetector).find(block)->offset + skip, sizeof record);
    return record;
}

// Runs the network over the image and hands the logistic map (H x 385, in
// the arena) and the frame's geometry to `use`, inside the pass's arena run.
template <typename Use>
void withDetectorMap(const uint8_t* pixels, uint64_t image, const std::atomic<bool>* cancel, Use&& use) {
    const PackedImage sizes = unpackImage(image);
    const uint32_t rows = sizes.rows, cols = sizes.cols, step = sizes.step;
    if (pixels == nullptr || step < cols) return;
    const DetectorFrameGeometry g = detectorFrameGeometry(rows, cols);
    if (!g.usable()) return;
    if (!isDeepModelBound(kDetector)) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "The document detector's model is not loaded");
        return;
    }
    const uint8_t* area = deepModelBinding(kDetector).area;
    // The decoder adds maps of equal size only: every pooling halves rounding up.
    for (uint8_t block = kPools0; block <= kPools0 + 6; block += 2)
        if (recordOf<PoolingLayerRecord>(area, block).samePadding != 1) {
            qzx::log(qzx::kLogError, "func", "line", __LINE__, "The document detector's pooling must pad");
            return;
        }
    const uint32_t H = g.inputHeight, W = kDetectorInputWidth, h0 = g.scaledHeight;
    if (!fitsArena(uint64_t{H} * W * 4) || !fitsArena(uint64_t{H} * W * 64)) return;

    // From here on every exit goes through `release`; a plain return would leave the run open.
    alloc::beginRun();
    alloc::Block* resized = &alloc::nullBlock;
    allocateUnpinned([&] { resized = alloc::allocate(h0 * W); });
    {
        // Both matrices only wrap existing memory. `scaled` already has the size and type that
        // cv::resize wants, so the result lands directly in the arena block; the source is only
        // read, which is why its const can be cast away.
        const cv::Mat source(int(rows), int(cols), CV_8UC1, const_cast<uint8_t*>(pixels), step);
        cv::Mat scaled(int(h0), int(W), CV_8UC1, resized->data);
        cv::resize(source, scaled, scaled.size(), 0, 0, cv::INTER_LINEAR);
    }
    DeepTensor x;
    allocateUnpinned([&] { x = allocateTensor(H, W, 1); });
    x.refresh();
    const NormalizationParams norm = recordOf<NormalizationParams>(area, kNormalisation);
    normalizeInput(resized->data, x.data, W, H * W, uint16_t(h0), uint16_t(W), uint16_t(W), norm);
    alloc::deallocate(resized);
    {
        // The convolution leaves its input with the caller, so a second handle is kept to consume
        // it once x holds the output.
        DeepTensor input = x;
        x = directConvolutionStride2(weightsOf(area, kFirst), input);
        consumeTensor(input);
    }

    // Empty slots point at the shared null block, whose `keep` must not be written. A slot still
    // filled at an early exit has its `keep` cleared before it is consumed.
    DeepTensor skips[4];
    auto release = [&] {
        for (DeepTensor& s : skips) {
            if (s.block != &alloc::nullBlock) s.block->keep = 0;
            consumeTensor(s);
        }
        consumeTensor(x);
        alloc::endRun();
    };
    // Each call replaces x. A floor of 0 acts as the ReLU, while -FLT_MAX lets negative values
    // through.
    auto convolve = [&](alloc::Block* v, const WinogradGeometry& geo, uint8_t block, uint32_t in, uint32_t out,
                        float floorValue) { x = winogradGemmStage(v, geo, weightsOf(area, block), in, out, floorValue); };
    auto failed = [&] { return x.height == 0; };

    // Encoder: convolution, kept as a skip map, then pooled.
    static constexpr uint32_t kEncoderIn[4] = {16, 16, 32, 32}, kEncoderOut[4] = {16, 32, 32, 32};
    // An input of 289 rows has 145 after the first layer; the skip maps then have 145, 73, 37 and
    // 19 rows, and the last pooling leaves 10.
    for (int level = 0; level < 4; ++level) {
        if (failed() || cancelRequested(cancel)) return release();
        const WinogradGeometry geo = winogradGeometry(uint16_t(x.height), uint16_t(x.width));
        x.refresh();
        convolve(winogradInputStage(x, geo), geo, uint8_t(kPools0 - 1 + 2 * level), kEncoderIn[level],
                 kEncoderOut[level], 0.0f);
        if (failed()) return release();
        skips[level] = x;
        // Marked before the pooling reads it, because the decoder needs this map again long after
        // the pooled one has replaced x.
        skips[level].block->keep = 1;
        skips[level].refresh();
        DeepTensor pooled;
        maxPool2x2(pooled, recordOf<PoolingLayerRecord>(area, uint8_t(kPools0 + 2 * level)), skips[level]);
        x = pooled;
    }
    for (uint8_t block : {kBottom0, kBottom1}) {
        if (failed() || cancelRequested(cancel)) return release();
        const WinogradGeometry geo = winogradGeometry(uint16_t(x.height), uint16_t(x.width));
        x.refresh();
        convolve(winogradInputStage(x, geo), geo, block, 32, 32, 0.0f);
    }
    // Decoder: enlarge and convolve, then add the skip map of that level and convolve.
    static constexpr uint32_t kUpOut[4] = {32, 32, 32, 16}, kSumChannels[4] = {32, 32, 32, 16};
    // Levels run from coarse to fine while k counts the block pairs upwards: level 3 uses blocks
    // 31 and 33, level 0 uses 43 and 45. Enlarging n to 2n - 1 undoes a pooling that rounded up
    // from an odd size: 10 rows become 19, then 37, 73 and 145.
    for (int level = 3; level >= 0; --level) {
        const int k = 3 - level;
        if (failed() || cancelRequested(cancel)) return release();
        {
            const WinogradGeometry geo =
                winogradGeometry(uint16_t(2 * x.height - 1), uint16_t(2 * x.width - 1));
            x.refresh();
            convolve(winogradInputStageUpsampled(x, geo), geo, uint8_t(kDecoder0 + 4 * k), 32, kUpOut[k], 0.0f);
        }
        if (failed() || cancelRequested(cancel)) return release();
        DeepTensor& skip = skips[level];
        if (skip.height != x.height || skip.width != x.width) return release();
        skip.block->keep = 0;
        skip.refresh();
        x.refresh();
        const WinogradGeometry geo = winogradGeometry(uint16_t(x.height), uint16_t(x.width));
        alloc::Block* v = winogradInputStageSum(x, skip, geo);
        // The sum stage has taken the map by now; emptying the slot stops `release` from consuming
        // it a second time.
        skip = DeepTensor{};
        convolve(v, geo, uint8_t(kDecoder0 + 4 * k + 2), kSumChannels[k], kSumChannels[k], 0.0f);
    }
    if (failed() || cancelRequested(cancel)) return release();
    {
        const WinogradGeometry geo = winogradGeometry(uint16_t(H), uint16_t(W));
        x.refresh();
        // No floor here: the logistic needs negative values to express probabilities below one
        // half.
        convolve(winogradInputStageUpsampled(x, geo), geo, kLast, 16, 1, -FLT_MAX);
    }
    if (failed() || x.height != H || x.width != W) return release();
    x.refresh();
    logisticInPlace(x.data, size_t{H} * W);
    // The map pointer is good only during this call. The output parameters start 4 bytes into
    // their block.
    use(x.data, g, recordOf<DocumentDetectorOutputParams>(area, kOutput, 4));
    release();
}

}  // namespace

// A height already of the form 32k + 1 is returned as it is, since the rounding would push 33 up
// to 65. Otherwise 288 gives 289, 34 gives 65 and 0 gives 1.
uint32_t detectorInputHeight(uint32_t h) { return h % 32 == 1 ? h : (((h + 31) & 0xFFFFFFE0u) | 1u); }

// A frame of 480 rows and 640 columns gives h0 = 288 (288.75 cut down), an input height of 289, sx
// = 1.662 and sy = 1.667. sy uses the truncated h0, so it matches the scaling really applied. Zero
// columns leave every size 0, which usable() rejects.
DetectorFrameGeometry detectorFrameGeometry(uint32_t rows, uint32_t cols) {
    DetectorFrameGeometry g;
    if (cols == 0) return g;
    g.scaledHeight = rows * kDetectorInputWidth / cols;
    g.inputHeight = detectorInputHeight(g.scaledHeight);
    g.sx = float(cols) / float(kDetectorInputWidth);
    g.sy = g.scaledHeight ? float(rows) / float(g.scaledHeight) : 0.0f;
    return g;
}

// For a = 3 and b = 4, h0 is 513 and stays 513 as input height; the tensor takes 513 x 385 x 4 =
// 790,020 bytes and the resized gray image adds 197,505.
DetectorInputGeometry documentDetectorInputGeometry(uint32_t aspect) {
    const uint32_t a = aspect & 0xFF, b = (aspect >> 8) & 0xFF;
    const uint32_t h0 = a ? b * kDetectorInputWidth / a : 0;
    const uint32_t H = detectorInputHeight(h0);
    DetectorInputGeometry g;
    g.rows = uint16_t(H);
    g.cols = kDetectorInputWidth;
    g.tensorBytes = H * kDetectorInputWidth * 4;
    g.inputStageBytes = g.tensorBytes + h0 * kDetectorInputWidth;
    return g;
}

// In the detector's own map both H and 385 leave 1 when divided by 4, so exactly the last value
// takes the std::exp path.
void logisticInPlace(float* values, size_t count) {
    const size_t grouped = count - count % 4;
    for (size_t i = 0; i < grouped; ++i) values[i] = 1.0f / (1.0f + cephesExp(-values[i]));
    for (size_t i = grouped; i < count; ++i) values[i] = 1.0f / (1.0f + std::exp(-values[i]));
}

void runDocumentDetectorNetwork(std::vector<DocumentQuad>& result, const uint8_t* pixels, uint64_t image,
                                const std::atomic<bool>* cancel) {
    // Emptied before anything can fail, so that every early return of the pass leaves an empty
    // result.
    result.clear();
    withDetectorMap(pixels, image, cancel,
                    [&](const float* map, const DetectorFrameGeometry& g, const DocumentDetectorOutputParams& params) {
                        for (const MapQuad& q : decodeDocumentMap(map, uint16_t(g.inputHeight), kDetectorInputWidth,
                                                                  params)) {
                            DocumentQuad d;
                            // Even entries are x and odd ones y, each with its own scale, because
                            // h0 was rounded down.
                            for (int i = 0; i < 8; i += 2) {
                                d.corners[i] = q.corners[i] * g.sx;
                                d.corners[i + 1] = q.corners[i + 1] * g.sy;
                            }
                            result.push_back(d);
                        }
                    });
}

std::vector<float> documentDetectorMap(const uint8_t* pixels, uint64_t image, const std::atomic<bool>* cancel) {
    std::vector<float> out;
    withDetectorMap(pixels, image, cancel,
                    [&](const float* map, const DetectorFrameGeometry& g, const DocumentDetectorOutputParams&) {
                        out.assign(map, map + size_t{g.inputHeight} * kDetectorInputWidth);
                    });
    return out;
}

}  // namespace ocr
