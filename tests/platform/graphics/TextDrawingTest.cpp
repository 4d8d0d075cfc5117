#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"

namespace plat {
namespace {

TextStyle dejaVu(double size) {
    TextStyle s;
    s.fontFamily = "DejaVu Sans";
    s.fontSize = size;
    return s;
}

/// The box of every pixel with any alpha.
cv::Rect inkOf(const cv::Mat& canvas) {
    cv::Mat alpha;
    cv::extractChannel(canvas, alpha, 3);
    return cv::boundingRect(alpha);
}

TEST(TextDrawingTest, MeasuresAKnownStringInDejaVu) {
    // DejaVu Sans advances for "Hello, World" sum to 12482 font units (2048
    // per em): 121.9 px at 20 px, less a little kerning. Its line is
    // (1901 + 483) / 2048 em high: 23.3 px.
    const TextMetrics m = GraphicsContext::measureText("Hello, World", dejaVu(20));
    EXPECT_GT(m.size.width, 117.0);
    EXPECT_LT(m.size.width, 123.0);
    EXPECT_GT(m.size.height, 22.5);
    EXPECT_LT(m.size.height, 24.5);
    EXPECT_NEAR(m.baseline, 1901.0 / 2048 * 20, 1.0);
    EXPECT_EQ(m.lineCount, 1);
    // Twice the size, twice the width; bold is wider.
    const TextMetrics twice = GraphicsContext::measureText("Hello, World", dejaVu(40));
    EXPECT_NEAR(twice.size.width, 2 * m.size.width, 1.0);
    TextStyle bold = dejaVu(20);
    bold.weight = 700;
    EXPECT_GT(GraphicsContext::measureText("Hello, World", bold).size.width, m.size.width + 5);
}

TEST(TextDrawingTest, DrawnTextHasInkInsideTheMeasuredBox) {
    TextStyle style = dejaVu(20);
    style.color = Color::rgba(0, 0, 1);
    const TextMetrics m = GraphicsContext::measureText("Hello, World", style);
    cv::Mat canvas = Bitmap::makeCanvas(200, 60);
    GraphicsContext g(canvas);
    g.drawText("Hello, World", style, cv::Point2d(10, 10));
    const cv::Rect ink = inkOf(canvas);
    ASSERT_GT(ink.area(), 0);
    EXPECT_GE(ink.x, 10);
    EXPECT_GE(ink.y, 10);
    EXPECT_LE(ink.x + ink.width, 10 + m.size.width + 1);
    EXPECT_LE(ink.y + ink.height, 10 + m.size.height + 1);
    EXPECT_GT(ink.width, 0.9 * m.size.width);
    // The pixels inked are those the measured ink box promised.
    EXPECT_NEAR(ink.x, 10 + m.inkRect.x, 1.5);
    EXPECT_NEAR(ink.y, 10 + m.inkRect.y, 1.5);
    EXPECT_NEAR(ink.x + ink.width, 10 + m.inkRect.x + m.inkRect.width, 1.5);
    EXPECT_NEAR(ink.y + ink.height, 10 + m.inkRect.y + m.inkRect.height, 1.5);
    // Capitals stand on the baseline; only the comma goes below it.
    EXPECT_LT(m.inkRect.y + m.inkRect.height, m.baseline + 5);
    EXPECT_GT(m.inkRect.y + m.inkRect.height, m.baseline + 1);
    // The text is drawn in its colour: somewhere a fully inked blue pixel.
    double maxBlue = 0;
    cv::minMaxLoc(cv::Mat(canvas.reshape(1, int(canvas.total())).col(0)), nullptr, &maxBlue);
    EXPECT_EQ(maxBlue, 255);
}

TEST(TextDrawingTest, WrapsAlignsAndLimitsLines) {
    const std::string text = "The quick brown fox jumps over the lazy dog again and again";
    TextStyle style = dejaVu(16);
    const TextMetrics oneLine = GraphicsContext::measureText(text, style);
    style.wrapWidth = 150;
    const TextMetrics wrapped = GraphicsContext::measureText(text, style);
    EXPECT_GE(wrapped.lineCount, 3);
    EXPECT_LE(wrapped.size.width, 150);
    EXPECT_NEAR(wrapped.size.height, wrapped.lineCount * oneLine.size.height, 1.0);

    // At most two lines, with or without an ellipsis.
    for (bool ellipsis : {true, false}) {
        SCOPED_TRACE(ellipsis);
        style.maxLines = 2;
        style.truncateTail = ellipsis;
        const TextMetrics two = GraphicsContext::measureText(text, style);
        EXPECT_EQ(two.lineCount, 2);
        EXPECT_NEAR(two.size.height, 2 * oneLine.size.height, 1.0);
    }
    // Line limits count lines across paragraphs, also without a wrap width.
    TextStyle paragraphs = dejaVu(16);
    paragraphs.maxLines = 2;
    EXPECT_EQ(GraphicsContext::measureText("one\ntwo\nthree\nfour", paragraphs).lineCount, 2);
    paragraphs.truncateTail = false;
    EXPECT_EQ(GraphicsContext::measureText("one\ntwo\nthree\nfour", paragraphs).lineCount, 2);

    // Right and centre alignment in a box; vertical centring.
    struct Case {
        TextAlignment alignment;
        double expectedLeft;  // of the ink, in a 200-wide box at x = 0
    } cases[] = {{TextAlignment::Left, 0}, {TextAlignment::Center, 100}, {TextAlignment::Right, 200}};
    TextStyle word = dejaVu(20);
    const TextMetrics wm = GraphicsContext::measureText("Word", word);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.alignment));
        word.alignment = c.alignment;
        cv::Mat canvas = Bitmap::makeCanvas(200, 100);
        GraphicsContext g(canvas);
        g.drawText("Word", word, cv::Rect2d(0, 0, 200, 100), VerticalAlignment::Center);
        const cv::Rect ink = inkOf(canvas);
        const double centre = ink.x + ink.width / 2.0;
        const double expectedCentre = c.expectedLeft + (c.alignment == TextAlignment::Left     ? wm.size.width / 2
                                                        : c.alignment == TextAlignment::Right ? -wm.size.width / 2
                                                                                               : 0);
        EXPECT_NEAR(centre, expectedCentre, 3.0);
        // The line box sits in the middle of the 100-high box.
        EXPECT_NEAR(ink.y + ink.height, (100 - wm.size.height) / 2 + wm.baseline, 1.5);
    }
}

TEST(TextDrawingTest, InvalidUtf8AndEmptyTextAreHarmless) {
    const TextMetrics empty = GraphicsContext::measureText("", dejaVu(20));
    EXPECT_EQ(empty.size.width, 0);
    EXPECT_EQ(empty.lineCount, 1);
    const TextMetrics bad = GraphicsContext::measureText(std::string("ab\xff\xfe", 4), dejaVu(20));
    EXPECT_GT(bad.size.width, 0);
    cv::Mat canvas = Bitmap::makeCanvas(50, 30);
    GraphicsContext g(canvas);
    g.drawText(std::string("a\xc3", 2), dejaVu(20), cv::Point2d(0, 0));
    EXPECT_GT(inkOf(canvas).area(), 0);
    // Sizes that are no size, and a family no font has, still lay out.
    for (double size : {0.0, -5.0, double(NAN)}) EXPECT_EQ(GraphicsContext::measureText("abc", dejaVu(size)).size.width, 0);
    TextStyle unknown = dejaVu(20);
    unknown.fontFamily = "No Such Family";
    EXPECT_GT(GraphicsContext::measureText("abc", unknown).size.width, 10);
}

}  // namespace
}  // namespace plat
