#pragma once
// Synthetic camera frames of documents for the detector's tests and
// benchmark: a card, cheque or page with printed text, placed on a textured
// background at a given scale, in-plane rotation and out-of-plane tilt.

#include <array>
#include <cmath>
#include <random>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace qzx::scenes {

struct Scene {
    double aspectRatio = 1.5858;   ///< width over height of the document
    cv::Size frame{1280, 720};
    double scale = 0.8;            ///< of the largest rectangle of the ratio fitting the frame
    double rotationDegrees = 0.0;  ///< in the image plane
    double tiltDegrees = 0.0;      ///< about the vertical axis
    cv::Point2d shift{0.0, 0.0};   ///< of the centre, in pixels
    unsigned seed = 1;
};

struct RenderedScene {
    cv::Mat bgr;
    /// upper-left, upper-right, lower-left, lower-right in frame pixels.
    std::array<cv::Point2f, 4> corners;
};

/// Smooth blotches and fine grain, darker than any document.
inline cv::Mat texturedBackground(cv::Size size, std::mt19937& rng) {
    cv::Mat coarse(size.height / 16 + 2, size.width / 16 + 2, CV_8UC3);
    cv::theRNG().state = rng();
    cv::randu(coarse, cv::Scalar(40, 50, 60), cv::Scalar(120, 110, 130));
    cv::Mat out;
    cv::resize(coarse, out, size, 0, 0, cv::INTER_CUBIC);
    cv::Mat sum, grainSigned(size, CV_16SC3);
    out.convertTo(sum, CV_16SC3);
    cv::randn(grainSigned, cv::Scalar::all(0), cv::Scalar::all(10));
    sum += grainSigned;
    sum.convertTo(out, CV_8UC3);
    return out;
}

/// A light document of the given ratio with lines of filler text, a photo
/// box and a printed rule.
inline cv::Mat documentImage(double aspectRatio, std::mt19937& rng) {
    const int width = 1000;
    const int height = int(std::lround(width / aspectRatio));
    cv::Mat doc(height, width, CV_8UC3, cv::Scalar(232, 236, 240));
    std::uniform_int_distribution<int> letter('A', 'Z');
    const int lineStep = 60;
    for (int y = 90; y < height - 40; y += lineStep) {
        std::string text;
        for (int i = 0; i < 22; ++i) text += (i % 6 == 5) ? ' ' : char(letter(rng));
        cv::putText(doc, text, cv::Point(aspectRatio > 1.2 ? 330 : 60, y), cv::FONT_HERSHEY_SIMPLEX, 1.1,
                    cv::Scalar(50, 40, 40), 2, cv::LINE_AA);
    }
    if (aspectRatio > 1.2)
        cv::rectangle(doc, cv::Rect(50, 70, 240, std::min(300, height - 120)), cv::Scalar(150, 160, 175), cv::FILLED);
    cv::line(doc, cv::Point(40, height - 30), cv::Point(width - 40, height - 30), cv::Scalar(120, 90, 60), 2);
    return doc;
}

/// Where the corners of a w x h document centred at the frame centre land.
inline std::array<cv::Point2f, 4> sceneCorners(const Scene& s) {
    const double fw = s.frame.width, fh = s.frame.height, r = s.aspectRatio;
    double rw = fw, rh = fh;
    if (fw / r > fh) rw = r * fh; else rh = fw / r;
    const double w = s.scale * rw, h = s.scale * rh;
    const double focal = 1.2 * fw;
    const double t = s.tiltDegrees * CV_PI / 180.0, a = s.rotationDegrees * CV_PI / 180.0;
    const cv::Point2d centre(fw / 2 + s.shift.x, fh / 2 + s.shift.y);
    std::array<cv::Point2f, 4> out;
    const double xs[4] = {-w / 2, w / 2, -w / 2, w / 2}, ys[4] = {-h / 2, -h / 2, h / 2, h / 2};
    for (int i = 0; i < 4; ++i) {
        const double X = xs[i] * std::cos(t), Z = xs[i] * std::sin(t);
        const double px = X * focal / (focal + Z), py = ys[i] * focal / (focal + Z);
        out[i] = cv::Point2f(float(centre.x + px * std::cos(a) - py * std::sin(a)),
                             float(centre.y + px * std::sin(a) + py * std::cos(a)));
    }
    return out;
}

inline RenderedScene render(const Scene& s) {
    std::mt19937 rng(s.seed);
    RenderedScene out;
    out.bgr = texturedBackground(s.frame, rng);
    out.corners = sceneCorners(s);
    const cv::Mat doc = documentImage(s.aspectRatio, rng);
    const cv::Point2f src[4] = {{0, 0}, {float(doc.cols), 0}, {0, float(doc.rows)}, {float(doc.cols), float(doc.rows)}};
    const cv::Mat m = cv::getPerspectiveTransform(src, out.corners.data());
    cv::Mat warped, mask;
    cv::warpPerspective(doc, warped, m, s.frame, cv::INTER_LINEAR);
    cv::warpPerspective(cv::Mat(doc.size(), CV_8UC1, cv::Scalar(255)), mask, m, s.frame, cv::INTER_LINEAR);
    warped.copyTo(out.bgr, mask > 127);
    return out;
}

/// A frame crossed by many short strokes in every direction.
inline cv::Mat clutteredFrame(cv::Size size, int strokes, unsigned seed) {
    std::mt19937 rng(seed);
    cv::Mat out = texturedBackground(size, rng);
    std::uniform_real_distribution<float> x(0, float(size.width)), y(0, float(size.height)), len(20, 200),
        angle(0, float(CV_PI));
    std::uniform_int_distribution<int> shade(0, 1);
    for (int i = 0; i < strokes; ++i) {
        const cv::Point2f p(x(rng), y(rng));
        const float l = len(rng), a = angle(rng);
        const cv::Point2f q(p.x + l * std::cos(a), p.y + l * std::sin(a));
        cv::line(out, p, q, shade(rng) ? cv::Scalar(250, 250, 250) : cv::Scalar(0, 0, 0), 3);
    }
    return out;
}

}  // namespace qzx::scenes
