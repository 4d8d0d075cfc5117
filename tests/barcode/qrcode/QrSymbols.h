#pragma once
// Test helper: QR Code symbols encoded with libzint, drawn into gray images
// and distorted with OpenCV the way a camera would.

#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "tests/barcode/ZintSymbols.h"

namespace qrsymbols {

struct QrInput {
    std::string data;
    int version = 0;  // 0: the smallest that fits
    int level = 2;    // 1 L, 2 M, 3 Q, 4 H
    int inputMode = DATA_MODE;
    int eci = 0;
};

/// The module matrix zint makes for `input`; empty when zint refuses it.
inline symbols::Modules encode(const QrInput& input) {
    symbols::Modules m = symbols::encodeWith(BARCODE_QRCODE, input.data, [&](zint_symbol* s) {
        s->option_1 = input.level;
        s->option_2 = input.version;
        s->input_mode = input.inputMode;
        s->eci = input.eci;
    });
    if (input.version != 0 && m.width != 4 * input.version + 17) return {};
    return m;
}

/// Byte payload of `n` characters drawn from `alphabet` with a fixed seed.
inline std::string payload(
    size_t n, unsigned seed,
    const std::string& alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") {
    std::mt19937 rng(seed);
    std::string s(n, ' ');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
}

/// The longest prefix of `text` (halving from its full length) that fits
/// the version and level; the module matrix goes to `out`.
inline std::string fitPayload(const std::string& text, int version, int level, symbols::Modules& out) {
    for (size_t n = text.size(); n > 0; n = n * 3 / 4) {
        QrInput input{text.substr(0, n), version, level};
        out = encode(input);
        if (out.width > 0) return input.data;
    }
    return {};
}

/// Module-grid picture: the matrix at `modulePx` pixels per module with a
/// 4-module quiet zone.
inline cv::Mat render(const symbols::Modules& m, int modulePx, int quiet = 4) {
    return symbols::render(m, modulePx, quiet);
}

/// Corners of the symbol itself (without quiet zone) in a picture made by
/// render(m, modulePx, quiet): upper-left, upper-right, lower-right,
/// lower-left.
inline std::vector<cv::Point2f> symbolCorners(const symbols::Modules& m, int modulePx, int quiet = 4) {
    const float a = static_cast<float>(quiet * modulePx);
    const float b = static_cast<float>((quiet + m.width) * modulePx);
    return {{a, a}, {b, a}, {b, b}, {a, b}};
}

/// The centre of module (x, y) of the picture.
inline cv::Point2f moduleCentre(int x, int y, int modulePx, int quiet = 4) {
    return {(static_cast<float>(x + quiet) + 0.5f) * static_cast<float>(modulePx),
            (static_cast<float>(y + quiet) + 0.5f) * static_cast<float>(modulePx)};
}

/// Places `image` into a larger light canvas as a camera would see it: the
/// picture is turned by `degrees` in its plane, then the plane is tilted by
/// `tiltDegrees` about its vertical axis and seen through a pinhole camera
/// from three picture widths away. `transform` receives the map from
/// picture to result.
inline cv::Mat warp(const cv::Mat& image, double degrees, double tiltDegrees, cv::Mat* transform = nullptr) {
    const double w = image.cols, h = image.rows;
    const double canvas = std::ceil(std::hypot(w, h) * 1.3) + 16;
    const double distance = 3.0 * w;
    const double a = degrees * CV_PI / 180.0, t = tiltDegrees * CV_PI / 180.0;
    std::vector<cv::Point2f> src{{0, 0}, {float(w), 0}, {float(w), float(h)}, {0, float(h)}};
    std::vector<cv::Point2f> dst;
    for (const cv::Point2f& p : src) {
        // In-plane rotation about the picture centre.
        const double x = p.x - w / 2, y = p.y - h / 2;
        const double rx = x * std::cos(a) + y * std::sin(a), ry = -x * std::sin(a) + y * std::cos(a);
        // Tilt about the vertical axis, then the pinhole projection.
        const double X = rx * std::cos(t), Z = distance + rx * std::sin(t);
        dst.emplace_back(static_cast<float>(canvas / 2 + distance * X / Z),
                         static_cast<float>(canvas / 2 + distance * ry / Z));
    }
    const cv::Mat m = cv::getPerspectiveTransform(src, dst);
    cv::Mat out;
    cv::warpPerspective(image, out, m, cv::Size(int(canvas), int(canvas)), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar(255));
    if (transform) *transform = m;
    return out;
}

/// Adds Gaussian noise of standard deviation `sigma` (fixed seed).
inline cv::Mat addNoise(const cv::Mat& image, double sigma, unsigned seed) {
    cv::Mat noise(image.size(), CV_16SC1);
    cv::theRNG().state = seed;
    cv::randn(noise, 0, sigma);
    cv::Mat out;
    cv::Mat wide;
    image.convertTo(wide, CV_16SC1);
    wide += noise;
    wide.convertTo(out, CV_8UC1);
    return out;
}

/// Round trip through JPEG at `quality`.
inline cv::Mat jpeg(const cv::Mat& image, int quality) {
    std::vector<uchar> bytes;
    cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
}

}  // namespace qrsymbols
