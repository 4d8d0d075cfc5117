#pragma once
// Character candidates of the machine-readable zone finder: the dark runs of
// a binarised working image, their 8-connected components, the components
// shaped and sized like characters, and the straight groups of neighbouring
// candidates.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "recognition/detectors/MrzTextLine.h"

namespace qzx {

/// One horizontal run of dark pixels (end inclusive).
struct DarkRun {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t row = 0;
    std::int32_t label = -1;
};

/// One 8-connected set of dark pixels.
struct CharComponent {
    std::vector<DarkRun> runs;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    cv::Point2f centre{0.0f, 0.0f};
    std::uint32_t pixelCount = 0;
};

/// The dark runs (value below `threshold`) of one row of an 8-bit image.
void appendDarkRuns(const cv::Mat& image, int row, int threshold, std::vector<DarkRun>& runs);

/// The 8-connected components of an 8-bit image's dark pixels, numbered in
/// the raster order of their first run, with their statistics.
std::vector<CharComponent> findDarkComponents(const cv::Mat& image, int threshold);

/// Divisors of the image area giving a candidate's smallest pixel count: the
/// usual one, and the one of the search for small print made when the usual
/// search finds no zone (a filler character of a passport page less than
/// half the photo wide has fewer pixels than a 38400th of the photo).
inline constexpr double kMinCharAreaDivisor = 38400.0;
inline constexpr double kSmallCharAreaDivisor = 76800.0;

/// True when the component's shape (height / width in 0.25..4) and pixel
/// count (strictly between area / minDivisor and area / 1280, both rounded)
/// fit a character of a zone in an image of `imageArea` pixels.
bool isCharCandidate(const CharComponent& component, std::int64_t imageArea,
                     double minDivisor = kMinCharAreaDivisor);

/// The character candidates of one working image and their grouping.
class MrzCharGroups {
public:
    /// Keeps the components that are character candidates, in order.
    MrzCharGroups(const std::vector<CharComponent>& components, cv::Size imageSize,
                  double minDivisor = kMinCharAreaDivisor);

    /// Pairwise affinity: the squared centre distance, doubled when the
    /// height-to-width ratios differ by more than 1, doubled again when one
    /// pixel count is more than twice the other.
    float affinity(std::size_t i, std::size_t j) const;

    struct Grouping {
        /// The straight groups (|straightness| above 0.8), in group order.
        std::vector<MrzTextLine> straight;
        /// Number of groups formed before the straightness filter.
        std::size_t groupCount = 0;
    };

    /// Groups the candidates whose affinity chains stay within
    /// (factor * (rows + columns) / 1280)^2. Only candidates within that
    /// distance can be linked, so neighbours come from a grid of that cell
    /// size: memory and time stay linear in the candidates.
    Grouping group(float factor) const;

    const std::vector<CharComponent>& candidates() const { return candidates_; }

private:
    std::vector<CharComponent> candidates_;
    cv::Size imageSize_;
};

}  // namespace qzx
