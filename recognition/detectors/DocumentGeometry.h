#pragma once
// Geometry shared by the detectors and the recognizers that straighten parts
// of a located document: the inside-the-frame test, the straightened size of
// a quadrangle, the quadrangle of a sub-rectangle of a document, and the
// displayable points of an OCR result.

#include <array>
#include <cstdint>

#include "core/imaging/Quadrangle.h"
#include "ocr/result/OcrResult.h"
#include "parsing/DisplayableQuad.h"

namespace qzx {

/// A quadrangle in frame pixels and the axis-aligned rectangle (0, 0) to
/// (width, height) it is straightened onto. A target of zero size means the
/// quadrangle cannot be straightened.
struct DewarpGeometry {
    Quadrangle source;
    Quadrangle target;
};

/// Widest straightened image.
inline constexpr int kMaxDewarpWidth = 2000;

/// Mean side lengths of a quadrangle: each pair of opposite edge lengths is
/// summed, truncated and saturated to 16 bits, then halved.
struct QuadMeanSides {
    int widthSum = 0;   ///< top plus bottom
    int heightSum = 0;  ///< left plus right
    int width = 0;
    int height = 0;
};
QuadMeanSides quadMeanSides(const Quadrangle& quad);

/// Euclidean distance of two corners, each coordinate difference saturated
/// to 16 bits, in single precision.
float saturatedCornerDistance(const cv::Point_<short>& a, const cv::Point_<short>& b);

/// True when every corner has -10 <= x < width + 10 and -10 <= y < height + 10.
bool isQuadInsideImage(std::int16_t width, std::int16_t height, const Quadrangle& quad);

/// The straightened size of `quad` for a wanted height, never wider than
/// 2000 pixels (a wider document keeps its proportion at width 2000). A
/// degenerate quadrangle, or a wanted height that is not positive, gives a
/// 0 x 0 target.
DewarpGeometry dewarpSizeFromQuad(std::int32_t wantedHeight, const Quadrangle& quad);

/// The dewarp geometry of the region at `location` (x, y, width, height as
/// fractions of the document) of the document at `documentQuad`.
DewarpGeometry locationQuad(const std::array<float, 4>& location, std::int32_t wantedHeight,
                            const Quadrangle& documentQuad);

/// One point per character (the centre of its box), in reading order, with
/// the result's transform; code, status and points flag 1.
DisplayablePoints makePointsDetectionFromOcrResult(const ocr::OcrResult& result);

}  // namespace qzx
