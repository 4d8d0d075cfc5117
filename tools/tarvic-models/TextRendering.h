#pragma once
// Lines of text rendered with FreeType from font files, with the ink box of
// every glyph, and the seeded distortions the classic models are made and
// measured with: blur, noise, small rotations, erosion or dilation, JPEG.
// Header-only: the model tool and the engine's tests share it.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace ocr::rendering {

/// One glyph placed on a line: its character and ink box (empty for blanks).
struct PlacedGlyph {
    char32_t code = 0;
    cv::Rect ink;
};

/// A rendered line: white 8-bit page, black text.
struct RenderedLine {
    cv::Mat image;
    std::vector<PlacedGlyph> glyphs;
    int pixelSize = 0;
};

class LineFont {
public:
    LineFont(const std::string& path, int pixelSize) : pixelSize_(pixelSize) {
        if (FT_Init_FreeType(&library_) != 0) return;
        if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
            face_ = nullptr;
            return;
        }
        FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixelSize));
    }
    LineFont(const LineFont&) = delete;
    LineFont& operator=(const LineFont&) = delete;
    ~LineFont() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }

    bool ok() const { return face_ != nullptr; }
    /// The font draws this character (not the missing-glyph box).
    bool has(char32_t code) const { return ok() && FT_Get_Char_Index(face_, FT_ULong(code)) != 0; }

    /// Renders `text` (UTF-32) on a white page with a margin of `margin`
    /// pixels around the line; `extraSpacing` pixels are added after each
    /// glyph.
    RenderedLine render(const std::u32string& text, int margin, int extraSpacing = 0) const {
        RenderedLine line;
        line.pixelSize = pixelSize_;
        if (!ok()) return line;
        // First pass: the pen positions and the extent.
        const int ascender = int(face_->size->metrics.ascender >> 6);
        const int descender = int(-(face_->size->metrics.descender >> 6));
        int pen = 0;
        FT_UInt previous = 0;
        for (char32_t ch : text) {
            if (FT_Load_Char(face_, FT_ULong(ch), FT_LOAD_DEFAULT) != 0) continue;
            pen += kerning(previous, ch) + int(face_->glyph->advance.x >> 6) + extraSpacing;
            previous = FT_Get_Char_Index(face_, FT_ULong(ch));
        }
        const int width = pen + 2 * margin + pixelSize_;
        const int height = ascender + descender + 2 * margin;
        line.image = cv::Mat(height, width, CV_8UC1, cv::Scalar(255));
        const int baseline = margin + ascender;
        int x = margin;
        previous = 0;
        for (char32_t ch : text) {
            PlacedGlyph placed;
            placed.code = ch;
            x += kerning(previous, ch);
            previous = FT_Get_Char_Index(face_, FT_ULong(ch));
            if (FT_Load_Char(face_, FT_ULong(ch), FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = face_->glyph;
            const FT_Bitmap& bm = g->bitmap;
            int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
            for (unsigned r = 0; r < bm.rows; ++r) {
                const int y = baseline - g->bitmap_top + int(r);
                if (y < 0 || y >= line.image.rows) continue;
                for (unsigned c = 0; c < bm.width; ++c) {
                    const int px = x + g->bitmap_left + int(c);
                    if (px < 0 || px >= line.image.cols) continue;
                    const uint8_t ink = bm.buffer[r * unsigned(bm.pitch) + c];
                    uint8_t& p = line.image.at<uint8_t>(y, px);
                    p = uint8_t(std::min<int>(p, 255 - ink));
                    if (ink >= 128) {
                        x0 = std::min(x0, px), y0 = std::min(y0, y);
                        x1 = std::max(x1, px), y1 = std::max(y1, y);
                    }
                }
            }
            if (x1 >= 0) placed.ink = cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
            line.glyphs.push_back(placed);
            x += int(g->advance.x >> 6) + extraSpacing;
        }
        return line;
    }

private:
    /// Whole pixels of kerning between the glyph `previous` and `ch`.
    int kerning(FT_UInt previous, char32_t ch) const {
        if (previous == 0 || !FT_HAS_KERNING(face_)) return 0;
        FT_Vector delta{0, 0};
        FT_Get_Kerning(face_, previous, FT_Get_Char_Index(face_, FT_ULong(ch)), FT_KERNING_DEFAULT, &delta);
        return int(delta.x >> 6);
    }

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    int pixelSize_ = 0;
};

/// How one image is distorted.
struct Distortion {
    double rotationDegrees = 0;
    double blurSigma = 0;
    double noiseSigma = 0;
    /// -1 erode (thicker dark strokes), +1 dilate (thinner), 0 neither.
    int morphology = 0;
    /// 0: no JPEG round trip.
    int jpegQuality = 0;
};

/// A random distortion within the given bounds.
inline Distortion randomDistortion(std::mt19937& rng, double maxRotation, double maxBlur, double maxNoise,
                                   bool morphology, int minJpeg) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Distortion d;
    d.rotationDegrees = (unit(rng) * 2.0 - 1.0) * maxRotation;
    d.blurSigma = unit(rng) * maxBlur;
    d.noiseSigma = unit(rng) * maxNoise;
    const double m = unit(rng);
    d.morphology = !morphology ? 0 : m < 0.15 ? -1 : m < 0.3 ? 1 : 0;
    d.jpegQuality = minJpeg > 0 ? minJpeg + int(unit(rng) * double(96 - minJpeg)) : 0;
    return d;
}

/// Moves a box by the rotation `m` (its centre; the size stays).
inline cv::Rect rotatedBox(const cv::Rect& box, const cv::Mat& m) {
    const double cx = box.x + box.width / 2.0;
    const double cy = box.y + box.height / 2.0;
    const double nx = m.at<double>(0, 0) * cx + m.at<double>(0, 1) * cy + m.at<double>(0, 2);
    const double ny = m.at<double>(1, 0) * cx + m.at<double>(1, 1) * cy + m.at<double>(1, 2);
    return cv::Rect(int(std::lround(nx - box.width / 2.0)), int(std::lround(ny - box.height / 2.0)), box.width,
                    box.height);
}

/// Applies `d` to the line in place; glyph boxes follow the rotation.
inline void distort(RenderedLine& line, const Distortion& d, std::mt19937& rng) {
    cv::Mat& img = line.image;
    if (d.rotationDegrees != 0) {
        const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(img.cols / 2.0f, img.rows / 2.0f), d.rotationDegrees, 1.0);
        cv::Mat out;
        cv::warpAffine(img, out, m, img.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
        img = out;
        for (PlacedGlyph& g : line.glyphs) {
            if (!g.ink.empty()) g.ink = rotatedBox(g.ink, m);
        }
    }
    if (d.morphology != 0) {
        const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2, 2));
        if (d.morphology < 0) cv::erode(img, img, kernel);
        else cv::dilate(img, img, kernel);
    }
    if (d.blurSigma > 0.05) cv::GaussianBlur(img, img, cv::Size(0, 0), d.blurSigma);
    if (d.noiseSigma > 0) {
        std::normal_distribution<double> noise(0.0, d.noiseSigma);
        for (int r = 0; r < img.rows; ++r) {
            uint8_t* p = img.ptr<uint8_t>(r);
            for (int c = 0; c < img.cols; ++c) p[c] = cv::saturate_cast<uint8_t>(double(p[c]) + noise(rng));
        }
    }
    if (d.jpegQuality > 0) {
        std::vector<uint8_t> bytes;
        cv::imencode(".jpg", img, bytes, {cv::IMWRITE_JPEG_QUALITY, d.jpegQuality});
        img = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
    }
}

/// How a camera sees a printed field: paper and ink tones, light falling off
/// across the field, a slight perspective and tilt, camera blur, down-scaling,
/// lowered contrast, sensor noise and a JPEG round trip.
struct PhotoConditions {
    double paper = 255;
    double ink = 0;
    /// The light falls off by this share from one side of the field to the
    /// other, along `lightAngle` (radians).
    double lightFalloff = 0;
    double lightAngle = 0;
    /// The right edge is this much taller than the left one (negative:
    /// shorter), and the top edge this much longer than the bottom one.
    double keystoneX = 0;
    double keystoneY = 0;
    double tiltDegrees = 0;
    double blurSigma = 0;
    /// Final size over rendered size.
    double scale = 1;
    /// Tones are pulled towards the mean to this share of their spread.
    double contrast = 1;
    double noiseSigma = 0;
    int jpegQuality = 0;
};

/// Random photo conditions: paper 175 to 250, ink 0 to 100, light falling
/// off up to 35 %, perspective up to `maxKeystone` (0.03) on each axis, tilt
/// up to `maxTilt` degrees, blur up to 1.1 pixels at the rendered size,
/// down-scaling to `minScale`, contrast down to `minContrast`, noise up to
/// `maxNoise` and JPEG quality 55 to 85.
inline PhotoConditions randomPhotoConditions(std::mt19937& rng, double maxKeystone = 0.03, double maxTilt = 2.5,
                                             double minScale = 0.6, double minContrast = 1.0 / 3.0,
                                             double maxNoise = 20.0) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto within = [&](double lo, double hi) { return lo + unit(rng) * (hi - lo); };
    PhotoConditions p;
    p.paper = within(175, 250);
    p.ink = within(0, 100);
    p.lightFalloff = within(0, 0.35);
    p.lightAngle = within(0, 2 * M_PI);
    p.keystoneX = within(-maxKeystone, maxKeystone);
    p.keystoneY = within(-maxKeystone, maxKeystone);
    p.tiltDegrees = within(-maxTilt, maxTilt);
    p.blurSigma = within(0, 1.1);
    p.scale = within(minScale, 1.0);
    p.contrast = within(minContrast, 1.0);
    p.noiseSigma = within(0, maxNoise);
    p.jpegQuality = 55 + int(unit(rng) * 31);
    return p;
}

/// Photographs the line in place as `p` says; glyph boxes follow the
/// geometry (their centres move, their sizes scale).
inline void photograph(RenderedLine& line, const PhotoConditions& p, std::mt19937& rng) {
    cv::Mat tone;
    line.image.convertTo(tone, CV_32F, (p.paper - p.ink) / 255.0, p.ink);
    const float w = float(tone.cols), h = float(tone.rows);
    const float dx = float(std::cos(p.lightAngle)), dy = float(std::sin(p.lightAngle));
    const float span = std::abs(dx) * w + std::abs(dy) * h;
    for (int r = 0; r < tone.rows; ++r) {
        float* v = tone.ptr<float>(r);
        for (int c = 0; c < tone.cols; ++c) {
            const float t = ((dx >= 0 ? float(c) : w - float(c)) * std::abs(dx) +
                             (dy >= 0 ? float(r) : h - float(r)) * std::abs(dy)) / span;
            v[c] *= float(1.0 - p.lightFalloff * t);
        }
    }
    // Keystone, then the tilt about the centre.
    const float kx = float(p.keystoneX) / 2, ky = float(p.keystoneY) / 2;
    const cv::Point2f from[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    cv::Point2f to[4] = {{w * std::max(0.0f, -ky), h * std::max(0.0f, -kx)},
                         {w * (1 - std::max(0.0f, -ky)), h * std::max(0.0f, kx)},
                         {w * (1 - std::max(0.0f, ky)), h * (1 - std::max(0.0f, kx))},
                         {w * std::max(0.0f, ky), h * (1 - std::max(0.0f, -kx))}};
    const double a = p.tiltDegrees * M_PI / 180.0;
    for (cv::Point2f& q : to) {
        const double x = q.x - w / 2, y = q.y - h / 2;
        q = cv::Point2f(float(x * std::cos(a) - y * std::sin(a) + w / 2), float(x * std::sin(a) + y * std::cos(a) + h / 2));
    }
    const cv::Mat m = cv::getPerspectiveTransform(from, to);
    cv::Mat warped;
    cv::warpPerspective(tone, warped, m, tone.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    if (p.blurSigma > 0.05) cv::GaussianBlur(warped, warped, cv::Size(0, 0), p.blurSigma);
    const cv::Size size(std::max(1, int(std::lround(w * p.scale))), std::max(1, int(std::lround(h * p.scale))));
    cv::Mat small;
    cv::resize(warped, small, size, 0, 0, cv::INTER_AREA);
    const double mean = cv::mean(small)[0];
    small = (small - mean) * p.contrast + mean;
    std::normal_distribution<float> noise(0.0f, float(p.noiseSigma));
    if (p.noiseSigma > 0) {
        for (int r = 0; r < small.rows; ++r) {
            float* v = small.ptr<float>(r);
            for (int c = 0; c < small.cols; ++c) v[c] += noise(rng);
        }
    }
    small.convertTo(line.image, CV_8U);
    if (p.jpegQuality > 0) {
        std::vector<uint8_t> bytes;
        cv::imencode(".jpg", line.image, bytes, {cv::IMWRITE_JPEG_QUALITY, p.jpegQuality});
        line.image = cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
    }
    for (PlacedGlyph& g : line.glyphs) {
        if (g.ink.empty()) continue;
        std::vector<cv::Point2f> centre = {{g.ink.x + g.ink.width / 2.0f, g.ink.y + g.ink.height / 2.0f}}, moved;
        cv::perspectiveTransform(centre, moved, m);
        const float gw = float(g.ink.width * p.scale), gh = float(g.ink.height * p.scale);
        g.ink = cv::Rect(int(std::lround(moved[0].x * p.scale - gw / 2)), int(std::lround(moved[0].y * p.scale - gh / 2)),
                         std::max(1, int(std::lround(gw))), std::max(1, int(std::lround(gh))));
    }
    line.pixelSize = std::max(1, int(std::lround(line.pixelSize * p.scale)));
}

/// UTF-32 of an ASCII or UTF-8 string.
inline std::u32string utf32(const std::string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extra && i + size_t(k) < text.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3F);
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

}  // namespace ocr::rendering
