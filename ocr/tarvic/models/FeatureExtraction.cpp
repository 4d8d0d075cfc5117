// What the feature extractors compute of a character. The arithmetic is part
// of every model: class means were computed with exactly these operations.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/runtime/Log.h"
#include "ocr/result/TarvicImageSet.h"
#include "ocr/tarvic/models/FeatureExtractor.h"

namespace ocr {

namespace {

constexpr float kQuarterPi = 0.7853982f;
constexpr float kThreeQuarterPi = 2.3561945f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kSqrt2 = 1.4142135f;

/// Direction of (gx, gy) in [0, 2π), approximately, without an arctangent.
float fastAngle(int32_t gx, int32_t gy) {
    // The quotient num / den runs from -1 to 1 and moves the angle up to π/4 either way from the
    // middle of its quadrant. For (1, 1) it is 0, giving π/4; for (0, 1) it is -1, giving π/2; for
    // (-1, 0) it is -1 again, from 3π/4, giving π. The caller must exclude (0, 0), where den is 0.
    const float a = std::fabs(float(gy));
    const float g = float(gx);
    const float num = gx >= 0 ? g - a : g + a;
    const float den = a + std::fabs(g);
    const float t = gx >= 0 ? kQuarterPi : kThreeQuarterPi;
    float angle = t + (num * -kQuarterPi) / den;
    // The work above uses |gy|, so the lower half is mirrored and then shifted: (0, -1) gives
    // -π/2, then 3π/2.
    if (gy < 0) angle = -angle;
    // The small tolerance leaves a rounding error just below 0 alone, so it still truncates to bin
    // 0 and is not carried round to the end of the circle.
    if (angle < -1e-6f) angle += kTwoPi;
    return angle;
}

/// Parabolic approximation of sin(t) for t in about [-π, π].
float fastSine(float t) {
    // A parabola through 0, 1 and 0 at 0, π/2 and π, odd in t; the next line corrects it between
    // those points. At π/6 the parabola gives 0.5556 and the correction brings it to 0.5.
    const float y = std::fma(-(0.40528473f * t), std::fabs(t), 1.2732395f * t);
    return std::fma(0.225f, std::fma(y, std::fabs(y), -y), y);
}

}  // namespace

void DirectionHistogramFeatures::extract(std::vector<float>& features, const TarvicImageSet& images,
                                         const cv::Rect& box, bool flipped) const {
    if (!normalizer || blockDim <= 0 || (bins != 4 && bins != 8)) return;
    const cv::Mat image = normalizer->normalize(images, box);
    const int n = image.rows;
    // The image must be square, and its inside, without a border of one pixel, must split into
    // whole blocks. The border only serves as neighbours for the 3x3 gradient. With n = 18,
    // blockDim 4 and 8 bins there are 4 x 4 blocks and 128 features.
    if (image.empty() || image.cols != n || n <= 2 || (n - 2) % blockDim != 0) return;
    const int b = blockDim;
    const int nb = (n - 2) / b;
    features.assign(size_t(nb) * size_t(nb) * size_t(bins), 0.0f);

    const int32_t s = flipped ? -1 : 1;
    // A flipped character is treated as turned by 180 degrees without turning the image: blocks
    // are filled from last to first and both gradients change sign. In the 128-feature example,
    // base starts at 120 and steps by -8.
    int64_t base = flipped ? (int64_t(nb) * nb - 1) * bins : 0;
    const int64_t step = flipped ? -bins : bins;
    for (int y0 = 1; y0 < n - 1; y0 += b) {
        for (int x0 = 1; x0 < n - 1; x0 += b) {
            float* block = features.data() + base;
            for (int y = y0; y < y0 + b; ++y) {
                const uint8_t* up = image.ptr<uint8_t>(y - 1);
                const uint8_t* mid = image.ptr<uint8_t>(y);
                const uint8_t* down = image.ptr<uint8_t>(y + 1);
                for (int x = x0; x < x0 + b; ++x) {
                    // Sobel gradients: gx grows to the right and gy upwards. For 8-bit pixels each
                    // stays within ±1020, so the sum of squares below fits in 32 bits.
                    const int32_t gx = s * ((up[x + 1] - up[x - 1]) + (down[x + 1] - down[x - 1]) +
                                            2 * (mid[x + 1] - mid[x - 1]));
                    const int32_t gy = s * ((up[x + 1] + up[x - 1]) - (down[x + 1] + down[x - 1]) +
                                            2 * (up[x] - down[x]));
                    // Flat pixels add nothing, and fastAngle would divide by zero on them.
                    if (gx == 0 && gy == 0) continue;
                    const float mag = std::sqrt(float(gx * gx + gy * gy));
                    const float angle = fastAngle(gx, gy);
                    // Splits the angle into a bin number and the rest r within that bin. With 8
                    // bins, 2.0 / 0.7854 truncates to 2 and leaves r at about 0.429. The modulo
                    // wraps an angle that rounds up to a full turn back to bin 0.
                    const float q = std::trunc(angle / binWidth);
                    const float r = std::fma(-binWidth, q, angle);
                    const int bin = int(q) % bins;
                    // Since sin(r + π/2) is cos(r), c and d are the gradient's parts along the
                    // bin's direction and at right angles to it.
                    const float c = fastSine(r + kHalfPi) * mag;
                    const float d = fastSine(r) * mag;
                    if (bins == 8) {
                        // Neighbouring directions are 45 degrees apart here, so the gradient is
                        // split along two slanted axes: d * √2 on the next one and c - d on this
                        // one. Halfway between them, at 22.5 degrees and length 1, both get about
                        // 0.54. With 4 bins the axes are perpendicular and c and d are used as
                        // they are.
                        block[bin] += c - d;
                        block[(bin + 1) % 8] += d * kSqrt2;
                    } else {
                        block[bin] += c;
                        block[(bin + 1) % 4] += d;
                    }
                }
            }
            // Advances once per block, in the same row by row order as the loops.
            base += step;
        }
    }
    // The approximated sine can leave a sum slightly below 0, whose root would be NaN; such values
    // become 0.
    for (float& v : features) v = v > 0.0f ? std::sqrt(v) : 0.0f;
}

void MinMaxFeatures::extract(std::vector<float>& features, const TarvicImageSet& images, const cv::Rect& box,
                             bool flipped) const {
    if (!normalizer) return;
    const cv::Mat image = normalizer->normalize(images, box);
    features.clear();
    features.reserve(image.total());
    // The factor is 1/255, so pixel 0 maps to min and 255 to max. With min -1 and max 1, pixel 51
    // becomes -0.6.
    const float scale = (max - min) * 0.003921569f;
    for (int i = 0; i < image.rows; ++i) {
        // Reading rows and columns both backwards amounts to a turn by 180 degrees.
        const uint8_t* row = image.ptr<uint8_t>(flipped ? image.rows - 1 - i : i);
        for (int j = 0; j < image.cols; ++j) {
            features.push_back(std::fma(scale, float(row[flipped ? image.cols - 1 - j : j]), min));
        }
    }
}

void PlainFeatures::extract(std::vector<float>& features, const TarvicImageSet& images, const cv::Rect& box,
                            bool flipped) const {
    // Pixels are taken at their own size and value, 0 to 255, so the number of features is the
    // area of the box inside the image.
    const cv::Mat& source = images.processedImage_;
    features.clear();
    if (source.empty() || source.type() != CV_8UC1) return;
    // Only the part of the box inside the image is read.
    const cv::Rect inside = box & cv::Rect(0, 0, source.cols, source.rows);
    if (inside.empty()) return;
    const cv::Mat part = source(inside);
    features.reserve(part.total());
    for (int i = 0; i < part.rows; ++i) {
        const uint8_t* row = part.ptr<uint8_t>(flipped ? part.rows - 1 - i : i);
        for (int j = 0; j < part.cols; ++j) features.push_back(float(row[flipped ? part.cols - 1 - j : j]));
    }
}

void PcaFeatures::extract(std::vector<float>& features, const TarvicImageSet& images, const cv::Rect& box,
                          bool flipped) const {
    if (!featureExtractor) return;
    // The inner extractor gets its own vector, because project reads all inputs while it fills the
    // output.
    std::vector<float> in;
    featureExtractor->extract(in, images, box, flipped);
    project(features, in);
}

void PcaFeatures::project(std::vector<float>& features, const std::vector<float>& in) const {
    // On a mismatch the output is left as the caller passed it. With a positive dimIn, an inner
    // extractor that produced nothing ends here too.
    if (int64_t(in.size()) != int64_t(dimIn)) {
        qzx::log(qzx::kLogWarning, "func", "line", 44, "invalid PCA input dim %d, should be %d", int(in.size()),
                 int(dimIn));
        return;
    }
    const size_t nIn = size_t(dimIn);
    // A negative dimOut is taken as 0; cast directly, it would become a huge size.
    const size_t nOut = dimOut > 0 ? size_t(dimOut) : 0;
    // Model data always matches; an object built otherwise projects nothing.
    if (mean.size() != nIn || pca.size() != nIn * nOut) {
        qzx::log(qzx::kLogWarning, "func", "line", __LINE__, "PCA of %zu means and %zu weights for %zu x %zu",
                 mean.size(), pca.size(), nOut, nIn);
        return;
    }
    std::vector<float> centred(nIn);
    for (size_t i = 0; i < nIn; ++i) centred[i] = in[i] - mean[i];
    features.resize(nOut);
    for (size_t j = 0; j < nOut; ++j) {
        // The weights lie row by row, dimIn for each output: with dimIn 3, output 1 starts at
        // index 3.
        const float* row = pca.data() + j * nIn;
        float sum = 0.0f;
        // The fused step rounds once, and the sum runs in index order; changing either can alter
        // the last bits of the features.
        for (size_t i = 0; i < nIn; ++i) sum = std::fma(row[i], centred[i], sum);
        features[j] = sum;
    }
}

std::vector<float> extractCharFeatures(const FeatureExtractor& extractor, const cv::Mat& image, const cv::Rect& box,
                                       bool flipped) {
    // The same image fills all three places, so an extractor finds it whichever of them it reads.
    const TarvicImageSet images(image, image, image);
    std::vector<float> features;
    extractor.extract(features, images, box, flipped);
    return features;
}

}  // namespace ocr
