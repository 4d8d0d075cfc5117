/*
 * Walks straight lines of pixels between paired points of two boundary lines and collects one
 * profile per pair. sampleRowProfiles first brings both lines to the same number of points, then
 * has sampleProfile fill one shared sampler row by row. The result is all or nothing: a single row
 * that cannot be sampled empties the whole set.
 */
#include "barcode/pdf417/Pdf417ProfileSampling.h"

#include <cmath>
#include <cstdlib>

#include "barcode/scanline/EdgeExtractor.h"
#include "barcode/scanline/LineWalk.h"
#include "core/imaging/Line.h"

namespace qzx::barcode {

namespace {

// Half the taps of the column filter beyond its centre, plus one.
constexpr double kFilterMargin = 3.0;

bool inside(cv::Size size, cv::Point p) { return p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height; }

// Indices of the points kept when `drop` points are left out evenly.
std::vector<cv::Point> thinned(const std::vector<cv::Point>& line, size_t drop) {
    if (drop == 0) return line;
    const size_t n = line.size();
    std::vector<bool> left(n, false);
    for (size_t j = 1; j <= drop; ++j) {
        // The step n / (drop + 1) spreads the gaps and spares both ends: 10 points with 2 to drop
        // give 3.33 and 6.67, so indices 3 and 7 go.
        const auto index = static_cast<size_t>(std::lround(static_cast<double>(n) / static_cast<double>(drop + 1) *
                                                           static_cast<double>(j)));
        if (index < n) left[index] = true;
    }
    std::vector<cv::Point> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (!left[i]) out.push_back(line[i]);
    }
    return out;
}

}  // namespace

int sampleProfile(cv::Size size, cv::Point a, cv::Point b, scanline::PixelSampler& sampler, bool pattern) {
    // Equal points give no direction in which the line could be extended.
    if (a == b) {
        sampler.reserve(0);
        return scanline::ScanStatus::kNothingFound;
    }
    const double length = cv::norm(b - a);
    // A codeword is 17 modules wide, so s is about one module: 170 pixels give 10, and each end
    // moves by 13.
    const double s = pattern ? 0.0 : length / 17.0;
    const auto amount = static_cast<uint32_t>(std::lround(kFilterMargin + s));
    mv::LineSegment segment(a, b);
    segment.extend(amount, amount);
    if (!inside(size, segment.start()) || !inside(size, segment.end())) {
        sampler.reserve(0);
        return scanline::ScanStatus::kNothingFound;
    }
    scanline::walkLine(segment.start(), segment.end(), sampler);
    return scanline::ScanStatus::kSuccess;
}

int sampleRowProfiles(const cv::Mat& image, const std::vector<cv::Point>& left, const std::vector<cv::Point>& right,
                      const Ref<mv::PixelConverter>& converter, Pdf417Profiles& profiles) {
    profiles.clear();
    const size_t nL = left.size();
    const size_t nR = right.size();
    const size_t m = std::min(nL, nR);
    const size_t d = nL > nR ? nL - nR : nR - nL;
    // With 30 and 40 points the difference of 10 stays below 10.5 and passes; 30 and 41 fail. The
    // limit also keeps the indices dropped by thinned() distinct.
    if (m == 0 || static_cast<double>(d) > 0.35 * static_cast<double>(m)) return scanline::ScanStatus::kNothingFound;
    const std::vector<cv::Point> l = nL > nR ? thinned(left, d) : left;
    const std::vector<cv::Point> r = nR > nL ? thinned(right, d) : right;
    const size_t count = std::min(l.size(), r.size());
    scanline::PixelSampler sampler(image, converter);
    profiles.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (sampleProfile(image.size(), l[i], r[i], sampler, false) != scanline::ScanStatus::kSuccess) {
            profiles.clear();
            return scanline::ScanStatus::kNothingFound;
        }
        // Copied, because the same sampler takes the next row.
        profiles.push_back(sampler.values);
    }
    return scanline::ScanStatus::kSuccess;
}

}  // namespace qzx::barcode
