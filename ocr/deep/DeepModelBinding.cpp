/*
 * Loads network weight files into memory areas shared by the whole process and counts their users.
 * The first bind maps the file, validates it, maps a writable area, fills it following the
 * network's layout, drops the file and write-protects the area; later binds only raise the count.
 * A non-zero areaBytes is what marks a network as bound, so it is set once the area exists and
 * cleared when the area goes. Validation has to come before filling, which reads the file without
 * bounds checks of its own.
 */
#include "ocr/deep/DeepModelBinding.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/runtime/Allocator.h"
#include "core/runtime/Log.h"
#include "core/runtime/MemoryMapper.h"
#include "ocr/deep/DeepModelLayout.h"
#include "ocr/deep/ModelRecords.h"
#include "ocr/deep/WeightConversion.h"

namespace ocr {

namespace {

constexpr uint64_t kProtectionPage = 0x4000;  // the write protection works in 16 KiB pages

DeepModelBinding gBindings[kDeepModelCount];
// Relaxed ordering is enough, as this is a plain total and no other data is published through it.
std::atomic<uint64_t> gMappedBytes{0};

void logLoadingFailed() { qzx::log(qzx::kLogError, "func", "line", 278, "Model file loading failed!"); }

uint32_t readU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Copies the record out because only half-precision blocks have their offset checked for
// alignment; other blocks may start at any byte. T must be trivially copyable.
template <typename T>
T readRecord(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Must name each kind that fillArea reads through its uint16_t pointer. A kind missing here would
// pass validation at an odd offset and then be read misaligned.
bool isHalfBlock(ModelBlockKind kind) {
    return kind == ModelBlockKind::Convolution || kind == ModelBlockKind::FirstConvolution ||
           kind == ModelBlockKind::Head || kind == ModelBlockKind::FullyConnected;
}

// Channels of the feature map that region pooling reads: the input of the region-proposal heads.
uint32_t pooledChannels(const DeepModelLayout& layout) {
    for (const ModelItem& item : layout.items)
        if (item.block.kind == ModelBlockKind::Head) return item.block.in;
    return 0;
}

uint32_t firstDenseInput(const DeepModelLayout& layout) {
    for (const ModelItem& item : layout.items)
        if (item.block.kind == ModelBlockKind::FullyConnected) return item.block.in;
    return 0;
}

// Checks values inside a block's record and returns a static text, or null when nothing is wrong.
// The caller must already have checked that the block lies inside the file.
const char* recordDefect(DeepModelId id, const DeepModelLayout& layout, const ModelItem& item, const uint8_t* block) {
    switch (item.block.kind) {
        case ModelBlockKind::Pooling: {
            const auto r = readRecord<PoolingLayerRecord>(block);
            if (r.stride != 2) return "pooling stride is not 2";
            if (r.kernel < 2) return "pooling kernel below 2";
            return nullptr;
        }
        case ModelBlockKind::RegionProposal: {
            const auto r = readRecord<RegionProposalParams>(block);
            if (r.anchorCount > RegionProposalParams::kMaxAnchors) return "more than 32 anchors";
            if (r.strideShift > 7) return "stride shift above 7";
            // The negated range test also refuses NaN, which fails both comparisons.
            if (!(r.nmsThreshold > 0.0f && r.nmsThreshold <= 1.0f)) return "suppression threshold outside (0, 1]";
            return nullptr;
        }
        case ModelBlockKind::RoiPooling: {
            const auto r = readRecord<RoiPoolingRecord>(block);
            // Pooling hands rows x cols x channels values to the first dense layer: a 4 x 4 grid
            // over 128 channels needs an input of exactly 2048.
            if (uint32_t{r.rows} * r.cols * pooledChannels(layout) != firstDenseInput(layout))
                return "region pooling grid does not match the first dense layer";
            if (id == DeepModelId::Mrz && (r.rows < 2 || r.cols < 2)) return "bilinear grid side below 2";
            return nullptr;
        }
        case ModelBlockKind::DetectorOutput:
            if (readRecord<DocumentDetectorOutputParams>(block).scanStep == 0) return "scan step 0";
            return nullptr;
        default: return nullptr;
    }
}

// Converts or copies every block into the area.
void fillArea(const DeepModelLayout& layout, const uint8_t* file, uint8_t* area) {
    // The layout decides where each item goes in the area, while the file's own offset table
    // decides where it is read, so blocks may lie in any order in the file.
    for (const ModelItem& item : layout.items) {
        const ModelBlock& b = item.block;
        const uint8_t* src = file + readU32(file + 4u * b.index);
        const auto* halves = reinterpret_cast<const uint16_t*>(src);  // even offset, checked
        uint8_t* dst = area + item.offset;
        switch (b.kind) {
            case ModelBlockKind::Convolution:
                // The bias offset is in bytes, hence the division by 2 to step a pointer to 16-bit
                // halves.
                convertWinogradWeights(b.out, b.in, halves, halves + convolutionBiasOffset(b.in, b.out) / 2,
                                       reinterpret_cast<float*>(dst),
                                       reinterpret_cast<float*>(area + item.secondOffset));
                break;
            case ModelBlockKind::FirstConvolution:
                halfToFloat(halves, kFirstConvolutionWeights, reinterpret_cast<float*>(dst));
                halfToFloat(halves + kFirstConvolutionBiasOffset / 2, b.out,
                            reinterpret_cast<float*>(area + item.secondOffset));
                break;
            case ModelBlockKind::Head:
            case ModelBlockKind::FullyConnected: {
                // Biases follow the weights without a gap: with 4 inputs and 3 outputs, halves 0
                // to 11 are weights and 12 to 14 biases.
                const uint32_t weights = uint32_t{b.in} * b.out;
                halfToFloat(halves, weights, reinterpret_cast<float*>(dst));
                halfToFloat(halves + weights, b.out, reinterpret_cast<float*>(area + item.secondOffset));
                break;
            }
            case ModelBlockKind::Decoder: {
                // The file holds two 4-byte thresholds and then one 2-byte character code per
                // class. The first scored class is not in the file, so the record is rebuilt field
                // by field instead of copied whole.
                CharDecoderParams params;
                std::memcpy(&params.nmsThreshold, src, 4);
                std::memcpy(&params.scoreThreshold, src + 4, 4);
                params.firstScoredClass = 1;  // class 0 is the background of every OCR network
                std::memcpy(dst, &params, sizeof params);
                std::memcpy(area + item.secondOffset, src + 8, b.out * 2u);
                break;
            }
            case ModelBlockKind::DetectorOutput:
                std::memcpy(dst + 4, src, item.fileBytes);  // the first 4 bytes of the item stay as they are
                break;
            default: std::memcpy(dst, src, item.fileBytes); break;
        }
    }
}

}  // namespace

DeepModelBinding& deepModelBinding(DeepModelId id) {
    // The unsigned conversion turns a negative id into a large one, so a single comparison catches
    // both ends; an id out of range yields record 0.
    const unsigned index = static_cast<unsigned>(id);
    return gBindings[index < kDeepModelCount ? index : 0];
}

uint64_t mappedModelBytes() { return gMappedBytes.load(std::memory_order_relaxed); }

const char* modelFileDefect(DeepModelId id, const uint8_t* data, size_t size) {
    const DeepModelLayout& layout = deepModelLayout(id);
    // This one check covers the table reads below, so a layout's block indices must stay under
    // tableEntries. The product is 64-bit so that it cannot wrap.
    if (size < uint64_t{layout.tableEntries} * 4) return "offset table cut short";
    for (const ModelItem& item : layout.items) {
        const uint32_t offset = readU32(data + 4u * item.block.index);
        // Testing the offset first keeps size - offset from wrapping. In a file of 1000 bytes, a
        // block of 200 at offset 900 is refused because only 100 remain.
        if (offset > size || item.fileBytes > size - offset) return "block outside the file";
        if (isHalfBlock(item.block.kind) && (offset & 1)) return "half-precision block at an odd offset";
        if (const char* defect = recordDefect(id, layout, item, data + offset)) return defect;
    }
    return nullptr;
}

void unmapModelFile(ModelFileMapping& mapping) {
    if (mapping.start) qzx::memoryMapper().unmap(const_cast<uint8_t*>(mapping.start), mapping.end - mapping.start);
    // Clearing the mapping makes a second call harmless.
    mapping = {};
}

// Writes to the binding record only after the last step that can fail, so an error leaves it as it
// was. The use count is left to the caller.
ModelFileMapping mapModelFile(DeepModelId id, DeepModelBinding& binding, const char* directory, size_t directoryLength,
                              const char* name, size_t nameLength, uint32_t areaBytes) {
    char path[kModelPathCapacity];
    const size_t extensionLength = sizeof(kModelFileExtension) - 1;
    const size_t separator = directoryLength ? 1 : 0;
    // Counts the separator and the terminating zero: a directory of 10, a name of 7 and an
    // extension of 6 characters need 10 + 1 + 7 + 6 + 1 = 25 bytes.
    if (directoryLength + separator + nameLength + extensionLength + 1 > sizeof path) {
        qzx::log(qzx::kLogDebug, "func", "line", __LINE__, "model path longer than %zu bytes", sizeof path - 1);
        logLoadingFailed();
        return {};
    }
    char* p = path;
    if (directoryLength) {
        std::memcpy(p, directory, directoryLength);
        p += directoryLength;
        *p++ = '/';
    }
    std::memcpy(p, name, nameLength);
    p += nameLength;
    // The extra byte copies the extension's terminating zero, which ends the path.
    std::memcpy(p, kModelFileExtension, extensionLength + 1);

    ModelFileMapping mapping;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        int error = 0;
        // An empty file is not mapped and ends in the common failure branch below, like one that
        // cannot be opened.
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            if (void* m = qzx::memoryMapper().mapFile(fd, static_cast<size_t>(st.st_size), error)) {
                mapping.start = static_cast<const uint8_t*>(m);
                mapping.end = mapping.start + st.st_size;
            }
        }
        ::close(fd);
    }
    if (!mapping.start) {
        logLoadingFailed();
        return {};
    }
    const size_t size = mapping.end - mapping.start;
    if (const char* defect = modelFileDefect(id, mapping.start, size)) {
        qzx::log(qzx::kLogDebug, "func", "line", __LINE__, "%s: %s", path, defect);
        unmapModelFile(mapping);
        logLoadingFailed();
        return {};
    }
    qzx::allocator::reserve(static_cast<uint32_t>(size + areaBytes));  // advice only; the arena grows on demand

    int error = 0;
    void* area = qzx::memoryMapper().map(nullptr, areaBytes, qzx::MemoryAccess::ReadWrite, error);
    if (!area) {
        unmapModelFile(mapping);
        logLoadingFailed();
        return {};
    }
    binding.area = static_cast<uint8_t*>(area);
    binding.areaBytes = areaBytes;
    return mapping;
}

bool bindDeepModel(DeepModelId id, const char* directory, size_t directoryLength) {
    DeepModelBinding& binding = deepModelBinding(id);
    // Counted before loading, so each failure path has to take this use back.
    ++binding.useCount;
    // Once the network is bound, the directory argument is ignored and the existing area is
    // shared.
    if (binding.areaBytes != 0) return true;
    const DeepModelInfo& info = deepModelInfo(id);
    ModelFileMapping mapping =
        mapModelFile(id, binding, directory, directoryLength, info.fileName, std::strlen(info.fileName), info.areaBytes);
    if (!mapping.start) {
        --binding.useCount;
        return false;
    }
    fillArea(deepModelLayout(id), mapping.start, binding.area);
    unmapModelFile(mapping);

    // Read-only from the area's own start: for the OCR networks up to the last
    // whole 16 KiB page (the decoder's thresholds lie behind it and stay
    // writable), for the detector as a whole.
    const uint64_t protectedBytes =
        id == DeepModelId::DocumentDetector ? binding.areaBytes : binding.areaBytes / kProtectionPage * kProtectionPage;
    int error = 0;
    // An OCR area of 0x9000 bytes is protected up to 0x8000, leaving the last 0x1000 writable. One
    // smaller than a 16 KiB page gives 0, and the call is skipped.
    if (protectedBytes && !qzx::memoryMapper().protect(binding.area, protectedBytes, qzx::MemoryAccess::ReadOnly, error)) {
        qzx::memoryMapper().unmap(binding.area, binding.areaBytes);
        // Clearing the whole record also resets the use count, which is correct because an unbound
        // network has no use other than the one just counted.
        binding = {};
        logLoadingFailed();
        return false;
    }
    // Added only once binding has fully succeeded, so the failure paths above have nothing to
    // subtract.
    gMappedBytes.fetch_add(binding.areaBytes, std::memory_order_relaxed);
    return true;
}

void unbindDeepModel(DeepModelId id) {
    DeepModelBinding& binding = deepModelBinding(id);
    if (binding.areaBytes == 0 || binding.useCount == 0) return;
    if (--binding.useCount != 0) return;
    // areaBytes was set from a 32-bit value, so the mask leaves it unchanged.
    qzx::memoryMapper().unmap(binding.area, binding.areaBytes & 0xFFFFFFFFu);
    // Has to run before areaBytes is cleared, or the total would keep counting this network.
    gMappedBytes.fetch_sub(binding.areaBytes, std::memory_order_relaxed);
    binding.areaBytes = 0;
    binding.area = nullptr;
}

bool isDeepModelBound(DeepModelId id) { return deepModelBinding(id).areaBytes != 0; }

// Each binder fixes the network id; the matching release is unbindDeepModel with the same id, once
// per successful bind.
bool bindGeneralOcrModel(const char* d, size_t n) { return bindDeepModel(DeepModelId::General, d, n); }
bool bindIdDocumentOcrModel(const char* d, size_t n) { return bindDeepModel(DeepModelId::IdDocument, d, n); }
bool bindPaymentCardOcrModel(const char* d, size_t n) { return bindDeepModel(DeepModelId::PaymentCard, d, n); }
bool bindMrzOcrModel(const char* d, size_t n) { return bindDeepModel(DeepModelId::Mrz, d, n); }
bool bindDocumentDetectorModel(const char* d, size_t n) { return bindDeepModel(DeepModelId::DocumentDetector, d, n); }

}  // namespace ocr
