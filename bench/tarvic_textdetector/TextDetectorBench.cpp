// The classic engine's image processing (contrast mask, text detector, tone
// mapping) on 1280 x 720 pages, at one worker and at every worker, beside the
// text detector alone and beside plain binarisations of the same pages: a
// global Otsu threshold and OpenCV's adaptive Gaussian threshold. Each
// benchmark also reports, once, the share of the render's ink that comes out
// dark ("ink") and of its paper that comes out light ("paper").

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "bench/common/BenchWorkers.h"
#include "ocr/tarvic/engine/AdvancedImageProcessor.h"
#include "ocr/tarvic/engine/TextDetector.h"
#include "tests/ocr/tarvic/engine/TextPages.h"

namespace {

struct Page {
    cv::Mat render;  // clean text, black on white
    cv::Mat photo;   // uneven light, blur and noise
};

// Text in two sizes under light falling 5:1 across the page.
const Page& page() {
    static const Page p = [] {
        Page page;
        page.render = textpages::textPage({1280, 720}, 32);
        cv::Mat small = textpages::textPage({1280, 200}, 20);
        small.copyTo(page.render(cv::Rect(0, 520, 1280, 200)));
        cv::Mat light(page.render.size(), CV_32FC1);
        for (int x = 0; x < light.cols; ++x) light.col(x).setTo(1.0 - 0.8 * x / (light.cols - 1));
        cv::Mat photo;
        page.render.convertTo(photo, CV_32FC1);
        photo = (photo * 0.85 + 20).mul(light);
        cv::GaussianBlur(photo, photo, cv::Size(0, 0), 1.0);
        cv::Mat noise(photo.size(), CV_32FC1);
        cv::RNG(5).fill(noise, cv::RNG::NORMAL, 0, 4);
        photo += noise;
        photo.convertTo(page.photo, CV_8UC1);
        return page;
    }();
    return p;
}

// The worker count for one benchmark, with the page built before the timing
// starts.
struct Workers : benchutil::Workers {
    explicit Workers(const benchmark::State& state) : benchutil::Workers(state) { page(); }
};
using benchutil::workerArgs;

void reportQuality(benchmark::State& state, const cv::Mat& binary) {
    const cv::Mat ink = page().render < 128;
    state.counters["ink"] = cv::countNonZero((binary < 128) & ink) / double(cv::countNonZero(ink));
    state.counters["paper"] = cv::countNonZero((binary >= 128) & ~ink) / double(cv::countNonZero(~ink));
}

void processPage(benchmark::State& state, bool removeLines) {
    const Workers workers(state);
    ocr::TarvicEngineOptions options;
    options.removeNonTextLinesEnabled_ = removeLines;
    cv::Mat out;
    for (auto _ : state) {
        ocr::TarvicImageSet images(page().photo, page().photo, page().photo);
        ocr::AdvancedImageProcessor::process(images, options, nullptr);
        out = images.processedImage_;
        benchmark::DoNotOptimize(out.data);
    }
    reportQuality(state, out);
}

void BM_ImageProcessing(benchmark::State& state) { processPage(state, false); }
BENCHMARK(BM_ImageProcessing)->Apply(workerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageProcessingWithLineRemoval(benchmark::State& state) { processPage(state, true); }
BENCHMARK(BM_ImageProcessingWithLineRemoval)->Apply(workerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextDetectorOnly(benchmark::State& state) {
    const Workers workers(state);
    const cv::Mat mask(page().photo.size(), CV_8UC1, cv::Scalar(255));
    const ocr::TextDetector detector(false, 20, 40);
    for (auto _ : state) {
        std::vector<ocr::TextRegion> regions;
        detector.detect(regions, page().photo, mask);
        benchmark::DoNotOptimize(regions.data());
    }
}
BENCHMARK(BM_TextDetectorOnly)->Apply(workerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OtsuThreshold(benchmark::State& state) {
    const Workers workers(state);
    cv::Mat out;
    for (auto _ : state) {
        cv::threshold(page().photo, out, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        benchmark::DoNotOptimize(out.data);
    }
    reportQuality(state, out);
}
BENCHMARK(BM_OtsuThreshold)->Apply(workerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AdaptiveThreshold(benchmark::State& state) {
    const Workers workers(state);
    cv::Mat out;
    for (auto _ : state) {
        cv::adaptiveThreshold(page().photo, out, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, 31, 10);
        benchmark::DoNotOptimize(out.data);
    }
    reportQuality(state, out);
}
BENCHMARK(BM_AdaptiveThreshold)->Apply(workerArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
