#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "core/runtime/Timer.h"
#include "ocr/result/Histogram.h"
#include "ocr/tarvic/engine/AdvancedImageProcessor.h"
#include "ocr/tarvic/engine/OcrAnalyzer.h"
#include "ocr/tarvic/engine/TextDetector.h"
#include "tests/ocr/tarvic/engine/TextPages.h"

namespace {

using ocr::AdvancedImageProcessor;
using Processor = AdvancedImageProcessor;

bool process(const cv::Mat& gray, cv::Mat& out, OcrEngineDelegate& delegate, bool removeLines = false) {
    ocr::TarvicImageSet images(gray, gray, gray);
    ocr::TarvicEngineOptions options;
    options.removeNonTextLinesEnabled_ = removeLines;
    const bool done = Processor::process(images, options, &delegate);
    out = images.processedImage_;
    return done;
}

cv::Mat processed(const cv::Mat& gray) {
    OcrEngineDelegate delegate;
    cv::Mat out;
    EXPECT_TRUE(process(gray, out, delegate));
    return out;
}

std::vector<int32_t> histogramOf(std::initializer_list<std::pair<int, int>> bins) {
    std::vector<int32_t> h(256, 0);
    for (const auto& [bin, count] : bins) h[bin] += count;
    return h;
}

TEST(AdvancedImageProcessor, LowAndHighLevels) {
    struct Case {
        std::vector<int32_t> histogram;
        int64_t n;
        int low, high;
    };
    const Case cases[] = {
        // 5 % of 100 pixels is 5: the bins after the dark and before the
        // light pixels that reach it.
        {histogramOf({{20, 10}, {220, 90}}), 100, 21, 219},
        {histogramOf({{20, 4}, {21, 1}, {220, 95}}), 100, 22, 219},
        // One pixel: low level 0, high level found normally.
        {histogramOf({{100, 1}}), 1, 0, 99},
        // 50 pixels of 200: the walk runs over the bins, not over the pixel
        // count, so the low level is 201, not 49; the high walk stops at it.
        {histogramOf({{200, 50}}), 50, 201, 201},
        // Nothing below the last two bins: low 255, high 255.
        {histogramOf({{255, 100}}), 100, 255, 255},
        {histogramOf({{254, 2}}), 2, 255, 255},
    };
    for (const Case& c : cases) {
        const int low = Processor::lowLevel(c.histogram, c.n);
        EXPECT_EQ(low, c.low) << c.n;
        EXPECT_EQ(Processor::highLevel(c.histogram, c.n, low), c.high) << c.n;
    }
}

TEST(AdvancedImageProcessor, WindowColumns) {
    EXPECT_EQ(Processor::windowColumns(250), (std::vector<int>{84, 84, 82}));
    EXPECT_EQ(Processor::windowColumns(100), (std::vector<int>{100}));
    EXPECT_EQ(Processor::windowColumns(101), (std::vector<int>{51, 50}));
    EXPECT_EQ(Processor::windowColumns(301), (std::vector<int>{76, 76, 76, 73}));
    EXPECT_TRUE(Processor::windowColumns(0).empty());
}

TEST(AdvancedImageProcessor, ColumnThreshold) {
    // Ink at 30, paper at 200: the smoothed paper peak is 304 at 200 and
    // rises to 48 >= 30.4 (a tenth of it) at 195, where the walk from the
    // Otsu level stops.
    EXPECT_EQ(Processor::columnThreshold(histogramOf({{30, 200}, {200, 2000}})), 195);
    // A peak above 250 that is reached within 15 bins keeps the Otsu level,
    // and so does a histogram whose greatest peak lies below it.
    for (const auto& h : {histogramOf({{30, 200}, {253, 2000}}), histogramOf({{30, 2000}, {200, 200}})})
        EXPECT_EQ(Processor::columnThreshold(h), static_cast<int>(ocr::otsuThreshold(h)));
    // A flat histogram has no peak above the Otsu level.
    std::vector<int32_t> flat(256, 10);
    EXPECT_EQ(Processor::columnThreshold(flat), static_cast<int>(ocr::otsuThreshold(flat)));
    // The paper level is the peak the walk goes up to, also where the walk
    // is not taken.
    const struct {
        std::vector<int32_t> histogram;
        int threshold, paper;
    } levels[] = {
        {histogramOf({{30, 200}, {200, 2000}}), 195, 200},
        {histogramOf({{30, 200}, {180, 2000}}), 175, 180},
        // Near the top the smoothing's radius shrinks, and the peak of 253
        // moves down to 252.
        {histogramOf({{30, 200}, {253, 2000}}), static_cast<int>(ocr::otsuThreshold(histogramOf({{30, 200}, {253, 2000}}))), 252},
    };
    for (const auto& l : levels) {
        const Processor::ColumnLevels c = Processor::columnLevels(l.histogram);
        EXPECT_EQ(c.threshold, l.threshold);
        EXPECT_EQ(c.paper, l.paper);
    }
}

TEST(AdvancedImageProcessor, EdgeSharpness) {
    // Paper 200 with a block of ink 50: the steps at the block's left edge
    // (150 over 10 rows) are more than 2 % of the 400 pixels, so the
    // sharpness is 150 / (199 - 51).
    cv::Mat block(20, 20, CV_8UC1, cv::Scalar(200));
    block(cv::Rect(5, 5, 10, 10)).setTo(50);
    EXPECT_FLOAT_EQ(Processor::sharpness(block, {0, 0, 20, 20}, 51, 199), 150.0f / 148.0f);
    // The same edge drawn as a ramp of 30 per pixel: 30 / 148.
    cv::Mat ramp(20, 20, CV_8UC1, cv::Scalar(200));
    for (int x = 0; x < 20; ++x) ramp.col(x).setTo(std::clamp(200 - 30 * (x - 4), 50, 200));
    EXPECT_FLOAT_EQ(Processor::sharpness(ramp, {0, 0, 20, 20}, 51, 199), 30.0f / 148.0f);
    // Each dark spot makes three steps of 100 (itself, its left and its upper
    // neighbour): two spots in a box of 400 are not 2 % of it, three are.
    for (const int spots : {2, 3}) {
        cv::Mat page(20, 20, CV_8UC1, cv::Scalar(200));
        for (int k = 0; k < spots; ++k) page.at<uint8_t>(2 * k + 1, 10) = 100;
        EXPECT_FLOAT_EQ(Processor::sharpness(page, {0, 0, 20, 20}, 100, 200), spots == 3 ? 1.0f : 0.0f) << spots;
    }
    // A box outside the page, and one on its last column (no right neighbour).
    EXPECT_FLOAT_EQ(Processor::sharpness(block, {30, 30, 5, 5}, 51, 199), 0.0f);
    EXPECT_FLOAT_EQ(Processor::sharpness(block, {19, 0, 1, 20}, 51, 199), 0.0f);
}

TEST(AdvancedImageProcessor, WhitePointFollowsTheSharpness) {
    // Threshold 132, light level 254: 0.95 x 132 for sharp edges, 0.95 x 254
    // for blurred ones, linear between 0.9 and 1.0.
    // The light level counts only up to the paper level: 0.95 x 200 for a
    // blurred region whose paper lies at 200, the threshold's still for a
    // sharp one, and the threshold's when the paper lies below it.
    const struct {
        int threshold, high;
        float sharpness;
        int expected;
        int paper = 255;
    } cases[] = {
        {132, 254, 1.0f, 125},  {132, 254, 1.4f, 125},   {132, 254, 0.9f, 241},      {132, 254, 0.3f, 241},
        {132, 254, 0.95f, 183}, {132, 254, 0.975f, 154}, {132, 100, 0.5f, 125},      {132, 254, 0.9f, 190, 200},
        {132, 180, 0.9f, 171, 200}, {132, 254, 1.0f, 125, 200}, {132, 254, 0.9f, 125, 120},
    };
    for (const auto& c : cases) {
        Processor::Levels levels;
        levels.threshold = c.threshold;
        levels.high = c.high;
        levels.paper = c.paper;
        levels.sharpness = c.sharpness;
        EXPECT_EQ(Processor::whitePoint(levels), c.expected) << c.sharpness;
    }
}

TEST(AdvancedImageProcessor, MapValue) {
    struct Case {
        int v, lower, upper, expected;
    };
    const Case cases[] = {
        {98, 99, 188, 0},    {99, 99, 188, 0},      {150, 99, 188, 154}, {188, 99, 188, 255},
        {189, 99, 188, 255}, {120, 120, 120, 255},  {120, 20, 220, 136},
    };
    for (const Case& c : cases) EXPECT_EQ(Processor::mapValue(c.v, c.lower, c.upper), c.expected) << c.v;
}

TEST(AdvancedImageProcessor, ToneMapOfOneRegion) {
    // Paper 200, a 20 x 10 block of ink 50 with one column of 150; threshold
    // 195 (the walk up the paper peak), lower 51 + 144 / 3 = 99. The block's
    // edges are sharp (steps of 150 over high - low), so the white point is
    // 0.95 of the threshold, whatever the light level.
    // Runs over the ink only: 10 pixels of 150 are 5 %, so the light level is
    // 149 and base = 0.95 * 195 = 185. At (30, 29) the 10 x 10 mean is 74, so
    // upper = 3 + 185 and 150 maps to 154; inverted (light on dark) the mean
    // is read from the page as it is (181): upper 9 + 185, 150 maps to 145.
    // Runs that also take in five columns of paper on each side: light level
    // 199, and the column maps as before.
    // With the block's rims drawn at 125 (its first and last column, its last
    // row) the steepest steps are the column's 100: sharpness 100 / 148 is
    // blurred, base = 0.95 * 199 = 189, upper 3 + 189 (inverted 9 + 189), and
    // the column stays darker (148, inverted 140) where the threshold alone
    // would whiten ink a little lighter than itself.
    const struct {
        int first, last;
        bool softRims;
        int high;
        float sharpness;
        int column, invertedColumn;
    } cases[] = {{20, 39, false, 149, 150.0f / 98.0f, 154, 145},
                 {15, 44, false, 199, 150.0f / 148.0f, 154, 145},
                 {15, 44, true, 199, 100.0f / 148.0f, 148, 140}};
    for (const auto& c : cases) {
        for (const bool inverted : {false, true}) {
            cv::Mat page(60, 60, CV_8UC1, cv::Scalar(200));
            page(cv::Rect(20, 25, 20, 10)).setTo(50);
            page(cv::Rect(30, 25, 1, 10)).setTo(150);
            if (c.softRims) {
                for (const cv::Rect rim : {cv::Rect(20, 25, 1, 10), cv::Rect(39, 25, 1, 10), cv::Rect(20, 34, 20, 1)})
                    page(rim).setTo(125);
            }
            if (inverted) page = 255 - page;
            ocr::TextRegion region{{}, inverted};
            for (int y = 25; y < 35; ++y) region.runs.push_back({c.first, c.last, y});
            const Processor::Levels levels = Processor::measure(page, region);
            EXPECT_EQ(levels.box, cv::Rect(c.first, 25, c.last - c.first + 1, 10));
            EXPECT_EQ(levels.low, 51);
            EXPECT_EQ(levels.high, c.high);
            EXPECT_EQ(levels.threshold, 195);
            EXPECT_FLOAT_EQ(levels.sharpness, c.sharpness);
            Processor::toneMap(page, {region});
            EXPECT_EQ(page.at<uint8_t>(29, 30), inverted ? c.invertedColumn : c.column) << c.first;
            EXPECT_EQ(page.at<uint8_t>(29, 29), 0);
            EXPECT_EQ(cv::countNonZero(page != 255), 10 * 20);
        }
    }
}

TEST(AdvancedImageProcessor, BlurredRegionUnderFallingLightComesOutOnWhitePaper) {
    // Blurred bars of ink 40 on paper that is 240 on the left and 190 on the
    // right, as where the light falls off across a photographed field. The
    // light level (239) is the left paper's, but the paper level is the
    // darkest window column's, 190: the white point is 0.95 of it, and the
    // right paper comes out white instead of grey.
    cv::Mat page(60, 240, CV_8UC1, cv::Scalar(240));
    page(cv::Rect(120, 0, 120, 60)).setTo(190);
    for (const int x : {30, 60, 150, 180}) page(cv::Rect(x, 25, 6, 10)).setTo(40);
    cv::Mat ink = page == 40, nearInk, inkCores;
    cv::GaussianBlur(page, page, cv::Size(0, 0), 1.5);
    cv::dilate(ink, nearInk, cv::Mat(), cv::Point(-1, -1), 4);
    cv::erode(ink, inkCores, cv::Mat());
    ocr::TextRegion region{{}, false};
    for (int y = 20; y < 40; ++y) region.runs.push_back({10, 229, y});
    const Processor::Levels levels = Processor::measure(page, region);
    EXPECT_EQ(levels.paper, 190);
    EXPECT_EQ(levels.high, 239);
    EXPECT_LT(levels.sharpness, Processor::kBlurredEdges);
    EXPECT_EQ(Processor::whitePoint(levels), 180);
    Processor::toneMap(page, {region});
    const cv::Mat clearPaper = ~nearInk;
    EXPECT_EQ(cv::countNonZero((page != 255) & clearPaper), 0);
    EXPECT_EQ(cv::countNonZero((page != 0) & inkCores), 0);
}

TEST(AdvancedImageProcessor, MarksBesideARegion) {
    // Paper 200 and two stems of ink 40, 4 x 30, at columns 20 and 96: one
    // region whose box is 30 high, so marks are looked for 15 pixels around
    // it and may be 15 pixels high and wide. The runs cover the stems only
    // (and 10 columns on either side), so a mark above the box or in the
    // middle of it is left out by the region. A mark is mapped with the
    // region's levels (threshold 195, dark level 41: ink below 118 and 77
    // below the mean around it) when it lies wholly inside the band: it
    // comes out dark, and white otherwise.
    const struct {
        cv::Rect mark;
        int level;
        int shade = 200;
    } kept[] = {
        // The dot of an i, 4 x 4, above the stem, up to the row below the
        // band's top row (15 above the box).
        {{20, 37, 4, 4}, 40},
        {{20, 31, 4, 4}, 40},
        // A stroke one pixel thick in the middle of the box, as long as the
        // reach, across and down.
        {{50, 55, 15, 1}, 40},
        {{55, 50, 1, 15}, 40},
        // Right of the box (beyond the window the threshold is measured in),
        // a mark of 1 x 2 on paper shaded from column 105: on paper 255
        // darker than halfway from the dark level to the threshold; on
        // paper 180, 77 below the mean of the 10 x 10 pixels around it (178).
        {{110, 58, 1, 2}, 117, 255},
        {{110, 58, 1, 2}, 101, 180},
    }, dropped[] = {
        {{20, 30, 4, 4}, 40},
        {{50, 55, 16, 1}, 40},
        {{55, 50, 1, 16}, 40},
        {{110, 58, 1, 2}, 118, 255},
        {{110, 58, 1, 2}, 103, 180},
    };
    const auto run = [](const cv::Rect& mark, int level, int shade, bool inverted) {
        cv::Mat page(120, 140, CV_8UC1, cv::Scalar(200));
        page(cv::Rect(105, 45, 10, 30)).setTo(shade);
        page(cv::Rect(20, 45, 4, 30)).setTo(40);
        page(cv::Rect(96, 45, 4, 30)).setTo(40);
        page(mark).setTo(level);
        if (inverted) page = 255 - page;
        ocr::TextRegion region{{}, inverted};
        for (int y = 45; y < 75; ++y) {
            region.runs.push_back({20, 23, y});
            region.runs.push_back({96, 99, y});
        }
        const Processor::Levels levels = Processor::measure(page, region);
        EXPECT_EQ(levels.low, 41);
        EXPECT_EQ(levels.threshold, 195);
        Processor::toneMap(page, {region});
        return cv::countNonZero(page(mark) < 128);
    };
    for (const bool inverted : {false, true}) {
        for (const auto& c : kept) EXPECT_EQ(run(c.mark, c.level, c.shade, inverted), c.mark.area()) << c.mark << c.level;
        for (const auto& c : dropped) EXPECT_EQ(run(c.mark, c.level, c.shade, inverted), 0) << c.mark << c.level;
    }
}

TEST(AdvancedImageProcessor, DotsOfAPhotographedLineInAShadow) {
    // Lines drawn at 34 pixels and photographed with their last line in a
    // shadow (ink 200 -> 40 on paper 255 -> 200 in the light, ink 20 on
    // paper 88 in the shadow; blurred, with noise). The edges of the lit
    // lines set the detector's level, and the dot of the i and the upper dot
    // of the colon in the shadow are left out of its regions.
    cv::Mat render(200, 560, CV_8UC1, cv::Scalar(255));
    textpages::drawText(render, "Corner Market 24", {20, 50}, 34, 0);
    textpages::drawText(render, "Total EUR 18.83", {20, 100}, 34, 0);
    textpages::drawText(render, "Thank you for shopping 10:42", {20, 170}, 34, 0);
    cv::Mat photo;
    render.convertTo(photo, CV_32FC1, 160.0 / 255.0, 40.0);
    cv::Mat shadow = photo(cv::Rect(0, 125, 560, 75));
    render(cv::Rect(0, 125, 560, 75)).convertTo(shadow, CV_32FC1, 68.0 / 255.0, 20.0);
    cv::GaussianBlur(photo, photo, cv::Size(0, 0), 1.0);
    cv::Mat noise(render.size(), CV_32FC1);
    cv::RNG(7).fill(noise, cv::RNG::NORMAL, 0, 3);
    photo += noise;
    photo.convertTo(photo, CV_8UC1);
    // The dots: the components of the shaded line's ink at most 8 pixels
    // high (the full stop lies in the lit line).
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(render < 128, labels, stats, centroids);
    const cv::Mat out = processed(photo);
    int dots = 0;
    for (int c = 1; c < count; ++c) {
        if (stats.at<int>(c, cv::CC_STAT_HEIGHT) > 8 || stats.at<int>(c, cv::CC_STAT_TOP) < 125) continue;
        ++dots;
        const cv::Mat dot = labels == c;
        EXPECT_GE(cv::countNonZero((out < 128) & dot), cv::countNonZero(dot) / 2) << centroids.row(c);
    }
    EXPECT_EQ(dots, 3);
}

TEST(AdvancedImageProcessor, ThresholdWindowReachesTwentyRowsAndFiveColumns) {
    // A block of ink 50 on paper 253: the paper peak lies above 250 and the
    // walk stops within 15 bins of it, so the threshold is the Otsu level,
    // 150. A grey bar of 100 in the window's outermost row or column moves
    // it to 175; a pixel further out the bar is not seen.
    const struct {
        cv::Rect bar;
        int threshold;
    } cases[] = {
        {{0, 0, 0, 0}, 150},
        {{0, 5, 60, 1}, 175},  // 20 rows above the box
        {{0, 4, 60, 1}, 150},
        {{0, 54, 60, 1}, 175},  // 20 rows below it
        {{0, 55, 60, 1}, 150},
        {{15, 0, 1, 80}, 175},  // 5 columns left of it
        {{14, 0, 1, 80}, 150},
        {{44, 0, 1, 80}, 175},  // 5 columns right of it
        {{45, 0, 1, 80}, 150},
    };
    for (const auto& c : cases) {
        cv::Mat page(80, 60, CV_8UC1, cv::Scalar(253));
        page(cv::Rect(20, 25, 20, 10)).setTo(50);
        page(c.bar).setTo(100);
        ocr::TextRegion region{{}, false};
        for (int y = 25; y < 35; ++y) region.runs.push_back({20, 39, y});
        EXPECT_EQ(Processor::measure(page, region).threshold, c.threshold) << c.bar;
    }
}

TEST(AdvancedImageProcessor, UniformPageTurnsWhite) {
    for (const int level : {0, 128, 255}) {
        const cv::Mat out = processed(cv::Mat(90, 130, CV_8UC1, cv::Scalar(level)));
        EXPECT_EQ(cv::countNonZero(out != 255), 0) << level;
    }
}

TEST(AdvancedImageProcessor, FaintTextFromAContrastOfFifteen) {
    // Large bold text barely darker than the page. The detector alone finds
    // it 14 levels below the paper; the contrast mask clears every block
    // whose levels span less than 15, so only from 15 levels on is the text
    // rewritten dark.
    for (const auto& [contrast, kept] : {std::pair{14, false}, std::pair{15, true}}) {
        cv::Mat page(200, 640, CV_8UC1, cv::Scalar(255));
        textpages::drawText(page, "HOLD 42", {30, 140}, 96, 255 - contrast, textpages::kSansBold);
        std::vector<ocr::TextRegion> unmasked;
        ocr::TextDetector(false, Processor::kLineMinSize, Processor::kLineMaxGap)
            .detect(unmasked, page, cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)));
        EXPECT_FALSE(unmasked.empty()) << contrast;
        const cv::Mat ink = page < 255 - contrast / 2;
        const double dark = cv::countNonZero((processed(page) < 128) & ink) / double(cv::countNonZero(ink));
        if (kept)
            EXPECT_GE(dark, 0.95);
        else
            EXPECT_EQ(dark, 0.0);
    }
}

struct Score {
    double ink, background;
};
// Share of the ink pixels that come out dark and of the paper pixels that
// come out light.
Score score(const cv::Mat& out, const cv::Mat& ink, const cv::Mat& paper) {
    return {cv::countNonZero((out < 128) & ink) / double(cv::countNonZero(ink)),
            cv::countNonZero((out >= 128) & paper) / double(cv::countNonZero(paper))};
}

TEST(AdvancedImageProcessor, TextAndLabelBothComeOutDarkOnWhite) {
    cv::Mat page = textpages::textPage({640, 300}, 24);
    page(cv::Rect(0, 200, 640, 100)).setTo(255);
    page(cv::Rect(180, 215, 280, 70)).setTo(0);
    textpages::drawText(page, "LABEL 42", {200, 265}, 36, 255);
    cv::Mat core = page < 64, paper = page >= 192;
    const cv::Rect label(180, 215, 280, 70);
    core(label) = page(label) >= 192;
    paper(label) = page(label) < 64;
    // The cores of the strokes come out dark, the clear paper (and the
    // label's ground) white, in the text and in the label alike.
    const cv::Mat out = processed(page);
    for (const cv::Rect& part : {cv::Rect(0, 0, 640, 200), label}) {
        const Score s = score(out(part), core(part), paper(part));
        EXPECT_GE(s.ink, 0.98) << part;
        EXPECT_GE(s.background, 0.98) << part;
    }
}

TEST(AdvancedImageProcessor, PhotographedPage) {
    // An illumination falling 5:1 across the page, blur and noise.
    // Measured against the render: ink where it is below 128, paper elsewhere.
    {
        const cv::Mat render = textpages::textPage({1280, 720}, 32);
        cv::Mat light(render.size(), CV_32FC1);
        for (int x = 0; x < render.cols; ++x) light.col(x).setTo(1.0 - 0.8 * x / (render.cols - 1));
        cv::Mat photo;
        render.convertTo(photo, CV_32FC1);
        photo = (photo * 0.85 + 20).mul(light);
        cv::GaussianBlur(photo, photo, cv::Size(0, 0), 1.0);
        cv::Mat noise(render.size(), CV_32FC1);
        cv::RNG(5).fill(noise, cv::RNG::NORMAL, 0, 4);
        photo += noise;
        photo.convertTo(photo, CV_8UC1);
        const Score s = score(processed(photo), render < 128, render >= 128);
        EXPECT_GE(s.ink, 0.98);
        EXPECT_GE(s.background, 0.98);
    }
}

TEST(AdvancedImageProcessor, LineRemovalDropsAnUnderlineAndKeepsItsText) {
    // A line of text over a 3 px underline that its descenders touch, and a
    // second one whose underline stands clear of the letters.
    const std::string lines[] = {"Quantity shipped: twelve boxes", "UNDER THE LINE 42"};
    cv::Mat page(220, 640, CV_8UC1, cv::Scalar(255)), text = page.clone();
    cv::Mat underline(page.size(), CV_8UC1, cv::Scalar(0));
    for (int k = 0; k < 2; ++k) {
        const int baseline = 70 + 90 * k;
        textpages::drawText(text, lines[k], {30, baseline}, 32, 0);
        underline(cv::Rect(24, baseline + (k == 0 ? 4 : 8), 580, 3)).setTo(255);
    }
    text.copyTo(page);
    page.setTo(0, underline);
    const cv::Mat letters = text < 64;
    cv::Mat nearLetters;
    cv::dilate(letters, nearLetters, cv::Mat(), cv::Point(-1, -1), 3);
    // The underline away from the strokes, and the letters away from the
    // underline.
    const cv::Mat bareLine = underline & ~nearLetters;
    cv::Mat nearLine;
    cv::dilate(underline, nearLine, cv::Mat(), cv::Point(-1, -1), 3);
    const cv::Mat bareLetters = letters & ~nearLine;
    for (const bool removal : {false, true}) {
        OcrEngineDelegate delegate;
        cv::Mat out;
        ASSERT_TRUE(process(page, out, delegate, removal));
        const double lineDark = cv::countNonZero((out < 128) & bareLine) / double(cv::countNonZero(bareLine));
        const double lettersDark =
            cv::countNonZero((out < 128) & bareLetters) / double(cv::countNonZero(bareLetters));
        // The underline comes out white, with line removal or without: a rule
        // this long is painted over before the text is looked for
        // (RuleEraser.h).
        EXPECT_LE(lineDark, 0.02) << removal;
        EXPECT_GE(lettersDark, 0.98) << removal;
    }
}

// Share of a rule's pixels that come out dark when the rule, made of the
// given parts, lies below a line of text and line removal is on.
double ruleDarkShare(const std::vector<cv::Rect>& parts) {
    cv::Mat page(160, 640, CV_8UC1, cv::Scalar(255));
    textpages::drawText(page, "Quantity shipped: twelve", {30, 60}, 32, 0);
    cv::Mat rule(page.size(), CV_8UC1, cv::Scalar(0));
    for (const cv::Rect& part : parts) rule(part).setTo(255);
    page.setTo(0, rule);
    OcrEngineDelegate delegate;
    cv::Mat out;
    EXPECT_TRUE(process(page, out, delegate, true));
    return cv::countNonZero((out < 128) & rule) / double(cv::countNonZero(rule));
}

TEST(AdvancedImageProcessor, LineRemovalTakesLinesFromTwentyPixels) {
    // A bar 3 pixels high below a line of text: its edges make a straight
    // line of the finder's least length (20) once the bar is 22 long.
    for (const auto& [length, removed] : {std::pair{21, false}, std::pair{22, true}})
        EXPECT_EQ(ruleDarkShare({cv::Rect(200, 120, length, 3)}), removed ? 0.0 : 1.0) << length;
}

TEST(AdvancedImageProcessor, LineRemovalJoinsDashesAcrossFortyPixels) {
    // A dashed rule of two 120-pixel dashes below a line of text. Across a
    // gap of up to 40 pixels between their edge segments (a 38-pixel gap of
    // ink) the dashes' edges join into one line whose middle falls in the
    // gap, where no band of edges is found: the rule stays and is rewritten
    // dark. Across a wider gap every dash is a line of its own and goes.
    for (const auto& [gap, removed] : {std::pair{38, false}, std::pair{40, true}})
        EXPECT_EQ(ruleDarkShare({cv::Rect(100, 120, 120, 3), cv::Rect(220 + gap, 120, 120, 3)}), removed ? 0.0 : 1.0)
            << gap;
}

TEST(AdvancedImageProcessor, RecordAndCancellation) {
    const cv::Mat page = textpages::textPage({320, 120}, 20);
    const int depth = qzx::TimerStack::size();
    {
        OcrEngineDelegate delegate;
        OcrAnalyzer analyzer;
        delegate.pAnalyzer_ = &analyzer;
        cv::Mat out;
        ASSERT_TRUE(process(page, out, delegate));
        ASSERT_EQ(analyzer.runRecords_.size(), 1u);
        ASSERT_EQ(analyzer.runRecords_[0].size(), 1u);
        const auto& record = static_cast<const ocr::PreprocessingStageRecord&>(*analyzer.runRecords_[0][0]);
        EXPECT_EQ(record.kind(), 0);
        EXPECT_EQ(cv::countNonZero(record.processedImage_ != out), 0);
        EXPECT_NE(record.processedImage_.data, out.data);
        EXPECT_GE(record.preprocessingDuration_,
                  record.contrastFilterDuration_ + record.textDetectionDuration_ + record.imageProcessingDuration_);
        EXPECT_EQ(qzx::TimerStack::size(), depth);
    }
    {
        // Cancelled: no record, the processed image untouched, every timer
        // popped, however many times it happens.
        OcrEngineDelegate delegate;
        OcrAnalyzer analyzer;
        delegate.pAnalyzer_ = &analyzer;
        delegate.cancel_ = true;
        const cv::Mat before = cv::Mat(page.size(), CV_8UC1, cv::Scalar(7));
        for (int k = 0; k < 70; ++k) {
            ocr::TarvicImageSet images(page, page, before);
            EXPECT_FALSE(Processor::process(images, ocr::TarvicEngineOptions(), &delegate));
            EXPECT_EQ(images.processedImage_.data, before.data);
        }
        EXPECT_TRUE(analyzer.runRecords_.empty());
        EXPECT_EQ(qzx::TimerStack::size(), depth);
    }
    // Without a delegate the page is processed; a colour image is refused.
    ocr::TarvicImageSet images(page, page, page);
    EXPECT_TRUE(Processor::process(images, ocr::TarvicEngineOptions(), nullptr));
    EXPECT_NE(images.processedImage_.data, page.data);
}


TEST(AdvancedImageProcessor, ARegionTakesTheLeastSharpnessOfItsLine) {
    // A sharp region 20 high and 10 (half its height) wide, a lone stem, and
    // a blurred one beside it: the blurred one is of its line up to 20
    // columns (its height) apart and with 10 rows (half its height) over the
    // stem's; the stem then takes its sharpness. A region 11 wide keeps its
    // own, and so does the blurred one.
    const struct {
        int x, y;
        float stem;
        int stemWidth = 10;
    } cases[] = {{30, 0, 0.5f},  {31, 0, 1.0f},  {30, 10, 0.5f},    {30, 11, 1.0f},
                 {30, -10, 0.5f}, {30, -11, 1.0f}, {30, 0, 1.0f, 11}};
    for (const auto& c : cases) {
        std::vector<Processor::Levels> levels(2);
        levels[0].box = cv::Rect(0, 0, c.stemWidth, 20);
        levels[0].sharpness = 1.0f;
        levels[1].box = cv::Rect(c.x + c.stemWidth - 10, c.y, 10, 20);
        levels[1].sharpness = 0.5f;
        Processor::takeLineSharpness(levels);
        EXPECT_FLOAT_EQ(levels[0].sharpness, c.stem) << c.x << " " << c.y << " " << c.stemWidth;
        EXPECT_FLOAT_EQ(levels[1].sharpness, 0.5f);
    }
}

}  // namespace
