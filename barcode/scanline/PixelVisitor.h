#pragma once
// Visitors of the pixel positions produced by the line walkers (LineWalk.h):
// collect the positions, the 8-bit pixel values, or both.

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

#include "core/imaging/PixelConverter.h"

namespace qzx::scanline {

class PixelVisitor {
public:
    virtual ~PixelVisitor() = default;
    virtual void visit(int32_t x, int32_t y) = 0;
    /// Empties what was collected and makes room for `n` visits.
    virtual void reserve(size_t n) = 0;
};

class PointCollector : public PixelVisitor {
public:
    void visit(int32_t x, int32_t y) override { points.emplace_back(x, y); }
    void reserve(size_t n) override {
        points.clear();
        points.reserve(n);
    }
    std::vector<cv::Point> points;
};

/// Collects the 8-bit values of the visited pixels of an 8-bit image: the
/// byte itself for one channel, the converter's value for three (B, G, R) or
/// four (B, G, R, A) channels, 0 for any other channel count or for a
/// position outside the image.
class PixelSampler : public PixelVisitor {
public:
    /// A null converter means the default gray converter.
    PixelSampler(const cv::Mat& image, Ref<mv::PixelConverter> converter);
    void visit(int32_t x, int32_t y) override { values.push_back(valueAt(x, y)); }
    void reserve(size_t n) override {
        values.clear();
        values.reserve(n);
    }
    uint8_t valueAt(int32_t x, int32_t y) const;

    std::vector<uint8_t> values;

protected:
    cv::Mat image_;
    int channels_ = 0;
    Ref<mv::PixelConverter> converter_;
};

/// Collects the values and the positions of the visited pixels.
class PixelPointSampler : public PixelSampler {
public:
    using PixelSampler::PixelSampler;
    void visit(int32_t x, int32_t y) override {
        values.push_back(valueAt(x, y));
        points.emplace_back(x, y);
    }
    void reserve(size_t n) override {
        PixelSampler::reserve(n);
        points.clear();
        points.reserve(n);
    }
    std::vector<cv::Point> points;
};

}  // namespace qzx::scanline
