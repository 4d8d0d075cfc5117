#include "ocr/vexnet/Sequential.h"

namespace vexnet {

Status Sequential::forward(const Tensor& input, std::unique_ptr<Tensor>& output) const {
    return runFrom(input, nullptr, output);
}

Status Sequential::run(std::unique_ptr<Tensor> input, std::unique_ptr<Tensor>& output) const {
    if (!input) {
        output.reset();
        return Status::failure(kNoInputMessage);
    }
    const Tensor& first = *input;
    return runFrom(first, std::move(input), output);
}

Status Sequential::runFrom(const Tensor& input, std::unique_ptr<Tensor> ownedInput,
                           std::unique_ptr<Tensor>& output) const {
    output.reset();
    if (layers_.empty()) return Status::failure(kEmptyMessage);
    // `current` owns the tensor the next layer reads, once that is not the caller's input.
    std::unique_ptr<Tensor> current = std::move(ownedInput);
    const Tensor* in = &input;
    for (const std::unique_ptr<Layer>& layer : layers_) {
        std::unique_ptr<Tensor> next;
        const Status status = layer->forward(*in, next);
        if (!status.ok()) return status;
        current = std::move(next);  // releases what this layer read, unless it was the caller's
        in = current.get();
    }
    output = std::move(current);
    return {};
}

}  // namespace vexnet
