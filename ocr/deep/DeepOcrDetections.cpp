#include "ocr/deep/DeepOcrDetections.h"

namespace ocr {

namespace alloc = qzx::allocator;

DeepOcrDetections& releaseTensorList(DeepOcrDetections& detections) {
    if (detections.cells != &alloc::nullBlock) {
        // The handles are read through the data address, so the arena must not move meanwhile.
        alloc::beginRun();
        auto** cells = reinterpret_cast<alloc::Block**>(detections.cells->data);
        const uint32_t count = detections.cells->size / sizeof(alloc::Block*);
        for (uint32_t i = 0; i < count; ++i)
            if (cells[i] && cells[i] != &alloc::nullBlock) alloc::deallocate(cells[i]);
        alloc::endRun();
        alloc::deallocate(detections.cells);
    }
    if (detections.boxes != &alloc::nullBlock) alloc::deallocate(detections.boxes);
    if (detections.scores != &alloc::nullBlock) alloc::deallocate(detections.scores);
    detections.groupCount = 0;
    return detections;
}

}  // namespace ocr
