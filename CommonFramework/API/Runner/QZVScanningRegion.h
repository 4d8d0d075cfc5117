#pragma once
// The scanning region of a rectangle drawn in a view: the rectangle's
// position and size as fractions of the view's bounds, which is what the
// camera screens and the camera coordinator take as a scanning region.

#include <opencv2/core/types.hpp>

/// `frame` relative to `bounds`: ((minX(frame) - minX(bounds)) / width(bounds),
/// (minY(frame) - minY(bounds)) / height(bounds), width(frame) / width(bounds),
/// height(frame) / height(bounds)). Rectangles of negative size are taken by
/// their extent, as drawing rectangles are. Bounds without area (or with a
/// coordinate that is not finite) give the zero rectangle.
cv::Rect2d QZVscanningRegionForFrameInBounds(const cv::Rect2d& frame, const cv::Rect2d& bounds);
