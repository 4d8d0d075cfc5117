/*
 * Checks how an image interprets stored pixels: orientation, scale, shared storage and refused
 * input. A table pairs each orientation with its mirror and axis flags, its EXIF number and the
 * pixels expected upright, and a loop drives the free functions and the image through it. The
 * remaining tests cover size in points and the inputs for which creation yields nothing.
 */
#include "platform/buffers/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>

namespace plat {
namespace {

// The width comes from the first row, so there must be at least one row and no later row may be
// shorter than it.
cv::Mat fromRows(const std::vector<std::vector<uint8_t>>& rows) {
    cv::Mat m(int(rows.size()), int(rows[0].size()), CV_8UC1);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) m.at<uint8_t>(y, x) = rows[y][x];
    return m;
}

TEST(ImageTest, OrientationTable) {
    // Stored pixels 0 1 2 / 3 4 5, and what is shown for each orientation.
    const cv::Mat stored = fromRows({{0, 1, 2}, {3, 4, 5}});
    struct Case {
        ImageOrientation orientation;
        bool mirrored, swaps;
        int exif;
        std::vector<std::vector<uint8_t>> shown;
    } cases[] = {
        {ImageOrientation::Up, false, false, 1, {{0, 1, 2}, {3, 4, 5}}},
        {ImageOrientation::Down, false, false, 3, {{5, 4, 3}, {2, 1, 0}}},
        {ImageOrientation::Left, false, true, 8, {{2, 5}, {1, 4}, {0, 3}}},
        {ImageOrientation::Right, false, true, 6, {{3, 0}, {4, 1}, {5, 2}}},
        {ImageOrientation::UpMirrored, true, false, 2, {{2, 1, 0}, {5, 4, 3}}},
        {ImageOrientation::DownMirrored, true, false, 4, {{3, 4, 5}, {0, 1, 2}}},
        {ImageOrientation::LeftMirrored, true, true, 5, {{0, 3}, {1, 4}, {2, 5}}},
        {ImageOrientation::RightMirrored, true, true, 7, {{5, 2}, {4, 1}, {3, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.orientation));
        EXPECT_EQ(isMirrored(c.orientation), c.mirrored);
        EXPECT_EQ(swapsAxes(c.orientation), c.swaps);
        EXPECT_EQ(exifOrientation(c.orientation), c.exif);
        // Together with the line above this proves a round trip, for example Left to 8 and back to
        // Left.
        EXPECT_EQ(imageOrientationFromExif(c.exif), c.orientation);

        auto image = Image::create(stored, 1.0, c.orientation);
        ASSERT_TRUE(image);
        cv::Mat shown = image->uprightPixels();
        cv::Mat expected = fromRows(c.shown);
        // Sizes must match before the comparison below, because cv::norm throws on matrices of
        // different size.
        ASSERT_EQ(shown.size(), expected.size());
        EXPECT_EQ(cv::norm(shown, expected, cv::NORM_INF), 0);
        EXPECT_EQ(image->size().width, expected.cols);
        EXPECT_EQ(image->size().height, expected.rows);
    }
    // EXIF numbers run from 1 to 8, so 0 and 9 sit just outside and fall back to Up.
    EXPECT_EQ(imageOrientationFromExif(0), ImageOrientation::Up);
    EXPECT_EQ(imageOrientationFromExif(9), ImageOrientation::Up);
    EXPECT_EQ(cv::norm(stored, fromRows({{0, 1, 2}, {3, 4, 5}}), cv::NORM_INF), 0) << "stored pixels untouched";
}

TEST(ImageTest, SizeIsInPointsAndPixelsAreShared) {
    cv::Mat pixels(480, 640, CV_8UC4, cv::Scalar(1, 2, 3, 255));
    auto image = Image::create(pixels, 2.0, ImageOrientation::Right);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels().data, pixels.data);
    // Right swaps the axes before scaling: 640x480 stored is shown as 480x640, and at scale 2 that
    // makes 240x320 points.
    EXPECT_EQ(image->size().width, 240);
    EXPECT_EQ(image->size().height, 320);
    EXPECT_EQ(image->bitsPerPixel(), 32);
    EXPECT_TRUE(image->hasAlpha());
    EXPECT_FALSE(image->isGray());
}

TEST(ImageTest, RefusesWhatIsNotAnImage) {
    cv::Mat good(4, 4, CV_8UC3);
    EXPECT_FALSE(Image::create(cv::Mat()));
    EXPECT_FALSE(Image::create(cv::Mat(4, 4, CV_16UC1)));
    EXPECT_FALSE(Image::create(cv::Mat(4, 4, CV_8UC2)));
    EXPECT_FALSE(Image::create(good, 0.0));
    // NaN needs its own case because a plain test for scale <= 0 is false for it.
    EXPECT_FALSE(Image::create(good, std::nan("")));
    EXPECT_FALSE(Image::create(good, 1.0, ImageOrientation(8)));
    EXPECT_TRUE(Image::create(good, 3.0, ImageOrientation::DownMirrored));
}

}  // namespace
}  // namespace plat
