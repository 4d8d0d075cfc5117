#pragma once
// Search windows of the document detector: for each document searched, the
// part of the frame where it may lie and the side lengths it may have.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "recognition/detectors/DocumentSpecification.h"

namespace qzx {

struct SearchWindow {
    /// Origin and size in frame pixels.
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::int32_t minWidth = 0;
    std::int32_t minHeight = 0;
    std::int32_t nominalWidth = 0;
    std::int32_t nominalHeight = 0;
    std::int32_t maxWidth = 0;
    std::int32_t maxHeight = 0;
    const scanner::DocumentSpecification* specification = nullptr;
};

/// The windows of one frame, in the order of their document specifications, with the frame they
/// were made for.
struct SearchWindows {
    std::vector<SearchWindow> windows;
    /// Frame orientation code (1 or 3 landscape, 0 or 2 portrait).
    int orientation = 1;
    /// Working size and full size of the frame.
    cv::Size size;
    cv::Size fullSize;

    bool isLandscape() const { return isLandscapeOrientation(orientation); }
    static bool isLandscapeOrientation(int orientation) { return orientation == 1 || orientation == 3; }
};

/// One window per document specification that applies to the frame's orientation.
/// A document specification without a usable aspect ratio is searched with the
/// frame's own ratio.
SearchWindows makeSearchWindows(int orientation, cv::Size size, cv::Size fullSize,
                                const std::vector<const scanner::DocumentSpecification*>& specifications);

/// The ratio a document of this document specification shows in a frame of this
/// orientation; -1 when the document specification sets none.
double expectedAspectRatio(const scanner::DocumentSpecification& specification, bool landscape);

}  // namespace qzx
