/*
 * Multiplies each value by one fixed factor; nothing is random and sizes stay.
 */
#include "ocr/vexnet/SpatialDropout.h"

namespace vexnet {

Status SpatialDropout::forward(const Tensor& input, std::unique_ptr<Tensor>& output) const {
    const float keep = 1.0f - p_;
    return forwardEach(input, output, [=](float x) { return x * keep; });
}

}  // namespace vexnet
