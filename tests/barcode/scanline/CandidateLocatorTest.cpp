#include <gtest/gtest.h>

#include <zint.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ScanlineTestSupport.h"
#include "barcode/scanline/CandidateLocator.h"
#include "barcode/oned/StripeEvidence.h"
#include "barcode/pdf417/Pdf417RowDecoder.h"
#include "barcode/scanline/Code128RowDecoder.h"
#include "barcode/scanline/Code39RowDecoder.h"
#include "barcode/scanline/ScanLineEdgeCache.h"
#include "core/runtime/Log.h"

namespace {

using namespace qzx::scanline;

TEST(CandidateLocator, RefusesImagesTooSmallForTheGrid) {
    std::vector<std::string> lines;
    qzx::setLogSink([&](qzx::LogLevel level, const std::string&, const std::string& message) {
        lines.push_back(std::to_string(level) + " " + message);
    });
    Code128RowDecoder decoder;
    std::vector<BarcodeCandidate> candidates(1);
    for (const cv::Size size : {cv::Size(500, 2), cv::Size(2, 500)}) {
        EXPECT_EQ(locateBarcodeCandidates(decoder, cv::Mat(size, CV_8UC1, cv::Scalar(255)), candidates), 7);
        EXPECT_TRUE(candidates.empty());
    }
    qzx::setLogSink({});
    EXPECT_EQ(lines, std::vector<std::string>(2, "4 ScanLine must be a vector with at least three elements"));
    EXPECT_EQ(decoder.regionPixels, cv::Rect(0, 0, 0, 0));  // nothing was read or set
    EXPECT_EQ(locateBarcodeCandidates(decoder, cv::Mat(40, 40, CV_8UC1, cv::Scalar(255)), candidates), 1);
}

TEST(CandidateLocator, ScalesBySmallerSide) {
    const std::vector<ScanScale> small{{1.0f, 1}, {1.0f, 0}, {2.0f, 1}};
    const std::vector<ScanScale> medium{{0.5f, 0}, {1.0f, 0}, {0.25f, 0}};
    const std::vector<ScanScale> large{{0.25f, 0}, {0.5f, 0}, {1.0f, 0}};
    EXPECT_EQ(scanScales(cv::Size(1280, 720)), small);
    EXPECT_EQ(scanScales(cv::Size(1280, 721)), medium);
    EXPECT_EQ(scanScales(cv::Size(2000, 3000)), medium);
    EXPECT_EQ(scanScales(cv::Size(2001, 3000)), large);
}

// The 2x scale doubles a line with cv::resize's cubic kernel at its two
// fixed phases: exact values across a step, rows and strided columns alike,
// and within one gray level (rounding) of cv::resize on random lines.
TEST(CandidateLocator, DoublesALineWithTheCubicKernel) {
    const cv::Mat step = (cv::Mat_<uint8_t>(1, 6) << 0, 0, 0, 255, 255, 255);
    const std::vector<uint8_t> expected{0, 0, 0, 0, 0, 58, 197, 255, 255, 255, 255, 255};
    for (const cv::Mat& line : {step, cv::Mat(step.t())}) {
        cv::Mat out;
        doubleLineCubic(line, out);
        ASSERT_EQ(out.rows, 1);
        EXPECT_EQ(std::vector<uint8_t>(out.begin<uint8_t>(), out.end<uint8_t>()), expected);
    }
    // A ramp of 8 gray levels a pixel stays a ramp, a quarter pixel off.
    cv::Mat ramp(1, 8, CV_8UC1), out;
    for (int x = 0; x < 8; ++x) ramp.at<uint8_t>(0, x) = static_cast<uint8_t>(100 + 8 * x);
    doubleLineCubic(ramp, out);
    EXPECT_EQ(out.at<uint8_t>(0, 6), 122);  // at 2.75
    EXPECT_EQ(out.at<uint8_t>(0, 7), 126);  // at 3.25

    cv::RNG rng(18);
    int differing = 0, total = 0;
    for (int length : {1, 2, 5, 17, 640, 1279}) {
        cv::Mat line(1, length, CV_8UC1);
        rng.fill(line, cv::RNG::UNIFORM, 0, 256);
        cv::Mat ours, reference;
        doubleLineCubic(line, ours);
        cv::resize(line, reference, cv::Size(2 * length, 1), 0, 0, cv::INTER_CUBIC);
        ASSERT_EQ(ours.size(), reference.size());
        cv::Mat diff;
        cv::absdiff(ours, reference, diff);
        double worst = 0;
        cv::minMaxLoc(diff, nullptr, &worst);
        EXPECT_LE(worst, 1.0) << length;
        differing += cv::countNonZero(diff);
        total += 2 * length;
    }
    EXPECT_LT(differing * 100, total);  // only halves rounded the other way
}

TEST(CandidateLocator, PatternAngle) {
    struct Case {
        int orientation;
        float ax, ay, bx, by, offset, degrees;
    };
    const std::vector<Case> cases = {
        {ScanLine::kRow, 30, 5, 10, 10, 20, 90.0f},          // same column once the offset is added
        {ScanLine::kRow, 0, 0, 15, 5, 5, 26.565051f},        // dx 10, dy 5
        {ScanLine::kColumn, 3, 0, 8, 20, 15, 45.0f},         // dx 5, dy |20 - 15|
        {ScanLine::kColumn, 3, 2, 3, 30, 0, 90.0f},
        {ScanLine::kRow, 4, 10, 14, 5, 0, 26.565051f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(patternAngle(c.orientation, c.ax, c.ay, c.bx, c.by, c.offset), c.degrees, 1e-4f);
    }
}

BarcodeCandidate candidateWith(float length, bool start) {
    BarcodeCandidate c;
    PatternHit hit;
    hit.length = length;
    hit.isStart = start;
    (start ? c.starts : c.stops).push_back(hit);
    if (start) {
        c.useFirstStart();
    } else {
        c.useFirstStop();
    }
    c.scale = length;  // a tag to see the order
    return c;
}

TEST(CandidateLocator, OrdersWideCandidatesFirstThenNarrowestFirst) {
    Code128RowDecoder decoder;  // preferred width 2.1
    std::vector<BarcodeCandidate> list{candidateWith(22.0f, true), candidateWith(44.0f, true),
                                       candidateWith(20.0f, true), candidateWith(26.0f, false),
                                       candidateWith(22.9f, true)};
    // module widths 2.0, 4.0, 1.82, 2.0 (stop: / 13), 2.08
    orderCandidates(decoder, list);
    std::vector<float> order;
    for (const auto& c : list) order.push_back(c.scale);
    EXPECT_EQ(order, std::vector<float>({44.0f, 20.0f, 22.0f, 26.0f, 22.9f}));
    EXPECT_FLOAT_EQ(decoder.moduleWidth(BarcodeCandidate{}), std::numeric_limits<float>::max());
}

TEST(BarcodeCandidate, SwitchesBetweenStartAndStop) {
    BarcodeCandidate onlyStarts = candidateWith(22, true);
    EXPECT_FALSE(onlyStarts.switchToOtherKind());
    EXPECT_TRUE(onlyStarts.current->isStart);

    BarcodeCandidate both = candidateWith(22, true);
    PatternHit stop;
    stop.length = 26;
    both.stops.push_back(stop);
    const BarcodeCandidate copy = both;
    EXPECT_EQ(copy.current, both.current);  // copies share the current hit
    EXPECT_TRUE(both.switchToOtherKind());
    EXPECT_FALSE(both.current->isStart);
    EXPECT_FLOAT_EQ(both.current->length, 26);
    EXPECT_EQ(both.startIndex, 0);  // indices stay
    EXPECT_EQ(both.stopIndex, -1);
    EXPECT_TRUE(both.switchToOtherKind());
    EXPECT_TRUE(both.current->isStart);

    BarcodeCandidate empty;
    empty.useFirstStop();
    EXPECT_FALSE(empty.current);
    EXPECT_EQ(empty.stopIndex, -1);
}

// A Start B (2 1 1 2 1 4 at `module` px) after 30 px of light, drawn down a
// column band of an image, and a character after it.
cv::Mat startBRows(int rows, const std::vector<float>& modulePerRow) {
    cv::Mat img(rows, 120, CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < rows; ++y) {
        const float m = modulePerRow[static_cast<size_t>(y)];
        float x = 30;
        int element = 0;
        for (int w : {2, 1, 1, 2, 1, 4, 2, 1, 2, 2, 2, 2}) {
            if (element % 2 == 0) {
                img.row(y).colRange(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(x + w * m))).setTo(0);
            }
            x += w * m;
            ++element;
        }
    }
    return img;
}

TEST(CandidateLocator, ConfirmingLineNeedsAPatternOfTheSameLength) {
    // Rows 0-9 at 2 px per module (length 22), rows 10-19 at 2.2 (length 24.2).
    std::vector<float> widths(20, 2.0f);
    std::fill(widths.begin() + 10, widths.end(), 2.2f);
    const cv::Mat img = startBRows(20, widths);
    Code128RowDecoder decoder;
    decoder.setRegionForImage(img.size());
    const ScanScale scale{1.0f, 0};

    StartStop onRow;
    ScanLine row5(img.row(5), ScanLine::kRow, 5);
    ASSERT_EQ(findPatternsOnLine(decoder, row5, onRow, scale), 0);
    ASSERT_TRUE(onRow.startFound);
    EXPECT_NEAR(onRow.start.length, 22.0f, 0.3f);
    decoder.clearDeviations();

    PatternHit hit = onRow.start;
    ScanLine wider(img.row(15), ScanLine::kRow, 15);
    EXPECT_FALSE(checkConfirmingLine(decoder, hit, wider, scale));
    EXPECT_TRUE(decoder.startBarDeviations.empty());  // the line's statistics were taken back
    EXPECT_TRUE(decoder.startSpaceDeviations.empty());

    ScanLine same(img.row(0), ScanLine::kRow, 0);
    ASSERT_TRUE(same.crop(10, 100));
    EXPECT_TRUE(checkConfirmingLine(decoder, hit, same, scale));
    EXPECT_NEAR(hit.angle, 90.0f, 0.01f);  // bars straight down
    EXPECT_EQ(decoder.startBarDeviations.size(), 1u);

    // Row 2: both parallel lines (rows 0 and 4 with a 1-pixel fallback: rows 1 and 3) agree.
    PatternHit nearTop = onRow.start;
    nearTop.y1 = nearTop.y2 = 2;
    ScanGrid grid{img, 30};
    EXPECT_TRUE(confirmPatternHit(decoder, nearTop, grid, scale));
    // Row 9: rows 4 and 14; row 14 is wider but row 4 confirms.
    PatternHit lower = onRow.start;
    lower.y1 = lower.y2 = 9;
    EXPECT_TRUE(confirmPatternHit(decoder, lower, grid, scale));
    // Row 12: rows 7 (2.0) and 17 (2.2) against a 24.2 hit: row 17 confirms.
    StartStop onWide;
    ScanLine row12(img.row(12), ScanLine::kRow, 12);
    ASSERT_EQ(findPatternsOnLine(decoder, row12, onWide, scale), 0);
    EXPECT_TRUE(confirmPatternHit(decoder, onWide.start, grid, scale));
}

TEST(CandidateLocator, ConfirmingLineOutsideTheImageDoesNotConfirm) {
    // A pattern only on row 0 and row 1 of a three-row image... rows -1 and 1
    // confirm a hit on row 0; with row 1 blank, nothing confirms.
    cv::Mat img = startBRows(3, {2.0f, 2.0f, 2.0f});
    img.row(1).setTo(255);
    Code128RowDecoder decoder;
    decoder.setRegionForImage(img.size());
    StartStop found;
    ScanLine row0(img.row(0), ScanLine::kRow, 0);
    ASSERT_EQ(findPatternsOnLine(decoder, row0, found, {1.0f, 0}), 0);
    ScanGrid grid{img, 30};
    EXPECT_FALSE(confirmPatternHit(decoder, found.start, grid, {1.0f, 0}));
    img.row(0).copyTo(img.row(1));
    EXPECT_TRUE(confirmPatternHit(decoder, found.start, grid, {1.0f, 0}));
}

TEST(CandidateLocator, MeasuresModuleWidthAndAngleOfRealSymbols) {
    const symbols::Modules m = symbols::encode(BARCODE_CODE128, "SHIP-4711/ABCDEFGH/0042");
    ASSERT_GT(m.width, 0);
    for (double px : {1.5, 2.0, 3.0, 5.0}) {
        for (double angle : {0.0, 10.0, 25.0, 40.0}) {
            scanlinetest::Drawing d;
            d.pxPerModule = px;
            d.angleDegrees = angle;
            d.heightPx = static_cast<int>(40 * px);
            const cv::Mat img = scanlinetest::drawLinear(m, d);
            Code128RowDecoder decoder;
            std::vector<BarcodeCandidate> candidates;
            ASSERT_EQ(locateBarcodeCandidates(decoder, img, candidates), 0) << px << " " << angle;
            const BarcodeCandidate& c = candidates.front();
            const PatternHit& hit = *c.current;
            const bool onRow = std::fabs(hit.y1 - hit.y2) < 1e-5f;
            EXPECT_NEAR(hit.angle, onRow ? 90.0 - angle : angle, 3.0) << px << " " << angle;
            // Along the line the pattern is stretched by the tilt.
            const double rad = hit.angle * CV_PI / 180.0;
            const double across = decoder.moduleWidth(c) / c.scale * (onRow ? std::sin(rad) : std::cos(rad));
            EXPECT_NEAR(across, px, 0.1 * px) << px << " " << angle;
        }
    }
}

// Everything a candidate carries, for comparing two searches.
std::vector<float> describe(const std::vector<BarcodeCandidate>& candidates) {
    std::vector<float> out;
    for (const BarcodeCandidate& c : candidates) {
        out.insert(out.end(), {c.scale, static_cast<float>(c.filterKind), c.barCorrection, c.spaceCorrection,
                               static_cast<float>(c.starts.size()), static_cast<float>(c.stops.size())});
        for (const std::vector<PatternHit>* hits : {&c.starts, &c.stops}) {
            for (const PatternHit& h : *hits) out.insert(out.end(), {h.x1, h.y1, h.x2, h.y2, h.angle, h.length});
        }
    }
    return out;
}

TEST(ScanLineEdgeCache, ReadersOfOneFrameShareTheLineEdgesAndFindWhatTheyFindAlone) {
    struct Case {
        int symbology;
        const char* data;
        double pxPerModule, angle;
    };
    const std::vector<Case> cases = {
        {BARCODE_CODE128, "SHIP-4711/ABCDEFGH/0042", 2.0, 0.0},
        {BARCODE_CODE39, "PART 4711-A", 2.5, 20.0},
        {BARCODE_PDF417, "LOT 8812 / 2031-06-30", 2.0, -10.0},
    };
    for (const Case& c : cases) {
        const symbols::Modules m = symbols::encode(c.symbology, c.data);
        ASSERT_GT(m.width, 0) << c.data;
        scanlinetest::Drawing d;
        d.pxPerModule = c.pxPerModule;
        d.angleDegrees = c.angle;
        d.heightPx = 80;
        const cv::Mat symbol = scanlinetest::drawLinear(m, d);
        // The symbol on a noisy grey frame, off centre.
        cv::Mat frame(std::max(480, symbol.rows + 40), std::max(720, symbol.cols + 60), CV_8UC1);
        cv::theRNG().state = 77;
        cv::randn(frame, 150, 25);
        symbol.copyTo(frame(cv::Rect(40, 20, symbol.cols, symbol.rows)));

        Code128RowDecoder code128Alone, code128;
        Code39RowDecoder code39Alone, code39;
        qzx::barcode::Pdf417RowDecoder pdf417Alone, pdf417;
        const std::vector<RowDecoder*> alone{&code128Alone, &code39Alone, &pdf417Alone};
        const std::vector<RowDecoder*> sharing{&code128, &code39, &pdf417};
        std::vector<std::vector<float>> expected;
        std::vector<int> expectedStatus;
        for (RowDecoder* decoder : alone) {
            std::vector<BarcodeCandidate> candidates;
            expectedStatus.push_back(locateBarcodeCandidates(*decoder, frame, candidates));
            expected.push_back(describe(candidates));
        }
        EXPECT_EQ(expectedStatus[static_cast<size_t>(c.symbology == BARCODE_CODE128   ? 0
                                                      : c.symbology == BARCODE_CODE39 ? 1
                                                                                      : 2)],
                  0)
            << c.data;

        const size_t lines = buildScanLines(frame).size();
        const size_t scales = scanScales(frame.size()).size();
        ScanLineEdgeCache::Scope scope(frame);
        ASSERT_EQ(ScanLineEdgeCache::forImage(frame), &scope.cache());
        EXPECT_EQ(ScanLineEdgeCache::forImage(frame.clone()), nullptr);  // other pixels
        EXPECT_EQ(ScanLineEdgeCache::forImage(frame(cv::Rect(0, 0, 100, 100))), nullptr);
        for (size_t k = 0; k < sharing.size(); ++k) {
            std::vector<BarcodeCandidate> candidates;
            EXPECT_EQ(locateBarcodeCandidates(*sharing[k], frame, candidates), expectedStatus[k]) << c.data << k;
            EXPECT_EQ(describe(candidates), expected[k]) << c.data << " reader " << k;
        }
        // A scale's search ends on its first line holding both patterns, so
        // the cache holds at most every line at every scale; a reader
        // searching again filters nothing more.
        const size_t filled = scope.cache().filledCount();
        EXPECT_GT(filled, lines);
        EXPECT_LE(filled, lines * scales);
        for (RowDecoder* decoder : sharing) {
            std::vector<BarcodeCandidate> candidates;
            locateBarcodeCandidates(*decoder, frame, candidates);
        }
        EXPECT_EQ(scope.cache().filledCount(), filled) << c.data;
    }
}

TEST(ScanLineEdgeCache, ScopesNestAndEnd) {
    const cv::Mat a(60, 60, CV_8UC1, cv::Scalar(200));
    const cv::Mat b(60, 60, CV_8UC1, cv::Scalar(100));
    EXPECT_EQ(ScanLineEdgeCache::forImage(a), nullptr);
    {
        ScanLineEdgeCache::Scope outer(a);
        {
            ScanLineEdgeCache::Scope inner(b);
            EXPECT_EQ(ScanLineEdgeCache::forImage(a), nullptr);
            EXPECT_EQ(ScanLineEdgeCache::forImage(b), &inner.cache());
        }
        EXPECT_EQ(ScanLineEdgeCache::forImage(a), &outer.cache());
        EXPECT_EQ(ScanLineEdgeCache::forImage(b), nullptr);
    }
    EXPECT_EQ(ScanLineEdgeCache::forImage(a), nullptr);
}

}  // namespace

// The scales after the first search only the lines that pass near stripes
// lying across them. A noisy frame holds no stripes: one scale's lines are
// searched and nothing more. A Code 128 symbol of small modules in the same
// frame is found at the 2x scale only (the first scale misses it), through
// the lines its own stripes bring back.
TEST(CandidateLocator, LaterScalesOnlySearchLinesNearStripes) {
    cv::Mat frame(480, 720, CV_8UC1);
    cv::theRNG().state = 18;
    cv::randn(frame, 150, 25);
    const size_t lines = buildScanLines(frame).size();
    {
        EXPECT_TRUE(qzx::barcode::StripeEvidence(frame).patches().empty());
        ScanLineEdgeCache::Scope scope(frame);
        Code128RowDecoder decoder;
        std::vector<BarcodeCandidate> candidates;
        EXPECT_EQ(locateBarcodeCandidates(decoder, frame, candidates), ScanStatus::kNothingFound);
        EXPECT_EQ(scope.cache().filledCount(), lines);
    }
    const symbols::Modules m = symbols::encode(BARCODE_CODE128, "GATE 18 / SMALL");
    ASSERT_GT(m.width, 0);
    scanlinetest::Drawing d;
    d.pxPerModule = 1.0;
    d.heightPx = 60;
    const cv::Mat symbol = scanlinetest::drawLinear(m, d);
    symbol.copyTo(frame(cv::Rect(200, 200, symbol.cols, symbol.rows)));
    ScanLineEdgeCache::Scope scope(frame);
    Code128RowDecoder decoder;
    std::vector<BarcodeCandidate> candidates;
    ASSERT_EQ(locateBarcodeCandidates(decoder, frame, candidates), ScanStatus::kSuccess);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].scale, 2.0f);
    // The later scales searched some lines, far from all.
    EXPECT_GT(scope.cache().filledCount(), lines);
    EXPECT_LT(scope.cache().filledCount(), 2 * lines);
}
