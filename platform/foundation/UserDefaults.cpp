/*
 * Holds typed settings in a map and mirrors them to a JSON file. The constructor loads the file
 * once; later reads are answered from memory, while a change rewrites the whole file under the
 * instance's mutex. The typed getters go through objectForKey, which copies the value out under
 * that lock, so their conversions run unlocked. One process-wide slot with its own mutex holds the
 * shared standard instance, built on first request and replaceable.
 */
#include "platform/foundation/UserDefaults.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace plat {

namespace fs = std::filesystem;

namespace {

std::string defaultStandardPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // An empty variable counts as unset; with neither set, the path becomes
    // ./.config/kelvatri/UserDefaults.json, relative to the working directory.
    fs::path base = (xdg && *xdg) ? fs::path(xdg) : fs::path(home && *home ? home : ".") / ".config";
    return (base / "kelvatri" / "UserDefaults.json").string();
}

struct StandardSlot {
    std::mutex mutex;
    UserDefaultsRef defaults;
};

StandardSlot& standardSlot() {
    // Built on first use, which the language makes thread-safe, so code running during static
    // initialisation still finds a constructed mutex.
    static StandardSlot slot;
    return slot;
}

std::optional<int64_t> parseInteger(const std::string& s) {
    if (s.empty()) return std::nullopt;
    // strtoll reports overflow through errno and does not clear it, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // The whole text must be consumed: "12" passes, "12px" does not.
    if (errno != 0 || end != s.c_str() + s.size()) return std::nullopt;
    return int64_t(v);
}

std::optional<double> parseDouble(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return v;
}

int64_t saturatingTruncate(double d) {
    if (std::isnan(d)) return 0;
    // As a double this literal is 2^63, the first value past the int64 range; casting it or
    // anything larger would be undefined.
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return int64_t(d);
}

std::map<std::string, UserDefaults::Value> readFile(const std::string& path) {
    std::map<std::string, UserDefaults::Value> values;
    std::ifstream in(path, std::ios::binary);
    if (!in) return values;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    // Must match the writer's flag in writeLocked: without it one stored NaN or infinity would
    // fail the parse and lose all the settings.
    doc.Parse<rapidjson::kParseNanAndInfFlag>(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return values;
    const rapidjson::Value& root = doc;  // const members: C++20 compares their iterators unambiguously
    for (auto it = root.MemberBegin(); it != root.MemberEnd(); ++it) {
        std::string key(it->name.GetString(), it->name.GetStringLength());
        const auto& v = it->value;
        // The integer test has to precede IsNumber, which also accepts integers: 3 loads as
        // int64_t, 3.0 as double. Nulls, arrays and nested objects are skipped, so the next write
        // drops them from the file.
        if (v.IsBool())
            values[key] = v.GetBool();
        else if (v.IsInt64())
            values[key] = int64_t(v.GetInt64());
        else if (v.IsNumber())
            values[key] = v.GetDouble();
        else if (v.IsString())
            values[key] = std::string(v.GetString(), v.GetStringLength());
    }
    return values;
}

}  // namespace

// Reads path_, since `path` has been moved from; this relies on path_ being declared before
// values_.
UserDefaults::UserDefaults(std::string path) : path_(std::move(path)), values_(readFile(path_)) {}

UserDefaultsRef UserDefaults::standardUserDefaults() {
    StandardSlot& slot = standardSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.defaults) slot.defaults = std::make_shared<UserDefaults>(defaultStandardPath());
    return slot.defaults;
}

void UserDefaults::setStandardPath(const std::string& path) {
    StandardSlot& slot = standardSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Code still holding the earlier reference keeps that instance and its file; later calls to
    // standardUserDefaults get the new one.
    slot.defaults = std::make_shared<UserDefaults>(path.empty() ? defaultStandardPath() : path);
}

std::optional<UserDefaults::Value> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return false;
    if (auto* b = std::get_if<bool>(&*v)) return *b;
    if (auto* i = std::get_if<int64_t>(&*v)) return *i != 0;
    if (auto* d = std::get_if<double>(&*v)) return *d != 0;
    const std::string& s = std::get<std::string>(*v);
    // Just the first letter counts; "no" falls through to the number test and reads as false.
    if (!s.empty() && (s[0] == 'Y' || s[0] == 'y' || s[0] == 'T' || s[0] == 't')) return true;
    auto number = parseDouble(s);
    return number && *number != 0;
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (auto* b = std::get_if<bool>(&*v)) return *b ? 1 : 0;
    if (auto* i = std::get_if<int64_t>(&*v)) return *i;
    if (auto* d = std::get_if<double>(&*v)) return saturatingTruncate(*d);
    const std::string& s = std::get<std::string>(*v);
    // Trying the integer first keeps all 64 bits: "9007199254740993" would lose its last digit
    // through a double. "3.7" fails here and then truncates to 3.
    if (auto i = parseInteger(s)) return *i;
    if (auto d = parseDouble(s)) return saturatingTruncate(*d);
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (auto* b = std::get_if<bool>(&*v)) return *b ? 1 : 0;
    if (auto* i = std::get_if<int64_t>(&*v)) return double(*i);
    if (auto* d = std::get_if<double>(&*v)) return *d;
    return parseDouble(std::get<std::string>(*v)).value_or(0.0);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    if (auto* s = std::get_if<std::string>(&*v)) return *s;
    if (auto* i = std::get_if<int64_t>(&*v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&*v)) {
        // The longest such text is 24 characters, as in "-2.2250738585072014e-308", so the buffer
        // suffices. No terminator is written, hence the end pointer.
        char text[32];
        auto result = std::to_chars(text, text + sizeof text, *d);  // shortest text that reads back
        return std::string(text, result.ptr);
    }
    return std::nullopt;
}

void UserDefaults::setObject(const std::string& key, Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = std::move(value);
    // The result is dropped: if the write fails the new value still stands in memory, and
    // synchronize can retry and report.
    writeLocked();
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (values_.erase(key)) writeLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writeLocked();
}

// Call with mutex_ held; it is not recursive, so it must not be locked again here.
bool UserDefaults::writeLocked() {
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                      rapidjson::kWriteNanAndInfFlag>
        writer(out);
    writer.StartObject();
    for (const auto& [key, value] : values_) {
        writer.Key(key.data(), rapidjson::SizeType(key.size()));
        if (auto* b = std::get_if<bool>(&value))
            writer.Bool(*b);
        else if (auto* i = std::get_if<int64_t>(&value))
            writer.Int64(*i);
        else if (auto* d = std::get_if<double>(&value))
            writer.Double(*d);
        else {
            const std::string& s = std::get<std::string>(value);
            writer.String(s.data(), rapidjson::SizeType(s.size()));
        }
    }
    writer.EndObject();

    std::error_code ec;
    fs::path target(path_);
    // An error here is not tested, because opening the temporary file then fails and reports it.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    fs::path temp = target;
    temp += ".tmp";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file.write(out.GetString(), std::streamsize(out.GetSize()));
        // Flushing now shows a full disk while the stream can still be tested; the destructor
        // would hide it.
        file.flush();
        if (!file) return false;
    }
    // The inner scope has closed the file by now. The temporary file sits in the target's
    // directory, so the rename stays on one file system and swaps the file in one step.
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace plat
