/*
 * Checks the tensor that the layers work on: its layout and element count, the limit on its size,
 * loading values from a word stream, and the text it prints. Sizes are given innermost first, and
 * the count is their product. Creation gives null when that product passes the limit.
 */
#include "ocr/vexnet/Tensor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ocr/vexnet/WordStream.h"

namespace vexnet {
namespace tensor_test {

std::unique_ptr<Tensor> tensor(std::vector<std::uint32_t> sizes, const std::vector<float>& values) {
    std::unique_ptr<Tensor> t = Tensor::create(std::move(sizes));
    t->setData(values.data());
    return t;
}

TEST(TensorTest, CreateZeroedWithInnermostFirstLayout) {
    const auto t = Tensor::create({3, 2});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->typeCode(), 2);
    EXPECT_EQ(t->ndims(), 2u);
    EXPECT_EQ(t->count(), 6u);
    for (float v : t->values()) EXPECT_EQ(v, 0.0f);
    t->setData(std::vector<float>{0, 1, 2, 3, 4, 5}.data());
    // The offset is x + width * y, here 2 + 3 * 1 = 5.
    EXPECT_EQ(t->data()[2 + 3 * 1], 5.0f);  // element (x 2, y 1)

    const auto scalar = Tensor::create(std::vector<std::uint32_t>{});
    // The product of no sizes is 1, so a tensor without dimensions holds one value, while a single
    // zero size empties the tensor.
    EXPECT_EQ(scalar->ndims(), 0u);
    EXPECT_EQ(scalar->count(), 1u);
    EXPECT_EQ(Tensor::create({4, 0, 7})->count(), 0u);
}

TEST(TensorTest, ElementCountRefusesOverflow) {
    const struct {
        std::vector<std::uint32_t> sizes;
        std::optional<std::size_t> count;
    } cases[] = {
        {{}, 1},
        {{0x7FFFFFFF}, 0x7FFFFFFF},
        {{0x80000000}, std::nullopt},
        {{65536, 32768}, std::nullopt},
        {{65535, 32768}, std::size_t{65535} * 32768},
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}, 0},  // a zero size wins over any overflow
        {{65536, 65536, 65536, 65536, 0}, 0},
    };
    // The largest count allowed is 2^31 - 1: 65536 * 32768 is exactly 2^31 and refused, while
    // 65535 * 32768 = 2147450880 passes.
    for (const auto& c : cases) EXPECT_EQ(Tensor::elementCount(c.sizes), c.count);
    EXPECT_EQ(Tensor::create({65536, 65536}), nullptr);
}

TEST(TensorTest, ReadDataTakesAllOrNothing) {
    std::vector<std::uint8_t> bytes;
    appendFloats(bytes, std::vector<float>{1.5f, -2.0f, 3.25f});
    bytes.push_back(0x7F);  // a part word is not a word
    WordStream stream(bytes);
    const auto four = Tensor::create({2, 2});
    // Four values need 16 bytes, but only three whole words are there. The refused read must leave
    // both stream and tensor untouched, so that the next read starts at the first word.
    EXPECT_FALSE(four->readData(stream));
    EXPECT_EQ(stream.position(), 0u);
    EXPECT_EQ(four->data()[0], 0.0f);
    const auto three = Tensor::create({3});
    EXPECT_TRUE(three->readData(stream));
    EXPECT_EQ(std::vector<float>(three->values().begin(), three->values().end()), (std::vector<float>{1.5f, -2.0f, 3.25f}));
    // Three words of 4 bytes are consumed; the odd thirteenth byte stays behind and counts as no
    // word.
    EXPECT_EQ(stream.position(), 12u);
    EXPECT_EQ(stream.wordsLeft(), 0u);
}

TEST(TensorTest, Print) {
    const struct {
        // Sizes are listed innermost first but printed outermost first, so {1, 2, 3} ends in
        // "3x2x1". Printed values are divided by the scale: 0.5 at scale 0.1 shows as +5.0000.
        std::vector<std::uint32_t> sizes;
        std::vector<float> values;
        const char* text;
    } cases[] = {
        // Largest 0.5: scale 10^floor(log10(0.5 + 2^-22)) = 0.1.
        {{2}, {0.5f, 0.25f}, "  tensor[*] =\n +0.1 * \n (0) +5.0000\n     +2.5000\n[vexnet. of dimension 2]\n"},
        // Largest 6: scale 1, no scale line.
        {{3, 2},
         {1, 2, 3, 4, 5, -6.5f},
         "  tensor[*,*] =\n (0,0) +1.0000, +2.0000, +3.0000\n       +4.0000, +5.0000, -6.5000\n"
         "[vexnet. of dimension 2x3]\n"},
        // 0.9999999 + 2^-22 reaches 1: scale 1 as well.
        {{1}, {0.9999999f}, "  tensor[*] =\n (0) +1.0000\n[vexnet. of dimension 1]\n"},
        // All negative: the largest value starts at the smallest normal float, so the scale is 1e-7.
        {{2}, {-2.0f, -3.0f}, "  tensor[*] =\n +1e-07 * \n (0) -20000000.0000\n     -30000000.0000\n[vexnet. of dimension 2]\n"},
        // Three dimensions: one matrix per plane, each with its plane index.
        {{1, 2, 3},
         {-10, 20, 30, 40, 50, 60},
         "  tensor[0,*,*] =\n +10 * \n (0,0) -1.0000\n       +2.0000\n"
         "  tensor[1,*,*] =\n +10 * \n (0,0) +3.0000\n       +4.0000\n"
         "  tensor[2,*,*] =\n +10 * \n (0,0) +5.0000\n       +6.0000\n"
         "[vexnet. of dimension 3x2x1]\n"},
        // Four dimensions: coordinates from the outermost down.
        {{1, 1, 2, 2},
         {1, 2, 3, 4},
         "  tensor[0,0,*,*] =\n (0,0) +1.0000\n  tensor[0,1,*,*] =\n (0,0) +2.0000\n"
         "  tensor[1,0,*,*] =\n (0,0) +3.0000\n  tensor[1,1,*,*] =\n (0,0) +4.0000\n"
         "[vexnet. of dimension 2x2x1x1]\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        // The same number is written before and after printing. If print left its sign or
        // four-decimal format set on the stream, the second would read +1.5000 and not 1.5.
        out << 1.5 << ' ';
        tensor(c.sizes, c.values)->print(out);
        out << 1.5;
        EXPECT_EQ(out.str(), std::string("1.5 ") + c.text + "1.5");
    }
    // Without an argument print writes to standard output, which gtest captures here; the tensor
    // is that of the first case, so its text is reused.
    testing::internal::CaptureStdout();
    tensor({2}, {0.5f, 0.25f})->print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), cases[0].text);
}

}  // namespace tensor_test
}  // namespace vexnet
