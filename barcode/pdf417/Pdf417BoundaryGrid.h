#pragma once
// The column boundaries of a PDF417 symbol rebuilt from the parts of its
// traced boundary lines that reached the symbol's top or bottom edge. Glare,
// a blot or a torn corner stops the tracing of the boundaries it covers; the
// boundaries lie at known module positions (every 17 modules, the stop
// pattern 18), so the ends of the boundaries that were traced to an edge
// give the ends of every other one along that edge.

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace qzx::barcode {

class Pdf417BoundaryGrid {
public:
    virtual ~Pdf417BoundaryGrid() = default;

    /// Fits the grid of a symbol of `columns` data columns and `rows` rows
    /// from its boundary lines in the direction of travel (`side` 1 from the
    /// start pattern, 2 from the stop pattern; one-point lines are boundaries
    /// not traced). False when fewer than two lines reach the top edge or
    /// fewer than two reach the bottom edge.
    bool fit(const std::vector<std::vector<cv::Point>>& lines, int side, int32_t columns, int32_t rows);

    /// Position of boundary line `k` across the symbol in modules from the
    /// entry pattern's outer edge (0 .. 17 * columns + 69).
    static float modulePosition(size_t k, int side, int32_t columns);

    /// Ends of every boundary line 0 .. columns + 4 on the top and bottom edge
    /// (in the lines' own order: top = the end their first points lie at).
    std::vector<cv::Point2f> top;
    std::vector<cv::Point2f> bottom;
    /// Boundary lines that were traced from edge to edge.
    int32_t completeLines = 0;
};

}  // namespace qzx::barcode
