/*
 * Locates a machine-readable zone in a camera frame. findZone turns the search region into a
 * source quadrangle, has the dewarper produce a smaller contrast-adjusted working image, passes
 * that to searchMrzWorkingImage and maps the result back to frame coordinates. The search
 * thresholds the image once, then tries several grouping distances and, if a line of text was
 * seen, a second round with smaller characters. The parameter builders supply settings for the
 * contrast stage, for dark print and for light print.
 */
#include "recognition/detectors/MrzZoneFinder.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/imaging/ICameraFrame.h"
#include "core/imaging/PixelConverter.h"
#include "ocr/result/Histogram.h"
#include "parsing/RecognizerDelegate.h"
#include "recognition/detectors/DocumentGeometry.h"
#include "recognition/detectors/MrzCharComponents.h"
#include "recognition/detectors/MrzLineSets.h"
#include "recognition/detectors/MrzZoneQuad.h"

namespace qzx {

namespace {

constexpr float kFirstFactor = 19.0f;
constexpr float kFactorStep = 5.0f;
constexpr int kAttempts = 3;
constexpr std::size_t kManyGroups = 72;
// Characters in a row that make a line of text worth a second search for
// smaller characters: a zone whose fillers are too small keeps at least this
// many of its letters and digits in a row, while the rows of pins, streaks
// and stitches of surfaces without a document (on which the second search
// would only cost time) stay shorter.
constexpr std::size_t kTextLineChars = 20;

// Drops the fraction and saturates to the 16-bit range instead of wrapping: 40000 becomes 32767.
int clamp16(double v) { return int(std::clamp(std::trunc(v), -32768.0, 32767.0)); }

// Gray levels turned over, so that light print on a dark document reaches the
// contrast stage as dark print on a light one.
constexpr std::array<std::uint8_t, 256> kInvertedGray = [] {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) table[std::size_t(v)] = std::uint8_t(255 - v);
    return table;
}();

}  // namespace

// Mode 0 keeps gray levels as they are; any other mode turns them over and also changes the
// averaging patch and the arctangent offset and slope. The inversion table has static storage, so
// the pointer given to the converter stays valid.
Ref<mv::AdapContrastDewarpParams> makeMrzDewarpParams(int mode) {
    Ref<mv::AdapContrastDewarpParams> params(new mv::AdapContrastDewarpParams());
    const bool dark = mode != 0;
    params->setColorConverter(Ref<mv::PixelConverter>(
        new mv::MultiplicativePixelConverter(31, 142, 74, 0, dark ? kInvertedGray.data() : nullptr)));
    params->setUseAdaptiveThreshold(false);
    params->setAvgPercPatchSize(dark ? 0.0215f : 0.0708f);
    params->setStdPercPatchSize(0.0828f);
    params->setSubsampleFactor(4);
    params->setAtanOffset(dark ? 0.032f : -0.0084f);
    params->setAtanSlope(dark ? 0.198f : 0.15f);
    params->setCutoffPercOffset(0.3933f);
    params->setCutoffSlope(4.23f);
    params->setMinAllowedStdMax(0.0f);
    params->setMaxAllowedStdMax(0.2f);
    params->setSauvolaK(0.0f);
    return params;
}

// Inverts the gray levels but keeps the other settings of mode 0, unlike a non-zero mode, which
// has its own patch size and arctangent values.
Ref<mv::AdapContrastDewarpParams> makeInvertedMrzDewarpParams() {
    Ref<mv::AdapContrastDewarpParams> params = makeMrzDewarpParams(0);
    params->setColorConverter(
        Ref<mv::PixelConverter>(new mv::MultiplicativePixelConverter(31, 142, 74, 0, kInvertedGray.data())));
    return params;
}

Quadrangle mrzWorkingQuad(const Quadrangle& source, int maxWidth) {
    const QuadMeanSides e = quadMeanSides(source);
    if (e.widthSum + 1 < 3 || e.heightSum + 1 < 3) return Quadrangle();
    const std::int64_t qw = e.width, qh = e.height, m = maxWidth;
    // Scales to the maximum width but never enlarges, as the height is capped at the source's.
    // With a limit of 600, sides of 1000 by 500 become 600 by 300, while 300 by 200 stay as they
    // are. The height has no limit of its own: 500 by 1000 is kept too.
    const std::int64_t h1 = std::min(qw != 0 ? m * qh / qw : 0, qh);
    const std::int64_t w1 = qh != 0 ? h1 * qw / qh : 0;
    std::int64_t w = w1, h = h1;
    if (w1 > m) {
        w = m;
        h = qw != 0 ? m * qh / qw : 0;
    }
    return Quadrangle::fromPoints({0, 0}, {int(w), 0}, {0, int(h)}, {int(w), int(h)});
}

MrzZoneFinder::MrzZoneFinder(const Ref<mv::AdapContrastDewarper>& dewarper) : dewarper_(dewarper) {}

MrzWorkingSearch searchMrzWorkingImage(const cv::Mat& working, cv::Size frameSize, RecognizerDelegate* delegate) {
    MrzWorkingSearch search;
    std::vector<std::int32_t> histogram;
    ocr::computeHistogram(histogram, working, 32, 2);
    // One threshold and one list of components serve all attempts below; what varies is the size
    // filter and the linking distance.
    const int threshold = int(ocr::otsuThreshold(histogram));
    const std::vector<CharComponent> components = findDarkComponents(working, threshold);

    // The usual search, then, when it finds nothing but saw a line of text,
    // the same with smaller characters admitted.
    std::size_t longestLine = 0;
    for (const double minDivisor : {kMinCharAreaDivisor, kSmallCharAreaDivisor}) {
        // The second round runs only if some attempt of the first assembled a line of at least 20
        // characters.
        if (minDivisor == kSmallCharAreaDivisor && longestLine < kTextLineChars) break;
        const MrzCharGroups candidates(components, working.size(), minDivisor);
        float factor = kFirstFactor;
        bool manyGroups = false;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            search.factors.push_back(factor);
            MrzCharGroups::Grouping grouping = candidates.group(factor);
            // The first attempt of a round fixes the direction. More than 72 groups suggest broken
            // lines, so the distance widens (19, 24, 29); otherwise it narrows (19, 14, 9) to
            // separate what was joined.
            if (attempt == 0) manyGroups = grouping.groupCount > kManyGroups;
            const MrzLineSetChoice choice = chooseMrzLineSet(std::move(grouping.straight));
            longestLine = std::max(longestLine, choice.longestLine);
            // Points are shown for unsuccessful attempts too; a null delegate turns the display
            // off.
            if (delegate != nullptr) showMrzZonePoints(choice, frameSize, *delegate);
            if (choice.chosen) {
                std::vector<std::uint32_t> kept;
                const Quadrangle quad = computeZoneQuad(choice.selected, &kept);
                // A chosen line set whose quadrangle is empty does not end the search; the next
                // factor is tried.
                if (!quad.isEmpty()) {
                    search.found = true;
                    search.zone = quad;
                    search.lineCharCounts = kept;
                    search.outline = zoneOutlineInPerspective(choice.selected, quad);
                    return search;
                }
            }
            factor += manyGroups ? kFactorStep : -kFactorStep;
        }
    }
    return search;
}

// The status starts as found, and each failure overwrites it and returns. `detection` is written
// only after the last check, so a failed call leaves its previous contents in place.
void MrzZoneFinder::findZone(mv::ICameraFrame& frame, MrzZoneDetection& detection, RecognizerDelegate& delegate,
                             std::uint32_t& status) {
    status = kFound;
    if (maxWorkingWidth_ < 0) maxWorkingWidth_ = kMaxWorkingWidth;
    lastFactors_.clear();

    const cv::Size size = frame.size();
    // The region holds left, top, width and height as fractions of the frame, so 0.25 of a width
    // of 1920 gives 480.
    const auto at = [](float f, int extent) { return clamp16(double(f * float(extent))); };
    const int x0 = at(searchRegion[0], size.width), y0 = at(searchRegion[1], size.height);
    const int x1 = at(searchRegion[0] + searchRegion[2], size.width);
    const int y1 = at(searchRegion[1] + searchRegion[3], size.height);
    const Quadrangle source = Quadrangle::fromPoints({x0, y0}, {x1, y0}, {x0, y1}, {x1, y1});
    const Quadrangle destination = mrzWorkingQuad(source, maxWorkingWidth_);

    // Offset and scale describe the way back from working image to frame. One scale serves both
    // axes, since the working size keeps the proportions: longer sides of 1200 and 600 give 2. An
    // empty working size falls back to 1 to avoid dividing by zero.
    offsetX_ = x0;
    offsetY_ = y0;
    const QuadMeanSides sourceExtent = quadMeanSides(source), workingExtent = quadMeanSides(destination);
    const int workingMax = std::max(workingExtent.width, workingExtent.height);
    scale_ = workingMax > 0 ? float(std::max(sourceExtent.width, sourceExtent.height)) / float(workingMax) : 1.0f;

    // A search rectangle without area cannot be straightened.
    if (destination.isEmpty() || source.isEmpty()) {
        status = std::uint32_t(mv::kDewarpFailed);
        return;
    }
    cv::Mat working;
    int error = 0;
    dewarper_->dewarp(frame, source, destination, working, error);
    if (error != 0) {
        // The dewarper's own error code is handed on as the status.
        status = std::uint32_t(error);
        return;
    }
    // The component search returns nothing for other image types, which would look like a missing
    // zone, so this is reported as a dewarp failure.
    if (working.empty() || working.type() != CV_8UC1) {
        status = std::uint32_t(mv::kDewarpFailed);
        return;
    }

    const MrzWorkingSearch search = searchMrzWorkingImage(working, size, &delegate);
    // Stored before the check so that the tried factors are available after an unsuccessful search
    // as well.
    lastFactors_ = search.factors;
    if (!search.found) {
        status = kNotFound;
        return;
    }
    // Scales first, then adds the region's offset: with scale 2 and offset (40, 30), the point
    // (100, 50) maps to (240, 130).
    const auto map = [&](const cv::Point_<short>& p) {
        return cv::Point(clamp16(std::trunc(double(scale_ * float(p.x))) + offsetX_),
                         clamp16(std::trunc(double(scale_ * float(p.y))) + offsetY_));
    };
    const Quadrangle zone = Quadrangle::fromPoints(map(search.zone.upperLeft()), map(search.zone.upperRight()),
                                                   map(search.zone.lowerLeft()), map(search.zone.lowerRight()));
    if (zone.isEmpty()) {
        status = kNotFound;
        return;
    }
    detection.zone = zone;
    detection.lineCharCounts = search.lineCharCounts;
    // Clears an outline left from an earlier call, since this search may not supply one.
    detection.outline.reset();
    if (search.outline) {
        // The outline is mapped in floating point without truncation or clamping, so it keeps
        // subpixel positions and may reach beyond the frame.
        QuadPoints outline = *search.outline;
        for (cv::Point2f& p : outline) p = cv::Point2f(scale_ * p.x + float(offsetX_), scale_ * p.y + float(offsetY_));
        detection.outline = outline;
    }
}

}  // namespace qzx
