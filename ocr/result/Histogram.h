#pragma once
// Pixel histograms and Otsu's binarisation threshold.

#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace ocr {

/// Replaces `histogram` by `bins` counts of the pixel values of an 8-bit
/// single-channel image (value >> (8 - log2(bins))), visiting every `step`-th
/// column of every `step`-th row. `bins` must be a power of two from 1 to 256;
/// otherwise, or for another image type, the histogram is left empty (logged).
/// A step below 1 counts as 1.
void computeHistogram(std::vector<int32_t>& histogram, const cv::Mat& image, int32_t bins, int32_t step);

/// Otsu's threshold of a histogram of any number of bins, on the 0..255
/// scale: the middle of the run of bins with the largest between-class
/// variance. 0 for an empty histogram or one with a single occupied bin.
uint32_t otsuThreshold(const std::vector<int32_t>& histogram);

}  // namespace ocr
