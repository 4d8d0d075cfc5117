#pragma once
// What the library may ask about the device it runs on: the hardware
// identifier (a model string such as "iPhone10,3"), the system's name and
// version, the number of hardware threads, the main screen and the user's
// preferred languages. The answers come from a device profile. Until one is
// set, the profile is read from the JSON file named by the environment
// variable KELVATRI_DEVICE_PROFILE when that is set and valid, else it
// describes the host. Tests and applications replace it with setProfile or
// loadProfile.
//
// A profile file is a JSON object; every member is optional and a missing
// one keeps the host's value:
//   { "machine": "iPhone10,3", "systemName": "iOS", "systemVersion": "13.3",
//     "hardwareThreads": 6, "screen": { "width": 375, "height": 812, "scale": 3 },
//     "preferredLanguages": ["de-AT", "en"] }

#include <string>
#include <vector>

namespace plat {

/// The main screen in points, portrait, and its pixels per point.
struct ScreenInfo {
    double width = 375;
    double height = 667;
    double scale = 2;
};

struct DeviceProfile {
    std::string machine;        ///< hardware identifier
    std::string systemName;
    std::string systemVersion;
    unsigned hardwareThreads = 0;  ///< 0: as many as the host has
    ScreenInfo screen;
    std::vector<std::string> preferredLanguages;  ///< most preferred first, e.g. "de-AT"
};

class Device {
public:
    /// Environment variable naming a profile file read on first use.
    static constexpr const char* kProfileVariable = "KELVATRI_DEVICE_PROFILE";
    /// Upper bound accepted for hardwareThreads.
    static constexpr unsigned kMaxHardwareThreads = 4096;

    /// The host as it is: uname's machine, system name and release, no fixed
    /// thread count, the default screen, and the languages of LANGUAGE,
    /// LC_ALL, LC_MESSAGES or LANG ("de_AT.UTF-8" gives "de-AT"; "C" and
    /// "POSIX" give none).
    static DeviceProfile hostProfile();

    /// Parses a profile over the host's values. False (with a reason in
    /// `error` when given) for malformed JSON, members of the wrong type, a
    /// screen size or scale that is not positive, or too many threads.
    static bool parseProfile(const std::string& json, DeviceProfile& out, std::string* error = nullptr);

    static DeviceProfile profile();
    static void setProfile(const DeviceProfile& profile);
    /// Reads and installs a profile file; false leaves the current profile.
    static bool loadProfile(const std::string& path, std::string* error = nullptr);
    /// Forgets the installed profile; the next use resolves it again.
    static void resetProfile();

    static std::string hardwareIdentifier();
    static std::string systemName();
    static std::string systemVersion();
    /// The profile's thread count, or the host's when it is 0; at least 1.
    static unsigned hardwareThreadCount();
    static ScreenInfo mainScreen();
    static std::vector<std::string> preferredLanguages();
};

}  // namespace plat
