#include "parsing/GroupDeepNetworks.h"

#include <array>
#include <atomic>

namespace qzx {

namespace {

std::array<std::atomic<const ocr::DeepOcrNetwork*>, ocr::kDeepOcrModelCount>& standIns() {
    static std::array<std::atomic<const ocr::DeepOcrNetwork*>, ocr::kDeepOcrModelCount> table{};
    return table;
}

}  // namespace

const ocr::DeepOcrNetwork& groupDeepOcrNetwork(ocr::DeepOcrModel model) {
    const unsigned index = static_cast<unsigned>(model);
    if (index < ocr::kDeepOcrModelCount) {
        if (const ocr::DeepOcrNetwork* standIn = standIns()[index].load(std::memory_order_acquire)) return *standIn;
    }
    return ocr::deepOcrNetwork(model);
}

void installGroupDeepOcrNetwork(ocr::DeepOcrModel model, const ocr::DeepOcrNetwork* network) {
    const unsigned index = static_cast<unsigned>(model);
    // The release store pairs with the acquire load, so a thread that sees the pointer also sees
    // the network's earlier setup.
    if (index < ocr::kDeepOcrModelCount) standIns()[index].store(network, std::memory_order_release);
}

}  // namespace qzx
