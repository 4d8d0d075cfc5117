#pragma once
// Pixel profiles across a PDF417 codeword column: one straight line of pixels
// from a point of the column's left boundary to the matching point of its
// right boundary, a little longer at both ends so that the edge filter sees
// the column's first and closing edges.

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

#include "barcode/scanline/PixelVisitor.h"
#include "core/imaging/PixelConverter.h"

namespace qzx::barcode {

using Pdf417Profiles = std::vector<std::vector<uint8_t>>;

/// Samples the pixels from A to B into `sampler`, both ends moved outwards by
/// round(3 + |AB| / 17) pixels for a codeword profile, by 3 pixels for a
/// pattern check. Status 1 (nothing sampled) when an extended end lies outside
/// an image of `size`.
int sampleProfile(cv::Size size, cv::Point a, cv::Point b, scanline::PixelSampler& sampler, bool pattern);

/// One codeword profile per pair of points of the two boundary lines; the
/// longer line loses points evenly spread to match the shorter. Status 1 (no
/// profiles) when a line is empty, the lengths differ by more than 35 % of the
/// shorter, or a profile leaves the image.
int sampleRowProfiles(const cv::Mat& image, const std::vector<cv::Point>& left, const std::vector<cv::Point>& right,
                      const Ref<mv::PixelConverter>& converter, Pdf417Profiles& profiles);

}  // namespace qzx::barcode
