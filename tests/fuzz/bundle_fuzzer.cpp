// A resource bundle from untrusted files: its information file (JSON) and a
// localisation table. Loading must never crash, whatever the bytes; lookups
// answer from what could be read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "platform/foundation/Bundle.h"

namespace fs = std::filesystem;

namespace {

const fs::path& bundleFolder() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("bundle_fuzzer." + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

void write(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is the information file, then a NUL, then the table.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const fs::path& folder = bundleFolder();
    write(folder / plat::Bundle::kInfoFileName, input.substr(0, split));
    write(folder / "Localizable.strings", split == std::string_view::npos ? "" : input.substr(split + 1));

    plat::BundleRef bundle = plat::Bundle::bundleWithPath(folder.string());
    if (!bundle) return 0;
    (void)bundle->objectForInfoDictionaryKey("CFBundleName");
    (void)bundle->localizedStringForKey("key", "");
    (void)bundle->localizedStringForKey("title", "fallback", "Localizable");
    return 0;
}
