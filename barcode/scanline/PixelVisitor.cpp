/*
 * Turns a visited position into one 8-bit value, converting colour pixels through a converter that
 * defaults to gray.
 */
#include "barcode/scanline/PixelVisitor.h"

namespace qzx::scanline {

PixelSampler::PixelSampler(const cv::Mat& image, Ref<mv::PixelConverter> converter)
    : image_(image), channels_(image.channels()), converter_(std::move(converter)) {
    if (!converter_) converter_ = mv::makeGrayConverter();
}

uint8_t PixelSampler::valueAt(int32_t x, int32_t y) const {
    // Outside positions yield 0 and are not skipped, so values stay aligned with the points
    // PixelPointSampler collects.
    if (image_.depth() != CV_8U || x < 0 || y < 0 || x >= image_.cols || y >= image_.rows) return 0;
    const uint8_t* p = image_.ptr<uint8_t>(y) + static_cast<size_t>(x) * static_cast<size_t>(channels_);
    switch (channels_) {
        case 1: return *p;
        case 3: return converter_->convertBgr(p);
        case 4: return converter_->convertBgra(p);
        default: return 0;
    }
}

}  // namespace qzx::scanline
