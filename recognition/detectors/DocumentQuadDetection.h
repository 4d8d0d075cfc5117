#pragma once
// The document detector's pipeline for one frame: search windows from the
// document specifications, line segments of their union (found once per
// frame and shared through the recognition context), and the quadrangle
// search over them.

#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/LineSegmentDetector.h"
#include "core/imaging/Quadrangle.h"
#include "recognition/detectors/DocumentSpecification.h"
#include "recognition/detectors/QuadSearcher.h"
#include "recognition/detectors/SearchWindow.h"

namespace qzx {

class RecognitionContext;

class DocumentQuadDetection {
public:
    struct Answer {
        bool found = false;
        Quadrangle quadrangle;
        const scanner::DocumentSpecification* specification = nullptr;
        /// The frame's orientation code; 1 when nothing was found.
        int orientation = 1;
    };

    DocumentQuadDetection() = default;

    /// Looks for one of the documents on the context's frame. Nothing found
    /// without a frame, without an applicable specification, on cancel, or
    /// when the search finds nothing.
    Answer detect(RecognitionContext& context, const std::vector<const scanner::DocumentSpecification*>& documents);

    /// Region of a gray image of `imageSize` covering every window, clamped
    /// to the image.
    static cv::Rect2f unionRegion(const SearchWindows& windows, cv::Size imageSize);
    /// Downscale factor of the line detection: an eighth for frames above
    /// 2000 pixels in both directions, else a quarter.
    static double downscaleFactor(cv::Size fullSize);

private:
    mv::LineSegmentDetector lineDetector_;
    QuadSearcher searcher_;
};

}  // namespace qzx
