#pragma once
// Files for fuzz targets whose readers take a path: one scratch folder per
// target and process, and a writer of raw bytes.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace fuzz {

/// A folder of its own under the temporary directory, made on first use and
/// removed with what is in it when the process exits.
inline const std::filesystem::path& scratchFolder(const char* target) {
    struct Scratch {
        std::filesystem::path path;
        ~Scratch() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Scratch scratch = [target] {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / (std::string(target) + "." + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return Scratch{path};
    }();
    return scratch.path;
}

/// Replaces `file` with exactly `bytes`.
inline void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fuzz
