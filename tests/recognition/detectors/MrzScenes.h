#pragma once
// Synthetic frames of travel documents for the zone finder's and the
// travel-document detector's tests and benchmarks and for the document
// example's check: the three zone layouts with valid check digits, printed
// in OCR-B near the bottom of a document with a photo box and a few short
// printed fields, turned (and, for photos, tilted and unevenly lit) and
// placed on a textured background.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include "ocr/tarvic/engine/ZoneFields.h"
#include "tests/core/imaging/GeometryTestImages.h"

namespace qzx::mrz_scenes {

inline constexpr const char* kOcrBFont = "/usr/share/fonts/opentype/ocr-b/OCRB.otf";

/// Check digit of a zone field (weights 7, 3, 1; digits, A = 10 .. Z = 35, '<' = 0).
inline char checkDigit(const std::string& field) { return ocr::zoneCheckDigit(field); }

inline std::string padded(std::string s, std::size_t n) {
    s.resize(n, '<');
    return s;
}

enum class Layout { kTD1, kTD2, kTD3 };

/// The zone lines of a specimen document of the layout.
inline std::vector<std::string> zoneLines(Layout layout) {
    const std::string number = "L898902C3", birth = "740812", expiry = "120415";
    const std::string cdNumber(1, checkDigit(number)), cdBirth(1, checkDigit(birth)), cdExpiry(1, checkDigit(expiry));
    switch (layout) {
        case Layout::kTD1: {
            const std::string optional1 = padded("ZE184226B", 15), optional2 = padded("", 11);
            const std::string l1 = "I<UTO" + number + cdNumber + optional1;
            const std::string body = number + cdNumber + optional1 + birth + cdBirth + expiry + cdExpiry + optional2;
            const std::string l2 = birth + cdBirth + "F" + expiry + cdExpiry + "UTO" + optional2 + checkDigit(body);
            return {l1, l2, padded("ERIKSSON<<ANNA<MARIA", 30)};
        }
        case Layout::kTD2: {
            const std::string optional = padded("", 7);
            const std::string body = number + cdNumber + birth + cdBirth + expiry + cdExpiry + optional;
            return {padded("I<UTOERIKSSON<<ANNA<MARIA", 36),
                    number + cdNumber + "UTO" + birth + cdBirth + "F" + expiry + cdExpiry + optional + checkDigit(body)};
        }
        case Layout::kTD3:
        default: {
            const std::string personal = padded("ZE184226B", 14);
            const std::string cdPersonal(1, checkDigit(personal));
            const std::string body = number + cdNumber + birth + cdBirth + expiry + cdExpiry + personal + cdPersonal;
            return {padded("P<UTOERIKSSON<<ANNA<MARIA", 44), number + cdNumber + "UTO" + birth + cdBirth + "F" + expiry +
                                                                  cdExpiry + personal + cdPersonal + checkDigit(body)};
        }
    }
}

struct Scene {
    Layout layout = Layout::kTD3;
    cv::Size frame{1280, 720};
    double rotationDegrees = 0.0;
    /// Width of the document as a fraction of the frame width.
    double documentWidth = 0.62;
    /// Light print on a dark document.
    bool inverted = false;
    unsigned seed = 1;
};

struct RenderedScene {
    cv::Mat bgr;
    std::vector<std::string> lines;
    /// Ink box of each zone line in frame pixels (upper-left, upper-right,
    /// lower-right, lower-left).
    std::vector<std::array<cv::Point2f, 4>> lineBoxes;
    /// Ink box of the whole zone in frame pixels, same corner order.
    std::array<cv::Point2f, 4> zone;
    /// The document's corners in frame pixels, same corner order.
    std::array<cv::Point2f, 4> document;
};

inline cv::Ptr<cv::freetype::FreeType2> ocrBFont() {
    static cv::Ptr<cv::freetype::FreeType2> font = [] {
        cv::Ptr<cv::freetype::FreeType2> f = cv::freetype::createFreeType2();
        f->loadFontData(kOcrBFont, 0);
        return f;
    }();
    return font;
}

inline std::array<cv::Point2f, 4> mapBox(const cv::Rect& r, const cv::Matx23d& m) {
    const cv::Point2d p[4] = {{double(r.x), double(r.y)},
                              {double(r.x + r.width), double(r.y)},
                              {double(r.x + r.width), double(r.y + r.height)},
                              {double(r.x), double(r.y + r.height)}};
    std::array<cv::Point2f, 4> out;
    for (int i = 0; i < 4; ++i)
        out[std::size_t(i)] = cv::Point2f(float(m(0, 0) * p[i].x + m(0, 1) * p[i].y + m(0, 2)),
                                          float(m(1, 0) * p[i].x + m(1, 1) * p[i].y + m(1, 2)));
    return out;
}

/// A smooth, photo-like background: blurred coloured noise with a gradient.
inline cv::Mat background(cv::Size size, unsigned seed) {
    cv::RNG rng(seed);
    // The texture scales with the frame, as a table top does at any camera resolution.
    cv::Mat small(24, 32, CV_8UC3);
    rng.fill(small, cv::RNG::UNIFORM, cv::Scalar(60, 50, 40), cv::Scalar(150, 140, 130));
    cv::Mat big;
    cv::resize(small, big, size, 0, 0, cv::INTER_CUBIC);
    cv::GaussianBlur(big, big, cv::Size(0, 0), size.width / 150.0);
    cv::Mat grain(size, CV_8UC3);
    rng.fill(grain, cv::RNG::NORMAL, cv::Scalar(0, 0, 0), cv::Scalar(6, 6, 6));
    big += grain;
    return big;
}

/// A document lying flat, in its own pixels.
struct FlatDocument {
    cv::Mat bgr;
    std::vector<std::string> lines;
    /// Ink box of each zone line.
    std::vector<cv::Rect> lineBoxes;
    /// Ink box of the whole zone.
    cv::Rect zone;
};

/// Width over height of the documents of a layout (ID-1 card, ID-2 card,
/// passport page).
inline double aspectOf(Layout layout) {
    return layout == Layout::kTD1 ? 85.6 / 53.98 : layout == Layout::kTD2 ? 105.0 / 74.0 : 125.0 / 88.0;
}

/// A document `docW` pixels wide: a faint wave pattern, a photo box, short
/// printed fields and the zone. The zone's longest line spans 90 % of the
/// width; with `standardZone` the zone is laid out as on travel documents
/// instead: ten characters to the inch, centred across the document, its
/// lines as high above the lower edge as the travel-document detector's
/// fixed extension expects.
inline FlatDocument renderDocument(Layout layout, int docW, bool inverted, bool standardZone = false) {
    FlatDocument out;
    out.lines = zoneLines(layout);
    const int docH = int(std::lround(docW / aspectOf(layout)));
    const cv::Scalar paper = inverted ? cv::Scalar(40, 45, 50) : cv::Scalar(225, 232, 236);
    const cv::Scalar ink = inverted ? cv::Scalar(230, 230, 230) : cv::Scalar(25, 25, 30);
    cv::Mat doc(docH, docW, CV_8UC3, paper);
    for (int y = 0; y < docH; y += std::max(4, docH / 60)) {
        std::vector<cv::Point> wave;
        for (int x = 0; x < docW; x += 4) wave.emplace_back(x, y + int(4 * std::sin(x * 0.03)));
        cv::polylines(doc, wave, false, paper + cv::Scalar(inverted ? 12 : -12, -6, 0), 1, cv::LINE_AA);
    }
    const cv::Rect photo(docW / 25, docH / 5, docW / 4, docH * 2 / 5);
    cv::rectangle(doc, photo, cv::Scalar(120, 135, 160), cv::FILLED);
    cv::circle(doc, (photo.tl() + photo.br()) / 2, photo.width / 3, cv::Scalar(90, 105, 140), cv::FILLED);
    const char* fields[] = {"SURNAME", "ERIKSSON", "GIVEN NAMES", "ANNA MARIA", "DATE OF BIRTH", "12 AUG 1974"};
    const double fieldScale = docH / 600.0;
    for (int k = 0; k < 6; ++k)
        cv::putText(doc, fields[k], cv::Point(docW * 4 / 10, docH / 5 + k * docH / 14), cv::FONT_HERSHEY_SIMPLEX,
                    fieldScale, ink, std::max(1, int(fieldScale * 2)), cv::LINE_AA);

    cv::Ptr<cv::freetype::FreeType2> font = ocrBFont();
    int base = 0;
    const cv::Size probe = font->getTextSize(out.lines[0], 100, -1, &base);
    int height = int(100.0 * 0.9 * docW / probe.width);
    int lineStep = int(height * 1.55);
    int left = docW / 20;
    int lastBaseline = docH - int(height * 0.6);
    const int n = int(out.lines.size());
    if (standardZone) {
        const double chars = double(out.lines[0].size());
        // Travel documents print ten characters to the inch: an ID-1 card is
        // 33.7 characters wide, an ID-2 card 41.3 and a passport page 49.2.
        const double pitch = docW / (layout == Layout::kTD1 ? 33.7 : layout == Layout::kTD2 ? 41.3 : 49.2);
        // The size whose first line's ink spans the pitch times the
        // characters, found from the ink of a first try.
        const auto inkOf = [&](int size) {
            cv::Mat mask = cv::Mat::zeros(size * 3, int(pitch * chars * 2) + 100, CV_8UC3);
            font->putText(mask, out.lines[0], cv::Point(50, size * 2), size, cv::Scalar(255, 255, 255), -1, cv::LINE_8,
                          true);
            cv::Mat gray;
            cv::cvtColor(mask, gray, cv::COLOR_BGR2GRAY);
            cv::Rect box = cv::boundingRect(gray);
            box.x -= 50;  // the bearing from the origin
            return box;
        };
        const int first = int(std::lround(100.0 * pitch * chars / probe.width));
        height = std::max(1, int(std::lround(first * pitch * chars / inkOf(first).width)));
        const cv::Rect ink = inkOf(height);
        const double cell = double(ink.width) / chars;  // ink per character, centre to centre
        // The zone is centred across the document.
        const double span = cell * (chars - 1.0);
        const double firstCentreX = (docW - span) / 2.0;
        const double above = layout == Layout::kTD1 ? 2.57 : layout == Layout::kTD2 ? 5.0 : 6.6;
        const double below = layout == Layout::kTD1 ? 1.3 : 1.27;
        // The zone's quadrangle is 1.6 times as tall as its centres' span,
        // and the document reaches `above` of that over it and `below - 1`
        // under it.
        const double centreSpan = docH / ((above + below) * 1.6);
        const double firstCentreY = above * 1.6 * centreSpan + 0.3 * centreSpan;
        lineStep = int(std::lround(centreSpan / (n - 1)));
        const cv::Size cap = font->getTextSize("X", height, -1, &base);
        left = int(std::lround(firstCentreX - cell / 2.0 - ink.x));
        lastBaseline = int(std::lround(firstCentreY + centreSpan + cap.height / 2.0));
    }
    for (int k = 0; k < n; ++k) {
        const cv::Point origin(left, lastBaseline - (n - 1 - k) * lineStep);
        font->putText(doc, out.lines[std::size_t(k)], origin, height, ink, -1, cv::LINE_AA, true);
        cv::Mat mask = cv::Mat::zeros(doc.size(), CV_8UC3);
        font->putText(mask, out.lines[std::size_t(k)], origin, height, cv::Scalar(255, 255, 255), -1, cv::LINE_8, true);
        cv::Mat maskGray;
        cv::cvtColor(mask, maskGray, cv::COLOR_BGR2GRAY);
        const cv::Rect box = cv::boundingRect(maskGray);
        out.lineBoxes.push_back(box);
        out.zone = k == 0 ? box : (out.zone | box);
    }
    out.bgr = doc;
    return out;
}

inline RenderedScene render(const Scene& s) {
    RenderedScene out;
    const FlatDocument doc = renderDocument(s.layout, int(std::lround(s.documentWidth * s.frame.width)), s.inverted);
    const int docW = doc.bgr.cols, docH = doc.bgr.rows;
    cv::Matx23d m = cv::getRotationMatrix2D(cv::Point2f(float(docW) / 2, float(docH) / 2), s.rotationDegrees, 1.0);
    m(0, 2) += (s.frame.width - docW) / 2.0;
    m(1, 2) += (s.frame.height - docH) / 2.0;
    out.lines = doc.lines;
    for (const cv::Rect& box : doc.lineBoxes) out.lineBoxes.push_back(mapBox(box, m));
    out.zone = mapBox(doc.zone, m);
    out.document = mapBox(cv::Rect(0, 0, docW, docH), m);
    out.bgr = background(s.frame, s.seed);
    cv::warpAffine(doc.bgr, out.bgr, m, s.frame, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    return out;
}

/// A circuit board seen from above: copper traces running mostly straight
/// across the board with 45-degree jogs, chips with their pins, pads, and
/// white silkscreen outlines around the parts; long straight edges
/// everywhere, but no document.
inline cv::Mat circuitBoard(cv::Size size, unsigned seed) {
    cv::RNG rng(seed * 2654435761u + 17u);
    cv::Mat board(size, CV_8UC3, cv::Scalar(40, 95, 30));
    cv::Mat grain(size, CV_8UC3);
    rng.fill(grain, cv::RNG::NORMAL, cv::Scalar(0, 0, 0), cv::Scalar(5, 5, 5));
    board += grain;
    const int unit = std::max(2, size.width / 320);
    const cv::Scalar copper(70, 150, 185), solder(185, 190, 195), silk(225, 230, 230), chip(28, 28, 30);
    // Traces: horizontal or vertical runs with a jog at 45 degrees.
    for (int k = 0; k < 70; ++k) {
        const bool horizontal = rng.uniform(0, 2) == 0;
        cv::Point a(rng.uniform(0, size.width), rng.uniform(0, size.height));
        const int run = rng.uniform(size.width / 8, size.width * 3 / 4);
        const int jog = rng.uniform(-size.height / 10, size.height / 10);
        const cv::Point b = horizontal ? a + cv::Point(run / 2, 0) : a + cv::Point(0, run / 2);
        const cv::Point c = horizontal ? b + cv::Point(std::abs(jog), jog) : b + cv::Point(jog, std::abs(jog));
        const cv::Point d = horizontal ? c + cv::Point(run / 2, 0) : c + cv::Point(0, run / 2);
        const std::vector<cv::Point> trace = {a, b, c, d};
        cv::polylines(board, trace, false, copper, unit * rng.uniform(1, 3), cv::LINE_AA);
        cv::circle(board, a, unit * 3, solder, cv::FILLED, cv::LINE_AA);
        cv::circle(board, d, unit * 3, solder, cv::FILLED, cv::LINE_AA);
    }
    // Chips with pins on two or four sides, inside silkscreen outlines.
    for (int k = 0; k < 9; ++k) {
        const int w = rng.uniform(size.width / 14, size.width / 4), h = rng.uniform(size.height / 14, size.height / 3);
        const cv::Rect r(rng.uniform(0, size.width - w), rng.uniform(0, size.height - h), w, h);
        const int pin = unit * 3, pitch = unit * 6;
        for (int x = r.x + pitch; x < r.x + r.width - pitch / 2; x += pitch) {
            cv::rectangle(board, cv::Rect(x, r.y - pin, unit * 2, pin), solder, cv::FILLED);
            cv::rectangle(board, cv::Rect(x, r.y + r.height, unit * 2, pin), solder, cv::FILLED);
        }
        if (k % 2 == 0)
            for (int y = r.y + pitch; y < r.y + r.height - pitch / 2; y += pitch) {
                cv::rectangle(board, cv::Rect(r.x - pin, y, pin, unit * 2), solder, cv::FILLED);
                cv::rectangle(board, cv::Rect(r.x + r.width, y, pin, unit * 2), solder, cv::FILLED);
            }
        cv::rectangle(board, r, chip, cv::FILLED);
        cv::rectangle(board, cv::Rect(r.x - 3 * pin, r.y - 3 * pin, r.width + 6 * pin, r.height + 6 * pin), silk, unit,
                      cv::LINE_AA);
        cv::putText(board, "U" + std::to_string(k + 1), cv::Point(r.x - 3 * pin, r.y - 4 * pin),
                    cv::FONT_HERSHEY_SIMPLEX, unit * 0.4, silk, std::max(1, unit / 2), cv::LINE_AA);
    }
    // Small two-pad parts.
    for (int k = 0; k < 60; ++k) {
        const cv::Point at(rng.uniform(0, size.width), rng.uniform(0, size.height));
        const bool across = rng.uniform(0, 2) == 0;
        const cv::Size pad = across ? cv::Size(unit * 3, unit * 4) : cv::Size(unit * 4, unit * 3);
        const cv::Point step = across ? cv::Point(unit * 7, 0) : cv::Point(0, unit * 7);
        cv::rectangle(board, cv::Rect(at, pad), solder, cv::FILLED);
        cv::rectangle(board, cv::Rect(at + step, pad), solder, cv::FILLED);
        cv::rectangle(board, cv::Rect(at + step / 3, pad), cv::Scalar(60, 80, 120), cv::FILLED);
    }
    cv::GaussianBlur(board, board, cv::Size(0, 0), 0.8);
    return board;
}

/// A checked tablecloth: two tones in squares a twelfth of the photo's
/// width, softly folded.
inline cv::Mat checkedCloth(cv::Size size, unsigned seed) {
    cv::RNG rng(seed * 40503u + 7u);
    const double cell = size.width / 12.0, phase = rng.uniform(0.0, 6.28);
    const cv::Scalar light(rng.uniform(150, 200), rng.uniform(150, 200), rng.uniform(150, 200));
    const cv::Scalar dark = light * 0.55;
    cv::Mat cloth(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double u = x + 6.0 * std::sin(y * 0.013 + phase), v = y + 6.0 * std::sin(x * 0.011 + phase);
            const int parity = (int(std::floor(u / cell)) + int(std::floor(v / cell))) & 1;
            const cv::Scalar& c = parity ? dark : light;
            cloth.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(c[0]), cv::saturate_cast<uchar>(c[1]),
                                                  cv::saturate_cast<uchar>(c[2]));
        }
    cv::GaussianBlur(cloth, cloth, cv::Size(0, 0), 1.2);
    return cloth;
}

/// A photo of a document: turned in the image plane, tilted about its
/// vertical axis (the far side shrinks), on a textured background, under
/// light that falls off across the frame.
struct Photo {
    Layout layout = Layout::kTD3;
    cv::Size frame{1280, 960};
    /// Width of the document, before tilting, as a fraction of the frame width.
    double documentWidth = 0.6;
    double rotationDegrees = 0.0;
    double tiltDegrees = 0.0;
    /// Light print on a dark document.
    bool inverted = false;
    /// Brightness at the darker side of the frame relative to the brighter
    /// one (1 for even light).
    double lightFalloff = 1.0;
    /// 0: a smooth background with streaks; 1: grainy wood; 2: a circuit
    /// board; 3: a checked tablecloth.
    int backgroundKind = 0;
    unsigned seed = 1;
    /// False for the same table top without the document.
    bool withDocument = true;
};

/// The corners of the document (upper-left, upper-right, lower-right,
/// lower-left) of a photo in frame pixels.
inline std::array<cv::Point2f, 4> photoCorners(const Photo& p, cv::Size doc) {
    const double w = doc.width, h = doc.height;
    const double focal = 1.2 * p.frame.width;
    const double t = p.tiltDegrees * CV_PI / 180.0, a = p.rotationDegrees * CV_PI / 180.0;
    const cv::Point2d centre(p.frame.width / 2.0, p.frame.height / 2.0);
    const double xs[4] = {-w / 2, w / 2, w / 2, -w / 2}, ys[4] = {-h / 2, -h / 2, h / 2, h / 2};
    std::array<cv::Point2f, 4> out;
    for (int i = 0; i < 4; ++i) {
        const double X = xs[i] * std::cos(t), Z = xs[i] * std::sin(t);
        const double px = X * focal / (focal + Z), py = ys[i] * focal / (focal + Z);
        out[std::size_t(i)] = cv::Point2f(float(centre.x + px * std::cos(a) - py * std::sin(a)),
                                          float(centre.y + px * std::sin(a) + py * std::cos(a)));
    }
    return out;
}

inline RenderedScene renderPhoto(const Photo& p) {
    RenderedScene out;
    const FlatDocument doc =
        renderDocument(p.layout, int(std::lround(p.documentWidth * p.frame.width)), p.inverted, true);
    const std::array<cv::Point2f, 4> at = photoCorners(p, doc.bgr.size());
    const cv::Point2f flat[4] = {{0.0f, 0.0f}, {float(doc.bgr.cols), 0.0f},
                                 {float(doc.bgr.cols), float(doc.bgr.rows)}, {0.0f, float(doc.bgr.rows)}};
    const cv::Matx33d h = cv::getPerspectiveTransform(flat, at.data());
    const auto map = [&](const cv::Rect& r) {
        const std::vector<cv::Point2f> in = {cv::Point2f(float(r.x), float(r.y)),
                                             cv::Point2f(float(r.x + r.width), float(r.y)),
                                             cv::Point2f(float(r.x + r.width), float(r.y + r.height)),
                                             cv::Point2f(float(r.x), float(r.y + r.height))};
        std::vector<cv::Point2f> mapped;
        cv::perspectiveTransform(in, mapped, h);
        return std::array<cv::Point2f, 4>{mapped[0], mapped[1], mapped[2], mapped[3]};
    };
    out.lines = doc.lines;
    for (const cv::Rect& box : doc.lineBoxes) out.lineBoxes.push_back(map(box));
    out.zone = map(doc.zone);
    out.document = at;
    if (p.backgroundKind == 0) {
        // Wood-like streaks over the smooth texture.
        out.bgr = background(p.frame, p.seed);
        cv::RNG rng(p.seed * 7919u + 13u);
        for (int k = 0; k < 40; ++k) {
            const int y = rng.uniform(0, p.frame.height);
            const int red = rng.uniform(-25, 25), green = rng.uniform(-25, 25), blue = rng.uniform(-25, 25);
            const cv::Scalar shade(blue, green, red);
            std::vector<cv::Point> streak;
            const double phase = rng.uniform(0.0, 6.28), amp = rng.uniform(2.0, 12.0);
            for (int x = 0; x <= p.frame.width; x += 8)
                streak.emplace_back(x, y + int(amp * std::sin(x * 0.01 + phase)));
            cv::Mat layer = out.bgr.clone();
            cv::polylines(layer, streak, false, cv::Scalar(128, 128, 128) + shade, rng.uniform(1, 4), cv::LINE_AA);
            cv::addWeighted(out.bgr, 0.6, layer, 0.4, 0.0, out.bgr);
        }
    } else if (p.backgroundKind == 2) {
        out.bgr = circuitBoard(p.frame, p.seed);
    } else if (p.backgroundKind == 3) {
        out.bgr = checkedCloth(p.frame, p.seed);
    } else {
        out.bgr = geometry_test::texturedBackground(p.frame, p.seed);
    }
    if (p.withDocument) cv::warpPerspective(doc.bgr, out.bgr, h, p.frame, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    if (p.lightFalloff != 1.0) {
        // Light from the upper left.
        cv::Mat gain(p.frame, CV_32FC1);
        const double diagonal = std::hypot(p.frame.width, p.frame.height);
        for (int y = 0; y < p.frame.height; ++y)
            for (int x = 0; x < p.frame.width; ++x)
                gain.at<float>(y, x) = float(1.0 - (1.0 - p.lightFalloff) * std::hypot(x, y) / diagonal);
        cv::Mat f;
        out.bgr.convertTo(f, CV_32FC3);
        std::vector<cv::Mat> channels;
        cv::split(f, channels);
        for (cv::Mat& c : channels) c = c.mul(gain);
        cv::merge(channels, f);
        f.convertTo(out.bgr, CV_8UC3);
    }
    // Sensor noise.
    cv::Mat noise(p.frame, CV_16SC3), noisy;
    cv::RNG(p.seed + 101u).fill(noise, cv::RNG::NORMAL, cv::Scalar(0, 0, 0), cv::Scalar(3, 3, 3));
    out.bgr.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(out.bgr, CV_8UC3);
    return out;
}

}  // namespace qzx::mrz_scenes
