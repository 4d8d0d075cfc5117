#pragma once
// Rectangle terms shared by the segmenter's grouping steps. Rectangles are
// x, y, width, height; right = x + width and bottom = y + height. Areas are
// 64-bit so that no page size overflows them.

#include <algorithm>
#include <cstdint>

#include <opencv2/core/types.hpp>

namespace ocr::rect {

inline int64_t area(const cv::Rect& r) { return int64_t{r.width} * r.height; }
inline int32_t shortSide(const cv::Rect& r) { return std::min(r.width, r.height); }

/// Length of the common x range; negative when the ranges are apart.
inline int32_t horizontalOverlap(const cv::Rect& a, const cv::Rect& b) {
    return std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
}
inline int32_t verticalOverlap(const cv::Rect& a, const cv::Rect& b) {
    return std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
}

/// Common area; 0 unless the rectangles share at least one pixel both ways.
inline int64_t intersection(const cv::Rect& a, const cv::Rect& b) {
    const int32_t h = horizontalOverlap(a, b);
    const int32_t v = verticalOverlap(a, b);
    return h >= 1 && v >= 1 ? int64_t{h} * v : 0;
}

/// a lies inside b: their intersection is a's whole area.
inline bool inside(const cv::Rect& a, const cv::Rect& b) { return intersection(a, b) == area(a); }

inline int32_t horizontalGap(const cv::Rect& a, const cv::Rect& b) { return std::max(0, -horizontalOverlap(a, b)); }
inline int32_t verticalGap(const cv::Rect& a, const cv::Rect& b) { return std::max(0, -verticalOverlap(a, b)); }

/// Shared rows over the smaller height, in single precision.
inline float verticalOverlapRatio(const cv::Rect& a, const cv::Rect& b) {
    return static_cast<float>(std::max(0, verticalOverlap(a, b))) / static_cast<float>(std::min(a.height, b.height));
}

/// The smallest rectangle holding both.
inline cv::Rect unite(const cv::Rect& a, const cv::Rect& b) {
    const int32_t x = std::min(a.x, b.x);
    const int32_t y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

}  // namespace ocr::rect
