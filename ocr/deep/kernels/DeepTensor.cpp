/*
 * Creates and releases tensors whose floats live in arena blocks, checking sizes in 64 bits before
 * they are narrowed to the allocator's 32.
 */
#include "ocr/deep/kernels/DeepTensor.h"

#include "core/runtime/Log.h"

namespace ocr {

namespace alloc = qzx::allocator;

bool fitsArena(uint64_t bytes) {
    if (bytes <= alloc::kMaxArenaBytes) return true;
    qzx::log(qzx::kLogError, "func", "line", __LINE__, "A tensor of %llu bytes does not fit the arena",
             static_cast<unsigned long long>(bytes));
    return false;
}

DeepTensor allocateTensor(uint32_t height, uint32_t width, uint32_t channels) {
    if (!fitsArena(uint64_t{height} * width * channels * sizeof(float))) return DeepTensor{};
    DeepTensor t;
    t.batch = 1;
    t.height = height;
    t.width = width;
    t.channels = channels;
    t.block = alloc::allocate(static_cast<uint32_t>(t.elements() * sizeof(float)));
    // A cleared keep flag lets consumeTensor free the block; set it to make a tensor outlive its
    // consumers.
    t.block->keep = 0;
    t.refresh();
    return t;
}

void consumeTensor(DeepTensor& tensor) {
    if (tensor.block == &alloc::nullBlock) {
        // The empty block is shared, so only the record is reset.
        tensor = DeepTensor{};
        return;
    }
    if (tensor.block->keep) return;
    alloc::deallocate(tensor.block);
    tensor = DeepTensor{};
}

}  // namespace ocr
