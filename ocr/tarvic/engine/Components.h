#pragma once
// Connected components of an 8-bit mask as lists of horizontal runs, labelled
// with union-find over runs (32-bit labels).

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/tarvic/engine/TarvicResult.h"

namespace ocr {

/// Runs row by row in increasing row order, within a row by column.
struct Component {
    std::vector<TarvicRun> runs;
    int64_t pixelCount = 0;
};

/// Components of the non-zero pixels with 8-connectivity (a run of the next
/// row touches when its columns come within one of the run's columns). The
/// rows are scanned over the workers, or with `inParallel` false on the
/// calling thread: a small image costs less than handing it out.
std::vector<Component> findComponents(const cv::Mat& image, bool inParallel = true);

/// Components of the zero pixels with 4-connectivity (the columns overlap).
std::vector<Component> findBackgroundComponents(const cv::Mat& image);

/// Bounding box of the runs; all zero when there are none.
cv::Rect runsBox(const std::vector<TarvicRun>& runs);

}  // namespace ocr
