/*
 * Checks PNG files, colour-filled canvases and flattening onto an opaque background. Pixels are
 * BGRA bytes: canvases hold colour premultiplied by alpha, while the PNG functions and the input
 * of flattened use straight colour.
 */
#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>

namespace plat {
namespace {

TEST(BitmapTest, PngKeepsStraightAlpha) {
    cv::Mat image(3, 4, CV_8UC4);
    // The largest values are 180, 200 and 242, so nothing saturates. Colours above their alpha,
    // such as red 7 at alpha 0, would be lost if the file went through premultiplied form.
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) image.at<cv::Vec4b>(y, x) = cv::Vec4b(x * 60, y * 100, 7, x * 80 + y);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bitmap-test-" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_TRUE(Bitmap::writePng(path, image));
    const cv::Mat back = Bitmap::readPng(path);
    std::filesystem::remove(path);
    ASSERT_EQ(back.type(), CV_8UC4);
    EXPECT_EQ(cv::norm(back, image, cv::NORM_INF), 0);

    EXPECT_TRUE(Bitmap::readPng("/nonexistent/none.png").empty());
    EXPECT_FALSE(Bitmap::writePng("/nonexistent/dir/x.png", image));
    // The path was writable above, so here the empty image is the reason for the refusal.
    EXPECT_FALSE(Bitmap::writePng(path, cv::Mat()));
}

TEST(BitmapTest, CanvasAndFlatteningUseTheRightAlphaForm) {
    const cv::Mat canvas = Bitmap::makeCanvas(2, 2, Color::rgba(1, 0, 0, 0.5));
    EXPECT_EQ(canvas.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 0, 128, 128));  // premultiplied
    EXPECT_TRUE(Bitmap::makeCanvas(0, 5).empty());
    cv::Mat straight(1, 1, CV_8UC4, cv::Scalar(0, 0, 255, 128));
    // Half red over white: (127, 127, 255).
    EXPECT_EQ(Bitmap::flattened(straight).at<cv::Vec3b>(0, 0), cv::Vec3b(127, 127, 255));
    // Black adds nothing, so red is 255 * 128 / 255 = 128.
    EXPECT_EQ(Bitmap::flattened(straight, Color::black()).at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 128));
}

}  // namespace
}  // namespace plat
