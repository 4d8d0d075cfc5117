// One 3x3 convolution layer (stride 1, zero padding 1, bias, ReLU) on the
// shapes of the OCR networks, computed four ways: the library's Winograd
// kernels, a direct convolution, im2col with OpenBLAS sgemm, and OpenCV's dnn
// convolution layer on the same tensors. Each runs at one worker and at all
// workers (argument 1: 0 = one, 1 = all). Reported: time per layer and the
// GFLOP/s of the direct algorithm's 2 x 9 x in x out x h x w operations.
//
//   deep_kernels_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <cblas.h>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/runtime/ParallelLoop.h"
#include "ocr/deep/WeightConversion.h"
#include "ocr/deep/kernels/WinogradConvolution.h"

namespace {

namespace alloc = qzx::allocator;
using namespace ocr;

struct Shape {
    int in, out, h, w;
};
const Shape kShapes[] = {{64, 64, 135, 240}, {32, 32, 145, 193}};

// The same layer in every form the methods need.
struct Layer {
    Shape s;
    std::vector<float> input;      // h x w x in
    std::vector<float> weights;    // [o][c][ky][kx], the half-precision values as floats
    std::vector<float> bias;
    std::vector<float> winograd;   // kernel item and biases
    std::vector<float> gemmB;      // (9 * in) x out, row (ky, kx, c)
};

// Builds every layer on the first call and hands out references into the same static vector
// afterwards, so all four methods work on identical numbers. The generator has a fixed seed, which
// makes the values repeat from run to run. The index must be a position in kShapes; it is not
// checked.
const Layer& layerOf(int index) {
    static std::vector<Layer> layers = [] {
        std::vector<Layer> all;
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (const Shape& s : kShapes) {
            Layer l{s, {}, {}, {}, {}, {}};
            l.input.resize(size_t(s.h) * s.w * s.in);
            for (float& x : l.input) x = d(rng);
            // Weights are drawn as half-precision values first and widened later, so the float
            // copies carry the same rounding as the halves the Winograd conversion reads.
            std::vector<uint16_t> halves(9 * s.in * s.out), biasHalves(s.out);
            for (auto& h : halves) h = floatToHalf(d(rng) * 0.1f);
            for (auto& h : biasHalves) h = floatToHalf(d(rng) * 0.1f);
            l.weights.resize(halves.size());
            l.gemmB.resize(halves.size());
            for (int o = 0; o < s.out; ++o)
                for (int c = 0; c < s.in; ++c)
                    for (int k = 0; k < 9; ++k) {
                        // The halves are laid out as [ky][kx][c][o] with k = ky * 3 + kx. With 64
                        // inputs and 64 outputs, the centre tap k = 4 for c = 2, o = 5 is read at
                        // (4 * 64 + 2) * 64 + 5 = 16517 and goes to weights[(5 * 64 + 2) * 9 + 4]
                        // = weights[2902], while gemmB keeps the index 16517.
                        const float v = halfToFloat(halves[(k * s.in + c) * s.out + o]);
                        l.weights[(o * s.in + c) * 9 + k] = v;
                        l.gemmB[(k * s.in + c) * s.out + o] = v;
                    }
            for (int o = 0; o < s.out; ++o) l.bias.push_back(halfToFloat(biasHalves[o]));
            // One buffer holds the converted kernel followed directly by the s.out biases, which
            // is why the bias pointer below is the kernel size past the start.
            l.winograd.resize(winogradKernelFloats(s.out, s.in) + s.out);
            convertWinogradWeights(s.out, s.in, halves.data(), biasHalves.data(), l.winograd.data(),
                                   l.winograd.data() + winogradKernelFloats(s.out, s.in));
            all.push_back(std::move(l));
        }
        return all;
    }();
    return layers[index];
}

unsigned workersFor(const benchmark::State& state) {
    // hardware_concurrency may return 0 when the count is unknown; the max keeps the pool at one
    // worker or more.
    return state.range(1) ? std::max(1u, std::thread::hardware_concurrency()) : 1u;
}

void report(benchmark::State& state, const Shape& s) {
    // For the 64 x 64 layer at 135 x 240 this is about 2.39e9 operations, so 10 ms per layer would
    // show as about 239 GFLOP/s. Winograd needs fewer multiplications but is rated by the same
    // count, so its figure compares speed, not operations really executed.
    const double flops = 2.0 * 9 * s.in * s.out * s.h * s.w;
    state.counters["GFLOP/s"] = benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["workers"] = workersFor(state);
}

void BM_Winograd(benchmark::State& state) {
    const Layer& l = layerOf(int(state.range(0)));
    const Shape& s = l.s;
    // The worker count outlives this function, so the old value is kept and put back at the end
    // for whichever benchmark runs next.
    const unsigned saved = qzx::parallelWorkerCount();
    qzx::setParallelWorkerCount(workersFor(state));
    const WinogradGeometry geo = winogradGeometry(uint16_t(s.h), uint16_t(s.w));
    alloc::beginRun();
    DeepTensor x = allocateTensor(s.h, s.w, s.in);
    std::memcpy(x.data, l.input.data(), l.input.size() * sizeof(float));
    x.block->keep = 1;  // reused by every iteration
    alloc::endRun();
    // One arena run per layer, as a pass holds it; the first run sizes the arena.
    auto layer = [&] {
        alloc::beginRun();
        x.refresh();
        alloc::Block* v = winogradInputStage(x, geo);
        DeepTensor y = winogradGemmStage(v, geo, l.winograd.data(), s.in, s.out, 0.0f);
        benchmark::DoNotOptimize(y.data);
        consumeTensor(y);
        alloc::endRun();
    };
    // These two calls run before the timed loop, so the cost of sizing the arena stays out of the
    // measurement.
    layer();
    layer();
    for (auto _ : state) layer();
    // The hold is dropped before the final consume, so that the input is no longer marked as kept
    // when it is given up.
    x.block->keep = 0;
    consumeTensor(x);
    qzx::setParallelWorkerCount(saved);
    report(state, s);
}

void BM_Direct(benchmark::State& state) {
    const Layer& l = layerOf(int(state.range(0)));
    const Shape& s = l.s;
    const unsigned saved = qzx::parallelWorkerCount();
    qzx::setParallelWorkerCount(workersFor(state));
    std::vector<float> out(size_t(s.h) * s.w * s.out);
    // Weights as [ky][kx][c][o] so that the inner loop runs over the outputs.
    std::vector<float> w(l.gemmB);
    for (auto _ : state) {
        qzx::parallelForBlocks(s.h, [&](unsigned, size_t y0, size_t y1) {
            // Each block has its own accumulator, so workers share no writable state apart from
            // out, where they write separate rows.
            std::vector<float> acc(s.out);
            for (size_t y = y0; y < y1; ++y)
                for (int x = 0; x < s.w; ++x) {
                    std::copy(l.bias.begin(), l.bias.end(), acc.begin());
                    for (int ky = 0; ky < 3; ++ky) {
                        // The cast to int comes before the subtraction: y is unsigned, and row 0
                        // with ky = 0 has to give -1 for the range test to catch it.
                        const int sy = int(y) + ky - 1;
                        // Skipping a tap outside the image equals multiplying by the zero padding.
                        // The corner pixel (0, 0) therefore sums 4 of its 9 taps.
                        if (sy < 0 || sy >= s.h) continue;
                        for (int kx = 0; kx < 3; ++kx) {
                            const int sx = x + kx - 1;
                            if (sx < 0 || sx >= s.w) continue;
                            const float* in = &l.input[(size_t(sy) * s.w + sx) * s.in];
                            const float* wk = &w[size_t(ky * 3 + kx) * s.in * s.out];
                            for (int c = 0; c < s.in; ++c)
                                for (int o = 0; o < s.out; ++o) acc[o] += in[c] * wk[c * s.out + o];
                        }
                    }
                    float* px = &out[(y * s.w + x) * s.out];
                    for (int o = 0; o < s.out; ++o) px[o] = std::max(0.0f, acc[o]);
                }
        });
        benchmark::DoNotOptimize(out.data());
    }
    qzx::setParallelWorkerCount(saved);
    report(state, s);
}

void BM_Im2colSgemm(benchmark::State& state) {
    const Layer& l = layerOf(int(state.range(0)));
    const Shape& s = l.s;
    const unsigned saved = qzx::parallelWorkerCount();
    qzx::setParallelWorkerCount(workersFor(state));
    // Length of one im2col row: nine taps of s.in channels each, 576 floats for 64 inputs. The
    // matrix has one such row per output pixel.
    const size_t k = size_t(9) * s.in;
    std::vector<float> cols(size_t(s.h) * s.w * k), out(size_t(s.h) * s.w * s.out);
    for (auto _ : state) {
        qzx::parallelForBlocks(s.h, [&](unsigned, size_t y0, size_t y1) {
            for (size_t y = y0; y < y1; ++y)
                for (int x = 0; x < s.w; ++x) {
                    float* row = &cols[(y * s.w + x) * k];
                    for (int ky = 0; ky < 3; ++ky)
                        for (int kx = 0; kx < 3; ++kx) {
                            // Taps are placed in the order (ky, kx, c), the row order of gemmB, so
                            // the matrix product pairs each input value with its own weight.
                            float* dst = row + (ky * 3 + kx) * s.in;
                            const int sy = int(y) + ky - 1, sx = x + kx - 1;
                            if (sy < 0 || sx < 0 || sy >= s.h || sx >= s.w)
                                std::fill(dst, dst + s.in, 0.0f);
                            else
                                std::memcpy(dst, &l.input[(size_t(sy) * s.w + sx) * s.in], s.in * sizeof(float));
                        }
                    float* o = &out[(y * s.w + x) * s.out];
                    // The output starts as the bias because sgemm is called with beta 1 and adds
                    // to it. It must be rewritten in every iteration, or the previous results
                    // would be accumulated.
                    std::copy(l.bias.begin(), l.bias.end(), o);
                }
            const int rows = int((y1 - y0) * s.w);
            // Each block multiplies just its own rows: 10 image lines of width 240 make a 2400 x k
            // matrix times the k x s.out weights.
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, s.out, int(k), 1.0f, &cols[y0 * s.w * k],
                        int(k), l.gemmB.data(), s.out, 1.0f, &out[y0 * s.w * s.out], s.out);
            // ReLU can be applied only now, since sgemm has to finish the sums first.
            for (size_t i = y0 * s.w * s.out; i < y1 * s.w * s.out; ++i) out[i] = std::max(0.0f, out[i]);
        });
        benchmark::DoNotOptimize(out.data());
    }
    qzx::setParallelWorkerCount(saved);
    report(state, s);
}

void BM_OpenCvDnn(benchmark::State& state) {
    const Layer& l = layerOf(int(state.range(0)));
    const Shape& s = l.s;
    cv::dnn::LayerParams conv;
    conv.name = "conv";
    conv.type = "Convolution";
    conv.set("kernel_size", 3);
    conv.set("pad", 1);
    conv.set("stride", 1);
    conv.set("num_output", s.out);
    conv.set("bias_term", true);
    const int wshape[] = {s.out, s.in, 3, 3};
    // The Mat only wraps the shared layer's memory, hence the const_cast; clone gives the network
    // its own copy, so the data used by the other methods stays untouched.
    conv.blobs.push_back(cv::Mat(4, wshape, CV_32F, const_cast<float*>(l.weights.data())).clone());
    conv.blobs.push_back(cv::Mat(1, s.out, CV_32F, const_cast<float*>(l.bias.data())).clone());
    cv::dnn::Net net;
    const int id = net.addLayerToPrev(conv.name, conv.type, conv);
    cv::dnn::LayerParams relu;
    relu.name = "relu";
    relu.type = "ReLU";
    net.addLayer(relu.name, relu.type, relu);
    // addLayer does not link the new layer to anything, so the convolution's output 0 is connected
    // to the ReLU's input 0 by hand.
    net.connect(id, 0, net.getLayerId("relu"), 0);
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    // NCHW input with the same values.
    const int ishape[] = {1, s.in, s.h, s.w};
    cv::Mat blob(4, ishape, CV_32F);
    float* b = blob.ptr<float>();
    // Moves channels from last to first. For the first shape, c = 1, y = 2, x = 3 goes from
    // input[30913] to b[32883].
    for (int c = 0; c < s.in; ++c)
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) b[(size_t(c) * s.h + y) * s.w + x] = l.input[(size_t(y) * s.w + x) * s.in + c];
    const int threads = cv::getNumThreads();
    cv::setNumThreads(int(workersFor(state)));
    const unsigned saved = qzx::parallelWorkerCount();
    qzx::setParallelWorkerCount(workersFor(state));  // OpenCV's loops run on the same pool
    net.setInput(blob);
    net.forward();  // first run builds the layer's buffers
    for (auto _ : state) {
        // Setting the input is part of the timed work here.
        net.setInput(blob);
        cv::Mat out = net.forward();
        benchmark::DoNotOptimize(out.data);
    }
    cv::setNumThreads(threads);
    qzx::setParallelWorkerCount(saved);
    report(state, s);
}

void shapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"shape", "all"});
    for (int shape = 0; shape < int(std::size(kShapes)); ++shape)
        for (int all : {0, 1}) b->Args({shape, all});
    // Wall time is used because the work is spread over several threads, and the calling thread's
    // CPU time would miss the others' share.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// All four methods take their arguments from shapes, so each has a row for the same four pairs of
// shape and worker setting.
BENCHMARK(BM_Winograd)->Apply(shapes);
BENCHMARK(BM_Direct)->Apply(shapes);
BENCHMARK(BM_Im2colSgemm)->Apply(shapes);
BENCHMARK(BM_OpenCvDnn)->Apply(shapes);

}  // namespace

BENCHMARK_MAIN();
