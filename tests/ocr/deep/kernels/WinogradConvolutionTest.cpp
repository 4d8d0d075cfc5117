/*
 * Checks the Winograd 3 x 3 convolution against a plain convolution written out here. Random
 * images and half-precision layers go two ways: through direct(), and through winograd(), which
 * opens an allocator run, copies the images into arena tensors, has an input stage make the block
 * V and the GEMM stage turn V into the output. expectClose() then compares the two results.
 * Further tests call the stages themselves to pin down tile geometry, kept inputs and requests too
 * large for the arena. Instruction set, worker count and log sink outlast a test, so tests that
 * change them set them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/runtime/Log.h"
#include "core/runtime/ParallelLoop.h"
#include "ocr/deep/WeightConversion.h"
#include "ocr/deep/kernels/WinogradConvolution.h"

namespace ocr {
namespace {

namespace alloc = qzx::allocator;

// Values lie row by row with the channels of a pixel side by side, so (y, x, ch) is at (y * w + x)
// * c + ch. at() takes signed coordinates and gives 0 outside the image.
struct Image {
    uint32_t h = 0, w = 0, c = 0;
    std::vector<float> v;
    float at(int64_t y, int64_t x, uint32_t ch) const {
        if (y < 0 || x < 0 || y >= h || x >= w) return 0.0f;
        return v[(y * w + x) * c + ch];
    }
};

Image randomImage(uint32_t h, uint32_t w, uint32_t c, std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    Image im{h, w, c, std::vector<float>(size_t(h) * w * c)};
    for (float& x : im.v) x = d(rng);
    return im;
}

// A layer as the model file holds it (half precision) and as floats.
struct Layer {
    uint32_t in = 0, out = 0;
    // A kernel value is at (k * in + c) * out + o with k = 3 * ky + kx, the output channel running
    // fastest.
    std::vector<uint16_t> kernels, biases;
    std::vector<float> item;  // the Winograd kernel item and the biases, as binding makes them
    std::vector<float> g;     // g[((o * in + c) * 3 + ky) * 3 + kx], the kernels as read from the file
    float bias(uint32_t o) const { return halfToFloat(biases[o]); }
};

// Dividing by sqrt(in) keeps the outputs at a similar size whatever the number of input channels.
// Both computations start from the values after rounding to half precision, so that rounding
// cannot show up as a difference between them.
Layer randomLayer(uint32_t in, uint32_t out, std::mt19937& rng) {
    std::uniform_int_distribution<int> d(-256, 256);
    Layer l;
    l.in = in;
    l.out = out;
    l.kernels.resize(9 * in * out);
    for (auto& k : l.kernels) k = floatToHalf(d(rng) / 256.0f / std::sqrt(float(in)));
    for (uint32_t o = 0; o < out; ++o) l.biases.push_back(floatToHalf(d(rng) / 512.0f));
    // The biases lie directly behind the kernel floats because winogradGemmStage() is given one
    // pointer for both.
    l.item.resize(winogradKernelFloats(out, in) + out);
    convertWinogradWeights(out, in, l.kernels.data(), l.biases.data(), l.item.data(),
                           l.item.data() + winogradKernelFloats(out, in));
    l.g.resize(9 * in * out);
    // Reorders so that the kernel position runs fastest. With in = 2 and out = 3, position 4 of
    // input 1 and output 2 moves from (4 * 2 + 1) * 3 + 2 = 29 to (2 * 2 + 1) * 9 + 4 = 49.
    for (uint32_t o = 0; o < out; ++o)
        for (uint32_t c = 0; c < in; ++c)
            for (int k = 0; k < 9; ++k) l.g[(o * in + c) * 9 + k] = halfToFloat(l.kernels[(k * in + c) * out + o]);
    return l;
}

// The reference has stride 1 and one pixel of zero padding on each side, so the output keeps the
// input's height and width. floorValue is the lower bound of a result: 0 acts as a ReLU, -FLT_MAX
// lets negative values through.
Image direct(const Image& x, const Layer& l, float floorValue) {
    Image y{x.h, x.w, l.out, std::vector<float>(size_t(x.h) * x.w * l.out)};
    for (uint32_t py = 0; py < x.h; ++py)
        for (uint32_t px = 0; px < x.w; ++px)
            for (uint32_t o = 0; o < l.out; ++o) {
                double s = l.bias(o);
                for (int ky = 0; ky < 3; ++ky)
                    for (int kx = 0; kx < 3; ++kx) {
                        const int64_t sy = int64_t(py) + ky - 1, sx = int64_t(px) + kx - 1;
                        // Skipping a position outside the image is the same as reading zero
                        // padding there.
                        if (sy < 0 || sx < 0 || sy >= x.h || sx >= x.w) continue;
                        const float* xp = &x.v[(sy * x.w + sx) * x.c];
                        const float* gp = &l.g[size_t(o) * l.in * 9 + 3 * ky + kx];
                        float part = 0.0f;
                        // In g the input channels of one kernel position are nine floats apart.
                        for (uint32_t c = 0; c < l.in; ++c) part += gp[9 * c] * xp[c];
                        s += part;
                    }
                y.v[(size_t(py) * x.w + px) * l.out + o] = std::max(floorValue, float(s));
            }
    return y;
}

// Equals doubling each row and column and then dropping the first of each. The last row reads
// source row (2h - 2 + 1) / 2 = h - 1, so the source is not read beyond its edge.
Image upsample(const Image& x) {
    Image y{2 * x.h - 1, 2 * x.w - 1, x.c, {}};
    y.v.resize(size_t(y.h) * y.w * y.c);
    for (uint32_t L = 0; L < y.h; ++L)
        for (uint32_t M = 0; M < y.w; ++M)
            for (uint32_t c = 0; c < x.c; ++c) y.v[(size_t(L) * y.w + M) * y.c + c] = x.at((L + 1) / 2, (M + 1) / 2, c);
    return y;
}

// Both images must have the same shape, as the loop runs over the values of a without looking at
// the size of b.
Image sum(const Image& a, const Image& b) {
    Image s = a;
    for (size_t i = 0; i < s.v.size(); ++i) s.v[i] += b.v[i];
    return s;
}

// Copies into a new arena tensor; the caller holds a run.
DeepTensor toTensor(const Image& im, uint8_t keep = 0) {
    DeepTensor t = allocateTensor(im.h, im.w, im.c);
    std::memcpy(t.data, im.v.data(), im.v.size() * sizeof(float));
    // With keep at 0 the input stage consumes the block; a kept block stays with the caller.
    t.block->keep = keep;
    return t;
}

// Selects the input stage. The two sum stages need a second image, and the two upsampled ones
// produce V for the enlarged size.
enum class Stage { Plain, Upsampled, Sum, UpsampledSum };

// Runs one convolution through the stages and copies the result out.
Image winograd(Stage stage, const Image& a, const Image* b, const Layer& l, float floorValue) {
    alloc::beginRun();
    DeepTensor x1 = toTensor(a);
    DeepTensor x2 = b ? toTensor(*b) : DeepTensor{};
    const bool up = stage == Stage::Upsampled || stage == Stage::UpsampledSum;
    // The geometry is that of the input after enlargement, not of the tensor passed in: a 4 x 7
    // source needs the geometry of 7 x 13.
    const WinogradGeometry geo = winogradGeometry(uint16_t(up ? 2 * a.h - 1 : a.h), uint16_t(up ? 2 * a.w - 1 : a.w));
    alloc::Block* v = nullptr;
    switch (stage) {
        case Stage::Plain: v = winogradInputStage(x1, geo); break;
        case Stage::Upsampled: v = winogradInputStageUpsampled(x1, geo); break;
        case Stage::Sum: v = winogradInputStageSum(x1, x2, geo); break;
        case Stage::UpsampledSum: v = winogradInputStageUpsampledSum(x1, x2, geo); break;
    }
    EXPECT_EQ(x1.block, &alloc::nullBlock);  // consumed
    DeepTensor y = winogradGemmStage(v, geo, l.item.data(), l.in, l.out, floorValue);
    // The GEMM stage takes V over and resets the caller's pointer, so V is not freed here. These
    // checks are EXPECT because ASSERT needs a function returning void.
    EXPECT_EQ(v, &alloc::nullBlock);
    EXPECT_EQ(y.height, geo.height);
    EXPECT_EQ(y.width, geo.width);
    EXPECT_EQ(y.channels, l.out);
    // The values must be copied out before y is consumed and the run ends.
    Image out{y.height, y.width, y.channels, std::vector<float>(y.data, y.data + y.elements())};
    consumeTensor(y);
    alloc::endRun();
    return out;
}

// The tolerance follows the largest wanted magnitude: 2e-4 for a largest value of 2, and never
// below 1e-7 for an image near zero. The negated <= makes a NaN result count as a mismatch. Three
// mismatches are printed at most, while the final check still gives the full count.
void expectClose(const Image& got, const Image& want, const char* what) {
    ASSERT_EQ(got.v.size(), want.v.size()) << what;
    float largest = 0.0f;
    for (float x : want.v) largest = std::max(largest, std::fabs(x));
    const float tolerance = 1e-4f * std::max(largest, 1e-3f);
    size_t bad = 0;
    for (size_t i = 0; i < got.v.size(); ++i)
        if (!(std::fabs(got.v[i] - want.v[i]) <= tolerance) && bad++ < 3)
            ADD_FAILURE() << what << " at " << i << ": " << got.v[i] << " vs " << want.v[i];
    EXPECT_EQ(bad, 0u) << what;
}

TEST(WinogradConvolutionTest, Geometry) {
    // A tile covers 6 x 6 output pixels and a group holds four tiles, both rounded up. 7 x 13
    // gives 2 x 3 = 6 tiles in 2 groups; 145 x 193 gives 25 x 33 = 825 tiles in 207 groups.
    const WinogradGeometry a = winogradGeometry(7, 13);
    EXPECT_EQ(a.tileRows, 2);
    EXPECT_EQ(a.tileCols, 3);
    EXPECT_EQ(a.tiles, 6u);
    EXPECT_EQ(a.tileGroups, 2u);
    const WinogradGeometry b = winogradGeometry(145, 193);
    EXPECT_EQ(b.tileRows, 25);
    EXPECT_EQ(b.tileCols, 33);
    EXPECT_EQ(b.tileGroups, 207u);
    EXPECT_EQ(winogradGeometry(0, 5).tileRows, 0);
}

TEST(WinogradConvolutionTest, EqualsDirectConvolutionForEveryLayerShape) {
    std::mt19937 rng(7);
    const uint64_t blocks = alloc::stats().blockCount;
    const uint32_t pairs[][2] = {{1, 8},  {8, 8},  {8, 16},  {16, 16}, {16, 32},
                                 {32, 16}, {32, 32}, {32, 64}, {64, 64}, {16, 1}};
    // 1 x 1 is one partial tile, 7 x 13 leaves a single row and column to the last tiles, 45 x 300
    // fills its tiles across but not down, and 145 x 193 ends in a group with one tile, as 825 =
    // 206 * 4 + 1.
    const uint32_t sizes[][2] = {{1, 1}, {7, 13}, {45, 300}, {145, 193}};
    for (const auto& pair : pairs) {
        const Layer l = randomLayer(pair[0], pair[1], rng);
        for (const auto& size : sizes) {
            const Image x = randomImage(size[0], size[1], pair[0], rng);
            // The single-output layer runs without activation, as the detector's last layer does.
            const float floorValue = pair[1] == 1 ? -FLT_MAX : 0.0f;
            const Image want = direct(x, l, floorValue);
            const std::string what = std::to_string(pair[0]) + "->" + std::to_string(pair[1]) + " at " +
                                     std::to_string(size[0]) + "x" + std::to_string(size[1]);
            expectClose(winograd(Stage::Plain, x, nullptr, l, floorValue), want, what.c_str());
            // 1 x 1 is left out because its only output may happen to be positive.
            if (pair[1] == 1 && size[0] > 1) {
                EXPECT_LT(*std::min_element(want.v.begin(), want.v.end()), 0.0f);  // negatives survive
            }
        }
    }
    EXPECT_EQ(alloc::stats().blockCount, blocks);
}

TEST(WinogradConvolutionTest, EveryInstructionSetAndWorkSplitGivesTheSameResult) {
    std::mt19937 rng(11);
    struct Case {
        uint32_t in, out, h, w;
    };
    // 31 x 40 has 11 tile groups: blocks of four groups and a tail of three.
    const Case cases[] = {{8, 16, 31, 40}, {64, 64, 13, 25}, {16, 1, 31, 40}};
    const unsigned workers = qzx::parallelWorkerCount();
    const WinogradIsa best = winogradIsa();
    for (const Case& c : cases) {
        const Layer l = randomLayer(c.in, c.out, rng);
        const Image x = randomImage(c.h, c.w, c.in, rng);
        const Image want = direct(x, l, 0.0f);
        // One kernel item and one reference serve all instruction sets and worker counts, so the
        // item's layout must not depend on either.
        for (WinogradIsa isa : {WinogradIsa::Baseline, WinogradIsa::Avx2, WinogradIsa::Avx512}) {
            if (setWinogradIsa(isa) != isa) continue;  // not on this processor
            for (unsigned w : {1u, 3u, 7u}) {
                qzx::setParallelWorkerCount(w);
                const std::string what = std::to_string(c.in) + "->" + std::to_string(c.out) + " isa " +
                                         std::to_string(int(isa)) + " workers " + std::to_string(w);
                expectClose(winograd(Stage::Plain, x, nullptr, l, 0.0f), want, what.c_str());
            }
        }
    }
    // A fatal failure in expectClose() returns only from that function, so these lines are still
    // reached after a mismatch.
    setWinogradIsa(best);
    qzx::setParallelWorkerCount(workers);
}

TEST(WinogradConvolutionTest, UpsampledAndSummedInputsEqualTheExplicitInput) {
    std::mt19937 rng(3);
    const uint64_t blocks = alloc::stats().blockCount;
    const uint32_t sizes[][2] = {{1, 1}, {3, 3}, {4, 7}, {23, 50}};
    for (uint32_t channels : {8u, 32u}) {
        const Layer l = randomLayer(channels, 16, rng);
        for (const auto& size : sizes) {
            const Image a = randomImage(size[0], size[1], channels, rng);
            const Image b = randomImage(size[0], size[1], channels, rng);
            const std::string what = std::to_string(channels) + " at " + std::to_string(size[0]) + "x" + std::to_string(size[1]);
            // The stage gets the small image while the reference convolves the enlarged one: 23 x
            // 50 becomes 45 x 99.
            expectClose(winograd(Stage::Upsampled, a, nullptr, l, 0.0f), direct(upsample(a), l, 0.0f), ("up " + what).c_str());
            expectClose(winograd(Stage::Sum, a, &b, l, 0.0f), direct(sum(a, b), l, 0.0f), ("sum " + what).c_str());
            // The images are added at source size and enlarged afterwards, so b has the shape of a
            // here too.
            expectClose(winograd(Stage::UpsampledSum, a, &b, l, 0.0f), direct(upsample(sum(a, b)), l, 0.0f),
                        ("up sum " + what).c_str());
        }
    }
    EXPECT_EQ(alloc::stats().blockCount, blocks);
    // A 3 x 3 source enlarges to 5 x 5 from rows and columns 0, 1, 1, 2, 2.
    const Image three{3, 3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    const Image five = upsample(three);
    EXPECT_EQ(five.h, 5u);
    EXPECT_EQ(five.v[0 * 5 + 0], 1.0f);
    // Row 1 and column 2 read source row (1 + 1) / 2 = 1 and column (2 + 1) / 2 = 1, which holds
    // 5.
    EXPECT_EQ(five.v[1 * 5 + 2], 5.0f);
    EXPECT_EQ(five.v[4 * 5 + 3], 9.0f);
}

TEST(WinogradConvolutionTest, KeptInputSurvivesTheInputStage) {
    std::mt19937 rng(5);
    const Image x = randomImage(9, 9, 4, rng);
    alloc::beginRun();
    DeepTensor kept = toTensor(x, 1);
    alloc::Block* keptBlock = kept.block;
    const WinogradGeometry geo = winogradGeometry(9, 9);
    alloc::Block* v = winogradInputStage(kept, geo);
    ASSERT_EQ(kept.block, keptBlock);
    // The stage has allocated V since the values were copied in, so the tensor is refreshed before
    // its data is read. The comparison shows that the stage does not write to a kept input.
    kept.refresh();
    EXPECT_EQ(std::vector<float>(kept.data, kept.data + kept.elements()), x.v);
    // V holds tileGroups x C x 256 floats.
    EXPECT_EQ(v->size, 1u * 4 * 1024);
    alloc::deallocate(v);
    // Clearing keep hands the block back to normal ownership, so that consumeTensor() can release
    // it.
    kept.block->keep = 0;
    consumeTensor(kept);
    EXPECT_EQ(kept.block, &alloc::nullBlock);
    alloc::endRun();
}

TEST(WinogradConvolutionTest, UnusableInputsGiveNothing) {
    // 65535 x 65535 x 64 channels: V alone would need 0x1AAA_0000_0000-odd bytes.
    std::vector<std::string> lines;
    qzx::setLogSink([&](int, const std::string&, const std::string& message) { lines.push_back(message); });
    const uint64_t blocks = alloc::stats().blockCount;
    alloc::beginRun();
    DeepTensor x = allocateTensor(2, 2, 64);
    x.height = x.width = 65535;  // a record claiming far more than its block
    const WinogradGeometry geo = winogradGeometry(65535, 65535);
    alloc::Block* v = winogradInputStage(x, geo);
    EXPECT_EQ(v, &alloc::nullBlock);
    const std::vector<float> weights(winogradKernelFloats(64, 64) + 64, 0.0f);
    // A null V has to pass through the GEMM stage as a null result, so a caller may chain the
    // stages and check only the end.
    DeepTensor y = winogradGemmStage(v, geo, weights.data(), 64, 64, 0.0f);
    EXPECT_EQ(y.block, &alloc::nullBlock);
    // The tensor alone would take 65535 * 65535 * 64 * 4 bytes, about 1.1e12, far beyond 32 bits.
    EXPECT_EQ(allocateTensor(65535, 65535, 64).block, &alloc::nullBlock);
    // Summands of different shapes are refused, and both are consumed.
    DeepTensor a = allocateTensor(4, 4, 8), b = allocateTensor(4, 5, 8);
    EXPECT_EQ(winogradInputStageSum(a, b, winogradGeometry(4, 4)), &alloc::nullBlock);
    EXPECT_EQ(a.block, &alloc::nullBlock);
    EXPECT_EQ(b.block, &alloc::nullBlock);
    alloc::endRun();
    // The sink refers to the local vector, so it is removed before that vector goes out of scope.
    qzx::setLogSink(nullptr);
    EXPECT_EQ(alloc::stats().blockCount, blocks);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("does not fit the arena"), std::string::npos);
}

}  // namespace
}  // namespace ocr
