#pragma once
// Region-of-interest pooling: every proposed region (a box of four f32 in
// image pixels) becomes rows x cols cells of the feature map with all its
// channels. Max pooling takes each cell's channel-wise maximum; the
// bilinear crop samples rows x cols points spread evenly over the region,
// corners included. Output element (region r, cell (i, j), channel c) is at
// ((r * rows + i) * cols + j) * channels + c. Items: regions.

#include <cstddef>
#include <cstdint>

#include "ocr/deep/ModelRecords.h"
#include "ocr/deep/kernels/DeepTensor.h"

namespace ocr {

struct RoiPoolingJob {
    const DeepTensor* features = nullptr;  // (1, H, W, C)
    const float* boxes = nullptr;          // x0, y0, x1, y1 per region
    float* output = nullptr;
    RoiPoolingRecord record;
};

/// Regions [begin, end): the box is truncated to integers and shifted right
/// by `shift` into feature pixels; a cell covering no feature pixel holds 0.
void roiMaxPool(const RoiPoolingJob& job, size_t begin, size_t end);

/// Regions [begin, end), sampled at the box scaled by 1 / (1 << shift); a
/// sample outside the feature map holds 0. A grid of one row (or column)
/// samples the middle of the box's height (or width).
void roiBilinearCrop(const RoiPoolingJob& job, size_t begin, size_t end);

/// Runs one of the two over `regions` regions with the parallel loop.
void runRoiPooling(const RoiPoolingJob& job, uint32_t regions, bool bilinear);

}  // namespace ocr
