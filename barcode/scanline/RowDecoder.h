#pragma once
// A symbology's start and stop patterns on the edge list of a scan line: the
// pattern description, the record of a found pattern and the common base of
// the row decoders (matching tolerances, the region where patterns count, the
// width statistics of accepted patterns and an edge extractor).

#include <opencv2/core.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "barcode/scanline/EdgeExtractor.h"
#include "barcode/scanline/ScanLine.h"
#include "core/imaging/Ref.h"

namespace qzx::scanline {

class BarcodeCandidate;

/// Nominal element widths (modules) of a start or stop pattern.
struct BarSpacePattern {
    BarSpacePattern(std::string name, std::vector<int32_t> widths, bool reversed);
    std::string name;
    std::vector<int32_t> widths;
    uint32_t totalModules = 0;
    uint32_t elementCount = 0;
    uint8_t reversed = 0;  // the pattern read backwards (a mirrored symbol)
};

/// A start or stop pattern found on a line, as two image points of the line's
/// own (resampled) image. For a mirrored hit the first point lies at the
/// larger position along the line.
struct PatternHit {
    float x1 = 0, y1 = 0;
    float x2 = 0, y2 = 0;
    float length = 0;  // distance between the points
    float angle = 0;   // of the bar edges from the horizontal, degrees; 0 until confirmed
    uint8_t isStart = 0;
    uint8_t reversed = 0;
};

/// What one line gave: the first start and the first stop pattern.
struct StartStop {
    bool startFound = false;
    PatternHit start;
    bool stopFound = false;
    PatternHit stop;
};

/// Outcome of matching a pattern against consecutive edges.
struct PatternMatch {
    bool matched = false;
    float first = -1;  // pattern begin (end when the pattern is mirrored)
    float second = -1;
    double barSum = -1;    // signed deviations (modules) of the even elements
    double spaceSum = -1;  // ... and of the odd elements
};

class RowDecoder : public mv::RefCounted {
public:
    explicit RowDecoder(Ref<mv::PixelConverter> converter = {});
    /// With the matching tolerances and preferred module width of a symbology.
    RowDecoder(Ref<mv::PixelConverter> converter, double elementDeviation, double meanDeviation,
               float preferredWidth);
    ~RowDecoder() override = default;

    /// Module width in pixels from the candidate's current hit; the largest
    /// float without one.
    virtual float moduleWidth(const BarcodeCandidate& candidate) const = 0;
    virtual float modulesPerSymbol() const = 0;
    /// The first start and the first stop pattern on the edges of `line`
    /// (starting with a bar-start edge); records the deviations of accepted
    /// patterns. Status 0 when at least one was found.
    virtual int findStartStop(const ScanLine& line, std::span<const float> edges, StartStop& found) = 0;

    /// Matches `pattern` against the edges from `start`; both positions must
    /// lie in the region.
    PatternMatch matchPattern(const ScanLine& line, std::span<const float> edges, size_t start,
                              const BarSpacePattern& pattern) const;
    /// Whether the image point of `position` lies in `regionPixels` (always
    /// for a line whose regionCheck is 0).
    bool isInRegion(const ScanLine& line, float position) const;
    /// `regionPixels` from `scanRegion` for an image of `size`.
    void setRegionForImage(cv::Size size);

    PatternHit makeStartHit(const ScanLine& line, float first, float second, bool reversed) const;
    PatternHit makeStopHit(const ScanLine& line, float first, float second, bool reversed) const;

    void clearDeviations();

    /// The current hit's length over `startModules` (start hit) or
    /// `stopModules` (stop hit); the largest float without a hit.
    static float hitModuleWidth(const BarcodeCandidate& candidate, float startModules, float stopModules);

    double maxElementDeviation = 0;
    double maxMeanDeviation = 0;
    std::vector<float> startBarDeviations, startSpaceDeviations;
    std::vector<float> stopBarDeviations, stopSpaceDeviations;
    float preferredModuleWidth = 0;
    EdgeExtractor extractor;
    cv::Rect2f scanRegion{0.0f, 0.0f, 1.0f, 1.0f};
    cv::Rect regionPixels{0, 0, 0, 0};
};

/// Image point of a position along a line (across coordinate: its exact
/// index).
cv::Point2f linePoint(const ScanLine& line, float position);

}  // namespace qzx::scanline
