#pragma once
// Integer (Bresenham) walks along straight lines of pixels, each position
// handed to a visitor (PixelVisitor.h).

#include <opencv2/core.hpp>

#include "barcode/scanline/PixelVisitor.h"

namespace qzx::scanline {

/// Visits every pixel from `a` to `b`, both included (max(|dx|, |dy|) + 1
/// pixels).
void walkLine(cv::Point a, cv::Point b, PixelVisitor& visitor);

/// Visits pixels of the integer line through `start` perpendicular to the
/// direction from `p1` to `p2`, walking in the direction (D.y, -D.x) with
/// D = p2 - p1: first backs up at most `before` pixels, then visits at most
/// `after` + `before` pixels, all inside an image of `size`. A zero direction
/// visits nothing.
void walkAcross(cv::Point start, cv::Point p1, cv::Point p2, cv::Size size, PixelVisitor& visitor, int after,
                int before);

}  // namespace qzx::scanline
