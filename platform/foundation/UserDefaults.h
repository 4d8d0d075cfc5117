#pragma once
// User defaults: small settings kept across runs, a map from key to a bool,
// integer, double or string, stored as a JSON object in one file. Every
// change is written through at once (to a temporary file that replaces the
// old one), so a later instance over the same file sees it. An unreadable or
// malformed file starts an empty set of defaults.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace plat {

class UserDefaults;
using UserDefaultsRef = std::shared_ptr<UserDefaults>;

class UserDefaults {
public:
    using Value = std::variant<bool, int64_t, double, std::string>;

    /// Defaults kept in the file at `path` (read now if it exists).
    explicit UserDefaults(std::string path);

    /// The application's defaults. Their file is the one set with
    /// setStandardPath, else "$XDG_CONFIG_HOME/kelvatri/UserDefaults.json"
    /// (or "$HOME/.config/..." when XDG_CONFIG_HOME is unset).
    static UserDefaultsRef standardUserDefaults();
    /// Moves the standard defaults to another file (read anew); an empty path
    /// brings back the default file.
    static void setStandardPath(const std::string& path);

    const std::string& path() const { return path_; }

    /// Lenient reads, as settings are often stored with another type than the
    /// reader expects: numbers convert to each other and to bool (non-zero is
    /// true); strings convert when their text is a number, or for bool when
    /// it begins with Y, y, T or t; anything absent reads as false / 0.
    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    /// Strings as they are, numbers as their shortest text; nothing for bools and absent keys.
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Value> objectForKey(const std::string& key) const;

    void setBool(const std::string& key, bool value) { setObject(key, value); }
    void setInteger(const std::string& key, int64_t value) { setObject(key, value); }
    void setDouble(const std::string& key, double value) { setObject(key, value); }
    void setString(const std::string& key, const std::string& value) { setObject(key, value); }
    void setObject(const std::string& key, Value value);
    void removeObjectForKey(const std::string& key);

    /// Writes the file now; false when it cannot be written. The setters
    /// write through already; this reports whether the file is current.
    bool synchronize();

private:
    bool writeLocked();

    std::string path_;
    mutable std::mutex mutex_;
    std::map<std::string, Value> values_;
};

}  // namespace plat
