#pragma once
// Synthetic frames of travel documents for the zone finder's and the
// travel-document detector's tests and benchmark: the three zone layouts
// with valid check digits, printed in OCR-B near the bottom of a document
// with a photo box and a few short printed fields, turned and placed on a
// textured background.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

namespace qzx::mrz_scenes {

inline constexpr const char* kOcrBFont = "/usr/share/fonts/opentype/ocr-b/OCRB.otf";

/// Check digit of a zone field (weights 7, 3, 1; digits, A = 10 .. Z = 35, '<' = 0).
inline char checkDigit(const std::string& field) {
    static const int weights[3] = {7, 3, 1};
    int sum = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        int v = 0;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'A' && c <= 'Z') v = c - 'A' + 10;
        sum += v * weights[i % 3];
    }
    return char('0' + sum % 10);
}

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

inline RenderedScene render(const Scene& s) {
    RenderedScene out;
    out.lines = zoneLines(s.layout);
    const double aspect = s.layout == Layout::kTD1 ? 85.6 / 53.98 : s.layout == Layout::kTD2 ? 105.0 / 74.0 : 125.0 / 88.0;
    const int docW = int(std::lround(s.documentWidth * s.frame.width));
    const int docH = int(std::lround(docW / aspect));
    const cv::Scalar paper = s.inverted ? cv::Scalar(40, 45, 50) : cv::Scalar(225, 232, 236);
    const cv::Scalar ink = s.inverted ? cv::Scalar(230, 230, 230) : cv::Scalar(25, 25, 30);
    cv::Mat doc(docH, docW, CV_8UC3, paper);
    // A faint wave pattern, a photo box and short printed fields.
    for (int y = 0; y < docH; y += std::max(4, docH / 60)) {
        std::vector<cv::Point> wave;
        for (int x = 0; x < docW; x += 4) wave.emplace_back(x, y + int(4 * std::sin(x * 0.03)));
        cv::polylines(doc, wave, false, paper + cv::Scalar(s.inverted ? 12 : -12, -6, 0), 1, cv::LINE_AA);
    }
    const cv::Rect photo(docW / 25, docH / 5, docW / 4, docH * 2 / 5);
    cv::rectangle(doc, photo, cv::Scalar(120, 135, 160), cv::FILLED);
    cv::circle(doc, (photo.tl() + photo.br()) / 2, photo.width / 3, cv::Scalar(90, 105, 140), cv::FILLED);
    const char* fields[] = {"SURNAME", "ERIKSSON", "GIVEN NAMES", "ANNA MARIA", "DATE OF BIRTH", "12 AUG 1974"};
    const double fieldScale = docH / 600.0;
    for (int k = 0; k < 6; ++k)
        cv::putText(doc, fields[k], cv::Point(docW * 4 / 10, docH / 5 + k * docH / 14), cv::FONT_HERSHEY_SIMPLEX,
                    fieldScale, ink, std::max(1, int(fieldScale * 2)), cv::LINE_AA);

    // The zone: its longest line spans 90 % of the document width.
    cv::Ptr<cv::freetype::FreeType2> font = ocrBFont();
    int base = 0;
    const cv::Size probe = font->getTextSize(out.lines[0], 100, -1, &base);
    const int height = int(100.0 * 0.9 * docW / probe.width);
    const int lineStep = int(height * 1.55);
    const int left = docW / 20;
    const int lastBaseline = docH - int(height * 0.6);
    const int n = int(out.lines.size());
    cv::Matx23d m = cv::getRotationMatrix2D(cv::Point2f(float(docW) / 2, float(docH) / 2), s.rotationDegrees, 1.0);
    m(0, 2) += (s.frame.width - docW) / 2.0;
    m(1, 2) += (s.frame.height - docH) / 2.0;
    cv::Rect all;
    for (int k = 0; k < n; ++k) {
        const cv::Point origin(left, lastBaseline - (n - 1 - k) * lineStep);
        font->putText(doc, out.lines[std::size_t(k)], origin, height, ink, -1, cv::LINE_AA, true);
        cv::Mat mask = cv::Mat::zeros(doc.size(), CV_8UC3);
        font->putText(mask, out.lines[std::size_t(k)], origin, height, cv::Scalar(255, 255, 255), -1, cv::LINE_8, true);
        cv::Mat maskGray;
        cv::cvtColor(mask, maskGray, cv::COLOR_BGR2GRAY);
        const cv::Rect box = cv::boundingRect(maskGray);
        out.lineBoxes.push_back(mapBox(box, m));
        all = k == 0 ? box : (all | box);
    }
    out.zone = mapBox(all, m);
    out.document = mapBox(cv::Rect(0, 0, docW, docH), m);

    out.bgr = background(s.frame, s.seed);
    cv::warpAffine(doc, out.bgr, m, s.frame, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    return out;
}

}  // namespace qzx::mrz_scenes
