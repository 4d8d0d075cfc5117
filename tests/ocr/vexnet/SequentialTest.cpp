#include "ocr/vexnet/Sequential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ocr/vexnet/Linear.h"
#include "ocr/vexnet/Reshape.h"
#include "ocr/vexnet/SpatialDropout.h"
#include "ocr/vexnet/Tanh.h"
#include "ocr/vexnet/Threshold.h"
#include "tests/ocr/vexnet/Reference.h"

namespace vexnet {
namespace {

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
    EXPECT_STREQ(net.run(nullptr, out).message(), Sequential::kNoInputMessage);
}

TEST(SequentialTest, KindFromHeader) {
    Sequential net;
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
    for (float& v : expected) v = std::max(tanhf(v) * 0.5f, 0.0f);
    ASSERT_GT(std::count(expected.begin(), expected.end(), 0.0f), 0);  // the rectifier has work to do
    ASSERT_LT(std::count(expected.begin(), expected.end(), 0.0f), 4);

    std::unique_ptr<Tensor> out;
    ASSERT_TRUE(net.forward(*input, out).ok());
    EXPECT_EQ(valuesOf(*input), before);  // the caller's input is left alone
    ASSERT_EQ(out->count(), 4u);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(out->data()[j], expected[j], 1e-5f);

    std::unique_ptr<Tensor> taken;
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
    failing.add(std::make_unique<Reshape>(std::vector<std::uint32_t>{5}));
    failing.add(std::make_unique<Tanh>());
    const Status status = failing.run(reference::randomTensor({3, 2}, 4), out);
    EXPECT_STREQ(status.message(), "Reshape::init() - Bad input size!");
    EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace vexnet
