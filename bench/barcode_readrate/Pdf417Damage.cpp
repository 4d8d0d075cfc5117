// The "PDF417 damage" table: twelve symbols (20 to 500 characters, 1 to 16
// data columns) at error-correction levels 2, 5 and 8, each under damage of
// the kind a card or a ticket gets: a white glare (the reflection of a
// laminated card), a dark blot, sensor noise, a torn corner, ink strokes
// across the symbol and steep angles. Per damage and level: symbols read
// with the exact text out of 12, symbols read with another text (which must
// stay 0) and the median time per image. Every image is drawn from the seed,
// the symbol's index and the damage's row, so rows can be added without
// changing the others.
#include "ReadRate.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <zint.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace readrate {

namespace {

constexpr int kSymbols = 12;
constexpr int kLevels[] = {2, 5, 8};

double uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

// A padded symbol image and where the symbol's modules lie in it.
struct Sample {
    cv::Mat image;
    cv::Rect symbol;
    double ppm = 0;
};

// `mask` (0 .. 1 floats, the image's size) blended towards `value`.
cv::Mat blend(const cv::Mat& img, const cv::Mat& mask, double value) {
    cv::Mat f;
    img.convertTo(f, CV_32F);
    cv::Mat out = f.mul(1.0 - mask) + mask * value;
    out.convertTo(out, CV_8U);
    return out;
}

// A filled ellipse over `share` of the symbol's area, centred so that it lies
// inside the symbol where it can, turned at random, edges softened by
// `soft` modules.
cv::Mat ellipseMask(const Sample& s, double share, double soft, Rng& rng) {
    const double area = share * s.symbol.area();
    const double ratio = uniform(rng, 0.6, 1.6);
    const double a = std::sqrt(area * ratio / CV_PI);
    const double b = area / (CV_PI * a);
    const double angle = uniform(rng, 0, 180);
    const auto centreOn = [&](int from, int size, double reach) {
        return reach * 2 >= size ? from + size / 2.0 : uniform(rng, from + reach, from + size - reach);
    };
    const double reach = std::max(a, b);
    const cv::Point2f centre(static_cast<float>(centreOn(s.symbol.x, s.symbol.width, std::min(reach, s.symbol.width / 2.0))),
                             static_cast<float>(centreOn(s.symbol.y, s.symbol.height, std::min(reach, s.symbol.height / 2.0))));
    cv::Mat mask(s.image.size(), CV_32F, cv::Scalar(0));
    cv::ellipse(mask, cv::RotatedRect(centre, cv::Size2f(static_cast<float>(2 * a), static_cast<float>(2 * b)),
                                      static_cast<float>(angle)),
                cv::Scalar(1.0), cv::FILLED, cv::LINE_AA);
    if (soft > 0) cv::GaussianBlur(mask, mask, cv::Size(), soft * s.ppm);
    return mask;
}

cv::Mat glare(const Sample& s, double share, Rng& rng) {
    // Saturated in the middle, fading over about a module at the rim.
    return blend(s.image, ellipseMask(s, share, 1.0, rng), 255.0);
}

cv::Mat blot(const Sample& s, double share, Rng& rng) {
    return blend(s.image, ellipseMask(s, share, 0.3, rng), uniform(rng, 20, 60));
}

// One corner of the symbol torn off along a ragged line: 15 to 30 % of its
// width and of its height gone, the paper's white behind.
cv::Mat tornCorner(const Sample& s, Rng& rng) {
    const int corner = static_cast<int>(uniform(rng, 0, 4));
    const double across = uniform(rng, 0.15, 0.3) * s.symbol.width;
    const double down = uniform(rng, 0.15, 0.3) * s.symbol.height;
    const double sx = corner % 2 == 0 ? 1 : -1;
    const double sy = corner < 2 ? 1 : -1;
    const cv::Point2d origin(corner % 2 == 0 ? s.symbol.x : s.symbol.br().x, corner < 2 ? s.symbol.y : s.symbol.br().y);
    const double out = 4 * s.ppm;  // the tear starts beyond the symbol
    std::vector<cv::Point> polygon{cv::Point(origin + cv::Point2d(-sx * out, -sy * out)),
                                   cv::Point(origin + cv::Point2d(sx * across, -sy * out))};
    const int jags = 12;
    for (int j = 0; j <= jags; ++j) {
        const double t = static_cast<double>(j) / jags;
        const double jitter = uniform(rng, -1.0, 1.0) * s.ppm;
        polygon.emplace_back(origin + cv::Point2d(sx * (across * (1 - t) + jitter), sy * (down * t + jitter)));
    }
    polygon.emplace_back(origin + cv::Point2d(-sx * out, sy * down));
    cv::Mat img = s.image.clone();
    cv::fillPoly(img, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(255), cv::LINE_AA);
    return img;
}

// One or two pen strokes from above the symbol to below it, within 15
// degrees of vertical, 0.8 to 1.5 modules wide.
cv::Mat inkStrokes(const Sample& s, Rng& rng) {
    cv::Mat img = s.image.clone();
    const int strokes = uniform(rng, 0, 1) < 0.5 ? 1 : 2;
    for (int i = 0; i < strokes; ++i) {
        const double x = uniform(rng, s.symbol.x + 0.1 * s.symbol.width, s.symbol.x + 0.9 * s.symbol.width);
        const double slant = std::tan(uniform(rng, -15, 15) * CV_PI / 180.0) * s.symbol.height / 2;
        const int thickness = std::max(1, static_cast<int>(std::lround(uniform(rng, 0.8, 1.5) * s.ppm)));
        cv::line(img, cv::Point(static_cast<int>(x - slant), s.symbol.y - 3 * static_cast<int>(s.ppm)),
                 cv::Point(static_cast<int>(x + slant), s.symbol.br().y + 3 * static_cast<int>(s.ppm)),
                 cv::Scalar(uniform(rng, 20, 70)), thickness, cv::LINE_AA);
    }
    return img;
}

cv::Mat turned(const Sample& s, double degrees, Rng& rng) {
    return rotate(s.image, uniform(rng, 0, 1) < 0.5 ? degrees : -degrees);
}

struct Damage {
    const char* name;
    std::function<cv::Mat(const Sample&, Rng&)> apply;
};

const std::vector<Damage>& damages() {
    static const std::vector<Damage> list = {
        {"none", [](const Sample& s, Rng&) { return s.image; }},
        {"glare 5 %", [](const Sample& s, Rng& rng) { return glare(s, 0.05, rng); }},
        {"glare 12 %", [](const Sample& s, Rng& rng) { return glare(s, 0.12, rng); }},
        {"glare 20 %", [](const Sample& s, Rng& rng) { return glare(s, 0.20, rng); }},
        {"blot 10 %", [](const Sample& s, Rng& rng) { return blot(s, 0.10, rng); }},
        {"blot 25 %", [](const Sample& s, Rng& rng) { return blot(s, 0.25, rng); }},
        {"noise sigma 10", [](const Sample& s, Rng& rng) { return noisy(s.image, 10, rng); }},
        {"noise sigma 20", [](const Sample& s, Rng& rng) { return noisy(s.image, 20, rng); }},
        {"torn corner", tornCorner},
        {"ink strokes", inkStrokes},
        {"turned 30", [](const Sample& s, Rng& rng) { return turned(s, 30, rng); }},
        {"turned 45", [](const Sample& s, Rng& rng) { return turned(s, 45, rng); }},
    };
    return list;
}

// Symbol i of the table: its text and its data columns. Lengths run evenly
// from 20 to 500 characters; a symbol that does not fit at some level is
// made with more columns, then with a shorter text.
struct SymbolPlan {
    std::string text;
    int columns = 0;
};

Encoded encodeFitting(SymbolPlan& plan, int level, Rng& rng) {
    for (;;) {
        for (int columns = plan.columns; columns <= 30; columns += 2) {
            Encoded e = encode(BARCODE_PDF417, plan.text, DATA_MODE, level, columns);
            if (e.ok()) return e;
        }
        if (plan.text.size() < 10) return {};
        plan.text = documentPayload(rng, static_cast<int>(plan.text.size() * 4 / 5));
    }
}

struct Cell {
    int read = 0;
    int wrong = 0;
    std::vector<double> ms;
};

}  // namespace

void printPdf417DamageTable(uint32_t seed, const std::string& dump) {
    Reader reader;
    double minPpm = 2.0, maxPpm = 4.0;
    int quiet = 2;
    for (const Symbology& s : symbologies()) {
        if (s.name == "PDF417") {
            reader = s.ours;
            minPpm = s.minPxPerModule;
            maxPpm = s.maxPxPerModule;
            quiet = s.quietModules;
        }
    }
    if (!reader) return;
    std::printf("\nPDF417 damage: %d symbols (20-500 characters, 1-16 columns, %.1f-%.1f px per module) per cell,\n"
                "read/%d, wrong = read with another text, median time per image\n",
                kSymbols, minPpm, maxPpm, kSymbols);
    std::printf("%-15s", "damage");
    for (const int level : kLevels) std::printf(" | level %d: read wrong time", level);
    std::printf("\n");
    const auto& list = damages();
    for (size_t d = 0; d < list.size(); ++d) {
        std::printf("%-15s", list[d].name);
        for (const int level : kLevels) {
            Cell cell;
            for (int i = 0; i < kSymbols; ++i) {
                Rng symbolRng(seed ^ static_cast<uint32_t>(0x5d417 + 7919 * i));
                SymbolPlan plan;
                plan.columns = std::uniform_int_distribution<int>(1, 16)(symbolRng);
                plan.text = documentPayload(symbolRng, 20 + (500 - 20) * i / (kSymbols - 1));
                const Encoded encoded = encodeFitting(plan, level, symbolRng);
                if (!encoded.ok()) continue;
                Rng rng(seed ^ static_cast<uint32_t>(0x9a3e + 104729 * i + 1009 * d + 13 * level));
                Sample sample;
                sample.ppm = uniform(rng, minPpm, maxPpm);
                const cv::Mat symbol = render(encoded, sample.ppm, quiet, 0);
                sample.image = pad(symbol);
                const int m = padMargin(symbol);
                const int q = static_cast<int>(quiet * sample.ppm);
                sample.symbol = cv::Rect(m + q, m + q, symbol.cols - 2 * q, symbol.rows - 2 * q);
                const cv::Mat img = list[d].apply(sample, rng);
                const auto start = std::chrono::steady_clock::now();
                const std::optional<std::string> text = reader(img);
                cell.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                if (text == plan.text) ++cell.read;
                if (text && text != plan.text) ++cell.wrong;
                if (!dump.empty() && text != plan.text) {
                    cv::imwrite(dump + "/pdf417-damage_" + std::string(list[d].name) + "_level" + std::to_string(level) +
                                    "_" + std::to_string(i) + ".png",
                                img);
                }
            }
            std::sort(cell.ms.begin(), cell.ms.end());
            const double median = cell.ms.empty() ? 0.0 : cell.ms[cell.ms.size() / 2];
            std::printf(" |        %2d/%d %3d %6.2f ms", cell.read, kSymbols, cell.wrong, median);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

}  // namespace readrate
