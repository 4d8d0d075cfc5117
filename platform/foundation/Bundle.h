#pragma once
// A bundle is a folder of resources: files found by name, type and optional
// subfolder, localisation tables ("<table>.strings"), and an info file
// "Info.json" at the top, a JSON object whose string members describe the
// bundle ("CFBundleIdentifier", "CFBundleName", ...; members of other types
// are ignored). The main bundle is the application's; it defaults to the
// folder of the running executable and can be replaced.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/StringsTable.h"

namespace plat {

class Bundle;
using BundleRef = std::shared_ptr<Bundle>;

class Bundle {
public:
    /// Name of the info file at the bundle's top.
    static constexpr const char* kInfoFileName = "Info.json";
    /// Table used when a lookup names none.
    static constexpr const char* kDefaultTable = "Localizable";

    /// The bundle of the folder at `path`, or null when there is no such folder.
    static BundleRef bundleWithPath(const std::string& path);

    /// The application's bundle.
    static BundleRef mainBundle();
    /// Replaces the main bundle; null brings back the default.
    static void setMainBundle(BundleRef bundle);

    /// The folder, as an absolute path without a trailing separator.
    const std::string& bundlePath() const { return path_; }

    /// Path of "<subdirectory>/<name>.<type>" inside the bundle (a type may
    /// be given with or without its dot; an empty type means `name` is the
    /// whole file name), or nothing when no such file or folder exists.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& subdirectory = "") const;

    /// The text of `key` in table `table` (empty: "Localizable"). A missing
    /// key (or table) answers `value`, or the key itself when `value` is empty.
    std::string localizedStringForKey(const std::string& key, const std::string& value,
                                      const std::string& table = "") const;

    /// What keeps the bundle from being read as it should, found when it was
    /// opened, one text each ("the folder cannot be read: permission
    /// denied", "no Info.json in the bundle", "Info.json is not a JSON
    /// object; ..."); empty for a sound bundle. The layer that uses the
    /// bundle reports them.
    const std::vector<std::string>& problems() const { return problems_; }

    /// The info file's string members; empty without an info file.
    const std::map<std::string, std::string>& infoDictionary() const { return info_; }
    std::optional<std::string> objectForInfoDictionaryKey(const std::string& key) const;
    std::optional<std::string> bundleIdentifier() const { return objectForInfoDictionaryKey("CFBundleIdentifier"); }

private:
    explicit Bundle(std::string path);
    const StringsTable& table(const std::string& name) const;

    std::string path_;
    std::vector<std::string> problems_;
    std::map<std::string, std::string> info_;
    mutable std::mutex tablesMutex_;
    // Tables are read once; a missing or malformed one is kept as empty.
    mutable std::map<std::string, StringsTable> tables_;
};

}  // namespace plat
