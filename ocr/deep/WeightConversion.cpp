/*
 * Converts half-precision weights to floats and 3 x 3 kernels to the Winograd domain.
 * convertWinogradWeights expands the biases, transforms each kernel into 64 values in a scratch
 * block, then regroups these by four output channels. floatToHalf is the rounding counterpart of
 * halfToFloat.
 */
#include "ocr/deep/WeightConversion.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/runtime/Allocator.h"

namespace ocr {

namespace {

float bitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

}  // namespace

// Each row evaluates a 3-tap kernel at one point: 0, then plus and minus 1, 2 and 1/2, each pair
// scaled, and last infinity. Eight points suit 6 outputs per tile, as 6 + 3 - 1 = 8.
const float (&winogradMatrixG())[8][3] {
    static const float kG[8][3] = {
        {1.0f, 0.0f, 0.0f},
        {-2.0f / 9, -2.0f / 9, -2.0f / 9},
        {-2.0f / 9, 2.0f / 9, -2.0f / 9},
        {1.0f / 90, 1.0f / 45, 2.0f / 45},
        {1.0f / 90, -1.0f / 45, 2.0f / 45},
        {32.0f / 45, 16.0f / 45, 8.0f / 45},
        {32.0f / 45, -16.0f / 45, 8.0f / 45},
        {0.0f, 0.0f, 1.0f},
    };
    return kG;
}

float halfToFloat(uint16_t h) {
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    if (exponent == 0x1F) return bitsFloat(sign | 0x7F800000u | (mantissa << 13));
    // Adding 112 moves the exponent bias from 15 to 127: 0x3C00 has exponent 15, which becomes
    // 127, giving 1.0.
    if (exponent != 0) return bitsFloat(sign | ((exponent + 112) << 23) | (mantissa << 13));
    if (mantissa == 0) return bitsFloat(sign);
    // Subnormal: normalise the mantissa.
    uint32_t e = 113;
    // Each shift halves the scale: 0x0001 takes ten, leaving e = 103, which is 2^-24.
    while (!(mantissa & 0x400)) {
        mantissa <<= 1;
        --e;
    }
    return bitsFloat(sign | (e << 23) | ((mantissa & 0x3FF) << 13));
}

const uint16_t* halfToFloat(const uint16_t* source, uint32_t n, float* destination) {
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (uint32_t k = 0; k < 8; ++k) destination[i + k] = halfToFloat(source[i + k]);
    for (; i < n; ++i) destination[i] = halfToFloat(source[i]);
    return source + n;
}

uint16_t floatToHalf(float value) {
    const uint32_t u = std::bit_cast<uint32_t>(value);
    const uint16_t sign = static_cast<uint16_t>((u >> 16) & 0x8000);
    const uint32_t exponent = (u >> 23) & 0xFF;
    const uint32_t mantissa = u & 0x7FFFFF;
    // The 0x200 bit keeps a NaN from turning into infinity when its upper mantissa bits are zero.
    if (exponent == 0xFF) return sign | 0x7C00 | (mantissa ? 0x200 | (mantissa >> 13) : 0);
    const int e = static_cast<int>(exponent) - 127 + 15;
    if (e >= 31) return sign | 0x7C00;
    if (e <= 0) {
        if (e < -10) return sign;  // below half the smallest subnormal
        const uint32_t m = mantissa | 0x800000;
        const int shift = 14 - e;
        uint32_t half = m >> shift;
        const uint32_t rest = m & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        // Ties go to the even value: 2^-24 gives 1, while 2^-25 lies halfway between 0 and 1 and
        // gives 0. Rounding up to 0x400 correctly yields the smallest normal.
        if (rest > halfway || (rest == halfway && (half & 1))) ++half;
        return sign | static_cast<uint16_t>(half);
    }
    uint32_t half = (static_cast<uint32_t>(e) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1FFF;
    // 65520 first gives 0x7BFF with a rest of exactly 0x1000; the odd value rounds up to 0x7C00,
    // infinity.
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) ++half;  // may carry into infinity, as it should
    return sign | static_cast<uint16_t>(half);
}

void convertWinogradWeights(uint32_t out, uint32_t in, const uint16_t* sourceKernels, const uint16_t* sourceBiases,
                            float* kernelItem, float* biasItem) {
    namespace alloc = qzx::allocator;
    halfToFloat(sourceBiases, out, biasItem);
    const auto& G = winogradMatrixG();
    alloc::Block* scratch = alloc::allocate(out * in * 64 * sizeof(float));
    alloc::beginRun();
    auto* transformed = reinterpret_cast<float*>(scratch->data);
    for (uint32_t o = 0; o < out; ++o) {
        for (uint32_t i = 0; i < in; ++i) {
            float g[3][3];
            // The source runs by kernel row, column, input and output, with the output channel
            // varying fastest.
            for (uint32_t ky = 0; ky < 3; ++ky)
                for (uint32_t kx = 0; kx < 3; ++kx) g[ky][kx] = halfToFloat(sourceKernels[((3 * ky + kx) * in + i) * out + o]);
            float t[8][3];
            for (int r = 0; r < 8; ++r)
                for (int x = 0; x < 3; ++x)
                    t[r][x] = std::fmaf(G[r][2], g[2][x], std::fmaf(G[r][1], g[1][x], G[r][0] * g[0][x]));
            // The second half of G * g * transpose(G). The order of the fused operations fixes the
            // rounding, so changing it can alter the last bits.
            float* u = transformed + (static_cast<size_t>(o) * in + i) * 64;
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c)
                    u[8 * r + c] = std::fmaf(t[r][2], G[c][2], std::fmaf(t[r][1], G[c][1], t[r][0] * G[c][0]));
        }
    }
    const uint32_t groups = (out + 3) / 4;
    for (uint32_t grp = 0; grp < groups; ++grp) {
        // For 6 outputs the second group has 2 present. Its other two lanes are not written, yet
        // kernelItem needs room for them: groups * 16 * in * 16 floats.
        const uint32_t present = out - 4 * grp < 4 ? out - 4 * grp : 4;
        for (uint32_t q = 0; q < 16; ++q)
            for (uint32_t i = 0; i < in; ++i)
                for (uint32_t k = 0; k < present; ++k)
                    std::memcpy(kernelItem + (((static_cast<size_t>(grp) * 16 + q) * in + i) * 4 + k) * 4,
                                transformed + ((static_cast<size_t>(4 * grp + k)) * in + i) * 64 + 4 * q, 4 * sizeof(float));
    }
    alloc::endRun();
    alloc::deallocate(scratch);
}

}  // namespace ocr
