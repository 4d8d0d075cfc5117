#pragma once
// Binding a network's model file to its weight area: the file is mapped,
// checked, converted block by block into a fresh area of floats and records,
// the area is made read-only and the file mapping dropped. Bindings are
// counted per network; the last release unmaps the area.

#include <cstddef>
#include <cstdint>

#include "ocr/deep/DeepOcrModel.h"

namespace ocr {

/// One per network, process-wide; all zero while unbound.
struct DeepModelBinding {
    /// Bytes of the bound weight area; 0 while unbound.
    uint64_t areaBytes = 0;
    /// Start of the weight area (page-aligned).
    uint8_t* area = nullptr;
    /// Loads not yet released.
    uint32_t useCount = 0;
};

/// The binding record of a network.
DeepModelBinding& deepModelBinding(DeepModelId id);

/// Sum of the weight-area bytes of every bound network.
uint64_t mappedModelBytes();

/// Capacity of the path buffer, terminating zero included; a longer path is refused.
inline constexpr size_t kModelPathCapacity = 2048;

/// A mapped model file; both null when mapping failed.
struct ModelFileMapping {
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
};

/// Opens "<directory>/<name>.strop" (the bare name when the directory is
/// empty), maps it read-only, checks its offset table, block sizes and
/// records against the network's layout, reserves arena room for the file
/// and the area, and sets up a fresh read-write area of `areaBytes` in the
/// binding record. On any failure logs "Model file loading failed!", leaves
/// the record unbound and returns the empty mapping. The caller unmaps the
/// file (unmapModelFile).
ModelFileMapping mapModelFile(DeepModelId id, DeepModelBinding& binding, const char* directory, size_t directoryLength,
                              const char* name, size_t nameLength, uint32_t areaBytes);
void unmapModelFile(ModelFileMapping& mapping);

/// Counts one use and binds the network unless it already is. False (use
/// count unchanged, nothing mapped) when the file is missing, unreadable or
/// malformed.
bool bindDeepModel(DeepModelId id, const char* directory, size_t directoryLength);
/// Drops one use of a bound network; the last unmaps its area. Does nothing
/// for an unbound network.
void unbindDeepModel(DeepModelId id);
bool isDeepModelBound(DeepModelId id);

/// The binders of the five networks.
bool bindGeneralOcrModel(const char* directory, size_t directoryLength);
bool bindIdDocumentOcrModel(const char* directory, size_t directoryLength);
bool bindPaymentCardOcrModel(const char* directory, size_t directoryLength);
bool bindMrzOcrModel(const char* directory, size_t directoryLength);
bool bindDocumentDetectorModel(const char* directory, size_t directoryLength);

/// Reason a model file's bytes cannot be bound to the network, or null when
/// they can: the offset table and every block inside the file, half-precision
/// blocks at even offsets, pooling with stride 2 and a kernel of at least 2,
/// at most 32 anchors, a stride shift of at most 7, a suppression threshold
/// in (0, 1], a region pooling grid that feeds the first fully connected
/// layer exactly (bilinear grids more than 1 on each side), a scan step above 0.
const char* modelFileDefect(DeepModelId id, const uint8_t* data, size_t size);

}  // namespace ocr
