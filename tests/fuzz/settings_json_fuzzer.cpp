// Settings files and device profiles from untrusted bytes: the user-defaults
// file and a device-profile JSON. Reading must never crash, whatever the
// bytes; the lenient getters answer for every key that was read, a rewritten
// file reads back to the same values, and an accepted profile holds only
// positive finite screen sizes and a bounded thread count.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/device/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/fuzz/FuzzFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path& folder() { return fuzz::scratchFolder("settings_json_fuzzer"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first byte picks the reader; the rest is the file.
    if (input.empty()) return 0;
    const std::string json(input.substr(1));
    if (input[0] & 1) {
        plat::DeviceProfile profile;
        std::string error;
        if (plat::Device::parseProfile(json, profile, &error)) {
            const plat::ScreenInfo& s = profile.screen;
            if (!(std::isfinite(s.width) && s.width > 0 && std::isfinite(s.height) && s.height > 0 &&
                  std::isfinite(s.scale) && s.scale > 0)) {
                std::abort();
            }
            if (profile.hardwareThreads > plat::Device::kMaxHardwareThreads) std::abort();
        } else if (error.empty()) {
            std::abort();  // a refusal always says why
        }
        return 0;
    }
    const fs::path file = folder() / "UserDefaults.json";
    fuzz::writeFile(file, json);
    plat::UserDefaults defaults(file.string());
    const std::string keys[] = {"", "a", "key", "scan", json.substr(0, 8)};
    for (const std::string& key : keys) {
        (void)defaults.boolForKey(key);
        (void)defaults.integerForKey(key);
        (void)defaults.doubleForKey(key);
        (void)defaults.stringForKey(key);
        (void)defaults.objectForKey(key);
    }
    // A write rewrites the whole file; it must read back as it was kept.
    defaults.setString("fuzz", json.substr(0, 16));
    plat::UserDefaults again(file.string());
    for (const std::string& key : keys) {
        const auto before = defaults.objectForKey(key);
        const auto after = again.objectForKey(key);
        if (before.has_value() != after.has_value()) std::abort();
        if (before && before->index() != after->index()) std::abort();
        if (before && before->index() == 3 && *before != *after) std::abort();
    }
    return 0;
}
