#pragma once
// The f32 tensor the network passes and kernels hand to each other, held in
// the scratch arena, and the rules the kernels share: a caller holds an
// arena run while it calls a kernel entry; an entry that allocates gives the
// run back, allocates, takes it again and only then reads data addresses; a
// consumed input is released unless its block's keep flag is set; workers
// never allocate. Work is split with the parallel loop (min(n, workers)
// contiguous jobs, the first n mod workers one item larger).

#include <cstddef>
#include <cstdint>

#include "core/runtime/Allocator.h"

namespace ocr {

/// Element (y, x, c) at (y * width + x) * channels + c. `data` is valid only
/// while the arena is pinned. The empty tensor has no data, all sizes 0 and
/// the shared empty block.
struct DeepTensor {
    float* data = nullptr;
    uint32_t batch = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t channels = 0;
    qzx::allocator::Block* block = &qzx::allocator::nullBlock;

    size_t elements() const { return size_t{batch} * height * width * channels; }
    /// Reads the data address from the block (after a pin was taken again).
    void refresh() { data = reinterpret_cast<float*>(block->data); }
};

/// A new tensor (1, height, width, channels) of uninitialised floats, with
/// its data address read right away (the caller keeps the arena pinned).
/// A tensor larger than the arena can ever hold is not allocated: the result
/// is the empty tensor (and a logged error).
DeepTensor allocateTensor(uint32_t height, uint32_t width, uint32_t channels);

/// True when an arena block of `bytes` can exist; logs an error otherwise.
/// Sizes that follow from an image's size are checked with it before they
/// are allocated, so that they never wrap around 32 bits.
bool fitsArena(uint64_t bytes);

/// Frees the tensor's block, unless it is the shared empty block or its keep
/// flag is set, and resets the record to the empty tensor. A kept tensor's
/// record is left as it is.
void consumeTensor(DeepTensor& tensor);

/// Gives the caller's arena pin back, runs `allocate` (which may move the
/// arena), and pins again; read data addresses only after this returns.
template <typename Allocate>
void allocateUnpinned(Allocate&& allocate) {
    qzx::allocator::endRun();
    allocate();
    qzx::allocator::beginRun();
}

}  // namespace ocr
