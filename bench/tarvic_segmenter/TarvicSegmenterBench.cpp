// Segmentation of a 1280 x 720 page of printed text (DejaVu Sans, 22 px,
// binarised): components, candidates, blocks, words and lines, at one worker
// and at every worker of the pool.

#include <benchmark/benchmark.h>

#include <thread>

#include "core/runtime/ParallelLoop.h"
#include "ocr/tarvic/engine/TarvicSegmenter.h"
#include "tests/ocr/tarvic/engine/RenderedPage.h"

namespace {

// Times the whole segmenter and its component search on one rendered page, first with one worker
// and then with as many as the hardware has threads. The page is drawn and binarised on first use
// and then shared, and both benchmarks fetch it before their loops so that rendering is not timed.
// Both change the worker count of the parallel loops and put the old value back at the end.
const cv::Mat& textPage() {
    static const cv::Mat page = [] {
        ocr::testing::FontRenderer font(ocr::testing::kDejaVuSans, 22);
        cv::Mat p = ocr::testing::whitePage(1280, 720);
        const char* lines[] = {
            "SURNAME: MUSTERMANN", "GIVEN NAMES: ERIKA ANNA", "DATE OF BIRTH: 12.08.1983",
            "PLACE OF BIRTH: BERLIN", "DATE OF ISSUE: 01.03.2021", "DATE OF EXPIRY: 28.02.2031",
            "AUTHORITY: STADT KOELN", "DOCUMENT NO. T22000129", "NATIONALITY: DEUTSCH",
            "ADDRESS: HAUPTSTRASSE 17", "51147 KOELN-PORZ", "HEIGHT 168 CM  EYES GREEN"};
        int y = 70;
        // Twelve lines, 52 pixels apart, run from y = 70 to 642, inside the 720-pixel page.
        for (const char* line : lines) {
            font.draw(p, line, 60, y);
            y += 52;
        }
        y = 70;
        // A second column of eight lines from y = 70 to 434 adds filler characters and sits beside
        // the first, so rows of both columns share the same height.
        for (int k = 0; k < 8; ++k, y += 52) font.draw(p, "P<D<<MUSTERMANN<<ERIKA", 760, y);
        return ocr::testing::binarised(p);
    }();
    return page;
}

void segmentPage(benchmark::State& state) {
    const unsigned before = qzx::parallelWorkerCount();
    const unsigned workers = state.range(0) == 0 ? std::thread::hardware_concurrency() : unsigned(state.range(0));
    qzx::setParallelWorkerCount(workers);
    const cv::Mat& page = textPage();
    const ocr::TarvicImageSet images(page, page, page);
    const ocr::TarvicEngineOptions options;
    OcrEngineDelegate delegate;
    ocr::TarvicSegmenter segmenter;
    size_t chars = 0;
    for (auto _ : state) {
        // The result starts empty in every pass, so components do not pile up from one run to the
        // next.
        ocr::TarvicResult result;
        segmenter.run(result, images, options, delegate);
        // The result dies with the pass, so the count is taken inside the loop and its small cost
        // is part of the time.
        chars = ocr::collectChars(result).size();
        benchmark::DoNotOptimize(result.box_);
    }
    state.counters["chars"] = double(chars);
    state.counters["workers"] = workers;
    // Without this, benchmarks that run later in the same process would inherit this one's worker
    // count.
    qzx::setParallelWorkerCount(before);
}
// 1 = one worker, 0 = every hardware thread.
BENCHMARK(segmentPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The component search alone, the part that runs on the pool.
void labelPage(benchmark::State& state) {
    const unsigned before = qzx::parallelWorkerCount();
    const unsigned workers = state.range(0) == 0 ? std::thread::hardware_concurrency() : unsigned(state.range(0));
    qzx::setParallelWorkerCount(workers);
    const cv::Mat& page = textPage();
    const ocr::TarvicImageSet images(page, page, page);
    ocr::TarvicSegmenter segmenter;
    // Passing the return value on keeps the compiler from discarding the search as unused.
    for (auto _ : state) benchmark::DoNotOptimize(segmenter.labelComponents(images, ocr::TarvicEngineOptions()));
    qzx::setParallelWorkerCount(before);
}
// Wall time is reported because the default CPU time covers the calling thread and would miss work
// done on the pool's threads.
BENCHMARK(labelPage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
