#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "ocr/tarvic/engine/ComponentTree.h"
#include "ocr/tarvic/engine/TextDetector.h"
#include "tests/ocr/tarvic/engine/DrawnMasks.h"
#include "tests/ocr/tarvic/engine/TextPages.h"

namespace {

using ocr::TextDetector;
using ocr::TextRegion;

cv::Mat fullMask(const cv::Mat& page) { return cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)); }

std::vector<TextRegion> detect(const cv::Mat& page, bool removeLines = false) {
    std::vector<TextRegion> regions;
    TextDetector(removeLines, 20, 40).detect(regions, page, fullMask(page));
    return regions;
}

cv::Mat regionMask(const cv::Size& size, const std::vector<TextRegion>& regions) {
    cv::Mat m(size, CV_8UC1, cv::Scalar(0));
    for (const TextRegion& r : regions)
        for (const ocr::TarvicRun& run : r.runs) m.row(run.row).colRange(run.first, run.last + 1).setTo(255);
    return m;
}

using drawnmasks::maskOf;

TEST(TextDetector, GapFilling) {
    struct Case {
        const char* name;
        std::vector<std::string> before, after;
    };
    // The rewrite reads pixels it has already filled (the diagonal pair at
    // row 2 feeds the vertical pair after it).
    const Case cases[] = {
        {"one-pixel gaps across, along and diagonally are closed",
         {".....", ".#.#.", ".....", "...#.", "....."},
         {".#.#.", "#####", "..##.", "...##", "...#."}},
        {"diagonal neighbours close the gap between them",
         {".....", ".#...", ".....", "...#.", "....."},
         {".#...", "##...", "..#..", "...##", "...#."}},
        {"a two-pixel gap stays open", {".....", ".#..#", ".....", ".....", "....."},
         {".#...", "##..#", ".....", ".....", "....."}},
        {"an edge pixel in column 0 reaches nothing", {"......", "......", "#.....", "......", "......"},
         {"......", "......", "#.....", "......", "......"}},
        {"rows 1 and rows - 2 set the border rows; columns 1 and cols - 2 the border columns",
         {"....", ".#..", "..#.", "...."}, {".#..", "##..", "..##", "..#."}},
    };
    for (const Case& c : cases) {
        cv::Mat e = maskOf(c.before);
        TextDetector::fillGaps(e);
        EXPECT_EQ(cv::countNonZero(e != maskOf(c.after)), 0) << c.name;
    }
}

TEST(TextDetector, ContrastRatioChoosesTheSmoothing) {
    // 20 rows or fewer: no tile, 255 * 256 / (0 - 255) = -256.
    EXPECT_EQ(TextDetector::contrastRatio(cv::Mat(20, 100, CV_8UC1, cv::Scalar(7))), -256);
    EXPECT_EQ(TextDetector::contrastRatio(cv::Mat(60, 60, CV_8UC1, cv::Scalar(90))), 0);
    // Four tiles (the last row and column are outside every tile): ranges
    // 40, 100, 60 and 80 over extremes 50 .. 250: 40 * 256 / 200 = 51.
    cv::Mat page(41, 41, CV_8UC1, cv::Scalar(255));
    auto tile = [&](int x, int y, int lo, int hi) {
        page(cv::Rect(x, y, 20, 20)).setTo(lo);
        page.at<uint8_t>(y + 5, x + 5) = static_cast<uint8_t>(hi);
    };
    tile(0, 0, 60, 100);
    tile(20, 0, 150, 250);
    tile(0, 20, 50, 110);
    tile(20, 20, 120, 200);
    EXPECT_EQ(TextDetector::contrastRatio(page), 51);
    page.at<uint8_t>(3, 3) = 91;  // tile ranges 31..: 31 * 256 / 200 = 39
    tile(0, 0, 60, 91);
    EXPECT_EQ(TextDetector::contrastRatio(page), 39);
}

TEST(TextDetector, EdgeThresholdOfAStep) {
    // Left half 40, right half 200: a flat tile makes the ratio 0, so the
    // masked 3x3 mean smooths the step into 40, 93, 146, 200. The magnitude
    // peaks on the unsmoothed border rows; scaled to 0..255 and sampled one
    // pixel in four into 32 bins, its Otsu level maps back to t = 74.
    cv::Mat page(60, 60, CV_8UC1, cv::Scalar(40));
    page.colRange(30, 60).setTo(200);
    TextDetector::Edges e;
    ASSERT_TRUE(TextDetector::computeEdges(page, fullMask(page), e));
    EXPECT_EQ(e.smoothed.at<uint8_t>(10, 29), 93);
    EXPECT_EQ(e.smoothed.at<uint8_t>(10, 30), 146);
    EXPECT_EQ(e.threshold, 74.0f);
    // Edge pixels: columns 28..31 of the interior rows; rows 0 and 59 are
    // set from rows 1 and 58.
    EXPECT_EQ(cv::countNonZero(e.edges), 4 * 60);
    EXPECT_EQ(cv::countNonZero(e.edges.colRange(28, 32)), 4 * 60);
    // A flat page and a contrast mask that hides the step have no edges.
    EXPECT_FALSE(TextDetector::computeEdges(cv::Mat(60, 60, CV_8UC1, cv::Scalar(128)), fullMask(page), e));
    EXPECT_FALSE(TextDetector::computeEdges(page, cv::Mat(60, 60, CV_8UC1, cv::Scalar(0)), e));
}

TEST(TextDetector, PolarityOfTextBesideALabel) {
    cv::Mat page = textpages::textPage({640, 300}, 24);
    page(cv::Rect(0, 200, 640, 100)).setTo(255);
    page(cv::Rect(180, 215, 280, 70)).setTo(0);
    textpages::drawText(page, "LABEL 42", {200, 265}, 36, 255);
    const std::vector<TextRegion> regions = detect(page);
    int dark = 0, light = 0;
    for (const TextRegion& r : regions) {
        const cv::Rect box = ocr::runsBox(r.runs);
        if (r.lightOnDark) {
            ++light;
            EXPECT_GE(box.y, 200) << box;
        } else {
            ++dark;
            EXPECT_LT(box.y + box.height, 200) << box;
        }
    }
    EXPECT_GE(dark, 20);
    EXPECT_GE(light, 1);
    // Every dark letter of the label area is covered by a light region.
    const cv::Mat covered = regionMask(page.size(), regions);
    cv::Mat letters = page(cv::Rect(180, 215, 280, 70)) > 128;
    EXPECT_EQ(cv::countNonZero(letters & ~covered(cv::Rect(180, 215, 280, 70))), 0);
}

TEST(TextDetector, RingAndItsInverse) {
    // A bold "o": edge ring around the stroke, the stroke and the hole
    // inside it; one region, dark on light, then light on dark.
    for (const bool inverted : {false, true}) {
        cv::Mat page(120, 120, CV_8UC1, cv::Scalar(inverted ? 0 : 255));
        cv::circle(page, {60, 60}, 25, cv::Scalar(inverted ? 255 : 0), 8);
        const auto regions = detect(page);
        ASSERT_EQ(regions.size(), 1u) << inverted;
        EXPECT_EQ(regions[0].lightOnDark, inverted);
        const cv::Rect box = ocr::runsBox(regions[0].runs);
        EXPECT_NEAR(box.x, 31, 2);
        EXPECT_NEAR(box.width, 59, 4);
    }
    EXPECT_TRUE(detect(cv::Mat(120, 120, CV_8UC1, cv::Scalar(200))).empty());
}

// Selection over an edge mask drawn by hand; the page and its smoothed form
// are the same image.
std::vector<TextRegion> selectFrom(const cv::Mat& edges, const cv::Mat& page) {
    const auto ce = ocr::findComponents(edges);
    const auto cb = ocr::findBackgroundComponents(edges);
    ocr::ComponentTree tree(page, page, ce, cb, {});
    std::vector<TextRegion> out;
    tree.selectText(out);
    return out;
}

// Rings of edge pixels (thickness 3, or filled with -1), each drawn in
// `ink` on a white page.
struct Ring {
    cv::Point centre;
    int radius, ink, thickness = 3;
};
std::vector<TextRegion> selectRings(cv::Size size, const std::vector<Ring>& rings) {
    cv::Mat edges(size, CV_8UC1, cv::Scalar(0)), page(size, CV_8UC1, cv::Scalar(255));
    for (const Ring& r : rings) {
        cv::circle(edges, r.centre, r.radius, cv::Scalar(255), r.thickness);
        cv::circle(page, r.centre, r.radius, cv::Scalar(r.ink), r.thickness);
    }
    return selectFrom(edges, page);
}

TEST(ComponentTree, GridAndMeanFilters) {
    // A strong ring and a faint one in the same 200 x 200 cell: the faint
    // one survives only with more than 30 % of the strong one's contrast
    // (0.3 * 255 = 76.5).
    EXPECT_EQ(selectRings({200, 200}, {{{50, 50}, 25, 0}, {{140, 140}, 25, 178}}).size(), 2u);
    EXPECT_EQ(selectRings({200, 200}, {{{50, 50}, 25, 0}, {{140, 140}, 25, 179}}).size(), 1u);
    // The cells are fixed on the page: a faint ring whose box starts at
    // column 164 lies in the strong one's cell and goes.
    EXPECT_EQ(selectRings({240, 200}, {{{50, 50}, 25, 0}, {{190, 140}, 25, 179}}).size(), 1u);
    // In another cell, or wider than 200 pixels, it is exempt.
    EXPECT_EQ(selectRings({400, 200}, {{{50, 50}, 25, 0}, {{240, 140}, 25, 179}}).size(), 2u);
    EXPECT_EQ(selectRings({460, 460}, {{{50, 50}, 25, 0}, {{300, 300}, 105, 200, -1}}).size(), 2u);
    // Alone, a disk whose mean differs from the paper around it by 7 grey
    // levels or less is dropped, however much of its widened box it fills.
    EXPECT_EQ(selectRings({120, 120}, {{{60, 60}, 25, 247, -1}}).size(), 1u);
    EXPECT_EQ(selectRings({120, 120}, {{{60, 60}, 25, 248, -1}}).size(), 0u);
    // A ring 40 in radius around a hole holding a black dot is a frame: its
    // region takes in the whole hole and is measured against its box widened
    // by 5, and it stands out by more than 5 grey levels up to ink 217. A
    // frame that does not stand out gives way to the dot inside.
    for (const auto& [ink, frameKept] : {std::pair{217, true}, {218, false}}) {
        const auto regions = selectRings({120, 120}, {{{60, 60}, 40, ink}, {{60, 60}, 6, 0, -1}});
        ASSERT_EQ(regions.size(), 1u) << ink;
        const cv::Mat covered = regionMask({120, 120}, regions);
        EXPECT_EQ(covered.at<uint8_t>(60, 20) != 0, frameKept) << ink;
        EXPECT_NE(covered.at<uint8_t>(60, 60), 0) << ink;
    }
}

TEST(ComponentTree, SpecksInsideAHoleArePruned) {
    // A ring (edge) around a hole (background) holding a speck of edge: a
    // speck of 9 pixels with nothing inside is pruned, one of 12 is kept and
    // joins the ring's region.
    for (const auto& [speck, kept] : {std::pair{cv::Size(3, 3), false}, {cv::Size(4, 3), true}}) {
        cv::Mat edges(100, 100, CV_8UC1, cv::Scalar(0)), page(100, 100, CV_8UC1, cv::Scalar(255));
        cv::circle(edges, {50, 50}, 30, cv::Scalar(255), 3);
        edges(cv::Rect(cv::Point(48, 48), speck)).setTo(255);
        cv::circle(page, {50, 50}, 30, cv::Scalar(0), 3);
        const auto regions = selectFrom(edges, page);
        ASSERT_EQ(regions.size(), 1u);
        const cv::Mat covered = regionMask(page.size(), regions);
        EXPECT_EQ(covered.at<uint8_t>(49, 49) != 0, kept) << speck;
        EXPECT_FALSE(regions[0].lightOnDark);
    }
}

TEST(ComponentTree, PiecesFreedByLineRemovalBecomeText) {
    // Nested squares make an edge component of height 5 (never text); a
    // small ring touches its outside, so without line removal the ring is
    // part of it. Given the ring as a component of the cleaned boundary, it
    // hangs under the big node as a node of its own, with a copy of its hole,
    // and is collected as text.
    cv::Mat edges(140, 140, CV_8UC1, cv::Scalar(0));
    for (int k = 0; k < 3; ++k) cv::rectangle(edges, cv::Rect(20 + 15 * k, 20 + 15 * k, 100 - 30 * k, 100 - 30 * k), 255, 2);
    cv::Mat ring(edges.size(), CV_8UC1, cv::Scalar(0));
    cv::circle(ring, {128, 60}, 7, cv::Scalar(255), 2);
    ring.colRange(0, 121).setTo(0);
    edges |= ring;
    const cv::Mat page = 255 - edges;
    const auto ce = ocr::findComponents(edges);
    const auto cb = ocr::findBackgroundComponents(edges);
    ASSERT_EQ(ce.size(), 3u);
    const auto cl = ocr::findComponents(ring);
    ASSERT_EQ(cl.size(), 1u);
    const std::vector<ocr::Component> none;
    for (const bool removed : {false, true}) {
        ocr::ComponentTree tree(page, page, ce, cb, removed ? cl : none);
        std::vector<TextRegion> out;
        tree.selectText(out);
        const cv::Mat covered = regionMask(page.size(), out);
        EXPECT_EQ(covered.at<uint8_t>(60, 128) != 0, removed);  // the ring's hole
        EXPECT_EQ(cv::countNonZero(covered & ring) == cv::countNonZero(ring), removed);
        EXPECT_EQ(covered.at<uint8_t>(20, 20), 0);  // the outer square
    }
}

TEST(TextDetector, FrameAroundTextIsNotText) {
    cv::Mat page(200, 400, CV_8UC1, cv::Scalar(255));
    // Bold letters nest four deep (ring, stroke, hole ring, hole), so the
    // frame's inner ring sits more than three levels above their leaves.
    cv::rectangle(page, cv::Rect(20, 20, 360, 160), cv::Scalar(0), 10);
    textpages::drawText(page, "Kestrel", {60, 125}, 56, 0, textpages::kSansBold);
    const auto regions = detect(page);
    ASSERT_FALSE(regions.empty());
    const cv::Mat covered = regionMask(page.size(), regions);
    EXPECT_EQ(cv::countNonZero(covered(cv::Rect(0, 0, 400, 30))), 0);
    EXPECT_EQ(cv::countNonZero(covered(cv::Rect(0, 0, 30, 200))), 0);
    const cv::Mat ink = page(cv::Rect(40, 40, 320, 120)) < 128;
    EXPECT_EQ(cv::countNonZero(ink & ~covered(cv::Rect(40, 40, 320, 120))), 0);
}

TEST(TextDetector, AThinFrameThatDoesNotStandOutGivesWayToTheTextInside) {
    // A form's field: a rule one or two pixels wide drawn around a line of
    // small print. Its letters nest too shallow for the frame to count as a
    // frame around text, so the frame with its whole inside is one region;
    // with a one-pixel rule that region's mean is the paper's and it is
    // dropped. The words inside are then regions of their own.
    for (const int rule : {1, 2}) {
        cv::Mat page(100, 300, CV_8UC1, cv::Scalar(255));
        cv::rectangle(page, cv::Rect(18, 20, 254, 63), cv::Scalar(0), rule);
        textpages::drawText(page, "Total 1,234.56 EUR", {48, 58}, 20, 0);
        const auto regions = detect(page);
        ASSERT_FALSE(regions.empty()) << rule;
        const cv::Mat covered = regionMask(page.size(), regions);
        const cv::Rect inside(30, 30, 230, 44);
        const cv::Mat ink = page(inside) < 128;
        EXPECT_EQ(cv::countNonZero(ink & ~covered(inside)), 0) << rule;
        // The one-pixel frame is left out; the two-pixel one stands out and
        // keeps its region, frame and all.
        EXPECT_EQ(covered.at<uint8_t>(20, 100) != 0, rule == 2) << rule;
        for (const TextRegion& r : regions) EXPECT_FALSE(r.lightOnDark) << rule;
    }
}

TEST(TextDetector, ComponentCountsAreBounded) {
    // 5001 dots, each its own edge component: past the limit, no regions.
    // 40 of them are found. With the paper around them, 4999 dots make 5000
    // components, the most a page may hold; 5000 dots make one too many.
    for (const int dots : {5001, 40, 4999, 5000}) {
        cv::Mat page(12 * (dots / 100 + 2), 12 * 102, CV_8UC1, cv::Scalar(255));
        for (int k = 0; k < dots; ++k) page(cv::Rect(12 + 12 * (k % 100), 12 + 12 * (k / 100), 4, 4)).setTo(0);
        TextDetector::Edges e;
        ASSERT_TRUE(TextDetector::computeEdges(page, fullMask(page), e));
        ASSERT_EQ(ocr::findComponents(e.edges).size(), static_cast<size_t>(dots));
        const auto regions = detect(page);
        EXPECT_EQ(ocr::findBackgroundComponents(e.edges).size(), 1u);
        if (dots >= 5000)
            EXPECT_TRUE(regions.empty());
        else
            EXPECT_EQ(regions.size(), static_cast<size_t>(dots));
    }
}

TEST(TextDetector, ThinRulePairsAreClearedFromTheBoundary) {
    // Two one-pixel edges 200 long: 2 apart they are the two sides of a
    // rule and the band between them (one more pixel on either side) is
    // cleared; 40 apart the band is too thick for its length.
    for (const auto& [gap, cleared] : {std::pair{2, true}, {40, false}}) {
        cv::Mat e(120, 300, CV_8UC1, cv::Scalar(0));
        e(cv::Rect(50, 30, 200, 1)).setTo(255);
        e(cv::Rect(50, 30 + gap, 200, 1)).setTo(255);
        const cv::Mat h = TextDetector(true, 20, 40).removeLines(e);
        EXPECT_EQ(cv::countNonZero(h) == 0, cleared) << gap << " " << cv::countNonZero(h);
        if (!cleared) {
            EXPECT_EQ(cv::countNonZero(h != e), 0);
        }
    }
    // Thick edges keep only their boundary.
    cv::Mat block(20, 20, CV_8UC1, cv::Scalar(0));
    block(cv::Rect(5, 5, 5, 5)).setTo(255);
    EXPECT_EQ(cv::countNonZero(TextDetector(true, 20, 40).removeLines(block)), 16);
}

TEST(TextDetector, InvalidInputsFindNothing) {
    std::vector<TextRegion> regions;
    const cv::Mat page = textpages::textPage({200, 100}, 20);
    TextDetector(false, 20, 40).detect(regions, cv::Mat(100, 200, CV_8UC3, cv::Scalar(0)), fullMask(page));
    TextDetector(false, 20, 40).detect(regions, page, cv::Mat(10, 10, CV_8UC1, cv::Scalar(255)));
    TextDetector(false, 20, 40).detect(regions, cv::Mat(), cv::Mat());
    TextDetector(false, 20, 40).detect(regions, cv::Mat(1, 1, CV_8UC1, cv::Scalar(0)), cv::Mat(1, 1, CV_8UC1));
    EXPECT_TRUE(regions.empty());
}

}  // namespace
