// The scan-line Code 128 and Code 39 detectors on 1280 x 720 frames holding
// no symbol (a desk texture, a printed text page, sensor noise): the price
// every frame pays when these readers are on. One `detect` per iteration, one
// core.

#include <random>

#include <benchmark/benchmark.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "barcode/scanline/Code128Detector.h"
#include "barcode/scanline/CandidateLocator.h"
#include "barcode/scanline/Code39Detector.h"
#include "tests/barcode/scanline/QuietAdapter.h"

namespace {

using scanlinetest::QuietAdapter;

// Wood-like grain: stretched noise, smoothed, with a slow shading.
cv::Mat desk() {
    // Float samples keep the negative half of the noise, which an 8-bit image would cut off before
    // the blur. OpenCV takes rows first, so this is 720 high and 1280 wide.
    cv::Mat noise(720, 1280, CV_32F);
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::NORMAL, 0, 40);
    // The zero size lets OpenCV derive the kernel from the sigmas. Sigma 12 across and 1.5 down
    // smears the noise into long horizontal streaks.
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 12, 1.5);
    cv::Mat out;
    // Computes 2 x value + 120 and saturates: 10 becomes 140, while -70 would give -20 and is
    // stored as 0.
    noise.convertTo(out, CV_8U, 2.0, 120);
    return out;
}

// A page of printed lines of text and a few rules.
cv::Mat page() {
    cv::Mat out(720, 1280, CV_8UC1, cv::Scalar(225));
    // The fixed seed gives the same choice of texts in every run, so timings of different builds
    // compare the same page.
    std::mt19937 rng(11);
    const char* words[] = {"Invoice no. 2231-88", "Total due 1 245.10 EUR", "Delivery address: 14 Mill Lane",
                           "Payment within 30 days", "Ref. A-19/77 Qty 12", "Thank you for your order"};
    // Lines run from y = 30 to 706, 27 in all, with texts starting at x = 20, 440 and 860. The % 6
    // below must match the length of the word list.
    for (int y = 30; y < 720; y += 26) {
        for (int x = 20; x < 1200; x += 420) {
            cv::putText(out, words[rng() % 6], {x, y}, cv::FONT_HERSHEY_SIMPLEX, 0.6, cv::Scalar(30), 1);
        }
    }
    for (int i = 0; i < 5; ++i) cv::line(out, {0, 100 + 120 * i}, {1279, 100 + 120 * i}, cv::Scalar(60), 2);
    return out;
}

// Unlike the desk, this noise is not smoothed, so neighbouring pixels are independent and edges
// appear everywhere along a scan line.
cv::Mat noise() {
    cv::Mat out(720, 1280, CV_8UC1);
    cv::RNG rng(5);
    rng.fill(out, cv::RNG::NORMAL, 128, 30);
    return out;
}

// Frame, detector and adapter are made once before the loop, so the timing covers detection and a
// fresh result object per pass. A return value of 0 from detect counts as a read; on these frames
// a "read" counter above 0 means a false detection.
template <class Detector>
void detectEmpty(benchmark::State& state, cv::Mat (*make)(), bool thorough) {
    // Holds OpenCV's own parallel loops to one thread, so its pool does not hide part of the cost.
    cv::setNumThreads(1);
    const cv::Mat frame = make();
    Detector detector;
    detector.setThoroughScan(thorough);
    QuietAdapter adapter;
    int read = 0;
    for (auto _ : state) {
        qzx::BarcodeData result;
        read += detector.detect(frame, result, adapter, false) == 0 ? 1 : 0;
    }
    state.counters["read"] = read;
}

// Localisation alone: the part of the cost every frame pays.
template <class Detector>
void locateEmpty(benchmark::State& state, cv::Mat (*make)()) {
    cv::setNumThreads(1);
    const cv::Mat frame = make();
    // The detector is needed here for its row decoder, which the locator takes as an argument;
    // detect is not called.
    Detector detector;
    int located = 0;
    std::vector<qzx::scanline::BarcodeCandidate> candidates;
    for (auto _ : state) {
        located += qzx::scanline::locateBarcodeCandidates(detector.rowDecoder(), frame, candidates) == 0 ? 1 : 0;
    }
    state.counters["located"] = located;
}

// A plain function around the template gives the capture macro a simple name to print, as in
// "locate128/desk".
void locate128(benchmark::State& state, cv::Mat (*make)()) {
    locateEmpty<qzx::scanline::Code128Detector>(state, make);
}

void locate39(benchmark::State& state, cv::Mat (*make)()) { locateEmpty<qzx::scanline::Code39Detector>(state, make); }

// The first "desk" is the label in the results, the second the function that makes the frame.
BENCHMARK_CAPTURE(locate128, desk, desk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(locate128, page, page)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(locate128, noise, noise)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(locate39, noise, noise)->Unit(benchmark::kMillisecond);

// The full detectors run with the thorough scan on, so these figures include whatever extra work
// that setting brings.
void code128(benchmark::State& state, cv::Mat (*make)()) {
    detectEmpty<qzx::scanline::Code128Detector>(state, make, true);
}

void code39(benchmark::State& state, cv::Mat (*make)()) {
    detectEmpty<qzx::scanline::Code39Detector>(state, make, true);
}

BENCHMARK_CAPTURE(code128, desk, desk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(code128, page, page)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(code128, noise, noise)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(code39, desk, desk)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(code39, page, page)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(code39, noise, noise)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
