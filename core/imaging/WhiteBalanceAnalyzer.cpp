/*
 * Samples a colour image on a grid, averages its channels and turns the averages into correction
 * factors that pull the channels towards a common gray. The full analyzer also builds histograms
 * and derives a scale that stretches the occupied range to 0..255; the glare variant skips both.
 * Each analysis fills the analyzer's single result record, which the caller then passes on, either
 * to a converter as integer working factors or into a set of multipliers combined with user
 * factors. An image of the wrong type leaves the record untouched.
 */
#include "core/imaging/WhiteBalanceAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/runtime/Log.h"

namespace mv {

namespace {

// Totals are 64-bit, so 8-bit samples cannot overflow them; count is the number of pixels sampled,
// by which the means are divided.
struct ChannelSums {
    uint64_t b = 0, g = 0, r = 0, luma = 0;
    uint32_t count = 0;
};

bool isColorImage(const cv::Mat& image) {
    return (image.channels() == 3 || image.channels() == 4) && image.depth() == CV_8U;
}

// Sums (and, when given, histograms) of every step-th pixel of every step-th row.
ChannelSums sampleImage(const cv::Mat& image, int step, uint32_t (*histograms)[256]) {
    ChannelSums sums;
    const int cn = image.channels();
    for (int y = 0; y < image.rows; y += step) {
        const uint8_t* row = image.ptr<uint8_t>(y);
        for (int x = 0; x < image.cols; x += step) {
            // The stride follows the channel count, so BGRA works too; its fourth byte is skipped.
            const uint8_t* p = row + static_cast<size_t>(x) * cn;
            const uint32_t b = p[0], g = p[1], r = p[2];
            sums.b += b;
            sums.g += g;
            sums.r += r;
            // The weights add up to 256, so white (255, 255, 255) gives exactly 255. The shift
            // drops the fraction per pixel, before summing.
            sums.luma += (28 * b + 151 * g + 77 * r) >> 8;
            ++sums.count;
            if (histograms) {
                ++histograms[0][b];
                ++histograms[1][g];
                ++histograms[2][r];
            }
        }
    }
    return sums;
}

// Needs a non-zero sums.count. The caller receives the exact float means for the factor
// computation, while the record keeps the colour means truncated.
void storeMeans(WhiteBalanceAnalysisResult& result, const ChannelSums& sums, float& meanR, float& meanG,
                float& meanB) {
    const float inverse = 1.0f / static_cast<float>(sums.count);
    meanR = static_cast<float>(sums.r) * inverse;
    meanG = static_cast<float>(sums.g) * inverse;
    meanB = static_cast<float>(sums.b) * inverse;
    result.meanLuma_ = static_cast<float>(sums.luma) * inverse;
    result.meanR_ = std::trunc(meanR);
    result.meanG_ = std::trunc(meanG);
    result.meanB_ = std::trunc(meanB);
    result.meanSpare_ = 0;
}

// A result that changes nothing, for an analysis that sampled no pixel.
void storeNeutral(WhiteBalanceAnalysisResult& result) {
    result.meanR_ = result.meanG_ = result.meanB_ = result.meanSpare_ = 0;
    result.factorB_ = result.factorG_ = result.factorR_ = 1.0;
    result.factorSpare_ = 0;
    result.meanLuma_ = 0;
}

int32_t toMultiplier(float f) {
    const float scaled = std::round(f * 256.0f);
    // Keeps products with 8-bit pixels inside 32 bits whatever the factors.
    constexpr float kLimit = 8388608.0f;
    // The negated comparison is also true for NaN, which the self-comparison then separates and
    // maps to 0. An ordinary value such as 1.5 becomes 384.
    if (!(scaled > -kLimit)) return scaled != scaled ? 0 : -static_cast<int32_t>(kLimit);
    if (scaled > kLimit) return static_cast<int32_t>(kLimit);
    return static_cast<int32_t>(scaled);
}

// The original factor counts in 1/256 units: 256 with factor 1.2 and stretch 1 gives 307.2, stored
// as 307. NaN becomes 0 and results outside the 32-bit range stop at its ends, since casting them
// would be undefined.
int32_t adjustFactor(int32_t original, float factor, float stretch) {
    float v = static_cast<float>(original) / 256.0f * factor;
    v *= stretch;
    v *= 256.0f;
    const double rounded = std::floor(static_cast<double>(v) + 0.5);
    if (!(rounded > -2147483648.0)) return rounded != rounded ? 0 : INT32_MIN;
    if (rounded > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(rounded);
}

void logNotColor() {
    qzx::log(qzx::kLogError, "func", "line", __LINE__, "Image is not in BGR or BGRA mode");
}

}  // namespace

WhiteBalanceAnalyzer::WhiteBalanceAnalyzer(float percentile) : percentile_(percentile) {}

// Each channel's ratio is gray / mean, and the pull towards it is damped by a common k so that no
// factor differs from 1 by more than about 0.4. For B, G, R means of 50, 100 and 150, gray is 100,
// the ratios are 2, 1 and 0.667, the largest deviation is 1 and k is 0.4, giving factors 1.4, 1
// and 0.867.
void WhiteBalanceAnalyzer::computeFactors(WhiteBalanceAnalysisResult& result, float meanR, float meanG, float meanB,
                                          bool hasR, bool hasG, bool hasB, float minDeviation) {
    const float gray = (meanR + meanG + meanB) * 0.33333334f;
    const float means[3] = {meanB, meanG, meanR};
    const bool present[3] = {hasB, hasG, hasR};
    float ratios[3];
    float d = 0;
    for (int c = 0; c < 3; ++c) {
        // A channel that sums to zero keeps ratio 1, which avoids dividing by zero. It still
        // lowers gray, since its zero mean is part of that average.
        ratios[c] = present[c] ? gray / means[c] : 1.0f;
        d = std::max(d, present[c] ? std::fabs(ratios[c] - 1.0f) : 0.0f);
    }
    // The limit of 0.8 applies up to a deviation of 0.5; beyond that 0.4 / d takes over.
    const float k = d <= minDeviation ? 0.8f : std::min(0.4f / d, 0.8f);
    result.factorB_ = 1.0f + k * (ratios[0] - 1.0f);
    result.factorG_ = 1.0f + k * (ratios[1] - 1.0f);
    result.factorR_ = 1.0f + k * (ratios[2] - 1.0f);
    result.factorSpare_ = 0;
}

const WhiteBalanceAnalysisResult* WhiteBalanceAnalyzer::analyze(const cv::Mat& image, int step, int& error) {
    if (!isColorImage(image)) {
        logNotColor();
        error = kWhiteBalanceNotColor;
        return nullptr;
    }
    error = 0;
    // A step of zero or less would keep the sampling loops from ever advancing.
    step = std::max(step, 1);
    uint32_t histograms[3][256];
    std::memset(histograms, 0, sizeof(histograms));
    const ChannelSums sums = sampleImage(image, step, histograms);
    result_.pixelCount_ = sums.count;
    if (sums.count == 0) {
        storeNeutral(result_);
        result_.stretchScale_ = 1.0f;
        return &result_;
    }

    const float n = static_cast<float>(sums.count);
    // These start reversed, so the first channel replaces both. The result is the widest range
    // over the three channels, and one scale then serves them all.
    int low = 255, high = 0;
    for (const auto& histogram : histograms) {
        int channelLow = 0;
        if (static_cast<float>(histogram[0]) / n < percentile_) {
            uint64_t cumulative = histogram[0];
            channelLow = 50;
            // Finds the first level at which the cumulative share reaches the percentile, giving
            // up at 50. With 10000 samples, percentile 0.01 and 8 pixels in each low bin, level 12
            // is the first to reach 100 (13 * 8 = 104).
            for (int k = 1; k < 50; ++k) {
                cumulative += histogram[k];
                if (static_cast<float>(cumulative) / n >= percentile_) {
                    channelLow = k;
                    break;
                }
            }
        }
        int channelHigh = 255;
        if (static_cast<float>(histogram[255]) / n < percentile_) {
            uint64_t cumulative = histogram[255];
            channelHigh = 205;
            // Mirror of the search above, going down from 255 and giving up at 205.
            for (int k = 254; k > 205; --k) {
                cumulative += histogram[k];
                if (static_cast<float>(cumulative) / n >= percentile_) {
                    channelHigh = k;
                    break;
                }
            }
        }
        low = std::min(low, channelLow);
        high = std::max(high, channelHigh);
    }
    // Because low is at most 50 and high at least 205, the divisor is at least 155 and the scale
    // stays between 1 and about 1.65.
    result_.stretchScale_ = 255.0f / static_cast<float>(high - low);

    float meanR, meanG, meanB;
    storeMeans(result_, sums, meanR, meanG, meanB);
    computeFactors(result_, meanR, meanG, meanB, sums.r != 0, sums.g != 0, sums.b != 0, 0.0f);
    return &result_;
}

void WhiteBalanceAnalyzer::applyToConverter(const WhiteBalanceAnalysisResult& result, PixelConverter* converter) const {
    if (!converter) return;
    int r, g, b;
    converter->originalFactors(r, g, b);
    // The scale multiplies all three channels alike, so it changes contrast without shifting the
    // balance between them.
    const float stretch = converter->useContrastStretch() ? result.stretchScale_ : 1.0f;
    converter->setFactors(adjustFactor(r, static_cast<float>(result.factorR_), stretch),
                          adjustFactor(g, static_cast<float>(result.factorG_), stretch),
                          adjustFactor(b, static_cast<float>(result.factorB_), stretch));
}

void WhiteBalanceAnalyzer::channelMultipliers(const WhiteBalanceAnalysisResult& result,
                                              const std::array<float, 3>& userFactors, ChannelMultipliers& out) const {
    out.b = userFactors[0] * static_cast<float>(result.factorB_);
    out.g = userFactors[1] * static_cast<float>(result.factorG_);
    out.r = userFactors[2] * static_cast<float>(result.factorR_);
    // The integers come from the combined floats, so user factor 1.5 with correction 0.5 gives
    // 0.75 and 192. Only the integer form is limited; the float is stored as computed.
    out.bInt = toMultiplier(out.b);
    out.gInt = toMultiplier(out.g);
    out.rInt = toMultiplier(out.r);
}

const WhiteBalanceAnalysisResult* GlareAnalyzer::analyze(const cv::Mat& image, int step, int& error) {
    if (!isColorImage(image)) {
        logNotColor();
        error = kWhiteBalanceNotColor;
        return nullptr;
    }
    error = 0;
    // Passing no histograms makes sampleImage collect the sums alone.
    const ChannelSums sums = sampleImage(image, std::max(step, 1), nullptr);
    if (sums.count == 0) {
        storeNeutral(result_);
        return &result_;
    }
    float meanR, meanG, meanB;
    storeMeans(result_, sums, meanR, meanG, meanB);
    computeFactors(result_, meanR, meanG, meanB, sums.r != 0, sums.g != 0, sums.b != 0, 1e-6f);
    return &result_;
}

void GlareAnalyzer::applyToConverter(const WhiteBalanceAnalysisResult& result, PixelConverter* converter) const {
    if (!converter) return;
    int r, g, b;
    converter->originalFactors(r, g, b);
    // Stretch is fixed at 1 because this class's own record never has stretchScale_ set; it stays
    // 0, and multiplying by it would wipe out the factors.
    converter->setFactors(adjustFactor(r, static_cast<float>(result.factorR_), 1.0f),
                          adjustFactor(g, static_cast<float>(result.factorG_), 1.0f),
                          adjustFactor(b, static_cast<float>(result.factorB_), 1.0f));
}

}  // namespace mv
