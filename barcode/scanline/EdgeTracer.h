#pragma once
// Follows one bar edge across a symbol, column by column (or row by row), from
// a point on it: in each neighbouring column it takes the strongest edge of
// the same direction within a small radius of the previous position and stops
// where the edge is lost.

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "barcode/scanline/EdgeExtractor.h"
#include "barcode/scanline/RowDecoder.h"

namespace qzx::scanline {

/// The edge to follow.
struct EdgeTraceParams {
    /// 0: the edge runs more along x (steps column to column); 1: more along y
    /// (steps row to row).
    uint8_t orientation = 0;
    /// Order of the output points; with the caller's polarity, the edge
    /// direction looked for.
    uint8_t direction = 0;
    /// Sideways movement allowed from one column (row) to the next: 1 or 2.
    uint8_t radius = 1;
    float moduleWidth = 0;
    uint32_t threeModules = 0;  // nearest integer to 3 module widths
};

/// Params for the edge at a found pattern with module width `moduleWidth`.
void traceParamsFromHit(const PatternHit& hit, EdgeTraceParams& params, float moduleWidth);
/// Radius and module width from the two ends of a traced edge.
void traceParamsFromEnds(float ax, float ay, float bx, float by, EdgeTraceParams& params, float moduleWidth);

struct EdgeTrace {
    cv::Point a;                    // first point of `points`
    cv::Point b;                    // last point of `points`
    std::vector<cv::Point> points;  // every traced point from a to b
};

class EdgeTracer {
public:
    /// Mode 1 for the linear detectors, 0 for the PDF417 engine; both follow
    /// the edge with the same filter.
    explicit EdgeTracer(uint32_t mode, Ref<mv::PixelConverter> converter = {});

    /// Traces from `start`. Without an edge, or from a start outside the
    /// image, both ends are the start and the list holds it alone. A side
    /// stops before taking a point within distance 1 of `stop`.
    void traceEdge(const cv::Mat& image, cv::Point start, const EdgeTraceParams& params, bool polarity,
                   std::optional<cv::Point> stop, EdgeTrace& out);

    uint32_t mode() const { return mode_; }

private:
    // Steps from `from` along one side; the points go to `side`.
    void traceSide(const cv::Mat& image, cv::Point from, const EdgeTraceParams& params, bool reversed, int step,
                   const std::optional<cv::Point>& stop, std::vector<cv::Point>& side);

    std::vector<cv::Point> left_, right_, up_, down_;
    uint32_t mode_;
    EdgeExtractor extractor_;
};

}  // namespace qzx::scanline
