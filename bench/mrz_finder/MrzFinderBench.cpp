// Time of one zone search per frame on rendered travel documents at 1280x720
// and 4000x3000, and on dense-noise frames (the most character candidates),
// with the process's peak resident memory after each run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/imaging/MatCameraFrame.h"
#include "parsing/RecognizerDelegate.h"
#include "recognition/detectors/MrzCharComponents.h"
#include "recognition/detectors/MrzZoneFinder.h"
#include "tests/recognition/detectors/MrzScenes.h"

namespace {

using namespace qzx;

// Peak resident memory of the process in MiB (VmHWM).
double peakResidentMiB() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0.0;
    char line[256];
    double kib = 0.0;
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atof(line + 6);
    std::fclose(f);
    return kib / 1024.0;
}

cv::Mat noiseFrame(cv::Size size) {
    cv::Mat noise(size, CV_8UC3);
    cv::RNG(11).fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
    return noise;
}

void runFinder(benchmark::State& state, const cv::Mat& image) {
    mv::MatFrameOptions options;
    options.isStillImage = true;
    mv::MatCameraFrame frame(image, options, nullptr, nullptr);
    MrzZoneFinder finder(Ref<mv::AdapContrastDewarper>(new mv::AdapContrastDewarper(makeMrzDewarpParams(0))));
    RecognizerDelegate delegate;
    std::uint32_t status = 0;
    for (auto _ : state) {
        MrzZoneDetection detection;
        finder.findZone(frame, detection, delegate, status);
        benchmark::DoNotOptimize(detection);
    }
    state.counters["found"] = status == 0 ? 1 : 0;
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}

void BM_FindZone(benchmark::State& state) {
    const cv::Size size(int(state.range(0)), int(state.range(1)));
    const mrz_scenes::RenderedScene scene = mrz_scenes::render({mrz_scenes::Layout::kTD3, size, 6.0, 0.6});
    runFinder(state, scene.bgr);
}
BENCHMARK(BM_FindZone)->Args({1280, 720})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

void BM_FindZoneDenseNoise(benchmark::State& state) {
    const cv::Mat noise = noiseFrame({int(state.range(0)), int(state.range(1))});
    runFinder(state, noise);
}
BENCHMARK(BM_FindZoneDenseNoise)->Args({1280, 720})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

// Grouping alone on a working image of isolated character-sized dots: the
// most candidates the size bounds allow in a 2000 x 600 image.
void BM_GroupDenseCandidates(benchmark::State& state) {
    cv::Mat working(600, 2000, CV_8UC1, cv::Scalar(255));
    for (int y = 2; y + 8 < working.rows; y += 10)
        for (int x = 2; x + 8 < working.cols; x += 10) cv::rectangle(working, cv::Rect(x, y, 6, 6), cv::Scalar(0), cv::FILLED);
    const MrzCharGroups groups(findDarkComponents(working, 128), working.size());
    for (auto _ : state) benchmark::DoNotOptimize(groups.group(29.0f));
    state.counters["candidates"] = double(groups.candidates().size());
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_GroupDenseCandidates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
