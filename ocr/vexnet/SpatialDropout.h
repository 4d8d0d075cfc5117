#pragma once
// The inference form of plane dropout: every value scaled by 1 - p.

#include "ocr/vexnet/Layer.h"

namespace vexnet {

class SpatialDropout final : public Layer {
public:
    explicit SpatialDropout(float p) : p_(p) {}

    std::int32_t typeCode() const override { return 21; }
    const char* name() const override { return "SpatialDropout"; }
    Status forward(const Tensor& input, std::unique_ptr<Tensor>& output) const override;

    float p() const { return p_; }

private:
    float p_;
};

}  // namespace vexnet
