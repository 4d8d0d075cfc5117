#pragma once
// The frame operations that do not depend on how the pixels are stored: the
// inverted gray image, white-balanced and converted images, the white-balance
// result and the quality score. Concrete frames (the matrix frame here, the
// public layer's camera and photo frames) derive from it.

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>

#include <opencv2/core.hpp>

#include "core/imaging/ICameraFrame.h"
#include "core/imaging/WhiteBalanceAnalyzer.h"

namespace mv {

/// Score thresholds of a quality gate: a frame passes when its score is above
/// `threshold`, or above `focusedThreshold` while it is focused.
struct QualityThresholds {
    double threshold;
    double focusedThreshold;
};

/// Frames over in-memory images.
inline constexpr QualityThresholds kInMemoryFrameQuality{60.0, 30.0};
/// Live camera frames.
inline constexpr QualityThresholds kLiveFrameQuality{30.0, 15.0};

/// The score test of a gate: a score that is not a non-negative number (not
/// computed) answers `isFocused`.
inline bool passesQualityThresholds(double quality, bool isFocused, const QualityThresholds& thresholds) {
    if (!(quality >= 0)) return isFocused;
    return quality > thresholds.threshold || (quality > thresholds.focusedThreshold && isFocused);
}

class BaseCameraFrame : public ICameraFrame {
public:
    /// Neither the analyzer nor the estimator is owned; both may be null and
    /// must outlive the frame.
    BaseCameraFrame(WhiteBalanceAnalyzer* analyzer, fq::FrameQualityEstimator* estimator);
    ~BaseCameraFrame() override;

    BaseCameraFrame(const BaseCameraFrame&) = delete;
    BaseCameraFrame& operator=(const BaseCameraFrame&) = delete;

    const cv::Mat& invertedGrayImage() override;
    /// With no analyzer, or factors exactly (1, 1, 1), the colour image itself.
    /// Otherwise a 3-channel image per distinct factors, kept for the frame's
    /// life.
    const cv::Mat& whiteBalancedImage(const WhiteBalanceFactors& factors) override;
    /// One cached image per distinct converter (its hash and working values)
    /// and factors.
    const cv::Mat& convertedImage(const Ref<PixelConverter>& converter, const WhiteBalanceFactors& factors) override;
    WhiteBalanceAnalyzer* whiteBalanceAnalyzer() const override { return wbAnalyzer_; }
    /// Analyses the centred half-size region of the colour image with step 2
    /// on first request and keeps a copy of the analyzer's result; a failed
    /// analysis is retried on the next request.
    const WhiteBalanceAnalysisResult* whiteBalanceResult() override;
    void estimateQuality() override;
    fq::FrameQualityEstimator* qualityEstimator() const override { return fqEstimator_; }

    /// Quality score; negative until computed.
    double quality() const { return quality_; }
    void setQuality(double quality) { quality_ = quality; }

protected:
    /// The gate shared by frames: a shaking frame fails; the score is
    /// estimated when missing; without a score the answer is the focus flag;
    /// otherwise the score must exceed the thresholds.
    bool passesQualityGate(const QualityThresholds& thresholds);

    /// Factors compared by their bits, so that every value (not a number
    /// included) names one cache entry.
    using FactorBits = std::array<uint32_t, 3>;
    static FactorBits bitsOf(const WhiteBalanceFactors& factors) {
        return {std::bit_cast<uint32_t>(factors[0]), std::bit_cast<uint32_t>(factors[1]),
                std::bit_cast<uint32_t>(factors[2])};
    }

    struct ConvertedKey {
        uint32_t hash;
        int32_t bFactor, gFactor, rFactor, offset;
        const uint8_t* table;
        FactorBits factors;
        auto tie() const { return std::tie(hash, bFactor, gFactor, rFactor, offset, table, factors); }
        bool operator<(const ConvertedKey& o) const { return tie() < o.tie(); }
    };

    WhiteBalanceAnalyzer* wbAnalyzer_;
    std::optional<WhiteBalanceAnalysisResult> wbResult_;
    fq::FrameQualityEstimator* fqEstimator_;
    double quality_ = -1.0;
    cv::Mat invertedGrayImage_;
    std::map<FactorBits, cv::Mat> whiteBalancedImages_;
    std::map<ConvertedKey, cv::Mat> convertedImages_;
};

}  // namespace mv
