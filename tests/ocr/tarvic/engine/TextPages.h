#pragma once
// Pages of text rendered with real fonts for the text detector and the image
// processing tests and benchmarks.

#include <string>

#include <opencv2/core.hpp>
#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

namespace textpages {

inline const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char* kSerif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";

/// Draws the text with its baseline's left end at `origin`, in grey `ink`;
/// anti-aliased.
inline void drawText(cv::Mat& page, const std::string& text, cv::Point origin, int height, int ink,
                     const char* font = kSans) {
    static thread_local cv::Ptr<cv::freetype::FreeType2> sans, sansBold, serif;
    cv::Ptr<cv::freetype::FreeType2>& ft = font == kSans ? sans : font == kSansBold ? sansBold : serif;
    if (!ft) {
        ft = cv::freetype::createFreeType2();
        ft->loadFontData(font, 0);
    }
    // The renderer draws on colour images only.
    cv::Mat colour;
    cv::cvtColor(page, colour, cv::COLOR_GRAY2BGR);
    ft->putText(colour, text, origin, height, cv::Scalar(ink, ink, ink), -1, cv::LINE_AA, true);
    cv::cvtColor(colour, page, cv::COLOR_BGR2GRAY);
}

/// Lines of sample text on a white page of the given size.
inline cv::Mat textPage(cv::Size size, int height, int ink = 0, int paper = 255, const char* font = kSans) {
    static const char* lines[] = {
        "Invoice 20931 shipped to Mara Lindqvist, Kestrel Road 14",
        "Quantity 12 at 4.75 each, total due within thirty days",
        "Serial numbers follow the order: QX-5512, QX-5513, QX-5514",
        "Questions? Write to the office before the end of the month",
    };
    cv::Mat page(size, CV_8UC1, cv::Scalar(paper));
    const int step = height * 2;
    for (int y = step, k = 0; y + height / 2 < size.height; y += step, ++k)
        drawText(page, lines[k % 4], {height, y}, height, ink, font);
    return page;
}

}  // namespace textpages
