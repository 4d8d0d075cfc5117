/*
 * Renders small view trees to pixels and checks them against a stored picture or against values
 * worked out by hand. Trees are built in points, drawn by TreeRenderer with an alpha channel, then
 * flattened over white so that plain BGR values can be compared. The animated tests put a manual
 * clock into the shared Animator, advance it to a chosen moment and render what is on screen then.
 * They take the clock out again at the end because it is a local variable.
 */
#include "platform/ui/TreeRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/graphics/Bitmap.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/VisualEffectView.h"

namespace plat {
namespace {

const std::string kData = std::string(KELVATRI_SOURCE_DIR) + "/tests/platform/ui/data/";

// The tree drawn by data/make_tree_reference.py: group opacity with a
// clipped child, a rounded bordered square, a turned square, a hidden view
// and a shadow.
ViewRef makeTree() {
    // The spot checks and the reference picture rely on these exact positions and colours, so a
    // change here needs matching changes in both.
    auto root = View::create({0, 0, 96, 96});
    root->setBackgroundColor(Color::white());

    auto a = View::create({8, 8, 40, 24});
    a->setBackgroundColor(Color::rgba(1, 0, 0));
    a->setAlpha(0.5);
    a->setClipsToBounds(true);
    // In root coordinates the child spans x 28 to 68, while its parent ends at 48, so clipping
    // cuts off its right half.
    auto child = View::create({20, 0, 40, 12});
    child->setBackgroundColor(Color::rgba(0, 0, 1));
    a->addSubview(child);
    root->addSubview(a);

    auto b = View::create({56, 8, 32, 32});
    b->setBackgroundColor(Color::rgba(0, 0, 1));
    b->layer()->setCornerRadius(8);
    b->layer()->setBorderWidth(2);
    b->layer()->setBorderColor(Color::black());
    root->addSubview(b);

    auto c = View::create({8, 44, 32, 32});
    c->setBackgroundColor(Color::rgba(0, 1, 0));
    // The turn is about the centre (24, 60). Half the diagonal is about 22.6, so the left corner
    // reaches x = 1.4, outside the unturned square.
    c->setTransform(AffineTransform::rotation(M_PI / 4));
    root->addSubview(c);

    auto e = View::create({52, 52, 32, 32});
    e->setBackgroundColor(Color::white(0.8));
    e->layer()->setShadowColor(Color::black());
    e->layer()->setShadowOpacity(1);
    e->layer()->setShadowOffset({4, 4});
    e->layer()->setShadowRadius(2);
    root->addSubview(e);

    // Covers everything and is added last, so drawing it by mistake would turn the whole picture
    // black.
    auto hidden = View::create({0, 0, 96, 96});
    hidden->setBackgroundColor(Color::black());
    hidden->setHidden(true);
    root->addSubview(hidden);
    return root;
}

cv::Mat bgr(const cv::Mat& straight) { return Bitmap::flattened(straight, Color::white()); }

TEST(TreeRendererTest, TreeMatchesTheIndependentReference) {
    const cv::Mat reference = cv::imread(kData + "tree_reference.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(reference.empty());
    const cv::Mat rendered = bgr(TreeRenderer::render(*makeTree()));
    ASSERT_EQ(rendered.size(), reference.size());

    cv::Mat diff;
    cv::absdiff(rendered, reference, diff);
    cv::Mat gray;
    // Adds the three channel differences into one value per pixel, capped at 255 by the 8-bit
    // type.
    cv::transform(diff, gray, cv::Matx13f(1, 1, 1));
    // Edges may differ by anti-aliasing; shapes, colours, opacity and
    // shadows must agree.
    EXPECT_LT(cv::mean(diff)[0] + cv::mean(diff)[1] + cv::mean(diff)[2], 6.0);
    // The mean above catches a slight error spread over the picture; this count catches a small
    // area that is badly wrong, allowing fewer than 30 of 9216 pixels.
    EXPECT_LT(cv::countNonZero(gray > 120), 30) << "pixels far from the reference";

    // Spot values away from edges.
    auto at = [&](int x, int y) { return rendered.at<cv::Vec3b>(y, x); };
    EXPECT_NEAR(at(20, 20)[2], 255, 2);  // red at half opacity over white
    EXPECT_NEAR(at(20, 20)[1], 128, 2);
    // The group is drawn opaque and then faded as one, so blue stays 255. Fading parent and child
    // separately would let red show through and bring blue down to about 191.
    EXPECT_NEAR(at(40, 14)[0], 255, 2);  // the child joins the group's opacity
    EXPECT_NEAR(at(40, 14)[2], 128, 2);
    EXPECT_EQ(at(52, 14), cv::Vec3b(255, 255, 255));  // clipped child beyond its parent
    EXPECT_EQ(at(72, 9), cv::Vec3b(0, 0, 0));          // border
    // The corner circle is centred at (64, 16) with radius 8, and this pixel lies about 9.2 away
    // from that centre.
    EXPECT_EQ(at(57, 9), cv::Vec3b(255, 255, 255));    // rounded corner
    EXPECT_EQ(at(3, 60), cv::Vec3b(0, 255, 0));        // a corner of the turned square
    EXPECT_EQ(at(10, 46), cv::Vec3b(255, 255, 255));   // where the unturned corner was
}

TEST(TreeRendererTest, ScaleAndPresentationValues) {
    ManualClock clock;
    Animator::shared().setClock(&clock);
    auto root = View::create({0, 0, 20, 10});
    root->setBackgroundColor(Color::white());
    auto box = View::create({0, 0, 10, 10});
    box->setBackgroundColor(Color::black());
    box->setAlpha(0);
    root->addSubview(box);
    AnimationOptions linear;
    linear.duration = 1;
    // With a linear curve a quarter of the time is a quarter of the change, which keeps the
    // expected value simple.
    linear.curve = TimingCurve::linear();
    // The view's own alpha is set to 1 here; the renderer must draw the value in progress instead.
    Animator::shared().animate(linear, [&] { box->setAlpha(1); });
    clock.advance(std::chrono::milliseconds(250));

    const cv::Mat image = bgr(TreeRenderer::render(*root, 2.0));
    ASSERT_EQ(image.cols, 40);
    ASSERT_EQ(image.rows, 20);
    // A quarter of the way: black at 0.25 over white.
    EXPECT_NEAR(image.at<cv::Vec3b>(10, 10)[0], 191, 2);
    EXPECT_EQ(image.at<cv::Vec3b>(10, 30), cv::Vec3b(255, 255, 255));
    Animator::shared().setClock(nullptr);
}

TEST(TreeRendererTest, CrossDissolveBlendsOldAndNewLooks) {
    ManualClock clock;
    Animator::shared().setClock(&clock);
    auto view = View::create({0, 0, 10, 10});
    view->setBackgroundColor(Color::rgba(1, 0, 0));
    std::vector<bool> done;
    View::transitionCrossDissolve(*view, 1.0, [&] { view->setBackgroundColor(Color::rgba(0, 0, 1)); },
                                  [&](bool f) { done.push_back(f); });
    // The new colour is in force at once; only the picture of the old look fades out over it.
    EXPECT_EQ(view->backgroundColor(), Color::rgba(0, 0, 1));
    clock.advance(std::chrono::milliseconds(500));
    const cv::Vec3b mid = bgr(TreeRenderer::render(*view)).at<cv::Vec3b>(5, 5);
    // Half way, red and blue each contribute half: 0.5 x 255 is about 128.
    EXPECT_NEAR(mid[0], 128, 3);
    EXPECT_NEAR(mid[2], 128, 3);
    clock.advance(std::chrono::milliseconds(500));
    // Advancing the clock to the full second is enough to finish the transition and run its
    // completion; no render is needed.
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_TRUE(view->layer()->sublayers().empty()) << "the old picture is removed";
    EXPECT_EQ(bgr(TreeRenderer::render(*view)).at<cv::Vec3b>(5, 5), cv::Vec3b(255, 0, 0));
    Animator::shared().setClock(nullptr);
}

TEST(TreeRendererTest, MaskLayerWithAnEvenOddHole) {
    auto root = View::create({0, 0, 40, 40});
    root->setBackgroundColor(Color::white());
    auto shade = View::create({0, 0, 40, 40});
    shade->setBackgroundColor(Color::black());
    auto mask = ShapeLayer::create();
    mask->setFrame({0, 0, 40, 40});
    Path outline = Path::rect({0, 0, 40, 40});
    outline.addRect({10, 10, 20, 20});
    mask->setPath(outline);
    // A point in the inner square lies inside two outlines, an even count, so the mask leaves it
    // out.
    mask->setFillRule(FillRule::EvenOdd);
    shade->layer()->setMask(mask);
    root->addSubview(shade);
    const cv::Mat image = bgr(TreeRenderer::render(*root));
    EXPECT_EQ(image.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(image.at<cv::Vec3b>(20, 20), cv::Vec3b(255, 255, 255)) << "the hole shows what is behind";
    // Both rectangles wind the same way, so the inner square now counts as inside and the hole
    // closes. The mask is changed in place, and the next render must pick that up.
    mask->setFillRule(FillRule::NonZero);
    EXPECT_EQ(bgr(TreeRenderer::render(*root)).at<cv::Vec3b>(20, 20), cv::Vec3b(0, 0, 0));
}

TEST(TreeRendererTest, PartialStrokeAndFrostedBackdrop) {
    auto root = View::create({0, 0, 40, 40});
    root->setBackgroundColor(Color::white());
    auto line = ShapeLayer::create();
    line->setFrame({0, 0, 40, 40});
    Path path;
    path.moveTo(0, 5);
    path.lineTo(40, 5);
    line->setPath(path);
    line->setFillColor(Color::clear());
    line->setStrokeColor(Color::black());
    line->setLineWidth(4);
    // The line runs from x = 0 to 40, so half its length ends at x = 20, between the two columns
    // checked below.
    line->setStrokeEnd(0.5);
    root->layer()->addSublayer(line);
    // Black below y = 20 on the left half; a frosted view over the lower right.
    auto dark = View::create({0, 20, 20, 20});
    dark->setBackgroundColor(Color::black());
    root->addSubview(dark);
    // Added after the dark square, so it lies above it and has the sharp edge at x = 20 in its
    // backdrop.
    auto frost = VisualEffectView::create(BlurStyle::Light, {10, 30, 30, 10});
    root->addSubview(frost);

    const cv::Mat image = bgr(TreeRenderer::render(*root));
    EXPECT_EQ(image.at<cv::Vec3b>(5, 10), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(image.at<cv::Vec3b>(5, 30), cv::Vec3b(255, 255, 255)) << "the stroke stops half way";
    // Above the frost the edge stays sharp; under it, it blurs.
    EXPECT_EQ(image.at<cv::Vec3b>(25, 21), cv::Vec3b(255, 255, 255));
    // One column right of the edge, at the same x as the sharp check above. The range is wide
    // because the blur and the light tint both affect the value; it only rules out pure black and
    // pure white.
    const int under = image.at<cv::Vec3b>(35, 21)[0];
    EXPECT_GT(under, 90);
    EXPECT_LT(under, 230);
}

// A shape layer's caps reach past the ends of an open line by half the line
// width, and its joins round off the outer corner of a bend.
TEST(TreeRendererTest, LineCapsAndJoins) {
    auto root = View::create({0, 0, 40, 40});
    root->setBackgroundColor(Color::white());
    auto line = ShapeLayer::create();
    line->setFrame({0, 0, 40, 40});
    Path path;
    path.moveTo(10, 30);
    path.lineTo(10, 10);
    path.lineTo(30, 10);
    line->setPath(path);
    // Without a fill only the stroke leaves ink, so the two sampled pixels depend on cap and join
    // alone.
    line->setFillColor(Color::clear());
    line->setStrokeColor(Color::black());
    line->setLineWidth(8);
    root->layer()->addSublayer(line);
    EXPECT_EQ(line->lineCap(), LineCap::Butt);
    EXPECT_EQ(line->lineJoin(), LineJoin::Miter);
    // A miter reaches the corner point (6, 6), while a round join stops 4 from (10, 10) and a
    // bevel cuts straight from (6, 10) to (10, 6). Expected values are 0 for ink and 255 for
    // background.
    const struct {
        LineCap cap;
        LineJoin join;
        int pastEnd;  // (10, 32): 2 below the open end, inside a cap of 4
        int corner;   // (6, 6): the outer corner of the bend, outside a round join
    } cases[] = {{LineCap::Butt, LineJoin::Miter, 255, 0},
                 {LineCap::Round, LineJoin::Miter, 0, 0},
                 {LineCap::Square, LineJoin::Round, 0, 255},
                 {LineCap::Butt, LineJoin::Bevel, 255, 255}};
    for (const auto& c : cases) {
        // The same layer is restyled for each case, so every render also has to notice the new cap
        // and join.
        line->setLineCap(c.cap);
        line->setLineJoin(c.join);
        const cv::Mat image = bgr(TreeRenderer::render(*root));
        EXPECT_EQ(image.at<cv::Vec3b>(32, 10)[0], c.pastEnd) << int(c.cap);
        EXPECT_EQ(image.at<cv::Vec3b>(6, 6)[0], c.corner) << int(c.join);
    }
}

TEST(TreeRendererTest, WritesAPng) {
    const std::string path = testing::TempDir() + "tree.png";
    ASSERT_TRUE(TreeRenderer::writePng(*makeTree(), path));
    // Reading unchanged keeps the alpha channel; the default mode would convert the picture to
    // three channels.
    const cv::Mat back = cv::imread(path, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(back.cols, 96);
    EXPECT_EQ(back.channels(), 4);
    // A view without area has no pixels to write, so this reports failure.
    EXPECT_FALSE(TreeRenderer::writePng(*View::create({0, 0, 0, 0}), path));
}

}  // namespace
}  // namespace plat
