// Network model files from untrusted bytes. The first byte picks the network
// (its value mod 5) and the form of the input: an even value / 5 takes the
// rest of the input as the whole file and binds it from disk (mapping, the
// offset table and block checks, refusal, unmapping); an odd one lays the
// rest over a valid file of that network held in memory, first over its
// offset table and then over its record blocks (everything but the weights),
// so that the checks of each record are reached with a table that still
// points inside the file, and checks that. (A valid file is megabytes, too
// large to write per input: each network binds its valid file once at start.)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/runtime/Log.h"
#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/DeepModelLayout.h"
#include "ocr/deep/DeepModelWriter.h"

namespace {

using namespace ocr;

std::string gDirectory;

struct ValidFile {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> pristine;
    std::vector<std::pair<uint32_t, uint32_t>> records;  // (offset, size) of the blocks that are not weights
};

ValidFile& validFile(DeepModelId id) {
    static ValidFile files[kDeepModelCount];
    ValidFile& f = files[static_cast<unsigned>(id)];
    if (f.bytes.empty()) {
        f.bytes = DeepModelWriter(id).bytes();
        f.pristine = f.bytes;
        for (const ModelItem& item : deepModelLayout(id).items) {
            switch (item.block.kind) {
                case ModelBlockKind::Convolution:
                case ModelBlockKind::FirstConvolution:
                case ModelBlockKind::Head:
                case ModelBlockKind::FullyConnected: continue;
                default: break;
            }
            uint32_t offset;
            std::memcpy(&offset, f.bytes.data() + 4 * item.block.index, 4);
            f.records.push_back({offset, item.fileBytes});
        }
    }
    return f;
}

bool writeFile(DeepModelId id, const uint8_t* data, size_t size) {
    const std::string path = gDirectory + "/" + deepModelInfo(id).fileName + ".strop";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

// Reads the bound area page by page, unbinds, and checks that nothing stays mapped.
void checkAndUnbind(DeepModelId id, bool bound) {
    const DeepModelBinding& binding = deepModelBinding(id);
    if (bound) {
        volatile uint8_t sink = 0;
        for (uint64_t i = 0; i < binding.areaBytes; i += 4096) sink = sink ^ binding.area[i];
        unbindDeepModel(id);
    }
    if (binding.areaBytes != 0 || binding.useCount != 0 || mappedModelBytes() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    // Memory-backed when the system has it; removed at exit.
    char shm[] = "/dev/shm/deep_model_fuzzer_XXXXXX";
    char tmp[] = "/tmp/deep_model_fuzzer_XXXXXX";
    const char* made = ::mkdtemp(shm);
    if (!made) made = ::mkdtemp(tmp);
    if (!made) std::abort();
    gDirectory = made;
    std::atexit([] { std::filesystem::remove_all(gDirectory); });
    for (unsigned i = 0; i < kDeepModelCount; ++i) {
        const auto id = static_cast<DeepModelId>(i);
        const ValidFile& valid = validFile(id);
        if (!writeFile(id, valid.bytes.data(), valid.bytes.size())) std::abort();
        if (!bindDeepModel(id, gDirectory.data(), gDirectory.size())) std::abort();
        checkAndUnbind(id, true);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto id = static_cast<DeepModelId>(data[0] % kDeepModelCount);
    const bool overlay = (data[0] / kDeepModelCount) & 1;
    const uint8_t* rest = data + 1;
    size_t left = size - 1;

    if (overlay) {
        ValidFile& valid = validFile(id);
        std::vector<std::pair<size_t, size_t>> touched;  // restored afterwards
        auto lay = [&](size_t offset, size_t bytes) {
            const size_t n = left < bytes ? left : bytes;
            std::memcpy(valid.bytes.data() + offset, rest, n);
            touched.push_back({offset, n});
            rest += n;
            left -= n;
        };
        lay(0, deepModelLayout(id).tableEntries * 4u);
        for (const auto& [offset, bytes] : valid.records) lay(offset, bytes);
        volatile const char* defect = modelFileDefect(id, valid.bytes.data(), valid.bytes.size());
        (void)defect;
        for (const auto& [offset, n] : touched)
            std::memcpy(valid.bytes.data() + offset, valid.pristine.data() + offset, n);
        return 0;
    }
    if (!writeFile(id, rest, left)) std::abort();
    const bool bound = bindDeepModel(id, gDirectory.data(), gDirectory.size());
    if (bound != (modelFileDefect(id, rest, left) == nullptr)) std::abort();
    checkAndUnbind(id, bound);
    return 0;
}
