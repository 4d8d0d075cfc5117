/*
 * Turns edge pixels into straight segments in three stages: pixels of like gradient direction are
 * labelled into regions, each region gets a fitted line cut to its bounding box, and collinear
 * neighbours are joined. An image enters through Canny or a caller brings its own edge mask; both
 * paths meet in findInEdges. Between stages a region travels as a SegmentRecord, whose ends and
 * length are recomputed from its points and box after each change. Results are appended to the
 * caller's vector, which is not cleared.
 */
#include "ocr/tarvic/engine/StraightLineFinder.h"

#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "core/imaging/ImageKernels.h"
#include "core/runtime/Log.h"
#include "ocr/tarvic/engine/UnionFind.h"

namespace ocr {

namespace {

// Serves both as the bin count for the direction kernel and as the modulus in growRegions; the two
// must agree or the wrap-around goes wrong.
constexpr int kDirectionBins = 32;

// Points and box are the source data; start, end and length are derived from them by refit. A
// merged or too short record is switched off through active rather than erased, so indices hold
// during the merge loop.
struct SegmentRecord {
    std::vector<cv::Point> points;
    cv::Rect box;
    cv::Point start, end;
    int32_t length = 0;
    bool active = false;
};

cv::Rect boxOf(const std::vector<cv::Point>& points) {
    int minX = std::numeric_limits<int>::max(), minY = minX, maxX = std::numeric_limits<int>::min(), maxY = maxX;
    for (const cv::Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Must come before the subtraction: without points the extremes still hold the int limits, and
    // their difference would overflow.
    if (points.empty()) return {};
    return {minX, minY, maxX - minX + 1, maxY - minY + 1};
}

// Distance between the end pixels, not a pixel count: a horizontal run of 10 pixels has length 9.
// The squares are summed in 64 bits.
int32_t lengthOf(const cv::Point& a, const cv::Point& b) {
    const int64_t dx = b.x - a.x, dy = b.y - a.y;
    return static_cast<int32_t>(std::lround(std::sqrt(static_cast<float>(dx * dx + dy * dy))));
}

// Sum of the perpendicular distances of a's two ends from the line through b.
float endDistanceSum(const SegmentRecord& a, const SegmentRecord& b) {
    const float ux = static_cast<float>(b.end.x - b.start.x), uy = static_cast<float>(b.end.y - b.start.y);
    auto cross = [&](const cv::Point& p) {
        return std::fabs(ux * static_cast<float>(p.y - b.start.y) - uy * static_cast<float>(p.x - b.start.x));
    };
    // Each cross product is the distance times b's length, hence the division. b.length must not
    // be zero; the caller checks that first.
    return cross(a.start) / static_cast<float>(b.length) + cross(a.end) / static_cast<float>(b.length);
}

// Needs points and box set beforehand. On failure the old ends and length stay as they were.
bool refit(SegmentRecord& r) {
    const auto fitted = StraightLineFinder::fitSegment(r.points, r.box);
    if (!fitted) return false;
    r.start = fitted->first;
    r.end = fitted->second;
    r.length = lengthOf(r.start, r.end);
    return true;
}

}  // namespace

void StraightLineFinder::findInImage(std::vector<mv::LineSegment>& out, const cv::Mat& image) const {
    if (image.empty() || image.type() != CV_8UC1) {
        qzx::log(4, "func", "line", __LINE__, "StraightLineFinder: 8-bit single-channel image expected");
        return;
    }
    cv::Mat edges;
    cv::Canny(image, edges, 50, 150, 3, false);
    findInEdges(out, edges, image);
}

std::vector<std::vector<cv::Point>> StraightLineFinder::growRegions(const cv::Mat& bins, int binCount) {
    std::vector<std::vector<cv::Point>> regions;
    if (bins.empty() || bins.type() != CV_8UC1 || binCount <= 0) return regions;
    const int rows = bins.rows, cols = bins.cols;
    cv::Mat labels(rows, cols, CV_32SC1, cv::Scalar(0));
    LabelForest forest;  // label 0 is "none"
    // Entry 0 is a filler, so that a label indexes its own seed bin.
    std::vector<int> seed(1, 0);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* d = bins.ptr<uint8_t>(y);
        const uint8_t* du = y > 0 ? bins.ptr<uint8_t>(y - 1) : nullptr;
        int32_t* l = labels.ptr<int32_t>(y);
        const int32_t* lu = y > 0 ? labels.ptr<int32_t>(y - 1) : nullptr;
        for (int x = 0; x < cols; ++x) {
            const int b = d[x];
            if (b == 0) continue;
            int32_t candidates[4];
            int count = 0;
            auto consider = [&](bool exists, uint8_t bin, int32_t label) {
                if (!exists || bin == 0 || label == 0) return;
                const int r = seed[forest.parent(label)];
                // The second modulo makes negative differences positive, so the bins close into a
                // circle. With 32 bins, b = 1 and r = 32 give -31, then 1, and the pixel joins; b
                // = 1 and r = 2 give 31, and it does not.
                const int diff = ((b - r) % binCount + binCount) % binCount;
                if (diff <= 2) candidates[count++] = label;
            };
            // Arguments are evaluated before consider can test exists, so each one guards its own
            // pointer and column.
            consider(du != nullptr, du ? du[x] : 0, lu ? lu[x] : 0);
            consider(x > 0, x > 0 ? d[x - 1] : 0, x > 0 ? l[x - 1] : 0);
            consider(du != nullptr && x > 0, du && x > 0 ? du[x - 1] : 0, lu && x > 0 ? lu[x - 1] : 0);
            consider(du != nullptr && x + 1 < cols, du && x + 1 < cols ? du[x + 1] : 0,
                     lu && x + 1 < cols ? lu[x + 1] : 0);
            if (count == 0) {
                // The forest and seed grow together; the bin that opens a region is the one later
                // pixels are compared with.
                l[x] = forest.add();
                seed.push_back(b);
                continue;
            }
            // The last accepted neighbour gives the label, and uniting it with the others joins
            // regions that meet at this pixel.
            l[x] = candidates[count - 1];
            for (int i = 0; i < count; ++i) forest.unite(l[x], candidates[i]);
        }
    }
    // Roots numbered in label order, points in raster order.
    std::vector<int32_t> regionOf(forest.size(), -1);
    for (int32_t label = 1; label < static_cast<int32_t>(forest.size()); ++label) {
        if (forest.parent(label) == label) {
            regionOf[label] = static_cast<int32_t>(regions.size());
            regions.emplace_back();
        }
    }
    // A second pass is needed because labels may be united long after their pixels were visited;
    // find leads each to its final root.
    for (int y = 0; y < rows; ++y) {
        const int32_t* l = labels.ptr<int32_t>(y);
        for (int x = 0; x < cols; ++x)
            if (l[x] != 0) regions[regionOf[forest.find(l[x])]].emplace_back(x, y);
    }
    return regions;
}

std::optional<std::pair<cv::Point, cv::Point>> StraightLineFinder::fitSegment(const std::vector<cv::Point>& points,
                                                                              const cv::Rect& box) {
    if (points.size() < 2 || box.width <= 0 || box.height <= 0) return std::nullopt;
    cv::Vec4f line;
    cv::fitLine(points, line, cv::DIST_L2, 0, 0.01, 0.01);
    for (int i = 0; i < 4; ++i)
        if (std::fabs(line[i]) < 1e-6f) line[i] = 0.0f;
    const float vx = line[0], vy = line[1], x0 = line[2], y0 = line[3];
    const int left = box.x, right = box.x + box.width - 1, top = box.y, bottom = box.y + box.height - 1;
    auto round = [](float v) { return static_cast<int>(std::lround(v)); };
    if (vx == 0.0f) return std::make_pair(cv::Point(round(x0), top), cv::Point(round(x0), bottom));
    if (vy == 0.0f) return std::make_pair(cv::Point(left, round(y0)), cv::Point(right, round(y0)));
    // Where the line meets the four box sides. For x 0 to 10, y 0 to 5 and the line y = x / 2,
    // left and top both give (0, 0), right and bottom both (10, 5).
    const cv::Point crossings[4] = {
        {left, round((static_cast<float>(left) - x0) * vy / vx + y0)},
        {right, round((static_cast<float>(right) - x0) * vy / vx + y0)},
        {round((static_cast<float>(top) - y0) * vx / vy + x0), top},
        {round((static_cast<float>(bottom) - y0) * vx / vy + x0), bottom},
    };
    std::vector<cv::Point> kept;
    for (const cv::Point& p : crossings)
        if (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom) kept.push_back(p);
    if (kept.size() < 2) return std::nullopt;
    // Corner crossings come twice, so the farthest pair is sought. Starting at -1 lets even two
    // coinciding points give a result.
    int64_t best = -1;
    std::pair<cv::Point, cv::Point> result;
    for (size_t a = 0; a < kept.size(); ++a) {
        for (size_t b = a + 1; b < kept.size(); ++b) {
            const int64_t dx = kept[b].x - kept[a].x, dy = kept[b].y - kept[a].y;
            const int64_t d = dx * dx + dy * dy;
            if (d > best) {
                best = d;
                result = {kept[a], kept[b]};
            }
        }
    }
    return result;
}

void StraightLineFinder::findInEdges(std::vector<mv::LineSegment>& out, const cv::Mat& mask,
                                     const cv::Mat& source) const {
    if (mask.empty() || mask.type() != CV_8UC1 || source.type() != CV_8UC1 || source.size() != mask.size()) {
        qzx::log(4, "func", "line", __LINE__, "StraightLineFinder: mask and source must be 8-bit of one size");
        return;
    }
    cv::Mat directions;
    mv::maskedGradientDirection(source, mask, kDirectionBins, directions);
    // The direction kernel leaves columns 0 and cols - 1 at 0 as well.

    std::vector<SegmentRecord> records;
    for (std::vector<cv::Point>& points : growRegions(directions, kDirectionBins)) {
        SegmentRecord r;
        r.box = boxOf(points);
        // Cheap test first: the sum of the sides is never below the diagonal. With a least size of
        // 6, a 3 by 4 box passes here (7) and fails the next test (5).
        if (r.box.width + r.box.height < minSize_) continue;
        // A segment clipped to the box is no longer than its diagonal: one
        // under the least length is dropped below anyway, unmerged.
        if (lengthOf({0, 0}, {r.box.width, r.box.height}) < minSize_) continue;
        r.points = std::move(points);
        if (!refit(r)) continue;  // no segment inside the box
        r.active = true;
        records.push_back(std::move(r));
    }
    // Done before merging, so short pieces cannot be chained into a long segment.
    for (SegmentRecord& r : records)
        if (r.length < minSize_) r.active = false;

    for (size_t i = 0; i < records.size(); ++i) {
        SegmentRecord& a = records[i];
        if (!a.active) continue;
        for (size_t j = i + 1; j < records.size(); ++j) {
            SegmentRecord& b = records[j];
            if (!b.active) continue;
            const double toStart = std::hypot(double(b.start.x - a.start.x), double(b.start.y - a.start.y));
            const double toEnd = std::hypot(double(b.end.x - a.start.x), double(b.end.y - a.start.y));
            // Measured from a's start to b's nearer end, so it spans a plus the gap. With a from
            // (0, 0) to (20, 0) and b from (24, 0) to (40, 0), d is 24 and the gap 4, against a
            // limit of 8 or maxGap_, whichever is less.
            const int64_t d = static_cast<int64_t>(std::min(toStart, toEnd));
            if (d < a.length) continue;
            if (d - a.length > std::min<int64_t>(std::min(a.length, b.length) / 2, maxGap_)) continue;
            if (a.length <= 0 || b.length <= 0) continue;
            // Tested both ways because a short segment's ends lie near a long line even when it is
            // tilted. With a from (0, 0) to (100, 0) and b from (104, 0) to (114, 2), b's ends sum
            // to 2, but a's ends sum to 21.6 from b's line.
            if (endDistanceSum(a, b) > 3.0f || endDistanceSum(b, a) > 3.0f) continue;
            // Worked on a copy, so a failed refit leaves both segments untouched. After a success,
            // a is longer and the following candidates are measured against its new ends.
            SegmentRecord merged = a;
            merged.points.insert(merged.points.end(), b.points.begin(), b.points.end());
            // The joint box also covers the gap, so the refitted segment runs across it.
            merged.box = a.box | b.box;
            if (!refit(merged)) continue;
            a = std::move(merged);
            b.active = false;
        }
    }
    for (const SegmentRecord& r : records)
        if (r.active) out.emplace_back(r.start, r.end);
}

}  // namespace ocr
