#pragma once
// Pages of printed text for segmentation tests and benchmarks: glyphs of a
// real font (DejaVu Sans, Liberation Sans from the Debian font packages)
// rendered with FreeType onto a white 8-bit page, optionally turned and
// binarised.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>

#include <opencv2/imgproc.hpp>

namespace ocr::testing {

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

class FontRenderer {
public:
    FontRenderer(const char* path, int pixelSize) {
        if (FT_Init_FreeType(&library_) != 0) return;
        if (FT_New_Face(library_, path, 0, &face_) != 0) {
            face_ = nullptr;
            return;
        }
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize));
    }
    FontRenderer(const FontRenderer&) = delete;
    FontRenderer& operator=(const FontRenderer&) = delete;
    ~FontRenderer() {
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }

    bool ok() const { return face_ != nullptr; }

    /// Draws ASCII text in black from pen position (x, baseline); returns the
    /// pen's x after the last glyph.
    int draw(cv::Mat& page, const std::string& text, int x, int baseline) const {
        if (!ok()) return x;
        for (const char ch : text) {
            if (FT_Load_Char(face_, static_cast<unsigned char>(ch), FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = face_->glyph;
            const FT_Bitmap& bm = g->bitmap;
            for (unsigned r = 0; r < bm.rows; ++r) {
                const int y = baseline - g->bitmap_top + static_cast<int>(r);
                if (y < 0 || y >= page.rows) continue;
                for (unsigned c = 0; c < bm.width; ++c) {
                    const int px = x + g->bitmap_left + static_cast<int>(c);
                    if (px < 0 || px >= page.cols) continue;
                    uint8_t& p = page.at<uint8_t>(y, px);
                    p = static_cast<uint8_t>(std::min<int>(p, 255 - bm.buffer[r * bm.pitch + c]));
                }
            }
            x += static_cast<int>(g->advance.x >> 6);
        }
        return x;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

inline cv::Mat whitePage(int width, int height) { return cv::Mat(height, width, CV_8UC1, cv::Scalar(255)); }

/// The page turned by `degrees` (counter-clockwise) about its centre, white
/// outside.
inline cv::Mat rotated(const cv::Mat& page, double degrees) {
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(page.cols / 2.0f, page.rows / 2.0f), degrees, 1.0);
    cv::Mat out;
    cv::warpAffine(page, out, m, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    return out;
}

/// Black where the page is darker than mid-grey, white elsewhere.
inline cv::Mat binarised(const cv::Mat& page) {
    cv::Mat out;
    cv::threshold(page, out, 127, 255, cv::THRESH_BINARY);
    return out;
}

}  // namespace ocr::testing
