/*
 * Scores the sharpness of a frame from how abruptly brightness changes along a set of vertical and
 * horizontal lines, placed more densely near the centre. computeQuality samples the lines in
 * parallel, profileEnergy adds up their squared second differences, and the mean of these is
 * finally scaled by image area. Long lines are read at a coarser spacing, so large images are
 * compared at roughly the detail of a 640 x 480 one.
 */
#include "core/imaging/FrameQualityEstimator.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/imaging/ICameraFrame.h"
#include "core/runtime/Log.h"
#include "core/runtime/ParallelLoop.h"

namespace fq {

namespace {

// Profiles with an index below this use the row scale: the count of vertical
// positions before the out-of-range ones are dropped.
constexpr size_t kRowScaleProfiles = 28;

uint32_t sampleAt(const cv::Mat& image, int channels, int x, int y, const mv::PixelConverter& converter) {
    const uint8_t* p = image.ptr<uint8_t>(y) + static_cast<size_t>(x) * channels;
    // The default case means four channels, because computeQuality samples only images with 1, 3
    // or 4.
    switch (channels) {
        case 1:
            return p[0];
        case 3:
            return converter.convertBgr(p);
        default:
            return converter.convertBgra(p);
    }
}

// Sum of squared second differences of one profile, read at the reference
// spacing `scale` (16.16) when the profile is longer than the reference.
void profileEnergy(const LineProfile& profile, int64_t scale, bool isYuv, uint64_t& sum, uint64_t& count) {
    const std::vector<uint32_t>& s = profile.values;
    const size_t n = s.size();
    auto value = [&](size_t i) -> int64_t {
        const int64_t v = s[i];
        // Stretches the range so that 16 becomes 0 and 234 becomes 255. Values below 16 turn
        // negative, which the signed type preserves.
        return isYuv ? (255 * v - 4080) / 218 : v;
    };
    // The first difference only seeds previous, so n samples give n - 2 terms and fewer than three
    // give none. Samples 10, 20, 50 have differences 10 and 30 and add 400; an even ramp adds 0
    // but still counts.
    bool havePrevious = false;
    int64_t previous = 0;
    auto addDifference = [&](int64_t d) {
        if (havePrevious) {
            const int64_t e = d - previous;
            sum += static_cast<uint64_t>(e * e);
            ++count;
        }
        previous = d;
        havePrevious = true;
    };
    // 65536 is a step of one sample, so lines up to the reference length use direct neighbours and
    // are never interpolated.
    if (scale <= 65536) {
        for (size_t i = 0; i + 1 < n; ++i) addDifference(value(i + 1) - value(i));
    } else {
        uint64_t position = 0;
        for (;;) {
            const uint64_t next = position + static_cast<uint64_t>(scale);
            // Dropping the 16 fraction bits picks the sample at or before the position: 720 rows
            // give a step of 1.5 and read samples 0, 1, 3, 4. The reversed subtraction here does
            // not matter once squared.
            const size_t p = static_cast<size_t>(position >> 16);
            const size_t q = static_cast<size_t>(next >> 16);
            if (q >= n) break;
            addDifference(value(p) - value(q));
            position = next;
        }
    }
}

}  // namespace

std::vector<float> makeProfilePositions(int n) {
    std::vector<float> positions;
    const float pi = 3.14159265f;
    const float step = pi / static_cast<float>(n + 1);
    for (int k = 1; k <= n; ++k) {
        // Evenly spaced angles passed through the tangent crowd the positions around 0.5, and
        // those outside the image are dropped. For n = 3 the angles are -45, 0 and 45 degrees,
        // giving 0.3, 0.5 and 0.7.
        const float angle = -pi / 2.0f + static_cast<float>(k) * step;
        const float t = std::fma(std::tan(angle), 0.2f, 0.5f);
        if (t > 0.0f && t < 1.0f) positions.push_back(t);
    }
    return positions;
}

ProfileSampler::ProfileSampler()
    : columnPositions(makeProfilePositions(28)), rowPositions(makeProfilePositions(20)),
      converter(mv::makeGrayConverter()) {}

double FrameQualityEstimator::estimate(mv::ICameraFrame& frame, cv::Mat* debugImage) const {
    if (frame.isYuvFrame()) return computeQuality(frame.grayImage(), true, debugImage);
    return computeQuality(frame.colorImage(), false, debugImage);
}

double FrameQualityEstimator::computeQuality(const cv::Mat& image, bool isYuv, cv::Mat*) {
    const ProfileSampler sampler;
    const size_t verticalCount = sampler.columnPositions.size();
    const size_t horizontalCount = sampler.rowPositions.size();
    // Sized up front so that each job fills its own elements without reallocation.
    std::vector<LineProfile> profiles(verticalCount + horizontalCount);

    const int rows = image.rows, cols = image.cols;
    const int channels = image.channels();
    // An unreadable image leaves every profile empty; each one is logged and skipped, and the
    // score is 0.
    const bool readable = image.depth() == CV_8U && (channels == 1 || channels == 3 || channels == 4) && rows > 0 &&
                          cols > 0;
    const mv::PixelConverter& converter = *sampler.converter;

    // Ratio to 480 rows in 16.16 fixed point, so 960 rows give 131072, a step of 2. Widening first
    // avoids int overflow on large images.
    const int64_t rowScale = static_cast<int64_t>(rows) * 65536 / 480;
    const int64_t colScale = static_cast<int64_t>(cols) * 65536 / 640;
    uint64_t totalSum = 0, totalCount = 0;
    std::mutex totalsMutex;
    // One loop over the profiles: each job samples its lines (the vertical
    // ones first, then the horizontal ones) and sums their energies.
    qzx::parallelForBlocks(profiles.size(), [&](unsigned, size_t begin, size_t end) {
        uint64_t sum = 0, count = 0;
        for (size_t i = begin; i < end; ++i) {
            LineProfile& profile = profiles[i];
            if (readable && i < verticalCount) {
                profile.position = sampler.columnPositions[i];
                const int x = static_cast<int>(std::floor(profile.position * static_cast<float>(cols - 1) + 0.5f));
                profile.values.resize(rows);
                profile.points.resize(rows);
                for (int y = 0; y < rows; ++y) {
                    profile.values[y] = sampleAt(image, channels, x, y, converter);
                    profile.points[y] = cv::Point(x, y);
                }
            } else if (readable) {
                profile.position = sampler.rowPositions[i - verticalCount];
                const int y = static_cast<int>(std::floor(profile.position * static_cast<float>(rows - 1) + 0.5f));
                profile.values.resize(cols);
                profile.points.resize(cols);
                for (int x = 0; x < cols; ++x) {
                    profile.values[x] = sampleAt(image, channels, x, y, converter);
                    profile.points[x] = cv::Point(x, y);
                }
            }
            if (profile.values.empty()) {
                qzx::log(qzx::kLogError, "func", "line", __LINE__,
                         "Brenner quality size: pixels vector doesn't have any values!");
                continue;
            }
            profileEnergy(profile, i < kRowScaleProfiles ? rowScale : colScale, isYuv, sum, count);
        }
        // Taken once per block, after sampling. The sums are integers, so the order in which
        // blocks finish cannot change the score.
        std::lock_guard<std::mutex> lock(totalsMutex);
        totalSum += sum;
        totalCount += count;
    });

    const double average =
        totalCount > 0 ? static_cast<double>(totalSum) / static_cast<double>(totalCount) : static_cast<double>(totalSum);
    // The factor is 1 / (640 * 480), making a 640 x 480 image 1.0 and a 1280 x 960 one 4.0.
    const double area = static_cast<double>(cols) * 3.2552083333333335e-6 * static_cast<double>(rows);
    // Larger images have their average divided by the area, capped at 10, and smaller ones have it
    // multiplied: an average of 400 becomes 100 both at 1280 x 960 and at 320 x 240.
    return area > 1.0 ? average / std::min(area, 10.0) : area * average;
}

}  // namespace fq
