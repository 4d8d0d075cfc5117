#pragma once
// Small geometry helpers of the view tree. Points, sizes and rectangles are
// OpenCV's double forms (cv::Point2d, cv::Size2d, cv::Rect2d), in points, with
// y growing downwards.

#include <opencv2/core/types.hpp>

namespace plat {

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

inline cv::Point2d rectCenter(const cv::Rect2d& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
inline cv::Rect2d insetRect(const cv::Rect2d& r, const EdgeInsets& e) {
    return {r.x + e.left, r.y + e.top, r.width - e.left - e.right, r.height - e.top - e.bottom};
}
/// True when `p` lies inside `r`, the lower and right edges excluded.
inline bool rectContains(const cv::Rect2d& r, cv::Point2d p) {
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

}  // namespace plat
