/*
 * Exercises the views drawn over the camera picture by moving a test clock forward and comparing
 * what is on screen at chosen moments. The dot tests feed points in and follow them through
 * selection, sorting by x, appearing and fading, and the wait before the next burst. The layout
 * tests store a recognised text per identifier and render the view to pixels. The last tests
 * compare the scanning band's path and the shaded strips with coordinates worked out by hand.
 * Times inside a test add up, so each advance depends on the ones before it.
 */
#include "CommonFramework/UI/Views/QZVDotsResultSubview.h"
#include "CommonFramework/UI/Views/QZVOcrLineAnimationViewLayer.h"
#include "CommonFramework/UI/Views/QZVOcrLineBackgroundView.h"
#include "CommonFramework/UI/Views/QZVOcrResultSubview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include <opencv2/imgproc.hpp>

#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "UiTestSupport.h"
#include "ocr/result/OcrResult.h"
#include "platform/ui/TreeRenderer.h"

namespace {

using QZVDotsResultSubviewTest = UiClockTest;

// Reads the presentation layer, which holds the opacity at the current clock time; the model value
// would not show a fade that is still running.
double alphaOnScreen(const plat::View& view) { return view.layer()->presentation().opacity; }

// 37 shares no factor with 300, so up to 300 points all have different x values and no two are
// equal. For i = 9 the x is 333 % 300 + 0.5 = 33.5 and the y is 99. Consecutive points are not in
// x order, which leaves the sorting to the subview.
std::vector<cv::Point2d> grid(int count) {
    std::vector<cv::Point2d> points;
    for (int i = 0; i < count; ++i) points.emplace_back((i * 37) % 300 + 0.5, (i * 11) % 500);
    return points;
}

TEST_F(QZVDotsResultSubviewTest, DotCountOutsideTwentyToFiftyRaisesAndIsKept) {
    auto dots = QZVDotsResultSubview::create({0, 0, 320, 480});
    EXPECT_EQ(dots->dotCount(), 50);
    // 19 and 51 lie directly outside the two limits, so an off-by-one in either comparison is
    // noticed. The count is read again after each refusal because a throwing setter must leave the
    // old value in place.
    for (int64_t bad : {19, 51, 0, -20}) {
        try {
            dots->setDotCount(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const QZVException& e) {
            EXPECT_EQ(e.name(), "QZX(InvalidArgumentException)");
            EXPECT_EQ(e.reason(), "QZX(DotsResultSubview) dotCount property needs to be in range [20,50]");
        }
        EXPECT_EQ(dots->getDotCount(), 50);
    }
    dots->setDotCount(20);
    EXPECT_EQ(dots->dotCount(), 20);
    dots->setDotCount(50);
    EXPECT_EQ(dots->getDotCount(), 50);
}

TEST_F(QZVDotsResultSubviewTest, ThreePointsAppearLeftToRightAndBlockTheNextBurst) {
    auto dots = QZVDotsResultSubview::create({0, 0, 320, 480});
    EXPECT_FALSE(dots->isUserInteractionEnabled());
    const double start = QZVDotsResultSubview::now();
    dots->processPoints({{30, 10}, {10, 20}, {20, 30}});
    // All 50 views exist after a burst of only three points; the ones without a point stay
    // transparent, as the check on v[3] shows further down.
    ASSERT_EQ(dots->viewArray().size(), 50u);
    const auto& v = dots->viewArray();
    // The point becomes the top left corner of a 5 x 5 frame, not its centre. The input order was
    // x = 30, 10, 20, so these three frames also prove the sort.
    EXPECT_EQ(v[0]->frame(), cv::Rect2d(10, 20, 5, 5));
    EXPECT_EQ(v[1]->frame(), cv::Rect2d(20, 30, 5, 5));
    EXPECT_EQ(v[2]->frame(), cv::Rect2d(30, 10, 5, 5));
    // The 0.045 is three dots at 0.015 s each, and 0.75 is the 0.5 s stay plus the 0.25 s fade.
    // Together with the further 0.5 s the burst blocks the next one until 1.295 s.
    EXPECT_NEAR(dots->lastAppearTimestamp() - start, 0.5 + 0.045 + 0.75, 1e-9);

    // One dot every 0.015 s.
    EXPECT_EQ(alphaOnScreen(*v[0]), 1);
    // Dot 1 is due at 0.015 s and dot 2 at 0.03 s. The clock is read at 0.01, 0.02 and 0.035 s, so
    // no check falls exactly on a switching moment.
    EXPECT_EQ(alphaOnScreen(*v[1]), 0);
    advance(0.01);
    EXPECT_EQ(alphaOnScreen(*v[1]), 0);
    advance(0.01);
    EXPECT_EQ(alphaOnScreen(*v[1]), 1);
    EXPECT_EQ(alphaOnScreen(*v[2]), 0);
    advance(0.015);
    EXPECT_EQ(alphaOnScreen(*v[2]), 1);
    EXPECT_EQ(alphaOnScreen(*v[3]), 0);
    // Each stays 0.5 s, then fades over 0.25 s.
    advance(0.5 - 0.035 + 0.1);  // 0.6 s: dot 0 is 0.1 s into its fade
    const double fading = alphaOnScreen(*v[0]);
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 1);
    // The last dot appears at 0.03 s and is gone at 0.03 + 0.75 = 0.78 s, just before this check.
    advance(0.2);  // 0.8 s: all three gone
    for (int i = 0; i < 3; ++i) EXPECT_EQ(alphaOnScreen(*v[i]), 0) << i;

    // Up to 1.295 s new points wait; then they start a burst with all of them.
    advance(1.29 - 0.8);
    // At 1.29 s the burst still blocks, so the point is only stored and the old frames stay. At
    // 1.30 s the next call takes the stored point along with its own, and sorting puts x = 50
    // before x = 100.
    dots->processPoints({{100, 100}});
    EXPECT_EQ(dots->pointsToAnimate().size(), 1u);
    EXPECT_EQ(v[0]->frame(), cv::Rect2d(10, 20, 5, 5));
    advance(0.01);
    dots->processPoints({{50, 50}});
    EXPECT_TRUE(dots->pointsToAnimate().empty());
    EXPECT_EQ(v[0]->frame(), cv::Rect2d(50, 50, 5, 5));
    EXPECT_EQ(v[1]->frame(), cv::Rect2d(100, 100, 5, 5));
}

TEST_F(QZVDotsResultSubviewTest, TwoHundredPointsShowFiftyChosenAtRandom) {
    auto dots = QZVDotsResultSubview::create({0, 0, 320, 480});
    const auto points = grid(200);
    const double start = QZVDotsResultSubview::now();
    dots->processPoints(points);
    ASSERT_EQ(dots->viewArray().size(), 50u);
    // The same sum as for three points, now with a full set: 0.5 + 50 x 0.015 + 0.75 = 2.0. It
    // counts the 50 dots shown, not the 200 points given.
    EXPECT_NEAR(dots->lastAppearTimestamp() - start, 2.0, 1e-9);
    std::set<std::pair<double, double>> given, shown;
    for (const auto& p : points) given.insert({p.x, p.y});
    // Smaller than any x from grid, whose lowest is 0.5, so the first dot passes the order check.
    double lastX = -1;
    for (const auto& dot : dots->viewArray()) {
        const cv::Rect2d f = dot->frame();
        EXPECT_TRUE(given.count({f.x, f.y})) << f;
        EXPECT_GE(f.x, lastX);
        lastX = f.x;
        shown.insert({f.x, f.y});
    }
    // Sets drop duplicates, so 50 entries mean that no point was picked twice.
    EXPECT_EQ(shown.size(), 50u);
    // Dot 49 appears at 49 x 0.015 = 0.735 s.
    advance(0.74);
    EXPECT_EQ(alphaOnScreen(*dots->viewArray()[49]), 1);

    // The subview draws from its own generator: the process-wide sequence
    // that recognition uses is left as it was, and the same seed repeats
    // the same dots.
    std::srand(4);
    // Takes the first value after the seed, then the seed is set again. If either subview called
    // rand in between, the later call would return a different number from the sequence.
    const int expected = std::rand();
    std::srand(4);
    auto a = QZVDotsResultSubview::create({0, 0, 320, 480});
    auto b = QZVDotsResultSubview::create({0, 0, 320, 480});
    // Seeding has to come before processPoints, since the random choice is made there.
    a->seedRandomGenerator(7);
    b->seedRandomGenerator(7);
    a->processPoints(points);
    b->processPoints(points);
    EXPECT_EQ(std::rand(), expected);
    for (size_t i = 0; i < 50; ++i) EXPECT_EQ(a->viewArray()[i]->frame(), b->viewArray()[i]->frame()) << i;
}

TEST_F(QZVDotsResultSubviewTest, RaisingTheCountMakesTheMissingDots) {
    auto dots = QZVDotsResultSubview::create({0, 0, 320, 480});
    dots->setForegroundColor(plat::Color::rgba(1, 0, 0));
    dots->setDotCount(20);
    // Turns off the wait between bursts, so the second processPoints below starts at once although
    // the clock has not moved.
    dots->setShouldIgnoreFastResults(false);
    dots->processPoints(grid(200));
    ASSERT_EQ(dots->viewArray().size(), 20u);
    const auto& first = *dots->viewArray()[0];
    EXPECT_EQ(first.backgroundColor(), plat::Color::rgba(1, 0, 0));
    // Half the side of a 5 x 5 dot, which makes it round.
    EXPECT_EQ(first.layer()->cornerRadius(), 2.5);
    EXPECT_EQ(first.layer()->shadowColor(), plat::Color::rgba8(26, 252, 249));
    EXPECT_EQ(first.layer()->shadowRadius(), 3);
    EXPECT_FLOAT_EQ(first.layer()->shadowOpacity(), 0.9);
    EXPECT_EQ(first.layer()->shadowOffset(), cv::Size2d(0, 0));

    // Without ignoring fast results every call is a burst; 50 dots need 30 more views.
    dots->setDotCount(50);
    dots->processPoints(grid(200));
    ASSERT_EQ(dots->viewArray().size(), 50u);
    // 50 and not 70: the second burst keeps the 20 existing views and adds only the missing 30.
    EXPECT_EQ(dots->subviews().size(), 50u);
    EXPECT_TRUE(dots->pointsToAnimate().empty());
    // Every dot of the second burst shows (the first burst's plans for the
    // 20 it reuses do not cut it): at 0.74 s the first is still fading out
    // and the last has just appeared.
    advance(0.74);
    // All 50 dots are visible together only between 0.735 s, when the last one appears, and 0.75
    // s, when the first has faded out. The clock stands inside that gap.
    for (const auto& dot : dots->viewArray()) EXPECT_GT(alphaOnScreen(*dot), 0);
    EXPECT_EQ(alphaOnScreen(*dots->viewArray()[49]), 1);
}

TEST_F(QZVDotsResultSubviewTest, DetectionPointsAreMappedAndAZeroSizeViewDropsThem) {
    auto dots = QZVDotsResultSubview::create({0, 0, 320, 480});
    QZVDisplayablePointsDetection detection(qzx::DisplayablePoints{});
    // The second point has no usable x. It must not take up a dot, which is why the second view is
    // expected to stay transparent.
    detection.setPoints({{10, 20}, {std::nan(""), 1}});
    detection.setTransform({2, 0, 1, 3, 5, 7});  // x' = 2x + y + 5, y' = 3y + 7
    dots->detectionFinishedWithDisplayablePoints(detection);
    // By the formula above, x' = 2 x 10 + 20 + 5 = 45 and y' = 3 x 20 + 7 = 67.
    EXPECT_EQ(dots->viewArray()[0]->frame(), cv::Rect2d(45, 67, 5, 5));
    EXPECT_EQ(alphaOnScreen(*dots->viewArray()[1]), 0);

    // One zero side is enough. The points are neither drawn nor kept for a later burst, and no dot
    // views are made.
    auto empty = QZVDotsResultSubview::create({0, 0, 0, 480});
    empty->processPoints({{1, 1}});
    EXPECT_TRUE(empty->pointsToAnimate().empty());
    EXPECT_TRUE(empty->viewArray().empty());

    // Sorted insertion puts a point before equal x.
    std::vector<cv::Point2d> sorted{{1, 0}, {3, 0}};
    // Changes the vector it is given, which must already be sorted by x. Only x decides the
    // position: the new point goes in front of {3, 0} although its y is larger.
    QZVDotsResultSubview::selectedPointsArray(sorted, {3, 9});
    EXPECT_EQ(sorted, (std::vector<cv::Point2d>{{1, 0}, {3, 9}, {3, 0}}));
}

// ---- OCR layouts.

std::shared_ptr<QZVOcrLayout> layoutWithChar(char16_t value, ocr::Box box) {
    // Wraps a single character in a line, a block and a result, since the layout is built from a
    // whole result. The box is left, top, width and height: {120, 40, 16, 20} has its centre at
    // (128, 50).
    ocr::OcrResult result;
    ocr::OcrLine line;
    ocr::OcrChar c;
    c.value = value;
    c.box = box;
    c.quality = 90;
    line.chars_.push_back({c, {}});
    ocr::OcrBlock block;
    block.lines_.push_back(line);
    result.blocks_.push_back(block);
    return std::make_shared<QZVOcrLayout>(result);
}

using QZVOcrResultSubviewTest = UiClockTest;

TEST_F(QZVOcrResultSubviewTest, KeepsTheLatestLayoutPerIdentifierAndDrawsIt) {
    auto view = QZVOcrResultSubview::create({0, 0, 200, 100});
    EXPECT_EQ(view->autoresizingMask(), 18u);
    EXPECT_FALSE(view->isUserInteractionEnabled());
    view->ocrLayoutObtained(*layoutWithChar(u'A', {10, 10, 16, 20}), "field");
    view->ocrLayoutObtained(*layoutWithChar(u'W', {120, 40, 16, 20}), "field");
    // The same identifier replaces the earlier layout, so the map keeps one entry and the 'A' must
    // vanish from the picture too.
    ASSERT_EQ(view->ocrLayouts().size(), 1u);
    EXPECT_EQ(view->ocrLayouts().at("field")->string(), "W\n\n");

    // Only the second layout is drawn: ink near (128, 50), none near (18, 20).
    const cv::Mat picture = plat::TreeRenderer::render(*view);
    cv::Mat alpha;
    cv::extractChannel(picture, alpha, 3);
    // A 40 x 40 window centred on (128, 50). Counting pixels with any alpha makes the check
    // independent of the text colour and the exact glyph shape.
    EXPECT_GT(cv::countNonZero(alpha(cv::Rect(108, 30, 40, 40))), 20);
    EXPECT_EQ(cv::countNonZero(alpha(cv::Rect(0, 0, 60, 30))), 0);

    view->ocrLayoutObtained(*layoutWithChar(u'B', {0, 0, 8, 8}), "other");
    EXPECT_EQ(view->ocrLayouts().size(), 2u);
    // Setting the frame both applies the new size and empties the stored layouts, whatever their
    // identifiers.
    view->setFrame({0, 0, 300, 100});
    EXPECT_TRUE(view->ocrLayouts().empty());
    EXPECT_EQ(view->frame(), cv::Rect2d(0, 0, 300, 100));
    // Stores a layout again so that the rotation has something to clear; without it the last check
    // would pass on an already empty map.
    view->ocrLayoutObtained(*layoutWithChar(u'B', {0, 0, 8, 8}), "other");
    view->willRotateToInterfaceOrientation(3, 0.4);
    EXPECT_TRUE(view->ocrLayouts().empty());
}

// ---- The scanning band.

std::vector<std::vector<cv::Point2d>> subpaths(const plat::Path& path) {
    std::vector<std::vector<cv::Point2d>> out;
    for (const auto& e : path.elements()) {
        if (e.op == plat::Path::Op::Move) out.emplace_back();
        // A Move passes both conditions: it opens a new list and then becomes its first point. A
        // path must therefore start with a Move, as a Line before it would have no list to join.
        // Other operations are ignored.
        if (e.op == plat::Path::Op::Move || e.op == plat::Path::Op::Line) out.back().push_back(e.p[0]);
    }
    return out;
}

TEST_F(QZVOcrResultSubviewTest, BandPathLinesAndBracketsInA300By500Layer) {
    // The two numbers are fractions of the layer's height: 0.4 x 500 = 200 and 0.6 x 500 = 300.
    QZVOcrLineAnimationViewLayer band({0, 0, 300, 500}, 0.4, 0.6, plat::Color::white());
    const auto& layer = *band.detectionLayer();
    EXPECT_EQ(layer.lineWidth(), 5);
    EXPECT_EQ(layer.strokeColor(), plat::Color::white());
    EXPECT_EQ(layer.fillColor(), plat::Color::clear());
    EXPECT_TRUE(layer.masksToBounds());
    // Lines at 200 and 300; c = 0.15 x 100 = 15 (single precision), c2 = 30.
    const double c = 100 * double(0.15f);
    // The points below are compared exactly, so both distances start from the float constants and
    // are widened to double. A plain 15 would differ from 100 x 0.15f by about 6e-7 and fail.
    const double c2 = 100 * double(0.3f);
    // The order matters in the comparison: upper line, lower line, then the brackets at top right,
    // bottom right, bottom left and top left.
    const std::vector<std::vector<cv::Point2d>> want{
        {{0, 200}, {300, 200}},
        {{0, 300}, {300, 300}},
        {{300 - 2 * c, 200 + c}, {300 - c, 200 + c}, {300 - c, 200 + 2 * c}},
        {{300 - c, 300 - 2 * c}, {300 - c, 300 - c}, {300 - 2 * c, 300 - c}},
        {{c2, 300 - c}, {c, 300 - c}, {c, 300 - 2 * c}},
        {{c, 200 + 2 * c}, {c, 200 + c}, {c2, 200 + c}},
    };
    EXPECT_EQ(subpaths(layer.path()), want);
    EXPECT_NEAR(c, 15, 1e-5);

    // A new frame redraws the band; hiding removes it.
    band.setFrame({0, 0, 100, 1000});
    // The fractions are applied again to the new height: 0.4 x 1000 = 400, with the line running
    // to the new width of 100.
    EXPECT_EQ(subpaths(band.detectionLayer()->path())[0], (std::vector<cv::Point2d>{{0, 400}, {100, 400}}));
    band.hideScanWindow();
    EXPECT_TRUE(band.detectionLayer()->path().elements().empty());
    band.showScanWindow();
    EXPECT_EQ(subpaths(band.detectionLayer()->path()).size(), 6u);

    // The colour moves over 0.5 s from what is on screen, and stays.
    band.animateDetectionLayerToColor(plat::Color::rgba(1, 0, 0));
    // The model colour changes at once, while the presentation colour travels. White to red takes
    // green from 1 to 0, so halfway it must lie strictly between.
    EXPECT_EQ(band.detectionLayer()->strokeColor(), plat::Color::rgba(1, 0, 0));
    advance(0.25);
    const plat::Color mid = band.detectionLayer()->presentation().strokeColor;
    EXPECT_GT(mid.green, 0);
    EXPECT_LT(mid.green, 1);
    advance(0.3);
    EXPECT_EQ(band.detectionLayer()->presentation().strokeColor, plat::Color::rgba(1, 0, 0));

    useDevice("iPad7,3");
    // The width is looked up from the current device profile: 7 here against 5 for the phone that
    // the test began with.
    EXPECT_EQ(QZVOcrLineAnimationViewLayer::getStrokeWidth(), 7);
}

TEST_F(QZVOcrResultSubviewTest, BackgroundDarkensAboveAndBelowTheBand) {
    QZVOcrLineBackgroundView shade({0, 0, 300, 500}, 200, 300);
    EXPECT_EQ(shade.topStrip()->frame(), cv::Rect2d(0, 0, 300, 200));
    // The height is 500 - 300 + 1, so this strip reaches one point past the view's bottom edge.
    EXPECT_EQ(shade.bottomStrip()->frame(), cv::Rect2d(0, 300, 300, 201));
    EXPECT_EQ(shade.topStrip()->backgroundColor(), plat::Color::black(0.46f));
    EXPECT_EQ(shade.topStrip()->autoresizingMask(), 2u | 16u | 32u);
    EXPECT_EQ(shade.bottomStrip()->autoresizingMask(), 2u | 8u | 16u);
    const cv::Mat picture = plat::TreeRenderer::render(shade);
    // The arguments are row, then column: row 250 lies between the strips and stays transparent,
    // while rows 100 and 400 fall inside them.
    EXPECT_EQ(picture.at<cv::Vec4b>(250, 150)[3], 0);
    EXPECT_EQ(picture.at<cv::Vec4b>(100, 150)[3], 117);  // 0.46 x 255
    EXPECT_EQ(picture.at<cv::Vec4b>(400, 150)[3], 117);
}

}  // namespace
