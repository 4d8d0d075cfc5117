#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ocr/tarvic/engine/AdvancedImageProcessor.h"
#include "tests/ocr/tarvic/engine/TextPages.h"

namespace {

using ocr::AdvancedImageProcessor;

cv::Mat processed(const cv::Mat& gray, bool removeLines = false) {
    ocr::TarvicImageSet images(gray, gray, gray);
    ocr::TarvicEngineOptions options;
    options.removeNonTextLinesEnabled_ = removeLines;
    OcrEngineDelegate delegate;
    EXPECT_TRUE(AdvancedImageProcessor::process(images, options, &delegate));
    return images.processedImage_;
}

struct Score { double ink, background; };
Score score(const cv::Mat& out, const cv::Mat& inkMask) {
    const double ink = cv::countNonZero((out < 128) & inkMask) / double(cv::countNonZero(inkMask));
    const double bg = cv::countNonZero((out >= 128) & ~inkMask) / double(cv::countNonZero(~inkMask));
    return {ink, bg};
}

TEST(AdvancedExplore, Dump) {
    cv::Mat render = textpages::textPage({1280, 720}, 32);
    const cv::Mat ink = render < 128;
    cv::Mat light(render.size(), CV_32FC1);
    for (int x = 0; x < render.cols; ++x) light.col(x).setTo(1.0 - 0.8 * x / (render.cols - 1));
    cv::Mat photo;
    render.convertTo(photo, CV_32FC1);
    photo = (photo * 0.85 + 20).mul(light);
    cv::GaussianBlur(photo, photo, cv::Size(0, 0), 0.8);
    cv::Mat noise(render.size(), CV_32FC1);
    cv::RNG(5).fill(noise, cv::RNG::NORMAL, 0, 4);
    photo += noise;
    photo.convertTo(photo, CV_8UC1);
    cv::Mat out = processed(photo);
    Score s = score(out, ink);
    printf("ink %.4f bg %.4f\n", s.ink, s.background);
    cv::imwrite("/tmp/i22_photo.png", photo); cv::imwrite("/tmp/i22_ink.png", ink);
    cv::imwrite("/tmp/i22_photo_out.png", out);
}

}  // namespace
