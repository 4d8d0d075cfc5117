/*
 * Tests the Code 128 and Code 39 detectors at three depths. The probes feed edge lists and code
 * sequences straight into matchSymbol and codesToText, so tolerances and check rules are tested
 * without images. Rendered symbols then go through detect, where RecordingAdapter logs the
 * callbacks in order and its goOn answer decides whether reading follows locating. readFrom takes
 * the stages apart instead: it locates candidates, makes a start or a stop current, brings the
 * image to the candidate's scale and calls run, so that both reading directions are covered. The
 * last test runs both detectors through the multi-reader.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <zint.h>

#include "ScanlineTestSupport.h"
#include "barcode/MultiReader.h"
#include "barcode/common/BitRow.h"
#include "barcode/oned/Code128SymbolReader.h"
#include "barcode/oned/Code39SymbolReader.h"
#include "barcode/scanline/CandidateLocator.h"
#include "barcode/scanline/Code128Detector.h"
#include "barcode/scanline/Code39Detector.h"
#include "core/runtime/Log.h"

namespace {

using namespace qzx::scanline;
using scanlinetest::Drawing;
using scanlinetest::drawLinear;
using scanlinetest::RecordingAdapter;

// Sums the widths into edge positions, so n elements give n + 1 edges: edgesOf(3, {2, 6}) is 3, 5,
// 11. The match tests depend on this when they count edges rather than elements.
std::vector<float> edgesOf(float start, std::initializer_list<float> widths) {
    std::vector<float> e{start};
    for (float w : widths) e.push_back(e.back() + w);
    return e;
}

// Exposes the symbology operations.
struct Code128Probe : Code128Detector {
    using Code128Detector::codesToText;
    using Code128Detector::matchSymbol;
};
struct Code39Probe : Code39Detector {
    using Code39Detector::codesToText;
    using Code39Detector::matchSymbol;
};

// ---------------------------------------------------------------------------
// Reporting

TEST(LinearBarcodeDetector, RejectsImagesSmallOnBothSides) {
    std::vector<std::string> lines;
    // Each entry joins the numeric level and the message and drops the middle argument, so the
    // comparison below covers the level too.
    qzx::setLogSink([&](qzx::LogLevel level, const std::string&, const std::string& message) {
        lines.push_back(std::to_string(level) + " " + message);
    });
    Code39Detector detector;
    RecordingAdapter adapter;
    qzx::BarcodeData result;
    EXPECT_EQ(detector.detect(cv::Mat(20, 25, CV_8UC1, cv::Scalar(255)), result, adapter, true), 1);
    // The sink holds lines by reference and is installed globally, so it is replaced before the
    // vector goes out of scope; a later log call would otherwise write to a dead object.
    qzx::setLogSink({});
    EXPECT_EQ(lines, std::vector<std::string>({"3 Image is too small for detecting Code 128. Size is (20, 25)."}));
    EXPECT_EQ(adapter.events, std::vector<std::string>({"detectionStarted"}));

    // 25 rows but 100 columns is processed; nothing is found.
    RecordingAdapter wide;
    // The status is 1 here as well, so the event list is what separates an image that was
    // processed from one that was turned away after detectionStarted. One side being long enough
    // is sufficient to get past the size check.
    EXPECT_EQ(detector.detect(cv::Mat(25, 100, CV_8UC1, cv::Scalar(255)), result, wide, true), 1);
    EXPECT_EQ(wide.events,
              std::vector<std::string>({"detectionStarted", "noPoints", "recognitionStarted", "recognitionFinished"}));
    EXPECT_EQ(wide.imageSize, cv::Size(100, 25));
}

TEST(LinearBarcodeDetector, ReportsPointsAndReadsOnlyWhenTold) {
    const symbols::Modules m = symbols::encode(BARCODE_CODE128, "LOT 2024-77");
    Drawing d;
    d.pxPerModule = 3;
    const cv::Mat img = drawLinear(m, d);
    for (bool goOn : {true, false}) {
        // A new detector and adapter per pass keep the refused run from inheriting anything from
        // the run that read the symbol.
        Code128Detector detector;
        RecordingAdapter adapter;
        adapter.goOn = goOn;
        qzx::BarcodeData result;
        const int status = detector.detect(img, result, adapter, true);
        std::vector<std::string> events{"detectionStarted", "points", "recognitionStarted", "recognitionFinished"};
        // Index 3 puts the debug image between recognitionStarted and recognitionFinished.
        // Refusing to go on still produces that closing pair, so a listener can rely on it whether
        // or not the symbol was read.
        if (goOn) events.insert(events.begin() + 3, "showDebugImage");
        EXPECT_EQ(adapter.events, events);
        // The start's first point and the stop's last point (image at scale 1).
        ASSERT_EQ(adapter.points.size(), 2u);
        // With 3 px per module the first bar is expected at 40 + 12 * 3 = 76, and the last edge
        // m.width modules further right. The 2 px allowance covers the rounding of the located
        // positions.
        EXPECT_NEAR(adapter.points[0].x, 40 + 12 * 3, 2);
        EXPECT_NEAR(adapter.points[1].x, 40 + (12 + m.width) * 3, 2);
        EXPECT_EQ(adapter.imageSize, img.size());
        // Located only counts as nothing read for the multi-reader.
        EXPECT_EQ(status, goOn ? 0 : 1);
        EXPECT_EQ(result.stringData, goOn ? "LOT 2024-77" : "");
        // The raw bytes are as many as the characters of the text, 11 for "LOT 2024-77"; start,
        // check and stop add nothing to them.
        EXPECT_EQ(result.rawBytes.size(), goOn ? 11u : 0u);
    }
}

TEST(LinearBarcodeDetector, MarksCharacterStartsInTheDrawBuffer) {
    const symbols::Modules m = symbols::encode(BARCODE_CODE128, "AB12");
    Drawing d;
    d.pxPerModule = 3;
    const cv::Mat img = drawLinear(m, d);
    Code128Detector detector;
    RecordingAdapter adapter;
    // The buffer has the image's size, and the image is located at scale 1, so the reported points
    // can be used as indices into the mask below. It starts black so that pure green can come from
    // the detector's marks alone.
    adapter.debug = cv::Mat(img.size(), CV_8UC3, cv::Scalar(0, 0, 0));
    qzx::BarcodeData result;
    ASSERT_EQ(detector.detect(img, result, adapter, true), 0);
    EXPECT_EQ(adapter.events.back(), "recognitionFinished");
    EXPECT_EQ(adapter.events[adapter.events.size() - 2], "showDebugImage");
    // Green dots (first attempt), one per character: start, A, B, 1, 2, check, stop.
    cv::Mat green;
    cv::inRange(adapter.debug, cv::Scalar(0, 255, 0), cv::Scalar(0, 255, 0), green);
    cv::Mat labels;
    // connectedComponents counts the background as a label, hence the minus one. The dots stay
    // separate because characters begin 11 modules, or 33 px, apart; dots that touched would merge
    // and lower the count.
    EXPECT_EQ(cv::connectedComponents(green, labels) - 1, 7);
    // Reading began at the start's first point or at the stop's last.
    ASSERT_EQ(adapter.points.size(), 2u);
    // Mask pixels are 0 or 255, and the sum is computed as int, so two marked ends give 510 and do
    // not wrap around to a small value.
    EXPECT_GT(green.at<uint8_t>(adapter.points[0]) + green.at<uint8_t>(adapter.points[1]), 0);
}

TEST(LinearBarcodeDetector, ProfilePositionsAndVoting) {
    // Positions alternate outwards from the middle, the lower side first. For 50 the step is 4 and
    // the list ends after 11 entries, at 25 - 20 and 25 + 20; for 10 the step is 1 and the list
    // ends earlier because the next position would be outside.
    EXPECT_EQ(LinearBarcodeDetector::profilePositions(50, false),
              std::vector<size_t>({25, 21, 29, 17, 33, 13, 37, 9, 41, 5, 45}));
    EXPECT_EQ(LinearBarcodeDetector::profilePositions(10, false),
              std::vector<size_t>({5, 4, 6, 3, 7, 2, 8, 1, 9, 0}));  // 10 is outside: stops
    const std::vector<size_t> all = LinearBarcodeDetector::profilePositions(50, true);
    // With the flag set the step is 1 and the whole range is covered. From the middle, 25
    // positions lie below and 24 above, so the lower side runs one longer and 0 comes last.
    ASSERT_EQ(all.size(), 50u);
    EXPECT_EQ(std::vector<size_t>(all.begin(), all.begin() + 4), std::vector<size_t>({25, 24, 26, 23}));
    EXPECT_EQ(all.back(), 0u);

    const auto record = [](int32_t code, uint32_t votes, float score) {
        SymbolRecord r;
        r.code = code;
        r.votes = votes;
        r.score = score;
        return r;
    };
    // Votes decide first: code 3 has the perfect score 0.0 but 3 votes against 4, so it loses.
    // Among equal votes the smaller score wins, which picks 9 over 7. The pointer returned is read
    // within the same expression, while the temporary list still exists.
    EXPECT_EQ(LinearBarcodeDetector::winner({record(7, 4, 0.2f), record(9, 4, 0.1f), record(3, 3, 0.0f)})->code, 9);
    // With votes and scores both equal, 5 is expected, which is the smaller code and also the
    // later record.
    EXPECT_EQ(LinearBarcodeDetector::winner({record(7, 4, 0.1f), record(5, 4, 0.1f)})->code, 5);
    EXPECT_EQ(LinearBarcodeDetector::winner({record(7, 2, 0.4f), record(5, 1, 0.0f)})->code, 7);
    // An empty list gives a null pointer, so a caller has to test the result before using it.
    EXPECT_EQ(LinearBarcodeDetector::winner({}), nullptr);
}

TEST(LinearBarcodeDetector, KeepsTheScanRegionClamped) {
    Code128Detector detector;
    detector.setScanRegion(-0.2f, 0.5f, 0.9f, 0.8f);
    // Clamping x from -0.2 to 0 leaves the width at 0.9 instead of cutting it to the 0.7 that
    // remains inside. The height is cut, since 0.5 + 0.8 passes 1, leaving 0.5.
    EXPECT_EQ(detector.scanRegion(), cv::Rect2f(0.0f, 0.5f, 0.9f, 0.5f));
    // The row decoder holds the values as they were given, so the two regions differ after the
    // same call.
    EXPECT_EQ(detector.rowDecoder().scanRegion, cv::Rect2f(-0.2f, 0.5f, 0.9f, 0.8f));
}

// ---------------------------------------------------------------------------
// Code 128 symbol values

TEST(Code128Detector, CodesToText) {
    struct Case {
        std::vector<int32_t> codes;
        int status;
        std::string text;
    };
    // The check character is the start value plus each code times its position, mod 103. For {104,
    // 33, 34, 106} that is 104 + 33 * 1 = 137, and 137 - 103 = 34. For {105, 12, 34, 82, 106} it
    // is 105 + 12 + 68 = 185, giving 82. Shifts, set changes and FNC codes count in the sum
    // although they print nothing themselves. Status 25 marks a broken sequence, while 1 marks one
    // that yields no text.
    const std::vector<Case> cases = {
        {{104, 33, 34, 106}, 0, "A"},
        {{105, 12, 34, 82, 106}, 0, "1234"},
        {{104, 33, 34, 102, 106}, 0, "AB"},             // check character FNC1 (205 mod 103)
        {{104, 33, 35, 106}, 25, ""},                   // check fails
        {{103, 98, 65, 22, 106}, 0, "a"},               // SHIFT in set A
        {{104, 98, 10, 16, 106}, 0, "*"},               // SHIFT in set B
        {{105, 102, 12, 34, 24, 106}, 0, "\x1d" "1234"},  // FNC1 becomes the group separator
        {{104, 33, 99, 12, 100, 34, 14, 106}, 0, "A12B"},  // B -> C -> B
        {{104, 97, 98, 106}, 1, ""},                    // FNC2 alone: no text
        {{104, 106}, 1, ""},
        {{104, 33, 34, 105}, 25, ""},                   // no stop
        {{33, 34, 34, 106}, 25, ""},                    // no start
        {{104, 33, 104, 77, 106}, 25, ""},              // a start inside
    };
    Code128Probe detector;
    for (const Case& c : cases) {
        // The old content makes the failing cases meaningful: they expect an empty string, so
        // codesToText has to clear its output even when it returns an error.
        std::string text = "old";
        EXPECT_EQ(detector.codesToText(c.codes, text), c.status) << c.codes.size();
        EXPECT_EQ(text, c.text);
    }
}

TEST(Code128Detector, MatchesCharacterProfiles) {
    Code128Probe detector;
    struct Case {
        std::vector<float> edges;
        bool reversed;
        int status;
        int32_t code;
        float score;
    };
    // Widths are scaled so that the character spans 11 modules: {2, 2, 2, 6, 4, 6} totals 22 px,
    // so a module is 2 px. The score is the mean deviation per element in modules; with 2.6 and
    // 5.4 at the ends two elements are off by 0.3, and 0.6 / 6 = 0.1. In the reversed stop the
    // leading 4 px bar is left out, and the other six again total 22. The last case has too few
    // edges for a character.
    const std::vector<Case> cases = {
        {edgesOf(3, {2, 2, 2, 6, 4, 6}), false, 0, 33, 0.0f},             // 'A' = 1 1 1 3 2 3
        {edgesOf(3, {6, 4, 6, 2, 2, 2}), true, 0, 33, 0.0f},              // the same mirrored
        {edgesOf(3, {2.6f, 2, 2, 6, 4, 5.4f}), false, 0, 33, 0.1f},       // two elements off by 0.3
        {edgesOf(0, {2, 2, 2, 2, 2, 2}), false, 1, -1, 0.0f},             // all equal: nothing close
        // the stop read backwards begins with its extra bar: 2 | 1 1 1 3 3 2
        {edgesOf(0, {4, 2, 2, 2, 6, 6, 4}), true, 0, 106, 0.0f},
        {edgesOf(0, {2, 2, 2}), false, 1, -1, std::numeric_limits<float>::max()},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        int32_t code = -1;
        int status = -1;
        const float score = detector.matchSymbol(cases[i].edges, cases[i].reversed, code, status);
        EXPECT_EQ(status, cases[i].status) << i;
        // A code of -1 in the table means that neither code nor score is compared, so the 0.0
        // listed for the all-equal case is not an expectation. The score for too few edges is
        // checked separately below.
        if (cases[i].code >= 0) {
            EXPECT_EQ(code, cases[i].code) << i;
            EXPECT_NEAR(score, cases[i].score, 1e-4f) << i;
        }
        if (cases[i].score == std::numeric_limits<float>::max()) {
            EXPECT_EQ(score, cases[i].score);
        }
    }
    // The corrections (deviations in modules) come off the pixel widths
    // unchanged: bars 0.6 px too wide read exactly with a correction of 0.6.
    detector.code128Decoder().barCorrection = 0.6f;
    detector.code128Decoder().spaceCorrection = -0.6f;
    int32_t code = -1;
    int status = -1;
    // Bars take the first correction and spaces the second, alternating from the first element:
    // 2.6 - 0.6 = 2, 1.4 + 0.6 = 2, 5.4 + 0.6 = 6, 4.6 - 0.6 = 4. The result is 2 2 2 6 4 6, the
    // exact profile of code 33.
    EXPECT_NEAR(detector.matchSymbol(edgesOf(0, {2.6f, 1.4f, 2.6f, 5.4f, 4.6f, 5.4f}), false, code, status), 0.0f,
                1e-4f);
    EXPECT_EQ(code, 33);
}

// ---------------------------------------------------------------------------
// Code 39 characters

TEST(Code39Detector, ClassifiesNarrowAndWideElements) {
    Code39Probe detector;
    struct Case {
        std::vector<float> edges;
        bool reversed;
        int status;
        int32_t code;
    };
    // A character has nine elements, so ten edges are needed, and three of them must be wide. Wide
    // elements become 1 bits with the first element highest: 1 2 1 1 2 1 2 1 1 is 010010100, or
    // 148. In the case with a 6, the wide elements total 6 + 2 + 2 = 10 and one of them takes more
    // than half. The bar test compares with the widest narrow bar: 1.25 / 1.05 is about 1.19 and
    // fails, although 1.25 / 1 passes.
    const std::vector<Case> cases = {
        {edgesOf(0, {1, 2, 1, 1, 2, 1, 2, 1, 1}), false, 0, '*'},   // pattern 148
        {edgesOf(0, {1, 1, 2, 1, 2, 1, 1, 2, 1}), true, 0, '*'},
        {edgesOf(0, {2, 1, 1, 1, 1, 2, 1, 1, 2}), false, 0, 'A'},
        {edgesOf(0, {2.5f, 1, 1, 1, 1, 2.5f, 1, 1, 2.4f}), false, 0, 'A'},
        {edgesOf(0, {1, 1, 1, 1, 1, 1, 1, 1, 1}), false, 1, 0},      // none wide
        {edgesOf(0, {1, 2, 2, 1, 2, 1, 2, 1, 1}), false, 1, 0},      // four wide, then none
        {edgesOf(0, {1, 1, 1, 2, 2, 2, 1, 1, 1}), false, 1, 0},      // three wide, no character
        {edgesOf(0, {1, 6, 1, 1, 2, 1, 2, 1, 1}), false, 1, 0},      // one wide is half of them all
        {edgesOf(0, {1, 2, 1, 1, 2, 1, 2, 1}), false, 1, 0},         // nine edges
        // '0' (wide space 3, wide bars 4 and 6) needs its wide bars 1.2 times the narrow ones
        {edgesOf(0, {1, 1, 1, 2, 1.25f, 1, 1.25f, 1, 1}), false, 0, '0'},
        {edgesOf(0, {1, 1, 1, 2, 1.15f, 1, 1.15f, 1, 1}), false, 1, 0},
        {edgesOf(0, {1, 1, 1, 2, 1.25f, 1, 1.25f, 1, 1.05f}), false, 1, 0},
        {edgesOf(0, {1, 1, 1, 2, 1, 2, 1, 2, 1}), false, 0, '%'},   // no wide bar: no bar test
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        int32_t code = 0;
        int status = -1;
        // The score is 0 for matches and failures alike, so the status is what tells them apart
        // for this symbology.
        EXPECT_EQ(detector.matchSymbol(cases[i].edges, cases[i].reversed, code, status), 0.0f);
        EXPECT_EQ(status, cases[i].status) << i;
        if (cases[i].status == 0) {
            EXPECT_EQ(code, cases[i].code) << i;
        }
    }
}

TEST(Code39Detector, CodesToText) {
    Code39Probe detector;
    std::string text;
    EXPECT_EQ(detector.codesToText({'*', 'A', 'B', '*'}, text), 0);
    EXPECT_EQ(text, "AB");
    // Both asterisks are required, and text still holds "AB" from the call before, so the empty
    // string expected next shows that a failure clears it.
    EXPECT_EQ(detector.codesToText({'A', 'B', '*'}, text), 25);
    EXPECT_EQ(text, "");
    // A complete frame with nothing inside returns 1, as with Code 128, and not the 25 of a
    // missing start or stop.
    EXPECT_EQ(detector.codesToText({'*', '*'}, text), 1);
    EXPECT_EQ(detector.codesToText({'*', 'A', 'B'}, text), 25);
}

// ---------------------------------------------------------------------------
// Reading rendered symbols

// Locates the candidate, makes its first start (or stop) current and reads.
// Among the candidates, the first with both a start and a stop.
template <class Detector>
std::string readFrom(const cv::Mat& img, bool fromStart) {
    Detector detector;
    std::vector<BarcodeCandidate> candidates;
    // Failures come back as text in angle brackets, which none of the payloads contain, so a
    // failed comparison prints the stage at which reading stopped.
    if (locateBarcodeCandidates(detector.rowDecoder(), img, candidates) != 0) return "<none>";
    const auto it = std::find_if(candidates.begin(), candidates.end(),
                                 [](const BarcodeCandidate& c) { return !c.starts.empty() && !c.stops.empty(); });
    if (it == candidates.end()) return "<no start and stop>";
    // A reference, because selecting the start or stop changes the candidate that run receives.
    BarcodeCandidate& c = *it;
    if (fromStart) {
        c.useFirstStart();
    } else {
        c.useFirstStop();
    }
    cv::Mat image = img;
    // The image is brought to the candidate's scale before run, so that pixels and candidate
    // positions agree. Cubic interpolation serves enlarging, and area averaging serves shrinking,
    // where it avoids aliasing of narrow bars.
    if (c.scale != 1.0f) {
        cv::resize(img, image, cv::Size(), c.scale, c.scale, c.scale >= 1 ? cv::INTER_CUBIC : cv::INTER_AREA);
    }
    qzx::BarcodeData result;
    const int status = detector.run(image, c, result, nullptr);
    // Read from the other kind after all: not what was asked for.
    if (detector.secondPass()) return "<second pass>";
    return status == 0 ? result.stringData : "<status " + std::to_string(status) + ">";
}

// Pixels per module and the tilt in degrees for one rendering.
struct Shot {
    double px;
    double angle;
};

TEST(Code128Detector, ReadsSetsShiftsAndChangesFromStartAndStop) {
    const std::vector<std::string> payloads = {
        "ABCdef123456789012xyz",             // B, C, B
        std::string("AB\tCD") + "ab\x01x",   // A with SHIFT or a change to B
        "0123456789012345678901234567",      // C
        "VIN1HGCM82633A004352 LOT-77/Q",
    };
    // Each payload is read from both ends at every shot. The 2 px shots leave the least detail,
    // since the blur of sigma 1 is then half a module wide.
    const std::vector<Shot> shots = {{3, 0}, {3, 12}, {3, -20}, {2.5, 20}, {2, 0}, {2, 10}, {2, -8}};
    for (const std::string& data : payloads) {
        const symbols::Modules m = symbols::encode(BARCODE_CODE128, data);
        ASSERT_GT(m.width, 0);
        for (const Shot& s : shots) {
            Drawing d;
            d.pxPerModule = s.px;
            d.angleDegrees = s.angle;
            d.blurSigma = 1.0;
            const cv::Mat img = drawLinear(m, d);
            EXPECT_EQ(readFrom<Code128Detector>(img, true), data) << data << " " << s.px << "px " << s.angle;
            EXPECT_EQ(readFrom<Code128Detector>(img, false), data) << data << " " << s.px << "px " << s.angle;
        }
    }
}

TEST(Code128Detector, ReadsMirroredSymbolsAndFnc1LikeTheRowReader) {
    // GS1: FNC1 first, then between fields.
    const symbols::Modules m = symbols::encodeWith(BARCODE_GS1_128, "[01]09501101530003[10]AB-12[21]XYZ",
                                                   [](zint_symbol* s) { s->input_mode = GS1_MODE; });
    ASSERT_GT(m.width, 0);
    // Field 01 has a fixed length, so nothing separates it from field 10; field 10 varies in
    // length and needs the separator before 21. The literals are split after \x1d because a hex
    // escape would otherwise absorb the digits that follow.
    const std::string expected = "\x1d" "010950110153000310AB-12\x1d" "21XYZ";
    Drawing d;
    d.pxPerModule = 2.5;
    d.angleDegrees = 5;
    const cv::Mat img = drawLinear(m, d);
    Code128Detector detector;
    RecordingAdapter adapter;
    qzx::BarcodeData result;
    ASSERT_EQ(detector.detect(img, result, adapter, true), 0);
    EXPECT_EQ(result.stringData, expected);

    // The row reader on a thresholded row gives the same text.
    qzx::barcode::BitRow row(static_cast<uint64_t>(m.width + 20));
    // One pixel per module, shifted by 10, leaves 10 light modules on each side of the symbol as
    // its quiet zone.
    for (int x = 0; x < m.width; ++x) {
        if (m.at(x, 0)) row.set(static_cast<uint64_t>(x + 10));
    }
    qzx::barcode::Code128SymbolReader reader;
    const auto read = reader.readRow(0, row);
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read.value()->text());
    EXPECT_EQ(read.value()->text()->text, expected);

    cv::Mat mirrored;
    // Flip code 1 mirrors left to right, so the start pattern ends up on the right. The text must
    // still come out in its original order from either end.
    cv::flip(img, mirrored, 1);
    EXPECT_EQ(readFrom<Code128Detector>(mirrored, true), expected);
    EXPECT_EQ(readFrom<Code128Detector>(mirrored, false), expected);
}

TEST(Code39Detector, ReadsWithAndWithoutCheckCharacter) {
    struct Case {
        std::string data;
        bool check;
        Shot shot;
        std::string expected;
    };
    // Check character of "CODE39-LONG 2024": the sum of the values mod 43.
    const std::vector<Case> cases = {
        {"CODE39-LONG/PAYLOAD $42", false, {2, 0}, "CODE39-LONG/PAYLOAD $42"},
        {"CODE39-LONG/PAYLOAD $42", false, {3, 15}, "CODE39-LONG/PAYLOAD $42"},
        {"VIN 1HGCM82633A004352", true, {2.5, -10}, ""},
        {"ABC-123", true, {3, 20}, ""},
    };
    for (const Case& c : cases) {
        const symbols::Modules m = symbols::encode(BARCODE_CODE39, c.data, -1, c.check ? 1 : 0);
        ASSERT_GT(m.width, 0);
        std::string expected = c.expected;
        // The check character stays in the text that is read, so it is appended to the
        // expectation. For "ABC-123" the values are 10 + 11 + 12 + 36 + 1 + 2 + 3 = 75, and 75 mod
        // 43 = 32, which is 'W'. Payload characters must be in the alphabet, since find would
        // otherwise return npos and spoil the sum.
        if (c.check) {
            int sum = 0;
            for (char ch : c.data) sum += static_cast<int>(qzx::barcode::Code39SymbolReader::kAlphabet.find(ch));
            expected = c.data + qzx::barcode::Code39SymbolReader::kAlphabet[static_cast<size_t>(sum % 43)];
        }
        Drawing d;
        d.pxPerModule = c.shot.px;
        d.angleDegrees = c.shot.angle;
        d.blurSigma = 0.8;
        const cv::Mat img = drawLinear(m, d);
        EXPECT_EQ(readFrom<Code39Detector>(img, true), expected) << c.data;
        EXPECT_EQ(readFrom<Code39Detector>(img, false), expected) << c.data;
        cv::Mat mirrored;
        cv::flip(img, mirrored, 1);
        Code39Detector detector;
        RecordingAdapter adapter;
        qzx::BarcodeData result;
        // The mirrored image goes through detect, so locating, reporting and the choice of end are
        // covered here too, while the upright reads above fix the end themselves.
        EXPECT_EQ(detector.detect(mirrored, result, adapter, true), 0) << c.data;
        EXPECT_EQ(result.stringData, expected);
    }
}

TEST(LinearBarcodeDetector, MultiReaderReadsCode39BeforeCode128) {
    // Both detectors must be installed for this test to mean anything, as the symbol readers are
    // emptied below and nothing else could supply a result.
    ASSERT_NE(qzx::installedFrameReaders().code39, nullptr);
    ASSERT_NE(qzx::installedFrameReaders().code128, nullptr);
    const symbols::Modules m = symbols::encode(BARCODE_CODE128, "SHIPMENT 00042/XK");
    Drawing d;
    d.pxPerModule = 2;
    d.angleDegrees = 14;
    d.blurSigma = 0.7;
    const cv::Mat img = drawLinear(m, d);
    qzx::Readers readers;
    readers.code39 = readers.code128 = true;
    qzx::MultiReaderSettings settings;
    qzx::ReaderSources sources;
    sources.symbolReaders = {};  // only the detectors
    qzx::MultiReader reader(readers, settings, sources);
    RecordingAdapter adapter;
    qzx::BarcodeData result;
    reader.recognizeImage(result, img, adapter, true);
    EXPECT_EQ(result.type(), qzx::BarcodeType::Code128);
    EXPECT_EQ(result.stringData, "SHIPMENT 00042/XK");
    // Code 39 ran first and found nothing, then Code 128.
    EXPECT_EQ(std::count(adapter.events.begin(), adapter.events.end(), "detectionStarted"), 2);
}

}  // namespace
