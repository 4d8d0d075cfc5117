#include "ocr/vexnet/Reshape.h"

#include <optional>

namespace vexnet {

Status Reshape::forward(const Tensor& input, std::unique_ptr<Tensor>& output) const {
    output.reset();
    // A shape whose count exceeds any tensor's cannot match the input.
    const std::optional<std::size_t> count = shape_.empty() ? std::optional<std::size_t>(0) : Tensor::elementCount(shape_);
    if (!count || *count != input.count()) return Status::failure(kBadSizeMessage);
    if (shape_.empty()) return Status::failure(kZeroDimensionMessage);
    output = Tensor::create(shape_);
    if (!output) return Status::failure(Tensor::kTooLargeMessage);
    output->setData(input.data());
    return {};
}

}  // namespace vexnet
