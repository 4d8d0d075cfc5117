#pragma once
// White-balance analysis: colour statistics of a sample of an image, damped
// grey-world correction factors per channel and a contrast-stretch scale.

#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

#include "core/imaging/PixelConverter.h"

/// Statistics and correction factors of one analysis.
struct WhiteBalanceAnalysisResult {
    /// Channel means over the sampled pixels, truncated to integers.
    double meanR_ = 0;
    double meanG_ = 0;
    double meanB_ = 0;
    double meanSpare_ = 0;
    /// Correction factors; 1 means no change.
    double factorB_ = 0;
    double factorG_ = 0;
    double factorR_ = 0;
    double factorSpare_ = 0;
    /// Mean of (28 B + 151 G + 77 R) >> 8 over the sampled pixels.
    float meanLuma_ = 0;
    uint32_t pixelCount_ = 0;
    /// 255 / (high - low) with the percentile bounds of the histograms.
    float stretchScale_ = 0;
};

namespace mv {

using ::WhiteBalanceAnalysisResult;

/// Error code of an analysis of an image that is neither BGR nor BGRA.
inline constexpr int kWhiteBalanceNotColor = 7;

/// Per-channel multipliers, as floats and as integers in 1/256 units.
struct ChannelMultipliers {
    float b = 1.0f, g = 1.0f, r = 1.0f;
    int32_t bInt = 256, gInt = 256, rInt = 256;
};

class WhiteBalanceAnalyzer {
public:
    /// `percentile`: share of sampled pixels cut off at each end of every
    /// channel's histogram (the frame factory uses 0.01).
    explicit WhiteBalanceAnalyzer(float percentile);
    virtual ~WhiteBalanceAnalyzer() = default;

    WhiteBalanceAnalyzer(const WhiteBalanceAnalyzer&) = delete;
    WhiteBalanceAnalyzer& operator=(const WhiteBalanceAnalyzer&) = delete;

    /// Analyses every `step`-th pixel of every `step`-th row of a 3- or
    /// 4-channel 8-bit image. Returns the analyzer's own result record, which
    /// the next analysis overwrites (callers that keep it copy it); null with
    /// error kWhiteBalanceNotColor for another channel count, else error 0.
    virtual const WhiteBalanceAnalysisResult* analyze(const cv::Mat& image, int step, int& error);
    /// Working factor = floor(original / 256 * factor * 256 + 0.5) per channel,
    /// also scaled by the stretch scale when the converter asks for contrast
    /// stretch. Nothing happens without a converter.
    virtual void applyToConverter(const WhiteBalanceAnalysisResult& result, PixelConverter* converter) const;
    /// multiplier = user factor * correction factor; integers roundf(m * 256).
    /// `userFactors` are B, G, R.
    virtual void channelMultipliers(const WhiteBalanceAnalysisResult& result, const std::array<float, 3>& userFactors,
                                    ChannelMultipliers& out) const;

    float percentile() const { return percentile_; }

protected:
    /// Shared by both analyzers: the grey-world ratios damped to factors, from
    /// the float channel means, with `minDeviation` the deviation below which
    /// no channel counts as deviating.
    static void computeFactors(WhiteBalanceAnalysisResult& result, float meanR, float meanG, float meanB,
                               bool hasR, bool hasG, bool hasB, float minDeviation);

    float percentile_;
    WhiteBalanceAnalysisResult result_;
};

/// The same operations without histograms: means and factors only, no pixel
/// count, no stretch scale, and never contrast stretch on a converter.
class GlareAnalyzer : public WhiteBalanceAnalyzer {
public:
    GlareAnalyzer() : WhiteBalanceAnalyzer(0.0f) {}

    const WhiteBalanceAnalysisResult* analyze(const cv::Mat& image, int step, int& error) override;
    void applyToConverter(const WhiteBalanceAnalysisResult& result, PixelConverter* converter) const override;
};

}  // namespace mv
