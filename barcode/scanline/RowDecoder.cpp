/*
 * Matches start and stop patterns against edge positions on a scan line and turns accepted
 * positions into image points. Matching scales the measured widths to the pattern's module count,
 * applies two tolerances and then the region test. The region is kept in pixels of the unscaled
 * image, so setRegionForImage must run before lines that ask for the region check; until then it
 * is empty and rejects their positions.
 */
#include "barcode/scanline/RowDecoder.h"

#include "barcode/scanline/BarcodeCandidate.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace qzx::scanline {

BarSpacePattern::BarSpacePattern(std::string patternName, std::vector<int32_t> elementWidths, bool mirrored)
    : name(std::move(patternName)),
      widths(std::move(elementWidths)),
      totalModules(static_cast<uint32_t>(std::accumulate(widths.begin(), widths.end(), 0))),
      elementCount(static_cast<uint32_t>(widths.size())),
      reversed(mirrored ? 1 : 0) {}

RowDecoder::RowDecoder(Ref<mv::PixelConverter> converter) : extractor(std::move(converter)) {}

RowDecoder::RowDecoder(Ref<mv::PixelConverter> converter, double elementDeviation, double meanDeviation,
                       float preferredWidth)
    : maxElementDeviation(elementDeviation),
      maxMeanDeviation(meanDeviation),
      preferredModuleWidth(preferredWidth),
      extractor(std::move(converter)) {}

float RowDecoder::hitModuleWidth(const BarcodeCandidate& candidate, float startModules, float stopModules) {
    // Without a hit the width is the largest float, so callers must test for it before computing
    // with it. Otherwise a start hit 22 pixels long over 11 modules gives 2.
    if (!candidate.current || !candidate.hasHits()) return std::numeric_limits<float>::max();
    return candidate.current->length / (candidate.current->isStart ? startModules : stopModules);
}

cv::Point2f linePoint(const ScanLine& line, float position) {
    const float index = line.exactIndex;
    return line.orientation == ScanLine::kRow ? cv::Point2f(position, index) : cv::Point2f(index, position);
}

bool RowDecoder::isInRegion(const ScanLine& line, float position) const {
    if (line.regionCheck == 0) return true;
    const float s = line.scale;
    if (!(s > 0.0f)) return false;
    const cv::Point2f p = linePoint(line, position);
    // Dividing by the scale returns to unscaled pixels: at scale 2, position 101 becomes 50.5 and
    // counts as pixel 50.
    const double x = std::trunc(static_cast<double>(p.x / s));
    const double y = std::trunc(static_cast<double>(p.y / s));
    return x >= regionPixels.x && x < static_cast<double>(regionPixels.x) + regionPixels.width &&
           y >= regionPixels.y && y < static_cast<double>(regionPixels.y) + regionPixels.height;
}

void RowDecoder::setRegionForImage(cv::Size size) {
    regionPixels = cv::Rect(static_cast<int>(scanRegion.x * static_cast<float>(size.width)),
                            static_cast<int>(scanRegion.y * static_cast<float>(size.height)),
                            static_cast<int>(scanRegion.width * static_cast<float>(size.width)),
                            static_cast<int>(scanRegion.height * static_cast<float>(size.height)));
}

// A pattern of n elements needs n + 1 edges, so edge i + n must exist. Any failure returns the
// default match, with `matched` false and -1 in the other fields.
PatternMatch RowDecoder::matchPattern(const ScanLine& line, std::span<const float> e, size_t i,
                                      const BarSpacePattern& pattern) const {
    PatternMatch fail;
    const size_t n = pattern.elementCount;
    if (n == 0 || i + n >= e.size()) return fail;
    const float begin = e[i];
    const float end = e[i + n];
    const float span = end - begin;
    if (!(span > 0.0f)) return fail;
    const float modules = static_cast<float>(pattern.totalModules);
    double bars = 0;
    double spaces = 0;
    double total = 0;
    for (size_t k = 0; k < n; ++k) {
        // Width in modules relative to the whole pattern, so no module size is needed: 5 pixels in
        // a span of 22 over 11 modules are 2.5, which deviates by 0.5 from a nominal 2.
        const float w = (e[i + k + 1] - e[i + k]) * modules / span;
        const double d = static_cast<double>(w) - pattern.widths[k];
        if (std::fabs(d) > maxElementDeviation) return fail;
        (k % 2 == 0 ? bars : spaces) += d;
        // The mean uses absolute values, while the bar and space sums keep their sign. As the
        // scaled widths add up to the module count, the two sums cancel apart from rounding, and a
        // positive bar sum means bars wider than nominal.
        total += std::fabs(d);
    }
    if (!(total / static_cast<double>(n) < maxMeanDeviation)) return fail;
    PatternMatch match;
    // For a mirrored pattern the ends are exchanged, so `first` is where the pattern logically
    // begins, at the larger position.
    match.first = pattern.reversed ? end : begin;
    match.second = pattern.reversed ? begin : end;
    if (!isInRegion(line, match.first) || !isInRegion(line, match.second)) return fail;
    match.matched = true;
    match.barSum = bars;
    match.spaceSum = spaces;
    return match;
}

namespace {

PatternHit makeHit(const ScanLine& line, float first, float second, bool reversed, bool isStart) {
    PatternHit hit;
    const cv::Point2f a = linePoint(line, first);
    const cv::Point2f b = linePoint(line, second);
    hit.x1 = a.x;
    hit.y1 = a.y;
    hit.x2 = b.x;
    hit.y2 = b.y;
    // A line is a row or a column, so this equals the difference of the two positions; `angle`
    // keeps its default 0 here.
    hit.length = static_cast<float>(cv::norm(b - a));
    hit.isStart = isStart ? 1 : 0;
    hit.reversed = reversed ? 1 : 0;
    return hit;
}

}  // namespace

PatternHit RowDecoder::makeStartHit(const ScanLine& line, float first, float second, bool reversed) const {
    return makeHit(line, first, second, reversed, true);
}

PatternHit RowDecoder::makeStopHit(const ScanLine& line, float first, float second, bool reversed) const {
    return makeHit(line, first, second, reversed, false);
}

// Matching returns its sums without storing them, so these lists hold only what was added
// elsewhere since the last clear.
void RowDecoder::clearDeviations() {
    startBarDeviations.clear();
    startSpaceDeviations.clear();
    stopBarDeviations.clear();
    stopSpaceDeviations.clear();
}

}  // namespace qzx::scanline
