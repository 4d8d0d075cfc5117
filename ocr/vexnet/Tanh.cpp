/*
 * Applies std::tanh to each value through the shared element-wise helper.
 */
#include "ocr/vexnet/Tanh.h"

#include <cmath>

namespace vexnet {

Status Tanh::forward(const Tensor& input, std::unique_ptr<Tensor>& output) const {
    return forwardEach(input, output, [](float x) { return std::tanh(x); });
}

}  // namespace vexnet
