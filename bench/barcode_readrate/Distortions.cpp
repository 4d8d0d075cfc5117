// The distortions every symbol is read under. Each starts from the symbol
// rendered at the sampled module width (with its quiet zone) and returns an
// 8-bit gray image.
#include "ReadRate.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace readrate {

namespace {

double uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }


// Warps the image onto a four-cornered shape inside a frame of unchanged size. The far side loses
// 5 to 15 % of the height at its top and again at its bottom: with h = 200 and a draw of 0.2,
// shrink is 20 and that side is 160 high before jitter.
cv::Mat perspective(const cv::Mat& img, Rng& rng) {
    const float w = static_cast<float>(img.cols);
    const float h = static_cast<float>(img.rows);
    // Turned about the vertical axis: one side shorter than the other, with
    // some jitter on every corner.
    const float shrink = static_cast<float>(uniform(rng, 0.1, 0.3)) * h / 2;
    const bool leftFar = uniform(rng, 0, 1) < 0.5;
    auto jitter = [&] { return static_cast<float>(uniform(rng, -0.04, 0.04)) * std::min(w, h); };
    const cv::Point2f src[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    // Braced lists are evaluated from left to right, so the eight jitter draws come in a fixed
    // order and the same generator state gives the same warp.
    const cv::Point2f dst[4] = {{jitter(), (leftFar ? shrink : 0) + jitter()},
                                {w + jitter(), (leftFar ? 0 : shrink) + jitter()},
                                {w + jitter(), h - (leftFar ? 0 : shrink) + jitter()},
                                {jitter(), h - (leftFar ? shrink : 0) + jitter()}};
    cv::Mat out;
    // Corners pushed outside the frame are cut off; the margin from pad() is wider than the
    // jitter, so the symbol itself stays inside. Uncovered areas are filled with white, like that
    // margin.
    cv::warpPerspective(img, out, cv::getPerspectiveTransform(src, dst), img.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(255));
    return out;
}

// Encodes and decodes in memory, so the result has the input's size plus the compression
// artefacts. It takes nothing from the generator; callers draw the quality.
cv::Mat jpeg(const cv::Mat& img, int quality) {
    std::vector<uint8_t> bytes;
    cv::imencode(".jpg", img, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
}

// The symbol turned by 30 to 45 degrees (and by a random quarter turn),
// printed with a third of the ink straight onto a cluttered 1280 x 720
// surface: a dark module darkens the surface under it by a third.
cv::Mat faintlyPrintedInClutter(const cv::Mat& symbol, Rng& rng) {
    cv::Mat frame = clutter({1280, 720}, rng);
    // The floor gives 0, 1, 2 or 3 quarter turns. Adding or taking away 30 to 45 degrees keeps the
    // symbol at least 30 degrees off both axes: 90 - 40 = 50 is 40 from the nearest one.
    const double quarter = 90.0 * std::floor(uniform(rng, 0, 4));
    const double sign = uniform(rng, 0, 1) < 0.5 ? -1.0 : 1.0;
    cv::Mat sym = rotate(symbol, quarter + sign * uniform(rng, 30, 45));
    // Shrinks but never enlarges, and leaves at least 80 columns and 40 rows free, so the ranges
    // for x0 and y0 below stay positive. A symbol 1500 wide gets 1200 / 1500 = 0.8.
    const double fit = std::min({1.0, (frame.cols - 80.0) / sym.cols, (frame.rows - 40.0) / sym.rows});
    if (fit < 1.0) cv::resize(sym, sym, cv::Size(), fit, fit, cv::INTER_AREA);
    const int x0 = static_cast<int>(uniform(rng, 0, frame.cols - sym.cols));
    const int y0 = static_cast<int>(uniform(rng, 0, frame.rows - sym.rows));
    for (int y = 0; y < sym.rows; ++y) {
        uint8_t* row = frame.ptr<uint8_t>(y0 + y) + x0;
        const uint8_t* ink = sym.ptr<uint8_t>(y);
        for (int x = 0; x < sym.cols; ++x) {
            // Ink 0 multiplies the surface by 2/3, so 180 becomes 120. Ink 255 multiplies it by 1,
            // so the quiet zone and the white corners added by the rotation leave the clutter
            // visible, unlike the label in symbolInClutter.
            row[x] = cv::saturate_cast<uint8_t>(row[x] * (1.0 - (255 - ink[x]) / (3.0 * 255.0)));
        }
    }
    return noisy(frame, 2.0, rng);
}

}  // namespace

// The margin follows the longer side and is the same on all four sides. For 200 x 100 it is 200 /
// 5 + 8 = 48, so the padded symbol starts at (48, 48).
int padMargin(const cv::Mat& img) { return std::max(img.cols, img.rows) / 5 + 8; }

cv::Mat pad(const cv::Mat& img) {
    const int m = padMargin(img);
    cv::Mat out;
    cv::copyMakeBorder(img, out, m, m, m, m, cv::BORDER_CONSTANT, cv::Scalar(255));
    return out;
}

// Adds Gaussian noise to a single-channel image and returns a new one. The sum is formed in
// floating point so that negative noise survives; the conversion back rounds and clamps, so 250 +
// 10 ends as 255.
cv::Mat noisy(const cv::Mat& img, double sigma, Rng& rng) {
    cv::Mat noise(img.size(), CV_32F);
    // Seeds OpenCV's own generator from one draw of rng. Without this the noise would depend on
    // whatever used that generator before, and a sample could not be repeated.
    cv::theRNG().state = rng();
    cv::randn(noise, 0.0, sigma);
    cv::Mat f;
    img.convertTo(f, CV_32F);
    f += noise;
    cv::Mat out;
    f.convertTo(out, CV_8U);
    return out;
}

// Turns the image about its centre and enlarges the canvas so that no corner is cut off; the added
// corners are white.
cv::Mat rotate(const cv::Mat& img, double degrees) {
    const cv::Point2f centre(img.cols / 2.0f, img.rows / 2.0f);
    cv::Mat m = cv::getRotationMatrix2D(centre, degrees, 1.0);
    // The box is the same for a turn in either direction, so the sign convention of RotatedRect
    // does not have to match that of the rotation matrix.
    const cv::Rect2f box = cv::RotatedRect(centre, img.size(), static_cast<float>(degrees)).boundingRect2f();
    // Moves the old centre to the centre of the box. Turning 200 x 100 by 90 degrees gives a 100 x
    // 200 box, so x shifts by 50 - 100 = -50 and y by 100 - 50 = 50.
    m.at<double>(0, 2) += box.width / 2.0 - centre.x;
    m.at<double>(1, 2) += box.height / 2.0 - centre.y;
    cv::Mat out;
    const cv::Size size(static_cast<int>(std::ceil(box.width)), static_cast<int>(std::ceil(box.height)));
    cv::warpAffine(img, out, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    return out;
}

// Builds a background from a diagonal brightness ramp, then text, then lines, with noise last so
// that it covers them all. The order of the draws is part of the result: moving one changes every
// later value.
cv::Mat clutter(cv::Size size, Rng& rng) {
    cv::Mat frame(size, CV_8UC1);
    const double base = uniform(rng, 150, 220);
    const double slope = uniform(rng, -40, 40);
    for (int y = 0; y < frame.rows; ++y) {
        for (int x = 0; x < frame.cols; ++x) {
            // The full slope is reached at x + y = 2000, close to the far corner of 1280 x 720. On
            // 1920 x 1080 the ramp runs to about 1.5 times the slope, so 220 + 60 needs the clamp.
            frame.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(base + slope * (x + y) / 2000.0);
        }
    }
    // Word and line counts grow with the area (12 and 6 on 1280 x 720).
    const double area = size.area() / (1280.0 * 720.0);
    const char* words[] = {"INVOICE", "Total 42.10", "Batch 7731", "www.example.org", "Lot A-19", "Qty 12"};
    // The product is cut to a whole number: 1920 x 1080 has 2.25 times the area and gets 27 words
    // and, in the loop below, 13 lines.
    for (int i = 0; i < static_cast<int>(12 * area); ++i) {
        // One draw a statement, in the order the frozen frames were made with:
        // the order of a call's arguments is the compiler's.
        const int atY = static_cast<int>(uniform(rng, 20, size.height - 10));
        const cv::Point at(static_cast<int>(uniform(rng, 0, size.width - 80)), atY);
        // The cast drops the fraction, so the thickness is 1 or 2 here and 1 to 3 for the lines
        // below.
        const int thickness = static_cast<int>(uniform(rng, 1, 3));
        const double shade = uniform(rng, 20, 90), scale = uniform(rng, 0.5, 1.5);
        cv::putText(frame, words[i % 6], at, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(shade), thickness);
    }
    for (int i = 0; i < static_cast<int>(6 * area); ++i) {
        const int thickness = static_cast<int>(uniform(rng, 1, 4));
        const double shade = uniform(rng, 30, 120);
        // The braces fix x before y, which parentheses would not. The end point is drawn before
        // the start point, and swapping the two statements would change the picture.
        const cv::Point to{static_cast<int>(uniform(rng, 0, size.width)), static_cast<int>(uniform(rng, 0, size.height))};
        const cv::Point from{static_cast<int>(uniform(rng, 0, size.width)), static_cast<int>(uniform(rng, 0, size.height))};
        cv::line(frame, from, to, cv::Scalar(shade), thickness);
    }
    return noisy(frame, 3.0, rng);
}

// Pastes a slightly turned symbol at a random place in fresh clutter. The noise is already in the
// frame by then, so the pasted pixels carry none; a caller that wants noise on the symbol has to
// add it afterwards.
cv::Mat symbolInClutter(const cv::Mat& symbol, cv::Size size, Rng& rng) {
    cv::Mat frame = clutter(size, rng);
    cv::Mat sym = rotate(symbol, uniform(rng, -5, 5));
    // A symbol too large for the frame is scaled down, which also narrows its modules below the
    // requested width: 1000 rows in a 720-row frame give 680 / 1000 = 0.68.
    const double fit = std::min({1.0, (size.width - 80.0) / sym.cols, (size.height - 40.0) / sym.rows});
    if (fit < 1.0) cv::resize(sym, sym, cv::Size(), fit, fit, cv::INTER_AREA);
    const int x = static_cast<int>(uniform(rng, 0, frame.cols - sym.cols));
    const int y = static_cast<int>(uniform(rng, 0, frame.rows - sym.rows));
    // The symbol sits on a white label (its quiet zone and the corners the
    // rotation adds).
    sym.copyTo(frame(cv::Rect(x, y, sym.cols, sym.rows)));
    return frame;
}

// The list is built on the first call and shared afterwards. Each row has a name and a function
// that renders at ppm pixels per module and takes its random values from rng; the row without a
// symbol also sets a flag.
const std::vector<Distortion>& distortions() {
    static const std::vector<Distortion> list = {
        {"clean", [](const RenderFn& render, double ppm, Rng&) { return pad(render(ppm)); }},
        {"rotate 0-45",
         [](const RenderFn& render, double ppm, Rng& rng) { return rotate(pad(render(ppm)), uniform(rng, 0, 45)); }},
        {"perspective",
         [](const RenderFn& render, double ppm, Rng& rng) { return perspective(pad(render(ppm)), rng); }},
        {"blur",
         [](const RenderFn& render, double ppm, Rng& rng) {
             cv::Mat out;
             // The blur is measured in modules, so it is equally hard at every size: at 4 pixels
             // per module sigma is 1.2 to 2.4 pixels. The empty size lets OpenCV derive the kernel
             // from sigma.
             const double sigma = uniform(rng, 0.3, 0.6) * ppm;
             cv::GaussianBlur(pad(render(ppm)), out, cv::Size(), sigma);
             return out;
         }},
        {"noise",
         [](const RenderFn& render, double ppm, Rng& rng) {
             // The strength is drawn before noisy runs and takes its seed, so the order of draws
             // is fixed.
             return noisy(pad(render(ppm)), uniform(rng, 8, 20), rng);
         }},
        {"tilt 0-20 blur",
         [](const RenderFn& render, double ppm, Rng& rng) {
             cv::Mat out = rotate(pad(render(ppm)), uniform(rng, -20, 20));
             cv::GaussianBlur(out, out, cv::Size(), uniform(rng, 0.3, 0.5) * ppm);
             return out;
         }},
        {"uneven light",
         [](const RenderFn& render, double ppm, Rng& rng) {
             // Light falling off across the image by up to 60 %, a dimmer
             // blob, and sensor noise.
             cv::Mat img = rotate(pad(render(ppm)), uniform(rng, -8, 8));
             cv::Mat f;
             img.convertTo(f, CV_32F);
             const double fall = uniform(rng, 0.3, 0.6);
             const double angle = uniform(rng, 0, 2 * CV_PI);
             // Drawn in its own statement, ahead of the x coordinate, because the order of two
             // draws within one call's arguments is not fixed.
             const float blobY = static_cast<float>(uniform(rng, 0, img.rows));
             const cv::Point2f blob(static_cast<float>(uniform(rng, 0, img.cols)), blobY);
             const double radius = uniform(rng, 0.2, 0.5) * std::max(img.cols, img.rows);
             const double diagonal = std::hypot(img.cols, img.rows);
             for (int y = 0; y < f.rows; ++y) {
                 float* row = f.ptr<float>(y);
                 for (int x = 0; x < f.cols; ++x) {
                     // Projects the pixel's distance from the centre onto the direction of the
                     // falloff. Dividing by the diagonal and adding 0.5 keeps t within 0 to 1 at
                     // any angle.
                     const double t = ((x - img.cols / 2.0) * std::cos(angle) + (y - img.rows / 2.0) * std::sin(angle)) /
                                      diagonal + 0.5;
                     const double d = std::hypot(x - blob.x, y - blob.y) / radius;
                     // The two losses multiply. With fall = 0.6, t = 1 and the blob's centre at
                     // the pixel, the gain is 0.4 * 0.7 = 0.28.
                     const double gain = (1.0 - fall * t) * (1.0 - 0.3 * std::exp(-d * d));
                     // The constant lifts black to 15. At a gain of 0.28 white becomes about 86,
                     // while at full light it reaches 270 and is clamped by the conversion below.
                     row[x] = static_cast<float>(row[x] * gain + 15.0);
                 }
             }
             f.convertTo(img, CV_8U);
             return noisy(img, uniform(rng, 3, 8), rng);
         }},
        {"jpeg 20-60",
         [](const RenderFn& render, double ppm, Rng& rng) {
             // The upper bound is 61 because the cast drops the fraction, which makes 60 the
             // highest quality.
             return jpeg(pad(render(ppm)), static_cast<int>(uniform(rng, 20, 61)));
         }},
        {"low contrast",
         [](const RenderFn& render, double ppm, Rng& rng) {
             cv::Mat out;
             const double range = uniform(rng, 35, 70);
             // Maps black to the drawn base and white to base + range, so a range of 50 on a base
             // of 100 gives 100 and 150. The highest possible value is 200, so nothing is clamped.
             pad(render(ppm)).convertTo(out, CV_8U, range / 255.0, uniform(rng, 70, 130));
             return out;
         }},
        {"scale down",
         [](const RenderFn& render, double ppm, Rng& rng) {
             // Drawn larger, then shrunk without anti-aliasing to the sampled width.
             const double factor = uniform(rng, 0.5, 0.8);
             cv::Mat out;
             // Rendering at ppm / factor cancels the shrink: 4 pixels per module at factor 0.5 are
             // drawn as 8 and end as 4.
             cv::resize(pad(render(ppm / factor)), out, cv::Size(), factor, factor, cv::INTER_LINEAR);
             return out;
         }},
        {"inverted",
         [](const RenderFn& render, double ppm, Rng&) {
             cv::Mat out = pad(render(ppm));
             // Inverting after the padding turns the quiet zone and margin black too, so the
             // symbol is light on a fully dark ground.
             cv::bitwise_not(out, out);
             return out;
         }},
        {"mirrored",
         [](const RenderFn& render, double ppm, Rng&) {
             cv::Mat out;
             cv::flip(pad(render(ppm)), out, 1);
             return out;
         }},
        {"1280x720 frame", [](const RenderFn& render, double ppm, Rng& rng) { return symbolInClutter(render(ppm), {1280, 720}, rng); }},
        {"no symbol", [](const RenderFn&, double, Rng& rng) { return clutter({1280, 720}, rng); }, true},
        // Later rows: added at the end so that the rows above keep their
        // samples (each row's images are drawn from its position).
        {"rotate 0-360",
         [](const RenderFn& render, double ppm, Rng& rng) { return rotate(pad(render(ppm)), uniform(rng, 0, 360)); }},
        {"rot blur jpeg",
         [](const RenderFn& render, double ppm, Rng& rng) {
             // Any angle, then a soft lens and a camera's compression.
             cv::Mat out = rotate(pad(render(ppm)), uniform(rng, 0, 360));
             cv::GaussianBlur(out, out, cv::Size(), uniform(rng, 0.25, 0.4) * ppm);
             return jpeg(out, static_cast<int>(uniform(rng, 40, 71)));
         }},
        {"half shadow",
         [](const RenderFn& render, double ppm, Rng& rng) {
             // A shadow with a soft edge across the symbol at any angle: the
             // far side keeps 30 to 55 % of the light.
             cv::Mat img = pad(render(ppm));
             cv::Mat f;
             img.convertTo(f, CV_32F);
             const double keep = uniform(rng, 0.3, 0.55);
             const double angle = uniform(rng, 0, 2 * CV_PI);
             // Keeps the shadow's edge within a quarter of the shorter side from the centre, so
             // that it crosses the symbol and does not miss it.
             const double offset = uniform(rng, -0.25, 0.25) * std::min(img.cols, img.rows);
             const double softness = uniform(rng, 2, 12) * ppm;
             for (int y = 0; y < f.rows; ++y) {
                 float* row = f.ptr<float>(y);
                 for (int x = 0; x < f.cols; ++x) {
                     const double d = (x - img.cols / 2.0) * std::cos(angle) + (y - img.rows / 2.0) * std::sin(angle);
                     // A smooth step: 1 deep in the shadow, 0.5 on its edge and 0 in full light.
                     // The width of the change is set in modules through softness.
                     const double shade = 1.0 / (1.0 + std::exp((d - offset) / softness));
                     // With keep = 0.4, white falls to 255 * 0.4 + 12 = 114 in the shadow and is
                     // about 190 on its edge, while black is 12 everywhere. A single threshold
                     // such as 128 would turn the shaded white dark.
                     row[x] = static_cast<float>(row[x] * (1.0 - (1.0 - keep) * shade) + 12.0);
                 }
             }
             f.convertTo(img, CV_8U);
             return noisy(img, uniform(rng, 2, 5), rng);
         }},
        {"small in 1080p",
         [](const RenderFn& render, double ppm, Rng& rng) {
             // Turned, shrunk to 60 %, blurred, in a noisy 1920 x 1080 frame,
             // JPEG-compressed.
             cv::Mat sym = rotate(render(ppm), uniform(rng, 0, 360));
             // A module of 4 pixels is 2.4 wide after this, and symbolInClutter then turns the
             // symbol by up to 5 degrees more.
             cv::resize(sym, sym, cv::Size(), 0.6, 0.6, cv::INTER_AREA);
             cv::Mat frame = symbolInClutter(sym, {1920, 1080}, rng);
             cv::GaussianBlur(frame, frame, cv::Size(), 0.6);
             // Drawn ahead of the call below, whose arguments also draw from rng and could
             // otherwise be evaluated in either order.
             const int quality = static_cast<int>(uniform(rng, 50, 81));
             // Noise comes after the blur so that it stays sharp, and compression comes last so
             // that it acts on the noise as well.
             return jpeg(noisy(frame, uniform(rng, 4, 8), rng), quality);
         }},
        {"faint turned",
         [](const RenderFn& render, double ppm, Rng& rng) { return faintlyPrintedInClutter(render(ppm), rng); }},
        {"faint turn blur",
         [](const RenderFn& render, double ppm, Rng& rng) {
             // The same, through a soft lens (sigma 1 to 1.5) and JPEG at 60.
             cv::Mat frame = faintlyPrintedInClutter(render(ppm), rng);
             // This sigma is in pixels, not modules, so narrow modules suffer more. It also
             // softens the noise that the frame already carries.
             cv::GaussianBlur(frame, frame, cv::Size(), uniform(rng, 1.0, 1.5));
             return jpeg(frame, 60);
         }},
    };
    return list;
}

}  // namespace readrate
