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

#include "core/imaging/Quadrangle.h"
#include "tests/core/imaging/GeometryTestImages.h"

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

/// A light document of the given ratio with lines of text and, on a
/// landscape card, a photo box.
inline cv::Mat documentImage(double aspectRatio, unsigned seed) {
    const int width = 1000;
    const int height = int(std::lround(width / aspectRatio));
    const geometry_test::Page page = geometry_test::renderTextPage({width, height}, 1.1, 2, seed, 238, 40);
    cv::Mat doc;
    cv::cvtColor(page.gray, doc, cv::COLOR_GRAY2BGR);
    if (aspectRatio > 1.2 && aspectRatio < 2.0)
        cv::rectangle(doc, cv::Rect(60, height / 5, 220, height * 3 / 5), cv::Scalar(150, 160, 175), cv::FILLED);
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
    RenderedScene out;
    out.bgr = geometry_test::texturedBackground(s.frame, s.seed);
    const std::array<cv::Point2f, 4> at = sceneCorners(s);
    const auto pt = [](const cv::Point2f& p) { return cv::Point(int(std::lround(p.x)), int(std::lround(p.y))); };
    const Quadrangle where = Quadrangle::fromPoints(pt(at[0]), pt(at[1]), pt(at[2]), pt(at[3]));
    geometry_test::pasteWarped(documentImage(s.aspectRatio, s.seed), out.bgr, where);
    for (int i = 0; i < 4; ++i) out.corners[i] = cv::Point2f(where.points_[i].x, where.points_[i].y);
    return out;
}

/// A frame covered with overlapping boxes of random shades: edges in both
/// directions everywhere, the hardest input for the quadrangle search.
inline cv::Mat clutteredFrame(cv::Size size, int boxes, unsigned seed) {
    std::mt19937 rng(seed);
    cv::Mat out = geometry_test::texturedBackground(size, seed);
    std::uniform_int_distribution<int> x(-100, size.width), y(-100, size.height), side(16, 90), shade(0, 255);
    for (int i = 0; i < boxes; ++i) {
        const int v = shade(rng);
        const int h = side(rng), w = side(rng), top = y(rng), left = x(rng);
        cv::rectangle(out, cv::Rect(left, top, w, h), cv::Scalar(v, v, 255 - v), cv::FILLED);
    }
    return out;
}

}  // namespace qzx::scenes
