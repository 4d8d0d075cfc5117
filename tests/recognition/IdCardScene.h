#pragma once
// A synthetic identity card for the tests of the recognizers that capture or
// read whole documents: a name line and a date printed in DejaVu Sans on a
// light card with a photo box, warped onto a dark textured frame by a known
// homography and, on request, lit unevenly.

#include <array>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/core/imaging/GeometryTestImages.h"

namespace qzx::id_card {

inline constexpr const char* kSansFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kSansBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

/// Card size in pixels (ID-1 proportions) and its fields as fractions of it.
inline constexpr int kCardWidth = 1000;
inline constexpr int kCardHeight = 630;
inline const cv::Rect_<float> kNameField{0.33f, 0.36f, 0.64f, 0.13f};
inline const cv::Rect_<float> kDateField{0.33f, 0.62f, 0.40f, 0.13f};

inline const std::string kName = "ANNA MARIA ERIKSSON";
inline const std::string kDate = "15.03.1988";

inline void putText(cv::Mat& image, const std::string& text, const char* font, int height, cv::Point origin) {
    cv::Ptr<cv::freetype::FreeType2> ft = cv::freetype::createFreeType2();
    ft->loadFontData(font, 0);
    ft->putText(image, text, origin, height, cv::Scalar(40, 35, 30), cv::FILLED, cv::LINE_AA, true);
}

/// The flat card.
inline cv::Mat card() {
    cv::Mat c(kCardHeight, kCardWidth, CV_8UC3, cv::Scalar(222, 232, 238));
    cv::rectangle(c, cv::Rect(0, 0, kCardWidth, 110), cv::Scalar(236, 222, 200), cv::FILLED);
    cv::Ptr<cv::freetype::FreeType2> ft = cv::freetype::createFreeType2();
    ft->loadFontData(kSansBoldFont, 0);
    ft->putText(c, "IDENTITY CARD", {40, 75}, 52, cv::Scalar(120, 70, 30), cv::FILLED, cv::LINE_AA, true);
    cv::rectangle(c, cv::Rect(40, 170, 250, 320), cv::Scalar(160, 170, 185), cv::FILLED);
    putText(c, "NAME", kSansFont, 24, {330, 190});
    putText(c, kName, kSansFont, 46, {int(kNameField.x * kCardWidth) + 8, int(kNameField.y * kCardHeight) + 60});
    putText(c, "DATE OF BIRTH", kSansFont, 24, {330, 350});
    putText(c, kDate, kSansFont, 46, {int(kDateField.x * kCardWidth) + 8, int(kDateField.y * kCardHeight) + 60});
    return c;
}

struct Frame {
    cv::Mat bgr;
    /// Where the card's upper-left, upper-right, lower-left and lower-right
    /// corners land.
    std::array<cv::Point2f, 4> corners;
    cv::Matx33d homography;
};

/// The card warped onto a dark textured frame so that its corners land at
/// `corners`; `lit` multiplies the frame by a smooth light falling off to
/// one side.
inline Frame place(const cv::Mat& flat, cv::Size frameSize, const std::array<cv::Point2f, 4>& corners,
                   bool lit = false, unsigned seed = 3) {
    Frame f;
    f.corners = corners;
    const std::array<cv::Point2f, 4> from{cv::Point2f(0, 0), cv::Point2f(float(flat.cols), 0),
                                          cv::Point2f(0, float(flat.rows)),
                                          cv::Point2f(float(flat.cols), float(flat.rows))};
    const cv::Mat h = cv::getPerspectiveTransform(from.data(), corners.data());
    f.homography = cv::Matx33d(h);
    cv::Mat background = geometry_test::texturedBackground(frameSize, seed);
    background.convertTo(background, -1, 0.45);
    cv::Mat warped, mask;
    cv::warpPerspective(flat, warped, h, frameSize, cv::INTER_LINEAR);
    cv::warpPerspective(cv::Mat(flat.size(), CV_8UC1, cv::Scalar(255)), mask, h, frameSize, cv::INTER_LINEAR);
    f.bgr = background;
    warped.copyTo(f.bgr, mask > 128);
    if (lit) {
        cv::Mat light(frameSize, CV_32FC3);
        for (int y = 0; y < light.rows; ++y)
            for (int x = 0; x < light.cols; ++x) {
                const float v = 1.05f - 0.3f * float(x) / float(light.cols) - 0.1f * float(y) / float(light.rows);
                light.at<cv::Vec3f>(y, x) = cv::Vec3f(v, v, v);
            }
        cv::Mat lit32;
        f.bgr.convertTo(lit32, CV_32FC3);
        cv::multiply(lit32, light, lit32);
        lit32.convertTo(f.bgr, CV_8UC3);
    }
    return f;
}

}  // namespace qzx::id_card
