/*
 * Measures an image view, a label and a button outside a window and compares sizes, images and
 * drawn pixels with values worked out by hand. Sizes are in points, so an image's scale and
 * orientation are applied before they are compared. Where drawing matters, TreeRenderer turns the
 * view into a matrix, in which OpenCV takes the row before the column and stores blue, green, red.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core.hpp>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TreeRenderer.h"

namespace plat {
namespace {

// Swaps the arguments for at(), which takes the row first, so callers can write x before y.
cv::Vec3b pixel(const cv::Mat& straight, int x, int y) {
    return Bitmap::flattened(straight, Color::white()).at<cv::Vec3b>(y, x);
}

TEST(ImageViewTest, ScaleAndOrientationDecideSizeAndPlacement) {
    // Stored 20 x 10 pixels: left half red, right half blue; scale 2; shown
    // turned a quarter clockwise, so upright it is 5 x 10 points, red on top.
    cv::Mat pixels(10, 20, CV_8UC3, cv::Scalar(255, 0, 0));
    pixels.colRange(0, 10).setTo(cv::Scalar(0, 0, 255));
    auto image = Image::create(pixels, 2.0, ImageOrientation::Right);
    ASSERT_TRUE(image);
    auto view = ImageView::create(image);
    EXPECT_EQ(view->intrinsicContentSize(), cv::Size2d(5, 10));
    EXPECT_EQ(view->frame(), cv::Rect2d(0, 0, 5, 10));

    // Centred in 20 x 20, the 5 x 10 image covers x 7.5 to 12.5 and y 5 to 15: y = 7 is in the red
    // half, y = 12 in the blue half, and x = 3 is background.
    view->setFrame({0, 0, 20, 20});
    view->setBackgroundColor(Color::white());
    view->setContentMode(ContentMode::Center);
    const cv::Mat out = TreeRenderer::render(*view);
    EXPECT_EQ(pixel(out, 10, 7), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(pixel(out, 10, 12), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(pixel(out, 3, 10), cv::Vec3b(255, 255, 255));

    // Aspect fit fills the height of a wide view; placement is exact.
    EXPECT_EQ(ImageView::placement({5, 10}, {0, 0, 40, 20}, ContentMode::ScaleAspectFit), cv::Rect2d(15, 0, 10, 20));
    // Fill takes the larger of 40/5 = 8 and 20/10 = 2, which gives 40 x 80 at y = (20 - 80) / 2 =
    // -30; fit takes the smaller.
    EXPECT_EQ(ImageView::placement({5, 10}, {0, 0, 40, 20}, ContentMode::ScaleAspectFill), cv::Rect2d(0, -30, 40, 80));
}

TEST(LabelTest, MeasuresAndDrawsWithTheSystemFont) {
    auto label = Label::create();
    EXPECT_EQ(label->intrinsicContentSize(), cv::Size2d(0, 0));
    label->setFont(Font::systemFont(20));
    label->setText("Total 42");
    const TextMetrics m = GraphicsContext::measureText("Total 42", Font::systemFont(20).style(Color::black()));
    const cv::Size2d size = label->intrinsicContentSize();
    // The label rounds the measured text up to whole points in both directions.
    EXPECT_EQ(size, cv::Size2d(std::ceil(m.size.width), std::ceil(m.size.height)));
    EXPECT_GT(size.width, 60);
    EXPECT_LT(size.width, 120);

    label->sizeToFit();
    label->setBackgroundColor(Color::white());
    const cv::Mat out = Bitmap::flattened(TreeRenderer::render(*label), Color::white());
    cv::Mat gray;
    // One channel serves as a grey picture, since the label holds only dark text on white.
    cv::extractChannel(out, gray, 0);
    // Dark glyph pixels in the white label.
    EXPECT_GT(cv::countNonZero(gray < 100), 40);
}

TEST(ButtonTest, StateFallbacksAndIntrinsicSize) {
    auto button = Button::create();
    auto normal = Image::create(cv::Mat(20, 30, CV_8UC4, cv::Scalar::all(255)));
    auto selected = Image::create(cv::Mat(40, 40, CV_8UC4, cv::Scalar::all(255)), 2.0);
    button->setImage(normal);
    // image() falls back to the normal image for a state without its own; ownImage() reports only
    // what was set for that state.
    EXPECT_EQ(button->image(ControlStateHighlighted), normal);
    EXPECT_EQ(button->ownImage(ControlStateSelected), nullptr);
    button->setImage(selected, ControlStateSelected);
    EXPECT_EQ(button->intrinsicContentSize(), cv::Size2d(30, 20));
    button->setSelected(true);
    EXPECT_EQ(button->image(button->state() | ControlStateHighlighted), selected) << "selected before normal";
    EXPECT_EQ(button->intrinsicContentSize(), cv::Size2d(20, 20));
    button->contentEdgeInsets = {1, 2, 3, 4};
    // Insets run top, left, bottom, right: 20 + 2 + 4 = 26 wide and 20 + 1 + 3 = 24 high.
    EXPECT_EQ(button->intrinsicContentSize(), cv::Size2d(26, 24));
}

// Title and image insets move each part by half the difference of opposite
// insets and leave the button's size alone.
TEST(ButtonTest, TitleAndImageInsetsMoveTheirPart) {
    auto root = View::create({0, 0, 80, 40});
    root->setBackgroundColor(Color::white());
    auto button = Button::create({0, 0, 80, 40});
    button->setImage(Image::create(cv::Mat(10, 10, CV_8UC4, cv::Scalar(0, 0, 0, 255))));
    root->addSubview(button);
    // The darkest column span of the picture (the image is the only ink).
    const auto inkColumns = [&] {
        cv::Mat gray;
        cv::extractChannel(TreeRenderer::render(*root), gray, 0);
        // Taking the maximum down each column leaves one row, so the first and last non-zero
        // points are the left and right edges of the ink.
        cv::Mat cols;
        cv::reduce(gray < 128, cols, 0, cv::REDUCE_MAX);
        std::vector<cv::Point> ink;
        cv::findNonZero(cols, ink);
        return ink.empty() ? cv::Vec2i(-1, -1) : cv::Vec2i(ink.front().x, ink.back().x);
    };
    // A 10 wide image centred in 80 starts at (80 - 10) / 2 = 35 and ends at column 44.
    EXPECT_EQ(inkColumns(), cv::Vec2i(35, 44));
    const cv::Size2d size = button->intrinsicContentSize();
    // Half of left minus right is (-6 - 0) / 2 = -3, so 35 becomes 32. The next case gives (4 + 4)
    // / 2 = 4, so 39.
    button->imageEdgeInsets = {0, -6, 0, 0};
    EXPECT_EQ(inkColumns(), cv::Vec2i(32, 41));
    button->imageEdgeInsets = {0, 4, 0, -4};
    EXPECT_EQ(inkColumns(), cv::Vec2i(39, 48));
    button->titleEdgeInsets = {0, 30, 0, 0};  // no title: nothing else moves
    EXPECT_EQ(inkColumns(), cv::Vec2i(39, 48));
    EXPECT_EQ(button->intrinsicContentSize(), size);
}

}  // namespace
}  // namespace plat
