// Frame kernels on 1920 x 1080 frames beside the OpenCV work that answers the
// same question: the sharpness score beside the variance of cv::Laplacian, and
// the integral images with local mean and deviation beside cv::integral with
// box filters.

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "bench/common/BenchWorkers.h"
#include "core/imaging/FrameQualityEstimator.h"
#include "core/imaging/ImageKernels.h"
#include "core/imaging/IntegralImages.h"

namespace {

// The gray and BGRA inputs both have this size, so times per frame can be compared across all the
// benchmarks below.
const cv::Size kFrameSize(1920, 1080);
// Radii count the pixels on each side of the centre, so the OpenCV windows below are 2 * 15 + 1 =
// 31 pixels square for the mean and 2 * 7 + 1 = 15 for the deviation.
constexpr int kMeanRadius = 15;
constexpr int kStdRadius = 7;

// A camera-like frame: text lines in several sizes over a soft gradient.
const cv::Mat& bgraFrame() {
    // Built on the first call and kept for the whole run, so the drawing cost stays out of the
    // timed loops as long as callers fetch the reference before entering them. The benchmarks
    // share this one image and must not write to it.
    static const cv::Mat frame = [] {
        cv::Mat bgr(kFrameSize, CV_8UC3);
        // Each row gets a single colour. Row 100, for instance, is blue 180 + 20, green 190 + 12
        // and red 200 + 6. Blue jumps back from 219 to 180 every 40 rows, so the background also
        // has weak horizontal edges.
        for (int y = 0; y < bgr.rows; ++y)
            bgr.row(y).setTo(cv::Scalar(180 + y % 40, 190 + (y / 8) % 30, 200 + (y / 16) % 20));
        const char* lines[] = {"INVOICE 2024-0117 AMOUNT DUE 1,284.50 EUR", "IBAN DE44 5001 0517 5407 3249 31",
                               "The quick brown fox jumps over the lazy dog 0123456789"};
        // Baselines run from y = 80 to y = 990 in steps of 70, which makes 14 lines. The font
        // scale cycles through 1.2, 1.6 and 2.0 together with the three strings.
        for (int i = 0, y = 80; y < bgr.rows - 20; ++i, y += 70)
            cv::putText(bgr, lines[i % 3], cv::Point(40, y), cv::FONT_HERSHEY_SIMPLEX, 1.2 + 0.4 * (i % 3),
                        cv::Scalar(30, 25, 20), 2, cv::LINE_AA);
        cv::Mat bgra;
        cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
        return bgra;
    }();
    return frame;
}

const cv::Mat& grayFrame() {
    static const cv::Mat gray = [] {
        cv::Mat g;
        // Both gray sharpness benchmarks read this one conversion, so they score identical pixels.
        mv::convertToGray(bgraFrame(), g, 28);
        return g;
    }();
    return gray;
}

using benchutil::Workers;
constexpr auto threadArgs = benchutil::workerArgs;

double laplacianVariance(const cv::Mat& gray) {
    cv::Mat laplacian;
    // The Laplacian is signed, and an 8-bit output would clip its negative half to zero and change
    // the variance, hence the floating-point depth.
    cv::Laplacian(gray, laplacian, CV_64F);
    cv::Scalar mean, deviation;
    cv::meanStdDev(laplacian, mean, deviation);
    // meanStdDev gives the standard deviation, so squaring it yields the variance. Only channel 0
    // is read, which is enough for a single-channel input.
    return deviation[0] * deviation[0];
}

void BM_QualityEstimate_Gray(benchmark::State& state) {
    const Workers workers(state);
    const cv::Mat& gray = grayFrame();
    for (auto _ : state) benchmark::DoNotOptimize(fq::FrameQualityEstimator::computeQuality(gray, true));
}
// Wall-clock time is needed once several workers run: by default the library goes by the CPU time
// of the main thread, which would miss work done on other threads.
BENCHMARK(BM_QualityEstimate_Gray)->Apply(threadArgs)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LaplacianVariance_Gray(benchmark::State& state) {
    const Workers workers(state);
    const cv::Mat& gray = grayFrame();
    for (auto _ : state) benchmark::DoNotOptimize(laplacianVariance(gray));
}
BENCHMARK(BM_LaplacianVariance_Gray)->Apply(threadArgs)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_QualityEstimate_Bgra(benchmark::State& state) {
    const Workers workers(state);
    const cv::Mat& bgra = bgraFrame();
    for (auto _ : state) benchmark::DoNotOptimize(fq::FrameQualityEstimator::computeQuality(bgra, false));
}
BENCHMARK(BM_QualityEstimate_Bgra)->Apply(threadArgs)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LaplacianVariance_Bgra(benchmark::State& state) {
    const Workers workers(state);
    const cv::Mat& bgra = bgraFrame();
    // Declared outside the loop so that cvtColor allocates it in the first iteration and reuses
    // the buffer afterwards.
    cv::Mat gray;
    for (auto _ : state) {
        // The conversion is timed on purpose: the estimator in the benchmark above is handed the
        // BGRA frame directly, while the Laplacian route has to make a gray image first.
        cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
        benchmark::DoNotOptimize(laplacianVariance(gray));
    }
}
BENCHMARK(BM_LaplacianVariance_Bgra)->Apply(threadArgs)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_IntegralLocalMeanStd(benchmark::State& state) {
    const Workers workers(state);
    const cv::Mat& gray = grayFrame();
    cv::Mat integral, squared, mean, deviation;
    mv::ImageStatistics statistics;
    // Asks for the largest local deviation as well. The two benchmarks of the separate halves pass
    // no statistics, so their times need not add up to this one.
    statistics.maxLocalDeviation.requested = true;
    for (auto _ : state) {
        mv::computeIntegralImages(gray, nullptr, 1, integral, squared, &statistics, false, nullptr);
        // Reads the integral images filled by the call just before, so the order of the two calls
        // is fixed.
        mv::computeLocalMeanStd(integral, squared, kMeanRadius, kMeanRadius, kStdRadius, kStdRadius, mean, deviation,
                                &statistics);
        benchmark::DoNotOptimize(deviation.data);
    }
}
BENCHMARK(BM_IntegralLocalMeanStd)->Apply(threadArgs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The two halves on their own.
void BM_IntegralImagesOnly(benchmark::State& state) {
    const Workers workers(state);
    const cv::Mat& gray = grayFrame();
    cv::Mat integral, squared;
    for (auto _ : state) {
        mv::computeIntegralImages(gray, nullptr, 1, integral, squared, nullptr, false, nullptr);
        benchmark::DoNotOptimize(squared.data);
    }
}
BENCHMARK(BM_IntegralImagesOnly)->Apply(threadArgs)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LocalMeanStdOnly(benchmark::State& state) {
    const Workers workers(state);
    const cv::Mat& gray = grayFrame();
    cv::Mat integral, squared, mean, deviation;
    // Computed once ahead of the loop, so that only the mean and deviation step is timed. Each
    // iteration reads the same two integral images.
    mv::computeIntegralImages(gray, nullptr, 1, integral, squared, nullptr, false, nullptr);
    for (auto _ : state) {
        mv::computeLocalMeanStd(integral, squared, kMeanRadius, kMeanRadius, kStdRadius, kStdRadius, mean, deviation,
                                nullptr);
        benchmark::DoNotOptimize(deviation.data);
    }
}
BENCHMARK(BM_LocalMeanStdOnly)->Apply(threadArgs)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OpenCvIntegralOnly(benchmark::State& state) {
    const Workers workers(state);
    const cv::Mat& gray = grayFrame();
    cv::Mat sum, squared;
    for (auto _ : state) {
        // Sums of squares outgrow 32 bits at this size: a white frame gives 255 * 255 * 1920 *
        // 1080, about 1.35e11. A double still holds such whole numbers exactly.
        cv::integral(gray, sum, squared, CV_64F, CV_64F);
        benchmark::DoNotOptimize(squared.data);
    }
}
BENCHMARK(BM_OpenCvIntegralOnly)->Apply(threadArgs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// cv::integral plus the box filter of the local mean.
void BM_OpenCvIntegralBoxFilter(benchmark::State& state) {
    const Workers workers(state);
    const cv::Mat& gray = grayFrame();
    cv::Mat sum, squared, mean;
    const cv::Size window(2 * kMeanRadius + 1, 2 * kMeanRadius + 1);
    for (auto _ : state) {
        cv::integral(gray, sum, squared, CV_64F, CV_64F);
        // boxFilter works from the gray image and not from the sums above. The integral call stays
        // in the loop because the integral images are themselves part of the output being
        // compared.
        cv::boxFilter(gray, mean, CV_8U, window);
        benchmark::DoNotOptimize(mean.data);
    }
}
BENCHMARK(BM_OpenCvIntegralBoxFilter)->Apply(threadArgs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same plus the local deviation from box filters of the values and their
// squares: the full set of outputs our kernels give.
void BM_OpenCvIntegralBoxFilterDeviation(benchmark::State& state) {
    const Workers workers(state);
    const cv::Mat& gray = grayFrame();
    cv::Mat sum, squared, mean, localMean, localSquares, variance, deviation, deviation8;
    const cv::Size meanWindow(2 * kMeanRadius + 1, 2 * kMeanRadius + 1);
    const cv::Size stdWindow(2 * kStdRadius + 1, 2 * kStdRadius + 1);
    for (auto _ : state) {
        cv::integral(gray, sum, squared, CV_64F, CV_64F);
        cv::boxFilter(gray, mean, CV_8U, meanWindow);
        cv::boxFilter(gray, localMean, CV_32F, stdWindow);
        cv::sqrBoxFilter(gray, localSquares, CV_32F, stdWindow);
        // Variance as the mean of the squares less the square of the mean; both filters normalise
        // by the window area by default. With 45 of the 225 pixels at 100 and the rest at 0, the
        // mean is 20, the mean square 2000, the variance 1600 and the deviation 40.
        variance = localSquares - localMean.mul(localMean);
        // In a flat window rounding can leave the difference slightly below zero, and its square
        // root would be NaN, so it is clamped first.
        cv::sqrt(cv::max(variance, 0.0f), deviation);
        // The deviation of 8-bit values is at most 127.5, so the conversion rounds but never
        // saturates.
        deviation.convertTo(deviation8, CV_8U);
        benchmark::DoNotOptimize(deviation8.data);
    }
}
BENCHMARK(BM_OpenCvIntegralBoxFilterDeviation)->Apply(threadArgs)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
