#pragma once
// The network container: layers run one after the other, each reading the
// previous one's output. Intermediate tensors are released as soon as the
// next layer has read them. A Sequential may itself be a layer of another.

#include <cstdint>
#include <memory>
#include <vector>

#include "ocr/vexnet/Layer.h"

namespace vexnet {

class Sequential final : public Layer {
public:
    static constexpr const char* kEmptyMessage = "Sequential::forwardProp() - ERROR: Network is empty!";
    static constexpr const char* kNoInputMessage = "Sequential::forwardProp() - ERROR: No input tensor!";

    std::int32_t typeCode() const override { return 1; }
    const char* name() const override { return "Sequential"; }

    /// Runs the layers in order on `input`, which stays with the caller
    /// (this is how a nested network runs: the outer one keeps and releases
    /// the tensor it hands in). Fails with kEmptyMessage when there are no
    /// layers, or with the first failing layer's message.
    Status forward(const Tensor& input, std::unique_ptr<Tensor>& output) const override;
    /// The same, taking over the input: it is released once the first layer
    /// has read it, so that only the final output survives the run. A null
    /// input fails with kNoInputMessage.
    Status run(std::unique_ptr<Tensor> input, std::unique_ptr<Tensor>& output) const;

    /// 1 or 0 as the stream header gave it, -1 for any other header value.
    std::int32_t kind() const { return kind_; }
    /// Sets the kind from a header value: 0 and 1 are kept, any other value gives -1.
    void setKind(std::int32_t header) { kind_ = header == 0 || header == 1 ? header : -1; }

    /// The character codes of the output values, in order.
    const std::vector<std::uint32_t>& labels() const { return labels_; }
    void setLabels(std::vector<std::uint32_t> labels) { labels_ = std::move(labels); }

    const std::vector<std::unique_ptr<Layer>>& layers() const { return layers_; }
    void add(std::unique_ptr<Layer> layer) { layers_.push_back(std::move(layer)); }

private:
    Status runFrom(const Tensor& input, std::unique_ptr<Tensor> ownedInput, std::unique_ptr<Tensor>& output) const;

    std::vector<std::unique_ptr<Layer>> layers_;
    std::int32_t kind_ = 0;
    std::vector<std::uint32_t> labels_;
};

}  // namespace vexnet
