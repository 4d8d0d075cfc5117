/*
 * Turns the document specifications that suit a frame's orientation into search windows. The
 * largest rectangle of the document's ratio that fits the frame serves as reference: the scale
 * range turns it into minimum, nominal and maximum side lengths, and the maximum lengths then
 * place the window around the frame's centre.
 */
#include "recognition/detectors/SearchWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qzx {

namespace {

// To an integer, halves away from zero; saturated, NaN gives 0.
inline std::int32_t roundSaturated(double v) {
    // NaN fails both comparisons below, and casting NaN or an out-of-range double to an integer is
    // undefined, so these cases must return before the cast.
    if (std::isnan(v)) return 0;
    v = std::round(v);
    if (v <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(v);
}

inline double truncSaturated(double v) { return double(roundSaturated(std::trunc(v))); }

}  // namespace

double expectedAspectRatio(const scanner::DocumentSpecification& specification, bool landscape) {
    if (!specification.hasAspectRatio()) return -1.0;
    // The ratio is width over height: 1.5 stays 1.5 in landscape and becomes 0.667 in portrait.
    return landscape ? specification.aspectRatio_ : 1.0 / specification.aspectRatio_;
}

SearchWindows makeSearchWindows(int orientation, cv::Size size, cv::Size fullSize,
                                const std::vector<const scanner::DocumentSpecification*>& specifications) {
    SearchWindows out;
    out.orientation = orientation;
    out.size = size;
    out.fullSize = fullSize;
    if (size.width <= 0 || size.height <= 0) return out;
    const bool landscape = out.isLandscape();
    const double w = size.width, h = size.height;
    for (const scanner::DocumentSpecification* document : specifications) {
        // Skipped specifications leave no gap, so a window's index need not match the index of its
        // specification.
        if (document == nullptr) continue;
        if (landscape && document->scanningMode_ == scanner::DocumentSpecification::kPortraitOnly) continue;
        if (!landscape && document->scanningMode_ == scanner::DocumentSpecification::kLandscapeOnly) continue;

        double r = expectedAspectRatio(*document, landscape);
        if (r <= 0.0) r = w / h;
        double rw = w, rh = h;
        // For a 1000x500 frame and ratio 1.5 the full width would need a height of 667, so the
        // height stays 500 and the width becomes 750.
        if (w / r > h) {
            rw = truncSaturated(r * h);
        } else {
            rh = truncSaturated(w / r);
        }

        const std::pair<double, double>& scale = landscape ? document->landscapeScale_ : document->portraitScale_;
        const double nominal = std::clamp(scale.first, 0.0, 1.0);
        const double tolerance = std::clamp(scale.second, 0.0, 1.0);
        const double minScale = std::max(nominal - tolerance, 0.0);
        const double maxScale = std::min(nominal + tolerance, 1.0);

        SearchWindow win;
        win.specification = document;
        win.minWidth = roundSaturated(minScale * rw);
        win.minHeight = roundSaturated(minScale * rh);
        win.nominalWidth = roundSaturated(nominal * rw);
        win.nominalHeight = roundSaturated(nominal * rh);
        win.maxWidth = roundSaturated(maxScale * rw);
        win.maxHeight = roundSaturated(maxScale * rh);

        const float cx = float(w) / 2.0f, cy = float(h) / 2.0f;
        const float x0 = std::max(cx - float(win.maxWidth) / 2.0f, 0.0f);
        const float y0 = std::max(cy - float(win.maxHeight) / 2.0f, 0.0f);
        // A range end of 0 keeps the whole margin beside the largest centred document; a magnitude
        // of 1 or more removes it. With w = 1000, maxWidth = 675 and both ends 0.2, x0 is 162.5,
        // left is 130 and width is 740.
        win.left = std::max(x0 * (1.0f - std::fabs(float(document->xRange_.first))), 0.0f);
        win.top = std::max(y0 * (1.0f - std::fabs(float(document->yRange_.first))), 0.0f);
        const float rightMargin = std::max(x0 * (1.0f - std::fabs(float(document->xRange_.second))), 0.0f);
        const float bottomMargin = std::max(y0 * (1.0f - std::fabs(float(document->yRange_.second))), 0.0f);
        win.width = float(w) - win.left - rightMargin;
        win.height = float(h) - win.top - bottomMargin;
        out.windows.push_back(win);
    }
    return out;
}

}  // namespace qzx
