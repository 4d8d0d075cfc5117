// One forward pass of an OCR network on a seeded random model file: General
// on a 64 x 512 field and on a 1080 x 1920 page, Mrz on a two-line zone of
// 80 x 700 pixels. Each runs at one worker and at all workers (argument 1:
// 0 = one, 1 = all). Reported: time per pass, the arena's peak bytes over
// the run and the network's own scratch estimate for that size.
//
//   ocr_networks_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "core/runtime/ParallelLoop.h"
#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/DeepOcrNetwork.h"
#include "ocr/deep/SeededOcrModel.h"

namespace {

namespace alloc = qzx::allocator;
namespace fs = std::filesystem;
using namespace ocr;

const DeepOcrNetwork& bound(DeepOcrModel model) {
    const DeepOcrNetwork& n = deepOcrNetwork(model);
    if (n.isLoaded()) return n;
    const fs::path dir = fs::temp_directory_path() / ("ocr_networks_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const DeepModelId id = toModelId(model);
    seededOcrModel(id, 11).save((dir / (std::string(deepModelInfo(id).fileName) + kModelFileExtension)).string());
    const std::string d = dir.string();
    n.load(d.data(), d.size());
    fs::remove_all(dir);
    return n;
}

void pass(benchmark::State& state, DeepOcrModel model, int rows, int cols) {
    const DeepOcrNetwork& n = bound(model);
    cv::Mat image(rows, cols, CV_8UC1);
    std::mt19937 rng(5);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) image.at<uint8_t>(y, x) = static_cast<uint8_t>(rng() >> 24);
    const unsigned saved = qzx::parallelWorkerCount();
    qzx::setParallelWorkerCount(state.range(0) ? std::thread::hardware_concurrency() : 1);
    alloc::shutdown();  // measure this pass's peak from nothing
    for (auto _ : state) {
        DeepOcrDetections d = n.recognize(image, nullptr);
        benchmark::DoNotOptimize(d.groupCount);
        releaseTensorList(d);
    }
    qzx::setParallelWorkerCount(saved);
    state.counters["peak_bytes"] = static_cast<double>(alloc::stats().peak);
    state.counters["scratch_estimate"] = static_cast<double>(n.scratchSize(uint32_t(rows), uint32_t(cols)));
    state.counters["workers"] = state.range(0) ? std::thread::hardware_concurrency() : 1;
}

void GeneralField(benchmark::State& s) { pass(s, DeepOcrModel::General, 64, 512); }
void GeneralPage(benchmark::State& s) { pass(s, DeepOcrModel::General, 1080, 1920); }
void MrzTwoLines(benchmark::State& s) { pass(s, DeepOcrModel::Mrz, 80, 700); }

BENCHMARK(GeneralField)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GeneralPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MrzTwoLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
