// The document detector's pass (network and map decoding) on a card in
// perspective, with the hand-set edge model (the pass's cost does not depend
// on the weights), at 640x480 and 1920x1080, at one worker and at all.
// Reported: time per frame; the arena's peak after one pass, and the
// reservation a caller sizes by walking the layer table with the shape
// functions (input geometry, first stage, pooling, Winograd blocks).
//
//   document_detector_network_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <unistd.h>

#include "../common/BenchWorkers.h"
#include "core/runtime/Allocator.h"
#include "ocr/deep/DeepModelBinding.h"
#include "ocr/deep/kernels/Pooling.h"
#include "ocr/deep/kernels/WinogradConvolution.h"
#include "ocr/deep/networks/DirectConvolution.h"
#include "ocr/deep/networks/DocumentDetectorEdgeModel.h"
#include "ocr/deep/networks/DocumentDetectorNetwork.h"

namespace {

namespace fs = std::filesystem;
using namespace ocr;

bool bindEdgeModel() {
    static const bool bound = [] {
        const fs::path dir = fs::temp_directory_path() / ("detector_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string path = (dir / (std::string(deepModelInfo(DeepModelId::DocumentDetector).fileName) + ".strop")).string();
        const bool ok = documentDetectorEdgeModel().save(path) && bindDocumentDetectorModel(dir.c_str(), dir.string().size());
        fs::remove_all(dir);
        return ok;
    }();
    return bound;
}

cv::Mat cardFrame(int rows, int cols) {
    cv::Mat frame(rows, cols, CV_8UC1, cv::Scalar(40));
    const float sx = cols / 640.0f, sy = rows / 480.0f;
    std::vector<cv::Point> poly;
    for (auto [x, y] : {std::pair{150, 100}, {500, 130}, {480, 380}, {130, 350}})
        poly.emplace_back(int(x * sx), int(y * sy));
    cv::fillConvexPoly(frame, poly, cv::Scalar(220), cv::LINE_AA);
    return frame;
}

// Bytes live at the worst moment of a pass over an input of H x 385, walking
// the layers: the input stage, the first stage, then per convolution its
// input tensor's Winograd block, its output block and output tensor, beside
// the skip maps kept at that moment.
uint64_t reservationOf(uint32_t H) {
    const uint32_t W = kDetectorInputWidth;
    uint64_t peak = uint64_t{H} * W * 4 + uint64_t(H - 1) * W;  // normalised input beside the resized image
    const uint32_t packed = H | W << 16;
    const FirstStageShape first = firstStageLayout(nullptr, &packed);
    peak = std::max<uint64_t>(peak, uint64_t{H} * W * 4 + first.peakBytes);
    // Input tensor beside V, then V beside M, then M beside the output.
    auto conv = [](uint32_t h, uint32_t w, uint32_t in, uint32_t out, uint64_t inputBytes) {
        const WinogradGeometry g = winogradGeometry(uint16_t(h), uint16_t(w));
        const uint64_t v = uint64_t{g.tileGroups} * in * 1024, m = uint64_t{g.tileGroups} * out * 1024;
        return std::max({inputBytes + v, v + m, m + uint64_t{h} * w * out * 4});
    };
    uint32_t h = first.height, w = first.width;
    uint64_t skips = 0;
    static constexpr uint32_t kIn[4] = {16, 16, 32, 32}, kOut[4] = {16, 32, 32, 32};
    uint32_t sizes[5][2] = {};
    for (int level = 0; level < 4; ++level) {
        sizes[level][0] = h;
        sizes[level][1] = w;
        peak = std::max(peak, skips + conv(h, w, kIn[level], kOut[level], uint64_t{h} * w * kIn[level] * 4));
        skips += uint64_t{h} * w * kOut[level] * 4;
        const PoolingShape p = poolingOutputShape(2, 1, uint16_t(kOut[level]), uint16_t(h), uint16_t(w));
        peak = std::max(peak, skips + uint64_t{p.outHeight} * p.outWidth * kOut[level] * 4);
        h = p.outHeight;
        w = p.outWidth;
    }
    peak = std::max(peak, skips + conv(h, w, 32, 32, uint64_t{h} * w * 128));
    uint64_t below = uint64_t{h} * w * 128;  // the output of the level below
    for (int level = 3; level >= 0; --level) {
        h = sizes[level][0];
        w = sizes[level][1];
        const uint32_t out = level == 0 ? 16 : 32;
        peak = std::max(peak, skips + conv(h, w, 32, out, below));
        peak = std::max(peak, skips + conv(h, w, out, out, uint64_t{h} * w * out * 4));
        below = uint64_t{h} * w * out * 4;
        skips -= uint64_t{h} * w * kOut[level] * 4;
    }
    return std::max(peak, conv(H, W, 16, 1, below));
}

void BM_DocumentDetectorPass(benchmark::State& state) {
    if (!bindEdgeModel()) {
        state.SkipWithError("the edge model does not bind");
        return;
    }
    benchutil::Workers workers(state);
    const int rows = int(state.range(1)), cols = int(state.range(2));
    const cv::Mat frame = cardFrame(rows, cols);
    const uint64_t image = packImage(uint16_t(rows), uint16_t(cols), uint16_t(frame.step));
    std::vector<DocumentQuad> quads;
    qzx::allocator::shutdown();
    runDocumentDetectorNetwork(quads, frame.data, image, nullptr);
    const uint64_t peak = qzx::allocator::stats().peak;
    for (auto _ : state) {
        runDocumentDetectorNetwork(quads, frame.data, image, nullptr);
        benchmark::DoNotOptimize(quads.data());
    }
    state.counters["quads"] = double(quads.size());
    state.counters["arenaPeakKiB"] = double(peak) / 1024.0;
    state.counters["reservationKiB"] =
        double(reservationOf(detectorFrameGeometry(uint32_t(rows), uint32_t(cols)).inputHeight)) / 1024.0;
}
BENCHMARK(BM_DocumentDetectorPass)
    ->ArgNames({"workers", "rows", "cols"})
    ->Args({1, 480, 640})
    ->Args({0, 480, 640})
    ->Args({1, 1080, 1920})
    ->Args({0, 1080, 1920})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
