#pragma once
// Fully connected layer: output[j] = bias[j] + sum over i of
// weight[j + i * outputSize] * input[i], for a one-dimensional input of
// inputSize values. The weight tensor has sizes (outputSize, inputSize).

#include <cstdint>
#include <memory>

#include "ocr/vexnet/Layer.h"

namespace vexnet {

class Linear final : public Layer {
public:
    static constexpr const char* kSizeMismatchMessage = "Linear::init() - ERROR: input size mismatch!";

    /// A layer with zero weights and bias; null when the weight tensor would
    /// be too large.
    static std::unique_ptr<Linear> create(std::uint32_t inputSize, std::uint32_t outputSize);

    std::int32_t typeCode() const override { return 5; }
    const char* name() const override { return "Linear"; }
    /// Fails with kSizeMismatchMessage unless the input has one dimension of inputSize values.
    Status forward(const Tensor& input, std::unique_ptr<Tensor>& output) const override;

    std::uint32_t inputSize() const { return inputSize_; }
    std::uint32_t outputSize() const { return outputSize_; }
    Tensor& weight() { return *weight_; }
    const Tensor& weight() const { return *weight_; }
    Tensor& bias() { return *bias_; }
    const Tensor& bias() const { return *bias_; }

private:
    Linear(std::uint32_t inputSize, std::uint32_t outputSize, std::unique_ptr<Tensor> weight,
           std::unique_ptr<Tensor> bias);

    std::uint32_t inputSize_;
    std::uint32_t outputSize_;
    std::unique_ptr<Tensor> weight_;
    std::unique_ptr<Tensor> bias_;
};

}  // namespace vexnet
