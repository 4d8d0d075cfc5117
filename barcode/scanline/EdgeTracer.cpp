/*
 * Follows one bar edge through the image in both directions from a start point. traceParamsFromHit
 * or traceParamsFromEnds prepares the search radius and module width; traceEdge selects the
 * filter, lets traceSide walk column by column or row by row to each side, and joins both halves
 * into one ordered point list. The side lists are members reused by each trace.
 */
#include "barcode/scanline/EdgeTracer.h"

#include <algorithm>
#include <cmath>

namespace qzx::scanline {

namespace {

// The radius is 1 near the axes and 2 for angles between 30 and 60 degrees, where an edge drifts
// about 0.6 to 1 pixel per step.
uint8_t radiusForAngle(float a) {
    if (a >= 45.0f) return a >= 60.0f ? 1 : 2;
    return a > 30.0f ? 2 : 1;
}

void setModuleWidth(EdgeTraceParams& params, float m) {
    params.moduleWidth = m;
    const double three = std::round(3.0 * static_cast<double>(m));
    // A module of 2.15 gives round(6.45) = 6. Zero, negative and NaN widths end up as 0, and the
    // upper clamp keeps the conversion within the range of uint32_t.
    params.threeModules = three > 0.0 ? static_cast<uint32_t>(std::min(three, 4294967295.0)) : 0u;
}

}  // namespace

void traceParamsFromHit(const PatternHit& hit, EdgeTraceParams& params, float moduleWidth) {
    setModuleWidth(params, moduleWidth);
    const float a = std::fabs(hit.angle);
    // At 45 degrees or more the trace steps over rows and looks for the edge along x; below that
    // it steps over columns and looks along y.
    if (a >= 45.0f) {
        params.orientation = 1;
        params.direction = hit.x2 < hit.x1 ? 1 : 0;
    } else {
        params.orientation = 0;
        params.direction = hit.y2 < hit.y1 ? 1 : 0;
    }
    params.radius = radiusForAngle(a);
}

// Sets only radius and module width; orientation and direction stay as the caller left them. Equal
// x values are handled apart to avoid dividing by zero.
void traceParamsFromEnds(float ax, float ay, float bx, float by, EdgeTraceParams& params, float moduleWidth) {
    const float a = ax == bx ? 90.0f : std::fabs(std::atan((by - ay) / (ax - bx)) * 57.295776f);
    params.radius = radiusForAngle(a);
    setModuleWidth(params, moduleWidth);
}

EdgeTracer::EdgeTracer(uint32_t mode, Ref<mv::PixelConverter> converter)
    : mode_(mode), extractor_(std::move(converter)) {
    for (auto* list : {&left_, &right_, &up_, &down_}) list->reserve(40);
}

void EdgeTracer::traceSide(const cv::Mat& image, cv::Point from, const EdgeTraceParams& params, bool reversed,
                           int step, const std::optional<cv::Point>& stop, std::vector<cv::Point>& side) {
    const bool columns = params.orientation == 0;
    cv::Point p = from;
    for (;;) {
        const int next = (columns ? p.x : p.y) + step;
        const int limit = columns ? image.cols : image.rows;
        // Never column (row) 0 on the low side; up to the last on the high side.
        if (step < 0 ? next < 1 : next > limit - 1) break;
        const cv::Mat line = columns ? image.col(next) : image.row(next);
        // The search is centred on the last point found, so the trace can follow a slanted or bent
        // edge. It ends at the first line where the edge is too weak or the window would leave the
        // image.
        const EdgeExtractor::NearEdge edge =
            extractor_.findEdgeNear(line, columns ? p.y : p.x, params.radius, reversed);
        if (edge.status != ScanStatus::kSuccess || !edge.found) break;
        const cv::Point q = columns ? cv::Point(next, p.y + edge.offset) : cv::Point(p.x + edge.offset, next);
        // Ends the trace within a pixel of the stop point, without storing the point that got
        // there.
        if (stop && cv::norm(q - *stop) <= 1.0) break;
        side.push_back(q);
        p = q;
    }
}

void EdgeTracer::traceEdge(const cv::Mat& image, cv::Point start, const EdgeTraceParams& params, bool polarity,
                           std::optional<cv::Point> stop, EdgeTrace& out) {
    out.points.clear();
    for (auto* list : {&left_, &right_, &up_, &down_}) list->clear();
    if (mode_ == 0) {
        extractor_.selectParameters(0);
    } else {
        extractor_.selectParameters(0, params.moduleWidth);
    }
    const bool reversed = params.direction != (polarity ? 1 : 0);
    const bool inside = start.x >= 0 && start.y >= 0 && start.x < image.cols && start.y < image.rows;

    std::vector<cv::Point>& low = params.orientation == 0 ? left_ : up_;
    std::vector<cv::Point>& high = params.orientation == 0 ? right_ : down_;
    // The start goes into one list only, so it appears once in the result. It is stored even when
    // it lies outside the image, which keeps front() and back() below valid; both ends then equal
    // the start.
    low.push_back(start);
    if (inside && image.depth() == CV_8U) {
        traceSide(image, start, params, reversed, -1, stop, low);
        traceSide(image, start, params, reversed, +1, stop, high);
    }
    // direction 0: high end ... start ... low end for rows of columns (right to
    // left), low ... high for rows (top to bottom); direction 1 the other way.
    const bool lowFirst = (params.orientation == 0) == (params.direction == 1);
    out.points.reserve(low.size() + high.size());
    // Each list runs outwards from the start, so the first one is inserted backwards: low rows 10,
    // 9, 8 and high row 11 become 8, 9, 10, 11.
    if (lowFirst) {
        out.points.insert(out.points.end(), low.rbegin(), low.rend());
        out.points.insert(out.points.end(), high.begin(), high.end());
    } else {
        out.points.insert(out.points.end(), high.rbegin(), high.rend());
        out.points.insert(out.points.end(), low.begin(), low.end());
    }
    out.a = out.points.front();
    out.b = out.points.back();
}

}  // namespace qzx::scanline
