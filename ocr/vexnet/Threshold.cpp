/*
 * Gives forwardEach the rule for one float; NaN fails the comparison, so it becomes the value.
 */
#include "ocr/vexnet/Threshold.h"

namespace vexnet {

Status Threshold::forward(const Tensor& input, std::unique_ptr<Tensor>& output) const {
    const float threshold = threshold_;
    const float value = value_;
    return forwardEach(input, output, [=](float x) { return x > threshold ? x : value; });
}

}  // namespace vexnet
