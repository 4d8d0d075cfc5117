// Network streams from untrusted bytes: reading, writing back (which must read
// again to the same stream), and running what was read on a few inputs while
// the convolutions' padding keeps the tensors small.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/Log.h"
#include "ocr/vexnet/Linear.h"
#include "ocr/vexnet/Sequential.h"
#include "ocr/vexnet/SpatialConvolution.h"
#include "ocr/vexnet/TorchStage.h"

namespace {

using namespace vexnet;

// Sum of the padding of every convolution; the first layer that takes input.
void survey(const Sequential& net, std::uint64_t& padding, const Layer*& first) {
    for (const auto& layer : net.layers()) {
        // Nested containers are descended into instead of being counted as layers, so `first` ends
        // as the first layer, in depth-first order, that is not itself a Sequential. The two
        // references carry the running results through the recursion.
        if (const auto* inner = dynamic_cast<const Sequential*>(layer.get())) {
            survey(*inner, padding, first);
            continue;
        }
        if (first == nullptr) first = layer.get();
        if (const auto* conv = dynamic_cast<const SpatialConvolution*>(layer.get())) {
            // One operand is widened to 64 bits before the addition; two large paddings read from
            // the stream could otherwise wrap to a small sum and slip under the limit.
            padding += std::uint64_t{conv->padW()} + conv->padH();
        }
    }
}

void runOn(const Sequential& net, std::vector<std::uint32_t> sizes) {
    const std::optional<std::size_t> count = Tensor::elementCount(sizes);
    // A linear layer's input size comes from the stream and can be huge, so the count is checked
    // before anything is allocated.
    if (!count || *count > 4096) return;
    std::unique_ptr<Tensor> input = Tensor::create(std::move(sizes));
    if (!input) std::abort();
    // The values cycle through -3 to 3, so layers see negative, zero and positive input.
    for (std::size_t i = 0; i < input->count(); ++i) input->data()[i] = static_cast<float>(i % 7) - 3.0f;
    std::unique_ptr<Tensor> out;
    const Status status = net.forward(*input, out);
    // Success and an output tensor must come together: an error that leaves a tensor, or a success
    // without one, aborts.
    if (status.ok() != (out != nullptr)) std::abort();
    if (!status.ok() && status.message()[0] == '\0') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    WordStream stream(data, size);
    const std::unique_ptr<Sequential> net = TorchStage::loadFromStream(stream);
    if (!net) {
        // A refused stream must leave the position at 0, so a caller can tell that nothing was
        // consumed.
        if (stream.position() != 0) std::abort();
        return 0;
    }
    if (stream.position() > size) std::abort();

    std::vector<std::uint8_t> written;
    if (!TorchStage::writeToStream(*net, written)) std::abort();
    WordStream again(written);
    const std::unique_ptr<Sequential> reread = TorchStage::loadFromStream(again);
    if (!reread || again.position() != written.size()) std::abort();
    std::vector<std::uint8_t> rewritten;
    // The second writing is compared with the first, not with the input, because the reader may
    // stop before the end of the input and leave bytes unread.
    if (!TorchStage::writeToStream(*reread, rewritten) || rewritten != written) std::abort();

    std::uint64_t padding = 0;
    const Layer* first = nullptr;
    survey(*net, padding, first);
    if (padding > 32) return 0;
    runOn(*net, {16});
    runOn(*net, {4, 4, 1});
    // Shapes taken from the first layer's own fields suit networks that neither fixed shape above
    // would fit.
    if (const auto* linear = dynamic_cast<const Linear*>(first)) runOn(*net, {linear->inputSize()});
    if (const auto* conv = dynamic_cast<const SpatialConvolution*>(first)) runOn(*net, {8, 8, conv->nInputPlane()});
    return 0;
}
