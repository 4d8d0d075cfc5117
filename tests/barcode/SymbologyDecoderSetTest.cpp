/*
 * Tests the path from option bits to a filled BarcodeData, with fake readers in place of real
 * ones. buildDecodeOptions turns reader switches into bits, SymbologyDecoderSet turns bits into an
 * ordered list of readers, and decodeMatWithOptions and decodeWithBlurRetry run such readers on an
 * image and fill the result. The fakes share static state: a test sets accepts to choose who
 * succeeds, then reads calls and builtWith to see what was tried. That state outlives a test, so
 * the fixture resets it before and after each one. Further tests cover the result type, the raw
 * bytes and the banded blur.
 */
#include "barcode/BarcodeData.h"
#include "barcode/ReaderSettings.h"
#include "barcode/SymbolDecoderDriver.h"
#include "barcode/common/SymbologyDecoderSet.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <functional>

namespace symbology_decoder_set_test {
using namespace qzx;
using namespace qzx::barcode;
using Kind = SymbologyDecoderSet::Kind;

// Fake readers: each kind answers with a symbol of its own format when its
// `accepts` test passes on the image.
struct Fakes {
    // Kinds in the order their decode was called, failed attempts included.
    static inline std::vector<Kind> calls;
    // Option bits handed to the factories, one entry for each reader built.
    static inline std::vector<uint32_t> builtWith;
    static inline std::function<bool(Kind, BinaryImage&, const DecodeOptions&)> accepts;
    static inline std::vector<uint8_t> rawBytes;  // bytes the symbols carry
    // Readers built and not yet destroyed. resetAll leaves this and created alone, so tests should
    // compare created by difference.
    static inline int alive = 0;
    static inline int created = 0;

    static void resetAll() {
        calls.clear();
        builtWith.clear();
        // Set to refuse everything, not left empty, because calling an empty std::function throws.
        // It also drops a test's lambda, which may hold references to locals that are gone.
        accepts = [](Kind, BinaryImage&, const DecodeOptions&) { return false; };
        rawBytes.clear();
    }
};

class FakeReader : public SymbolReader {
public:
    explicit FakeReader(Kind kind) : kind_(kind) {
        ++Fakes::alive;
        ++Fakes::created;
    }
    ~FakeReader() override { --Fakes::alive; }
    using SymbolReader::decode;
    DecodeResult decode(BinaryImage& image, const DecodeOptions& options) override {
        // Logged before the test of accepts, so that refusals count as calls too.
        Fakes::calls.push_back(kind_);
        if (!Fakes::accepts(kind_, image, options)) return kFailure;
        // Indexed by the kind, so the entries must keep the order of Kind's values: Linear,
        // QrCode, DataMatrix, Aztec. Linear answers as Code 128.
        const uint32_t formats[] = {static_cast<uint32_t>(BarcodeType::Code128),
                                    static_cast<uint32_t>(BarcodeType::QrCode),
                                    static_cast<uint32_t>(BarcodeType::DataMatrix),
                                    static_cast<uint32_t>(BarcodeType::Aztec)};
        SymbolPointList points = {makeCounted<SymbolPoint>(1.0f, 2.0f)};
        // The symbol has no byte segments, and its raw bytes are empty unless a test fills
        // Fakes::rawBytes. The driver test relies on that to see the text used instead.
        return makeCounted<DecodedSymbol>(makeCounted<CountedString>("text"), makeCounted<ByteArray>(Fakes::rawBytes),
                                          points, formats[static_cast<int>(kind_)], ByteSegmentsHandle{});
    }

private:
    Kind kind_;
};

// The kind is a template argument because a factory is a plain function that receives only the
// options; each kind thus gets a function of its own.
template <Kind K>
SymbolReaderHandle makeFake(const DecodeOptions& options) {
    Fakes::builtWith.push_back(options.bits);
    return SymbolReaderHandle(new FakeReader(K));
}

const SymbolReaderFactories kFakes{&makeFake<Kind::Linear>, &makeFake<Kind::QrCode>, &makeFake<Kind::DataMatrix>,
                                   &makeFake<Kind::Aztec>};

// Keeps each report as a separate entry, so tests can tell an empty report from none.
class RecordingSink : public SymbolPointSink {
public:
    void onDetectionStarted() override { ++started; }
    void reportPoints(const std::vector<cv::Point2f>& points) override { reports.push_back(points); }
    int started = 0;
    std::vector<std::vector<cv::Point2f>> reports;
};

class DecoderSetTest : public ::testing::Test {
protected:
    void SetUp() override { Fakes::resetAll(); }
    void TearDown() override { Fakes::resetAll(); }

    // Declared before binary_, whose initializer reads it; members are initialized in order of
    // declaration.
    cv::Mat image_ = cv::Mat(64, 64, CV_8UC1, cv::Scalar(200));
    BinaryImage binary_{CountedHandle<ImageBinarizer>(new LocalBlockBinarizer(makeCounted<MatLuminanceView>(image_)))};
};

TEST_F(DecoderSetTest, ReaderOrderFollowsTheOptionBits) {
    using namespace OptionBits;
    struct Case {
        uint32_t bits;
        std::vector<Kind> order;
    };
    // Linear goes first normally and last with kThorough. The final case sets bit 0 and bits 11 to
    // 30, the ones outside kAll and kThorough, and must plan nothing. 0x406 is QR Code, Data
    // Matrix and Aztec together.
    const Case cases[] = {
        {kCode128 | kThorough, {Kind::Linear}},
        {0x406, {Kind::QrCode, Kind::DataMatrix, Kind::Aztec}},
        {0, {}},
        {kThorough, {}},
        {kAll, {Kind::Linear, Kind::QrCode, Kind::DataMatrix, Kind::Aztec}},
        {kAll | kThorough, {Kind::QrCode, Kind::DataMatrix, Kind::Aztec, Kind::Linear}},
        {kItf | kAztec, {Kind::Linear, Kind::Aztec}},
        {kEan13 | kQrCode | kThorough, {Kind::QrCode, Kind::Linear}},
        {0x1 | 0x800 | 0x7FFFF800u, {}},  // bits naming no reader
    };
    for (const Case& c : cases) {
        SymbologyDecoderSet set(kFakes);
        set.setOptions(DecodeOptions{c.bits, {}});
        EXPECT_EQ(set.plannedKinds(), c.order) << std::hex << c.bits;
        EXPECT_EQ(set.readers().size(), c.order.size());
        // Every reader is built from the full options.
        for (uint32_t built : Fakes::builtWith) EXPECT_EQ(built, c.bits);
        // Cleared for each case, or the check above would meet the bits of earlier cases.
        Fakes::builtWith.clear();

        Fakes::calls.clear();
        // accepts still refuses everything here, so no success cuts the list short and calls shows
        // the full order.
        const DecodeResult r = set.decodeWithReaders(binary_);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.status(), 0);
        EXPECT_EQ(Fakes::calls, c.order);  // every reader tried, in order
    }
}

TEST_F(DecoderSetTest, FirstSuccessWinsAndReadersAreFreshPerDecode) {
    // Two kinds accept, so the format of the result tells which was asked first: Code 128
    // normally, QR Code with kThorough.
    Fakes::accepts = [](Kind k, BinaryImage&, const DecodeOptions&) { return k == Kind::Linear || k == Kind::QrCode; };
    SymbologyDecoderSet set(kFakes);
    DecodeResult normal = set.decode(binary_, DecodeOptions{OptionBits::kAll, {}});
    ASSERT_TRUE(normal.ok());
    EXPECT_EQ(normal.value()->format(), static_cast<uint32_t>(BarcodeType::Code128));
    const int createdBefore = Fakes::created;

    DecodeResult thorough = set.decode(binary_, DecodeOptions{OptionBits::kAll | OptionBits::kThorough, {}});
    ASSERT_TRUE(thorough.ok());
    EXPECT_EQ(thorough.value()->format(), static_cast<uint32_t>(BarcodeType::QrCode));
    EXPECT_EQ(Fakes::created - createdBefore, 4);  // a fresh list...
    // Four and not eight: the readers of the first decode are gone once the second has built its
    // own.
    EXPECT_EQ(Fakes::alive, 4);                     // ...and the previous one released

    // decode with the image only uses the default options (every symbology).
    Fakes::builtWith.clear();
    ASSERT_TRUE(set.decode(binary_).ok());
    EXPECT_EQ(set.plannedKinds(), (std::vector<Kind>{Kind::Linear, Kind::QrCode, Kind::DataMatrix, Kind::Aztec}));
    EXPECT_EQ(Fakes::builtWith.front(), OptionBits::kAll);
    EXPECT_FALSE(defaultDecodeOptions().sink);
    EXPECT_FALSE(defaultDecodeOptions().thorough());

    // Readers that are not available are left out, not replaced.
    SymbologyDecoderSet partial(SymbolReaderFactories{nullptr, &makeFake<Kind::QrCode>, nullptr, nullptr});
    // The plan comes from the bits alone and keeps four kinds; the list of readers holds just the
    // one whose factory is not null.
    partial.setOptions(DecodeOptions{OptionBits::kAll, {}});
    EXPECT_EQ(partial.readers().size(), 1u);
    EXPECT_EQ(partial.plannedKinds().size(), 4u);
}

TEST_F(DecoderSetTest, PointSinkReportsAtMostTwentyPoints) {
    for (size_t n : {0u, 4u, 20u, 21u, 40u}) {
        RecordingSink sink;
        for (size_t i = 0; i < n; ++i) sink.addPoint(SymbolPoint(static_cast<float>(i), 0.5f));
        sink.flush();
        ASSERT_EQ(sink.reports.size(), 1u);
        // Beyond twenty the points are dropped as a whole, not cut to the first twenty: 21 points
        // still make one report, an empty one. With no points there is a report as well.
        EXPECT_EQ(sink.reports[0].size(), n <= 20 ? n : 0u) << n;
        EXPECT_TRUE(sink.points().empty());
    }
}

TEST(ReaderSettingsTest, OptionBitsAndLinearSwitches) {
    // Eleven switches give only the ten bits 0x7FE, because PDF417 has none, as pdfOnly below
    // shows. The top bit comes from the thorough argument.
    Readers all{true, true, true, true, true, true, true, true, true, true, true};
    std::optional<DecodeOptions> slot;
    buildDecodeOptions(slot, all, true);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->bits, 0x800007FEu);
    EXPECT_FALSE(slot->sink);

    struct Case {
        Readers readers;
        uint32_t bits;
        bool linear;
    };
    Readers pdfOnly;
    pdfOnly.pdf417 = true;
    Readers twoD;
    twoD.aztec = twoD.dataMatrix = twoD.pdf417 = twoD.qrcode = true;
    Readers upce;
    upce.upce = true;
    Readers mixed;
    mixed.code39 = mixed.qrcode = true;
    // twoD gives 0x406 with or without PDF417, and PDF417 does not count as linear either. 0x102
    // is Code 39 and QR Code together.
    for (const Case& c : {Case{pdfOnly, 0, false}, Case{twoD, 0x406, false}, Case{upce, 0x8, true},
                          Case{mixed, 0x102, true}, Case{Readers{}, 0, false}}) {
        slot.reset();
        buildDecodeOptions(slot, c.readers, false);
        EXPECT_EQ(slot->bits, c.bits);
        EXPECT_EQ(hasAnyLinearReader(c.readers), c.linear);
    }

    // Refilling a slot drops the previous sink reference.
    auto sink = CountedHandle<SymbolPointSink>(new RecordingSink());
    slot->sink = sink;
    // One reference is held by the local handle and one by the slot.
    EXPECT_EQ(sink->count(), 2u);
    buildDecodeOptions(slot, upce, false);
    EXPECT_EQ(sink->count(), 1u);
    EXPECT_FALSE(slot->sink);

    // Pins the defaults, so that changing one has to be a deliberate step here too.
    const MultiReaderSettings defaults;
    EXPECT_FALSE(defaults.shouldScanInverse);
    EXPECT_TRUE(defaults.slowerThoroughScan);
    EXPECT_FALSE(defaults.nullQuietZoneAllowed);
    EXPECT_TRUE(defaults.uncertainDecoding);
    EXPECT_TRUE(defaults.autoScaleDetection);
    EXPECT_FALSE(defaults.readAsExtendedData);
}

TEST(BarcodeDataTest, CopyMoveAndNames) {
    BarcodeData a;
    EXPECT_TRUE(a.empty());
    a.dataIsUncertain = true;
    a.barcodeFormat = static_cast<uint8_t>(BarcodeType::Pdf417);
    a.stringData = "text";
    a.rawBytes = {1, 2, 3};
    a.location = {{1, 2}, {3, 4}};

    BarcodeData b;
    b = a;
    EXPECT_EQ(b.stringData, "text");
    EXPECT_EQ(b.location.size(), 2u);
    // Self-assignment through a reference; the bytes must survive it.
    BarcodeData& self = b;
    b = self;
    EXPECT_EQ(b.rawBytes, (std::vector<uint8_t>{1, 2, 3}));

    BarcodeData c;
    c = std::move(a);
    EXPECT_EQ(c.stringData, "text");
    EXPECT_EQ(c.type(), BarcodeType::Pdf417);
    // Moving empties the text, bytes and location of the source but only copies the two plain
    // fields. A moved-from object therefore still names its symbology.
    EXPECT_TRUE(a.dataIsUncertain);  // flag and symbology stay with the source
    EXPECT_EQ(a.barcodeFormat, 11);
    EXPECT_TRUE(a.stringData.empty());
    EXPECT_TRUE(a.rawBytes.empty());
    EXPECT_TRUE(a.location.empty());

    struct Name {
        uint32_t value;
        const char* name;
    };
    // 11 is the last named value; 12 and 255 must give the fixed text and not read past the names.
    for (const Name& n : {Name{0, "None"}, Name{1, "QR Code"}, Name{2, "Data Matrix"}, Name{3, "UPCE"},
                          Name{4, "UPCA"}, Name{5, "EAN 8"}, Name{6, "EAN 13"}, Name{7, "Code 128"},
                          Name{8, "Code 39"}, Name{9, "ITF"}, Name{10, "Aztec"}, Name{11, "PDF417"},
                          Name{12, "Invalid QZX(BarcodeType) enum value!"},
                          Name{255, "Invalid QZX(BarcodeType) enum value!"}}) {
        EXPECT_STREQ(barcodeTypeName(n.value), n.name);
    }
}

TEST_F(DecoderSetTest, DriverFillsTheResultAndHandlesTheCollector) {
    auto sink = CountedHandle<SymbolPointSink>(new RecordingSink());
    // Borrowed from sink, which has to stay alive as long as this pointer is used.
    auto* recording = static_cast<RecordingSink*>(sink.get());
    uint32_t sinkCountDuringDecode = 0;
    bool sawLocalBlockBinarizer = false;
    Fakes::accepts = [&](Kind, BinaryImage& image, const DecodeOptions& options) {
        // Measured inside the reader, since the driver puts the collector into the options only
        // for the length of the call.
        sinkCountDuringDecode = options.sink ? options.sink->count() : 0;
        sawLocalBlockBinarizer = dynamic_cast<LocalBlockBinarizer*>(image.binarizer().get()) != nullptr &&
                                 image.width() == 64 && image.height() == 64;
        return true;
    };

    BarcodeData result;
    result.location = {{9, 9}};  // stale content is cleared
    DecodeOptions options{OptionBits::kQrCode, {}};
    decodeMatWithOptions(result, options, image_, sink, kFakes);
    EXPECT_EQ(result.barcodeFormat, 1);
    EXPECT_EQ(result.stringData, "text");
    EXPECT_EQ(result.rawBytes, (std::vector<uint8_t>{'t', 'e', 'x', 't'}));  // no bytes: the text's
    // The fake symbol carries a point, yet location ends empty: the driver clears the old points
    // and does not copy the symbol's.
    EXPECT_TRUE(result.location.empty());
    EXPECT_TRUE(sawLocalBlockBinarizer);
    EXPECT_GE(sinkCountDuringDecode, 2u);  // the options held the collector
    // The options must let go of the collector on return, or the caller's options would keep it
    // alive.
    EXPECT_FALSE(options.sink);
    EXPECT_EQ(sink->count(), 1u);
    EXPECT_EQ(recording->started, 1);
    ASSERT_EQ(recording->reports.size(), 1u);
    EXPECT_TRUE(recording->reports[0].empty());

    Fakes::rawBytes = {0xC3, 0xA9};
    decodeMatWithOptions(result, options, image_, sink, kFakes);
    // Bytes carried by the symbol take precedence over its text.
    EXPECT_EQ(result.rawBytes, (std::vector<uint8_t>{0xC3, 0xA9}));

    Fakes::accepts = [](Kind, BinaryImage&, const DecodeOptions&) { return false; };
    decodeMatWithOptions(result, options, image_, sink, kFakes);
    // A failed decode must wipe the previous success, as callers reuse the same result object.
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(result.rawBytes.empty());
    // One report for each of the three calls, whether or not a symbol was found.
    EXPECT_EQ(recording->reports.size(), 3u);

    // Images the decoders cannot take read nothing.
    Fakes::accepts = [](Kind, BinaryImage&, const DecodeOptions&) { return true; };
    // An empty image, three channels and 16-bit pixels. The readers accept everything now, so an
    // empty result comes from the image being refused.
    for (const cv::Mat& bad : {cv::Mat(), cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(0)), cv::Mat(10, 10, CV_16UC1)}) {
        decodeMatWithOptions(result, options, bad, sink, kFakes);
        EXPECT_TRUE(result.empty());
    }
    decodeMatWithOptions(result, options, image_, {}, kFakes);  // no collector
    EXPECT_FALSE(result.empty());
}

TEST(RawBytesTest, FromTextAndFromSegments) {
    BarcodeData d;
    // Longer than the text on purpose: the old bytes must be replaced, not just overwritten at the
    // front.
    d.rawBytes = {9, 9, 9, 9, 9, 9};
    assignRawBytesFromText(d, "AB");
    EXPECT_EQ(d.rawBytes, (std::vector<uint8_t>{'A', 'B'}));

    ByteSegments segments;
    // The first byte of a segment is left out of the result: {0x01, 'A', 'B'} adds "AB" and {0x02,
    // 'C'} adds "C". Missing and empty segments add nothing, and have no first byte to skip.
    segments.segments.push_back(makeCounted<ByteArray>(std::vector<uint8_t>{0x01, 'A', 'B'}));
    segments.segments.push_back(ByteArrayHandle{});                            // missing
    segments.segments.push_back(makeCounted<ByteArray>(std::vector<uint8_t>{}));  // empty
    segments.segments.push_back(makeCounted<ByteArray>(std::vector<uint8_t>{0x02, 'C'}));
    assignRawBytesFromSegments(d, segments);
    EXPECT_EQ(d.rawBytes, (std::vector<uint8_t>{'A', 'B', 'C'}));
}

// The banded blur gives cv::GaussianBlur's pixels exactly, for images shorter
// than one band, ending on a band's edge, one row past it and several bands.
TEST(BlurInPlaceTest, SameAsOneWholeBlur) {
    // Sizes are width by height, and bands run over rows: 128 ends on an edge, 129 is one row past
    // it. A 7 x 7 kernel reads three rows above and below, so a band needs original pixels from
    // rows already overwritten; a mistake there shows up at the seams.
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(200, 5), cv::Size(33, 128), cv::Size(41, 129),
                                cv::Size(257, 300), cv::Size(7, 1000)}) {
        cv::Mat image(size, CV_8UC1);
        cv::randu(image, 0, 256);
        cv::Mat expected;
        cv::GaussianBlur(image, expected, cv::Size(7, 7), 0);
        gaussianBlur7InPlace(image);
        // NORM_INF is the largest difference of any pixel, so one value that is off by 1 fails.
        EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0) << size;
    }
}

// A step edge: light left half, dark right half. One 7 x 7 blur carries light
// 3 pixels into the dark half, a second one 6 pixels.
TEST_F(DecoderSetTest, BlurRetryOnlyForStillImagesWithQrCode) {
    // Columns 0 to 31 are light, so the columns tested below lie 3, 5 and 9 pixels past the last
    // light one: within one blur, within two, and beyond both.
    cv::Mat edge(64, 64, CV_8UC1, cv::Scalar(0));
    edge(cv::Rect(0, 0, 32, 64)).setTo(255);
    const auto lightAt = [](int x) {
        // x is captured by value, as the parameter is gone by the time a reader calls the lambda.
        // It reads the luminance and not the thresholded bits, so faint light counts as well.
        return [x](Kind, BinaryImage& image, const DecodeOptions&) {
            std::vector<uint8_t> row;
            return image.binarizer()->view()->row(32, row).ok() && row[static_cast<size_t>(x)] > 0;
        };
    };
    struct Case {
        const char* what;
        bool still;
        uint32_t bits;
        int needsLightAt;
        bool found;
        size_t decodes;
    };
    // The last column counts passes: one on the image as given and at most two more after
    // blurring. A camera frame, or options without the QR Code bit, gets just the first.
    const Case cases[] = {
        {"sharp enough", true, OptionBits::kQrCode, 31, true, 1},
        {"one blur", true, OptionBits::kQrCode, 34, true, 2},
        {"two blurs", true, OptionBits::kQrCode | OptionBits::kAztec, 36, true, 3},
        {"beyond two blurs", true, OptionBits::kQrCode, 40, false, 3},
        {"camera frame", false, OptionBits::kQrCode, 34, false, 1},
        {"no QR Code bit", true, OptionBits::kDataMatrix, 34, false, 1},
    };
    for (const Case& c : cases) {
        Fakes::resetAll();
        const auto light = lightAt(c.needsLightAt);
        // Captures c and light by reference, which is sound because accepts is replaced at the
        // start of the next case and in TearDown.
        Fakes::accepts = [&](Kind k, BinaryImage& image, const DecodeOptions& o) {
            return k == (c.bits & OptionBits::kQrCode ? Kind::QrCode : Kind::DataMatrix) && light(k, image, o);
        };
        BarcodeData result;
        DecodeOptions options{c.bits, {}};
        // The cases share edge, so the call must leave it sharp. Had the one-blur case changed it,
        // the next case would succeed after two passes instead of three.
        decodeWithBlurRetry(result, options, edge, {}, c.still, kFakes);
        EXPECT_EQ(!result.empty(), c.found) << c.what;
        size_t decodes = 0;
        // Counts one kind only, as a pass may ask several readers. The two-blur case logs QR Code,
        // Aztec, QR Code, Aztec, QR Code: five calls but three passes.
        for (Kind k : Fakes::calls) decodes += k == (c.bits & OptionBits::kQrCode ? Kind::QrCode : Kind::DataMatrix);
        EXPECT_EQ(decodes, c.decodes) << c.what;
    }
}

}  // namespace symbology_decoder_set_test
