/*
 * Provides independent, stateless measurements on quadrangles and OCR results. The straightening
 * path runs from locationQuad, which cuts a region out of a document, through dewarpSizeFromQuad
 * to quadMeanSides, whose mean sides set the target's proportions. The frame test and the
 * conversion of characters to points stand apart from it.
 */
#include "recognition/detectors/DocumentGeometry.h"

#include <algorithm>
#include <cmath>

namespace qzx {

namespace {

constexpr int kInsideMargin = 10;

inline double sideLength(const cv::Point_<short>& a, const cv::Point_<short>& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

float saturatedCornerDistance(const cv::Point_<short>& a, const cv::Point_<short>& b) {
    // Two 16-bit coordinates can differ by up to 65535: 30000 and -10000 are 40000 apart, which
    // counts as 32767.
    const float dx = float(std::clamp(int(a.x) - int(b.x), -32768, 32767));
    const float dy = float(std::clamp(int(a.y) - int(b.y), -32768, 32767));
    return std::sqrt(dx * dx + dy * dy);
}

QuadMeanSides quadMeanSides(const Quadrangle& quad) {
    const double top = sideLength(quad.upperLeft(), quad.upperRight());
    const double bottom = sideLength(quad.lowerLeft(), quad.lowerRight());
    const double left = sideLength(quad.upperLeft(), quad.lowerLeft());
    const double right = sideLength(quad.upperRight(), quad.lowerRight());
    QuadMeanSides sides;
    // Truncation happens on the sum and again on halving: 100.6 + 102.7 = 203.3 becomes 203, then
    // a width of 101.
    sides.widthSum = int(std::clamp(std::trunc(top + bottom), -32768.0, 32767.0));
    sides.heightSum = int(std::clamp(std::trunc(left + right), -32768.0, 32767.0));
    sides.width = sides.widthSum / 2;
    sides.height = sides.heightSum / 2;
    return sides;
}

bool isQuadInsideImage(std::int16_t width, std::int16_t height, const Quadrangle& quad) {
    for (const auto& p : quad.points_) {
        // The upper bound is exclusive: a width of 640 accepts x from -10 to 649.
        if (p.x < -kInsideMargin || p.x >= width + kInsideMargin) return false;
        if (p.y < -kInsideMargin || p.y >= height + kInsideMargin) return false;
    }
    return true;
}

DewarpGeometry dewarpSizeFromQuad(std::int32_t wantedHeight, const Quadrangle& quad) {
    const QuadMeanSides sides = quadMeanSides(quad);
    const int h = sides.height, w = sides.width;
    // Height at which the width would be exactly the maximum. For a 1000 x 600 quadrangle it is
    // 1200, so a wanted height of 1500 gives 2000 x 1200 and one of 300 gives 500 x 300. Zero
    // sides skip the divisions and end as an empty target.
    const std::int64_t h2000 = w != 0 ? std::int64_t(h) * kMaxDewarpWidth / w : 0;
    const std::int64_t hSel = std::min<std::int64_t>(h2000, wantedHeight);
    const std::int64_t wSel = h != 0 ? hSel * w / h : 0;
    std::int64_t width = wSel, height = hSel;
    if (wSel > kMaxDewarpWidth) {
        width = kMaxDewarpWidth;
        height = h2000;
    }
    // Target corners are 16-bit, so the height has to stay within that range.
    height = std::min<std::int64_t>(height, 32767);
    // A target without area cannot be straightened onto.
    if (width <= 0 || height <= 0) width = height = 0;
    return DewarpGeometry{quad, Quadrangle::fromSize(int(width), int(height))};
}

DewarpGeometry locationQuad(const std::array<float, 4>& location, std::int32_t wantedHeight,
                            const Quadrangle& documentQuad) {
    const float xEnd = location[0] + location[2];
    const float yEnd = location[1] + location[3];
    // Columns are cut first and rows then cut from that strip. A location of (0.1, 0.2, 0.5, 0.3)
    // covers 0.1 to 0.6 across and 0.2 to 0.5 down; the wanted height applies to this region, not
    // to the whole document.
    const Quadrangle columns = mv::cropQuadrangleHorizontally(documentQuad, location[0], xEnd);
    const Quadrangle region = mv::cropQuadrangleVertically(columns, location[1], yEnd);
    return dewarpSizeFromQuad(wantedHeight, region);
}

DisplayablePoints makePointsDetectionFromOcrResult(const ocr::OcrResult& result) {
    DisplayablePoints points;
    // A first pass counts the characters so that the points are allocated once.
    std::size_t count = 0;
    for (const ocr::OcrBlock& block : result.blocks_)
        for (const ocr::OcrLine& line : block.lines_) count += line.chars_.size();
    points.points.reserve(count);
    for (const ocr::OcrBlock& block : result.blocks_) {
        for (const ocr::OcrLine& line : block.lines_) {
            for (const ocr::CharWithVariants& c : line.chars_) {
                const ocr::Box& box = c.char_.box;
                // Integer halving rounds the centre down: x = 10 and width 5 give 12.
                const auto x = std::int16_t(box.x + std::int16_t(box.width / 2));
                const auto y = std::int16_t(box.y + std::int16_t(box.height / 2));
                points.points.emplace_back(x, y);
            }
        }
    }
    // The points stay in the coordinates of the boxes; the transform is passed along, not applied.
    points.transform = result.transform_;
    points.detectionCode = 1;
    points.detectionStatus = 1;
    points.pointsFlag = 1;
    return points;
}

}  // namespace qzx
