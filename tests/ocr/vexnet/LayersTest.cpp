/*
 * Checks seven layer types one at a time: the shape and values they produce, their names and type
 * codes, and the messages with which four of them refuse an input. Successful calls go through
 * run(), which hands back the output tensor, and refused ones through expectFailure(). Tensors
 * store x first, then y, then planes, so the expected lists read in that order. Linear and
 * convolution results are compared with the loops in Reference.h within 1e-5, since sums may round
 * differently. Elementwise, pooling and reshaping results must match exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ocr/vexnet/Linear.h"
#include "ocr/vexnet/Reshape.h"
#include "ocr/vexnet/SpatialConvolution.h"
#include "ocr/vexnet/SpatialDropout.h"
#include "ocr/vexnet/SpatialMaxPooling.h"
#include "ocr/vexnet/Tanh.h"
#include "ocr/vexnet/Threshold.h"
#include "tests/ocr/vexnet/Reference.h"

namespace vexnet {
namespace {

// The braces select vector's iterator-range constructor, because the iterators do not convert to
// the element type. The copies let gtest compare and print whole vectors.
std::vector<std::uint32_t> sizesOf(const Tensor& t) { return {t.sizes().begin(), t.sizes().end()}; }
std::vector<float> valuesOf(const Tensor& t) { return {t.values().begin(), t.values().end()}; }

// The list must hold at least as many values as the product of the sizes, because setData gets a
// bare pointer without a length. A longer list is allowed: MaxPooling passes 32 values for sizes
// {4, 4}, which have room for 16.
std::unique_ptr<Tensor> tensor(std::vector<std::uint32_t> sizes, const std::vector<float>& values) {
    std::unique_ptr<Tensor> t = Tensor::create(std::move(sizes));
    t->setData(values.data());
    return t;
}

// Runs the layer and expects it to fail with `message`, leaving no output.
void expectFailure(const Layer& layer, const Tensor& input, const char* message) {
    // Starting from a real tensor makes the null check below meaningful: the layer itself must
    // have cleared the output when it failed.
    std::unique_ptr<Tensor> out = Tensor::create({1});
    const Status status = layer.forward(input, out);
    EXPECT_FALSE(status.ok());
    EXPECT_STREQ(status.message(), message);
    EXPECT_EQ(out, nullptr);
}

// A failure is recorded with EXPECT because gtest's ASSERT macros return without a value and so
// work only in void functions. The caller gets the output pointer in whatever state the layer left
// it.
std::unique_ptr<Tensor> run(const Layer& layer, const Tensor& input) {
    std::unique_ptr<Tensor> out;
    const Status status = layer.forward(input, out);
    EXPECT_TRUE(status.ok()) << status.message();
    return out;
}

TEST(LayersTest, NamesAndTypeCodes) {
    // The smallest possible arguments are enough here, as no layer is run.
    const auto linear = Linear::create(1, 1);
    const auto conv = SpatialConvolution::create(1, 1, 1, 1, 0, 0);
    const Tanh tanh;
    const Threshold threshold(0, 0);
    const Reshape reshape({1});
    const SpatialMaxPooling pooling(1, 1);
    const SpatialDropout dropout(0);
    const struct {
        const Layer* layer;
        std::int32_t code;
        const char* name;
    } cases[] = {{&tanh, 3, "Tanh"},
                 {&threshold, 4, "Threshold"},
                 {linear.get(), 5, "Linear"},
                 {&reshape, 6, "Reshape"},
                 {conv.get(), 7, "SpatialConvolution"},
                 {&pooling, 10, "SpatialMaxPooling"},
                 {&dropout, 21, "SpatialDropout"}};
    // Going through the Layer base pointer checks the virtual answers, and the name is streamed so
    // that a wrong code can be traced to its layer.
    for (const auto& c : cases) {
        EXPECT_EQ(c.layer->typeCode(), c.code) << c.name;
        EXPECT_STREQ(c.layer->name(), c.name);
    }
}

TEST(LayersTest, ElementwiseLayersMatchReference) {
    const std::unique_ptr<Tensor> input = reference::randomTensor({5, 4, 3}, 11);
    // Widens the range from [-1, 1) to [-3, 3), so that tanh also sees inputs where it flattens
    // out.
    for (float& v : input->values()) v *= 3.0f;
    input->data()[0] = 1e-6f;  // exactly the rectifier's threshold: not kept
    // Just above the threshold, so it must pass through unchanged; together with element 0 this
    // pins the comparison as strictly greater.
    input->data()[1] = 1.1e-6f;

    const auto tanh = run(Tanh(), *input);
    const auto rect = run(Threshold(Threshold::kStreamThreshold, Threshold::kStreamValue), *input);
    const auto other = run(Threshold(0.25f, -7.0f), *input);
    const auto dropout = run(SpatialDropout(0.25f), *input);
    for (const auto* out : {tanh.get(), rect.get(), other.get(), dropout.get()}) {
        EXPECT_EQ(sizesOf(*out), (std::vector<std::uint32_t>{5, 4, 3}));
    }
    for (std::size_t i = 0; i < input->count(); ++i) {
        const float x = input->data()[i];
        // Exact equality holds the layer to the very results of tanhf, so a faster approximation
        // would fail here.
        EXPECT_EQ(tanh->data()[i], tanhf(x));
        EXPECT_EQ(rect->data()[i], x > 1e-6f ? x : 0.0f);
        // A replacement value other than zero shows that the layer writes its own value and does
        // not merely clamp.
        EXPECT_EQ(other->data()[i], x > 0.25f ? x : -7.0f);
        // Dropout here drops nothing: it scales by 1 - 0.25 = 0.75, which a float represents
        // exactly, so no tolerance is needed.
        EXPECT_EQ(dropout->data()[i], x * 0.75f);
    }
    EXPECT_EQ(rect->data()[0], 0.0f);
    EXPECT_EQ(rect->data()[1], 1.1e-6f);

    const auto fixed = tensor({4}, {0.5f, -2.0f, 0.25f, 0.0f});
    // The third value equals the threshold 0.25 and is therefore replaced by -1, like the two
    // below it.
    EXPECT_EQ(valuesOf(*run(Threshold(0.25f, -1.0f), *fixed)), (std::vector<float>{0.5f, -1.0f, -1.0f, -1.0f}));
    EXPECT_EQ(valuesOf(*run(SpatialDropout(0.25f), *fixed)), (std::vector<float>{0.375f, -1.5f, 0.1875f, 0.0f}));
}

TEST(LayersTest, LinearWeightLayoutAndBias) {
    // Weight (outputSize 2, inputSize 3): output j reads weight j + 2 i.
    const auto linear = Linear::create(3, 2);
    // Two weights per input follow one another: (1, 2) belong to input 0, (3, 4) to input 1 and
    // (5, 6) to input 2.
    const float weight[] = {1, 2, 3, 4, 5, 6};
    const float bias[] = {0.5f, -1.0f};
    linear->weight().setData(weight);
    linear->bias().setData(bias);
    EXPECT_EQ(sizesOf(linear->weight()), (std::vector<std::uint32_t>{2, 3}));
    const auto out = run(*linear, *tensor({3}, {1, 10, 100}));
    EXPECT_EQ(sizesOf(*out), (std::vector<std::uint32_t>{2}));
    // Output 0 is 0.5 + 1 * 1 + 10 * 3 + 100 * 5 = 531.5, and output 1 is -1 + 1 * 2 + 10 * 4 +
    // 100 * 6 = 641. Inputs of 1, 10 and 100 make a swapped weight visible in the digits.
    EXPECT_EQ(valuesOf(*out), (std::vector<float>{531.5f, 641.0f}));
}

TEST(LayersTest, LinearMatchesReference) {
    // The sizes range from a large matrix down to a single input or output. With no inputs at all,
    // {0, 3}, the sum is empty and the output must equal the bias.
    const struct {
        std::uint32_t in, out;
    } cases[] = {{576, 64}, {64, 37}, {1, 5}, {7, 1}, {0, 3}};
    for (const auto& c : cases) {
        const auto linear = Linear::create(c.in, c.out);
        reference::randomize(linear->weight(), 1 + c.in);
        reference::randomize(linear->bias(), 2 + c.out);
        const auto input = reference::randomTensor({c.in}, 3);
        const std::vector<float> expected =
            reference::linear(valuesOf(*input), linear->weight().data(), linear->bias().data(), c.out);
        const auto out = run(*linear, *input);
        // A wrong count must stop the test here, because the loop below indexes the output by
        // c.out.
        ASSERT_EQ(out->count(), c.out);
        for (std::uint32_t j = 0; j < c.out; ++j) EXPECT_NEAR(out->data()[j], expected[j], 1e-5f) << c.in << "x" << c.out;
    }
}

TEST(LayersTest, LinearRefusesAnythingButAVectorOfInputSize) {
    const auto linear = Linear::create(3, 2);
    // {3, 1} and {1, 3} hold the right number of values but are still refused: the layer wants one
    // dimension of exactly 3, not just 3 elements. The empty list is a tensor without dimensions
    // that holds one value.
    for (const std::vector<std::uint32_t>& sizes : {std::vector<std::uint32_t>{3, 1}, {1, 3}, {4}, {2}, {}}) {
        expectFailure(*linear, *Tensor::create(sizes), "Linear::init() - ERROR: input size mismatch!");
    }
}

TEST(LayersTest, ConvolutionMatchesReference) {
    const struct {
        std::uint32_t inW, inH, planes, kW, kH, nOut, padW, padH;
    } cases[] = {
        {5, 5, 1, 3, 3, 4, 1, 1},      // the 3x3, padding 1 case: output keeps the input's size
        {6, 5, 2, 3, 2, 3, 1, 0},      // kernel and padding differ along x and y
        {8, 7, 3, 5, 5, 2, 0, 2},      //
        {3, 3, 1, 5, 5, 1, 1, 1},      // kernel larger than the input, but not the padded input
        {230, 200, 4, 3, 3, 2, 1, 1},  // unfolded in several runs of positions, breaking inside rows
        {4, 4, 2, 1, 1, 3, 0, 0},
    };
    for (const auto& c : cases) {
        const auto conv = SpatialConvolution::create(c.kW, c.kH, c.planes, c.nOut, c.padW, c.padH);
        EXPECT_EQ(sizesOf(conv->weight()), (std::vector<std::uint32_t>{c.kW, c.kH, c.planes, c.nOut}));
        // The count is the product of the four weight sizes, for instance 3 * 2 * 2 * 3 = 36 in
        // the second case.
        std::vector<float> w(conv->weight().count());
        std::vector<float> b(c.nOut);
        // Weights and biases are drawn from one generator in turn, so their order matters for
        // repeating a case.
        std::mt19937 rng(c.inW * 31 + c.kW);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (float& v : w) v = dist(rng);
        for (float& v : b) v = dist(rng);
        conv->setWeight(w.data());
        conv->setBias(b.data());
        const auto input = reference::randomTensor({c.inW, c.inH, c.planes}, c.inH);
        const std::vector<float> expected =
            reference::convolution(*input, conv->weight(), conv->bias(), static_cast<int>(c.padW), static_cast<int>(c.padH));
        const auto out = run(*conv, *input);
        // The subtraction can wrap below zero in unsigned arithmetic, but the additions wrap it
        // back: for the 5x5 kernel on 3x3 with padding 1, 3 - 5 + 2 + 1 gives 1.
        const std::uint32_t outW = c.inW - c.kW + 2 * c.padW + 1;
        const std::uint32_t outH = c.inH - c.kH + 2 * c.padH + 1;
        ASSERT_EQ(sizesOf(*out), (std::vector<std::uint32_t>{outW, outH, c.nOut}));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // ASSERT stops at the first wrong value; the 230x200 case alone has 92000 outputs that
            // could otherwise each print a failure.
            ASSERT_NEAR(out->data()[i], expected[i], 1e-5f) << c.inW << "x" << c.inH << " at " << i;
        }
    }
}

TEST(LayersTest, ConvolutionBorderUsesZeros) {
    // All-ones 3x3 kernel over an all-ones 5x5 plane with padding 1: a corner
    // sees 4 inputs, an edge 6, the inside 9; plane 1 has weights 2 and bias 0.5.
    const auto conv = SpatialConvolution::create(3, 3, 1, 2, 1, 1);
    // 3 * 3 * 1 * 2 = 18 weights: the first nine belong to output plane 0, the last nine to plane
    // 1.
    std::vector<float> w(18, 1.0f);
    std::fill(w.begin() + 9, w.end(), 2.0f);
    const float bias[] = {0.0f, 0.5f};
    conv->setWeight(w.data());
    conv->setBias(bias);
    const auto input = tensor({5, 5, 1}, std::vector<float>(25, 1.0f));
    const auto out = run(*conv, *input);
    // The top row of plane 0: corners see 2 x 2 inputs, the cells between them 3 x 2.
    const float expected[5] = {4, 6, 6, 6, 4};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(out->data()[x], expected[x]);                  // top row
        // Row 2 lies inside the plane vertically, so three input rows count instead of two: 6 at
        // the ends and 9 between, 1.5 times the top row.
        EXPECT_EQ(out->data()[x + 5 * 2], expected[x] * 1.5f);   // middle row
        // Plane 1 starts after the 25 values of plane 0. Its corner is 2 * 4 + 0.5 = 8.5.
        EXPECT_EQ(out->data()[25 + x], 2 * expected[x] + 0.5f);  // top row of plane 1
    }
}

TEST(LayersTest, ConvolutionErrors) {
    const auto conv = SpatialConvolution::create(5, 5, 1, 1, 0, 0);
    // The input needs exactly three dimensions; a single plane without its third size is refused
    // just like four dimensions.
    expectFailure(*conv, *Tensor::create({9, 9}), "SpatialConvolution::init() - Input not 3D!");
    expectFailure(*conv, *Tensor::create({9, 9, 1, 1}), "SpatialConvolution::init() - Input not 3D!");
    expectFailure(*conv, *Tensor::create({9, 9, 2}),
                  "SpatialConvolution::init() - ERROR: incorrect number of input features!");
    // outW = outH = 3 - 5 + 1 = -1, and a kernel just one too large gives 0.
    expectFailure(*conv, *Tensor::create({3, 3, 1}), SpatialConvolution::kKernelTooLargeMessage);
    // Here only the width is too small, 4 - 5 + 1 = 0, while the height 9 would fit: one bad side
    // is enough.
    expectFailure(*conv, *Tensor::create({4, 9, 1}), SpatialConvolution::kKernelTooLargeMessage);
    // The kernel exactly as wide as the input is the smallest that works: width 5 - 5 + 1 = 1,
    // height 9 - 5 + 1 = 5.
    EXPECT_EQ(sizesOf(*run(*conv, *Tensor::create({5, 9, 1}))), (std::vector<std::uint32_t>{1, 5, 1}));
    // Padding that would make an output of 2^42 values is refused before allocating.
    const auto padded = SpatialConvolution::create(1, 1, 1, 1, 1u << 20, 1u << 20);
    // Each output side would be 1 - 1 + 2 * 2^20 + 1 = 2097153.
    expectFailure(*padded, *Tensor::create({1, 1, 1}), Tensor::kTooLargeMessage);
}

TEST(LayersTest, Reshape) {
    const auto input = reference::randomTensor({4, 4}, 5);
    const auto flat = run(Reshape({16}), *input);
    EXPECT_EQ(sizesOf(*flat), (std::vector<std::uint32_t>{16}));
    // Reshaping changes the sizes only; the values keep their storage order.
    EXPECT_EQ(valuesOf(*flat), valuesOf(*input));
    EXPECT_EQ(sizesOf(*run(Reshape({2, 1, 8}), *input)), (std::vector<std::uint32_t>{2, 1, 8}));
    // A tensor without dimensions still holds one value, so it can become a vector of length 1.
    EXPECT_EQ(sizesOf(*run(Reshape({1}), *Tensor::create(std::vector<std::uint32_t>{}))),
              (std::vector<std::uint32_t>{1}));

    expectFailure(Reshape({15}), *input, "Reshape::init() - Bad input size!");
    expectFailure(Reshape({}), *input, "Reshape::init() - Bad input size!");
    // These sizes multiply to 2^34, more than 32 bits can hold, and must be reported as a mismatch
    // like any other wrong size.
    expectFailure(Reshape({65536, 65536, 4}), *input, "Reshape::init() - Bad input size!");
    // With the same empty target sizes, an input holding no elements fails with a different
    // message than the 16 values above.
    expectFailure(Reshape({}), *Tensor::create({4, 0}), "ERROR - view() - zero dimension not allowed!");
}

TEST(LayersTest, MaxPooling) {
    // Plane 0 holds 0..15, plane 1 holds 15..0 with a NaN, which loses against every number.
    std::vector<float> values(32);
    for (int i = 0; i < 16; ++i) values[i] = static_cast<float>(i);
    for (int i = 0; i < 16; ++i) values[16 + i] = static_cast<float>(15 - i);
    // Replaces the 15 that would have won the first window of plane 1, leaving 14, 11 and 10
    // there, so the expected maximum is 14.
    values[16] = std::numeric_limits<float>::quiet_NaN();
    const auto input = tensor({4, 4, 2}, values);
    const auto out = run(SpatialMaxPooling(2, 2), *input);
    EXPECT_EQ(sizesOf(*out), (std::vector<std::uint32_t>{2, 2, 2}));
    // Each 2 x 2 window ends in its largest value in plane 0: the first holds 0, 1, 4 and 5 and
    // gives 5.
    EXPECT_EQ(valuesOf(*out), (std::vector<float>{5, 7, 13, 15, 14, 13, 7, 5}));
    // A 2 x 1 kernel on the 2-D plane 0 of (4, 4).
    const auto wide = run(SpatialMaxPooling(2, 1), *tensor({4, 4}, values));
    // Only the width is halved, and a 2-D input gives a 2-D output.
    EXPECT_EQ(sizesOf(*wide), (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(valuesOf(*wide), (std::vector<float>{1, 3, 5, 7, 9, 11, 13, 15}));
    // All values -inf: the result is -inf.
    const float inf = std::numeric_limits<float>::infinity();
    // A running maximum that began at the lowest finite float would wrongly win over these inputs.
    EXPECT_EQ(valuesOf(*run(SpatialMaxPooling(2, 2), *tensor({2, 2}, {-inf, -inf, -inf, -inf}))),
              (std::vector<float>{-inf}));

    expectFailure(SpatialMaxPooling(2, 2), *Tensor::create({5, 4}),
                  "width or height is not a multiple of the poolsize!");
    expectFailure(SpatialMaxPooling(2, 3), *Tensor::create({4, 4}),
                  "width or height is not a multiple of the poolsize!");
    // A zero kernel size must be refused before it is used as a divisor, as integer division by
    // zero is undefined.
    expectFailure(SpatialMaxPooling(0, 2), *Tensor::create({4, 4}),
                  "width or height is not a multiple of the poolsize!");
    expectFailure(SpatialMaxPooling(2, 2), *Tensor::create({16}), "Input dimension must be 2D or 3D!");
    expectFailure(SpatialMaxPooling(2, 2), *Tensor::create({4, 4, 1, 1}), "Input dimension must be 2D or 3D!");
}

}  // namespace
}  // namespace vexnet
