/*
 * Converts 8-bit images between straight and premultiplied alpha, flattens them onto a colour, and
 * reads and writes image files. Unsupported input yields an empty matrix or false rather than an
 * exception, so callers test the result. The pixel loops fetch each row's pointer anew because
 * rows may be padded.
 */
#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace plat {

namespace {

// Clamping first keeps the cast from wrapping; 0.5 gives 127.5, rounded to 128.
uint8_t channel8(double fraction) { return uint8_t(std::lround(std::clamp(fraction, 0.0, 1.0) * 255)); }

/// Gray, BGR or BGRA 8-bit as BGRA (a view of BGRA input, a new matrix otherwise).
cv::Mat asBgra(const cv::Mat& image) {
    if (image.empty() || image.depth() != CV_8U) return {};
    cv::Mat out;
    switch (image.channels()) {
        case 1: cv::cvtColor(image, out, cv::COLOR_GRAY2BGRA); return out;
        case 3: cv::cvtColor(image, out, cv::COLOR_BGR2BGRA); return out;
        case 4: return image;
        default: return {};
    }
}

}  // namespace

cv::Mat Bitmap::makeCanvas(int width, int height, const Color& fill) {
    if (width <= 0 || height <= 0) return {};
    const double a = std::clamp(fill.alpha, 0.0, 1.0);
    // Multiplying before the conversion to bytes rounds once: red 1 at alpha 0.5 stores 128 in
    // both red and alpha.
    const cv::Scalar premultiplied(channel8(fill.blue * a), channel8(fill.green * a), channel8(fill.red * a),
                                   channel8(a));
    return cv::Mat(height, width, CV_8UC4, premultiplied);
}

cv::Mat Bitmap::premultipliedFromStraight(const cv::Mat& straight) {
    cv::Mat bgra = asBgra(straight);
    if (bgra.empty()) return {};
    cv::Mat out(bgra.size(), CV_8UC4);
    for (int y = 0; y < bgra.rows; ++y) {
        const uint8_t* s = bgra.ptr<uint8_t>(y);
        uint8_t* d = out.ptr<uint8_t>(y);
        for (int x = 0; x < bgra.cols; ++x, s += 4, d += 4) {
            const unsigned a = s[3];
            // Adding 127 turns the truncating division into rounding: 201 at alpha 128 gives 25855
            // / 255 = 101, where plain truncation gives 100.
            for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * a + 127) / 255);
            d[3] = uint8_t(a);
        }
    }
    return out;
}

cv::Mat Bitmap::straightFromPremultiplied(const cv::Mat& premultiplied) {
    if (premultiplied.empty() || premultiplied.type() != CV_8UC4) return {};
    cv::Mat out(premultiplied.size(), CV_8UC4);
    for (int y = 0; y < premultiplied.rows; ++y) {
        const uint8_t* s = premultiplied.ptr<uint8_t>(y);
        uint8_t* d = out.ptr<uint8_t>(y);
        for (int x = 0; x < premultiplied.cols; ++x, s += 4, d += 4) {
            const unsigned a = s[3];
            if (a == 0) {
                d[0] = d[1] = d[2] = d[3] = 0;
                continue;
            }
            // The cap matters when a colour exceeds its alpha, which valid premultiplied data does
            // not have: 200 at alpha 100 would give 510.
            for (int c = 0; c < 3; ++c) d[c] = uint8_t(std::min(255u, (s[c] * 255 + a / 2) / a));
            d[3] = uint8_t(a);
        }
    }
    return out;
}

cv::Mat Bitmap::flattened(const cv::Mat& straight, const Color& background) {
    if (straight.empty() || straight.depth() != CV_8U) return {};
    // Shares the caller's pixels instead of copying them, so writing to the result changes the
    // input.
    if (straight.channels() == 3) return straight;
    if (straight.channels() == 1) {
        cv::Mat out;
        cv::cvtColor(straight, out, cv::COLOR_GRAY2BGR);
        return out;
    }
    if (straight.channels() != 4) return {};
    const unsigned bg[3] = {channel8(background.blue), channel8(background.green), channel8(background.red)};
    cv::Mat out(straight.size(), CV_8UC3);
    for (int y = 0; y < straight.rows; ++y) {
        const uint8_t* s = straight.ptr<uint8_t>(y);
        uint8_t* d = out.ptr<uint8_t>(y);
        for (int x = 0; x < straight.cols; ++x, s += 4, d += 3) {
            const unsigned a = s[3];
            // The two weights sum to 255, so the result stays in a byte: black at alpha 128 over
            // white gives 32512 / 255 = 127.
            for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * a + bg[c] * (255 - a) + 127) / 255);
        }
    }
    return out;
}

bool Bitmap::writePng(const std::string& path, const cv::Mat& straight) {
    if (straight.empty() || straight.depth() != CV_8U) return false;
    const int channels = straight.channels();
    if (channels != 1 && channels != 3 && channels != 4) return false;
    try {
        // The format follows the extension of `path`; an extension without an encoder makes OpenCV
        // throw, which becomes false.
        return cv::imwrite(path, straight, std::vector<int>{cv::IMWRITE_PNG_COMPRESSION, 3});
    } catch (const cv::Exception&) {
        return false;
    }
}

cv::Mat Bitmap::readPng(const std::string& path) {
    cv::Mat image;
    try {
        image = cv::imread(path, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        return {};
    }
    if (image.empty()) return {};
    // 257 is 65535 / 255, so full 16-bit white lands exactly on 255.
    if (image.depth() == CV_16U) image.convertTo(image, CV_8U, 1.0 / 257);
    if (image.depth() != CV_8U) return {};
    return asBgra(image);
}

}  // namespace plat
