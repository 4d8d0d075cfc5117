// Finder-pattern search and locator of the QR Code reader.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "barcode/common/Binarizer.h"
#include "barcode/common/LuminanceView.h"
#include "barcode/qrcode/QrFinderSearch.h"
#include "barcode/qrcode/QrSymbolDecoder.h"
#include "barcode/qrcode/QrSymbolLocator.h"
#include "barcode/qrcode/QrSymbolReader.h"
#include "tests/barcode/qrcode/QrSymbols.h"

namespace qzx::barcode {
namespace {

// Checks QR detection one stage at a time on hand-made points and run counts, then on whole drawn
// images. An image passes through a luminance view and LocalBlockBinarizer to a bit grid. The
// finder search collects candidates from that grid and picks a triple, the locator samples the
// symbol from the triple, and the decoder reads the sampled bits. Some tests build these stages
// themselves to look between them, while readImage drives the whole path through the reader.
// Random images set their generator state first, so each run sees the same pixels.
QrFinderCandidateHandle at(float x, float y) { return makeCounted<QrFinderCandidate>(x, y, 1.0f); }

// Keeps each report as its own entry, in call order, so a test can check the number of flushes as
// well as the points. Nothing is cleared when a detection starts: a sink used for two reads would
// hold the reports of both.
class RecordingSink : public SymbolPointSink {
public:
    void onDetectionStarted() override {}
    void reportPoints(const std::vector<cv::Point2f>& points) override { reports.push_back(points); }
    std::vector<std::vector<cv::Point2f>> reports;
};

// Builds the view, binarizer and reader anew on each call, so nothing found in one image can
// affect the next. A failed read comes back as a false result, which the tests check before they
// call value().
DecodeResult readImage(const cv::Mat& image, const DecodeOptions& options) {
    auto view = makeCounted<MatLuminanceView>(image);
    BinaryImage binary(CountedHandle<ImageBinarizer>(new LocalBlockBinarizer(view)));
    QrSymbolReader reader;
    return reader.decode(binary, options);
}

TEST(QrFinderSearch, RowStepFollowsImageHeightUnlessThorough) {
    struct Case {
        int height;
        bool thorough;
        int step;
    };
    // The expected steps agree with height / 76 rounded down and never below 3: 760 / 76 = 10, 228
    // / 76 = 3, while 227 and 100 give 2 and 1 and are raised to 3. The thorough case shows that
    // the flag overrides the height and keeps the step at 3.
    for (const Case& c :
         {Case{227, false, 3}, Case{228, false, 3}, Case{760, false, 10}, Case{760, true, 3}, Case{100, false, 3}}) {
        EXPECT_EQ(QrFinderSearch::initialRowStep(c.height, c.thorough), c.step) << c.height;
    }
}

TEST(QrFinderSearch, CrossRatioTestWantsOneOneThreeOneOne) {
    struct Case {
        QrFinderSearch::RunCounts runs;
        bool pass;
    };
    // The module is the total divided by 7. 1, 2, 3, 1, 1 has a module of 8 / 7 = 1.14, and its
    // run of 2 is off by 0.86, more than half a module. The centre run has more room: in 4, 4, 8,
    // 4, 4 the module is 3.43 and the centre misses 10.29 by two thirds of a module, yet passes.
    // In 2, 2, 2, 2, 2 it misses 4.29 by 1.6 modules and fails. A zero run or a total below 7
    // fails too.
    const Case cases[] = {
        {{1, 1, 3, 1, 1}, true},  {{3, 3, 9, 3, 3}, true},  {{2, 3, 6, 2, 2}, true},
        {{4, 4, 8, 4, 4}, true},  {{1, 2, 3, 1, 1}, false}, {{1, 1, 3, 1, 0}, false},
        {{1, 1, 1, 1, 1}, false}, {{2, 2, 2, 2, 2}, false}, {{3, 3, 2, 3, 3}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QrFinderSearch::crossRatioTest(c.runs), c.pass)
            << c.runs[0] << " " << c.runs[1] << " " << c.runs[2] << " " << c.runs[3] << " " << c.runs[4];
    }
}

TEST(QrFinderSearch, OrdersBottomLeftTopLeftTopRightWhateverTheInputOrder) {
    // The longest side, bottom-left to top-right, has a squared length of 42 * 42 + 38 * 38 =
    // 3208, so the point opposite it is the corner. The other two sides both measure 1604 squared.
    // Length therefore cannot tell the outer points apart; only the direction of the turn around
    // the corner can.
    const auto tl = at(10, 10), tr = at(50, 12), bl = at(8, 50);
    const std::array<QrFinderCandidateHandle, 3> orders[] = {{tl, tr, bl}, {tl, bl, tr}, {tr, tl, bl},
                                                             {tr, bl, tl}, {bl, tl, tr}, {bl, tr, tl}};
    for (const auto& order : orders) {
        const auto ordered = QrFinderSearch::orderTriple(order);
        EXPECT_EQ(ordered[0], bl);
        EXPECT_EQ(ordered[1], tl);
        EXPECT_EQ(ordered[2], tr);
    }
    // A mirrored symbol (top-left pattern at the right) keeps its corner
    // pattern in the middle and swaps the outer two.
    const auto mtl = at(50, 10), mtr = at(10, 10), mbl = at(50, 50);
    // Seen from the corner at (50, 10), the turn from the last point to the first has the same
    // sense as in the unmirrored case. Keeping that sense is what puts the top-right pattern first
    // here.
    const auto mirrored = QrFinderSearch::orderTriple({mtl, mtr, mbl});
    EXPECT_EQ(mirrored[0], mtr);
    EXPECT_EQ(mirrored[1], mtl);
    EXPECT_EQ(mirrored[2], mbl);
    // Collinear centres: the middle one is the corner and the order is
    // reversed.
    const auto a = at(0, 0), b = at(1, 0), c = at(2, 0);
    // On a line there is no turn to choose by, so this pins the order given when the cross product
    // is zero. The corner is still the point opposite the longest side, here the one from 0 to 2.
    const auto line = QrFinderSearch::orderTriple({a, b, c});
    EXPECT_EQ(line[0], c);
    EXPECT_EQ(line[1], b);
    EXPECT_EQ(line[2], a);
}

TEST(QrSymbolLocator, DimensionRoundsToAValidSize) {
    struct Case {
        float modules;  // finder centre distance in modules
        int dimension;  // 0: failure
    };
    for (const Case& c : {Case{14, 21}, Case{16, 0}, Case{17, 25}, Case{19, 25}, Case{18, 25}, Case{170, 177}}) {
        // Both legs have the same length, so their average equals each of them. Finder centres lie
        // 3.5 modules inside the edges, hence dimension = distance + 7, and valid sizes are 1 more
        // than a multiple of 4. 14 gives 21 as it is; 17 gives 24 and goes up to 25; 19 gives 26
        // and goes down to 25; 16 gives 23, which is two away from both neighbours and fails.
        const SymbolPoint tl(0, 0), tr(c.modules * 2.0f, 0), bl(0, c.modules * 2.0f);
        const auto d = QrSymbolLocator::dimension(tl, tr, bl, 2.0f);
        EXPECT_EQ(d ? d.value() : 0, c.dimension) << c.modules;
    }
    const SymbolPoint tl(0, 0), tr(40, 0), bl(0, 40);
    EXPECT_FALSE(QrSymbolLocator::dimension(tl, tr, bl, 0.5f));
    // NaN compares false with everything, so a guard written only as "size < 1" would let it
    // through to the rounding.
    EXPECT_FALSE(QrSymbolLocator::dimension(tl, tr, bl, NAN));
}

TEST(QrSymbolReader, ReportsEachFinderPatternOnceAndTheDecodedCorners) {
    symbols::Modules m;
    const std::string data = qrsymbols::fitPayload(qrsymbols::payload(60, 2), 3, 2, m);
    const cv::Mat image = qrsymbols::render(m, 5);
    // The options share this handle, so the sink outlives the read and its reports can still be
    // examined afterwards.
    CountedHandle<RecordingSink> sink(new RecordingSink);
    DecodeOptions options{OptionBits::kQrCode | OptionBits::kThorough, sink};
    const DecodeResult symbol = readImage(image, options);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol.value()->textString(), data);
    EXPECT_EQ(symbol.value()->format(), 1u);

    // Merged hits are not reported again: the flush after the finder search
    // carries exactly the three centres.
    ASSERT_EQ(sink->reports.size(), 1u);
    const auto& reported = sink->reports[0];
    ASSERT_EQ(reported.size(), 3u);
    // Version 3 has 29 modules, so the far patterns are centred on module 25, which is width - 4
    // counted from 0.
    const std::vector<cv::Point2f> centres = {qrsymbols::moduleCentre(3, 3, 5),
                                              qrsymbols::moduleCentre(m.width - 4, 3, 5),
                                              qrsymbols::moduleCentre(3, m.width - 4, 5)};
    for (const cv::Point2f& c : centres) {
        bool found = false;
        // The order of the reported points is left open. The centres lie far more than two pixels
        // apart, so one point cannot match two of them; with three points and three matches, none
        // is left over.
        for (const cv::Point2f& p : reported) found = found || cv::norm(p - c) < 1.0;
        EXPECT_TRUE(found) << c;
    }
    // Decoded points: bottom-left, top-left, top-right, alignment pattern.
    const SymbolPointList& points = symbol.value()->points();
    // Unlike the reported points, these have a fixed order. The count must be asserted before the
    // indexing below.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_NEAR(points[0]->x(), centres[2].x, 1.0);
    EXPECT_NEAR(points[1]->y(), centres[0].y, 1.0);
    EXPECT_NEAR(points[2]->x(), centres[1].x, 1.0);
    // The alignment pattern of this 29-module symbol is centred on module 22 in both directions, 7
    // in from the far edge.
    const cv::Point2f alignment = qrsymbols::moduleCentre(m.width - 7, m.width - 7, 5);
    EXPECT_NEAR(points[3]->x(), alignment.x, 1.0);
    EXPECT_NEAR(points[3]->y(), alignment.y, 1.0);
}

TEST(QrSymbolReader, ADamagedAlignmentPatternLeavesTheEstimatedCorner) {
    symbols::Modules m;
    const std::string data = qrsymbols::fitPayload(qrsymbols::payload(100, 4), 5, 3, m);
    cv::Mat image = qrsymbols::render(m, 4);
    // Paint the bottom-right alignment pattern (module d - 7 centre) over.
    const cv::Point2f centre = qrsymbols::moduleCentre(m.width - 7, m.width - 7, 4);
    // The alignment pattern is 5 modules wide, 5 * 4 = 20 pixels, so this square removes it and
    // leaves the data modules around it alone.
    cv::rectangle(image, cv::Rect(int(centre.x) - 10, int(centre.y) - 10, 20, 20), cv::Scalar(255), cv::FILLED);
    const DecodeResult symbol = readImage(image, DecodeOptions{OptionBits::kQrCode, {}});
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol.value()->textString(), data);
    // Three points instead of four show that no alignment pattern was found. The read above still
    // succeeded, so the fourth corner came from the three finder centres.
    EXPECT_EQ(symbol.value()->points().size(), 3u);
}

// A symbol on a 480 x 360 sheet of paper with fibre noise: `light` and `dark`
// are the paper's and the ink's values, `shadow` darkens the left part of
// the sheet (and of the symbol) by that many levels with a soft edge at x = 240.
cv::Mat onPaper(const cv::Mat& symbol, int light, int dark, int shadow) {
    cv::Mat sheet(360, 480, CV_8UC1, cv::Scalar(255));
    // The symbol must fit into 330 x 270 pixels from this position, or taking the sub-rectangle
    // throws. An empty Mat leaves bare paper, which the evidence test uses.
    if (!symbol.empty()) symbol.copyTo(sheet(cv::Rect(150, 90, symbol.cols, symbol.rows)));
    cv::Mat out(sheet.size(), CV_8UC1);
    for (int y = 0; y < sheet.rows; ++y) {
        for (int x = 0; x < sheet.cols; ++x) {
            const double ink = sheet.at<uint8_t>(y, x) / 255.0;
            // A logistic curve: half the shadow at x = 240, about 95 % of it at x = 204 and 5 % at
            // x = 276.
            const double shade = shadow / (1.0 + std::exp((x - 240) / 12.0));
            // ink is 1 on paper and 0 on print. With 225, 30 and 120, paper in full shadow falls
            // to 105 and print there would be -90, which saturate_cast holds at 0.
            out.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(dark + ink * (light - dark) - shade);
        }
    }
    return qrsymbols::addNoise(out, 2.0, 77);
}

TEST(QrSymbolReader, ShadowedAndFaintSymbolsRead) {
    symbols::Modules m;
    const std::string data = qrsymbols::fitPayload(qrsymbols::payload(40, 5), 2, 1, m);
    // Version 2 with its quiet zone is 33 modules or 132 pixels wide, so on the sheet it spans x =
    // 150 to 282 and the shadow edge at 240 runs through it.
    const cv::Mat symbol = qrsymbols::render(m, 4);
    struct Case {
        const char* name;
        int light, dark, shadow;
    };
    for (const Case& c : {Case{"half in shadow", 225, 30, 120}, Case{"low contrast", 185, 150, 0}}) {
        const DecodeResult read = readImage(onPaper(symbol, c.light, c.dark, c.shadow),
                                            DecodeOptions{OptionBits::kQrCode | OptionBits::kThorough, {}});
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(read.value()->textString(), data) << c.name;
    }
}

// The tolerant second search runs only where the first one saw a run set
// it could accept: where it saw none, the tolerant search finds nothing.
TEST(QrFinderSearch, TolerantEvidenceOnlyWhereATolerantSearchCouldFindSomething) {
    symbols::Modules m;
    qrsymbols::fitPayload(qrsymbols::payload(20, 1), 1, 1, m);
    cv::Mat bars = onPaper(cv::Mat(), 220, 40, 0);
    // Bars of 4 pixels every 9 give runs of 4, 5, 4, 5, 4. The total of 22 makes a module 3.14, so
    // the centre run should be about 9.4 and is far too short at 4.
    for (int x = 20; x < 460; x += 9) cv::rectangle(bars, cv::Rect(x, 40, 4, 280), cv::Scalar(40), cv::FILLED);
    cv::Mat noise(360, 480, CV_8UC1);
    // randu draws from this same default generator, so the state has to be set before the call.
    cv::theRNG().state = 4242;
    cv::randu(noise, 0, 256);
    struct Case {
        const char* name;
        cv::Mat image;
        bool evidence;
    };
    const Case cases[] = {{"plain paper", onPaper(cv::Mat(), 220, 40, 0), false},
                          {"paper in shadow", onPaper(cv::Mat(), 220, 40, 90), false},
                          {"even bars", bars, false},
                          {"noise", noise, true},
                          {"symbol", onPaper(qrsymbols::render(m, 3), 220, 40, 0), true}};
    const DecodeOptions options{OptionBits::kQrCode | OptionBits::kThorough, {}};
    for (const Case& c : cases) {
        LocalBlockBinarizer binarizer(makeCounted<MatLuminanceView>(c.image));
        Result<CountedHandle<BitGrid>> grid = binarizer.blackGrid();
        ASSERT_TRUE(grid) << c.name;
        QrFinderSearch regular(grid.value(), {});
        regular.find(options);
        EXPECT_EQ(regular.tolerantEvidence(), c.evidence) << c.name;
        QrFinderSearch tolerant(grid.value(), {});
        // The tolerant pass gets a search object of its own on the same grid, so no candidates are
        // carried over. The mode has to be set before find().
        tolerant.setTolerant(true);
        tolerant.find(options);
        // The rule holds one way only. Evidence may turn out to lead nowhere, as noise can, but
        // without evidence the second search must come back empty, or skipping it would lose
        // symbols.
        if (!regular.tolerantEvidence()) {
            EXPECT_TRUE(tolerant.candidates().empty()) << c.name;
        }
        if (std::string(c.name) == "symbol") {
            EXPECT_EQ(regular.candidates().size(), 3u);
        }
    }
}

// Twelve finder patterns in three rows: each row hit merges into the
// candidate of its own pattern wherever it stands in the list.
TEST(QrFinderSearch, RowHitsMergeIntoTheirOwnPatternAmongMany) {
    cv::Mat image(300, 400, CV_8UC1, cv::Scalar(230));
    std::vector<cv::Point2f> centres;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int x = 40 + 80 * c + 3 * r, y = 40 + 90 * r;  // module 3: 21 pixels
            // Nested squares of 21, 15 and 9 pixels are 7, 5 and 3 modules wide, so a row through
            // the middle has runs of 3, 3, 9, 3, 3. The last pattern ends at x = 307, y = 241,
            // inside the image.
            cv::rectangle(image, cv::Rect(x, y, 21, 21), cv::Scalar(30), cv::FILLED);
            cv::rectangle(image, cv::Rect(x + 3, y + 3, 15, 15), cv::Scalar(230), cv::FILLED);
            cv::rectangle(image, cv::Rect(x + 6, y + 6, 9, 9), cv::Scalar(30), cv::FILLED);
            centres.emplace_back(static_cast<float>(x) + 10.5f, static_cast<float>(y) + 10.5f);
        }
    }
    LocalBlockBinarizer binarizer(makeCounted<MatLuminanceView>(image));
    Result<CountedHandle<BitGrid>> grid = binarizer.blackGrid();
    ASSERT_TRUE(grid);
    QrFinderSearch search(grid.value(), {});
    // At a row step of 3 the 9-pixel centre square is crossed by three rows, so one pattern gives
    // several hits that must end up in one candidate.
    search.find(DecodeOptions{OptionBits::kQrCode | OptionBits::kThorough, {}});
    ASSERT_EQ(search.candidates().size(), centres.size());
    for (const QrFinderCandidateHandle& candidate : search.candidates()) {
        int near = 0;
        for (const cv::Point2f& c : centres) {
            // Each comparison adds 0 or 1. Centres are at least 80 pixels apart, so near cannot
            // exceed 1; 0 means a candidate off its pattern, for example one averaged from hits on
            // two patterns.
            near += std::fabs(candidate->x() - c.x) <= 1.0f && std::fabs(candidate->y() - c.y) <= 1.0f;
        }
        EXPECT_EQ(near, 1) << candidate->x() << "," << candidate->y();
        EXPECT_NEAR(candidate->estimatedModuleSize(), 3.0f, 0.2f);
    }
}

// From 45 modules on, a grid is sampled only where its two version blocks,
// read first, name a version of its size: with both blocks erased the
// decoder could read nothing from it.
TEST(QrSymbolLocator, SamplesLargeGridsOnlyWhereTheVersionBlocksFit) {
    symbols::Modules m;
    ASSERT_FALSE(qrsymbols::fitPayload(qrsymbols::payload(60, 3), 7, 1, m).empty());
    ASSERT_EQ(m.width, 45);
    // Both passes draw the same symbol, so the erased blocks alone account for a different
    // outcome.
    for (bool erased : {false, true}) {
        cv::Mat image = qrsymbols::render(m, 4);
        if (erased) {
            // Modules 34..36 of rows 0..5 and the same turned; 4 quiet modules.
            cv::rectangle(image, cv::Rect((34 + 4) * 4, 4 * 4, 3 * 4, 6 * 4), cv::Scalar(255), cv::FILLED);
            // Each block carries the whole version number, so both copies have to go; one left
            // intact could still name version 7.
            cv::rectangle(image, cv::Rect(4 * 4, (34 + 4) * 4, 6 * 4, 3 * 4), cv::Scalar(255), cv::FILLED);
        }
        LocalBlockBinarizer binarizer(makeCounted<MatLuminanceView>(image));
        Result<CountedHandle<BitGrid>> grid = binarizer.blackGrid();
        ASSERT_TRUE(grid);
        QrFinderSearch finder(grid.value(), {});
        Result<CountedHandle<QrFinderTriple>> triple = finder.find(DecodeOptions{OptionBits::kQrCode, {}});
        // The erased areas lie outside the finder patterns, so the triple must be found in both
        // passes. That leaves the locator as the stage that refuses the grid.
        ASSERT_TRUE(triple) << erased;
        QrSymbolLocator locator(grid.value(), {});
        Result<CountedHandle<SymbolDetectOutcome>> located = locator.locate(*triple.value());
        ASSERT_EQ(located.ok(), !erased);
        if (!erased) {
            QrSymbolDecoder decoder;
            EXPECT_TRUE(decoder.decode(located.value()->bits).ok());
        }
    }
}

TEST(QrFinderSearch, TolerantRatioTestWidensTheOneModuleRuns) {
    struct Case {
        QrFinderSearch::RunCounts runs;
        bool strict, tolerant;
    };
    // Total 14: a module of 2, half a module 1, three quarters 1.5; fewer
    // than 7 pixels in all never pass.
    for (const Case& c : {Case{{2, 2, 6, 2, 2}, true, true}, Case{{1, 2, 7, 2, 2}, false, true},
                          Case{{3, 2, 5, 2, 2}, false, true}, Case{{2, 2, 8, 1, 1}, false, true},
                          Case{{1, 1, 8, 2, 2}, false, true}, Case{{2, 2, 3, 2, 5}, false, false},
                          Case{{4, 2, 4, 2, 2}, false, false}, Case{{2, 2, 9, 1, 0}, false, false},
                          Case{{1, 1, 3, 1, 1}, true, true}, Case{{1, 1, 2, 1, 1}, false, false}}) {
        EXPECT_EQ(QrFinderSearch::crossRatioTest(c.runs), c.strict)
            << c.runs[0] << c.runs[1] << c.runs[2] << c.runs[3] << c.runs[4];
        // In 1, 2, 7, 2, 2 the first run is off by exactly 1: the strict test excludes its limit,
        // while the tolerant one allows up to 1.5. In 4, 2, 4, 2, 2 the first run is off by 2 and
        // fails both. A run of 0 fails both as well.
        EXPECT_EQ(QrFinderSearch::tolerantRatioTest(c.runs), c.tolerant)
            << c.runs[0] << c.runs[1] << c.runs[2] << c.runs[3] << c.runs[4];
    }
}

TEST(QrSymbolReader, NoSymbolNoText) {
    cv::Mat noise(240, 320, CV_8UC1);
    cv::theRNG().state = 12345;
    cv::randu(noise, 0, 256);
    cv::Mat checker(240, 320, CV_8UC1);
    for (int y = 0; y < checker.rows; ++y) {
        // Squares of 6 pixels give five equal runs with a total of 30, a module of 4.29. The
        // centre run would need about 12.9 pixels and has 6, so this regular pattern must not pass
        // as a finder.
        for (int x = 0; x < checker.cols; ++x) checker.at<uint8_t>(y, x) = ((x / 6 + y / 6) % 2) ? 0 : 255;
    }
    for (const cv::Mat& image : {noise, checker, cv::Mat(50, 50, CV_8UC1, cv::Scalar(0))}) {
        EXPECT_FALSE(readImage(image, DecodeOptions{OptionBits::kQrCode | OptionBits::kThorough, {}}));
    }
}

}  // namespace
}  // namespace qzx::barcode
