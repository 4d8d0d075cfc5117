#pragma once
// Test images for the geometry, dewarp and segment tests: pages of text
// rendered with OpenCV's Hershey fonts, placed into frames with known
// homographies.

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/Quadrangle.h"

namespace geometry_test {

/// A page of text lines. `ink` (same size, 8-bit) is 255 where the text was
/// drawn without anti-aliasing; the page itself is drawn anti-aliased.
struct Page {
    cv::Mat gray;
    cv::Mat ink;
};

inline Page renderTextPage(cv::Size size, double fontScale, int thickness, unsigned seed, int paper = 245, int text = 25) {
    static const char* const kWords[] = {"invoice", "total", "amount", "date",  "name",  "street", "42",
                                         "payment", "due",   "ACCOUNT", "IBAN", "2024",  "number", "code",
                                         "reference", "city", "Q7X",    "value", "field", "sum"};
    cv::RNG rng(seed);
    Page page;
    page.gray = cv::Mat(size, CV_8UC1, cv::Scalar(paper));
    page.ink = cv::Mat::zeros(size, CV_8UC1);
    int baseline = 0;
    const cv::Size glyph = cv::getTextSize("Hg", cv::FONT_HERSHEY_SIMPLEX, fontScale, thickness, &baseline);
    const int lineStep = glyph.height * 2 + baseline;
    const int margin = size.width / 12;
    for (int y = margin + glyph.height; y < size.height - margin; y += lineStep) {
        std::string line;
        while (true) {
            std::string next = line + (line.empty() ? "" : " ") + kWords[rng.uniform(0, 20)];
            if (cv::getTextSize(next, cv::FONT_HERSHEY_SIMPLEX, fontScale, thickness, &baseline).width >
                size.width - 2 * margin)
                break;
            line = next;
        }
        cv::putText(page.gray, line, {margin, y}, cv::FONT_HERSHEY_SIMPLEX, fontScale, cv::Scalar(text), thickness,
                    cv::LINE_AA);
        cv::putText(page.ink, line, {margin, y}, cv::FONT_HERSHEY_SIMPLEX, fontScale, cv::Scalar(255), thickness,
                    cv::LINE_8);
    }
    return page;
}

/// A smooth, textured colour background (a table top) of the given size.
inline cv::Mat texturedBackground(cv::Size size, unsigned seed) {
    cv::RNG rng(seed);
    cv::Mat noise(size / 8, CV_32FC3);
    rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(1));
    cv::Mat coarse;
    cv::resize(noise, coarse, size, 0, 0, cv::INTER_CUBIC);
    cv::GaussianBlur(coarse, coarse, cv::Size(0, 0), 3);
    cv::Mat grain(size, CV_32FC3);
    rng.fill(grain, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(1));
    cv::Mat bg = coarse * 18 + grain * 6 + cv::Scalar(70, 95, 125);  // brownish wood
    cv::Mat out;
    bg.convertTo(out, CV_8UC3);
    return out;
}

inline std::vector<cv::Point2f> cornersOf(const Quadrangle& q) {
    std::vector<cv::Point2f> pts;
    for (const auto& p : q.points_) pts.emplace_back(p.x, p.y);
    return pts;
}

/// Pastes `page` (BGR) into `frame` so that its corners land on `where`.
inline void pasteWarped(const cv::Mat& page, cv::Mat& frame, const Quadrangle& where) {
    const Quadrangle pageQuad = Quadrangle::fromSize(page.cols, page.rows);
    const cv::Mat h = cv::getPerspectiveTransform(cornersOf(pageQuad), cornersOf(where));
    cv::Mat warped, mask;
    cv::warpPerspective(page, warped, h, frame.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::warpPerspective(cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)), mask, h, frame.size(), cv::INTER_NEAREST,
                        cv::BORDER_CONSTANT);
    warped.copyTo(frame, mask);
}

}  // namespace geometry_test
