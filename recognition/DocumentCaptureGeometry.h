#pragma once
// The geometry of whole-document capture: the corners the document-detector
// network reports, whether a detection is large enough and inside the
// frame, the margins around the document and the straightened height.

#include <array>
#include <cstdint>
#include <optional>

#include <opencv2/core.hpp>

#include "core/imaging/Quadrangle.h"

namespace qzx {

/// Detection statuses of a captured document.
enum class CaptureStatus : std::uint8_t { Failure = 0, Accepted = 1, TooSmall = 2, PartlyOutside = 4 };

/// The corners from a detection's first eight values (x, y of upper-left,
/// upper-right, lower-right, lower-left), rounded half away from zero and
/// clamped to 16 bits. None when a value is not a finite number.
std::optional<Quadrangle> captureCornersFromDetection(const float (&values)[8]);

/// PartlyOutside when a corner lies outside the frame (10-pixel tolerance)
/// or the frame has no size; else Accepted when the shorter vertical side
/// over the frame's shorter side is at least `minDocumentScale`, else
/// TooSmall.
CaptureStatus captureDetectionStatus(cv::Size frameSize, const Quadrangle& corners, float minDocumentScale);

/// Largest move of any corner between consecutive camera detections of a
/// document at rest, as a fraction of its shorter mean side: the detector's
/// own jitter on a card that lies still is a pixel or two.
inline constexpr float kRestingCornerShift = 0.02f;

/// Whether a document detected at `older` and then at `newer` has stayed
/// put: no corner moved more than kRestingCornerShift times the shorter of
/// newer's mean width and mean height. The stability history alone lets a
/// card sliding by a third of its width each frame through (its centre may
/// move by the square root of a fifth of its area), and a card sliding into
/// the frame is seen in part.
bool captureAtRest(const Quadrangle& older, const Quadrangle& newer);

/// The region to straighten as fractions of the document (x, y, width,
/// height): margins e0 above, e1 right, e2 below, e3 left around it, or the
/// document itself without margins.
std::array<float, 4> captureRegion(const std::optional<std::array<float, 4>>& extensions);

}  // namespace qzx
