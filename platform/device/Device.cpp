/*
 * Answers questions about the device from one profile shared by the whole process and guarded by a
 * mutex. The first query fills it, from the file named by the environment variable or else from
 * the host, and later queries return copies of the stored value. Parsing starts from the host's
 * values and never touches the shared slot, so it can run while the slot is locked. A caller that
 * needs several matching values should take one whole profile, since another thread may replace it
 * between two calls.
 */
#include "platform/device/Device.h"

#include <sys/utsname.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include <rapidjson/document.h>

namespace plat {

namespace {

struct ProfileSlot {
    std::mutex mutex;
    std::optional<DeviceProfile> profile;
};

ProfileSlot& slot() {
    static ProfileSlot s;
    return s;
}

// "de_AT.UTF-8@euro" -> "de-AT"; "C", "POSIX" and empty -> "".
std::string languageFromLocale(std::string locale) {
    // Without a "." or "@" the search gives npos and the whole name stays. The cut comes before
    // the comparison, so "C.UTF-8" also counts as "C" and yields nothing.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    for (char& c : locale)
        if (c == '_') c = '-';
    return locale;
}

// Collects the user's languages, most preferred first. LANGUAGE may hold a whole list; the locale
// variables give one entry at most.
std::vector<std::string> hostLanguages() {
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string all(list);
        size_t start = 0;
        // The bound includes the size so that the last piece, which no colon follows, is still
        // read. "de:en" gives start 0, then 3, then 6, which ends the loop; empty pieces are
        // dropped.
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            std::string lang = languageFromLocale(all.substr(start, end - start));
            if (!lang.empty()) languages.push_back(lang);
            start = end + 1;
        }
        // A LANGUAGE with nothing usable in it, such as "C", falls through to the locale
        // variables.
        if (!languages.empty()) return languages;
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string lang = languageFromLocale(value);
        if (!lang.empty()) languages.push_back(lang);
        // The first variable that is set and not empty decides, even when it names no language:
        // LC_ALL=C hides LANG=de_DE and the list stays empty.
        break;
    }
    return languages;
}

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

bool positiveFinite(const rapidjson::Value& v) {
    // The type test must come first, because GetDouble may only be called on a number. Integers
    // pass too and are converted.
    return v.IsNumber() && std::isfinite(v.GetDouble()) && v.GetDouble() > 0;
}

// Runs with the slot's mutex held, so nothing called from here may go through profile() or
// setProfile(). An unreadable or invalid file falls back to the host without reporting why.
DeviceProfile resolveInitialProfile() {
    if (const char* path = std::getenv(Device::kProfileVariable); path && *path) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        DeviceProfile profile;
        if (in && Device::parseProfile(text, profile)) return profile;
    }
    return Device::hostProfile();
}

DeviceProfile current() {
    ProfileSlot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The result is kept, so a later change of the environment variable or its file has no effect
    // until resetProfile.
    if (!s.profile) s.profile = resolveInitialProfile();
    return *s.profile;
}

}  // namespace

DeviceProfile Device::hostProfile() {
    DeviceProfile profile;
    struct utsname names {};
    // If uname fails, the three strings stay empty.
    if (uname(&names) == 0) {
        profile.machine = names.machine;
        profile.systemName = names.sysname;
        profile.systemVersion = names.release;
    }
    profile.preferredLanguages = hostLanguages();
    return profile;
}

bool Device::parseProfile(const std::string& json, DeviceProfile& out, std::string* error) {
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    if (doc.HasParseError()) return fail(error, "malformed JSON");
    if (!doc.IsObject()) return fail(error, "a profile is a JSON object");
    const rapidjson::Value& root = doc;  // const members: C++20 compares their iterators unambiguously

    // Work goes into a local copy, so a failure halfway leaves `out` as it was.
    DeviceProfile profile = hostProfile();
    struct TextField {
        const char* name;
        std::string* target;
    } texts[] = {{"machine", &profile.machine},
                 {"systemName", &profile.systemName},
                 {"systemVersion", &profile.systemVersion}};
    for (const TextField& f : texts) {
        auto it = root.FindMember(f.name);
        if (it == root.MemberEnd()) continue;
        if (!it->value.IsString()) return fail(error, std::string(f.name) + " must be a string");
        f.target->assign(it->value.GetString(), it->value.GetStringLength());
    }
    if (auto it = root.FindMember("hardwareThreads"); it != root.MemberEnd()) {
        // IsUint turns down negative numbers and anything written with a fraction, even 6.0. Zero
        // is accepted and leaves the count to the host.
        if (!it->value.IsUint() || it->value.GetUint() > kMaxHardwareThreads)
            return fail(error, "hardwareThreads must be an integer from 0 to 4096");
        profile.hardwareThreads = it->value.GetUint();
    }
    if (auto it = root.FindMember("screen"); it != root.MemberEnd()) {
        if (!it->value.IsObject()) return fail(error, "screen must be an object");
        struct Field {
            const char* name;
            double* target;
        } fields[] = {{"width", &profile.screen.width},
                      {"height", &profile.screen.height},
                      {"scale", &profile.screen.scale}};
        // Each member is optional by itself: {"scale": 3} keeps the default 375 by 667.
        for (const Field& f : fields) {
            auto member = it->value.FindMember(f.name);
            if (member == it->value.MemberEnd()) continue;
            if (!positiveFinite(member->value)) return fail(error, std::string("screen ") + f.name + " must be positive");
            *f.target = member->value.GetDouble();
        }
    }
    if (auto it = root.FindMember("preferredLanguages"); it != root.MemberEnd()) {
        if (!it->value.IsArray()) return fail(error, "preferredLanguages must be an array of strings");
        // A given list replaces the host's languages instead of adding to them, and an empty array
        // leaves none. Entries are stored as written, without the locale conversion.
        profile.preferredLanguages.clear();
        for (const auto& lang : it->value.GetArray()) {
            if (!lang.IsString()) return fail(error, "preferredLanguages must be an array of strings");
            profile.preferredLanguages.emplace_back(lang.GetString(), lang.GetStringLength());
        }
    }
    out = std::move(profile);
    return true;
}

DeviceProfile Device::profile() {
    return current();
}

void Device::setProfile(const DeviceProfile& profile) {
    ProfileSlot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.profile = profile;
}

bool Device::loadProfile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(error, "cannot open " + path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DeviceProfile profile;
    // The slot is locked only after parsing has succeeded, so file reading and parsing here hold
    // up no other thread.
    if (!parseProfile(text, profile, error)) return false;
    setProfile(profile);
    return true;
}

void Device::resetProfile() {
    ProfileSlot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.profile.reset();
}

std::string Device::hardwareIdentifier() {
    return current().machine;
}

std::string Device::systemName() {
    return current().systemName;
}

std::string Device::systemVersion() {
    return current().systemVersion;
}

unsigned Device::hardwareThreadCount() {
    unsigned n = current().hardwareThreads;
    // hardware_concurrency may itself return 0 when the count is unknown, hence the second
    // fallback to 1.
    if (n == 0) n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

ScreenInfo Device::mainScreen() {
    return current().screen;
}

std::vector<std::string> Device::preferredLanguages() {
    return current().preferredLanguages;
}

}  // namespace plat
