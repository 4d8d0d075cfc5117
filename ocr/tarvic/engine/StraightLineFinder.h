#pragma once
// Finds straight line segments in a page: edge pixels whose gradient
// directions agree are grown into regions, a line is fitted to every long
// enough region and clipped to its box, and segments that continue each other
// across a short gap are merged. The text detector uses it to find rules,
// frames and underlines.

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/Line.h"

namespace ocr {

class StraightLineFinder {
public:
    StraightLineFinder(int32_t minSize, int32_t maxGap) : minSize_(minSize), maxGap_(maxGap) {}
    virtual ~StraightLineFinder() = default;

    /// Canny edges of the image (50, 150, aperture 3, L1 norm), then
    /// findInEdges with them as mask and the image as source.
    virtual void findInImage(std::vector<mv::LineSegment>& out, const cv::Mat& image) const;
    /// Appends one segment per line found among the pixels where the mask is
    /// non-zero, directions taken from the source. Both 8-bit single-channel
    /// and of the same size; anything else finds nothing (logged).
    virtual void findInEdges(std::vector<mv::LineSegment>& out, const cv::Mat& mask, const cv::Mat& source) const;

    /// Regions of the 8-bit direction-bin image (0 = no edge, 1..bins):
    /// raster-order growth where a pixel joins a neighbour (upper, left,
    /// upper-left, upper-right) whose seed bin r satisfies (b - r) mod bins in
    /// {0, 1, 2}. Regions in label order, points in raster order.
    static std::vector<std::vector<cv::Point>> growRegions(const cv::Mat& directionBins, int bins);

    /// The least-squares line through the points clipped to the box: start
    /// and end, or none when fewer than two box-edge crossings lie in the box.
    static std::optional<std::pair<cv::Point, cv::Point>> fitSegment(const std::vector<cv::Point>& points,
                                                                     const cv::Rect& box);

    int32_t minSize() const { return minSize_; }
    int32_t maxGap() const { return maxGap_; }

private:
    int32_t minSize_;
    int32_t maxGap_;
};

}  // namespace ocr
