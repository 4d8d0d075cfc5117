/*
 * Checks how a network chains its layers: each layer's output feeds the next, a nested network
 * acts as one layer, and a failing layer ends the run with its own message and no output. Both
 * entry points are covered: forward() reads a tensor by reference and leaves it unchanged, while
 * run() is handed a unique_ptr. The last test runs one finished network from several threads and
 * expects the results of a single-threaded run.
 */
#include "ocr/vexnet/Sequential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "ocr/vexnet/Linear.h"
#include "ocr/vexnet/Reshape.h"
#include "ocr/vexnet/SpatialConvolution.h"
#include "ocr/vexnet/SpatialMaxPooling.h"
#include "ocr/vexnet/SpatialDropout.h"
#include "ocr/vexnet/Tanh.h"
#include "ocr/vexnet/Threshold.h"
#include "tests/ocr/vexnet/Reference.h"

namespace vexnet {
namespace sequential_test {

std::vector<float> valuesOf(const Tensor& t) { return {t.values().begin(), t.values().end()}; }

TEST(SequentialTest, EmptyNetworkFails) {
    const Sequential net;
    EXPECT_EQ(net.typeCode(), 1);
    EXPECT_STREQ(net.name(), "Sequential");
    std::unique_ptr<Tensor> out;
    const Status status = net.run(Tensor::create({2}), out);
    EXPECT_STREQ(status.message(), "Sequential::forwardProp() - ERROR: Network is empty!");
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(net.forward(*Tensor::create({2}), out).ok());
    // A null input is reported by its own message, even though this network is empty as well.
    EXPECT_STREQ(net.run(nullptr, out).message(), Sequential::kNoInputMessage);
}

TEST(SequentialTest, KindFromHeader) {
    Sequential net;
    // Pairs of the header value and the kind expected from it: 0 and 1 are kept, while 7, 2 and -1
    // give -1.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 1}, {0, 0}, {7, -1}, {-1, -1}, {2, -1}};
    for (const auto& [header, kind] : cases) {
        net.setKind(header);
        EXPECT_EQ(net.kind(), kind) << header;
    }
}

TEST(SequentialTest, RunsLayersInOrderWithNestedNetwork) {
    // Linear 6 -> 4, then a nested (Tanh, Dropout 0.5), then a rectifier.
    Sequential net;
    auto linear = Linear::create(6, 4);
    reference::randomize(linear->weight(), 21);
    reference::randomize(linear->bias(), 22);
    // The weights and biases are copied now because the layer is moved into the network below and
    // the local pointer is null afterwards.
    const std::vector<float> weight = valuesOf(linear->weight());
    const std::vector<float> bias = valuesOf(linear->bias());
    net.add(std::move(linear));
    auto inner = std::make_unique<Sequential>();
    inner->add(std::make_unique<Tanh>());
    inner->add(std::make_unique<SpatialDropout>(0.5f));
    net.add(std::move(inner));
    net.add(std::make_unique<Threshold>(Threshold::kStreamThreshold, Threshold::kStreamValue));

    const auto input = reference::randomTensor({6}, 23);
    const std::vector<float> before = valuesOf(*input);
    std::vector<float> expected = reference::linear(before, weight.data(), bias.data(), 4);
    // Nested tanh and dropout give tanh(v) * 0.5. The rectifier's threshold is slightly above 0,
    // so a tiny positive value may become 0 where this keeps it, a difference well within the
    // tolerance below.
    for (float& v : expected) v = std::max(tanhf(v) * 0.5f, 0.0f);
    ASSERT_GT(std::count(expected.begin(), expected.end(), 0.0f), 0);  // the rectifier has work to do
    // At least one value must also survive, or an output of all zeros would pass.
    ASSERT_LT(std::count(expected.begin(), expected.end(), 0.0f), 4);

    std::unique_ptr<Tensor> out;
    ASSERT_TRUE(net.forward(*input, out).ok());
    EXPECT_EQ(valuesOf(*input), before);  // the caller's input is left alone
    ASSERT_EQ(out->count(), 4u);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(out->data()[j], expected[j], 1e-5f);

    std::unique_ptr<Tensor> taken;
    // The same seed recreates the input, and both entry points must agree to the last bit.
    ASSERT_TRUE(net.run(reference::randomTensor({6}, 23), taken).ok());
    EXPECT_EQ(valuesOf(*taken), valuesOf(*out));
}

TEST(SequentialTest, OneLayerAndFailingLayer) {
    Sequential one;
    one.add(std::make_unique<Tanh>());
    std::unique_ptr<Tensor> out;
    ASSERT_TRUE(one.run(reference::randomTensor({3, 2}, 4), out).ok());
    EXPECT_EQ(out->data()[5], tanhf(reference::randomTensor({3, 2}, 4)->data()[5]));

    Sequential failing;
    failing.add(std::make_unique<Tanh>());
    // Six values cannot become five, so the middle layer fails and the Tanh after it must not
    // matter.
    failing.add(std::make_unique<Reshape>(std::vector<std::uint32_t>{5}));
    failing.add(std::make_unique<Tanh>());
    const Status status = failing.run(reference::randomTensor({3, 2}, 4), out);
    EXPECT_STREQ(status.message(), "Reshape::init() - Bad input size!");
    // The output still held the result of the first network before this run, so null shows that it
    // was cleared.
    EXPECT_EQ(out, nullptr);
}

TEST(SequentialTest, ThreadsShareOneNetwork) {
    // (12, 12, 2) -> conv 3x3 (4 planes) -> pool 2 -> reshape 144 -> linear 10, run by four threads at once.
    Sequential net;
    auto conv = SpatialConvolution::create(3, 3, 2, 4, 1, 1);
    // 3 * 3 * 2 * 4 = 72 weights, filled below with a cycle from -0.2 to 0.2 in steps of 0.1.
    std::vector<float> w(conv->weight().count());
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = static_cast<float>(i % 5) * 0.1f - 0.2f;
    conv->setWeight(w.data());
    net.add(std::move(conv));
    net.add(std::make_unique<SpatialMaxPooling>(2, 2));
    // Padding 1 keeps the planes at 12 x 12, pooling halves them to 6 x 6, and four planes give
    // 144 values.
    net.add(std::make_unique<Reshape>(std::vector<std::uint32_t>{144}));
    auto linear = Linear::create(144, 10);
    reference::randomize(linear->weight(), 41);
    net.add(std::move(linear));

    // The expected values come from the same network before any thread starts, so a later
    // difference points to state shared between runs.
    std::vector<std::vector<float>> expected;
    for (std::uint32_t seed = 0; seed < 4; ++seed) {
        std::unique_ptr<Tensor> out;
        ASSERT_TRUE(net.run(reference::randomTensor({12, 12, 2}, seed), out).ok());
        expected.push_back(valuesOf(*out));
    }
    std::vector<std::vector<float>> got(4);
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < 4; ++t) {
        // The index is captured by value because the loop changes it while threads run. Each
        // thread writes only its own element of got, so no lock is needed.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                std::unique_ptr<Tensor> out;
                if (net.run(reference::randomTensor({12, 12, 2}, t), out).ok()) got[t] = valuesOf(*out);
            }
        });
    }
    // Every thread must be joined before got is read.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(got, expected);
}

}  // namespace sequential_test
}  // namespace vexnet
