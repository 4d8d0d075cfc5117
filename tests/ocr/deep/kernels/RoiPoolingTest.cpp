#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/ParallelLoop.h"
#include "ocr/deep/kernels/RoiPooling.h"

namespace ocr {
namespace {

// F[y][x][c] = 10 y + x + 100 c, a field that bilinear sampling reproduces.
struct Features {
    std::vector<float> values;
    DeepTensor tensor;
    Features(uint32_t h, uint32_t w, uint32_t c) : values(size_t{h} * w * c) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (uint32_t k = 0; k < c; ++k) values[(y * w + x) * c + k] = 10.0f * y + x + 100.0f * k;
        tensor.data = values.data();
        tensor.batch = 1;
        tensor.height = h;
        tensor.width = w;
        tensor.channels = c;
    }
};

std::vector<float> pool(const Features& f, std::vector<float> boxes, RoiPoolingRecord record, bool bilinear) {
    const uint32_t regions = static_cast<uint32_t>(boxes.size() / 4);
    std::vector<float> out(size_t{regions} * record.rows * record.cols * f.tensor.channels, 123.0f);
    runRoiPooling({&f.tensor, boxes.data(), out.data(), record}, regions, bilinear);
    return out;
}

TEST(RoiPoolingTest, MaxPoolCellsAndEdges) {
    const Features f(6, 8, 2);
    struct Case {
        const char* what;
        std::vector<float> box;
        uint8_t shift;
        std::vector<float> want;  // 2 x 2 cells x 2 channels
    };
    const Case cases[] = {
        // Feature box (2, 3)-(5, 4): rows [3, 4) and [4, 5), columns [2, 4) and [4, 6).
        {"bins of 1 x 2", {2, 3, 5, 4}, 0, {33, 133, 35, 135, 43, 143, 45, 145}},
        {"truncated, then shifted", {8.9f, 12.5f, 23.9f, 19.9f}, 2, {33, 133, 35, 135, 43, 143, 45, 145}},
        // Columns 6..12: the first bin is cut at the map's edge, the second is empty.
        {"past the map", {6, 4, 12, 5}, 0, {47, 147, 0, 0, 57, 157, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pool(f, c.box, {2, 2, c.shift}, false), c.want) << c.what;

    // A bin wider than 256 feature columns still covers all of them.
    const Features wide(1, 300, 1);
    EXPECT_EQ(pool(wide, {0, 0, 299, 0}, {1, 1, 0}, false), std::vector<float>{299.0f});
}

TEST(RoiPoolingTest, BilinearCropSamplesTheGridCornersIncluded) {
    const Features f(4, 5, 2);
    // On the pixel grid the crop reproduces the pixels, at scale 1 and 1/2.
    for (uint8_t shift : {0, 1}) {
        const float s = shift ? 2.0f : 1.0f;
        const std::vector<float> out = pool(f, {0, 0, 3 * s, 3 * s}, {4, 4, shift}, true);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 2; ++k) EXPECT_EQ(out[(i * 4 + j) * 2 + k], 10.0f * i + j + 100.0f * k);
    }
    // Between pixels: (0.5, 0.25) and (4, 2.25) interpolate the field.
    std::vector<float> out = pool(f, {0.5f, 0.25f, 4.0f, 2.25f}, {2, 2, 0}, true);
    EXPECT_FLOAT_EQ(out[0], 3.0f);
    EXPECT_FLOAT_EQ(out[2], 6.5f);
    EXPECT_FLOAT_EQ(out[7], 126.5f);
    // The last row (y = 3) is inside; y = 3.01 lies past it and the samples are 0.
    out = pool(f, {0, 0, 4, 3}, {2, 2, 0}, true);
    EXPECT_EQ(out, (std::vector<float>{0, 100, 4, 104, 30, 130, 34, 134}));
    out = pool(f, {0, 1, 4, 3.01f}, {2, 2, 0}, true);
    EXPECT_EQ(out, (std::vector<float>{10, 110, 14, 114, 0, 0, 0, 0}));
    // Left of the map, and a one-row grid samples the middle of the box.
    out = pool(f, {-1, 0, 4, 2}, {1, 2, 0}, true);
    EXPECT_EQ(out, (std::vector<float>{0, 0, 14, 114}));
}

TEST(RoiPoolingTest, JobsSplitTheRegions) {
    const Features f(6, 8, 2);
    std::vector<float> boxes;
    for (int r = 0; r < 7; ++r) boxes.insert(boxes.end(), {float(r % 3), 0, 7, 5});
    const unsigned saved = qzx::parallelWorkerCount();
    qzx::setParallelWorkerCount(1);
    const std::vector<float> one = pool(f, boxes, {2, 2, 0}, false);
    qzx::setParallelWorkerCount(3);
    EXPECT_EQ(pool(f, boxes, {2, 2, 0}, false), one);
    qzx::setParallelWorkerCount(saved);
    EXPECT_EQ(one[(6 * 4 + 3) * 2], 57.0f);
}

}  // namespace
}  // namespace ocr
