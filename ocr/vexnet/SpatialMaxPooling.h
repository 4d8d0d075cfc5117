#pragma once
// Largest value of each kW x kH block of every plane, blocks side by side
// (the step is the kernel size, no padding).

#include <array>
#include <cstdint>

#include "ocr/vexnet/Layer.h"

namespace vexnet {

class SpatialMaxPooling final : public Layer {
public:
    static constexpr const char* kDimensionMessage = "Input dimension must be 2D or 3D!";
    static constexpr const char* kNotMultipleMessage = "width or height is not a multiple of the poolsize!";

    /// `unused` are the four further words of the stream, kept so that the layer can be written back.
    SpatialMaxPooling(std::uint32_t kW, std::uint32_t kH, std::array<std::uint32_t, 4> unused = {})
        : kW_(kW), kH_(kH), unused_(unused) {}

    std::int32_t typeCode() const override { return 10; }
    const char* name() const override { return "SpatialMaxPooling"; }
    /// Input (inW, inH) or (inW, inH, planes); output (inW / kW, inH / kH[, planes]).
    /// Fails with kDimensionMessage for other inputs and with
    /// kNotMultipleMessage when kW does not divide inW or kH does not divide
    /// inH (a zero kernel size divides nothing).
    Status forward(const Tensor& input, std::unique_ptr<Tensor>& output) const override;

    std::uint32_t kW() const { return kW_; }
    std::uint32_t kH() const { return kH_; }
    const std::array<std::uint32_t, 4>& unused() const { return unused_; }

private:
    std::uint32_t kW_;
    std::uint32_t kH_;
    std::array<std::uint32_t, 4> unused_;
};

}  // namespace vexnet
