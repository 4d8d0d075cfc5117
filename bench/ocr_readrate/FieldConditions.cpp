/*
 * Renders a text with a BenchFont and degrades the picture step by step with random strengths,
 * giving a grey field for a reader to be measured on. The held-out path turns grey straight after
 * rendering, while the photo path stays in colour up to its last step. The caller's generator is
 * the only state that changes from call to call, so a field depends on the seed and on the draws
 * before it. Adding, removing or reordering a draw therefore changes the fields that follow.
 */
#include "bench/ocr_readrate/FieldConditions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace ocrbench {
namespace {

double uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

/// Pixel sizes the models are made and calibrated at; held-out sizes keep
/// at least a third of a pixel away from each.
constexpr std::array<double, 14> kModelSizes = {12, 14, 16, 20, 22, 24, 26, 28, 30, 32, 36, 40, 44, 48};

// Moves a size that falls too close to a model size half a pixel away, on the side it was drawn:
// 24.2 becomes 24.5 and 23.8 becomes 23.5. Model sizes in this range lie at least 2 apart, so a
// moved size cannot land near another one.
double heldOutSize(Rng& rng) {
    double size = uniform(rng, 19.0, 42.0);
    for (double s : kModelSizes) {
        if (std::abs(size - s) < 1.0 / 3.0) size = s + (size < s ? -0.5 : 0.5);
    }
    return size;
}

// The sum is formed in float because the noise is signed; converting back rounds and clamps to the
// image's own depth. Each channel gets its own draws, and a sigma of zero or less takes none from
// the generator.
void addNoise(cv::Mat& image, double sigma, Rng& rng) {
    if (sigma <= 0) return;
    cv::Mat noise(image.size(), CV_32FC(image.channels()));
    std::normal_distribution<float> draw(0.0f, float(sigma));
    for (int r = 0; r < noise.rows; ++r) {
        float* p = noise.ptr<float>(r);
        for (int c = 0; c < noise.cols * noise.channels(); ++c) p[c] = draw(rng);
    }
    cv::Mat sum;
    image.convertTo(sum, CV_32F);
    sum += noise;
    sum.convertTo(image, image.depth());
}

cv::Mat jpegRoundTrip(const cv::Mat& image, int quality) {
    std::vector<uint8_t> bytes;
    cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    return cv::imdecode(bytes, image.channels() == 1 ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
}

cv::Mat gray(const cv::Mat& bgr) {
    cv::Mat out;
    cv::cvtColor(bgr, out, cv::COLOR_BGR2GRAY);
    return out;
}

}  // namespace

cv::Mat heldOutField(const BenchFont& font, const std::string& text, Rng& rng) {
    const double size = heldOutSize(rng);
    const double tracking = uniform(rng, -0.02, 0.06) * size;
    // Margins scale with the em, so small and large text get the same relative room.
    const int marginX = int(uniform(rng, 0.15, 0.8) * size), marginY = int(uniform(rng, 0.1, 0.45) * size);
    const double ink = uniform(rng, 0, 70), paper = uniform(rng, 205, 255);
    cv::Mat image = gray(font.render(text, size, tracking, marginX, marginY, cv::Scalar::all(ink), cv::Scalar::all(paper)));
    const double angle = uniform(rng, -1.5, 1.5);
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(image.cols / 2.0f, image.rows / 2.0f), angle, 1.0);
    // Replicating the border fills the corners the turn uncovers with the neighbouring edge pixels
    // instead of black wedges.
    cv::warpAffine(image, image, turn, image.size(), cv::INTER_CUBIC, cv::BORDER_REPLICATE);
    const double resample = uniform(rng, 0.65, 1.0);
    // Shrinking and stretching back loses detail but keeps the dimensions: at 0.65, 600 columns
    // pass through 390 and return to 600.
    if (resample < 0.98) {
        const cv::Size full = image.size();
        cv::resize(image, image, cv::Size(), resample, resample, cv::INTER_AREA);
        cv::resize(image, image, full, 0, 0, cv::INTER_LINEAR);
    }
    addNoise(image, uniform(rng, 2, 12), rng);
    if (uniform(rng, 0, 1) < 0.5) image = jpegRoundTrip(image, int(uniform(rng, 60, 95)));
    return image;
}

cv::Mat photoField(const BenchFont& font, const std::string& text, Rng& rng, const PhotoStress& stress) {
    // The print: coloured ink on toned paper.
    const double size = uniform(rng, 30, 56);
    const double base = uniform(rng, 185, 235);
    const double green = base - uniform(rng, 0, 8), blue = base - uniform(rng, 5, 20);
    const cv::Scalar paper(blue, green, base);  // warm, BGR
    static const cv::Scalar kInks[] = {{110, 45, 25}, {70, 70, 70}, {40, 50, 70}, {90, 60, 60}};
    const cv::Scalar& inkBase = kInks[std::uniform_int_distribution<int>(0, 3)(rng)];
    const double inkShift = uniform(rng, -25, 25);
    // One shift for all three channels keeps their differences. The smallest ink component, 25,
    // reaches 0 at worst, and the largest, 135, stays below the darkest paper value, 165.
    const cv::Scalar ink(inkBase[0] + inkShift, inkBase[1] + inkShift, inkBase[2] + inkShift);
    const int marginX = int(uniform(rng, 0.5, 1.0) * size), marginY = int(uniform(rng, 0.35, 0.7) * size);
    cv::Mat print = font.render(text, size, 0, marginX, marginY, ink, paper);
    // Blending towards plain paper leaves the paper unchanged and lightens the ink: at contrast
    // 1/3, ink 60 on paper 210 becomes 160, so a difference of 150 shrinks to 50.
    if (stress.contrast < 1) {
        cv::Mat paperPlane(print.size(), print.type(), paper), faint;
        cv::addWeighted(print, stress.contrast, paperPlane, 1 - stress.contrast, 0, faint);
        print = faint;
    }
    // The camera's view: tilt and perspective (each edge up to 3 % shorter
    // than the opposite one).
    const float w = float(print.cols), h = float(print.rows);
    const double angle = uniform(rng, -2.5, 2.5) * CV_PI / 180;
    const double keystoneX = uniform(rng, -0.03, 0.03), keystoneY = uniform(rng, -0.03, 0.03);
    const cv::Point2f centre(w / 2, h / 2);
    const std::array<cv::Point2f, 4> from = {cv::Point2f(0, 0), {w, 0}, {w, h}, {0, h}};
    std::array<cv::Point2f, 4> to;
    // Corners are scaled about the centre before they are turned, so the keystone follows the
    // print's own axes. With keystoneX 0.03 and a height of 100, the left edge becomes 98.5 high
    // and the right edge 101.5.
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f d = from[i] - centre;
        // Left edge against right edge, top edge against bottom edge.
        const double sy = 1 + (d.x < 0 ? -1 : 1) * keystoneX / 2, sx = 1 + (d.y < 0 ? -1 : 1) * keystoneY / 2;
        const double x = d.x * sx, y = d.y * sy;
        to[i] = centre + cv::Point2f(float(x * std::cos(angle) - y * std::sin(angle)),
                                     float(x * std::sin(angle) + y * std::cos(angle)));
    }
    const cv::Mat homography = cv::getPerspectiveTransform(from.data(), to.data());
    cv::Mat photo;
    cv::warpPerspective(print, photo, homography, print.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    // Light falling off across the field in a random direction.
    const double falloff = uniform(rng, 0.15, 0.45), direction = uniform(rng, 0, 2 * CV_PI);
    const double dx = std::cos(direction), dy = std::sin(direction);
    // Smallest projection of the field's corners on the light's direction, and the width of the
    // projected range. They map any direction to 0..1: for dx = -1, dy = 0 and w = 600, lo is
    // -600, so column 0 gives 1 and gets the gain 1 - falloff.
    const double lo = std::min(0.0, dx * w) + std::min(0.0, dy * h), span = std::abs(dx * w) + std::abs(dy * h);
    cv::Mat light(photo.size(), CV_32FC3);
    for (int r = 0; r < light.rows; ++r) {
        cv::Vec3f* p = light.ptr<cv::Vec3f>(r);
        for (int c = 0; c < light.cols; ++c) {
            const float g = float(1 - falloff * ((dx * c + dy * r - lo) / span));
            p[c] = cv::Vec3f(g, g, g);
        }
    }
    photo.convertTo(photo, CV_32FC3);
    photo = photo.mul(light);
    photo.convertTo(photo, CV_8UC3);
    // Optics, the sensor's down-scaling and noise, the phone's JPEG.
    cv::GaussianBlur(photo, photo, cv::Size(0, 0), uniform(rng, 0.6, 1.6));
    const double scale = uniform(rng, 0.6, 1.0);
    // Unlike the held-out field, the photo stays at the reduced size. Noise comes after this step,
    // since area averaging would smooth it away.
    cv::resize(photo, photo, cv::Size(), scale, scale, cv::INTER_AREA);
    addNoise(photo, stress.noiseSigma > 0 ? stress.noiseSigma : uniform(rng, 2, 6), rng);
    photo = jpegRoundTrip(photo, int(uniform(rng, 55, 85)));
    // Grey comes last, so noise and JPEG act on the colour image.
    return gray(photo);
}

}  // namespace ocrbench
