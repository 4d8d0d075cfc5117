/*
 * Creates a fully connected layer with zeroed parameters and applies it as one matrix-vector
 * product followed by the bias. The factory allocates both tensors before it calls the private
 * constructor, so a constructed layer has both. The forward pass reads them and writes only to the
 * new output.
 */
#include "ocr/vexnet/Linear.h"

#include <cblas.h>

#include "core/runtime/ParallelLoop.h"

namespace vexnet {

std::unique_ptr<Linear> Linear::create(std::uint32_t inputSize, std::uint32_t outputSize) {
    qzx::initializeRuntime();  // keeps the matrix library single-threaded
    std::unique_ptr<Tensor> weight = Tensor::create({outputSize, inputSize});
    std::unique_ptr<Tensor> bias = Tensor::create({outputSize});
    if (!weight || !bias) return nullptr;
    return std::unique_ptr<Linear>(new Linear(inputSize, outputSize, std::move(weight), std::move(bias)));
}

Linear::Linear(std::uint32_t inputSize, std::uint32_t outputSize, std::unique_ptr<Tensor> weight,
               std::unique_ptr<Tensor> bias)
    : inputSize_(inputSize), outputSize_(outputSize), weight_(std::move(weight)), bias_(std::move(bias)) {}

Status Linear::forward(const Tensor& input, std::unique_ptr<Tensor>& output) const {
    output.reset();
    if (input.ndims() != 1 || input.size(0) != inputSize_) return Status::failure(kSizeMismatchMessage);
    output = Tensor::create({outputSize_});
    if (!output) return Status::failure(Tensor::kTooLargeMessage);
    float* out = output->data();
    // BLAS wants a leading dimension of at least 1, so an empty product is skipped. With inputSize
    // 0 the output keeps the zeros it was created with and ends up equal to the bias.
    if (outputSize_ > 0 && inputSize_ > 0) {
        // The weight is the column-major outputSize x inputSize matrix (element (j, i) at j + i * outputSize).
        cblas_sgemv(CblasColMajor, CblasNoTrans, static_cast<int>(outputSize_), static_cast<int>(inputSize_), 1.0f,
                    weight_->data(), static_cast<int>(outputSize_), input.data(), 1, 0.0f, out, 1);
    }
    const float* bias = bias_->data();
    for (std::uint32_t j = 0; j < outputSize_; ++j) out[j] = bias[j] + out[j];
    return {};
}

}  // namespace vexnet
