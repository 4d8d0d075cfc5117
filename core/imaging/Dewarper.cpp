/*
 * Cuts a quadrangle out of a camera frame and stretches it into an upright image by a perspective
 * warp, either plain or with a tone curve fitted to local brightness and contrast. Both dewarp
 * methods reject empty quadrangles, have dewarpGeometry check the corners and build the matrix,
 * and then try the optional renderer. When a renderer step fails they reuse the same matrix and
 * size on the CPU, through warp or warpAndBinarize. The contrast path warps the gray image first,
 * gathers statistics over blocks of it, condenses each block into an AdaptiveContrastCell and then
 * tones the pixels in place.
 */
#include "core/imaging/Dewarper.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/imaging/IntegralImages.h"
#include "core/runtime/Log.h"
#include "core/runtime/ParallelLoop.h"

namespace mv {

namespace {

WhiteBalanceFactors factorsOf(const ChannelMultipliers& m) { return {m.b, m.g, m.r}; }

void warpImage(const cv::Mat& source, const cv::Mat& transform, const cv::Size& size, cv::Mat& output) {
    // The matrix maps source to output, and OpenCV inverts it itself because WARP_INVERSE_MAP is
    // not set. Output pixels that map outside the source take mirrored image content, so a
    // quadrangle reaching past the frame edge gets no constant-coloured border.
    cv::warpPerspective(source, output, transform, size, cv::INTER_LINEAR, cv::BORDER_REFLECT_101, cv::Scalar());
}

cv::Rect boundingRect(const Quadrangle& q) {
    int x0 = q.points_[0].x, y0 = q.points_[0].y, x1 = x0, y1 = y0;
    for (const auto& p : q.points_) {
        x0 = std::min<int>(x0, p.x);
        y0 = std::min<int>(y0, p.y);
        x1 = std::max<int>(x1, p.x);
        y1 = std::max<int>(y1, p.y);
    }
    // Corners count as pixels inside the box, hence the +1: x from 10 to 19 gives width 10, and
    // the result is never empty.
    return cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Half-size of a statistics window: round(extent * fraction / subsample), at least 1.
int patchHalfSize(int extent, float fraction, int subsample) {
    const float v = static_cast<float>(extent) * fraction / static_cast<float>(subsample);
    // The clamp keeps the value within what lround can return, and a non-finite quotient, as from
    // a zero subsample, becomes 1. Extent 640 with fraction 0.05 and subsample 4 gives 8.
    const long r = std::isfinite(v) ? std::lround(std::clamp(v, -1e6f, 1e6f)) : 1;
    return static_cast<int>(std::max(r, 1L));
}

// round half away from zero into 0..255; values that are not numbers give 0.
inline uint8_t toByte(float v) {
    // Written as a negated comparison because a NaN fails every comparison and so takes this
    // branch together with the negative values.
    if (!(v >= 0.0f)) return 0;
    return static_cast<uint8_t>(std::min(std::floor(v + 0.5f), 255.0f));
}

}  // namespace

AdaptiveContrastCell::AdaptiveContrastCell(uint8_t mean, uint8_t deviation, float sMax,
                                           const AdapContrastDewarpParams& p) {
    // sMax must not be zero; warpAndBinarize builds cells only after testing that. In a flat cell
    // s is 0, so t is 0, D equals sMax and meanTerm is (k - 1) * mean. With k 0.2, mean 200 and
    // sMax 0.25, a pixel equal to the mean then reads v = (40 / 255 + 0.25) / 0.5, about 0.81.
    const float invSMax = 1.0f / sMax;
    const float s = std::min(sMax, deviation * 0.003921569f);
    const float w = 0.5f + std::atan((p.cutoffPercOffset() * sMax - s) * p.cutoffSlope() * invSMax) * 0.31830987f;
    const float t = w * s;
    D = sMax - t;
    const float kp = p.sauvolaK() * (1.0f - t * invSMax) - 1.0f;
    meanTerm = kp * static_cast<float>(mean);
    // D shrinks towards 0 when s reaches sMax and the weight nears 1; the floor keeps the division
    // in tone finite.
    denominator = std::max(2.0f * D, 0.00001f);
}

uint8_t AdaptiveContrastCell::tone(uint8_t pixel, int chroma, const AdapContrastDewarpParams& p) const {
    const float v = ((meanTerm + pixel) / 255.0f + D) / denominator + static_cast<float>(chroma) / 255.0f;
    // The arctangent stays within half a pi either way, so the scaled result spans 0 to 255 around
    // 127.5, and v equal to the offset gives byte 128. Chroma is added to v beforehand: a spread
    // of 51 between the channels shifts v by 0.2.
    return toByte(std::atan((v - p.atanOffset()) / p.atanSlope()) * 81.169014f + 127.5f);
}

namespace {

// False, after a warning with `sourceLine` or `destinationLine`, when the
// source or the destination quadrangle is empty.
bool hasBothQuadrangles(const Quadrangle& source, const Quadrangle& destination, int sourceLine, int destinationLine) {
    if (source.isEmpty()) {
        qzx::log(qzx::kLogWarning, "func", "line", sourceLine,
                 "Cannot perform dewarp because input points is empty quadrangle");
        return false;
    }
    if (destination.isEmpty()) {
        qzx::log(qzx::kLogWarning, "func", "line", destinationLine,
                 "Cannot perform dewarp because dewarped points is empty quadrangle");
        return false;
    }
    return true;
}

}  // namespace

// Runs the cheap corner and size tests before solving for the matrix, and writes transform and
// outputSize only at the very end, so a false return leaves both as the caller had them.
bool dewarpGeometry(const Quadrangle& source, const Quadrangle& destination, const cv::Size& frameSize,
                    cv::Mat& transform, cv::Size& outputSize) {
    if (source.isDegenerate()) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__,
                 "Cannot perform dewarp because input points have three collinear corners");
        return false;
    }
    if (destination.isDegenerate()) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__,
                 "Cannot perform dewarp because dewarped points have three collinear corners");
        return false;
    }
    // The size is measured from the output origin, not from the smallest corner: corners spanning
    // 100..640 still give width 640, with the first 100 columns filled from outside the
    // quadrangle. Starting at 0 means corners that are all zero or negative yield an empty size,
    // which is refused below.
    int width = 0, height = 0;
    for (const auto& p : destination.points_) {
        width = std::max<int>(width, p.x);
        height = std::max<int>(height, p.y);
    }
    // The product is taken in 64 bits because 65536 x 65536 would overflow an int. The limit
    // itself is allowed, so 8192 x 8192 passes.
    if (width == 0 || height == 0 || int64_t{width} * height > kMaxDewarpPixels) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__, "Cannot perform dewarp into an image of %d x %d pixels",
                 width, height);
        return false;
    }
    // Compares bounding boxes, so a quadrangle partly outside the frame is accepted and warpImage
    // mirrors the rest. A frame of zero size always ends here.
    if ((boundingRect(source) & cv::Rect(cv::Point(0, 0), frameSize)).empty()) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__,
                 "Cannot perform dewarp because input points lie outside the frame");
        return false;
    }
    cv::Mat h = perspectiveTransform(source, destination);
    // checkRange refuses a matrix holding NaN or infinite entries, which would otherwise reach the
    // warp.
    if (h.empty() || !cv::checkRange(h)) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__, "Cannot perform dewarp: no perspective mapping");
        return false;
    }
    transform = h;
    outputSize = cv::Size(width, height);
    return true;
}

// ---------------------------------------------------------------------------
// ImageDewarper

ImageDewarper::ImageDewarper(const Ref<PixelConverter>& converter, std::unique_ptr<DewarpRenderer> renderer)
    : converter_(converter), renderer_(std::move(renderer)) {}

ImageDewarper::~ImageDewarper() = default;

void ImageDewarper::dewarp(ICameraFrame& frame, const Quadrangle& source, const Quadrangle& destination,
                           cv::Mat& output, int& error) {
    // The two numbers are only the line values written to the log with each warning.
    if (!hasBothQuadrangles(source, destination, 73, 78)) {
        error = kDewarpFailed;
        return;
    }
    if (cpuOnly_ != 0 || !renderer_) {
        cpuDewarp(frame, source, destination, output, error);
        return;
    }

    cv::Mat transform;
    cv::Size size;
    // Computed before the renderer is tried, since the renderer needs the output size and the
    // fallback needs the matrix.
    if (!dewarpGeometry(source, destination, frame.size(), transform, size)) {
        error = kDewarpFailed;
        return;
    }
    // Starts from the dewarper's own multipliers, which stay in force unless the frame has both an
    // analyzer and a result to combine them with.
    ChannelMultipliers multipliers = channelMultipliers_;
    const WhiteBalanceAnalyzer* analyzer = frame.whiteBalanceAnalyzer();
    const WhiteBalanceAnalysisResult* balance = analyzer ? frame.whiteBalanceResult() : nullptr;
    if (analyzer && balance)
        analyzer->channelMultipliers(*balance, factorsOf(channelMultipliers_), multipliers);
    cv::Mat rendered;
    // The order matters: surface, then scene, then rendering, and the first failure skips the
    // rest. The result goes to a local image so that a failed attempt leaves the output alone for
    // the CPU path.
    if (renderer_->resizeSurface(frame, source, destination, size) &&
        renderer_->prepareImageScene(frame.colorImage(), multipliers, converter_.get()) &&
        renderer_->render(rendered) && !rendered.empty()) {
        // A converter stands for a single-channel result, so just channel 0 of a multi-channel
        // read-back is kept; without a converter all channels pass through.
        if (converter_ && rendered.channels() > 1) cv::extractChannel(rendered, rendered, 0);
        output = rendered;
        return;
    }
    qzx::log(qzx::kLogWarning, "func", "line", 144, "Falling back to CPU...");
    // Discards the value the caller passed in, so after a fallback the code reflects how the CPU
    // attempt ended.
    error = 0;
    if (!warp(frame, transform, size, output)) error = kDewarpFailed;
}

void ImageDewarper::cpuDewarp(ICameraFrame& frame, const Quadrangle& source, const Quadrangle& destination,
                              cv::Mat& output, int& error) {
    cv::Mat transform;
    cv::Size size;
    // The short circuit keeps warp from running on an unset matrix. Success does not write to
    // error, so callers should initialise it.
    if (!dewarpGeometry(source, destination, frame.size(), transform, size) ||
        !warp(frame, transform, size, output))
        error = kDewarpFailed;
}

bool ImageDewarper::warp(ICameraFrame& frame, const cv::Mat& transform, const cv::Size& size, cv::Mat& output) {
    const cv::Mat& image = frame.convertedImage(converter_, factorsOf(channelMultipliers_));
    if (image.empty() || size.width <= 0 || size.height <= 0 || transform.empty()) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__, "Cannot perform dewarp: frame has no image");
        return false;
    }
    warpImage(image, transform, size, output);
    return true;
}

// ---------------------------------------------------------------------------
// AdapContrastDewarper

AdapContrastDewarper::AdapContrastDewarper(const Ref<AdapContrastDewarpParams>& params,
                                           std::unique_ptr<DewarpRenderer> renderer)
    : params_(params), renderer_(std::move(renderer)) {}

AdapContrastDewarper::~AdapContrastDewarper() = default;

void AdapContrastDewarper::dewarp(ICameraFrame& frame, const Quadrangle& source, const Quadrangle& destination,
                                  cv::Mat& output, int& error) {
    if (!hasBothQuadrangles(source, destination, 71, 76)) {
        error = kDewarpFailed;
        return;
    }
    // Missing parameters also go to the CPU path, where warpAndBinarize logs them and the call
    // ends with kDewarpFailed.
    if (cpuOnly_ != 0 || !renderer_ || !params_) {
        cpuDewarp(frame, source, destination, output, error);
        return;
    }

    cv::Mat transform;
    cv::Size size;
    if (!dewarpGeometry(source, destination, frame.size(), transform, size)) {
        error = kDewarpFailed;
        return;
    }
    bool rendered = false;
    if (!renderer_->resizeSurface(frame, source, destination, size)) {
        qzx::log(qzx::kLogWarning, "func", "line", 93, "Resize of rendering surface failed. Will fallback to CPU...");
    } else {
        // Local statistics of the source region of the frame's colour image.
        const cv::Mat& colour = frame.colorImage();
        // Clipped to the image because taking a cv::Mat region that reaches outside it raises an
        // error. These statistics cover the unwarped source box, whereas the CPU path measures the
        // already straightened image.
        const cv::Rect region = boundingRect(source) & cv::Rect(0, 0, colour.cols, colour.rows);
        const AdapContrastDewarpParams& p = *params_;
        cv::Mat mean, deviation;
        if (!region.empty() && p.subsampleFactor_ >= 1) {
            cv::Mat integral, squared;
            ImageStatistics statistics;
            statistics.maxLocalDeviation.requested = true;
            // A view onto the frame's pixels, not a copy.
            const cv::Mat part = colour(region);
            computeIntegralImages(part, p.colorConverter_.get(), p.subsampleFactor_, integral, squared, &statistics,
                                  false, nullptr);
            computeLocalMeanStd(integral, squared, patchHalfSize(part.cols, p.avgPercPatchSize_, p.subsampleFactor_),
                                patchHalfSize(part.rows, p.avgPercPatchSize_, p.subsampleFactor_),
                                patchHalfSize(part.cols, p.stdPercPatchSize_, p.subsampleFactor_),
                                patchHalfSize(part.rows, p.stdPercPatchSize_, p.subsampleFactor_), mean, deviation,
                                &statistics);
        }
        cv::Mat result;
        // The mean stays empty when the region is empty or the subsample factor is below 1, so
        // this test sends those cases to the CPU as well.
        if (!mean.empty() && renderer_->prepareAdaptiveContrastScene(colour, mean, deviation, p)) {
            if (renderer_->render(result) && !result.empty()) {
                output = result;
                rendered = true;
            }
        } else {
            qzx::log(qzx::kLogWarning, "func", "line", 122, "Scene is not able to render. Will fallback to CPU");
        }
    }
    if (rendered) return;
    qzx::log(qzx::kLogWarning, "func", "line", 221, "Falling back to CPU dewarp");
    error = 0;
    if (!warpAndBinarize(frame, transform, size, output)) error = kDewarpFailed;
}

void AdapContrastDewarper::cpuDewarp(ICameraFrame& frame, const Quadrangle& source, const Quadrangle& destination,
                                     cv::Mat& output, int& error) {
    cv::Mat transform;
    cv::Size size;
    if (!dewarpGeometry(source, destination, frame.size(), transform, size) ||
        !warpAndBinarize(frame, transform, size, output))
        error = kDewarpFailed;
}

bool AdapContrastDewarper::warpAndBinarize(ICameraFrame& frame, const cv::Mat& transform, const cv::Size& size,
                                           cv::Mat& output) {
    if (!params_) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__, "Cannot perform dewarp without parameters");
        return false;
    }
    AdapContrastDewarpParams& p = *params_;
    const int k = p.subsampleFactor_;
    const int type = p.binarizationType_;
    // Must come before the divisions by k further down.
    if (k < 1 || (type != DewarpParams::kAdaptiveContrast && type != DewarpParams::kAdaptiveContrastColor)) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__,
                 "Cannot perform dewarp with subsample factor %d and binarization type %d", k, type);
        return false;
    }
    if (size.width <= 0 || size.height <= 0 || transform.empty()) return false;

    // Without a converter the frame's own gray image is straightened.
    const cv::Mat& converted = p.colorConverter_ ? frame.convertedImage(p.colorConverter_, factorsOf(channelMultipliers_))
                                                 : frame.grayImage();
    // The loops below treat each pixel as exactly one byte, so other layouts are refused.
    if (converted.empty() || converted.type() != CV_8UC1) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__, "Cannot perform dewarp: frame has no gray image");
        return false;
    }
    // A separate buffer, so toning it in place later does not alter the image held by the frame.
    cv::Mat g;
    warpImage(converted, transform, size, g);

    // Local statistics on the image subsampled by k.
    ImageStatistics statistics;
    statistics.maxLocalDeviation.requested = true;
    // Half-sizes are in subsampled pixels and follow the output size: 800 columns with fraction
    // 0.05 and k 2 give 20. Each call overwrites them unless they are fixed.
    if (!p.fixedPatchSizes_) {
        p.avgPatchSize_ = cv::Size(patchHalfSize(g.cols, p.avgPercPatchSize_, k), patchHalfSize(g.rows, p.avgPercPatchSize_, k));
        p.stdPatchSize_ = cv::Size(patchHalfSize(g.cols, p.stdPercPatchSize_, k), patchHalfSize(g.rows, p.stdPercPatchSize_, k));
    }
    cv::Mat M, Sd;
    float maxSd = 0.0f;
    // At least one whole k x k block is needed; an image 3 pixels wide with k 4 skips this and
    // uses the single-cell substitute below.
    if (g.rows >= k && g.cols >= k) {
        cv::Mat integral, squared;
        computeIntegralImages(g, nullptr, k, integral, squared, &statistics, false, nullptr);
        computeLocalMeanStd(integral, squared, p.avgPatchSize_.width, p.avgPatchSize_.height, p.stdPatchSize_.width,
                            p.stdPatchSize_.height, M, Sd, &statistics);
        maxSd = statistics.maxLocalDeviation.value;
    }
    if (M.empty() || Sd.empty() || M.size() != Sd.size() || M.type() != CV_8UC1 || Sd.type() != CV_8UC1 ||
        M.rows > g.rows / k || M.cols > g.cols / k) {
        // An output smaller than one statistics cell: one cell of its mean and no deviation.
        M = cv::Mat(1, 1, CV_8UC1, cv::Scalar(std::round(cv::mean(g)[0])));
        Sd = cv::Mat::zeros(1, 1, CV_8UC1);
        maxSd = 0.0f;
    }

    const float x = maxSd / 255.0f;
    // Clamps the contrast scale. The lower bound keeps a nearly flat image from having its noise
    // stretched to full contrast: a largest deviation of 51 gives 0.2, which a minimum of 0.25
    // raises to 0.25.
    const float sMax = x < p.minAllowedStdMax_ ? p.minAllowedStdMax_ : (x > p.maxAllowedStdMax_ ? p.maxAllowedStdMax_ : x);

    cv::Mat colour;
    const bool withColour = type == DewarpParams::kAdaptiveContrastColor;
    if (withColour) {
        const cv::Mat& c = frame.colorImage();
        // Uses the same matrix and size as the gray image, so both share pixel coordinates. A
        // missing colour image is no failure; chroma then stays 0.
        if (!c.empty()) warpImage(c, transform, size, colour);
    }
    const int colourChannels = colour.empty() ? 0 : colour.channels();
    // An empty cv::Mat also reports depth CV_8U, so it is the channel count that rules it out.
    const bool hasChroma = colour.depth() == CV_8U && (colourChannels == 3 || colourChannels == 4);

    // Guards the division by sMax in the cell constructor. When false, no cell is computed and the
    // whole output becomes white.
    const bool active = withColour ? sMax > 0.0f : std::fabs(sMax) > 0.00001f;

    // Everything but the pixel's own value depends only on its statistics cell.
    std::vector<AdaptiveContrastCell> cells(static_cast<size_t>(M.rows) * M.cols);
    if (active) {
        for (int rs = 0; rs < M.rows; ++rs) {
            const uint8_t* mRow = M.ptr<uint8_t>(rs);
            const uint8_t* sRow = Sd.ptr<uint8_t>(rs);
            for (int cs = 0; cs < M.cols; ++cs)
                cells[static_cast<size_t>(rs) * M.cols + cs] = AdaptiveContrastCell(mRow[cs], sRow[cs], sMax, p);
        }
    }

    // Each row writes its own pixels of g and just reads the cells, the colour image and the
    // parameters, so the blocks need no lock.
    qzx::parallelForBlocks(static_cast<size_t>(g.rows), [&](unsigned, size_t begin, size_t end) {
        for (size_t row = begin; row < end; ++row) {
            const int r = static_cast<int>(row);
            uint8_t* out = g.ptr<uint8_t>(r);
            if (!active) {
                std::fill(out, out + g.cols, uint8_t{255});
                continue;
            }
            // Rows left over after the last whole block reuse the last cell row: with 10 rows, k 4
            // and two cell rows, rows 8 and 9 give index 2, clamped to 1. Columns are treated
            // alike.
            const AdaptiveContrastCell* cellRow = &cells[static_cast<size_t>(std::min(r / k, M.rows - 1)) * M.cols];
            const uint8_t* cRow = hasChroma ? colour.ptr<uint8_t>(r) : nullptr;
            for (int c = 0; c < g.cols; ++c) {
                int chroma = 0;
                if (cRow) {
                    const uint8_t* px = cRow + c * colourChannels;
                    // A fourth channel is ignored; the values 200, 50 and 80 give 150.
                    chroma = std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]});
                }
                // Overwriting in place works because the statistics are finished and a pixel needs
                // no neighbour's value.
                out[c] = cellRow[std::min(c / k, M.cols - 1)].tone(out[c], chroma, p);
            }
        }
    });
    output = g;
    return true;
}

}  // namespace mv
