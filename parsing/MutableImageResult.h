#pragma once
// An image a processor returns: the chosen image and, once asked for, its
// JPEG encoding.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace qzx {

struct MutableImageResult {
    cv::Mat rawImage_;
    /// Empty until the processor is asked to encode.
    std::vector<std::uint8_t> encodedImage_;
};

}  // namespace qzx
