// The multi-reader's fixed reading order, its inverse-image retry and the
// location collector, with scripted readers standing in for the symbologies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/MultiReader.h"
#include "core/imaging/MatCameraFrame.h"
#include "recognition/BarcodeCallbackAdapter.h"
#include "tests/barcode/BarcodeRunSupport.h"

namespace qzx {
namespace multi_reader_test {

using barcode::BinaryImage;
using barcode::CountedHandle;
using barcode::DecodeOptions;
using barcode::DecodeResult;
using barcode::SymbolReader;
using barcode::SymbolReaderHandle;

// What the scripted readers saw, in order, and what they are told to find.
struct Script {
    // Frame readers log their name, a still mark if set and the top-left pixel; group readers log
    // their name and the option bits in hex.
    std::vector<std::string> log;
    std::string finds;  // name of the reader that reads a symbol; empty: none
    int resets = 0;
    MultiReaderSettings settingsSeen;
};
// Global because the readers are made inside MultiReader, where a test has no other way to reach
// them. It must be set up before the reader runs, and reset between cases.
Script script;

class ScriptedFrameReader : public FrameSymbolReader {
public:
    explicit ScriptedFrameReader(std::string name) : name_(std::move(name)) {}
    int detect(const cv::Mat& gray, BarcodeData& result, BarcodeCallbackAdapter&, bool still) override {
        // The top-left pixel is enough to tell the images apart, since the test frame is uniform:
        // 200 as given, 55 once inverted.
        script.log.push_back(name_ + (still ? ":still" : "") + ":" + std::to_string(gray.at<uint8_t>(0, 0)));
        if (script.finds != name_) {
            // Text is left behind on purpose along with a result other than kFound. The run in
            // which nothing is found expects an empty string, so the multi-reader has to discard
            // it.
            result.stringData = "partial read that must not leak";
            return 7;
        }
        result.stringData = name_ + " text";
        return kFound;
    }
    void reset() override { ++script.resets; }

private:
    std::string name_;
};

// Each name yields a separate factory function with the same signature, so the name needs no extra
// argument. The settings are recorded at construction, and the last reader built overwrites those
// of earlier ones.
template <const char* Name>
std::unique_ptr<FrameSymbolReader> makeScripted(const MultiReaderSettings& settings) {
    script.settingsSeen = settings;
    return std::make_unique<ScriptedFrameReader>(Name);
}
// A template argument cannot be a string literal, so the names are arrays with static storage.
constexpr char kPdf417[] = "pdf417";
constexpr char kCode39[] = "code39";
constexpr char kCode128[] = "code128";

// A decoder-group reader that logs the option bits it was built with and
// finds a symbol of the first symbology it is asked for when scripted to.
class ScriptedGroupReader : public SymbolReader {
public:
    explicit ScriptedGroupReader(std::string name) : name_(std::move(name)) {}
    using SymbolReader::decode;
    DecodeResult decode(BinaryImage&, const DecodeOptions& options) override {
        char bits[16];
        std::snprintf(bits, sizeof bits, "%08x", options.bits);
        // Logged before the outcome is decided, so failed attempts show up in the order as well.
        script.log.push_back(name_ + ":" + bits);
        if (script.finds != name_) return barcode::kFailure;
        // Takes the lowest option bit from 1 upwards as the format: 0x800003f8 gives 3 and
        // 0x80000406 gives 1. The search ends at 11 if no lower bit is set, so it cannot run on
        // into the high bits.
        uint32_t format = 1;
        while (format < 11 && !(options.bits & (1u << format))) ++format;
        auto text = barcode::makeCounted<barcode::CountedString>(name_ + " text");
        return barcode::makeCounted<barcode::DecodedSymbol>(
            text, barcode::ByteArrayHandle(), barcode::SymbolPointList{}, format, barcode::ByteSegmentsHandle());
    }

private:
    std::string name_;
};

ReaderSources scriptedSources() {
    ReaderSources sources;
    sources.frameReaders.pdf417 = &makeScripted<kPdf417>;
    sources.frameReaders.code39 = &makeScripted<kCode39>;
    sources.frameReaders.code128 = &makeScripted<kCode128>;
    // The options are ignored when the reader is made; the scripted reader logs the ones it
    // receives with each decode.
    sources.symbolReaders.linear = [](const DecodeOptions&) {
        return SymbolReaderHandle(new ScriptedGroupReader("linear"));
    };
    sources.symbolReaders.qrCode = [](const DecodeOptions&) {
        return SymbolReaderHandle(new ScriptedGroupReader("qr"));
    };
    sources.symbolReaders.dataMatrix = [](const DecodeOptions&) {
        return SymbolReaderHandle(new ScriptedGroupReader("dm"));
    };
    return sources;
}

Readers allReaders() {
    Readers r;
    r.aztec = r.code128 = r.code39 = r.dataMatrix = r.ean13 = r.ean8 = r.itf = r.pdf417 = r.qrcode = r.upca = r.upce =
        true;
    return r;
}

// Holds the delegate next to the data so that it outlives the adapter, which readFrame creates for
// a single call.
struct Read {
    BarcodeData data;
    barcodetest::RecordingDelegate delegate;
};

// The still flag travels in the frame options, and it decides both the still mark in the log and
// the blurred retries.
void readFrame(MultiReader& reader, const cv::Mat& image, Read& read, bool still = false) {
    mv::MatFrameOptions options;
    options.isStillImage = still;
    mv::MatCameraFrame frame(image, options, nullptr, nullptr);
    BarcodeCallbackAdapter adapter(read.delegate);
    reader.recognize(read.data, frame, adapter);
}

class MultiReaderTest : public ::testing::Test {
protected:
    // Runs before each test. Tests that loop over several cases have to reset the script
    // themselves.
    void SetUp() override { script = Script{}; }
    const cv::Mat blank_ = cv::Mat(60, 60, CV_8UC1, cv::Scalar(200));
};

TEST_F(MultiReaderTest, ReadsInTheFixedOrderUntilTheFirstSymbol) {
    struct Case {
        std::string finds;
        std::vector<std::string> log;
        uint8_t format;
        std::string text;
    };
    // Each log ends with the reader that found the symbol. The two-dimensional readers share one
    // set of bits, 1, 2 and 10, and the linear group has 3 to 9. Bit 31 is set in both here but
    // missing in the next test, where slowerThoroughScan is off. The reported format is the bit
    // number, so linear gives 3, its lowest bit.
    const std::vector<Case> cases = {
        {"", {"pdf417:200", "qr:80000406", "dm:80000406", "code39:200", "code128:200", "linear:800003f8"}, 0, ""},
        {"pdf417", {"pdf417:200"}, 11, "pdf417 text"},
        {"qr", {"pdf417:200", "qr:80000406"}, 1, "qr text"},
        {"code39", {"pdf417:200", "qr:80000406", "dm:80000406", "code39:200"}, 8, "code39 text"},
        {"code128", {"pdf417:200", "qr:80000406", "dm:80000406", "code39:200", "code128:200"}, 7, "code128 text"},
        {"linear",
         {"pdf417:200", "qr:80000406", "dm:80000406", "code39:200", "code128:200", "linear:800003f8"},
         3,
         "linear text"},
    };
    for (const Case& c : cases) {
        script = Script{};
        script.finds = c.finds;
        MultiReader reader(allReaders(), MultiReaderSettings{}, scriptedSources());
        Read read;
        readFrame(reader, blank_, read);
        EXPECT_EQ(script.log, c.log) << "finder: " << c.finds;
        EXPECT_EQ(read.data.barcodeFormat, c.format) << "finder: " << c.finds;
        EXPECT_EQ(read.data.stringData, c.text) << "finder: " << c.finds;
    }
}

TEST_F(MultiReaderTest, BuildsOnlyTheReadersSwitchedOn) {
    Readers readers;
    readers.code39 = true;
    readers.qrcode = true;
    MultiReaderSettings settings;
    // With this off the option bits are just the symbologies: bit 1, or 0x2, for QR Code and bit
    // 8, or 0x100, for Code 39.
    settings.slowerThoroughScan = false;
    MultiReader reader(readers, settings, scriptedSources());
    EXPECT_FALSE(reader.engine().pdf417);
    EXPECT_TRUE(reader.engine().code39);
    EXPECT_FALSE(reader.engine().code128);
    ASSERT_TRUE(reader.engine().twoDimensionalOptions);
    EXPECT_EQ(reader.engine().twoDimensionalOptions->bits, 0x2u);
    ASSERT_TRUE(reader.engine().linearOptions);
    EXPECT_EQ(reader.engine().linearOptions->bits, 0x100u);

    // The Code 39 detector runs before the linear group, which reads Code 39
    // only when the detector found nothing.
    Read read;
    readFrame(reader, blank_, read);
    EXPECT_EQ(script.log, (std::vector<std::string>{"qr:00000002", "code39:200", "linear:00000100"}));

    MultiReader none(Readers{}, MultiReaderSettings{}, scriptedSources());
    EXPECT_FALSE(none.engine().twoDimensionalOptions);
    EXPECT_FALSE(none.engine().linearOptions);
    script.log.clear();
    // The script would let a QR reader succeed, so one that was built by mistake would show in the
    // data as well as in the log.
    script.finds = "qr";
    Read nothing;
    readFrame(none, blank_, nothing);
    EXPECT_TRUE(script.log.empty());
    EXPECT_TRUE(nothing.data.empty());
}

TEST_F(MultiReaderTest, FrameReadersTakeTheirSettingsAndPdf417State) {
    Readers readers;
    readers.pdf417 = true;
    MultiReaderSettings settings;
    settings.nullQuietZoneAllowed = true;
    settings.uncertainDecoding = false;
    MultiReader reader(readers, settings, scriptedSources());
    // The settings seen are those passed to the factory, so they are already in place before any
    // frame is read.
    EXPECT_TRUE(script.settingsSeen.nullQuietZoneAllowed);
    EXPECT_FALSE(script.settingsSeen.uncertainDecoding);
    reader.reset();
    reader.reset();
    // Only the PDF417 reader is switched on, so two calls reach it exactly twice.
    EXPECT_EQ(script.resets, 2);

    // A reader that is not available in this build is left out.
    ReaderSources without = scriptedSources();
    // A null factory must be skipped even though the reader is switched on.
    without.frameReaders.pdf417 = nullptr;
    MultiReader missing(readers, settings, without);
    EXPECT_FALSE(missing.engine().pdf417);
}

TEST_F(MultiReaderTest, ReadsTheInvertedImageOnlyWhenAskedAndNothingWasFound) {
    Readers readers;
    readers.pdf417 = true;
    readers.qrcode = true;
    // Covers all four pairs of inverse setting and outcome. When QR Code is found the log has two
    // entries whichever way the setting stands, so a find on the normal image prevents the inverse
    // pass.
    for (bool inverse : {false, true}) {
        for (const std::string& finds : {std::string(), std::string("qr")}) {
            script = Script{};
            script.finds = finds;
            MultiReaderSettings settings;
            settings.shouldScanInverse = inverse;
            MultiReader reader(readers, settings, scriptedSources());
            Read read;
            readFrame(reader, blank_, read, /*still=*/true);
            std::vector<std::string> expected{"pdf417:still:200", "qr:80000002"};
            if (finds.empty()) {
                // A still image gets two blurred retries of the QR Code group.
                expected = {"pdf417:still:200", "qr:80000002", "qr:80000002", "qr:80000002"};
                if (inverse) {
                    // The inverse pass repeats the whole sequence, retries included, on pixels of
                    // 255 - 200 = 55, which makes eight entries in all.
                    for (const char* e : {"pdf417:still:55", "qr:80000002", "qr:80000002", "qr:80000002"}) {
                        expected.push_back(e);
                    }
                }
            }
            EXPECT_EQ(script.log, expected) << "inverse " << inverse << " finds '" << finds << "'";
            EXPECT_EQ(read.data.barcodeFormat, finds.empty() ? 0 : 1);
        }
    }
}

TEST_F(MultiReaderTest, LocationCollectorRoundsHalvesToEvenAndDropsFloods) {
    barcodetest::RecordingDelegate delegate;
    BarcodeCallbackAdapter adapter(delegate);
    CountedHandle<barcode::SymbolPointSink> collector(new BarcodeLocationCollector(adapter, cv::Size(640, 480)));
    collector->onDetectionStarted();
    // Halves go to the even neighbour: 0.5 becomes 0, 1.5 and 2.5 both become 2, and -0.5 becomes
    // 0. Rounding halves away from zero would give 1, 2, 3 and -1. The last point shows ordinary
    // rounding, to 3 and 8.
    for (cv::Point2f p : {cv::Point2f(0.5f, 1.5f), cv::Point2f(2.5f, -0.5f), cv::Point2f(3.49f, 7.51f)}) {
        collector->addPoint(barcode::SymbolPoint(p.x, p.y));
    }
    collector->flush();
    ASSERT_EQ(delegate.pointSets.size(), 1u);
    EXPECT_EQ(delegate.pointSets[0].detectionStatus, 1);
    EXPECT_EQ(delegate.pointSets[0].points, (std::vector<cv::Point>{{0, 2}, {2, 0}, {3, 8}}));
    // Flushing empties the collector, so the next batch starts from nothing.
    EXPECT_TRUE(collector->points().empty());

    // A batch of 21 points is dropped as a whole, not cut short. The delegate still gets a point
    // set, empty and with status 0, so it learns that the batch ended.
    for (int k = 0; k < 21; ++k) collector->addPoint(barcode::SymbolPoint(float(k), float(k)));
    collector->flush();
    ASSERT_EQ(delegate.pointSets.size(), 2u);
    EXPECT_EQ(delegate.pointSets[1].detectionStatus, 0);
    EXPECT_TRUE(delegate.pointSets[1].points.empty());
    // The start notice is passed on at once and therefore comes before both point sets.
    EXPECT_EQ(delegate.events.front(), "detectionStarted");
}

}  // namespace multi_reader_test
}  // namespace qzx
