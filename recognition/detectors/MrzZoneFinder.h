#pragma once
// Locates the machine-readable zone of a travel document in a camera frame
// without reading it: the frame (or a relative part of it) is straightened
// into a working image at most 2000 pixels wide, binarised, and searched for
// character-sized components that line up into two or three zone lines.

#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/DewarpParams.h"
#include "core/imaging/Dewarper.h"
#include "core/imaging/Quadrangle.h"
#include "core/imaging/Ref.h"
#include "recognition/detectors/MrzZoneQuad.h"

namespace mv {
class ICameraFrame;
}

namespace qzx {

class RecognizerDelegate;

/// What the finder found: the zone and the characters of each line.
struct MrzZoneDetection {
    virtual ~MrzZoneDetection() = default;
    /// Frame pixels: upper-left, upper-right, lower-left, lower-right.
    Quadrangle zone;
    std::vector<std::uint32_t> lineCharCounts;
    /// The zone's outline in perspective (zoneOutlineInPerspective), frame
    /// pixels; empty when the lines do not give one.
    std::optional<QuadPoints> outline;
};

/// Dewarp parameters of the finder: mode 0 for light documents, any other
/// mode for light print on dark backgrounds, whose gray levels are inverted
/// before the contrast so that the print comes out dark.
Ref<mv::AdapContrastDewarpParams> makeMrzDewarpParams(int mode);
/// The light-document parameters with the gray levels inverted: a zone of
/// light print on a dark document, once found, reads through them as dark
/// print reads through the light-document ones.
Ref<mv::AdapContrastDewarpParams> makeInvertedMrzDewarpParams();

class MrzZoneFinder {
public:
    static constexpr int kMaxWorkingWidth = 2000;
    /// Status values of findZone besides the dewarper's own errors.
    static constexpr std::uint32_t kFound = 0;
    static constexpr std::uint32_t kNotFound = 1;

    explicit MrzZoneFinder(const Ref<mv::AdapContrastDewarper>& dewarper);

    /// Searches the frame; on success fills `detection` and sets status 0.
    /// Status 1 means no zone (the detection untouched); any other value is
    /// the dewarper's error. A search rectangle without area counts as a
    /// failed dewarp.
    void findZone(mv::ICameraFrame& frame, MrzZoneDetection& detection, RecognizerDelegate& delegate,
                  std::uint32_t& status);

    /// x, y, width, height of the searched part as fractions of the frame.
    cv::Vec4f searchRegion{0.0f, 0.0f, 1.0f, 1.0f};

    float scale() const { return scale_; }
    std::int32_t offsetX() const { return offsetX_; }
    std::int32_t offsetY() const { return offsetY_; }
    /// Grouping factors tried by the last call, in order.
    const std::vector<float>& lastFactors() const { return lastFactors_; }

private:
    float scale_ = 1.0f;
    std::int32_t offsetX_ = 0, offsetY_ = 0;
    std::int32_t maxWorkingWidth_ = -1;
    Ref<mv::AdapContrastDewarper> dewarper_;
    std::vector<float> lastFactors_;
};

/// The working-image size (never wider than maxWidth, never enlarged) of a
/// source quadrangle, as a destination quadrangle at the origin; all zero
/// when the source has no extent.
Quadrangle mrzWorkingQuad(const Quadrangle& source, int maxWidth);

/// Zone search on an already binarisable working image (8-bit gray, text
/// dark): the attempts with their grouping factors, the zone in working
/// pixels. Exposed for the finder's tests and benchmark.
struct MrzWorkingSearch {
    bool found = false;
    Quadrangle zone;
    std::vector<std::uint32_t> lineCharCounts;
    std::optional<QuadPoints> outline;
    std::vector<float> factors;
};
MrzWorkingSearch searchMrzWorkingImage(const cv::Mat& working, cv::Size frameSize, RecognizerDelegate* delegate);

}  // namespace qzx
