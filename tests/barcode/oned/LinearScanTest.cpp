// The row scan of the linear readers, their measuring primitives and the
// reader groups.
#include "barcode/SymbolDecoderDriver.h"
#include "barcode/oned/Code128SymbolReader.h"
#include "barcode/oned/Code39SymbolReader.h"
#include "barcode/oned/FineRowSampler.h"
#include "barcode/oned/ItfSymbolReader.h"
#include "barcode/oned/StripeEvidence.h"
#include "barcode/oned/UpcEanSymbolReaderSet.h"

#include "LinearSymbols.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <typeinfo>

using namespace qzx::barcode;
using qzx::BarcodeType;

namespace {

// Records the rows it is handed and reads nothing.
class RowSpy : public LinearSymbolReader {
public:
    DecodeResult readRow(int32_t rowNumber, BitRow&) override {
        rows.push_back(rowNumber);
        return kFailure;
    }
    std::vector<int32_t> rows;
};

// Vertical stripes two pixels wide: every row has plenty of edges.
cv::Mat stripes(int width, int height) {
    cv::Mat img(height, width, CV_8UC1);
    for (int x = 0; x < width; ++x) img.col(x).setTo((x / 2) % 2 == 0 ? 30 : 220);
    return img;
}

DecodeResult decodeWith(LinearSymbolReader& reader, const cv::Mat& gray, uint32_t bits) {
    BinaryImage image(CountedHandle<ImageBinarizer>(new LocalBlockBinarizer(makeCounted<MatLuminanceView>(gray))));
    return reader.decode(image, DecodeOptions{bits, {}});
}

// Normal mode reads 15 rows from the middle outwards, a 32nd of the height
// apart (at least 1), each forwards and then mirrored; thorough mode starts
// with every row (a 256th of the height apart, at least 1).
TEST(LinearScan, RowOrder) {
    struct Case {
        int height;
        uint32_t bits;
        std::vector<int32_t> firstRows;
        size_t rowReads;  // reads of the row pass (each row twice)
    };
    const std::vector<Case> cases = {
        {100, 0, {50, 47, 53, 44, 56, 41, 59, 38, 62, 35, 65, 32, 68, 29, 71}, 30},
        {20, 0, {10, 9, 11, 8, 12, 7, 13, 6, 14, 5, 15, 4, 16, 3, 17}, 30},
        {100, OptionBits::kThorough, {50, 49, 51, 48, 52, 47, 53}, 200},
    };
    for (const Case& c : cases) {
        RowSpy spy;
        spy.retain();  // lives on the stack; no handle may delete it
        EXPECT_FALSE(decodeWith(spy, stripes(100, c.height), c.bits).ok());
        ASSERT_GE(spy.rows.size(), c.rowReads) << c.height;
        for (size_t i = 0; i < c.firstRows.size(); ++i) {
            EXPECT_EQ(spy.rows[2 * i], c.firstRows[i]) << c.height << " row " << i;
            EXPECT_EQ(spy.rows[2 * i + 1], c.firstRows[i]) << c.height << " mirrored row " << i;
        }
        std::vector<int32_t> pass(spy.rows.begin(), spy.rows.begin() + static_cast<ptrdiff_t>(c.rowReads));
        std::sort(pass.begin(), pass.end());
        EXPECT_EQ(std::unique(pass.begin(), pass.end()) - pass.begin(), static_cast<ptrdiff_t>(c.rowReads / 2));
        if (c.bits == 0) {
            EXPECT_EQ(spy.rows.size(), c.rowReads);  // nothing beyond the rows
        }
    }
}

TEST(LinearScan, PatternVariance) {
    struct Case {
        std::vector<uint32_t> counters, pattern;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {{2, 2}, {1, 1}, 0},
        {{6, 3, 3}, {2, 1, 1}, 0},
        {{3, 1}, {1, 1}, 128},                          // each run half a unit off
        {{1}, {2}, LinearSymbolReader::kNoMatch},       // fewer pixels than units
        {{8, 1}, {1, 1}, LinearSymbolReader::kNoMatch}, // one run beyond 0.7 of a unit
        {{0, 0}, {0, 0}, LinearSymbolReader::kNoMatch},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinearSymbolReader::patternVariance(c.counters, c.pattern, 179), c.expected)
            << c.counters[0] << "/" << c.pattern[0];
    }
}

TEST(LinearScan, RecordRunLengths) {
    BitRow row(10);  // light light DARK DARK DARK light DARK DARK light light
    for (uint64_t i : {2, 3, 4, 6, 7}) row.set(i);
    uint32_t counters[5];
    EXPECT_TRUE(LinearSymbolReader::recordRunLengths(row, 2, std::span<uint32_t>(counters, 3)));
    EXPECT_EQ(std::vector<uint32_t>(counters, counters + 3), (std::vector<uint32_t>{3, 1, 2}));
    // The last run may end with the row; a run that never begins fails.
    EXPECT_TRUE(LinearSymbolReader::recordRunLengths(row, 2, std::span<uint32_t>(counters, 4)));
    EXPECT_EQ(counters[3], 2u);
    EXPECT_FALSE(LinearSymbolReader::recordRunLengths(row, 2, std::span<uint32_t>(counters, 5)));
    EXPECT_FALSE(LinearSymbolReader::recordRunLengths(row, 10, std::span<uint32_t>(counters, 1)));
}

template <class T>
std::vector<std::string> typeNames(const std::vector<CountedHandle<T>>& readers) {
    std::vector<std::string> names;
    for (const auto& r : readers) names.push_back(typeid(*r).name());
    return names;
}

template <class T>
std::string nameOf() {
    return typeid(T).name();
}

// The option bits choose the members of the group and of its EAN/UPC set.
TEST(LinearScan, GroupMembersFollowTheBits) {
    const std::string upcEan = nameOf<UpcEanSymbolReaderSet>(), c39 = nameOf<Code39SymbolReader>(),
                      c128 = nameOf<Code128SymbolReader>(), itf = nameOf<ItfSymbolReader>();
    const std::vector<std::pair<uint32_t, std::vector<std::string>>> groups = {
        {0x7FE, {upcEan, c39, c128, itf}},
        {0x200, {itf}},
        {0x80 | OptionBits::kThorough, {c128}},
        {0x10, {upcEan}},
        {0x2, {upcEan, c39, c128, itf}},  // no linear bit: all of them
    };
    for (const auto& [bits, expected] : groups) {
        EXPECT_EQ(typeNames(LinearSymbolReaderSet(DecodeOptions{bits, {}}).readers()), expected) << std::hex << bits;
    }

    const std::string ean13 = nameOf<Ean13SymbolReader>(), ean8 = nameOf<Ean8SymbolReader>(),
                      upca = nameOf<UpcASymbolReader>(), upce = nameOf<UpcESymbolReader>();
    const std::vector<std::pair<uint32_t, std::vector<std::string>>> sets = {
        {0x40, {ean13}}, {0x10, {upca}}, {0x50, {ean13}}, {0x28, {ean8, upce}}, {0x80, {ean13, ean8, upce}},
    };
    for (const auto& [bits, expected] : sets) {
        EXPECT_EQ(typeNames(UpcEanSymbolReaderSet(DecodeOptions{bits, {}}).readers()), expected) << std::hex << bits;
    }
}

// Symbols along the columns or turned by 30 degrees are read only in
// thorough mode; their points are where the symbol's ends are in the image.
TEST(LinearScan, OtherDirectionsOnlyWhenThorough) {
    const int quiet = 12;
    const double ppm = 2.0;
    for (const auto& [symbology, data] : std::vector<std::pair<int, std::string>>{
             {BARCODE_EANX, "590123412345"}, {BARCODE_CODE128, "Turned 128"}, {BARCODE_C25INTER, "12345678"}}) {
        const linear::Symbol symbol = linear::encode(symbology, data);
        cv::Mat upright = linear::render(symbol.modules, ppm, quiet, 60);
        cv::copyMakeBorder(upright, upright, 120, 120, 40, 40, cv::BORDER_CONSTANT, cv::Scalar(255));
        const double left = 40 + quiet * ppm;
        const double right = left + symbol.modules.size() * ppm;
        const cv::Point2f centre(upright.cols / 2.0f, upright.rows / 2.0f);

        for (double degrees : {90.0, 30.0, -60.0}) {
            SCOPED_TRACE(symbol.text + " turned by " + std::to_string(degrees));
            // Turned about the centre; `back` maps image points to the
            // upright rendering.
            const cv::Mat turn = cv::getRotationMatrix2D(centre, degrees, 1.0);
            cv::Mat image;
            cv::warpAffine(upright, image, turn, upright.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                           cv::Scalar(255));
            cv::Mat back;
            cv::invertAffineTransform(turn, back);

            EXPECT_FALSE(linear::read(image, OptionBits::kLinear).ok());
            const DecodeResult result = linear::read(image, OptionBits::kLinear | OptionBits::kThorough);
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(result.value()->textString(), symbology == BARCODE_CODE128 ? data : symbol.text);
            ASSERT_EQ(result.value()->points().size(), 2u);
            std::vector<cv::Point2f> points;
            for (const SymbolPointHandle& p : result.value()->points()) points.emplace_back(p->x(), p->y());
            cv::transform(points, points, back);
            const auto [first, second] = std::minmax(points[0].x, points[1].x);
            EXPECT_NEAR(first, left, 8 * ppm);
            EXPECT_NEAR(second, right, 8 * ppm);
            for (const cv::Point2f& p : points) {
                EXPECT_GT(p.y, 120.0f);
                EXPECT_LT(p.y, 180.0f);
            }
        }
    }
}

// Single lines of bars: ITF, UPC-E and EAN-8 count only when neighbouring
// lines agree, EAN-13 and Code 128 (with their stronger checks) without.
TEST(LinearScan, WeakSymbologiesNeedNeighbouringLines) {
    struct Case {
        int symbology;
        const char* data;
        uint32_t bits;
        bool readAsOneLine;
    };
    const std::vector<Case> cases = {
        {BARCODE_C25INTER, "12345678", OptionBits::kItf, false},
        {BARCODE_UPCE, "0123456", OptionBits::kUpcE, false},
        {BARCODE_EANX, "9638507", OptionBits::kEan8, false},
        {BARCODE_EANX, "590123412345", OptionBits::kEan13, true},
        {BARCODE_CODE128, "Hello", OptionBits::kCode128, true},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> modules = linear::encode(c.symbology, c.data).modules;
        for (int lines : {1, 12}) {
            cv::Mat image = linear::render(modules, 2.0, 12, lines);
            cv::copyMakeBorder(image, image, 30, 30, 0, 0, cv::BORDER_CONSTANT, cv::Scalar(255));
            const bool read = linear::read(image, c.bits | OptionBits::kThorough).ok();
            EXPECT_EQ(read, lines > 1 || c.readAsOneLine) << c.data << " on " << lines << " lines";
        }
    }
}

// Receives what the readers report.
class CollectingSink : public SymbolPointSink {
public:
    void onDetectionStarted() override { ++started; }
    void reportPoints(const std::vector<cv::Point2f>& points) override { reports.push_back(points); }
    int started = 0;
    std::vector<std::vector<cv::Point2f>> reports;
};

// Through the decode driver: the sink gets the two points of the read and
// then the driver's closing empty list; EAN/UPC symbols carry no raw bytes,
// so the result's bytes are those of the text.
TEST(LinearScan, DecodeDriverReportsPointsAndText) {
    const cv::Mat image = linear::render(linear::encode(BARCODE_EANX, "590123412345").modules, 2.0);
    CountedHandle<CollectingSink> sink = makeCounted<CollectingSink>();
    qzx::BarcodeData result;
    DecodeOptions options{OptionBits::kEan13, {}};
    decodeMatWithOptions(result, options, image, sink, linear::linearFactories());

    EXPECT_EQ(result.type(), BarcodeType::Ean13);
    EXPECT_EQ(result.stringData, "5901234123457");
    EXPECT_EQ(std::string(result.rawBytes.begin(), result.rawBytes.end()), "5901234123457");
    EXPECT_EQ(sink->started, 1);
    ASSERT_EQ(sink->reports.size(), 2u);
    ASSERT_EQ(sink->reports[0].size(), 2u);
    EXPECT_NEAR(sink->reports[0][0].x, 12 * 2.0 + 3, 2.0);                    // start guard centre
    EXPECT_NEAR(sink->reports[0][1].x, (12 + 95) * 2.0 - 3, 2.0);             // end guard centre
    EXPECT_TRUE(sink->reports[1].empty());
    EXPECT_FALSE(options.sink);
}

}  // namespace

// Patches of stripes are found where bars lie, with the direction across
// them; noise and a plain surface hold none.
TEST(LinearScan, StripeEvidenceFindsBarsAndTheirDirection) {
    cv::Mat frame(240, 320, CV_8UC1, cv::Scalar(200));
    // Stripes 3 pixels wide running across direction 60 degrees (y down),
    // filling a 96-pixel square.
    const double radians = 60.0 * CV_PI / 180.0;
    for (int y = 100; y < 196; ++y) {
        for (int x = 150; x < 246; ++x) {
            const double t = x * std::cos(radians) + y * std::sin(radians);
            frame.at<uint8_t>(y, x) = static_cast<int>(std::floor(t / 3.0)) % 2 == 0 ? 30 : 220;
        }
    }
    const StripeEvidence evidence(MatLuminanceView{frame});
    ASSERT_FALSE(evidence.patches().empty());
    for (const StripeEvidence::Patch& patch : evidence.patches()) {
        EXPECT_NEAR(patch.degrees, 60.0, 10.0);
        EXPECT_GT(patch.centre.x, 140.0f);
        EXPECT_GT(patch.centre.y, 90.0f);
    }
    EXPECT_EQ(evidence.across(60.0, 20.0).size(), evidence.patches().size());
    EXPECT_EQ(evidence.across(-60.0, 20.0).size(), 0u);
    EXPECT_EQ(evidence.across(90.0, 20.0).size(), 0u);
    EXPECT_EQ(evidence.across(30.0, 20.0).size(), 0u);

    cv::Mat noise(240, 320, CV_8UC1);
    cv::RNG(3).fill(noise, cv::RNG::UNIFORM, 0, 256);
    EXPECT_TRUE(StripeEvidence(MatLuminanceView{noise}).patches().empty());
}

// A row of bars whose far half lies in shadow (the light falls to 30 %
// over 60 pixels, the quiet zone beyond stays in shadow): against the row's
// level the shadowed bars run together; sampled again against local levels
// every bar keeps both edges and the quiet zones stay light.
TEST(LinearScan, RowHalfInShadowKeepsEveryBar) {
    cv::Mat row(1, 240, CV_8UC1);
    int bars = 0;
    for (int x = 0; x < 240; ++x) {
        const bool dark = x >= 40 && x < 200 && (x / 4) % 2 == 0;
        const double light = 1.0 - 0.7 * std::clamp((x - 100) / 60.0, 0.0, 1.0);
        row.at<uint8_t>(0, x) = static_cast<uint8_t>((dark ? 40 : 230) * light);
        if (dark && (x % 4) == 0) ++bars;
    }
    FineRowSampler sampler;
    CountedHandle<BitRow> forward, mirrored;
    ASSERT_TRUE(sampler.sample(MatLuminanceView{row}, 0, forward, mirrored));
    EXPECT_TRUE(sampler.unevenlyLit());
    EXPECT_LT(sampler.edgeCount(), static_cast<uint32_t>(2 * bars));
    ASSERT_TRUE(sampler.resampleLocally(forward, mirrored));
    EXPECT_EQ(sampler.edgeCount(), static_cast<uint32_t>(2 * bars));
    EXPECT_FALSE(forward->get(10 * FineRowSampler::kFactor));
    EXPECT_FALSE(forward->get(230 * FineRowSampler::kFactor));

    // An evenly lit row is left to its own level.
    cv::Mat even(1, 240, CV_8UC1);
    for (int x = 0; x < 240; ++x) even.at<uint8_t>(0, x) = (x >= 40 && x < 200 && (x / 4) % 2 == 0) ? 40 : 230;
    ASSERT_TRUE(sampler.sample(MatLuminanceView{even}, 0, forward, mirrored));
    EXPECT_EQ(sampler.edgeCount(), static_cast<uint32_t>(2 * bars));
    EXPECT_FALSE(sampler.unevenlyLit());
    EXPECT_FALSE(sampler.resampleLocally(forward, mirrored));
}

// ITF searches its end guard from the row's far end: handed the mirrored
// row it reads exactly what it reads mirroring a copy itself (text and
// points), leaves both rows as they were, and refuses a mirror of another
// length.
TEST(LinearScan, ItfReadsTheEndGuardOnTheMirroredRow) {
    const linear::Symbol symbol = linear::encode(BARCODE_C25INTER, "0123456789");
    const cv::Mat image = linear::render(symbol.modules, 2.5, 12, 1);
    FineRowSampler sampler;
    CountedHandle<BitRow> forward, mirrored;
    ASSERT_TRUE(sampler.sample(MatLuminanceView{image}, 0, forward, mirrored));
    const std::vector<uint32_t> forwardBits = forward->words(), mirroredBits = mirrored->words();

    ItfSymbolReader reader;
    reader.retain();  // lives on the stack
    const DecodeResult alone = reader.readRow(7, *forward);
    const DecodeResult paired = reader.readRow(7, *forward, *mirrored);
    ASSERT_TRUE(alone.ok() && paired.ok());
    EXPECT_EQ(paired.value()->textString(), "0123456789");
    EXPECT_EQ(alone.value()->textString(), paired.value()->textString());
    ASSERT_EQ(paired.value()->points().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(alone.value()->points()[i]->x(), paired.value()->points()[i]->x());
        EXPECT_EQ(paired.value()->points()[i]->y(), 7.0f);
    }
    // The start guard ends 4 narrow widths (10 px at 4 samples a pixel:
    // 40 samples) after the quiet zone of 12 modules (120 samples).
    EXPECT_NEAR(paired.value()->points()[0]->x(), 160.0f, 4.0f);
    EXPECT_EQ(forward->words(), forwardBits);
    EXPECT_EQ(mirrored->words(), mirroredBits);

    BitRow shorter(forward->size() - 1);
    EXPECT_FALSE(reader.readRow(7, *forward, shorter).ok());
}

// A thorough scan reads the rows between the quick scan's only near
// stripes lying across them: in noise it reads the quick scan's rows (the
// nearest of its own to each) and nothing else.
TEST(LinearScan, ThoroughRowsBetweenTheQuickOnesOnlyNearStripes) {
    struct Case {
        int height;
        std::vector<int32_t> rows;  // sorted
    };
    const std::vector<Case> cases = {
        // A step of 1: the quick rows themselves (3 apart).
        {100, {29, 32, 35, 38, 41, 44, 47, 50, 53, 56, 59, 62, 65, 68, 71}},
        // Quick rows 15 apart, own rows 1 apart.
        {480, {135, 150, 165, 180, 195, 210, 225, 240, 255, 270, 285, 300, 315, 330, 345}},
        // Quick rows 33 apart, own rows 4 apart: 33 k rounded to a multiple of 4.
        {1080, {308, 340, 376, 408, 440, 472, 508, 540, 572, 608, 640, 672, 704, 740, 772}},
    };
    for (const Case& c : cases) {
        cv::Mat noise(c.height, 160, CV_8UC1);
        cv::RNG(c.height).fill(noise, cv::RNG::UNIFORM, 0, 256);
        RowSpy spy;
        spy.retain();
        EXPECT_FALSE(decodeWith(spy, noise, OptionBits::kThorough).ok());
        std::vector<int32_t> rows = spy.rows;
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        EXPECT_EQ(rows, c.rows) << c.height;
    }
}

// Symbols half in shadow, too short to cross any quick row, in a noisy
// frame: their stripes let the thorough scan read them (a quick scan does
// not), shadowed part and all.
TEST(LinearScan, ShortSymbolInShadowBetweenQuickRowsIsRead) {
    for (const auto& [symbology, data] : std::vector<std::pair<int, std::string>>{
             {BARCODE_CODE128, "Shadow 128"}, {BARCODE_C25INTER, "20261214"}, {BARCODE_EANX, "590123412345"}}) {
        const linear::Symbol symbol = linear::encode(symbology, data);
        const cv::Mat bars = linear::render(symbol.modules, 2.0, 12, 10);
        cv::Mat frame(480, 640, CV_32F);
        cv::RNG(7).fill(frame, cv::RNG::NORMAL, 170, 8);
        // Quick rows of a 480-row frame lie 15 apart around row 240: rows
        // 242-251 cross none of them.
        const cv::Rect where(100, 242, bars.cols, bars.rows);
        cv::Mat placed;
        bars.convertTo(placed, CV_32F, 200.0 / 255.0, 20.0);
        placed.copyTo(frame(where));
        // The light falls to 35 % from a third of the way along the symbol.
        for (int y = 0; y < frame.rows; ++y) {
            for (int x = 0; x < frame.cols; ++x) {
                const double t = std::clamp((x - (where.x + where.width / 3.0)) / 40.0, 0.0, 1.0);
                frame.at<float>(y, x) *= static_cast<float>(1.0 - 0.65 * t);
            }
        }
        cv::Mat gray;
        frame.convertTo(gray, CV_8U);
        SCOPED_TRACE(data);
        EXPECT_EQ(linear::textOf(linear::read(gray, OptionBits::kLinear)), "<none>");
        EXPECT_EQ(linear::textOf(linear::read(gray, OptionBits::kLinear | OptionBits::kThorough)),
                  symbology == BARCODE_CODE128 ? data : symbol.text);
    }
}

// Stripes over a whole frame: every block holds them (the first and last
// block columns, 15 pixels wide, as well as the full ones), straight
// across at exactly 0 or 90 degrees, centred in its block.
TEST(LinearScan, StripeEvidenceOfEveryBlockOfAStripedFrame) {
    for (const bool vertical : {true, false}) {
        cv::Mat frame(64, 96, CV_8UC1);
        for (int y = 0; y < frame.rows; ++y) {
            for (int x = 0; x < frame.cols; ++x) frame.at<uint8_t>(y, x) = ((vertical ? x : y) / 4) % 2 ? 30 : 220;
        }
        const std::vector<StripeEvidence::Patch> patches =
            StripeEvidence::findPatches(frame.data, frame.cols, frame.rows, frame.step[0]);
        ASSERT_EQ(patches.size(), 24u) << vertical;
        for (size_t i = 0; i < patches.size(); ++i) {
            EXPECT_EQ(patches[i].degrees, vertical ? 0.0f : 90.0f);
            const float column = static_cast<float>(i % 6), row = static_cast<float>(i / 6);
            EXPECT_EQ(patches[i].centre, cv::Point2f(8.0f + 16.0f * column, 8.0f + 16.0f * row));
        }
    }
}

// Every fine sample is the sharpened profile (4c - l - r, the row's end
// pixels light) interpolated at its place, x - 3/8, x - 1/8, x + 1/8 and
// x + 3/8 for pixel x, against twice the level half-way between the dark
// and light peaks; the mirrored row holds the same bits backwards and the
// edge count is the number of changes after a light sample. Rows of
// several lengths (the last word full or not) from two levels with
// scattered grey pixels: bucket 5 (40-47) and 28 (224-231) are the peaks,
// so the level is 136.
TEST(LinearScan, FineSamplesFollowTheInterpolatedProfile) {
    cv::RNG rng(18);
    for (const int width : {5, 8, 9, 17, 64, 101, 333, 1280}) {
        cv::Mat row(1, width, CV_8UC1);
        for (int x = 0; x < width; ++x) {
            const int kind = rng.uniform(0, 10);
            row.at<uint8_t>(0, x) = static_cast<uint8_t>(
                kind < 4 ? rng.uniform(40, 48) : kind < 8 ? rng.uniform(224, 232) : rng.uniform(0, 256));
        }
        // The histogram takes every other pixel: pixels 0 and 2 give short
        // rows both peaks.
        for (int x = 0; x < 4; ++x) row.at<uint8_t>(0, x) = x == 0 || x == 3 ? 228 : 44;
        FineRowSampler sampler;
        CountedHandle<BitRow> forward, mirrored;
        ASSERT_TRUE(sampler.sample(MatLuminanceView{row}, 0, forward, mirrored)) << width;
        ASSERT_EQ(forward->size(), static_cast<uint64_t>(4 * width));
        ASSERT_EQ(mirrored->size(), forward->size());
        auto sharp = [&](int x) {
            if (x <= 0 || x >= width - 1) return 4.0 * 255;
            const uint8_t* p = row.ptr<uint8_t>(0);
            return 4.0 * p[x] - p[x - 1] - p[x + 1];
        };
        const double level = 2 * 136;
        uint32_t edges = 0;
        bool before = false;
        for (int x = 0; x < width; ++x) {
            for (int j = 0; j < 4; ++j) {
                const double at = x + (j + 0.5) / 4 - 0.5;
                const int left = static_cast<int>(std::floor(at));
                const double f = at - left;
                const double value = (1 - f) * sharp(left) + f * sharp(left + 1);
                const bool dark = x > 0 && x < width - 1 && value < level;
                const uint64_t i = static_cast<uint64_t>(4 * x + j);
                ASSERT_EQ(forward->get(i), dark) << width << " sample " << i;
                ASSERT_EQ(mirrored->get(forward->size() - 1 - i), dark) << width << " sample " << i;
                if (dark != before) ++edges;
                before = dark;
            }
        }
        EXPECT_EQ(sampler.edgeCount(), edges) << width;
        // No bit is set past the row's end.
        for (const CountedHandle<BitRow>& bits : {forward, mirrored}) {
            const uint32_t used = static_cast<uint32_t>(bits->size() % 32);
            if (used != 0) {
                EXPECT_EQ(bits->words().back() >> used, 0u) << width;
            }
        }
    }
}
