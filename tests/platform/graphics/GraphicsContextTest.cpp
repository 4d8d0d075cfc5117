#include "platform/graphics/GraphicsContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/graphics/Bitmap.h"

namespace plat {
namespace {

const Color kRed = Color::rgba(1, 0, 0);

cv::Vec4b px(const cv::Mat& m, int x, int y) { return m.at<cv::Vec4b>(y, x); }
int alphaAt(const cv::Mat& m, int x, int y) { return px(m, x, y)[3]; }

/// The standard normal distribution function.
double phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

TEST(GraphicsContextTest, RoundedRectCornersAreCutAndTheEdgesAreFull) {
    cv::Mat canvas = Bitmap::makeCanvas(100, 100);
    GraphicsContext g(canvas);
    ASSERT_TRUE(g.valid());
    g.setFillColor(kRed);
    g.fillPath(Path::roundedRect({10, 10, 80, 60}, 20));
    // Premultiplied BGRA: opaque red is (0, 0, 255, 255).
    EXPECT_EQ(px(canvas, 50, 40), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(alphaAt(canvas, 30, 10), 255);  // top edge, past the corner's arc
    EXPECT_EQ(alphaAt(canvas, 10, 30), 255);  // left edge, below it
    EXPECT_EQ(alphaAt(canvas, 17, 17), 255);  // inside the arc (17.7 from its centre)
    EXPECT_EQ(alphaAt(canvas, 10, 10), 0);    // the corner itself is cut
    EXPECT_EQ(alphaAt(canvas, 14, 14), 0);    // 22.6 from the arc's centre
    EXPECT_EQ(alphaAt(canvas, 89, 69), 0);    // the opposite corner
    // Pixels the arc crosses are partly covered, alike on both sides of the diagonal.
    EXPECT_GT(alphaAt(canvas, 15, 15), 2);  // the arc cuts its inner corner only
    EXPECT_LT(alphaAt(canvas, 15, 15), 30);
    EXPECT_GT(alphaAt(canvas, 16, 15), 120);
    EXPECT_LT(alphaAt(canvas, 16, 15), 230);
    EXPECT_EQ(alphaAt(canvas, 16, 15), alphaAt(canvas, 15, 16));
    EXPECT_EQ(alphaAt(canvas, 16, 16), 255);
    EXPECT_EQ(alphaAt(canvas, 9, 40), 0);
    EXPECT_EQ(alphaAt(canvas, 90, 40), 0);

    // A radius beyond half the short side becomes half of it: a pill 60 high.
    cv::Mat pill = Bitmap::makeCanvas(100, 100);
    GraphicsContext p(pill);
    p.setFillColor(kRed);
    p.fillPath(Path::roundedRect({10, 10, 80, 60}, 100));
    EXPECT_EQ(alphaAt(pill, 11, 40), 255);  // the left end's middle reaches the rect's edge
    EXPECT_GT(alphaAt(pill, 10, 40), 240);
    EXPECT_EQ(alphaAt(pill, 13, 15), 0);
    EXPECT_EQ(alphaAt(pill, 40, 10), 255);
}

TEST(GraphicsContextTest, StrokeWidthCapsAndDashes) {
    struct Case {
        LineCap cap;
        int firstInkedColumn;
    } cases[] = {{LineCap::Butt, 20}, {LineCap::Square, 18}, {LineCap::Round, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.cap));
        cv::Mat canvas = Bitmap::makeCanvas(100, 100);
        GraphicsContext g(canvas);
        g.setStrokeColor(kRed);
        g.setLineWidth(4);
        g.setLineCap(c.cap);
        g.moveTo(20, 50);
        g.lineTo(80, 50);
        g.stroke();
        // A width of 4 centred on y = 50 covers rows 48 to 51 exactly.
        for (int y = 46; y <= 53; ++y) EXPECT_EQ(alphaAt(canvas, 50, y), (y >= 48 && y <= 51) ? 255 : 0) << y;
        EXPECT_EQ(alphaAt(canvas, c.firstInkedColumn - 1, 50), 0);
        EXPECT_GT(alphaAt(canvas, c.firstInkedColumn, 49), 0);
    }

    cv::Mat dashed = Bitmap::makeCanvas(100, 20);
    GraphicsContext g(dashed);
    g.setStrokeColor(kRed);
    g.setLineWidth(2);
    g.setLineDash({10, 5}, 0);
    g.moveTo(0, 10);
    g.lineTo(100, 10);
    g.stroke();
    for (int x : {0, 9, 15, 24, 30}) EXPECT_EQ(alphaAt(dashed, x, 10), 255) << x;
    for (int x : {10, 14, 25, 29}) EXPECT_EQ(alphaAt(dashed, x, 10), 0) << x;
}

TEST(GraphicsContextTest, AlphaCompositesInPremultipliedForm) {
    // Half-transparent red over opaque white: red stays full, blue and green halve.
    cv::Mat canvas = Bitmap::makeCanvas(10, 10, Color::white());
    GraphicsContext g(canvas);
    g.setFillColor(Color::rgba(1, 0, 0, 0.5));
    g.fillRect({0, 0, 10, 10});
    const cv::Vec4b over = px(canvas, 5, 5);
    EXPECT_EQ(over[2], 255);
    EXPECT_NEAR(over[0], 127.5, 1);
    EXPECT_NEAR(over[1], 127.5, 1);
    EXPECT_EQ(over[3], 255);

    // Global alpha multiplies the colour's: 0.5 * 0.5 of blue on a clear canvas.
    cv::Mat clear = Bitmap::makeCanvas(10, 10);
    GraphicsContext c(clear);
    c.setAlpha(0.5);
    c.setFillColor(Color::rgba(0, 0, 1, 0.5));
    c.fillRect({0, 0, 10, 10});
    const cv::Vec4b quarter = px(clear, 5, 5);
    EXPECT_NEAR(quarter[0], 64, 1);  // premultiplied blue
    EXPECT_NEAR(quarter[3], 64, 1);
    const cv::Vec4b straight = Bitmap::straightFromPremultiplied(clear).at<cv::Vec4b>(5, 5);
    EXPECT_EQ(straight[0], 255);
    EXPECT_EQ(straight[2], 0);

    // A straight BGRA image drawn 1:1 keeps its pixel; over white it blends by its alpha.
    cv::Mat image(4, 4, CV_8UC4, cv::Scalar(200, 100, 50, 128));
    cv::Mat onClear = Bitmap::makeCanvas(8, 8);
    GraphicsContext ic(onClear);
    ic.drawImage(image, cv::Point2d(2, 2), 1.0);
    EXPECT_EQ(px(onClear, 3, 3), cv::Vec4b(100, 50, 25, 128));
    EXPECT_EQ(alphaAt(onClear, 1, 3), 0);
    cv::Mat onWhite = Bitmap::makeCanvas(8, 8, Color::white());
    GraphicsContext iw(onWhite);
    iw.drawImage(image, cv::Point2d(2, 2), 1.0);
    const cv::Vec4b blended = px(onWhite, 3, 3);
    EXPECT_NEAR(blended[0], 100 + 127, 1);  // premultiplied source + white * (1 - alpha)
    EXPECT_NEAR(blended[1], 50 + 127, 1);
    EXPECT_NEAR(blended[2], 25 + 127, 1);
    EXPECT_EQ(blended[3], 255);
}

TEST(GraphicsContextTest, PremultipliedConversionsRoundBothWays) {
    cv::Mat straight(1, 3, CV_8UC4);
    straight.at<cv::Vec4b>(0, 0) = {200, 100, 50, 128};
    straight.at<cv::Vec4b>(0, 1) = {10, 20, 30, 0};
    straight.at<cv::Vec4b>(0, 2) = {1, 2, 3, 255};
    const cv::Mat pre = Bitmap::premultipliedFromStraight(straight);
    EXPECT_EQ(pre.at<cv::Vec4b>(0, 0), cv::Vec4b(100, 50, 25, 128));
    EXPECT_EQ(pre.at<cv::Vec4b>(0, 1), cv::Vec4b(0, 0, 0, 0));
    EXPECT_EQ(pre.at<cv::Vec4b>(0, 2), cv::Vec4b(1, 2, 3, 255));
    const cv::Mat back = Bitmap::straightFromPremultiplied(pre);
    EXPECT_EQ(back.at<cv::Vec4b>(0, 0), cv::Vec4b(199, 100, 50, 128));  // 100*255/128 = 199.2
    EXPECT_EQ(back.at<cv::Vec4b>(0, 2), cv::Vec4b(1, 2, 3, 255));
    // A colour channel above alpha (not valid premultiplied data) is held at 255.
    cv::Mat bad(1, 1, CV_8UC4, cv::Scalar(200, 0, 0, 100));
    EXPECT_EQ(Bitmap::straightFromPremultiplied(bad).at<cv::Vec4b>(0, 0), cv::Vec4b(255, 0, 0, 100));
    EXPECT_TRUE(Bitmap::straightFromPremultiplied(cv::Mat(2, 2, CV_8UC3)).empty());
}

TEST(GraphicsContextTest, ShadowFallsOffAsABlurredEdge) {
    // A shape covering x < 60 casts a shadow moved 40 right: its edge lies on
    // x = 100, blurred with sigma = blur / 2 = 5. Drawn at scale 1 and again at
    // scale 2 with the same user units halved, the pixels must agree.
    for (double s : {1.0, 2.0}) {
        SCOPED_TRACE(s);
        cv::Mat canvas = Bitmap::makeCanvas(200, 40);
        GraphicsContext g(canvas);
        g.scale(s, s);
        g.setShadow({40 / s, 0}, 10 / s, Color::black(0.8));
        g.setFillColor(kRed);
        g.fillRect({-100 / s, -100 / s, 160 / s, 300 / s});
        EXPECT_EQ(px(canvas, 30, 20), cv::Vec4b(0, 0, 255, 255));  // the shape covers its shadow
        for (int x : {62, 80, 90, 95, 98, 100, 102, 105, 110, 114, 130}) {
            const double expected = 0.8 * 255 * phi((100 - (x + 0.5)) / 5.0);
            const cv::Vec4b p = px(canvas, x, 20);
            EXPECT_NEAR(p[3], expected, 3.0) << x;
            EXPECT_EQ(p[2], 0) << x;  // black
        }
        // The blur reaches three sigmas and no further.
        EXPECT_EQ(alphaAt(canvas, 117, 20), 0);
        EXPECT_EQ(alphaAt(canvas, 150, 20), 0);
    }
}

TEST(GraphicsContextTest, ShadowWithoutBlurIsTheShapeMovedAndRespectsTheClip) {
    cv::Mat canvas = Bitmap::makeCanvas(60, 60);
    GraphicsContext g(canvas);
    g.clipToRect({0, 0, 60, 30});
    g.setShadow({10, 10}, 0, Color::rgba(0, 0, 1, 1));
    g.setFillColor(kRed);
    g.fillRect({10, 10, 20, 20});
    EXPECT_EQ(px(canvas, 35, 25), cv::Vec4b(255, 0, 0, 255));  // shadow only
    EXPECT_EQ(px(canvas, 15, 15), cv::Vec4b(0, 0, 255, 255));  // shape over shadow
    EXPECT_EQ(alphaAt(canvas, 35, 35), 0);                     // clipped away
    EXPECT_EQ(alphaAt(canvas, 41, 25), 0);
}

TEST(GraphicsContextTest, GradientsInterpolateAndExtend) {
    cv::Mat canvas = Bitmap::makeCanvas(100, 10);
    GraphicsContext g(canvas);
    g.setFillLinearGradient({{0, Color::black()}, {1, Color::white()}}, {20, 0}, {80, 0});
    g.fillRect({0, 0, 100, 10});
    EXPECT_EQ(px(canvas, 5, 5), cv::Vec4b(0, 0, 0, 255));
    EXPECT_EQ(px(canvas, 95, 5), cv::Vec4b(255, 255, 255, 255));
    EXPECT_NEAR(px(canvas, 50, 5)[1], 255 * (50.5 - 20) / 60, 2);
    EXPECT_NEAR(px(canvas, 35, 5)[1], 255 * (35.5 - 20) / 60, 2);

    // Radial: red at the centre to clear at radius 40, drawn at half alpha.
    cv::Mat radial = Bitmap::makeCanvas(100, 100);
    GraphicsContext r(radial);
    r.setAlpha(0.5);
    r.setFillRadialGradient({{0, kRed}, {1, Color::rgba(1, 0, 0, 0)}}, {50, 50}, 0, {50, 50}, 40);
    r.fillRect({0, 0, 100, 100});
    EXPECT_NEAR(alphaAt(radial, 50, 50), 127.5 * (1 - std::hypot(0.5, 0.5) / 40), 1.5);
    EXPECT_NEAR(alphaAt(radial, 70, 50), 127.5 * (1 - std::hypot(20.5, 0.5) / 40), 1.5);
    EXPECT_EQ(alphaAt(radial, 95, 50), 0);
    // Back to a colour.
    r.setAlpha(1);
    r.setFillColor(Color::black());
    r.fillRect({0, 0, 10, 10});
    EXPECT_EQ(px(radial, 5, 5), cv::Vec4b(0, 0, 0, 255));
}

TEST(GraphicsContextTest, TransformsSaveRestoreAndClip) {
    cv::Mat canvas = Bitmap::makeCanvas(100, 100);
    GraphicsContext g(canvas);
    g.setFillColor(kRed);
    g.save();
    g.translate(50, 50);
    g.rotate(M_PI / 2);  // +x turns to +y: the square lands left of x = 50, below y = 50
    g.fillRect({0, 0, 10, 20});
    const AffineTransform t = g.transform();
    EXPECT_NEAR(t.apply({10, 0}).y, 60, 1e-9);
    g.restore();
    g.restore();  // unmatched: nothing happens
    EXPECT_TRUE(g.transform().isIdentity());
    EXPECT_EQ(alphaAt(canvas, 35, 55), 255);
    EXPECT_EQ(alphaAt(canvas, 45, 58), 255);
    EXPECT_EQ(alphaAt(canvas, 55, 55), 0);
    EXPECT_EQ(alphaAt(canvas, 45, 45), 0);

    cv::Mat clipped = Bitmap::makeCanvas(100, 100);
    GraphicsContext c(clipped);
    c.save();
    c.addEllipse({0, 0, 100, 100});
    c.clip();
    c.clipToRect({0, 0, 50, 100});
    EXPECT_NEAR(c.clipBounds().width, 50, 1e-9);
    c.setFillColor(kRed);
    c.fillRect({0, 0, 100, 100});
    c.restore();
    EXPECT_EQ(alphaAt(clipped, 25, 50), 255);
    EXPECT_EQ(alphaAt(clipped, 75, 50), 0);  // right half clipped
    EXPECT_EQ(alphaAt(clipped, 2, 2), 0);    // outside the ellipse
    c.fillRect({90, 90, 10, 10});            // the clip went with the restore
    EXPECT_EQ(alphaAt(clipped, 95, 95), 255);
}

TEST(GraphicsContextTest, TransparencyLayerCompositesItsShapesAsOne) {
    auto draw = [](bool layer) {
        cv::Mat canvas = Bitmap::makeCanvas(60, 20);
        GraphicsContext g(canvas);
        g.setFillColor(kRed);
        if (layer)
            g.beginTransparencyLayer(0.5);
        else
            g.setAlpha(0.5);
        g.fillRect({0, 0, 40, 20});
        g.fillRect({20, 0, 40, 20});
        if (layer) g.endTransparencyLayer();
        return canvas;
    };
    const cv::Mat grouped = draw(true), separate = draw(false);
    EXPECT_NEAR(alphaAt(grouped, 10, 10), 128, 1);
    EXPECT_NEAR(alphaAt(grouped, 30, 10), 128, 1);  // the overlap is not darker
    EXPECT_NEAR(alphaAt(separate, 30, 10), 191, 1);  // 1 - 0.5 * 0.5
}

TEST(GraphicsContextTest, TransparencyLayerCastsOneShadow) {
    cv::Mat canvas = Bitmap::makeCanvas(80, 40);
    GraphicsContext g(canvas);
    g.setShadow({0, 10}, 0, Color::black(0.5));
    g.beginTransparencyLayer();
    g.setFillColor(kRed);
    g.fillRect({10, 0, 30, 20});
    g.fillRect({30, 0, 30, 20});
    g.endTransparencyLayer();
    // Under the overlap the shadow is as dark as elsewhere: one shape cast it.
    EXPECT_EQ(alphaAt(canvas, 20, 25), alphaAt(canvas, 35, 25));
    EXPECT_NEAR(alphaAt(canvas, 35, 25), 128, 1);
    EXPECT_EQ(px(canvas, 35, 5), cv::Vec4b(0, 0, 255, 255));
}

TEST(GraphicsContextTest, ImagesStretchIntoRectsWithSharpEdges) {
    cv::Mat image(2, 2, CV_8UC3, cv::Scalar(0, 255, 0));
    image.at<cv::Vec3b>(0, 0) = {255, 0, 0};
    cv::Mat canvas = Bitmap::makeCanvas(40, 40);
    GraphicsContext g(canvas);
    g.drawImage(image, cv::Rect2d(10, 10, 20, 20));
    EXPECT_EQ(px(canvas, 11, 11), cv::Vec4b(255, 0, 0, 255));  // blue corner, edge kept opaque
    EXPECT_EQ(px(canvas, 28, 28), cv::Vec4b(0, 255, 0, 255));
    EXPECT_EQ(px(canvas, 10, 29), cv::Vec4b(0, 255, 0, 255));
    EXPECT_EQ(alphaAt(canvas, 9, 20), 0);
    EXPECT_EQ(alphaAt(canvas, 30, 20), 0);
    // At scale 2 the 2x2 image takes one point.
    cv::Mat small = Bitmap::makeCanvas(4, 4);
    GraphicsContext s(small);
    s.drawImage(image, cv::Point2d(1, 1), 2.0);
    EXPECT_EQ(alphaAt(small, 1, 1), 255);
    EXPECT_EQ(alphaAt(small, 2, 1), 0);
}

TEST(GraphicsContextTest, UnusableTargetsGiveAnInvalidContextThatDrawsNothing) {
    cv::Mat bgr(10, 10, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat empty;
    for (cv::Mat* m : {&bgr, &empty}) {
        GraphicsContext g(*m);
        EXPECT_FALSE(g.valid());
        g.setFillColor(kRed);
        g.fillRect({0, 0, 10, 10});
        g.drawText("x", TextStyle{}, cv::Point2d(0, 0));
        g.endTransparencyLayer();
        g.restore();
    }
    EXPECT_EQ(bgr.at<cv::Vec3b>(5, 5), cv::Vec3b(1, 2, 3));
}

TEST(GraphicsContextTest, BadValuesLeaveTheContextWorking) {
    cv::Mat canvas = Bitmap::makeCanvas(20, 20);
    GraphicsContext g(canvas);
    g.scale(0, 0);                // not invertible: ignored
    g.setLineDash({-1, 2});       // negative: solid
    g.setLineWidth(NAN);          // ignored
    g.setShadow({NAN, 0}, 4, Color::black());
    g.fillRect({NAN, 0, 5, 5});
    g.drawImage(cv::Mat(3, 3, CV_32FC1), cv::Rect2d(0, 0, 5, 5));
    g.setFillColor(kRed);
    g.fillRect({0, 0, 10, 10});
    EXPECT_EQ(alphaAt(canvas, 5, 5), 255);
    EXPECT_EQ(alphaAt(canvas, 15, 15), 0);
    // Shadows thrown far away or blurred without bound cost a bounded effort.
    g.setShadow({1e300, 0}, 2, Color::black());
    g.fillRect({0, 0, 1, 1});
    g.setShadow({0, 0}, 1e12, Color::black());
    g.fillRect({0, 0, 1, 1});
    EXPECT_EQ(alphaAt(canvas, 15, 15), 0);  // a haze far below one level
    g.blurBackdrop({0, 0, 20, 20}, 1e12);
    // The quarter of the box that was inked spreads all over it.
    EXPECT_NEAR(alphaAt(canvas, 0, 0), 64, 15);
    EXPECT_NEAR(alphaAt(canvas, 19, 19), 64, 15);
    g.fillRect({0, 0, 10, 10});
    EXPECT_EQ(alphaAt(canvas, 5, 5), 255);
}

TEST(GraphicsContextTest, WideShadowBlurFollowsTheBlurredEdge) {
    // sigma 20, beyond what is blurred directly: the falloff still follows the edge's curve.
    cv::Mat canvas = Bitmap::makeCanvas(300, 20);
    GraphicsContext g(canvas);
    g.setShadow({100, 0}, 40, Color::black());
    g.setFillColor(kRed);
    g.fillRect({-300, -100, 350, 300});  // edge at 50, shadow edge at 150
    for (int x : {100, 130, 145, 150, 155, 170, 200})
        EXPECT_NEAR(alphaAt(canvas, x, 10), 255 * phi((150 - (x + 0.5)) / 20.0), 4.0) << x;
}

}  // namespace
}  // namespace plat

namespace plat {
namespace {

TEST(GraphicsContextTest, LayerMaskLetsContentThroughByItsAlpha) {
    // A mask with an opaque left half and a quarter-alpha right half.
    cv::Mat mask = Bitmap::makeCanvas(4, 2);
    mask(cv::Rect(0, 0, 2, 2)).setTo(cv::Scalar(255, 255, 255, 255));
    mask(cv::Rect(2, 0, 2, 2)).setTo(cv::Scalar(64, 64, 64, 64));
    cv::Mat canvas = Bitmap::makeCanvas(100, 40);
    GraphicsContext g(canvas);
    g.setShadow({0, 0}, 0, Color::clear());
    g.translate(10, 0);
    g.beginTransparencyLayer();
    g.setLayerMask(mask, {0, 0, 40, 20});
    g.setFillColor(kRed);
    g.fillRect({-10, 0, 100, 40});
    g.endTransparencyLayer();
    EXPECT_EQ(px(canvas, 15, 10), cv::Vec4b(0, 0, 255, 255));
    EXPECT_NEAR(alphaAt(canvas, 45, 10), 64, 1);
    EXPECT_EQ(alphaAt(canvas, 5, 10), 0);   // left of the mask's rect
    EXPECT_EQ(alphaAt(canvas, 55, 10), 0);  // right of it
    EXPECT_EQ(alphaAt(canvas, 15, 30), 0);  // below it

    // An unusable mask lets nothing through and leaves the context working.
    g.beginTransparencyLayer();
    g.setLayerMask(cv::Mat(), {0, 0, 10, 10});
    g.fillRect({0, 30, 10, 10});
    g.endTransparencyLayer();
    EXPECT_EQ(alphaAt(canvas, 15, 35), 0);
    g.fillRect({0, 30, 10, 10});
    EXPECT_EQ(alphaAt(canvas, 15, 35), 255);
}

TEST(GraphicsContextTest, BackdropBlurStaysInItsBox) {
    cv::Mat canvas = Bitmap::makeCanvas(60, 20, Color::white());
    GraphicsContext g(canvas);
    g.setFillColor(Color::black());
    g.fillRect({0, 0, 30, 20});
    g.blurBackdrop({20, 0, 20, 20}, 4);  // sigma 2 around the edge at x = 30
    EXPECT_EQ(px(canvas, 19, 10), cv::Vec4b(0, 0, 0, 255));
    EXPECT_NEAR(px(canvas, 29, 10)[0], 255 * phi((29.5 - 30) / 2), 3);
    EXPECT_NEAR(px(canvas, 30, 10)[0], 255 * phi((30.5 - 30) / 2), 3);
    EXPECT_NEAR(px(canvas, 33, 10)[0], 255 * phi((33.5 - 30) / 2), 3);
    EXPECT_EQ(px(canvas, 40, 10), cv::Vec4b(255, 255, 255, 255));
    // Pixels keep their alpha form: an opaque canvas stays opaque.
    EXPECT_EQ(alphaAt(canvas, 30, 10), 255);
}

}  // namespace
}  // namespace plat
