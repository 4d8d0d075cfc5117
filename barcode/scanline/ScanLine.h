#pragma once
// One line of pixels (an image row or column) read by the scan-line readers,
// the holder of the image they scan and the fixed order in which candidate
// localisation visits rows and columns.

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace qzx::scanline {

/// A one-pixel-wide view into an image (or a resampled copy of one) and where
/// it came from. A position along the line is measured in line pixels from its
/// first pixel; position p is the image point (p, index) on a row and (index,
/// p) on a column.
class ScanLine {
public:
    static constexpr int32_t kColumn = 0;
    static constexpr int32_t kRow = 1;

    ScanLine() = default;
    /// Shares the pixels of `pixels` (1 x N for a row, N x 1 for a column).
    ScanLine(cv::Mat pixels, int32_t orientation, int32_t index)
        : line(std::move(pixels)), orientation(orientation), index(index), exactIndex(static_cast<float>(index)) {}
    ScanLine(const ScanLine&) = default;
    ScanLine& operator=(const ScanLine&) = default;
    virtual ~ScanLine() = default;

    /// Number of pixels along the line.
    int length() const { return line.empty() ? 0 : std::max(line.rows, line.cols); }

    /// Keeps the pixels [max(start, 0), min(end, length - 1)) (the last pixel
    /// is never kept) and records the first kept pixel in `offset`. A range
    /// that keeps nothing leaves an empty line and returns false.
    bool crop(int start, int end);

    cv::Mat line;
    int32_t orientation = kColumn;
    int32_t index = 0;
    /// The line's row (column) in the resampled image without rounding:
    /// source index times scale. Hits take their across coordinate from it,
    /// so that lines resampled by 0.5 or 0.25 keep their true spacing.
    float exactIndex = 0.0f;
    float scale = 1.0f;
    float offset = 0.0f;
    uint8_t regionCheck = 1;
};

/// The image scanned by one localisation call (shared, not copied).
struct ScanGrid {
    cv::Mat image;
    uint8_t spacing = 30;
};

/// One entry of the scan order.
struct ScanLinePlacement {
    int32_t orientation = ScanLine::kRow;
    int32_t index = 0;
    bool operator==(const ScanLinePlacement&) const = default;
};

/// The rows and columns to scan for an image of `rows` x `cols`, nearest the
/// centre first: the middle row and column, then rows and columns alternately
/// above/below (left/right), and last the surplus lines of the family with
/// more lines. Placements may lie outside a very small image.
std::vector<ScanLinePlacement> scanLineLayout(int rows, int cols);

/// The layout's lines over `image`, sharing its pixels; placements outside
/// the image are left out.
std::vector<ScanLine> buildScanLines(const cv::Mat& image);

}  // namespace qzx::scanline
