#pragma once
// Keeps every value above the threshold and replaces the others by a fixed
// value. Networks read from a stream use threshold 1e-6 and value 0, a
// rectifier.

#include "ocr/vexnet/Layer.h"

namespace vexnet {

class Threshold final : public Layer {
public:
    static constexpr float kStreamThreshold = 1e-6f;
    static constexpr float kStreamValue = 0.0f;

    Threshold(float threshold, float value) : threshold_(threshold), value_(value) {}

    std::int32_t typeCode() const override { return 4; }
    const char* name() const override { return "Threshold"; }
    /// x stays when x > threshold (strictly), else becomes value.
    Status forward(const Tensor& input, std::unique_ptr<Tensor>& output) const override;

    float threshold() const { return threshold_; }
    float value() const { return value_; }

private:
    float threshold_;
    float value_;
};

}  // namespace vexnet
