/*
 * Builds tables of running sums and running squared sums over an image's gray samples, then
 * derives from them the mean and standard deviation of a window around each pixel at a cost that
 * does not depend on the window size. The tables have one leading row and column of zeros, so a
 * window's sum is four table reads even at the top and left border. The second step takes both
 * tables from the first and returns images one smaller in each direction. A shared statistics
 * record carries requests in and results out, with the first step filling the sample extremes and
 * the second the local ones. The second step runs in parallel and merges its extremes under a
 * lock.
 */
#include "core/imaging/IntegralImages.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include <opencv2/core/hal/intrin.hpp>

#include "core/runtime/Log.h"
#include "core/runtime/ParallelLoop.h"

namespace mv {

namespace {

// Each extreme starts at the opposite end of the byte range so that the first sample replaces it.
// The parallel merge later compares against these values, so this has to run before the jobs.
void prepareMinMax(RequestedStatistic& minimum, RequestedStatistic& maximum) {
    if (minimum.requested) minimum.value = 255;
    if (maximum.requested) maximum.value = 0;
}

// Truncated bound of a region line, held inside [-1, limit] so that lines
// nearly parallel to the rows cannot overflow the conversion.
int boundToInt(float v, int limit) {
    // A NaN becomes -1. The conversion truncates towards zero, so 5.9 gives column 5.
    if (!(v == v)) return -1;
    return static_cast<int>(std::clamp(v, -1.0f, static_cast<float>(limit)));
}

// Lower and upper column bound of output row y: outside them a sample takes
// the fill value.
void regionBounds(const IntegralRegion* region, int y, int columns, int& lower, int& upper) {
    // Without a region the bounds take in each sample of the row.
    if (!region) {
        lower = 0;
        upper = columns;
        return;
    }
    // The shortest of the count and the four arrays wins, so arrays of unequal length are not read
    // past their end.
    const size_t lines = std::min({static_cast<size_t>(std::max(region->lineCount, 0)), region->a.size(),
                                   region->b.size(), region->c.size(), region->sides.size()});
    const float fy = static_cast<float>(y);
    // With fewer than four lines, or on a row outside the region, both bounds become -1. Every
    // sample index is above that, so the whole row takes the fill value.
    if (lines < 4 || fy < region->firstRow || fy > region->lastRow) {
        lower = upper = -1;
        return;
    }
    float lo = region->lowerX, hi = region->upperX;
    for (size_t k = 0; k < lines; ++k) {
        // A line with a = 0 runs parallel to the rows and has no crossing to solve for, so it sets
        // no column bound; dividing by it would give an infinity or NaN.
        if (region->a[k] == 0.0f) continue;
        // Solves a x + b y + c = 0 for x: a = 1, b = 0.5, c = -20 on row 10 crosses at x = 15. The
        // side flag says whether that is a left or a right limit, and the tightest of each kind
        // remains.
        const float xk = (-region->b[k] * fy - region->c[k]) / region->a[k];
        if (region->sides[k])
            lo = std::max(lo, xk);
        else
            hi = std::min(hi, xk);
    }
    lower = boundToInt(lo, columns);
    upper = boundToInt(hi, columns);
}

// Running minimum and maximum of a job, merged into the shared record at its end.
struct MinMax {
    int minimum = 255;
    int maximum = 0;
    void add(int v) {
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
    }
};

// Exact mean and deviation of one window, for any window size: the mean is
// round(sum / area) with halves rounded up, the deviation
// round(sqrt((q - floor(s * s / n)) / (n - 1))), 0 for n < 2.
inline int exactMean(int64_t sum, int64_t area) { return static_cast<int>((2 * sum + area) / (2 * area)); }

inline int exactDeviation(uint64_t s, uint64_t q, uint64_t n) {
    // The divisor is n - 1, so one sample has no deviation to compute.
    if (n < 2) return 0;
    // 128-bit square: windows of many millions of bright pixels stay exact.
    const uint64_t spread = q - static_cast<uint64_t>(static_cast<unsigned __int128>(s) * s / n);
    // Samples 1, 2, 3, 4 give s = 10, q = 30 and a spread of 30 - 25 = 5. With m = 3 the root is
    // 1.29, rounded to 1; the integer test agrees, as 3 <= 20 < 27.
    const uint64_t m = n - 1;
    // The floating-point root is only a first guess. The loops below move it to the exact integer
    // answer, so rounding in the division or root does not show.
    int k = static_cast<int>(std::sqrt(static_cast<double>(static_cast<int64_t>(spread)) / static_cast<double>(m)) + 0.5);
    // The k with (2k - 1)^2 m <= 4 spread < (2k + 1)^2 m.
    const uint64_t four = 4 * spread;
    while (k > 0 && static_cast<uint64_t>(2 * k - 1) * static_cast<uint64_t>(2 * k - 1) * m > four) --k;
    while (static_cast<uint64_t>(2 * k + 1) * static_cast<uint64_t>(2 * k + 1) * m <= four) ++k;
    return k;
}

// Windows up to these sizes take the fast interior path, whose reciprocal
// products are exact after their biases (errors stay below half the gap
// between neighbouring quotients).
constexpr int64_t kFastMeanArea = 100000000;
// At 33000 samples of 255, s * s / n is 65025 * 33000 = 2145825000, just under 2^31 = 2147483648.
// The vector path truncates this quotient to 32-bit lanes, so a larger window would overflow
// there.
constexpr int64_t kFastStdCount = 33000;  // floor(s * s / n) < 2^31 as well

}  // namespace

void computeIntegralImages(const cv::Mat& image, const PixelConverter* converter, int subsample, cv::Mat& integral,
                           cv::Mat& squaredIntegral, ImageStatistics* statistics, bool align,
                           const IntegralRegion* region) {
    // Requested extremes are reset before the input is checked, so a refused image leaves starting
    // values and not those of an earlier image.
    if (statistics) {
        prepareMinMax(statistics->minValue, statistics->maxValue);
        if (statistics->maxChroma.requested) statistics->maxChroma.value = 0;
    }
    const int cn = image.channels();
    if (subsample < 1 || image.depth() != CV_8U || (cn != 1 && cn != 3 && cn != 4)) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__,
                 "Integral images need an 8-bit image of 1, 3 or 4 channels and a subsample factor of at least 1");
        // A 1 x 1 table holds no samples; computeLocalMeanStd answers it with 1 x 1 zero images.
        integral = cv::Mat::zeros(1, 1, CV_64FC1);
        squaredIntegral = cv::Mat::zeros(1, 1, CV_64FC1);
        return;
    }
    const int h = static_cast<int>(static_cast<float>(image.rows) / static_cast<float>(subsample));
    const int w = static_cast<int>(static_cast<float>(image.cols) / static_cast<float>(subsample));
    // With alignment the sample count is rounded down to a multiple of 4: w = 250 gives 248
    // samples in 249 columns and drops the last two. Without it there are 251 columns.
    const int columns = align ? (w / 4) * 4 + 1 : w + 1;
    const int samples = columns - 1;

    integral.create(h + 1, columns, CV_64FC1);
    squaredIntegral.create(h + 1, columns, CV_64FC1);
    // create() may reuse a buffer with old contents, so the leading zero row is written
    // explicitly; column 0 is zeroed row by row below.
    std::fill_n(integral.ptr<double>(0), columns, 0.0);
    std::fill_n(squaredIntegral.ptr<double>(0), columns, 0.0);

    // The default weights are those of convertToGray with blue weight 28, with no offset and no
    // table.
    int fb = 28, fg = 151, fr = 77, offset = 0;
    const uint8_t* table = nullptr;
    if (converter) {
        // The converter's parameters are fetched once, so the pixel loop makes no calls on the
        // converter object.
        fb = converter->bFactor();
        fg = converter->gFactor();
        fr = converter->rFactor();
        offset = converter->offset();
        table = converter->table();
    }
    const uint8_t fill = region ? region->fillValue : 0;
    const bool wantValues = statistics && (statistics->minValue.requested || statistics->maxValue.requested);
    // A gray image has no chroma, so a requested value stays at the 0 set above.
    const bool wantChroma = statistics && statistics->maxChroma.requested && cn > 1;
    MinMax values;
    int maxChroma = 0;

    // One pass over the rows on the calling thread (the pass is bound by
    // memory; a parallel row pass followed by a parallel column pass measured
    // no faster): the samples of output row y, their running row sums and the
    // row above, exact integers held in doubles.
    std::vector<uint8_t> buffer(static_cast<size_t>(samples));
    for (int y = 0; y < h; ++y) {
        // Each output sample is the bottom-right pixel of its cell, not an average: with a factor
        // of 4, output row 0 reads source row 3 and column 0 reads column 3. Since h is rounded
        // down, the last row read is at most rows - 1.
        const uint8_t* src = image.ptr<uint8_t>((y + 1) * subsample - 1);
        int lower, upper;
        regionBounds(region, y, columns, lower, upper);
        const uint8_t* row = buffer.data();
        // The shortcut needs the bounds to take in all samples; otherwise the fill value has to be
        // written into the buffer.
        if (cn == 1 && subsample == 1 && lower <= 0 && upper >= samples - 1) {
            row = src;  // every sample is the source byte itself
        } else {
            for (int x = 0; x < samples; ++x) {
                if (x < lower || x > upper) {
                    // Fill samples enter the sums and the minimum and maximum like real ones, but
                    // are skipped for the chroma.
                    buffer[x] = fill;
                    continue;
                }
                const uint8_t* p = src + static_cast<size_t>((x + 1) * subsample - 1) * cn;
                // Gray input is taken as it is, even when a converter was passed.
                if (cn == 1) {
                    buffer[x] = p[0];
                    continue;
                }
                buffer[x] = PixelConverter::apply(fb, fg, fr, offset, table, p[0], p[1], p[2]);
                if (wantChroma)
                    maxChroma = std::max(maxChroma, std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}));
            }
        }
        if (wantValues)
            for (int x = 0; x < samples; ++x) values.add(row[x]);

        const double* above = integral.ptr<double>(y);
        const double* aboveSq = squaredIntegral.ptr<double>(y);
        double* out = integral.ptr<double>(y + 1);
        double* outSq = squaredIntegral.ptr<double>(y + 1);
        out[0] = 0.0;
        outSq[0] = 0.0;
        // Each entry is the entry above plus the running sum of its own row. Rows (1, 2) and (3,
        // 4) give table rows (0, 1, 3) and (0, 4, 10).
        int64_t rowSum = 0, rowSquares = 0;
        for (int x = 0; x < samples; ++x) {
            const int64_t v = row[x];
            rowSum += v;
            rowSquares += v * v;
            out[x + 1] = above[x + 1] + static_cast<double>(rowSum);
            // Doubles hold integers exactly up to 2^53, which at 65025 per squared sample is
            // enough for more than 100 billion samples.
            outSq[x + 1] = aboveSq[x + 1] + static_cast<double>(rowSquares);
        }
    }

    if (statistics) {
        if (statistics->minValue.requested && h > 0 && samples > 0)
            statistics->minValue.value = static_cast<uint8_t>(values.minimum);
        if (statistics->maxValue.requested) statistics->maxValue.value = static_cast<uint8_t>(values.maximum);
        if (wantChroma) statistics->maxChroma.value = static_cast<uint8_t>(maxChroma);
    }
}

void computeLocalMeanStd(const cv::Mat& integral, const cv::Mat& squaredIntegral, int meanRx, int meanRy, int stdRx,
                         int stdRy, cv::Mat& mean, cv::Mat& deviation, ImageStatistics* statistics) {
    // These refusals return before anything is written, so the output images and the statistics
    // keep their earlier contents.
    if (integral.channels() != 1 || squaredIntegral.channels() != 1) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__,
                 "Either integral or squared integral image is not 1-channel image");
        return;
    }
    if (integral.size() != squaredIntegral.size()) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Integral and square integral image size mismatch!");
        return;
    }
    if (integral.type() != CV_64FC1 || squaredIntegral.type() != CV_64FC1) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Integral images must hold 64-bit sums");
        return;
    }
    if (statistics) {
        prepareMinMax(statistics->minLocalMean, statistics->maxLocalMean);
        prepareMinMax(statistics->minLocalDeviation, statistics->maxLocalDeviation);
    }
    if (integral.rows < 2 || integral.cols < 2) {
        mean = cv::Mat::zeros(1, 1, CV_8UC1);
        deviation = cv::Mat::zeros(1, 1, CV_8UC1);
        return;
    }
    const int H = integral.rows - 1, W = integral.cols - 1;
    mean.create(H, W, CV_8UC1);
    deviation.create(H, W, CV_8UC1);
    // A tenth of the width and height is set aside as a margin for the maximum deviation: 640 x
    // 480 gives 64 and 48.
    const int bx = static_cast<int>(0.1f * static_cast<float>(W));
    const int by = static_cast<int>(0.1f * static_cast<float>(H));
    // A negative radius becomes 0, a window one pixel wide. A radius beyond the image adds
    // nothing, and limiting it keeps the index arithmetic in range.
    meanRx = std::clamp(meanRx, 0, W);
    meanRy = std::clamp(meanRy, 0, H);
    stdRx = std::clamp(stdRx, 0, W);
    stdRy = std::clamp(stdRy, 0, H);

    // Window columns per output column, shared by every row.
    std::vector<int> meanX0(W), meanX1(W), stdX0(W), stdX1(W);
    // Bounds are half-open and cut at the image border. With W = 100 and radius 7, x = 50 covers
    // columns 43..57, 15 in all, while x = 3 covers 0..10, only 11.
    for (int x = 0; x < W; ++x) {
        meanX0[x] = std::max(x - meanRx, 0);
        meanX1[x] = std::min(x + meanRx + 1, W);
        stdX0[x] = std::max(x - stdRx, 0);
        stdX1[x] = std::min(x + stdRx + 1, W);
    }

    const bool wantMinMean = statistics && statistics->minLocalMean.requested;
    const bool wantMaxMean = statistics && statistics->maxLocalMean.requested;
    const bool wantMinDev = statistics && statistics->minLocalDeviation.requested;
    const bool wantMaxDev = statistics && statistics->maxLocalDeviation.requested;
    std::mutex statisticsMutex;

    // Columns whose mean and deviation windows both have their full width.
    const int margin = std::max(meanRx, stdRx);
    // With W = 100 and a margin of 7 the interior is 7..92; at 92 the window ends at column index
    // 100, the last table entry. When two margins do not fit, begin equals end and the interior is
    // empty.
    const int interiorBegin = margin, interiorEnd = std::max(W - margin, margin);

    // Jobs share the tables for reading and write only their own output rows; the column sums are
    // local to each job.
    qzx::parallelForBlocks(static_cast<size_t>(H), [&](unsigned, size_t begin, size_t end) {
        MinMax means, deviations;
        int innerMaxDev = 0;
        // Column sums of the current row's windows, V[x] = I(y1, x) - I(y0, x):
        // exact integers held in doubles.
        std::vector<double> meanColumns(W + 1), sumColumns(W + 1), squareColumns(W + 1);
        for (int y = static_cast<int>(begin); y < static_cast<int>(end); ++y) {
            // The mean and the deviation may use different radii, so each has its own pair of
            // table rows.
            const int my0 = std::max(y - meanRy, 0), my1 = std::min(y + meanRy + 1, H);
            const int sy0 = std::max(y - stdRy, 0), sy1 = std::min(y + stdRy + 1, H);
            const double* m0 = integral.ptr<double>(my0);
            const double* m1 = integral.ptr<double>(my1);
            const double* s0 = integral.ptr<double>(sy0);
            const double* s1 = integral.ptr<double>(sy1);
            const double* q0 = squaredIntegral.ptr<double>(sy0);
            const double* q1 = squaredIntegral.ptr<double>(sy1);
            double* vm = meanColumns.data();
            double* vs = sumColumns.data();
            double* vq = squareColumns.data();
            int column = 0;
#if CV_SIMD128_64F
            for (; column + 2 <= W + 1; column += 2) {
                cv::v_store(vm + column, cv::v_load(m1 + column) - cv::v_load(m0 + column));
                cv::v_store(vs + column, cv::v_load(s1 + column) - cv::v_load(s0 + column));
                cv::v_store(vq + column, cv::v_load(q1 + column) - cv::v_load(q0 + column));
            }
#endif
            // Handles the odd last column, or all of them without vector support. There are W + 1
            // entries because a window's right bound can be W.
            for (; column <= W; ++column) {
                vm[column] = m1[column] - m0[column];
                vs[column] = s1[column] - s0[column];
                vq[column] = q1[column] - q0[column];
            }
            // Windows near the top and bottom have fewer rows, so areas are worked out anew for
            // every row.
            const int meanHeight = my1 - my0, stdHeight = sy1 - sy0;
            uint8_t* meanRow = mean.ptr<uint8_t>(y);
            uint8_t* devRow = deviation.ptr<uint8_t>(y);

            // Slower integer path that uses the cut column bounds; it serves the side columns, and
            // the whole row when the fast path is ruled out.
            auto exactAt = [&](int x) {
                const int64_t area = static_cast<int64_t>(meanX1[x] - meanX0[x]) * meanHeight;
                const int64_t sum = static_cast<int64_t>(vm[meanX1[x]] - vm[meanX0[x]]);
                meanRow[x] = static_cast<uint8_t>(std::min(exactMean(sum, area), 255));
                const uint64_t n = static_cast<uint64_t>(stdX1[x] - stdX0[x]) * static_cast<uint64_t>(stdHeight);
                const uint64_t s = static_cast<uint64_t>(vs[stdX1[x]] - vs[stdX0[x]]);
                const uint64_t q = static_cast<uint64_t>(vq[stdX1[x]] - vq[stdX0[x]]);
                devRow[x] = static_cast<uint8_t>(std::min(exactDeviation(s, q, n), 255));
            };

            const int64_t area = static_cast<int64_t>(2 * meanRx + 1) * meanHeight;
            const int64_t n = static_cast<int64_t>(2 * stdRx + 1) * stdHeight;
            // The deviation divides by n - 1, so n must be at least 2. If any condition fails,
            // both limits below become W: the first loop then covers the whole row and the last
            // one has nothing to do.
            const bool fast = interiorBegin < interiorEnd && area <= kFastMeanArea && n >= 2 && n <= kFastStdCount;
            const int fastBegin = fast ? interiorBegin : W, fastEnd = fast ? interiorEnd : W;
            for (int x = 0; x < fastBegin; ++x) exactAt(x);
            if (fast) {
                // (2 sum + area) * (0.5 / area) equals sum / area + 0.5, so truncating it rounds
                // the mean with halves going up.
                const double areaD = static_cast<double>(area), inverseTwiceArea = 0.5 / areaD;
                const double inverseN = 1.0 / static_cast<double>(n), halfInverseN = 0.5 * inverseN;
                const double m = static_cast<double>(n - 1);
                // The shifted pointers let a plain x address both window edges: vmLow[x] is vm[x -
                // meanRx] and vmHigh[x] is vm[x + meanRx + 1]. They may be read only for interior
                // x, where both indices lie between 0 and W.
                const double* vmLow = vm - meanRx;
                const double* vmHigh = vm + meanRx + 1;
                const double* vsLow = vs - stdRx;
                const double* vsHigh = vs + stdRx + 1;
                const double* vqLow = vq - stdRx;
                const double* vqHigh = vq + stdRx + 1;
                int x = fastBegin;
#if CV_SIMD128_64F
                // Two pixels per step; the same arithmetic as the scalar loop below.
                const cv::v_float64x2 vArea = cv::v_setall_f64(areaD), vInverseTwiceArea = cv::v_setall_f64(inverseTwiceArea);
                // The bias lifts a quotient that should be whole but lands a hair below it. At the
                // largest allowed area of 100000000, a quotient that is not whole lies at least
                // 5e-9 under the next integer, so 1e-9 cannot carry it over.
                const cv::v_float64x2 vBias = cv::v_setall_f64(1e-9), vInverseN = cv::v_setall_f64(inverseN);
                const cv::v_float64x2 vHalfInverseN = cv::v_setall_f64(halfInverseN), vM = cv::v_setall_f64(m);
                const cv::v_float64x2 vHalf = cv::v_setall_f64(0.5), vTwo = cv::v_setall_f64(2.0);
                // Mean and deviation of the two pixels at x, as the low two
                // 32-bit lanes.
                auto meanPair = [&](int at) {
                    const cv::v_float64x2 sum = cv::v_load(vmHigh + at) - cv::v_load(vmLow + at);
                    return cv::v_trunc((vTwo * sum + vArea) * vInverseTwiceArea + vBias);
                };
                auto deviationPair = [&](int at) {
                    const cv::v_float64x2 sv = cv::v_load(vsHigh + at) - cv::v_load(vsLow + at);
                    const cv::v_float64x2 qv = cv::v_load(vqHigh + at) - cv::v_load(vqLow + at);
                    const cv::v_float64x2 floorMean = cv::v_cvt_f64(cv::v_trunc(sv * sv * vInverseN + vHalfInverseN));
                    const cv::v_float64x2 spread = qv - floorMean;
                    // The quotient is divided (not multiplied by a reciprocal) so
                    // that a root of exactly k + 1/2 rounds up as it should.
                    return cv::v_trunc(cv::v_sqrt(spread / vM) + vHalf);
                };
                // Eight pixels per step, packed to bytes with saturation at 255.
                auto packEight = [](const cv::v_int32x4& a, const cv::v_int32x4& b, const cv::v_int32x4& c,
                                    const cv::v_int32x4& d) {
                    const cv::v_int16x8 words = cv::v_pack(cv::v_combine_low(a, b), cv::v_combine_low(c, d));
                    return cv::v_pack_u(words, words);
                };
                // Steps of eight match the eight bytes stored at once; what remains goes to the
                // scalar loop.
                for (; x + 8 <= fastEnd; x += 8) {
                    cv::v_store_low(meanRow + x, packEight(meanPair(x), meanPair(x + 2), meanPair(x + 4), meanPair(x + 6)));
                    cv::v_store_low(devRow + x, packEight(deviationPair(x), deviationPair(x + 2), deviationPair(x + 4),
                                                          deviationPair(x + 6)));
                }
#endif
                for (; x < fastEnd; ++x) {
                    const double sum = vmHigh[x] - vmLow[x];
                    // For an area of 225, a sum of 22612 gives 45449 / 450 = 100.998 and the mean
                    // 100; a sum of 22613 gives 45451 / 450 = 101.002 and the mean 101.
                    const int meanValue = static_cast<int>((2.0 * sum + areaD) * inverseTwiceArea + 1e-9);
                    meanRow[x] = static_cast<uint8_t>(std::min(meanValue, 255));

                    const double sv = vsHigh[x] - vsLow[x];
                    const double qv = vqHigh[x] - vqLow[x];
                    // The exact quotient is a multiple of 1 / n, so adding half of that step
                    // repairs a product that fell just short of an integer without reaching the
                    // next one.
                    const double floorMean = static_cast<double>(static_cast<int64_t>(sv * sv * inverseN + halfInverseN));
                    const double spread = qv - floorMean;
                    const int k = static_cast<int>(std::sqrt(spread / m) + 0.5);
                    devRow[x] = static_cast<uint8_t>(std::min(k, 255));
                }
            }
            // Right-hand columns whose windows are cut by the border.
            for (int x = fastEnd; x < W; ++x) exactAt(x);

            // The extremes are taken from the stored bytes, so they agree with the rounded output
            // images.
            if (wantMinMean || wantMaxMean)
                for (int x = 0; x < W; ++x) means.add(meanRow[x]);
            if (wantMinDev)
                for (int x = 0; x < W; ++x) deviations.add(devRow[x]);
            // The maximum deviation is taken only from the part inside the margins, so strong
            // edges near the border do not set it. The other three extremes cover the full image.
            if (wantMaxDev && y >= by && y < H - by)
                for (int x = bx; x < W - bx; ++x) innerMaxDev = std::max<int>(innerMaxDev, devRow[x]);
        }
        // Each job merges once, after its last row. Minimum and maximum do not depend on order, so
        // the result is the same however the rows were split.
        std::lock_guard<std::mutex> lock(statisticsMutex);
        auto lower = [](RequestedStatistic& s, int v) { s.value = static_cast<uint8_t>(std::min<int>(s.value, v)); };
        auto raise = [](RequestedStatistic& s, int v) { s.value = static_cast<uint8_t>(std::max<int>(s.value, v)); };
        if (wantMinMean) lower(statistics->minLocalMean, means.minimum);
        if (wantMaxMean) raise(statistics->maxLocalMean, means.maximum);
        if (wantMinDev) lower(statistics->minLocalDeviation, deviations.minimum);
        // A job whose rows all lie in the margin contributes 0, which cannot change a maximum.
        if (wantMaxDev) raise(statistics->maxLocalDeviation, innerMaxDev);
    });
}

}  // namespace mv
