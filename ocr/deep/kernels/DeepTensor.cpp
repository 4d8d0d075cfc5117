#include "ocr/deep/kernels/DeepTensor.h"

namespace ocr {

namespace alloc = qzx::allocator;

DeepTensor allocateTensor(uint32_t height, uint32_t width, uint32_t channels) {
    DeepTensor t;
    t.batch = 1;
    t.height = height;
    t.width = width;
    t.channels = channels;
    t.block = alloc::allocate(static_cast<uint32_t>(t.elements() * sizeof(float)));
    t.block->keep = 0;
    t.refresh();
    return t;
}

void consumeTensor(DeepTensor& tensor) {
    if (tensor.block == &alloc::nullBlock) {
        tensor = DeepTensor{};
        return;
    }
    if (tensor.block->keep) return;
    alloc::deallocate(tensor.block);
    tensor = DeepTensor{};
}

}  // namespace ocr
