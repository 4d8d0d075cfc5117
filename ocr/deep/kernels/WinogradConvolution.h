#pragma once
// 3x3 convolution with stride 1 and zero padding 1 by Winograd's minimal
// filtering F(6x6, 3x3): each 6x6 block (tile) of output pixels comes from
// an 8x8 input window transformed as B^T d B, multiplied position by position
// with the transformed kernels U = G g G^T (made at binding, see
// WeightConversion.h) and summed over the input channels, then transformed
// back as A^T m A. Three stages, each a kernel with its own jobs: an input
// stage (plain, on a 2x nearest-neighbour upsampling, on the element-wise sum
// of two tensors, or both), the GEMM stage and the output stage (bias, then
// values clamped from below at a floor; 0 gives the ReLU).
//
// Tiles are numbered row by row and grouped four at a time; tile t lies in
// group t / 4 at lane t % 4. Transformed positions p = 8 * row + column go in
// 16 blocks of four (b = p / 4, q = p % 4). Layouts, in floats:
//   V  ((g * 16 + b) * inChannels + c) * 16 + lane * 4 + q
//   U  ((o / 4 * 16 + b) * inChannels + c) * 16 + (o % 4) * 4 + q, then the biases
//   M  ((g * 16 + b) * outChannels + o) * 16 + lane * 4 + q
//
// Every entry expects the caller to hold an arena run and returns with it held.

#include <cstdint>

#include "ocr/deep/kernels/DeepTensor.h"

namespace ocr {

/// The instruction set the stages run with: the best the processor has,
/// unless lowered for a test or a benchmark.
enum class WinogradIsa : uint8_t { Baseline = 0, Avx2 = 1, Avx512 = 2 };
WinogradIsa winogradIsa();
/// Chooses `isa`, or the best the processor has when that is lower; returns the choice.
WinogradIsa setWinogradIsa(WinogradIsa isa);

/// Tiling of an h x w output (equal to the logical input size).
struct WinogradGeometry {
    uint16_t tileRows = 0;    // (h + 5) / 6
    uint16_t tileCols = 0;    // (w + 5) / 6
    uint32_t tiles = 0;       // tileRows * tileCols
    uint32_t tileGroups = 0;  // (tiles + 3) / 4
    uint16_t height = 0;
    uint16_t width = 0;
};
WinogradGeometry winogradGeometry(uint16_t height, uint16_t width);

/// Transforms the input windows of every tile of `x` (1, h, w, C) into a new
/// V block (tileGroups x C x 1024 bytes). Consumes x.
qzx::allocator::Block* winogradInputStage(DeepTensor& x, const WinogradGeometry& geometry);

/// The same over the (2h - 1) x (2w - 1) enlargement Y[L][M] = x[(L + 1) / 2][(M + 1) / 2]
/// of x (1, h, w, C); `geometry` is that of the enlarged size. Consumes x.
qzx::allocator::Block* winogradInputStageUpsampled(DeepTensor& x, const WinogradGeometry& geometry);

/// The plain stage over x1 + x2 (equal sizes). Consumes both.
qzx::allocator::Block* winogradInputStageSum(DeepTensor& x1, DeepTensor& x2, const WinogradGeometry& geometry);

/// The upsampled stage over x1 + x2 (equal sizes). Consumes both.
qzx::allocator::Block* winogradInputStageUpsampledSum(DeepTensor& x1, DeepTensor& x2,
                                                      const WinogradGeometry& geometry);

/// Multiplies V by the transformed kernels `weights` (the kernel item of
/// inChannels -> outChannels, the outChannels biases right behind it), frees
/// V, and transforms back into a new tensor (1, h, w, outChannels) whose
/// values are max(floorValue, convolution + bias) (a NaN stays a NaN).
DeepTensor winogradGemmStage(qzx::allocator::Block*& v, const WinogradGeometry& geometry, const float* weights,
                             uint32_t inChannels, uint32_t outChannels, float floorValue);

}  // namespace ocr
