/*
 * Derives further images and a quality score from the gray and colour images that a concrete frame
 * supplies. Results are computed on first request and kept in the frame, and later calls return
 * references to them. A converted image is built from the white-balanced one, which in turn needs
 * the analysis of the colour image. The caches are filled without a lock here, so calls on one
 * frame must not overlap.
 */
#include "core/imaging/BaseCameraFrame.h"

#include <opencv2/core.hpp>

#include "core/imaging/FrameQualityEstimator.h"
#include "core/imaging/ParallelRows.h"
#include "core/runtime/Log.h"

namespace mv {

BaseCameraFrame::BaseCameraFrame(WhiteBalanceAnalyzer* analyzer, fq::FrameQualityEstimator* estimator)
    : wbAnalyzer_(analyzer), fqEstimator_(estimator) {}

BaseCameraFrame::~BaseCameraFrame() = default;

const cv::Mat& BaseCameraFrame::invertedGrayImage() {
    if (!invertedGrayImage_.empty()) return invertedGrayImage_;
    const cv::Mat& gray = grayImage();
    if (!gray.empty()) cv::bitwise_not(gray, invertedGrayImage_);
    return invertedGrayImage_;
}

const WhiteBalanceAnalysisResult* BaseCameraFrame::whiteBalanceResult() {
    if (wbResult_) return &*wbResult_;
    if (!wbAnalyzer_) return nullptr;
    const cv::Mat& color = colorImage();
    cv::Mat centre;
    if (!color.empty()) {
        const int cols = color.cols, rows = color.rows;
        // A view into the colour image, without copying pixels: 640 x 480 gives a 320 x 240 region
        // at (160, 120). An empty colour image leaves the region empty.
        centre = color(cv::Rect(cols / 2 - cols / 4, rows / 2 - rows / 4, cols / 2, rows / 2));
    }
    int error = 0;
    const WhiteBalanceAnalysisResult* result = wbAnalyzer_->analyze(centre, 2, error);
    if (!result) return nullptr;
    // The analyzer's record is overwritten by its next analysis: keep a copy.
    wbResult_ = *result;
    return &*wbResult_;
}

void BaseCameraFrame::estimateQuality() {
    // The negated comparison also catches a score that is not a number; a plain test for below
    // zero would take it as computed.
    if (!(quality_ >= 0) && fqEstimator_) quality_ = fqEstimator_->estimate(*this, nullptr);
}

bool BaseCameraFrame::passesQualityGate(const QualityThresholds& thresholds) {
    // Tested first so that a shaking frame never costs an estimate.
    if (isShaking()) return false;
    if (!(quality_ >= 0)) estimateQuality();
    return passesQualityThresholds(quality_, isFocused(), thresholds);
}

const cv::Mat& BaseCameraFrame::whiteBalancedImage(const WhiteBalanceFactors& factors) {
    if (!wbAnalyzer_ || (factors[0] == 1.0f && factors[1] == 1.0f && factors[2] == 1.0f)) return colorImage();
    const auto cached = whiteBalancedImages_.find(bitsOf(factors));
    if (cached != whiteBalancedImages_.end()) return cached->second;

    const cv::Mat& color = colorImage();
    const WhiteBalanceAnalysisResult* result = whiteBalanceResult();
    const int cn = color.channels();
    if (!result || color.empty() || (cn != 3 && cn != 4) || color.depth() != CV_8U) return color;

    ChannelMultipliers m;
    wbAnalyzer_->channelMultipliers(*result, factors, m);
    // The entry is made only after all checks, so a failed analysis caches nothing and is tried
    // again. References to map entries stay valid when others are added.
    cv::Mat& out = whiteBalancedImages_[bitsOf(factors)];
    out.create(color.size(), CV_8UC3);
    const int32_t mb = m.bInt, mg = m.gInt, mr = m.rInt;
    auto scale = [](int32_t mult, int v) {
        // The multipliers are fixed-point with 256 as one: 320 * 200 >> 8 gives 250, while 384 *
        // 200 >> 8 gives 300 and is clamped to 255.
        const int32_t s = (mult * v) >> 8;
        return static_cast<uint8_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
    };
    forRowBlocks(color.rows, color.cols, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uint8_t* src = color.ptr<uint8_t>(y);
            uint8_t* dst = out.ptr<uint8_t>(y);
            // The source advances by its own channel count, so a fourth channel is skipped.
            for (int x = 0; x < color.cols; ++x, src += cn, dst += 3) {
                dst[0] = scale(mb, src[0]);
                dst[1] = scale(mg, src[1]);
                dst[2] = scale(mr, src[2]);
            }
        }
    });
    return out;
}

const cv::Mat& BaseCameraFrame::convertedImage(const Ref<PixelConverter>& converter,
                                               const WhiteBalanceFactors& factors) {
    if (!converter) return whiteBalancedImage(factors);
    const PixelConverter& p = *converter;
    const ConvertedKey key{p.hash(), p.bFactor(), p.gFactor(), p.rFactor(), p.offset(), p.table(), bitsOf(factors)};
    const auto cached = convertedImages_.find(key);
    if (cached != convertedImages_.end()) return cached->second;

    const cv::Mat& src = whiteBalancedImage(factors);
    // The entry exists before the format check, so an unsupported source leaves an empty image
    // that later calls with this key return.
    cv::Mat& out = convertedImages_[key];
    const int cn = src.channels();
    if (src.empty() || (cn != 3 && cn != 4) || src.depth() != CV_8U) return out;
    out.create(src.size(), CV_8UC1);
    const int fb = p.bFactor(), fg = p.gFactor(), fr = p.rFactor(), offset = p.offset();
    const uint8_t* table = p.table();
    forRowBlocks(src.rows, src.cols, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uint8_t* s = src.ptr<uint8_t>(y);
            uint8_t* d = out.ptr<uint8_t>(y);
            for (int x = 0; x < src.cols; ++x, s += cn)
                d[x] = PixelConverter::apply(fb, fg, fr, offset, table, s[0], s[1], s[2]);
        }
    });
    return out;
}

}  // namespace mv
