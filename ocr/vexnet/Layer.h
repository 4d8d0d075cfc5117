#pragma once
// Base of every layer of the network runtime. A layer reads one tensor and
// creates a new one; it keeps no state between calls, so several threads may
// run the same layer at once on different inputs.

#include <cstdint>
#include <cstddef>
#include <memory>
#include <vector>

#include "ocr/vexnet/Status.h"
#include "ocr/vexnet/Tensor.h"

namespace vexnet {

class Layer {
public:
    Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    virtual ~Layer() = default;

    virtual std::int32_t typeCode() const = 0;
    virtual const char* name() const = 0;
    /// Computes the output for `input`, which stays unchanged and with the
    /// caller. On success `output` holds the new tensor; on failure it is
    /// null and the status carries the layer's message.
    virtual Status forward(const Tensor& input, std::unique_ptr<Tensor>& output) const = 0;

protected:
    /// An output of the input's sizes whose every value is f(input value).
    template <class F>
    static Status forwardEach(const Tensor& input, std::unique_ptr<Tensor>& output, F f) {
        output = Tensor::create(std::vector<std::uint32_t>(input.sizes().begin(), input.sizes().end()));
        if (!output) return Status::failure(Tensor::kTooLargeMessage);
        const float* in = input.data();
        float* out = output->data();
        for (std::size_t i = 0, n = input.count(); i < n; ++i) out[i] = f(in[i]);
        return {};
    }
};

}  // namespace vexnet
