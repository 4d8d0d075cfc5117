#pragma once
// The quadrangle of a machine-readable zone from the character centres of
// its lines: the minimum-area rectangle around them with its long side on
// top, trimmed of stray characters beyond a gap at either end and widened by
// 3 % of its length at each end and 30 % of its height above and below.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/Quadrangle.h"
#include "recognition/detectors/MrzTextLine.h"

namespace qzx {

/// The corners of a rotated rectangle, rounded, with the long side on top;
/// for a square or degenerate rectangle, the last of the four orderings.
Quadrangle orientedQuadFromRect(const cv::RotatedRect& rect);

/// The zone quadrangle of the selected lines in working-image pixels; all
/// zero when the kept characters cover less than 70 % of them.
/// `keptCounts`, when given, receives per line the number of its characters
/// that were kept (strays cut beyond a gap are not characters of the zone).
Quadrangle computeZoneQuad(const std::vector<MrzTextLine>& lines,
                           std::vector<std::uint32_t>* keptCounts = nullptr);

/// Corners in floating-point pixels: upper-left, upper-right, lower-left,
/// lower-right.
using QuadPoints = std::array<cv::Point2f, 4>;

/// The zone's outline as the lines show it in perspective: the zone
/// quadrangle's left and right ends (the midpoints of its left and right
/// edges), and across each end the first and the last line where their
/// fitted baselines cross it, widened by 30 % of their distance there above
/// and below as the zone quadrangle is. A document tilted away on one side
/// has its lines closer together on that side, and so a shorter edge there.
/// Empty with fewer than two lines of two or more centres, or lines that do
/// not cross the ends in order.
std::optional<QuadPoints> zoneOutlineInPerspective(const std::vector<MrzTextLine>& lines, const Quadrangle& zone);

}  // namespace qzx
