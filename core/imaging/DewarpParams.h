#pragma once
// Tuning of the adaptive-contrast dewarper: the pixel converter that turns
// colour into gray, the windows and subsampling of the local statistics and
// the constants of the arctangent contrast curve. Shared between dewarpers
// and the detectors that build them; used by one thread at a time.

#include <opencv2/core.hpp>

#include "core/imaging/PixelConverter.h"
#include "core/imaging/Ref.h"

namespace mv {

class AdapContrastDewarper;

class DewarpParams : public RefCounted {
public:
    /// Binarisation of the adaptive-contrast dewarper.
    enum BinarizationType {
        kAdaptiveContrast = 1,       ///< the converted gray image alone
        kAdaptiveContrastColor = 2,  ///< plus a colour term
    };

    ~DewarpParams() override = default;

    /// Writes one setter call per setting as source text through the raw log,
    /// with `name` as the variable.
    virtual void printAsCode(const char* name) const;

    void setColorConverter(const Ref<PixelConverter>& converter) { colorConverter_ = converter; }
    void setUseAdaptiveThreshold(bool value) { useAdaptiveThreshold_ = value; }
    void setAvgPercPatchSize(float value) { avgPercPatchSize_ = value; }
    void setStdPercPatchSize(float value) { stdPercPatchSize_ = value; }
    void setSubsampleFactor(int value) { subsampleFactor_ = value; }
    /// With fixed sizes the dewarper uses the stored half-sizes as they stand
    /// instead of recomputing them from the fractions on every dewarp.
    void setFixedPatchSizes(bool fixed) { fixedPatchSizes_ = fixed; }
    void setPatchSizes(const cv::Size& avgPatchSize, const cv::Size& stdPatchSize) {
        avgPatchSize_ = avgPatchSize;
        stdPatchSize_ = stdPatchSize;
    }

    int binarizationType() const { return binarizationType_; }
    const Ref<PixelConverter>& colorConverter() const { return colorConverter_; }
    bool useAdaptiveThreshold() const { return useAdaptiveThreshold_; }
    float avgPercPatchSize() const { return avgPercPatchSize_; }
    float stdPercPatchSize() const { return stdPercPatchSize_; }
    int subsampleFactor() const { return subsampleFactor_; }
    bool fixedPatchSizes() const { return fixedPatchSizes_; }
    /// Half-sizes (width, height) in pixels of the subsampled image; -1 until
    /// first computed.
    const cv::Size& avgPatchSize() const { return avgPatchSize_; }
    const cv::Size& stdPatchSize() const { return stdPatchSize_; }

protected:
    explicit DewarpParams(int binarizationType) : binarizationType_(binarizationType) {}

    friend class AdapContrastDewarper;

    int binarizationType_;
    Ref<PixelConverter> colorConverter_;
    bool useAdaptiveThreshold_ = false;
    float avgPercPatchSize_ = 0.04f;
    float stdPercPatchSize_ = 0.04f;
    int subsampleFactor_ = 6;
    bool fixedPatchSizes_ = false;
    cv::Size avgPatchSize_{-1, -1};
    cv::Size stdPatchSize_{-1, -1};
};

class AdapContrastDewarpParams : public DewarpParams {
public:
    /// Adaptive contrast with the colour term, the kind the system builds.
    AdapContrastDewarpParams() : DewarpParams(kAdaptiveContrastColor) {}
    explicit AdapContrastDewarpParams(BinarizationType type) : DewarpParams(type) {}

    void printAsCode(const char* name) const override;

    void setAtanOffset(float v) { atanOffset_ = v; }
    void setAtanSlope(float v) { atanSlope_ = v; }
    void setCutoffPercOffset(float v) { cutoffPercOffset_ = v; }
    void setCutoffSlope(float v) { cutoffSlope_ = v; }
    void setMinAllowedStdMax(float v) { minAllowedStdMax_ = v; }
    void setMaxAllowedStdMax(float v) { maxAllowedStdMax_ = v; }
    void setSauvolaK(float v) { sauvolaK_ = v; }

    float atanOffset() const { return atanOffset_; }
    float atanSlope() const { return atanSlope_; }
    float cutoffPercOffset() const { return cutoffPercOffset_; }
    float cutoffSlope() const { return cutoffSlope_; }
    float minAllowedStdMax() const { return minAllowedStdMax_; }
    float maxAllowedStdMax() const { return maxAllowedStdMax_; }
    float sauvolaK() const { return sauvolaK_; }

private:
    friend class AdapContrastDewarper;

    float atanOffset_ = 0.15f;        ///< centre of the output contrast curve
    float atanSlope_ = 11.0f;         ///< width of the output contrast curve
    float cutoffPercOffset_ = 0.5f;   ///< where the deviation cut-off is centred, fraction of the maximum
    float cutoffSlope_ = 0.1f;        ///< steepness of the deviation cut-off
    float minAllowedStdMax_ = 0.0f;   ///< clamp of the measured maximum local deviation (fraction of 255)
    float maxAllowedStdMax_ = 1.0f;
    float sauvolaK_ = 0.0f;           ///< k of the mean correction
};

}  // namespace mv
