/*
 * Opens a folder as a bundle and answers lookups of files, localised texts and info entries in it.
 * The constructor reads the info file once and collects what goes wrong as texts instead of
 * failing. A text lookup runs from localizedStringForKey through table, which finds the file with
 * pathForResource, loads it and keeps the result. One process-wide mutex guards the main bundle
 * slot, and a mutex in each bundle guards its cached tables.
 */
#include "platform/foundation/Bundle.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <dirent.h>

#include <rapidjson/document.h>

namespace plat {

namespace fs = std::filesystem;

namespace {

std::mutex& mainMutex() {
    static std::mutex m;
    return m;
}

// Every access must hold mainMutex. As a function-local static the slot is built on first use, so
// it also works while other static objects are being initialised.
BundleRef& mainSlot() {
    static BundleRef slot;
    return slot;
}

std::string executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Should the working directory be unreadable too, the result is an empty string, which
    // bundleWithPath answers with null.
    if (ec || exe.empty()) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

// A system error as a reason in a message: "permission denied".
std::string reasonOf(int error) {
    std::string reason = std::generic_category().message(error);
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = char(reason[0] - 'A' + 'a');
    return reason;
}

// The string members of the info file; a problem with the file goes into
// `problems`.
std::map<std::string, std::string> readInfo(const fs::path& file, std::vector<std::string>& problems) {
    std::map<std::string, std::string> info;
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // A missing file can set `ec` as well, so this test must come before the one on `ec`, or the
    // missing file would be reported as unreadable.
    if (status.type() == fs::file_type::not_found) {
        problems.push_back("no " + std::string(Bundle::kInfoFileName) + " in the bundle");
        return info;
    }
    if (ec) {
        problems.push_back(std::string(Bundle::kInfoFileName) + " cannot be read: " + reasonOf(ec.value()));
        return info;
    }
    // Tested before opening: opening a FIFO for reading would block until a writer appears.
    if (status.type() != fs::file_type::regular) {
        problems.push_back(std::string(Bundle::kInfoFileName) + " cannot be read: not a regular file");
        return info;
    }
    // Cleared so that a value left by an earlier call is not reported as the reason.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problems.push_back(std::string(Bundle::kInfoFileName) + " cannot be read: " +
                           (errno != 0 ? reasonOf(errno) : "not a readable file"));
        return info;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        problems.push_back(std::string(Bundle::kInfoFileName) + " cannot be read: not a readable file");
        return info;
    }
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    // An empty file ends up here too, because RapidJSON treats an empty document as a parse error.
    if (doc.HasParseError() || !doc.IsObject()) {
        problems.push_back(std::string(Bundle::kInfoFileName) + " is not a JSON object; the bundle has no info");
        return info;
    }
    const rapidjson::Value& root = doc;  // const members: C++20 compares their iterators unambiguously
    for (auto it = root.MemberBegin(); it != root.MemberEnd(); ++it) {
        if (!it->value.IsString()) continue;
        // The explicit lengths keep strings with embedded NUL characters whole. When a name occurs
        // twice, the later string member wins.
        info[std::string(it->name.GetString(), it->name.GetStringLength())] =
            std::string(it->value.GetString(), it->value.GetStringLength());
    }
    return info;
}

}  // namespace

Bundle::Bundle(std::string path) : path_(std::move(path)) {
    // A folder whose entries cannot be listed has no resources the bundle can
    // find: say why once, here.
    if (DIR* folder = ::opendir(path_.c_str())) {
        ::closedir(folder);
    } else {
        problems_.push_back("the folder cannot be read: " + reasonOf(errno));
    }
    // Read even if the listing failed: a folder with search but no read permission cannot be
    // listed, yet a file of known name in it can be opened.
    info_ = readInfo(fs::path(path_) / kInfoFileName, problems_);
}

BundleRef Bundle::bundleWithPath(const std::string& path) {
    if (path.empty()) return nullptr;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return nullptr;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) return nullptr;
    // Normalising can leave a trailing slash, which the loop strips: "/data/app/../res/" becomes
    // "/data/res/" and then "/data/res". The root "/" stays as it is.
    std::string clean = absolute.lexically_normal().string();
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    return BundleRef(new Bundle(std::move(clean)));
}

BundleRef Bundle::mainBundle() {
    std::lock_guard<std::mutex> lock(mainMutex());
    BundleRef& slot = mainSlot();
    if (!slot) {
        slot = bundleWithPath(executableFolder());
        // Calls the constructor directly, without the folder check, so that the caller gets a
        // bundle in every case.
        if (!slot) slot = BundleRef(new Bundle("."));
    }
    return slot;
}

void Bundle::setMainBundle(BundleRef bundle) {
    std::lock_guard<std::mutex> lock(mainMutex());
    mainSlot() = std::move(bundle);
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& subdirectory) const {
    if (name.empty()) return std::nullopt;
    std::string file = name;
    if (!type.empty()) file += type.front() == '.' ? type : "." + type;
    fs::path path = fs::path(path_);
    if (!subdirectory.empty()) path /= subdirectory;
    path /= file;
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    return path.lexically_normal().string();
}

// The lock is held while loading, so threads asking for the same table read its file once. The
// returned reference stays valid after unlocking because map nodes do not move and no entry is
// erased or changed later.
const StringsTable& Bundle::table(const std::string& name) const {
    std::lock_guard<std::mutex> lock(tablesMutex_);
    auto it = tables_.find(name);
    if (it != tables_.end()) return it->second;
    StringsTable loaded;
    if (auto path = pathForResource(name, "strings")) {
        if (auto parsed = StringsTable::load(*path)) loaded = std::move(*parsed);
    }
    return tables_.emplace(name, std::move(loaded)).first->second;
}

std::string Bundle::localizedStringForKey(const std::string& key, const std::string& value,
                                          const std::string& tableName) const {
    const StringsTable& t = table(tableName.empty() ? kDefaultTable : tableName);
    // A key whose stored text is empty counts as found and answers "", not the fallback.
    if (const std::string* found = t.find(key)) return *found;
    return value.empty() ? key : value;
}

std::optional<std::string> Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    return it->second;
}

}  // namespace plat
