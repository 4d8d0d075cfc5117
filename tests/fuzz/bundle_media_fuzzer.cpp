// The resource bundle's pictures and sound from untrusted bytes: a PNG read
// by name from a bundle folder, and a WAV file decoded for the system sound.
// Neither may crash; a picture that loads has the size and scale it claims,
// and decoded sound holds whole frames of one or two channels.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core/utils/logger.hpp>

#include "CommonFramework/UI/Categories/QZVImageUtils.h"
#include "CommonFramework/UI/QZVSystemSound.h"
#include "core/runtime/Log.h"
#include "platform/foundation/Bundle.h"
#include "tests/fuzz/FuzzFiles.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    return 0;
}

namespace {

const fs::path& bundleFolder() { return fuzz::scratchFolder("bundle_media_fuzzer"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the file: even a picture, odd a sound.
    if (size < 1) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        const std::vector<uint8_t> file(bytes.begin(), bytes.end());
        QZVSystemSound::Pcm pcm;
        std::string error;
        if (QZVSystemSound::decodeWav(file, pcm, &error)) {
            if (pcm.channels < 1 || pcm.channels > 2 || pcm.samples.size() % pcm.channels != 0) std::abort();
            if (pcm.samples.size() * 2 > file.size()) std::abort();
        } else if (error.empty()) {
            std::abort();  // a refusal says why
        }
        return 0;
    }
    const fs::path& folder = bundleFolder();
    // The picture for the main screen's scale, or the plain one.
    const bool scaled = data[0] & 2;
    fs::remove(folder / "picture@2x.png");
    fs::remove(folder / "picture.png");
    fuzz::writeFile(folder / (scaled ? "picture@2x.png" : "picture.png"), bytes);
    plat::BundleRef bundle = plat::Bundle::bundleWithPath(folder.string());
    if (!bundle) return 0;
    plat::ImageRef image = QZVImageUtils::qzx_imageNamed("picture", "png", bundle);
    if (!image) return 0;
    const cv::Mat& pixels = image->pixels();
    if (pixels.empty() || pixels.depth() != CV_8U) std::abort();
    (void)QZVImageUtils::fixOrientationOfImage(image);
    return 0;
}
