#pragma once
// Hyperbolic tangent of every value.

#include "ocr/vexnet/Layer.h"

namespace vexnet {

class Tanh final : public Layer {
public:
    std::int32_t typeCode() const override { return 3; }
    const char* name() const override { return "Tanh"; }
    Status forward(const Tensor& input, std::unique_ptr<Tensor>& output) const override;
};

}  // namespace vexnet
