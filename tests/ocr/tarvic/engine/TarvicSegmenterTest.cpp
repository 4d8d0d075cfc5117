#include "ocr/tarvic/engine/TarvicSegmenter.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

#include "core/runtime/Log.h"
#include "core/runtime/Timer.h"
#include "ocr/tarvic/engine/OcrAnalyzer.h"

namespace ocr {
namespace {

TarvicImageSet pageSet(const cv::Mat& page) { return TarvicImageSet(page, page, page); }

// A white page with black rectangles.
cv::Mat pageWith(const std::vector<cv::Rect>& rects, cv::Size size = {200, 100}) {
    cv::Mat page(size, CV_8UC1, cv::Scalar(255));
    for (const cv::Rect& r : rects) page(r).setTo(0);
    return page;
}

struct LogCapture {
    LogCapture() {
        qzx::setLogSink([this](int level, const std::string& header, const std::string& message) {
            lines.push_back(std::to_string(level) + " " + header + " " + message);
        });
    }
    ~LogCapture() { qzx::setLogSink({}); }
    std::vector<std::string> lines;
};

TEST(TarvicSegmenterTest, Threshold) {
    const auto grey = [](int dark, int percent) {
        cv::Mat page(100, 100, CV_8UC1, cv::Scalar(250));
        page(cv::Rect(0, 0, percent, 100)).setTo(dark);
        return page;
    };
    cv::Mat colour;
    cv::cvtColor(grey(40, 5), colour, cv::COLOR_GRAY2BGR);
    cv::Mat dim(100, 100, CV_8UC1, cv::Scalar(40));
    dim(cv::Rect(0, 0, 50, 100)).setTo(0);
    struct Case {
        const char* what;
        cv::Mat image, processed;
        bool dropout;
        int32_t threshold;
    };
    const Case cases[] = {
        // Otsu 0, peak 255, no dark bin: 0 + trunc(255 * 0.3).
        {"all white", pageWith({}), pageWith({}), false, 76},
        {"all black", cv::Mat(50, 50, CV_8UC1, cv::Scalar(0)), cv::Mat(50, 50, CV_8UC1, cv::Scalar(0)), false, -1},
        // Otsu 143; the dark bin holds 5/95 of the peak: 143 + trunc(107 * 0.3).
        {"faint dark side is raised", grey(40, 5), grey(40, 5), false, 175},
        // 20/80 of the peak is above a tenth: Otsu stays.
        {"strong dark side stays", grey(40, 20), grey(40, 20), false, 143},
        {"other grey levels", grey(100, 5), grey(100, 5), false, 196},
        {"colour input with dropout keeps Otsu", colour, grey(40, 5), true, 143},
        {"colour input without dropout is raised", colour, grey(40, 5), false, 175},
        {"grey input ignores dropout", grey(40, 5), grey(40, 5), true, 175},
        // Otsu below 50 and the dark side strong: no components at all.
        {"nearly black page", dim, dim, false, -1},
        {"processed image not 8-bit grey", colour, colour, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TarvicEngineOptions options;
        options.colorDropoutEnabled_ = c.dropout;
        EXPECT_EQ(segmentationThreshold(TarvicImageSet(c.image, c.processed, c.processed), options), c.threshold);
    }
}

// The partition of dark pixels must equal OpenCV's 8-connected components,
// whatever the number of runs (a noisy page has far more than 65,535).
TEST(TarvicSegmenterTest, LabellingMatchesConnectedComponents) {
    struct Case {
        cv::Size size;
        double density;
        unsigned seed;
    };
    const Case cases[] = {{{64, 48}, 0.3, 1}, {{97, 61}, 0.5, 2}, {{120, 90}, 0.65, 3}, {{1, 50}, 0.5, 4},
                          {{50, 1}, 0.5, 5},  {{1024, 768}, 0.5, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::mt19937 random(c.seed);
        std::bernoulli_distribution dark(c.density);
        cv::Mat page(c.size, CV_8UC1);
        for (int y = 0; y < page.rows; ++y) {
            for (int x = 0; x < page.cols; ++x) page.at<uint8_t>(y, x) = dark(random) ? 0 : 255;
        }
        TarvicSegmenter segmenter;
        const auto components = segmenter.labelComponents(pageSet(page), TarvicEngineOptions());

        cv::Mat reference;
        const int count = cv::connectedComponents(page == 0, reference, 8, CV_32S);
        ASSERT_EQ(components.size(), size_t(count - 1));
        std::map<int, size_t> ours;  // reference label -> our component
        size_t runs = 0;
        int64_t previousStart = -1;
        for (size_t k = 0; k < components.size(); ++k) {
            ASSERT_FALSE(components[k].empty());
            const TarvicRun& first = components[k].front();
            const int64_t start = int64_t{first.row} * page.cols + first.first;
            EXPECT_LT(previousStart, start);  // ordered by first run in raster order
            previousStart = start;
            for (const TarvicRun& run : components[k]) {
                ++runs;
                for (int x = run.first; x <= run.last; ++x) {
                    const int label = reference.at<int>(run.row, x);
                    ASSERT_NE(label, 0);
                    const auto [it, inserted] = ours.emplace(label, k);
                    ASSERT_EQ(it->second, k);
                }
                EXPECT_TRUE(run.first == 0 || page.at<uint8_t>(run.row, run.first - 1) == 255);
                EXPECT_TRUE(run.last + 1 == page.cols || page.at<uint8_t>(run.row, run.last + 1) == 255);
            }
        }
        EXPECT_EQ(ours.size(), components.size());
        if (c.size.width == 1024) {
            EXPECT_GT(runs, 65536u);
        }
    }
}

TEST(TarvicSegmenterTest, NoiseStep) {
    // The median of the steps between horizontal neighbours.
    EXPECT_EQ(noiseStep(cv::Mat(20, 30, CV_8UC1, cv::Scalar(200))), 0);
    cv::Mat columns(20, 30, CV_8UC1, cv::Scalar(100));
    for (int x = 0; x < 30; x += 2) columns.col(x).setTo(120);
    EXPECT_EQ(noiseStep(columns), 20);
    // Four steps, two of 40: the median is the step above the first half,
    // 40; five steps, two of 40: 0.
    EXPECT_EQ(noiseStep(cv::Mat_<uint8_t>({1, 5}, {0, 40, 0, 0, 0})), 40);
    EXPECT_EQ(noiseStep(cv::Mat_<uint8_t>({1, 6}, {0, 40, 0, 0, 0, 0})), 0);
    EXPECT_EQ(noiseStep(cv::Mat(20, 1, CV_8UC1, cv::Scalar(7))), 0);
    EXPECT_EQ(noiseStep(cv::Mat()), 0);
}

TEST(TarvicSegmenterTest, NoisyPageIsLabelledSmoothed) {
    // Three bars of ink 120 on paper 180 under noise of sigma 20 (a third of
    // the contrast): labelled as they are, the noise breaks the bars into
    // hundreds of specks; on the smoothed copy they are the three
    // components, and the page itself stays as it was.
    cv::Mat page(60, 200, CV_8UC1, cv::Scalar(180));
    for (const int x : {30, 90, 150}) page(cv::Rect(x, 15, 8, 30)).setTo(120);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 20.0);
    for (int y = 0; y < page.rows; ++y) {
        for (int x = 0; x < page.cols; ++x) page.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(page.at<uint8_t>(y, x) + noise(random));
    }
    const cv::Mat before = page.clone();
    EXPECT_EQ(noiseStep(page), 20);
    TarvicSegmenter segmenter;
    EXPECT_EQ(segmenter.findComponents(pageSet(page), TarvicEngineOptions()).size(), 3u);
    EXPECT_EQ(cv::countNonZero(page != before), 0);
    EXPECT_EQ(segmenter.labelComponents(pageSet(page), TarvicEngineOptions()).size(), 584u);
    // A clean page is labelled as it is: the single pixel stays a component.
    const cv::Mat clean = pageWith({{10, 10, 5, 5}, {30, 10, 1, 1}});
    EXPECT_EQ(segmenter.findComponents(pageSet(clean), TarvicEngineOptions()).size(), 2u);
}

// The runs of the pixels darker than `threshold`, row by row.
std::vector<TarvicRun> runsBelow(const cv::Mat& page, int threshold) {
    std::vector<TarvicRun> runs;
    for (int y = 0; y < page.rows; ++y) {
        for (int x = 0; x < page.cols;) {
            if (page.at<uint8_t>(y, x) >= threshold) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < page.cols && page.at<uint8_t>(y, x) < threshold) ++x;
            runs.push_back({first, x - 1, y});
        }
    }
    return runs;
}

TEST(TarvicSegmenterTest, ComponentsThatBlurRanTogetherFallApart) {
    // Black blocks on white paper, 4 apart, joined by grey bridges (of level
    // 120 mostly) and edged left and right by a column of level `edge`; the
    // page's threshold is 180, so they run together at first. Their median
    // level is 0: the darker thresholds are 108, 81, 54 and 27.
    struct Case {
        const char* what;
        std::vector<int> widths;
        int height, bridge, edge;
        std::vector<int> pieceWidths;
    };
    const Case cases[] = {
        // 120 is not below 108: the bridges fall away, the edges below it stay.
        {"three letters", {10, 10, 10}, 12, 120, 107, {12, 12, 12}},
        {"edges at the darker threshold go", {10, 10, 10}, 12, 120, 108, {10, 10, 10}},
        // A bridge of 100 holds at 108 and goes at 81.
        {"second threshold", {10, 10, 10}, 12, 100, 255, {10, 10, 10}},
        {"black bridges never part", {10, 10, 10}, 12, 0, 255, {}},
        // A bridge at one of the darker thresholds goes there, with the edges
        // just below it still on.
        {"bridges at the second threshold", {10, 10, 10}, 12, 81, 80, {12, 12, 12}},
        {"bridges at the third threshold", {10, 10, 10}, 12, 54, 53, {12, 12, 12}},
        {"bridges at the fourth threshold", {10, 10, 10}, 12, 27, 26, {12, 12, 12}},
        // 2 x 20 + 4 = 44 wide, but only two pieces.
        {"two pieces are too few", {20, 20}, 12, 120, 255, {}},
        // 10 + 8 + 10 + 2 x 4 = 36 = 3 x 12; one less is too narrow.
        {"exactly three times as wide", {10, 8, 10}, 12, 120, 255, {10, 8, 10}},
        {"narrower than three times", {10, 7, 10}, 12, 120, 255, {}},
        {"eight high", {6, 6, 6}, 8, 120, 255, {6, 6, 6}},
        {"seven high", {7, 7, 7}, 7, 120, 255, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat page(c.height + 4, 200, CV_8UC1, cv::Scalar(255));
        int total = 4 * (int(c.widths.size()) - 1);
        for (int w : c.widths) total += w;
        page(cv::Rect(10, 2, total, c.height)).setTo(c.bridge);
        int x = 10;
        for (size_t k = 0; k < c.widths.size(); ++k) {
            if (c.edge < 255) {
                page(cv::Rect(x - 1, 2, 1, c.height)).setTo(c.edge);
                page(cv::Rect(x + c.widths[k], 2, 1, c.height)).setTo(c.edge);
            }
            page(cv::Rect(x, 2, c.widths[k], c.height)).setTo(0);
            x += c.widths[k] + 4;
        }
        const std::vector<std::vector<TarvicRun>> pieces = splitMergedComponent(page, runsBelow(page, 180), 180);
        std::vector<int> widths;
        for (const std::vector<TarvicRun>& piece : pieces) {
            EXPECT_EQ(piece.front().row, 2);
            EXPECT_EQ(piece.back().row, 2 + c.height - 1);
            widths.push_back(piece.front().last - piece.front().first + 1);
        }
        EXPECT_EQ(widths, c.pieceWidths);
    }
    // A piece lower than half the height does not count: two blocks and a
    // dot 5 high are two pieces.
    cv::Mat page(16, 100, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(10, 2, 20, 12)).setTo(0);
    page(cv::Rect(30, 6, 4, 2)).setTo(120);
    page(cv::Rect(34, 6, 5, 5)).setTo(0);
    page(cv::Rect(39, 6, 4, 2)).setTo(120);
    page(cv::Rect(43, 2, 20, 12)).setTo(0);
    EXPECT_TRUE(splitMergedComponent(page, runsBelow(page, 180), 180).empty());
}

TEST(TarvicSegmenterTest, ComponentShapes) {
    // U: two arms start on the top row and meet at the bottom; numbered by
    // the left arm. A diagonal touch joins; a one-column gap separates.
    cv::Mat page = pageWith({{10, 10, 2, 8}, {20, 10, 2, 8}, {10, 18, 12, 2},  // U
                             {40, 10, 3, 3}, {43, 13, 3, 3},                   // diagonal pair
                             {60, 10, 3, 5}, {64, 10, 3, 5},                   // separated strokes
                             {80, 30, 1, 1}});                                 // lone pixel
    TarvicSegmenter segmenter;
    const auto shapes = segmenter.findComponents(pageSet(page), TarvicEngineOptions());
    ASSERT_EQ(shapes.size(), 5u);
    EXPECT_EQ(shapes[0]->runs_.front(), (TarvicRun{10, 11, 10}));
    EXPECT_EQ(shapes[0]->runs_[1], (TarvicRun{20, 21, 10}));
    EXPECT_EQ(shapes[0]->runs_.back(), (TarvicRun{10, 21, 19}));
    EXPECT_EQ(shapes[0]->runs_.size(), 18u);
    EXPECT_EQ(shapes[0]->useCount_, 1u);
    EXPECT_EQ(shapes[1]->runs_.size(), 6u);
    EXPECT_EQ(shapes[2]->runs_.front(), (TarvicRun{60, 62, 10}));
    EXPECT_EQ(shapes[3]->runs_.front(), (TarvicRun{64, 66, 10}));
    EXPECT_EQ(shapes[4]->runs_, (std::vector<TarvicRun>{{80, 80, 30}}));

    // Candidates: box, anchor from the run centres; area above 3 and height
    // at most the options' maximum.
    CharCandidate c;
    ASSERT_TRUE(makeCharCandidate(shapes[0], 255, c));
    EXPECT_EQ(c.box_, cv::Rect(10, 10, 12, 10));
    // Centres: 10 (8 times), 20 (8 times), 15 (twice): mx = 270 / 18 = 15;
    // rows sum to 253: my = 14. The bottom run on row 18 is nearest (16,
    // against 25 for the arms on row 14).
    EXPECT_EQ(c.anchor, cv::Point(15, 18));
    EXPECT_EQ(c.containedCount, 0);
    EXPECT_FALSE(makeCharCandidate(shapes[0], 9, c));   // 10 rows tall
    EXPECT_TRUE(makeCharCandidate(shapes[0], 10, c));
    EXPECT_FALSE(makeCharCandidate(shapes[4], 255, c));  // one pixel
    const TarvicShapeRef square(new TarvicShape({{0, 1, 0}, {0, 1, 1}}));
    const TarvicShapeRef three(new TarvicShape({{0, 2, 0}}));
    EXPECT_TRUE(makeCharCandidate(square, 255, c));  // area 4
    EXPECT_FALSE(makeCharCandidate(three, 255, c));  // area 3
}

// A shape of the given rectangle's pixels, one run per row.
TarvicShapeRef blockShape(const cv::Rect& r) {
    std::vector<TarvicRun> runs;
    for (int32_t y = r.y; y < r.y + r.height; ++y) runs.push_back({r.x, r.x + r.width - 1, y});
    return TarvicShapeRef(new TarvicShape(std::move(runs)));
}

TEST(TarvicSegmenterTest, DotsJoinTheStemBelow) {
    // A speck over a stem, each case alone: whether the stem takes it. The
    // stem is 2 wide and 9 high below a 2 x 1 dot unless the case says.
    const struct {
        const char* what;
        cv::Rect dot;
        cv::Rect stem;
        bool joined;
    } cases[] = {
        {"two blank rows", {10, 10, 2, 1}, {10, 13, 2, 9}, true},
        {"one blank row: a broken stroke", {10, 10, 2, 1}, {10, 12, 2, 9}, false},
        {"three blank rows", {10, 10, 2, 1}, {10, 14, 2, 9}, true},
        {"four blank rows", {10, 10, 2, 1}, {10, 15, 2, 9}, false},
        {"three rows over a stem of six", {10, 10, 1, 1}, {10, 14, 1, 6}, true},
        {"three rows over a stem of five", {10, 10, 1, 1}, {10, 14, 1, 5}, false},
        {"a dot of three pixels", {10, 10, 3, 1}, {10, 13, 3, 9}, true},
        {"a dot of four pixels stands alone", {10, 10, 2, 2}, {10, 14, 2, 9}, false},
        {"a stem three times as high as wide", {10, 10, 1, 1}, {10, 13, 3, 9}, true},
        {"a stem less than that", {10, 10, 1, 1}, {10, 13, 3, 8}, false},
        {"a dot past the stem's side", {11, 10, 2, 1}, {10, 13, 2, 9}, false},
        {"a speck under the stem", {10, 25, 2, 1}, {10, 13, 2, 9}, false},
    };
    for (const auto& c : cases) {
        const TarvicShapeRef dot = blockShape(c.dot), stem = blockShape(c.stem);
        const std::vector<TarvicShapeRef> out = attachDots({dot, stem});
        ASSERT_EQ(out.size(), c.joined ? 1u : 2u) << c.what;
        if (!c.joined) continue;
        // The dot's runs first, rows in order, and the shape a candidate now.
        std::vector<TarvicRun> runs = dot->runs_;
        runs.insert(runs.end(), stem->runs_.begin(), stem->runs_.end());
        EXPECT_EQ(out[0]->runs_, runs) << c.what;
        CharCandidate candidate;
        ASSERT_TRUE(makeCharCandidate(out[0], 255, candidate)) << c.what;
        EXPECT_EQ(candidate.box_, c.dot | c.stem) << c.what;
    }
    // A serif i of small print: its stem 2 wide in columns 11 and 12, a top
    // row `head` wide from column 10 and feet `feet` wide, centred, in the
    // lowest row. Its stemWidth is 2, so it is a stem while 3 x 2 rows high
    // and its box at most 2 x 2 wide; an r's arm (a top row 6 wide) makes
    // the box wider.
    const auto serifStem = [](int32_t height, int32_t feet, int32_t head) {
        std::vector<TarvicRun> runs{{10, 9 + head, 13}};
        for (int32_t y = 14; y < 13 + height - 1; ++y) runs.push_back({11, 12, y});
        const int32_t left = 11 - (feet - 2) / 2;
        runs.push_back({left, left + feet - 1, 13 + height - 1});
        return TarvicShapeRef(new TarvicShape(std::move(runs)));
    };
    const struct {
        const char* what;
        int32_t height, feet, head;
        bool joined;
    } serifs[] = {
        {"a serif i, its box 4 wide round a stem of 2", 9, 4, 3, true},
        {"feet 5 wide: wider than twice the stem", 9, 5, 3, false},
        {"an r's arm across the top", 9, 4, 6, false},
        {"6 rows high: three times the stem", 6, 4, 3, true},
        {"5 rows high", 5, 4, 3, false},
    };
    for (const auto& c : serifs) {
        const TarvicShapeRef dot = blockShape({11, 10, 2, 1}), stem = serifStem(c.height, c.feet, c.head);
        EXPECT_EQ(stemWidth(stem->runs_), 2) << c.what;
        EXPECT_EQ(attachDots({dot, stem}).size(), c.joined ? 1u : 2u) << c.what;
    }
    // Of two stems the nearer takes the dot; the other stays as it was.
    const TarvicShapeRef dot = blockShape({10, 10, 2, 1});
    const TarvicShapeRef near = blockShape({10, 13, 2, 9}), far = blockShape({10, 14, 2, 9});
    const std::vector<TarvicShapeRef> out = attachDots({far, dot, near});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], far);
    EXPECT_EQ(out[1]->runs_.front().row, 10);
    EXPECT_EQ(out[1]->runs_.size(), 10u);
}

TEST(TarvicSegmenterTest, AStemIsAsWideAsMostOfItsRows) {
    // Each row's extent from its first run to its last, the upper median
    // over the rows.
    const struct {
        const char* what;
        std::vector<TarvicRun> runs;
        int32_t width;
    } cases[] = {
        {"a bar", {{3, 4, 0}, {3, 4, 1}, {3, 4, 2}}, 2},
        {"serifs at both ends", {{2, 4, 0}, {3, 4, 1}, {3, 4, 2}, {3, 4, 3}, {2, 5, 4}}, 2},
        {"a ring's two runs span it", {{2, 6, 0}, {2, 3, 1}, {5, 6, 1}, {2, 3, 2}, {5, 6, 2}, {2, 6, 3}}, 5},
        {"of two rows the wider", {{0, 0, 0}, {0, 3, 1}}, 4},
        {"nothing", {}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(stemWidth(c.runs), c.width) << c.what;
}

CharCandidate candidateAt(cv::Rect box, cv::Point anchor = {-1, -1}) {
    CharCandidate c;
    c.box_ = box;
    c.anchor = anchor.x < 0 ? cv::Point(box.x + box.width / 2, box.y + box.height / 2) : anchor;
    return c;
}

TEST(TarvicSegmenterTest, ContainmentAndBlocks) {
    std::atomic<bool> cancel{false};
    // 80 percent of a candidate's area inside another counts.
    std::vector<CharCandidate> contained = {candidateAt({0, 0, 20, 20}), candidateAt({5, 5, 4, 4}),
                                            candidateAt({16, 0, 5, 10}),  // 40 of 50 inside
                                            candidateAt({17, 10, 5, 10})};  // 30 of 50 inside
    ASSERT_TRUE(countContainedCandidates(contained, cancel));
    EXPECT_EQ(contained[0].containedCount, 2);
    EXPECT_EQ(contained[1].containedCount, 0);
    EXPECT_EQ(contained[2].containedCount, 0);
    EXPECT_EQ(contained[3].containedCount, 0);

    struct Case {
        const char* what;
        std::vector<CharCandidate> candidates;
        std::vector<CandidateGroup> blocks;
    };
    const Case cases[] = {
        // Apart: gap sum against 10 x the larger shorter side (10).
        {"gap 50", {candidateAt({0, 0, 10, 10}), candidateAt({60, 0, 10, 10})}, {{0, 1}}},
        {"gap 99", {candidateAt({0, 0, 10, 10}), candidateAt({109, 0, 10, 30})}, {{0, 1}}},
        {"gap 100", {candidateAt({0, 0, 10, 10}), candidateAt({110, 0, 10, 10})}, {{0}, {1}}},
        {"gaps add up", {candidateAt({0, 0, 10, 10}), candidateAt({60, 60, 10, 10})}, {{0}, {1}}},
        {"larger side counts", {candidateAt({0, 0, 10, 10}), candidateAt({150, 0, 20, 30})}, {{0, 1}}},
        // Overlapping: anchor distance against 10 x the smaller shorter side.
        {"overlap, anchors 19 apart", {candidateAt({0, 0, 40, 40}, {0, 0}), candidateAt({30, 30, 2, 50}, {10, 9})},
         {{0, 1}}},
        {"overlap, anchors 20 apart", {candidateAt({0, 0, 40, 40}, {0, 0}), candidateAt({30, 30, 2, 50}, {10, 10})},
         {{0}, {1}}},
        // Blocks are numbered by their lowest candidate and linked transitively.
        {"chain and order",
         {candidateAt({0, 0, 10, 10}), candidateAt({500, 0, 10, 10}), candidateAt({50, 0, 10, 10}),
          candidateAt({100, 0, 10, 10})},
         {{0, 2, 3}, {1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(groupBlocks(c.candidates, cancel), c.blocks);
    }
}

TEST(TarvicSegmenterTest, CandidateLimit) {
    std::vector<cv::Rect> squares;
    for (int k = 0; k < 601; ++k) squares.push_back({8 + (k % 50) * 12, 8 + (k / 50) * 12, 4, 4});
    const cv::Mat crowded = pageWith(squares, {640, 200});
    squares.pop_back();
    const cv::Mat full = pageWith(squares, {640, 200});

    LogCapture log;
    OcrAnalyzer analyzer;
    OcrEngineDelegate delegate;
    delegate.pAnalyzer_ = &analyzer;
    TarvicSegmenter segmenter;
    const int timers = qzx::TimerStack::size();

    TarvicResult result;
    segmenter.run(result, pageSet(crowded), TarvicEngineOptions(), delegate);
    EXPECT_TRUE(result.blocks_.empty());
    EXPECT_EQ(segmenter.record_, nullptr);
    EXPECT_TRUE(analyzer.runRecords_.empty());
    EXPECT_EQ(qzx::TimerStack::size(), timers);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "3 [W] func [line::604] char number exceeds limits 601/600");

    segmenter.run(result, pageSet(full), TarvicEngineOptions(), delegate);
    EXPECT_EQ(collectChars(result).size(), 600u);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(qzx::TimerStack::size(), timers);
}

TEST(TarvicSegmenterTest, RunBuildsSortedLinesAndHandsOverItsRecord) {
    // Two rows of 10 x 20 letters; the second row starts with a ring holding
    // a dot. Row 1 lies below row 0 but its letters come first in raster
    // order only for the ring's top.
    cv::Mat page = pageWith({{20, 20, 10, 20}, {40, 20, 10, 20}, {60, 20, 10, 20},
                             {20, 60, 16, 20}, {50, 60, 10, 20}},
                            {200, 100});
    page(cv::Rect(22, 62, 12, 16)).setTo(255);  // hollow the ring
    page(cv::Rect(27, 68, 2, 2)).setTo(0);      // the dot
    OcrAnalyzer analyzer;
    analyzer.beginRun(page);
    OcrEngineDelegate delegate;
    delegate.pAnalyzer_ = &analyzer;
    TarvicEngineOptions options;
    options.maxCharAlternatives_ = 2;
    TarvicSegmenter segmenter;
    const int timers = qzx::TimerStack::size();
    TarvicResult result;
    segmenter.run(result, pageSet(page), options, delegate);
    EXPECT_EQ(qzx::TimerStack::size(), timers);

    ASSERT_EQ(result.blocks_.size(), 1u);
    const TarvicBlock& block = result.blocks_.front();
    ASSERT_EQ(block.lines_.size(), 2u);
    std::vector<std::vector<int>> xs;
    for (const TarvicLine& line : block.lines_) {
        EXPECT_EQ(line.block_, &block);
        std::vector<int> row;
        for (const TarvicChar& c : line.chars_) {
            EXPECT_EQ(c.line_, &line);
            EXPECT_EQ(c.value_, -1);
            EXPECT_EQ(c.font_, 0);
            EXPECT_FALSE(c.certain_);
            ASSERT_TRUE(c.shape_);
            EXPECT_EQ(c.joinBlocked_, c.box_.x == 20 && c.box_.y == 60);  // only the ring holds another
            row.push_back(c.box_.x);
        }
        xs.push_back(row);
    }
    EXPECT_EQ(xs, (std::vector<std::vector<int>>{{20, 40, 60}, {20, 27, 50}}));
    EXPECT_EQ(block.box_, cv::Rect(20, 20, 50, 60));
    EXPECT_EQ(result.box_, block.box_);

    ASSERT_EQ(analyzer.runRecords_.size(), 1u);
    ASSERT_EQ(analyzer.runRecords_[0].size(), 1u);
    const auto* record = dynamic_cast<const SegmentationStageRecord*>(analyzer.runRecords_[0][0].get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record, segmenter.record_);
    cv::Mat expected;
    cv::threshold(page, expected, 127, 255, cv::THRESH_BINARY_INV);
    EXPECT_EQ(cv::countNonZero(record->floodfillImage_ != expected), 0);
    EXPECT_EQ(record->floodfillResult_.blocks_.size(), 1u);
    EXPECT_EQ(record->floodfillResult_.charCount(), 6u + 2u);  // six candidates and two line feeds
    EXPECT_EQ(record->groupingResult_.charCount(), 6u + 3u);  // two trailing line feeds, one leading
    EXPECT_GE(record->segmentationDuration_, record->lineGroupingDuration_);

    rapidjson::StringBuffer buffer;
    StageJsonWriter writer(buffer);
    writer.StartObject();
    const qzx::CfsRef artefacts(new qzx::Cfs);
    record->write(2, writer, artefacts);
    writer.EndObject();
    rapidjson::Document json;
    json.Parse(buffer.GetString());
    std::vector<std::string> keys;
    const rapidjson::Value& root = json;
    for (const auto& member : root.GetObject()) keys.push_back(member.name.GetString());
    EXPECT_EQ(keys, (std::vector<std::string>{"segmentation_duration", "floodfill_duration", "block_grouping_duration",
                                              "word_grouping_duration", "line_grouping_duration",
                                              "floodfill_image_path", "image_width", "image_height",
                                              "floodfill_result_path", "grouping_result_path"}));
    std::vector<std::string> names;
    for (const auto& entry : artefacts->entries()) names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"floodfill_image_2\n", "floodfill_result_2\n", "grouping_result_2\n"}));
    EXPECT_EQ(artefacts->find("floodfill_image_2\n").size(), 200u * 100u);

    // Without an analyzer nothing is recorded.
    OcrEngineDelegate plain;
    TarvicResult again;
    segmenter.run(again, pageSet(page), options, plain);
    EXPECT_EQ(segmenter.record_, nullptr);
    EXPECT_EQ(collectChars(again).size(), 6u);
}

TEST(TarvicSegmenterTest, CancelledRunAddsNoRecord) {
    const cv::Mat page = pageWith({{20, 20, 10, 20}, {40, 20, 10, 20}});
    OcrAnalyzer analyzer;
    OcrEngineDelegate delegate;
    delegate.pAnalyzer_ = &analyzer;
    delegate.cancel_ = true;
    TarvicSegmenter segmenter;
    const int timers = qzx::TimerStack::size();
    TarvicResult result;
    segmenter.run(result, pageSet(page), TarvicEngineOptions(), delegate);
    EXPECT_TRUE(result.blocks_.empty());
    EXPECT_TRUE(analyzer.runRecords_.empty());
    EXPECT_EQ(segmenter.record_, nullptr);
    EXPECT_EQ(qzx::TimerStack::size(), timers);
}

}  // namespace
}  // namespace ocr
