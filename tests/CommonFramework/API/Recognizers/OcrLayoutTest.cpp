// The public OCR layout made from native OCR results.

#include "CommonFramework/API/Recognizers/QZVOcrLayout.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using P = cv::Point2d;

// Builds a character whose height field disagrees with its box, so a test can tell which of the
// two the layout used. The default font 1 maps to public font 0.
ocr::OcrChar nativeChar(char16_t value, ocr::Box box, uint8_t font = 1) {
    ocr::OcrChar c;
    c.value = value;
    c.box = box;
    c.font = font;
    c.quality = 77;
    c.height = 99;  // not what the layout reads
    return c;
}

/// One block with a line per text, characters 10 pixels apart; line and
/// block boxes left as not yet calculated.
ocr::OcrResult resultOf(std::initializer_list<std::u16string> lines) {
    ocr::OcrBlock block;
    int16_t y = 0;
    for (const std::u16string& text : lines) {
        ocr::OcrLine line;
        int16_t x = 0;
        for (char16_t value : text) {
            line.chars_.push_back({nativeChar(value, {x, y, 8, 12}), {}});
            x += 10;
        }
        block.lines_.push_back(line);
        y += 20;
    }
    ocr::OcrResult result;
    result.blocks_.push_back(block);
    return result;
}

// Corner order is upper left, upper right, lower left, lower right; the expected lists below
// follow it.
std::vector<P> cornersOf(const QZVPosition& p) { return {p.ul(), p.ur(), p.ll(), p.lr()}; }

TEST(OcrLayoutTest, EmptyResultGivesAnEmptyLayout) {
    // The braces matter: with parentheses this line would declare a function, not a layout.
    const QZVOcrLayout layout{ocr::OcrResult()};
    EXPECT_TRUE(layout.blocks().empty());
    EXPECT_EQ(layout.box(), cv::Rect2d(-1, -1, 0, 0));
    EXPECT_EQ(layout.string(), "");
    EXPECT_EQ(layout.description(), "");
    EXPECT_EQ(layout.transform(), QZVAffineTransform::identity());
    EXPECT_FALSE(layout.transformInvalid());
    EXPECT_FALSE(layout.flipped());
}

TEST(OcrLayoutTest, TransformAndFlagsComeFromTheResult) {
    ocr::OcrResult result;
    result.flipped_ = true;
    // The matrix is given row by row, while the affine transform lists it column by column without
    // the last row: (1, 4), (2, 5), then the translation (3, 6).
    result.transform_ = cv::Matx33d(1, 2, 3, 4, 5, 6, 0, 0, 1);
    QZVOcrLayout layout(result);
    EXPECT_EQ(layout.transform(), (QZVAffineTransform{1, 4, 2, 5, 3, 6}));
    EXPECT_TRUE(layout.flipped());
    EXPECT_FALSE(layout.transformInvalid());

    // Row 1, column 2 is the vertical translation. One entry that is not a number is enough to
    // mark the transform invalid when the layout is built.
    result.transform_(1, 2) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(QZVOcrLayout(result).transformInvalid());
    // Setting the transform later does not check it again.
    layout.setTransform({std::nan(""), 0, 0, 1, 0, 0});
    EXPECT_FALSE(layout.transformInvalid());
}

TEST(OcrLayoutTest, CharacterPositionsAndValues) {
    ocr::OcrResult result = resultOf({u"A"});
    ocr::CharWithVariants& position = result.blocks_.front().lines_.front().chars_.front();
    // The box is x, y, width, height, so the right edge is 10 + 5 = 15, the bottom 20 + 8 = 28 and
    // the centre (12.5, 24).
    position.char_ = nativeChar(u'A', {10, 20, 5, 8}, 255);
    position.char_.isUncertain = true;
    position.variants_ = {nativeChar(u'4', {10, 20, 5, 8}), nativeChar(u'4', {10, 20, 5, 8})};

    const QZVOcrLayout layout(result);
    const QZVCharWithVariants& cwv = *layout.blocks()[0]->lines()[0]->chars()[0];
    const QZVOcrChar& c = *cwv.character();
    EXPECT_EQ(cornersOf(*c.position()), (std::vector<P>{{10, 20}, {15, 20}, {10, 28}, {15, 28}}));
    EXPECT_EQ(c.position()->center(), P(12.5, 24));
    EXPECT_EQ(c.position()->upperMiddle(), P(12.5, 20));
    EXPECT_EQ(c.position()->lowerMiddle(), P(12.5, 28));
    EXPECT_EQ(c.position()->height(), 8);
    // Taken from the box; the native height field holds 99.
    EXPECT_EQ(c.height(), 8);
    EXPECT_EQ(c.value(), u'A');
    EXPECT_TRUE(c.isUncertain());
    EXPECT_EQ(c.quality(), 77);
    EXPECT_EQ(c.font(), 77);  // native 255, any font
    ASSERT_EQ(cwv.variants().size(), 2u) << "equal alternatives stay distinct";
    EXPECT_NE(cwv.variants()[0], cwv.variants()[1]);
    EXPECT_EQ(cwv.variants()[0]->value(), u'4');

    // A character made from a value alone.
    const QZVOcrChar plain(u'x', c.position(), 3);
    EXPECT_FALSE(plain.isUncertain());
    EXPECT_EQ(plain.quality(), 100);
    EXPECT_EQ(plain.font(), 0);
}

TEST(OcrLayoutTest, NativeFontNumbersMapToPublicOnes) {
    // Native fonts without a public number, such as 81, 100 and 254, give 0, the same as native 1.
    // The reverse direction therefore cannot recover them.
    const std::pair<int, int64_t> cases[] = {{255, 77}, {0, 75},  {1, 0},   {2, 71},  {3, 1},   {13, 11},
                                             {14, 72},  {15, 12}, {32, 29}, {33, 31}, {72, 70}, {73, 81},
                                             {74, 73},  {75, 74}, {76, 30}, {77, 76}, {78, 78}, {80, 80},
                                             {81, 0},   {100, 0}, {254, 0}};
    for (const auto& [native, expected] : cases) EXPECT_EQ(QZVOcrChar::publicFontOf(uint8_t(native)), expected) << native;
}

TEST(OcrLayoutTest, TextsOfBlocksAndLines) {
    const QZVOcrLayout layout(resultOf({u"AB", u"CD"}));
    ASSERT_EQ(layout.blocks().size(), 1u);
    const QZVOcrBlock& block = *layout.blocks()[0];
    EXPECT_EQ(block.string(), "AB\nCD\n");
    // A block ends every line with a line feed, and the layout adds one more after each block,
    // hence the two at the end.
    EXPECT_EQ(layout.string(), "AB\nCD\n\n");
    EXPECT_EQ(block.description(), "Line 0:AB;Line 1:CD;");
    EXPECT_EQ(layout.description(), "******** Block 0 ******\nLine 0:AB;Line 1:CD;\n");

    // Code units outside ASCII, a surrogate pair split over two positions,
    // and a lone surrogate.
    const QZVOcrLayout unicode(resultOf({u"\u010d\U0001F600", u"\xD800"}));
    EXPECT_EQ(unicode.string(), "\xC4\x8D\xF0\x9F\x98\x80\n\xEF\xBF\xBD\n\n");
}

TEST(OcrLayoutTest, LinePositionsUseTheBoxesHeldBeforeTheBoundingBoxIsComputed) {
    ocr::OcrResult result = resultOf({u"AB", u"CD"});
    // The second line carries a box of its own; the first has none yet.
    result.blocks_.front().lines_.back().box_ = {0, 20, 18, 12};
    result.blocks_.front().lines_.back().boxCalculated_ = true;

    const QZVOcrLayout layout(result);
    const auto& lines = layout.blocks()[0]->lines();
    // Line and block positions come from the boxes stored at that moment. A box not yet calculated
    // shows up as -1 in all four corners, although the characters of the line do have boxes.
    EXPECT_EQ(cornersOf(*lines[0]->position()), std::vector<P>(4, P(-1, -1)));
    EXPECT_EQ(lines[1]->position()->rect(), cv::Rect2d(0, 20, 18, 12));
    EXPECT_EQ(cornersOf(*layout.blocks()[0]->position()), std::vector<P>(4, P(-1, -1)));
    // The layout's box is computed over every line.
    EXPECT_EQ(layout.box(), cv::Rect2d(0, 0, 18, 32));
    EXPECT_EQ(layout.position()->lr(), P(18, 32));
    // The caller's result is left as it was.
    EXPECT_FALSE(result.blocks_.front().boxCalculated_);
}

TEST(OcrLayoutTest, PositionsComputeTheirDerivedPointsOnce) {
    QZVPosition position(P(0, 0), P(4, 0), P(0, 3), P(4, 3));
    // This first read matters: it fixes the centre as well as the height, before the corner is
    // moved.
    EXPECT_EQ(position.height(), 3);
    position.setUl(P(-10, -10));
    // Still the mean of the original corners, (0 + 4 + 0 + 4) / 4 = 2 and (0 + 0 + 3 + 3) / 4 =
    // 1.5, although the upper left corner has changed.
    EXPECT_EQ(position.center(), P(2, 1.5));
    EXPECT_EQ(position.height(), 3);
    const auto moved = position.positionWithOffset(P(1, 1));
    EXPECT_EQ(moved->ul(), P(-9, -9));
    // The offset position is a new object that starts from the moved corners: x is (-9 + 5 + 1 +
    // 5) / 4 = 0.5 and y is (-9 + 1 + 4 + 4) / 4 = 0.
    EXPECT_EQ(moved->center(), P(0.5, 0));
    EXPECT_EQ(moved->rect(), cv::Rect2d(-9, -9, 14, 13));
    // The far edges of a native box are summed in 32 bits.
    const auto wide = QZVOcrLayout::positionFromOcrBox({32000, 0, 32000, 1});
    EXPECT_EQ(wide->lr(), P(64000, 1));
}

TEST(OcrLayoutTest, DrawingPutsCharactersWhereTheTransformSays) {
    ocr::OcrResult result = resultOf({u"W"});
    result.blocks_.front().lines_.front().chars_.front().char_.box = {20, 10, 16, 20};
    QZVOcrLayout layout(result);
    layout.setTransform(QZVAffineTransform::scale(2, 2));
    cv::Mat canvas(120, 160, CV_8UC3, cv::Scalar(0, 0, 0));
    layout.draw(canvas);

    // The glyph sits around the character's centre (28, 20) scaled to (56, 40).
    cv::Point brightest;
    double maxValue = 0;
    cv::Mat green;
    // Channel 1 is green in OpenCV's blue, green, red order.
    cv::extractChannel(canvas, green, 1);
    cv::minMaxLoc(green, nullptr, &maxValue, nullptr, &brightest);
    EXPECT_GT(maxValue, 150);
    // The brightest pixel may lie on any stroke of the glyph, so the check allows 24 pixels either
    // way around the centre.
    EXPECT_NEAR(brightest.x, 56, 24);
    EXPECT_NEAR(brightest.y, 40, 24);
    const cv::Vec3b p = canvas.at<cv::Vec3b>(brightest);
    EXPECT_GE(p[1], p[2]) << "light green";
    EXPECT_EQ(cv::countNonZero(green(cv::Rect(110, 0, 50, 120))), 0) << "nothing far from it";

    // An outline in red over a faint dark fill.
    cv::Mat white(40, 40, CV_8UC3, cv::Scalar(255, 255, 255));
    QZVOcrLayout::drawPosition(white, QZVAffineTransform::identity(), QZVPosition(P(10, 10), P(30, 10), P(10, 30), P(30, 30)));
    // at() takes the row first, so (10, 20) lies on the top edge and (20, 20) in the middle. The
    // fill darkens white by about five per cent, 255 to 242, and a pixel outside the outline stays
    // untouched.
    EXPECT_EQ(white.at<cv::Vec3b>(10, 20), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(white.at<cv::Vec3b>(20, 20), cv::Vec3b(242, 242, 242));
    EXPECT_EQ(white.at<cv::Vec3b>(2, 2), cv::Vec3b(255, 255, 255));
}

}  // namespace
