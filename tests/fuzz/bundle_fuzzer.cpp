// A resource bundle from untrusted files: its information file (JSON) and a
// localisation table. Loading must never crash, whatever the bytes; lookups
// answer from what could be read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/foundation/Bundle.h"
#include "tests/fuzz/FuzzFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path& bundleFolder() { return fuzz::scratchFolder("bundle_fuzzer"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is the information file, then a NUL, then the table.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const fs::path& folder = bundleFolder();
    fuzz::writeFile(folder / plat::Bundle::kInfoFileName, input.substr(0, split));
    fuzz::writeFile(folder / "Localizable.strings", split == std::string_view::npos ? "" : input.substr(split + 1));

    plat::BundleRef bundle = plat::Bundle::bundleWithPath(folder.string());
    if (!bundle) return 0;
    (void)bundle->objectForInfoDictionaryKey("CFBundleName");
    (void)bundle->localizedStringForKey("key", "");
    (void)bundle->localizedStringForKey("title", "fallback", "Localizable");
    return 0;
}
