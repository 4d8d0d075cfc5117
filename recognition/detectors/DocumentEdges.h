#pragma once
// A document's outline checked and sharpened on the gray image at full
// resolution. The quadrangle search works on line segments of a quarter- or
// eighth-size image, which places a side a pixel or more off its edge and
// cannot tell the border of a card (one region inside, another outside) from
// a line drawn across a surface (the same surface on both sides).

#include <array>
#include <opencv2/core.hpp>
#include <optional>

#include "core/imaging/Quadrangle.h"

namespace qzx {

struct DocumentEdges {
    /// Per side (top, right, bottom, left): the median difference of the
    /// gray level just inside the side and just outside it; a document's
    /// border has one sign and some size along its whole length.
    std::array<double, 4> contrast{};
    /// The corners on the edges found along each side's normal, with
    /// sub-pixel precision before rounding; a side that is no border, or
    /// whose edge was not found along most of its length, keeps its place.
    Quadrangle refined;
};

/// How far from a side its edge is looked for, as a fraction of the
/// quadrangle's shortest side (at least 3 pixels): for sides from line
/// segments of a quarter-size image, and for corners a network placed.
inline constexpr double kSegmentSideReach = 0.015;
inline constexpr double kNetworkSideReach = 0.035;

/// Measures the sides of `quad` (upper-left, upper-right, lower-left,
/// lower-right) on an 8-bit gray image; empty for a quadrangle too small to
/// measure (a side shorter than 16 pixels).
std::optional<DocumentEdges> measureDocumentEdges(const cv::Mat& gray, const Quadrangle& quad,
                                                  double reach = kSegmentSideReach);

/// The smallest size of a side's contrast, in gray levels, that a border of
/// a document has: below it the side is a line on a surface, not an edge.
inline constexpr double kMinDocumentEdgeContrast = 12.0;

/// True when every side of the measured outline is a border (its contrast
/// at least kMinDocumentEdgeContrast in size).
bool isDocumentBorder(const DocumentEdges& edges);

}  // namespace qzx
