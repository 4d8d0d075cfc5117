// Grey pages from untrusted bytes through the classic engine's image
// processing (contrast mask, text detector with and without line removal,
// tone mapping): it must end, never crash, and hand back a page of the same
// size.

#include "core/runtime/Log.h"
#include "ocr/tarvic/engine/AdvancedImageProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzx::setLogSink([](qzx::LogLevel, const std::string&, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int cols = 1 + data[0] % 96, rows = 1 + data[1] % 96;
    const bool removeLines = data[2] & 1;
    const bool expand = data[2] & 2;  // blow each byte up to a 4 x 4 block
    data += 3;
    size -= 3;
    cv::Mat page(rows, cols, CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const std::size_t k = expand ? static_cast<std::size_t>((y / 4) * ((cols + 3) / 4) + x / 4)
                                         : static_cast<std::size_t>(y * cols + x);
            if (k < size) page.at<uint8_t>(y, x) = data[k];
        }
    }
    ocr::TarvicImageSet images(page, page, page);
    ocr::TarvicEngineOptions options;
    options.removeNonTextLinesEnabled_ = removeLines;
    OcrEngineDelegate delegate;
    if (!ocr::AdvancedImageProcessor::process(images, options, &delegate)) std::abort();
    const cv::Mat& out = images.processedImage_;
    if (out.size() != page.size() || out.type() != CV_8UC1) std::abort();
    return 0;
}
