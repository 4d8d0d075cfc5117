#pragma once
// What the examples that read image files share: the pixels of a file, or
// the reason it cannot be read, in words a user can act on.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace example {

/// The bytes of the JPEG end-of-image marker and of the PNG closing chunk's
/// type; a file that has them nowhere in its last kFileTailBytes bytes was cut
/// short (the decoders read what is there, or fail with no reason given).
inline constexpr size_t kFileTailBytes = 1024;

/// Why the file at `path` holds no image, judged from its bytes alone:
/// "no such file", "a directory", "an empty file", "truncated" or "" when
/// nothing is wrong that the bytes show.
inline std::string imageFileProblem(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "a directory";
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return "";  // a device or a pipe: left to the decoder
    if (size == 0) return "an empty file";
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> head(8);
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(file.gcount()));
    const bool jpeg = head.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8;
    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const bool png = head.size() == 8 && std::equal(head.begin(), head.end(), kPngSignature);
    if (!jpeg && !png) return "";
    const std::uintmax_t tailSize = std::min<std::uintmax_t>(size, kFileTailBytes);
    std::vector<unsigned char> tail(static_cast<size_t>(tailSize));
    file.clear();
    file.seekg(static_cast<std::streamoff>(size - tailSize));
    file.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    const std::vector<unsigned char> end = jpeg ? std::vector<unsigned char>{0xFF, 0xD9}
                                                : std::vector<unsigned char>{'I', 'E', 'N', 'D'};
    if (std::search(tail.begin(), tail.end(), end.begin(), end.end()) == tail.end()) return "truncated";
    return "";
}

/// The pixels of the image file at `path` (cv::imread with `flags`); empty,
/// with `problem` saying why, when there are none: one of imageFileProblem's
/// reasons, "too large to read" (more pixels than the decoder takes, or than
/// memory holds) or "not a readable image".
inline cv::Mat readImageFile(const std::string& path, int flags, std::string& problem) {
    problem = imageFileProblem(path);
    if (!problem.empty()) return {};
    cv::Mat image;
    try {
        image = cv::imread(path, flags);
    } catch (const cv::Exception&) {
        // The decoder refuses an image whose header names more than 2^30
        // pixels rather than allocate it.
        problem = "too large to read";
        return {};
    } catch (const std::bad_alloc&) {
        problem = "too large to read";
        return {};
    }
    if (image.empty()) problem = "not a readable image";
    return image;
}

}  // namespace example
