/*
 * Supplies repeatable inputs and expected results for the layer and network tests. The random
 * helpers fill tensors from a seed, and the two loop functions compute what a linear or
 * convolution layer should give for the same weights. Tensors are indexed innermost size first
 * throughout.
 */
#pragma once
// Plain nested-loop forms of the layers and seeded random tensors, written
// independently of the library's code, for the tests to compare against.

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "ocr/vexnet/Tensor.h"

namespace vexnet::reference {

// The same sizes and seed give the same values again within one build, so tests can recreate an
// input instead of copying it. The distribution's exact values may differ between standard
// libraries.
inline std::unique_ptr<Tensor> randomTensor(std::vector<std::uint32_t> sizes, std::uint32_t seed) {
    std::unique_ptr<Tensor> t = Tensor::create(std::move(sizes));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (float& v : t->values()) v = dist(rng);
    return t;
}

inline void randomize(Tensor& t, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (float& v : t.values()) v = dist(rng);
}

// out[j] = bias[j] + sum_i in[i] * weight[j + i * out], accumulated in order with fused multiply-adds.
inline std::vector<float> linear(const std::vector<float>& in, const float* weight, const float* bias,
                                 std::size_t outputSize) {
    std::vector<float> out(outputSize);
    for (std::size_t j = 0; j < outputSize; ++j) {
        // With no inputs this stays 0 and the output is the bias alone.
        float acc = 0.0f;
        for (std::size_t i = 0; i < in.size(); ++i) acc = std::fma(in[i], weight[j + i * outputSize], acc);
        out[j] = bias[j] + acc;
    }
    return out;
}

// Stride-1 zero-padded convolution over an (inW, inH, planes) input; weight (kW, kH, planes, nOut).
inline std::vector<float> convolution(const Tensor& in, const Tensor& weight, const Tensor& bias, int padW, int padH) {
    const int inW = static_cast<int>(in.size(0));
    const int inH = static_cast<int>(in.size(1));
    const int planes = static_cast<int>(in.size(2));
    const int kW = static_cast<int>(weight.size(0));
    const int kH = static_cast<int>(weight.size(1));
    const int nOut = static_cast<int>(weight.size(3));
    // The kernel must fit the padded input: a negative size would become a huge one in the cast
    // below.
    const int outW = inW - kW + 2 * padW + 1;
    const int outH = inH - kH + 2 * padH + 1;
    std::vector<float> out(static_cast<std::size_t>(outW) * outH * nOut);
    for (int o = 0; o < nOut; ++o) {
        for (int y = 0; y < outH; ++y) {
            for (int x = 0; x < outW; ++x) {
                // Summing in double keeps the reference's own rounding far below the tests'
                // tolerance.
                double acc = bias.data()[o];
                for (int c = 0; c < planes; ++c) {
                    for (int kh = 0; kh < kH; ++kh) {
                        for (int kw = 0; kw < kW; ++kw) {
                            const int ix = x - padW + kw;
                            const int iy = y - padH + kh;
                            // Positions in the padding count as zero, so skipping them leaves the
                            // sum right.
                            if (ix < 0 || iy < 0 || ix >= inW || iy >= inH) continue;
                            acc += double{in.data()[ix + inW * (iy + inH * c)]} *
                                   weight.data()[kw + kW * (kh + kH * (c + planes * o))];
                        }
                    }
                }
                out[x + outW * (y + outH * o)] = static_cast<float>(acc);
            }
        }
    }
    return out;
}

}  // namespace vexnet::reference
