/*
 * Convolves a one-channel image with 3x3 kernels at stride 2 by matrix products.
 * directConvolutionStride2 allocates the output and one scratch slice per job, then runs blocks of
 * output rows; each row's windows are laid out as lines of 9 floats, multiplied by the weights on
 * top of the biases, and thresholded at 0.
 */
#include "ocr/deep/networks/DirectConvolution.h"

#include <algorithm>
#include <atomic>
#include <cblas.h>
#include <cstring>

#include "core/runtime/ParallelLoop.h"
#include "platform/blas/VectorFunctions.h"

namespace ocr {

namespace alloc = qzx::allocator;

namespace {
// With 16 channels the 9 kernel rows end at float 144, so the biases do not follow them directly.
constexpr uint32_t kBiasFloats = 160;  // 640 bytes from the weights to the biases
}

FirstStageShape firstStageLayout(const float*, const void* geometry) {
    uint32_t packed = 0;
    std::memcpy(&packed, geometry, sizeof packed);
    // Rows are in the low half, columns in the high half: 0x00640031 is 49 rows by 100 columns,
    // giving 25 x 50 outputs and 80000 bytes.
    const uint32_t rows = packed & 0xFFFF, cols = packed >> 16;
    FirstStageShape s;
    s.height = (rows + 1) / 2;
    s.width = (cols + 1) / 2;
    s.outputBytes = uint64_t{s.height} * s.width * 64;
    s.peakBytes = static_cast<uint32_t>(s.outputBytes +
                                        uint64_t{36} * cols * std::min<uint32_t>(rows, qzx::parallelWorkerCount()));
    return s;
}

uint16_t directConvolutionPadding(uint32_t n) {
    // Odd n gives a total of 2, one on each side. Even n gives 1: nothing before, one after,
    // flagged by 0x100. The cast makes n = 256 come out right: 257 wraps to 1.
    const uint8_t total = static_cast<uint8_t>(((n - 1) & 0xFE) - (n & 0xFF) + 3);
    return static_cast<uint16_t>(((total / 2) & 0x7F) | ((total & 1) ? 0x100 : 0));
}

// patches needs 9 * outCols floats and is overwritten per row, so concurrent calls must not share
// it.
void directConvolutionStride2Rows(const DirectConvolutionJob& p, float* patches, size_t rowBegin, size_t rowEnd) {
    const float* biases = p.weights + kBiasFloats;
    const int64_t rows = p.rows, cols = p.cols;
    for (size_t r = rowBegin; r < rowEnd; ++r) {
        const int64_t y0 = int64_t(2 * r) - p.padTop;
        for (uint32_t c = 0; c < p.outCols; ++c) {
            const int64_t x0 = int64_t(2) * c - p.padLeft;
            float* patch = patches + size_t(c) * 9;
            for (int ky = 0; ky < 3; ++ky)
                for (int kx = 0; kx < 3; ++kx) {
                    const int64_t y = y0 + ky, x = x0 + kx;
                    // This test also supplies the padding after the image: for 6 columns the last
                    // window covers 4, 5 and 6, and 6 reads as 0.
                    patch[3 * ky + kx] = (y < 0 || x < 0 || y >= rows || x >= cols) ? 0.0f : p.input[y * cols + x];
                }
        }
        float* out = p.output + r * p.outCols * kFirstStageChannels;
        // The product is added to out (beta is 1), so the biases must be there first.
        for (uint32_t c = 0; c < p.outCols; ++c) std::memcpy(out + c * kFirstStageChannels, biases, 64);
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, int(p.outCols), int(kFirstStageChannels), 9, 1.0f,
                    patches, 9, p.weights, int(kFirstStageChannels), 1.0f, out, int(kFirstStageChannels));
        plat::vthres(out, out, size_t(p.outCols) * kFirstStageChannels, 0.0f);
    }
}

DeepTensor directConvolutionStride2(const float* weights, const DeepTensor& input) {
    if (input.height == 0 || input.width == 0) return DeepTensor{};
    const uint32_t ho = (input.height + 1) / 2, wo = (input.width + 1) / 2;
    const unsigned jobs = std::max(1u, qzx::parallelJobCount(ho));
    // Adding 252 suffices because 36 * wo is a multiple of 4: for wo = 50, 1800 becomes 2048.
    const uint64_t sliceBytes = (uint64_t{36} * wo + 252) & 0x7FFF00;  // 36 wo rounded up to 256
    if (!fitsArena(sliceBytes * jobs) || !fitsArena(uint64_t{ho} * wo * 64)) return DeepTensor{};
    alloc::Block* patchBlock = &alloc::nullBlock;
    DeepTensor out;
    allocateUnpinned([&] {
        patchBlock = alloc::allocate(static_cast<uint32_t>(sliceBytes * jobs));
        out = allocateTensor(ho, wo, kFirstStageChannels);
    });
    out.refresh();
    const uint16_t top = directConvolutionPadding(input.height), left = directConvolutionPadding(input.width);
    DirectConvolutionJob job{weights, reinterpret_cast<const float*>(input.block->data), out.data, input.height,
                             input.width, ho, wo, uint32_t(top & 0x7F), uint32_t(left & 0x7F)};
    float* patches = reinterpret_cast<float*>(patchBlock->data);
    std::atomic<uint32_t> cursor{0};
    const uint32_t sliceFloats = static_cast<uint32_t>(sliceBytes / 4);
    qzx::parallelForBlocks(ho, [&](unsigned, size_t begin, size_t end) {
        // Each block takes a fresh slice, so there must be no more blocks than jobs.
        const uint32_t slice = cursor.fetch_add(1, std::memory_order_relaxed);
        directConvolutionStride2Rows(job, patches + size_t(slice) * sliceFloats, begin, end);
    });
    alloc::deallocate(patchBlock);
    return out;
}

}  // namespace ocr
