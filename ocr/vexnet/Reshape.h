#pragma once
// Gives the values a new shape (sizes innermost first); their order stays.

#include <cstdint>
#include <vector>

#include "ocr/vexnet/Layer.h"

namespace vexnet {

class Reshape final : public Layer {
public:
    static constexpr const char* kBadSizeMessage = "Reshape::init() - Bad input size!";
    static constexpr const char* kZeroDimensionMessage = "ERROR - view() - zero dimension not allowed!";

    explicit Reshape(std::vector<std::uint32_t> shape) : shape_(std::move(shape)) {}

    std::int32_t typeCode() const override { return 6; }
    const char* name() const override { return "Reshape"; }
    /// Fails with kBadSizeMessage when the shape's value count (0 for an
    /// empty shape) differs from the input's, and with kZeroDimensionMessage
    /// for an empty shape otherwise.
    Status forward(const Tensor& input, std::unique_ptr<Tensor>& output) const override;

    const std::vector<std::uint32_t>& shape() const { return shape_; }

private:
    std::vector<std::uint32_t> shape_;
};

}  // namespace vexnet
