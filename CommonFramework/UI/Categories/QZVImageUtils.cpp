/*
 * Loads PNG pictures from a bundle and redraws turned images upright. Loading goes from cheap
 * tests to costly ones: the name, the path, the size on disk, the header, and only then the
 * decoder. A failure at any of these steps returns null, so callers must test the result.
 */
#include "CommonFramework/UI/Categories/QZVImageUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "CommonFramework/API/Utils/QZVKelvatriApp.h"
#include "platform/device/Device.h"

namespace {

// The bundle's pictures are small PNG drawings. A file is decoded only when
// it is a PNG whose header names a size a screen can use, so a damaged file
// claiming gigapixels is refused before a decoder allocates for it.
constexpr std::uint64_t kMaxPicturePixels = 8192ull * 8192ull;
// 64 MiB, compared with the size on disk before the file is read into memory.
constexpr std::uintmax_t kMaxPictureBytes = std::uintmax_t(64) << 20;

// A PNG starts with 8 signature bytes, then the first chunk's length at 8, its type at 12, the
// width at 16 and the height at 20, hence the minimum of 24 bytes.
bool isUsablePng(const std::vector<uchar>& bytes) {
    static const uchar kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 24 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return false;
    if (std::memcmp(&bytes[12], "IHDR", 4) != 0) return false;
    const auto be32 = [&](std::size_t at) {
        return std::uint64_t(bytes[at]) << 24 | std::uint64_t(bytes[at + 1]) << 16 | std::uint64_t(bytes[at + 2]) << 8 |
               std::uint64_t(bytes[at + 3]);
    };
    // Both values are below 2^32, so their 64-bit product cannot wrap around and slip under the
    // limit.
    const std::uint64_t width = be32(16), height = be32(20);
    return width > 0 && height > 0 && width * height <= kMaxPicturePixels;
}

}  // namespace

plat::ImageRef QZVImageUtils::qzx_imageNamed(const std::string& name, const std::string& type,
                                             const plat::BundleRef& bundle) {
    if (!bundle) return nullptr;
    // A name with a path separator would reach outside the bundle.
    if (name.empty() || name.find('/') != std::string::npos || type.find('/') != std::string::npos) return nullptr;
    // The drawing made for the main screen's scale when the bundle has one.
    const int screenScale = static_cast<int>(std::lround(plat::Device::mainScreen().scale));
    double scale = 1.0;
    std::optional<std::string> path;
    // Only the @2x and @3x names are tried. The scale changes only when such a file is found, so a
    // plain file used instead keeps scale 1.
    if (screenScale > 1 && screenScale <= 3) {
        path = bundle->pathForResource(name + "@" + std::to_string(screenScale) + "x", type);
        if (path) scale = screenScale;
    }
    if (!path) path = bundle->pathForResource(name, type);
    if (!path) return nullptr;
    std::error_code error;
    // With the error argument, a missing or unreadable file is reported in `error` instead of
    // being thrown.
    const std::uintmax_t bytesOnDisk = std::filesystem::file_size(*path, error);
    if (error || bytesOnDisk > kMaxPictureBytes) return nullptr;
    std::ifstream in(*path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // cannot be opened gives no bytes, which the header test then refuses.
    const std::vector<uchar> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!isUsablePng(bytes)) return nullptr;
    cv::Mat pixels = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    if (pixels.empty()) return nullptr;
    if (pixels.depth() != CV_8U) {
        cv::Mat eight;
        // Samples of 16 bits are brought down to 8: 65535 / 257 is exactly 255, so full intensity
        // stays full.
        pixels.convertTo(eight, CV_8U, 1.0 / 257.0);
        pixels = eight;
    }
    return plat::Image::create(pixels, scale);
}

plat::ImageRef QZVImageUtils::qzx_pngImageInFrameworkBundleNamed(const std::string& name) {
    return qzx_imageNamed(name, "png", QZVKelvatriApp::sharedInstance()->resourcesBundle());
}

plat::ImageRef QZVImageUtils::fixOrientationOfImage(const plat::ImageRef& image) {
    if (!image || image->imageOrientation() == plat::ImageOrientation::Up) return image;
    const plat::ImageSize points = image->size();
    // Fractions of a point are dropped, so a width of 50.5 becomes 50; a side below one point
    // becomes 0 and gives null.
    const int width = static_cast<int>(static_cast<unsigned>(points.width));
    const int height = static_cast<int>(static_cast<unsigned>(points.height));
    if (width <= 0 || height <= 0) return nullptr;
    cv::Mat upright = image->uprightPixels();
    // An image with a scale above 1 has more pixels than points and is shrunk here: 200 x 100
    // pixels at scale 2 become 100 x 50. That loses detail, but matches the scale of 1 given to
    // the result.
    if (upright.cols != width || upright.rows != height) {
        cv::Mat drawn;
        cv::resize(upright, drawn, cv::Size(width, height), 0, 0, cv::INTER_AREA);
        upright = drawn;
    }
    return plat::Image::create(upright, 1.0, plat::ImageOrientation::Up);
}
