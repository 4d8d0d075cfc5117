#pragma once
// Dewarpers: the part of a camera frame inside a quadrangle straightened into
// an upright rectangular image, either as it is (ImageDewarper) or turned
// into a soft black-and-white image by adaptive contrast
// (AdapContrastDewarper). A dewarper, its parameters and its frame are used
// by one thread at a time.

#include <memory>

#include <opencv2/core.hpp>

#include "core/imaging/DewarpParams.h"
#include "core/imaging/ICameraFrame.h"
#include "core/imaging/PixelConverter.h"
#include "core/imaging/Quadrangle.h"
#include "core/imaging/Ref.h"
#include "core/imaging/WhiteBalanceAnalyzer.h"

namespace mv {

/// Optional rendering back end. A dewarper whose renderer fails at any step
/// falls back to its CPU path.
class DewarpRenderer {
public:
    virtual ~DewarpRenderer() = default;
    /// Prepares a rendering surface of the output size for the frame and the
    /// two quadrangles; false when that fails.
    virtual bool resizeSurface(ICameraFrame& frame, const Quadrangle& source, const Quadrangle& destination,
                               const cv::Size& outputSize) = 0;
    /// Scene of the adaptive-contrast dewarper: the frame's colour image, the
    /// local statistics of the source region and the parameters; false when
    /// the scene cannot render.
    virtual bool prepareAdaptiveContrastScene(const cv::Mat& image, const cv::Mat& localMean,
                                              const cv::Mat& localDeviation, const AdapContrastDewarpParams& params) = 0;
    /// Scene of the image dewarper: the frame's colour image and the channel
    /// multipliers (the dewarper's combined with the frame's white balance).
    virtual bool prepareImageScene(const cv::Mat& image, const ChannelMultipliers& multipliers,
                                   const PixelConverter* converter) = 0;
    /// Renders and reads the result back into `output`; false on failure.
    virtual bool render(cv::Mat& output) = 0;
};

/// Error code of a failed dewarp.
inline constexpr int kDewarpFailed = 1;

/// Largest output a dewarp produces, in pixels.
inline constexpr int64_t kMaxDewarpPixels = int64_t{1} << 26;

/// Geometry of one dewarp: the matrix mapping the source quadrangle onto the
/// destination one and the output size (largest x and y of the destination
/// corners). False, with the reason logged, for quadrangles with three
/// collinear or coincident corners, an empty or oversized output, or a source
/// quadrangle entirely outside the frame.
bool dewarpGeometry(const Quadrangle& source, const Quadrangle& destination, const cv::Size& frameSize,
                    cv::Mat& transform, cv::Size& outputSize);

class ImageDewarper : public RefCounted {
public:
    explicit ImageDewarper(const Ref<PixelConverter>& converter = {},
                           std::unique_ptr<DewarpRenderer> renderer = nullptr);
    ~ImageDewarper() override;

    /// Straightens the source quadrangle (frame pixels) so that its corners
    /// land on the destination quadrangle's (output pixels). Sets `error` to 1
    /// and leaves the output as it was when a quadrangle is empty or the
    /// dewarp cannot be made; leaves `error` untouched on success.
    virtual void dewarp(ICameraFrame& frame, const Quadrangle& source, const Quadrangle& destination,
                        cv::Mat& output, int& error);
    /// The CPU path alone, without the emptiness tests.
    virtual void cpuDewarp(ICameraFrame& frame, const Quadrangle& source, const Quadrangle& destination,
                           cv::Mat& output, int& error);
    /// Warps the frame's converted image (its colour image without a
    /// converter) with `transform` into an image of `size`; false when the
    /// frame has no image.
    bool warp(ICameraFrame& frame, const cv::Mat& transform, const cv::Size& size, cv::Mat& output);

    void setCpuOnly(bool cpuOnly) { cpuOnly_ = cpuOnly ? 1 : 0; }
    const ChannelMultipliers& channelMultipliers() const { return channelMultipliers_; }

private:
    ChannelMultipliers channelMultipliers_;
    Ref<PixelConverter> converter_;
    std::unique_ptr<DewarpRenderer> renderer_;
    int cpuOnly_ = 0;
};

/// The adaptive contrast of one statistics cell (local mean and deviation,
/// both 8-bit) when the image's largest deviation is sMax (0..1). With
/// s = min(sMax, deviation / 255) and w = 1/2 + atan((c0 sMax - s) c1 / sMax) / pi
/// (c0 the cut-off offset, c1 its slope), t = w s, D = sMax - t and
/// k' = k (1 - t / sMax) - 1 (k the Sauvola factor): a pixel x of the cell
/// reads v = ((k' mean + x) / 255 + D) / max(2 D, 1e-5) + chroma / 255 and is
/// drawn as atan((v - a0) / a1) * 255 / pi + 127.5 (a0, a1 the arctangent
/// offset and slope), rounded and clamped to a byte.
struct AdaptiveContrastCell {
    AdaptiveContrastCell() = default;
    AdaptiveContrastCell(uint8_t mean, uint8_t deviation, float sMax, const AdapContrastDewarpParams& params);
    /// The output byte of a pixel of this cell; `chroma` is the pixel's
    /// largest minus smallest colour channel (0 for gray).
    uint8_t tone(uint8_t pixel, int chroma, const AdapContrastDewarpParams& params) const;

    float meanTerm = 0.0f;  // k' mean
    float D = 0.0f;
    float denominator = 0.0f;
};

class AdapContrastDewarper : public RefCounted {
public:
    explicit AdapContrastDewarper(const Ref<AdapContrastDewarpParams>& params,
                                  std::unique_ptr<DewarpRenderer> renderer = nullptr);
    ~AdapContrastDewarper() override;

    /// As ImageDewarper::dewarp, producing the adaptive-contrast image (8-bit,
    /// one channel): text towards black, background towards white.
    virtual void dewarp(ICameraFrame& frame, const Quadrangle& source, const Quadrangle& destination,
                        cv::Mat& output, int& error);
    virtual void cpuDewarp(ICameraFrame& frame, const Quadrangle& source, const Quadrangle& destination,
                           cv::Mat& output, int& error);
    /// Warps the frame's gray image made with the parameters' converter and
    /// applies the adaptive contrast. Stores the patch half-sizes it used into
    /// the parameters unless they are fixed. False (output untouched) when
    /// the frame has no image or the parameters cannot be used (subsample
    /// factor below 1, unknown binarisation type).
    bool warpAndBinarize(ICameraFrame& frame, const cv::Mat& transform, const cv::Size& size, cv::Mat& output);

    void setCpuOnly(bool cpuOnly) { cpuOnly_ = cpuOnly ? 1 : 0; }
    const Ref<AdapContrastDewarpParams>& params() const { return params_; }

private:
    ChannelMultipliers channelMultipliers_;
    Ref<AdapContrastDewarpParams> params_;
    std::unique_ptr<DewarpRenderer> renderer_;
    int cpuOnly_ = 0;
};

}  // namespace mv
