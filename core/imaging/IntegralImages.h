#pragma once
// Integral and squared-integral images of a converted, subsampled image, and
// the local mean and deviation images read from them in constant time per
// pixel.

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/PixelConverter.h"

namespace mv {

/// One statistic a kernel can be asked for.
struct RequestedStatistic {
    bool requested = false;
    uint8_t value = 0;
};

/// Statistics a kernel fills when asked. Before it starts, the kernel sets
/// every requested minimum to 255 and every requested maximum to 0.
struct ImageStatistics {
    RequestedStatistic minValue;
    RequestedStatistic maxValue;
    RequestedStatistic minLocalMean;
    RequestedStatistic maxLocalMean;
    RequestedStatistic minLocalDeviation;
    RequestedStatistic maxLocalDeviation;
    RequestedStatistic maxChroma;
};

/// Optional restriction of the pixels entering the integral images: line k is
/// a[k] x + b[k] y + c[k] = 0 in output coordinates; a set bit in `sides`
/// means the line bounds x from below, a clear bit from above. Rows outside
/// [firstRow, lastRow], and every row of a region with fewer than 4 lines,
/// take the fill value only.
struct IntegralRegion {
    int lineCount = 0;
    std::vector<float> a, b, c;
    std::vector<bool> sides;
    float firstRow = 0;
    float lastRow = 0;
    float lowerX = 0;
    float upperX = 0;
    uint8_t fillValue = 0;
};

/// Integral images of `image` (8-bit, 1, 3 or 4 channels) subsampled by
/// `subsample` (the last pixel of every s x s cell). Both integrals are
/// `CV_64FC1` with h + 1 rows and w + 1 columns (h = rows / s, w = cols / s),
/// holding exact integer sums and sums of squares; with `align` the column
/// count is the largest one not above w + 1 that is 1 modulo 4. Colour pixels
/// go through `converter` (the gray weights 28, 151, 77 when none is given).
/// Fills the requested minimum and maximum value and maximum chroma. Runs on
/// the calling thread. A subsample factor below 1 is refused (logged, 1 x 1
/// integrals).
void computeIntegralImages(const cv::Mat& image, const PixelConverter* converter, int subsample, cv::Mat& integral,
                           cv::Mat& squaredIntegral, ImageStatistics* statistics, bool align,
                           const IntegralRegion* region);

/// Local mean (half-window meanRx, meanRy) and deviation (half-window stdRx,
/// stdRy) of the image behind the integrals, as two 8-bit images of the
/// integral's size minus one; windows are cut at the borders. Fills the
/// requested minimum and maximum local mean, minimum local deviation and the
/// maximum local deviation over the inner region without a margin of one
/// tenth of the width and height. Rows split over the data-parallel loop.
void computeLocalMeanStd(const cv::Mat& integral, const cv::Mat& squaredIntegral, int meanRx, int meanRy, int stdRx,
                         int stdRy, cv::Mat& mean, cv::Mat& deviation, ImageStatistics* statistics);

}  // namespace mv
