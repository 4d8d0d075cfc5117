/*
 * Measures glare by building a map that is high where a pixel is both bright and colourless,
 * binarising it and returning the share of set pixels. The level and the saturation weight can be
 * taken once from a whole document and passed in for its regions; a value left out is derived from
 * the image being measured. The public estimate runs the measuring pass on the image and, when
 * that gives exactly zero, once more on a white-balanced copy. No state survives a call.
 */
#include "core/imaging/GlareAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/imaging/MatCameraFrame.h"
#include "core/imaging/WhiteBalanceAnalyzer.h"
#include "core/runtime/Log.h"

namespace mv {

namespace {

bool isColorImage(const cv::Mat& image, bool allowFourChannels) {
    return !image.empty() && image.depth() == CV_8U &&
           (image.channels() == 3 || (allowFourChannels && image.channels() == 4));
}

// Per pixel the smallest and the largest of the first three samples.
void minMaxChannels(const cv::Mat& image, cv::Mat* minImage, cv::Mat* maxImage) {
    const int cn = image.channels();
    if (minImage) minImage->create(image.size(), CV_8UC1);
    if (maxImage) maxImage->create(image.size(), CV_8UC1);
    for (int y = 0; y < image.rows; ++y) {
        const uint8_t* p = image.ptr<uint8_t>(y);
        uint8_t* lo = minImage ? minImage->ptr<uint8_t>(y) : nullptr;
        uint8_t* hi = maxImage ? maxImage->ptr<uint8_t>(y) : nullptr;
        for (int x = 0; x < image.cols; ++x, p += cn) {
            if (lo) lo[x] = std::min({p[0], p[1], p[2]});
            if (hi) hi[x] = std::max({p[0], p[1], p[2]});
        }
    }
}

}  // namespace

float glareThreshold(float m, float s) {
    // The logarithm is taken only from m = 160 up, so its argument is at least 10. The level steps
    // from 185 to about 208.4 there. For m = 200 and s = 45 it is 8 ln 50 + 190, about 221.3, plus
    // 10 for the spread, so 231.3.
    const float base = m < 160.0f ? 185.0f : 8.0f * std::log(m - 150.0f) + 190.0f;
    float t = s > 35.0f ? base + (s - 35.0f) : base;
    t = std::min(t, 245.0f);
    // Keeps the level above the mean, so that an evenly bright image does not count as glare
    // throughout. The last cap still wins: m = 250 gives 251 here and 245 as the result.
    t = std::max(t, m + 1.0f);
    return std::min(t, 245.0f);
}

float glareSaturationWeight(float a, float b) {
    // A NaN mean fails both comparisons, hence the explicit test; it gets the full weight like a
    // dark or very bright image.
    if (a < 90.0f || b > 200.0f || std::isnan(a)) return 1.0f;
    // Half a cosine wave falling from 1 at a = 90 through about 0.5 at 100 to about 0 at 110, so
    // the weight has no jump at either end. This branch is taken before b is looked at.
    if (a <= 110.0f) return std::max(0.0f, 0.5f + 0.5f * std::cos(std::fma(0.157f, a, -14.13f)));
    // The mirrored ramp, rising from about 0 at b = 180 to 1 at b = 200, where the first test
    // takes over.
    if (b >= 180.0f && b <= 200.0f) return std::max(0.0f, 0.5f + 0.5f * std::cos(std::fma(0.157f, b, -31.4f)));
    return 0.0f;
}

cv::Mat multiplyNormalized(const cv::Mat& a, const cv::Mat& b) {
    if (a.type() != CV_8UC1 || b.type() != CV_8UC1 || a.size() != b.size()) return cv::Mat();
    cv::Mat out(a.size(), CV_8UC1);
    for (int y = 0; y < a.rows; ++y) {
        const uint8_t* pa = a.ptr<uint8_t>(y);
        const uint8_t* pb = b.ptr<uint8_t>(y);
        uint8_t* po = out.ptr<uint8_t>(y);
        for (int x = 0; x < a.cols; ++x) {
            // The factor is 1 / 255: 200 and 128 give 25600 / 255 = 100.39, stored as 100.
            const float v = static_cast<float>(pa[x] * pb[x]) * 0.003921569f;
            po[x] = static_cast<uint8_t>(std::min(std::floor(v + 0.5f), 255.0f));
        }
    }
    return out;
}

void computeGlareThresholds(const cv::Mat& image, float& threshold, float& weight) {
    const GlareThresholds t = computeGlareThresholds(image);
    threshold = t.threshold;
    weight = t.weight;
}

GlareThresholds computeGlareThresholds(const cv::Mat& image) {
    GlareThresholds result;
    if (!isColorImage(image, true)) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Glare thresholds need an 8-bit BGR or BGRA image");
        return result;
    }
    cv::Mat lo, hi;
    minMaxChannels(image, &lo, &hi);
    cv::Scalar mean, stdDev;
    // The largest channel is also the V plane of HSV, so these statistics match the ones the
    // measuring pass would derive from the same pixels.
    cv::meanStdDev(hi, mean, stdDev);
    const float m = static_cast<float>(mean[0]);
    const float s = static_cast<float>(stdDev[0]);
    const float a = static_cast<float>(cv::mean(lo)[0]);
    result.threshold = glareThreshold(m, s);
    result.weight = glareSaturationWeight(a, m);
    return result;
}

float measureGlareRatio(const cv::Mat& image, std::optional<float> threshold, std::optional<float> weight) {
    if (!isColorImage(image, false)) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Glare measurement needs an 8-bit BGR image");
        return 0.0f;
    }
    cv::Mat hsv;
    cv::cvtColor(image, hsv, cv::COLOR_BGR2HSV);
    std::vector<cv::Mat> planes;
    cv::split(hsv, planes);
    const cv::Mat& S = planes[1];
    const cv::Mat& V = planes[2];

    cv::Mat invS = cv::Scalar::all(255) - S;
    // V (255 - S) / 255 comes out near the smallest of the three channels. V = 250 with S = 20
    // gives 230, while a strongly coloured pixel of the same V falls far lower.
    cv::Mat glare = multiplyNormalized(V, invS);

    float t;
    if (threshold) {
        t = *threshold;
    } else {
        cv::Scalar mean, stdDev;
        cv::meanStdDev(V, mean, stdDev);
        t = glareThreshold(static_cast<float>(mean[0]), static_cast<float>(stdDev[0]));
    }

    float w;
    if (weight) {
        w = *weight;
    } else {
        cv::Mat lo;
        minMaxChannels(image, &lo, nullptr);
        w = glareSaturationWeight(static_cast<float>(cv::mean(lo)[0]), static_cast<float>(cv::mean(V)[0]));
    }

    // A weight of 0 would leave the map as it is, so the second colour conversion is skipped.
    if (w > 0.0f) {
        cv::Mat hls;
        cv::cvtColor(image, hls, cv::COLOR_BGR2HLS);
        std::vector<cv::Mat> hlsPlanes;
        cv::split(hls, hlsPlanes);
        // At most half of the saturation is subtracted from 255, so the penalty can about halve a
        // map value but not erase it. With w = 1 and S = 100, A is 50 and B is 205, which turns a
        // glare value of 230 into 185.
        cv::Mat A = hlsPlanes[2] * (0.5 * static_cast<double>(w));
        cv::Mat B = cv::Scalar::all(255) - A;
        glare = multiplyNormalized(glare, B);
    }

    cv::Mat mask;
    // The comparison is strict: at a level of 245 a pixel needs 246 or more to be set.
    cv::threshold(glare, mask, static_cast<double>(t), 255.0, cv::THRESH_BINARY);
    // A pixel stays set only if at least five of its 3x3 window are set, which drops isolated
    // highlights and noise.
    cv::medianBlur(mask, mask, 3);

    const double sum = cv::sum(mask)[0];
    // Set pixels hold 255, so the divisor is the sum of a fully set mask: 10 set pixels of 1000
    // give 2550 / 255000 = 0.01. The factors are widened first because the product can pass 32
    // bits.
    const uint64_t total = static_cast<uint64_t>(mask.rows) * static_cast<uint64_t>(mask.cols) * 255u;
    return static_cast<float>(sum) / static_cast<float>(total);
}

float estimateGlareRatio(const cv::Mat& image, std::optional<float> threshold, std::optional<float> weight) {
    if (!isColorImage(image, true)) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Glare estimation needs an 8-bit BGR or BGRA image");
        return 0.0f;
    }
    cv::Mat working = image;
    // The channel count changes, so the conversion allocates a new buffer and the caller's pixels
    // stay untouched.
    if (image.channels() != 3) cv::cvtColor(image, working, cv::COLOR_BGRA2BGR);

    float ratio = measureGlareRatio(working, threshold, weight);
    // An exact comparison is enough, since an empty mask sums to exactly 0.
    if (ratio != 0.0f) return ratio;

    // Nothing found: look again after white balance, which can lift a tinted
    // highlight above the threshold.
    GlareAnalyzer analyzer;
    MatFrameOptions options;
    options.orientation = 1;
    // The frame is given the analyzer's address, so the analyzer must be declared first and thus
    // be destroyed last.
    MatCameraFrame frame(image, options, &analyzer, nullptr);
    const WhiteBalanceFactors multipliers{1.00001f, 1.00001f, 1.00001f};
    cv::Mat balanced = frame.whiteBalancedImage(multipliers);
    if (balanced.channels() == 4) cv::cvtColor(balanced, balanced, cv::COLOR_BGRA2BGR);
    // Values passed by the caller apply to this pass too; absent ones are derived afresh from the
    // balanced pixels.
    return measureGlareRatio(balanced, threshold, weight);
}

}  // namespace mv
