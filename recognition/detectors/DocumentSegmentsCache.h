#pragma once
// Line segments of one frame, kept in the recognition context's cache so that
// every document detector of the frame shares one line detection.

#include <vector>

#include <opencv2/core.hpp>

#include "parsing/CacheObject.h"

namespace qzx {

class DocumentSegmentsCache : public CacheObject {
public:
    DocumentSegmentsCache(const cv::Rect2f& region, std::vector<cv::Vec4f> segments)
        : region_(region), segments_(std::move(segments)) {}

    /// True when the segments were found for this region (each value within 1e-6).
    bool covers(const cv::Rect2f& region) const;

    /// Region of the frame searched, in frame pixels.
    cv::Rect2f region_;
    /// (x1, y1, x2, y2) in frame pixels.
    std::vector<cv::Vec4f> segments_;
};

}  // namespace qzx
