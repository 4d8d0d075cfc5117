// Resource archives from untrusted bytes: the blob check and inflation, the
// archive table, and every entry read back through the named-resource map.
// Inputs whose first byte is odd are taken as a blob, the others as an
// archive that is already inflated.

#include "core/runtime/Cfs.h"
#include "core/runtime/Log.h"
#include "core/runtime/ResourceArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void readAll(const qzx::Cfs& cfs) {
    volatile std::uint8_t sink = 0;
    for (const auto& [name, bytes] : cfs.entries()) {
        const auto found = cfs.find(name);
        if (found.data() != bytes.begin() || found.size() != bytes.size()) std::abort();
        for (std::uint8_t b : found) sink = sink ^ b;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::uint8_t* begin = data + 1;
    const std::uint8_t* end = data + size;
    if (data[0] & 1) {
        int status = -1;
        const qzx::CfsRef cfs = qzx::loadResourceArchive(begin, end, &status);
        if ((status == 0) != bool(cfs)) std::abort();
        if (cfs) readAll(*cfs);
    } else {
        qzx::Cfs::Map map;
        if (qzx::parseResourceArchive(begin, end, map) == 0) {
            readAll(qzx::Cfs(std::move(map)));
        } else if (!map.empty()) {
            std::abort();  // a refused archive leaves nothing behind
        }
    }
    return 0;
}
