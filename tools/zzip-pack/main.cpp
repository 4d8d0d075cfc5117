// zzip-pack: builds a resource archive from named files.
//
//   zzip-pack -o OUT.zzip [NAME=]FILE...   pack; an entry is named NAME, or the file's base name
//   zzip-pack -l ARCHIVE.zzip              list the entries (size and name)
//   zzip-pack -x ARCHIVE.zzip DIR          extract every entry into DIR
//
// Exit status 0 on success, 1 on a refused input, 2 on a usage error.

#include "core/runtime/Log.h"
#include "core/runtime/ResourceArchive.h"
#include "core/runtime/ResourceArchiveWriter.h"
#include "core/runtime/ResourceBundle.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: zzip-pack -o OUT.zzip [NAME=]FILE...\n"
    "       zzip-pack -l ARCHIVE.zzip\n"
    "       zzip-pack -x ARCHIVE.zzip DIR\n"
    "Builds, lists and extracts the library's resource archives.\n"
    "  -o OUT.zzip [NAME=]FILE...  pack the files; an entry is named NAME, or the file's base name\n"
    "  -l ARCHIVE.zzip             list the entries (size and name)\n"
    "  -x ARCHIVE.zzip DIR         extract every entry into DIR\n"
    "  -h, --help                  print this help and exit\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Only '/' separates directories: "res/a.png" gives "a.png", a path without a slash comes back
// whole, and one ending in a slash gives an empty string.
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates or truncates the file at path. It does not create directories, so the parent must
// already exist.
bool writeFile(const std::string& path, const std::uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "zzip-pack: cannot write %s\n", path.c_str());
        return false;
    }
    // An empty vector may have a null data(), so a zero size skips fwrite and still counts as
    // success, leaving an empty file.
    const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
    // fclose comes first in the test so that the file is closed even after a short write. Its
    // result matters too, since buffered bytes may only reach the disk, and fail, at that point.
    return std::fclose(f) == 0 && ok;
}

// Reads every input and builds the whole blob in memory before opening the output, so an input
// that cannot be read leaves an existing archive untouched.
int pack(const std::string& out, int count, char** args) {
    std::vector<std::string> names;
    std::vector<std::vector<std::uint8_t>> contents;
    for (int i = 0; i < count; ++i) {
        const std::string arg = args[i];
        // The first '=' splits the argument: "a=b=c" stores file "b=c" under the name "a". A path
        // that itself contains '=' therefore needs an explicit NAME= in front.
        const size_t eq = arg.find('=');
        const std::string path = eq == std::string::npos ? arg : arg.substr(eq + 1);
        names.push_back(eq == std::string::npos ? baseName(arg) : arg.substr(0, eq));
        contents.emplace_back();
        if (!qzx::readResourceFile(path, qzx::kMaxInflatedArchiveSize, contents.back())) return 1;
    }
    std::vector<qzx::ArchiveEntry> entries;
    // Each pass of the loop above pushes one name and one content buffer, so the same index in
    // both vectors describes the same file.
    for (size_t i = 0; i < names.size(); ++i) entries.push_back({names[i], contents[i]});
    std::vector<std::uint8_t> archive, blob;
    if (!qzx::writeResourceArchive(entries, archive) || !qzx::writeCompressedBlob(archive, blob)) return 1;
    return writeFile(out, blob.data(), blob.size()) ? 0 : 1;
}

// Shared by list and extract. A null result means that reading or loading failed, and both callers
// turn it into exit status 1.
qzx::CfsRef open(const std::string& path) {
    std::vector<std::uint8_t> blob;
    if (!qzx::readResourceFile(path, qzx::kMaxCompressedBlobSize, blob)) return nullptr;
    return qzx::loadResourceArchive(blob.data(), blob.data() + blob.size());
}

int list(const std::string& path) {
    const qzx::CfsRef cfs = open(path);
    if (!cfs) return 1;
    for (const auto& [name, bytes] : cfs->entries()) std::printf("%10zu  %s\n", bytes.size(), name.c_str());
    return 0;
}

// Stops at the first refused name or failed write. Files extracted before that stay in DIR, and
// existing files with the same names are overwritten.
int extract(const std::string& path, const std::string& dir) {
    const qzx::CfsRef cfs = open(path);
    if (!cfs) return 1;
    for (const auto& [name, bytes] : cfs->entries()) {
        // Entry names come from the file: keep every output inside DIR.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            std::fprintf(stderr, "zzip-pack: entry name \"%s\" is not a plain file name\n", name.c_str());
            return 1;
        }
        if (!writeFile(dir + "/" + name, bytes.begin(), bytes.size())) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Messages go to standard error, keeping standard output for listings.
    qzx::setLogSink([](qzx::LogLevel, const std::string& header, const std::string& message) {
        std::fprintf(stderr, "%s %s\n", header.c_str(), message.c_str());
    });
    // With no arguments the mode is empty, matches no option and ends in usage().
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "-h" || mode == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Needs at least one input: for "-o out.zzip a b", argc is 5, so pack gets a count of 2
    // starting at argv[3].
    if (mode == "-o" && argc >= 4) return pack(argv[2], argc - 3, argv + 3);
    if (mode == "-l" && argc == 3) return list(argv[2]);
    if (mode == "-x" && argc == 4) return extract(argv[2], argv[3]);
    return usage();
}
