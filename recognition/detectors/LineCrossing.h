#pragma once
// Where two lines given by a point and a direction cross, in floating point
// (the document outlines' sides and a zone's baselines).

#include <cmath>
#include <opencv2/core/types.hpp>
#include <optional>

namespace qzx {

/// The point where the line through `a` along `da` crosses the line through
/// `b` along `db`; none when the directions are (numerically) parallel.
inline std::optional<cv::Point2f> lineCrossing(cv::Point2f a, cv::Point2f da, cv::Point2f b, cv::Point2f db) {
    const float cross = da.x * db.y - da.y * db.x;
    if (std::fabs(cross) < 1e-6f) return std::nullopt;
    const cv::Point2f w = b - a;
    const float t = (w.x * db.y - w.y * db.x) / cross;
    return a + da * t;
}

}  // namespace qzx
