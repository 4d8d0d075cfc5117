/*
 * Checks the settings the finder's dewarper is built with, the size of the working image, which
 * scenes yield a zone and how the search repeats itself. Most tests render a scene, wrap it in a
 * camera frame and pass it to findZone, then compare the zone, character counts and status with
 * what the renderer recorded. Two tests skip the frame and call searchMrzWorkingImage on simple
 * drawn boxes. A finder keeps its scale, offsets and tried factors from the latest call, so they
 * are read right after findZone.
 */
#include "recognition/detectors/MrzZoneFinder.h"

#include <memory>

#include <gtest/gtest.h>

#include "core/imaging/MatCameraFrame.h"
#include "parsing/RecognizerDelegate.h"
#include "tests/recognition/detectors/MrzScenes.h"

namespace qzx {
namespace {

using mrz_scenes::Layout;

std::unique_ptr<mv::MatCameraFrame> makeFrame(const cv::Mat& bgr) {
    mv::MatFrameOptions options;
    options.isStillImage = true;
    return std::make_unique<mv::MatCameraFrame>(bgr, options, nullptr, nullptr);
}

// Builds a new dewarper and parameter object for each finder, so finders of different modes in one
// test do not share settings.
MrzZoneFinder makeFinder(int mode) {
    return MrzZoneFinder(Ref<mv::AdapContrastDewarper>(new mv::AdapContrastDewarper(makeMrzDewarpParams(mode))));
}

// Lists the corners in order around the outline. The Quadrangle constructors take lower left
// before lower right; in that order the polygon would cross itself and the area and distance
// functions would give wrong values.
std::vector<cv::Point2f> polygon(const Quadrangle& q) {
    return {cv::Point2f(q.upperLeft()), cv::Point2f(q.upperRight()), cv::Point2f(q.lowerRight()),
            cv::Point2f(q.lowerLeft())};
}

// Divides the common area by the joined area: two areas of 100 sharing 50 give 50 / (100 + 100 -
// 50) = 0.33. Both polygons must be convex for the intersection call.
double iou(const std::vector<cv::Point2f>& a, const std::array<cv::Point2f, 4>& b) {
    const std::vector<cv::Point2f> bv(b.begin(), b.end());
    std::vector<cv::Point2f> inter;
    // The last argument makes a polygon lying wholly inside the other count as an intersection.
    // Without it, a zone that fully encloses the expected one would score 0.
    const double i = cv::intersectConvexConvex(a, bv, inter, true);
    return i / (cv::contourArea(a) + cv::contourArea(bv) - i);
}

TEST(MrzZoneFinder, DewarpParametersPerMode) {
    struct Case {
        int mode;  // -1: the inverted light-document parameters
        float avg, atanOffset, atanSlope;
    };
    // Modes 1 and 7 share one set of numbers. The inverted parameters combine the numbers of mode
    // 0 with the inverting gray conversion of the other modes.
    for (const Case& c : {Case{0, 0.0708f, -0.0084f, 0.15f}, Case{1, 0.0215f, 0.032f, 0.198f},
                          Case{7, 0.0215f, 0.032f, 0.198f}, Case{-1, 0.0708f, -0.0084f, 0.15f}}) {
        const Ref<mv::AdapContrastDewarpParams> p =
            c.mode == -1 ? makeInvertedMrzDewarpParams() : makeMrzDewarpParams(c.mode);
        // The factory must hand over an object that nobody else holds; one owner here means it is
        // not a shared instance.
        EXPECT_EQ(p->useCount(), 1u);
        EXPECT_FLOAT_EQ(p->avgPercPatchSize(), c.avg);
        EXPECT_FLOAT_EQ(p->atanOffset(), c.atanOffset);
        EXPECT_FLOAT_EQ(p->atanSlope(), c.atanSlope);
        EXPECT_FLOAT_EQ(p->stdPercPatchSize(), 0.0828f);
        EXPECT_EQ(p->subsampleFactor(), 4);
        EXPECT_FALSE(p->useAdaptiveThreshold());
        EXPECT_FLOAT_EQ(p->cutoffPercOffset(), 0.3933f);
        EXPECT_FLOAT_EQ(p->cutoffSlope(), 4.23f);
        EXPECT_FLOAT_EQ(p->minAllowedStdMax(), 0.0f);
        EXPECT_FLOAT_EQ(p->maxAllowedStdMax(), 0.2f);
        EXPECT_FLOAT_EQ(p->sauvolaK(), 0.0f);
        ASSERT_TRUE(p->colorConverter());
        // Gray 10 becomes 9 in mode 0, while the other cases expect 255 - 9 = 246, the same value
        // inverted.
        EXPECT_EQ(p->colorConverter()->convert(10, 10, 10), c.mode == 0 ? 9 : 246) << c.mode;
    }
}

TEST(MrzZoneFinder, WorkingSizeIsAtMost2000WideAndNeverEnlarged) {
    struct Case {
        cv::Size source;
        cv::Size working;
    };
    for (const Case& c : {Case{{1280, 720}, {1280, 720}}, Case{{4000, 3000}, {2000, 1500}}, Case{{600, 4000}, {600, 4000}},
                          Case{{0, 720}, {0, 0}}}) {
        // Only the width is limited: 4000 x 3000 is halved to 2000 x 1500, but 600 x 4000 keeps
        // its height. A source without width gives 0 x 0, not 0 x 720.
        const Quadrangle q = mrzWorkingQuad(Quadrangle::fromSize(c.source.width, c.source.height), 2000);
        EXPECT_EQ(q, Quadrangle::fromSize(c.working.width, c.working.height)) << c.source;
    }
}

struct SceneCase {
    const char* name;
    mrz_scenes::Scene scene;
    std::vector<std::uint32_t> counts;
    // Frame pixels per working pixel, so a frame 4000 wide searched at 2000 has scale 2.
    float scale;
};

TEST(MrzZoneFinder, FindsZonesOfAllLayouts) {
    const SceneCase cases[] = {
        {"TD3 upright", {Layout::kTD3, {1280, 720}, 0.0}, {44, 44}, 1.0f},
        {"TD3 turned 10", {Layout::kTD3, {1280, 720}, 10.0, 0.62, false, 2}, {44, 44}, 1.0f},
        {"TD2 turned -7", {Layout::kTD2, {1280, 720}, -7.0, 0.62, false, 3}, {36, 36}, 1.0f},
        {"TD1 turned 5", {Layout::kTD1, {1280, 720}, 5.0, 0.55, false, 4}, {30, 30, 30}, 1.0f},
        {"TD3 4000 turned -10", {Layout::kTD3, {4000, 3000}, -10.0, 0.6, false, 5}, {44, 44}, 2.0f},
        {"TD2 4000 turned 4", {Layout::kTD2, {4000, 3000}, 4.0, 0.6, false, 6}, {36, 36}, 2.0f},
        {"TD1 4000 turned -10", {Layout::kTD1, {4000, 3000}, -10.0, 0.5, false, 7}, {30, 30, 30}, 2.0f},
    };
    RecognizerDelegate delegate;
    // One finder serves all the scenes, so nothing kept from a 1280-wide frame may affect the
    // 4000-wide ones that follow.
    MrzZoneFinder finder = makeFinder(0);
    for (const SceneCase& c : cases) {
        const mrz_scenes::RenderedScene scene = mrz_scenes::render(c.scene);
        auto frame = makeFrame(scene.bgr);
        MrzZoneDetection detection;
        // Starts at a value other than the expected 0, so a call that never writes the status
        // fails.
        std::uint32_t status = 99;
        finder.findZone(*frame, detection, delegate, status);
        ASSERT_EQ(status, 0u) << c.name;
        EXPECT_EQ(detection.lineCharCounts, c.counts) << c.name;
        EXPECT_FLOAT_EQ(finder.scale(), c.scale) << c.name;
        const std::vector<cv::Point2f> zone = polygon(detection.zone);
        // The signed distance is negative outside the zone, so a box corner may stick out by at
        // most 1.5 pixels.
        for (const auto& box : scene.lineBoxes)
            for (const cv::Point2f& p : box) EXPECT_GE(cv::pointPolygonTest(zone, p, true), -1.5) << c.name << " " << p;
        // Containment alone would also accept a zone as large as the frame; the overlap ratio
        // limits how much too large it may be.
        EXPECT_GE(iou(zone, scene.zone), 0.7) << c.name;
    }
}

TEST(MrzZoneFinder, LightPrintOnDarkDocumentsIsFoundOnlyByTheDarkBackgroundFinder) {
    struct Case {
        const char* name;
        mrz_scenes::Scene scene;
        std::vector<std::uint32_t> counts;
        bool normalFinds, darkFinds;
    };
    const Case cases[] = {
        {"TD3 light on dark", {Layout::kTD3, {1280, 720}, 0.0, 0.62, true, 2}, {44, 44}, false, true},
        {"TD1 light on dark turned 6", {Layout::kTD1, {1280, 720}, 6.0, 0.55, true, 3}, {30, 30, 30}, false, true},
        {"TD2 light on dark 4000 turned -8", {Layout::kTD2, {4000, 3000}, -8.0, 0.6, true, 4}, {36, 36}, false, true},
        {"TD3 dark on light", {Layout::kTD3, {1280, 720}, 0.0, 0.62, false, 2}, {44, 44}, true, false},
    };
    RecognizerDelegate delegate;
    MrzZoneFinder normal = makeFinder(0), dark = makeFinder(1);
    for (const Case& c : cases) {
        const mrz_scenes::RenderedScene scene = mrz_scenes::render(c.scene);
        auto frame = makeFrame(scene.bgr);
        // The pairs hold pointers, so both passes use the two finders declared above and not
        // copies of them.
        for (auto [finder, finds] : {std::pair{&normal, c.normalFinds}, std::pair{&dark, c.darkFinds}}) {
            const char* which = finder == &normal ? "normal" : "dark";
            MrzZoneDetection detection;
            // Reset for each finder, so the second cannot pass on the status the first one left.
            std::uint32_t status = 99;
            finder->findZone(*frame, detection, delegate, status);
            if (!finds) {
                EXPECT_EQ(status, MrzZoneFinder::kNotFound) << c.name << " " << which;
                continue;
            }
            ASSERT_EQ(status, MrzZoneFinder::kFound) << c.name << " " << which;
            EXPECT_EQ(detection.lineCharCounts, c.counts) << c.name << " " << which;
            const std::vector<cv::Point2f> zone = polygon(detection.zone);
            for (const auto& box : scene.lineBoxes)
                for (const cv::Point2f& p : box)
                    EXPECT_GE(cv::pointPolygonTest(zone, p, true), -1.5) << c.name << " " << which << " " << p;
            EXPECT_GE(iou(zone, scene.zone), 0.7) << c.name << " " << which;
        }
    }
}

TEST(MrzZoneFinder, NothingFoundLeavesTheRecordUntouched) {
    RecognizerDelegate delegate;
    MrzZoneFinder finder = makeFinder(0);
    const cv::Mat blank = mrz_scenes::background({1280, 720}, 9);
    auto frame = makeFrame(blank);
    MrzZoneDetection detection;
    // Recognizable values put in beforehand, so that any write by a failed search shows up.
    detection.zone = Quadrangle::fromSize(5, 5);
    detection.lineCharCounts = {7};
    std::uint32_t status = 99;
    finder.findZone(*frame, detection, delegate, status);
    EXPECT_EQ(status, MrzZoneFinder::kNotFound);
    EXPECT_EQ(detection.zone, Quadrangle::fromSize(5, 5));
    EXPECT_EQ(detection.lineCharCounts, std::vector<std::uint32_t>{7});
    // Three attempts; without a line of text no second search for smaller
    // characters.
    EXPECT_EQ(finder.lastFactors().size(), 3u);

    // A search rectangle without area is a failed dewarp.
    finder.searchRegion = {0.5f, 0.0f, 0.0f, 1.0f};
    // The status still holds kNotFound from the first search and must be replaced, and the three
    // factors of that search must be cleared.
    finder.findZone(*frame, detection, delegate, status);
    EXPECT_EQ(status, std::uint32_t(mv::kDewarpFailed));
    EXPECT_TRUE(finder.lastFactors().empty());
    EXPECT_EQ(detection.zone, Quadrangle::fromSize(5, 5));
}

TEST(MrzZoneFinder, RetryFactorsFollowTheFirstGroupCount) {
    // Both runs begin with factor 19. From 73 squares on the next factors rise by 5, up to 72 they
    // fall by 5, so the two counts sit on either side of the limit.
    for (const auto& [squares, factors] : {std::pair{73, std::vector<float>{19, 24, 29}},
                                           std::pair{72, std::vector<float>{19, 14, 9}}}) {
        cv::Mat working(280, 1000, CV_8UC1, cv::Scalar(230));
        // Places 24 squares in a row, 40 pixels apart, with rows 80 apart. Square 73 (k = 72)
        // starts a fourth row at y = 260 and still fits the height of 280.
        for (int k = 0; k < squares; ++k)
            cv::rectangle(working, cv::Rect(10 + 40 * (k % 24), 20 + 80 * (k / 24), 6, 6), cv::Scalar(20), cv::FILLED);
        const MrzWorkingSearch search = searchMrzWorkingImage(working, working.size(), nullptr);
        EXPECT_FALSE(search.found);
        EXPECT_EQ(search.factors, factors) << squares;
    }
}

TEST(MrzZoneFinder, SmallCharactersAreSoughtOnlyAfterALineOfTwenty) {
    // With 19 characters the search ends after its three attempts; with 20 it makes three more.
    // Neither single line is accepted as a zone.
    for (const auto& [characters, attempts] : {std::pair{19, 3u}, std::pair{20, 6u}}) {
        cv::Mat working(280, 1000, CV_8UC1, cv::Scalar(230));
        for (int k = 0; k < characters; ++k)
            cv::rectangle(working, cv::Rect(100 + 15 * k, 100, 6, 8), cv::Scalar(20), cv::FILLED);
        const MrzWorkingSearch search = searchMrzWorkingImage(working, working.size(), nullptr);
        EXPECT_FALSE(search.found);
        EXPECT_EQ(search.factors.size(), attempts) << characters;
    }
}

TEST(MrzZoneFinder, SearchRegionOffsetsTheZone) {
    RecognizerDelegate delegate;
    MrzZoneFinder finder = makeFinder(0);
    const mrz_scenes::RenderedScene scene = mrz_scenes::render({Layout::kTD3, {1280, 720}, 0.0});
    auto frame = makeFrame(scene.bgr);
    MrzZoneDetection whole, part;
    std::uint32_t status = 99;
    // The full frame must be searched first, while searchRegion still has its initial value; the
    // result is the reference for the partial search.
    finder.findZone(*frame, whole, delegate, status);
    ASSERT_EQ(status, 0u);
    // The region is x, y, width and height as fractions of the frame: it begins at 0.1 * 1280 =
    // 128 and 0.4 * 720 = 288 and reaches the right and bottom edges.
    finder.searchRegion = {0.1f, 0.4f, 0.9f, 0.6f};
    finder.findZone(*frame, part, delegate, status);
    ASSERT_EQ(status, 0u);
    EXPECT_EQ(finder.offsetX(), 128);
    EXPECT_EQ(finder.offsetY(), 288);
    EXPECT_EQ(part.lineCharCounts, whole.lineCharCounts);
    for (int k = 0; k < 4; ++k) {
        // Zones are reported in coordinates of the full frame. If the offset were not added back,
        // the corners would be off by 128 and 288 pixels, far beyond the 3 allowed.
        EXPECT_NEAR(part.zone.points_[std::size_t(k)].x, whole.zone.points_[std::size_t(k)].x, 3) << k;
        EXPECT_NEAR(part.zone.points_[std::size_t(k)].y, whole.zone.points_[std::size_t(k)].y, 3) << k;
    }
}

}  // namespace
}  // namespace qzx
