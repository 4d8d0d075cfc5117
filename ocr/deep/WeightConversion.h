#pragma once
// Conversion of a model file's half-precision blocks into the floats the
// passes read: one to one (halfToFloat), or, for 3x3 convolution kernels,
// into the Winograd F(6x6, 3x3) domain packed as the GEMM stage reads it.

#include <cstdint>

namespace ocr {

/// The 8 x 3 kernel transform G (points 0, 1, -1, 2, -2, 1/2, -1/2, infinity),
/// each value the float nearest the exact fraction. Built once, read only.
const float (&winogradMatrixG())[8][3];

/// Converts n IEEE binary16 values exactly (subnormals, infinities and NaNs
/// included); returns the source position after the last one.
const uint16_t* halfToFloat(const uint16_t* source, uint32_t n, float* destination);

/// One value; rounds to nearest even, overflows to infinity, keeps NaN a NaN.
uint16_t floatToHalf(float value);
float halfToFloat(uint16_t value);

/// Floats of the Winograd kernel item of a convolution (the bias item of
/// `out` floats follows it): ceil(out / 4) groups of 4 outputs x 16 position
/// blocks x `in` inputs x 16 floats.
constexpr uint32_t winogradKernelFloats(uint32_t out, uint32_t in) { return (out + 3) / 4 * 4 * in * 64; }

/// Transforms the kernels U = G g G^T and packs them: the float at
/// (((g * 16 + q) * in + i) * 4 + k) * 4 + e holds position 4q + e (row-major
/// over the 8 x 8 U) of output 4g + k and input i. Source kernel (ky, kx) of
/// input i and output o is at ((3 * ky + kx) * in + i) * out + o. Slots of
/// the outputs missing from a last group of fewer than four are not written.
/// Converts the `out` biases too. At most 1020 outputs and 1023 inputs.
void convertWinogradWeights(uint32_t out, uint32_t in, const uint16_t* sourceKernels, const uint16_t* sourceBiases,
                            float* kernelItem, float* biasItem);

}  // namespace ocr
