// Forward time of the network runtime at one worker (the matrix library is
// single-threaded by the start-up settings): a 576-input classifier with one
// hidden layer, per character, and a small convolution stack, per 32x32
// input; plus reading the classifier from its word stream.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/runtime/ParallelLoop.h"
#include "ocr/vexnet/Linear.h"
#include "ocr/vexnet/Reshape.h"
#include "ocr/vexnet/Sequential.h"
#include "ocr/vexnet/SpatialConvolution.h"
#include "ocr/vexnet/SpatialMaxPooling.h"
#include "ocr/vexnet/Tanh.h"
#include "ocr/vexnet/Threshold.h"
#include "ocr/vexnet/TorchStage.h"

namespace {

using namespace vexnet;

// Times forward passes of two networks built with random weights, and the loading of one of them
// from bytes. The builders fill each layer with small random values from a generator with a fixed
// seed, so every run computes on the same numbers. The two forward benchmarks pass their network
// to a shared loop, which draws one input before timing starts and reuses it in each iteration.
// The loading benchmark serializes a classifier once, then times only the parsing.
void randomize(Tensor& t, std::mt19937& rng) {
    std::uniform_real_distribution<float> dist(-0.1f, 0.1f);
    for (float& v : t.values()) v = dist(rng);
}

std::unique_ptr<Linear> linear(std::uint32_t in, std::uint32_t out, std::mt19937& rng) {
    auto layer = Linear::create(in, out);
    randomize(layer->weight(), rng);
    randomize(layer->bias(), rng);
    return layer;
}

std::unique_ptr<SpatialConvolution> conv(std::uint32_t in, std::uint32_t out, std::mt19937& rng) {
    auto layer = SpatialConvolution::create(3, 3, in, out, 1, 1);
    std::uniform_real_distribution<float> dist(-0.1f, 0.1f);
    // The values are drawn into plain arrays first because this layer takes its weights through
    // setters, unlike the linear layer, whose tensors are filled in place.
    std::vector<float> w(layer->weight().count());
    std::vector<float> b(out);
    for (float& v : w) v = dist(rng);
    for (float& v : b) v = dist(rng);
    layer->setWeight(w.data());
    layer->setBias(b.data());
    return layer;
}

std::unique_ptr<Threshold> relu() {
    return std::make_unique<Threshold>(Threshold::kStreamThreshold, Threshold::kStreamValue);
}

// 576 features -> hidden (Tanh) -> classes.
std::unique_ptr<Sequential> classifier(std::uint32_t hidden, std::uint32_t classes) {
    std::mt19937 rng(7);
    auto net = std::make_unique<Sequential>();
    net->add(linear(576, hidden, rng));
    net->add(std::make_unique<Tanh>());
    net->add(linear(hidden, classes, rng));
    return net;
}

// 32x32 -> conv 3x3 (8) -> rectifier -> pool 2 -> conv 3x3 (16) -> rectifier -> pool 2 -> linear (classes).
std::unique_ptr<Sequential> convolutionStack(std::uint32_t classes) {
    std::mt19937 rng(9);
    auto net = std::make_unique<Sequential>();
    net->add(conv(1, 8, rng));
    net->add(relu());
    net->add(std::make_unique<SpatialMaxPooling>(2, 2));
    net->add(conv(8, 16, rng));
    net->add(relu());
    net->add(std::make_unique<SpatialMaxPooling>(2, 2));
    // Flattens the pooled maps for the linear layer. Each pooling halves the side, 32 to 16 to 8,
    // and 16 channels remain, so 8 * 8 * 16 = 1024 values. This holds only while the convolutions
    // keep width and height; a change to kernel or pooling must change this size and the linear
    // input together.
    net->add(std::make_unique<Reshape>(std::vector<std::uint32_t>{8 * 8 * 16}));
    net->add(linear(8 * 8 * 16, classes, rng));
    return net;
}

void runForward(benchmark::State& state, const Sequential& net, std::vector<std::uint32_t> sizes) {
    qzx::initializeRuntime();
    qzx::setParallelWorkerCount(1);
    auto input = Tensor::create(std::move(sizes));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    for (float& v : input->values()) v = dist(rng);
    for (auto _ : state) {
        // A fresh output pointer in each iteration keeps the allocation and release of the result
        // inside the measured time.
        std::unique_ptr<Tensor> out;
        const Status status = net.forward(*input, out);
        if (!status.ok()) state.SkipWithError(status.message());
        benchmark::DoNotOptimize(out->data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ClassifierPerCharacter(benchmark::State& state) {
    const auto net = classifier(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    runForward(state, *net, {576});
}
// Weights double with the hidden size: 64 gives 576 * 64 + 64 * 96 = 43008, 128 gives 86016 and
// 256 gives 172032.
BENCHMARK(BM_ClassifierPerCharacter)->ArgNames({"hidden", "classes"})->Args({64, 96})->Args({128, 96})->Args({256, 96});

void BM_ConvolutionStackPer32x32(benchmark::State& state) {
    const auto net = convolutionStack(static_cast<std::uint32_t>(state.range(0)));
    runForward(state, *net, {32, 32, 1});
}
BENCHMARK(BM_ConvolutionStackPer32x32)->ArgName("classes")->Arg(96);

void BM_LoadClassifier(benchmark::State& state) {
    std::vector<std::uint8_t> bytes;
    TorchStage::writeToStream(*classifier(128, 96), bytes);
    for (auto _ : state) {
        // The stream is built anew in each iteration so that every load starts at the first word.
        WordStream stream(bytes);
        auto net = TorchStage::loadFromStream(stream);
        benchmark::DoNotOptimize(net.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadClassifier);

}  // namespace

BENCHMARK_MAIN();
