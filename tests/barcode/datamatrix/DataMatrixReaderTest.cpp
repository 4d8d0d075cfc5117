/*
 * Checks Data Matrix reading from single codewords up to whole scenes, and then both
 * two-dimensional readers side by side. Symbols come from zint or, where the encodation must be
 * forced, from libdmtx; they are rendered, optionally turned, blurred, faded or distorted, and
 * read back to be compared with the input. Lower-level tests feed codeword lists to
 * DataMatrixBitStreamDecoder and damaged module grids to DataMatrixDecoder. Encoder results are
 * checked before reading in many tests, so that a refused or unexpected symbol is not mistaken for
 * a reader fault.
 */
#include "barcode/aztec/AztecSymbolReader.h"
#include "barcode/common/SymbologyDecoderSet.h"
#include "barcode/datamatrix/DataMatrixBitStreamDecoder.h"
#include "barcode/datamatrix/DataMatrixDecoder.h"
#include "barcode/datamatrix/DataMatrixDetector.h"
#include "barcode/datamatrix/DataMatrixSymbolReader.h"
#include "barcode/datamatrix/DataMatrixVersion.h"

#include "SymbolImages.h"

#include <dmtx.h>
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

using namespace qzx::barcode;

namespace {

// Digits that fill most of a size's data codewords (two per codeword).
std::string digitsFor(const DataMatrixVersion& version) {
    // Two digits share a codeword, so stopping 2 digits short leaves one codeword for padding.
    // Stepping by 7 modulo 10 runs through all ten digits before repeating (3, 0, 7, 4, 1, ...).
    // The 10 x 10 size has 3 data codewords and gets 3074.
    std::string data;
    for (int i = 0; i < 2 * version.dataCodewords() - 2; ++i) data.push_back(static_cast<char>('0' + (i * 7 + 3) % 10));
    return data;
}

// `size` is zint's number from 1 to 30, or 0 to let zint choose. DATA_MODE makes zint take the
// bytes as they are.
symbols::Modules dataMatrix(const std::string& data, int size = 0) {
    return symbols::encodeWith(BARCODE_DATAMATRIX, data, [&](zint_symbol* s) {
        s->option_2 = size;
        s->input_mode = DATA_MODE;
    });
}

DecodeResult readDataMatrix(const cv::Mat& img, const DecodeOptions* options = nullptr) {
    DataMatrixSymbolReader reader;
    return symbols::decodeImage(reader, img, options);
}

// For Data Matrix the raw bytes are the symbol's codewords, not its text. A failed read gives an
// empty vector.
std::vector<uint8_t> rawBytesOf(const DecodeResult& result) { return result.ok() ? result.value()->rawBytes()->values : std::vector<uint8_t>{}; }

TEST(DataMatrixReaderTest, EverySizeDecodesExactly) {
    // All 30 sizes at 3, 4 and 5 pixels per module upright, and each size once
    // more turned (a quarter, half or three-quarter turn, or 15 degrees).
    const double turns[] = {90, 180, 270, 15};
    for (const DataMatrixVersion* version : DataMatrixVersion::all()) {
        const int number = version->versionNumber();
        const std::string data = digitsFor(*version);
        const symbols::Modules modules = dataMatrix(data, number);
        // zint's size numbers and the version numbers must mean the same symbol. These checks
        // prove it for each size and also catch a refusal, which would give width 0.
        ASSERT_EQ(modules.width, version->symbolSizeColumns()) << number;
        ASSERT_EQ(modules.height, version->symbolSizeRows()) << number;
        for (int px = 3; px <= 5; ++px) {
            const DecodeResult result = readDataMatrix(symbols::render(modules, px, 2));
            ASSERT_TRUE(result.ok()) << "size " << number << " at " << px << " px";
            EXPECT_EQ(result.value()->textString(), data) << number;
            EXPECT_EQ(result.value()->format(), static_cast<uint32_t>(qzx::BarcodeType::DataMatrix));
        }
        // Turn and scale follow from the size number, so the extra read is the same on each run.
        // Size 5 gets turns[1] = 180 degrees at 3 + 5 % 3 = 5 px.
        const double turn = turns[number % 4];
        const int px = 3 + number % 3;
        const DecodeResult result = readDataMatrix(symbols::turned(symbols::render(modules, px, 2), turn));
        ASSERT_TRUE(result.ok()) << "size " << number << " turned " << turn << " at " << px << " px";
        EXPECT_EQ(result.value()->textString(), data);
    }
}

// The sizes range from a single data region (10 x 10) through 2 x 2, 4 x 4 and 6 x 6 regions to
// two rectangles, 8 x 32 and 16 x 48.
TEST(DataMatrixReaderTest, TurnedSymbolsOfSeveralShapesDecode) {
    const struct {
        int size;
        int px;
    } cases[] = {{1, 3}, {10, 4}, {16, 3}, {24, 3}, {26, 3}, {30, 5}};
    for (const auto& c : cases) {
        // Sizes count from 1, the list from 0.
        const DataMatrixVersion& version = *DataMatrixVersion::all()[static_cast<size_t>(c.size - 1)];
        const std::string data = digitsFor(version);
        const cv::Mat upright = symbols::render(dataMatrix(data, c.size), c.px, 2);
        for (double turn : {90.0, 180.0, 270.0, 15.0, -15.0}) {
            const DecodeResult result = readDataMatrix(symbols::turned(upright, turn));
            ASSERT_TRUE(result.ok()) << "size " << c.size << " turned " << turn;
            EXPECT_EQ(result.value()->textString(), data);
        }
    }
}

// Exactly diagonal symbols put two white-border corners on one tip; they
// read (through the turned look at their region), clean and blurred with
// JPEG, and the corners reported lie on the symbol.
TEST(DataMatrixReaderTest, DiagonalSymbolsDecode) {
    const DataMatrixVersion& version = *DataMatrixVersion::all()[9];  // 32 x 32
    const std::string data = digitsFor(version);
    const cv::Mat upright = symbols::render(dataMatrix(data, 10), 4, 2);
    // Upright or turned less, the border search finds four distinct corners.
    for (double turn : {0.0, 20.0, 35.0}) {
        // Binarizes the image by hand, because diagonalSymbolBox() is asked of the detector itself
        // and not through the reader.
        auto grid = makeCounted<LocalBlockBinarizer>(makeCounted<MatLuminanceView>(symbols::turned(upright, turn)))
                        ->blackGrid();
        ASSERT_TRUE(grid.ok());
        EXPECT_FALSE(DataMatrixDetector(grid.value()).diagonalSymbolBox()) << turn;
    }
    // The four diagonal positions put each corner of the symbol at the top once, so the solid
    // borders point a different way each time.
    for (double turn : {45.0, 135.0, 225.0, 315.0}) {
        for (bool degraded : {false, true}) {
            cv::Mat img = symbols::turned(upright, turn);
            if (degraded) {
                // An empty size lets OpenCV derive the kernel from sigma.
                cv::GaussianBlur(img, img, cv::Size(), 1.2);
                std::vector<uint8_t> jpeg;
                cv::imencode(".jpg", img, jpeg, {cv::IMWRITE_JPEG_QUALITY, 50});
                // Decoding as grayscale brings back the single channel the other steps work on.
                img = cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE);
            }
            if (!degraded) {
                auto grid = makeCounted<LocalBlockBinarizer>(makeCounted<MatLuminanceView>(img))->blackGrid();
                ASSERT_TRUE(grid.ok());
                // The symbol (its 128 px side turned spans 181 px about the
                // image's centre) lies inside the box.
                const auto box = DataMatrixDetector(grid.value()).diagonalSymbolBox();
                ASSERT_TRUE(box) << turn;
                // Half the diagonal of the 128 px square, about 90.5 px. At 45 degrees the tips
                // lie that far left, right, above and below the centre.
                const double reach = 64.0 * std::sqrt(2.0);
                EXPECT_LE(box->left, img.cols / 2.0 - reach) << turn;
                EXPECT_LE(box->top, img.rows / 2.0 - reach) << turn;
                EXPECT_GE(box->right, img.cols / 2.0 + reach) << turn;
                EXPECT_GE(box->bottom, img.rows / 2.0 + reach) << turn;
            }
            const DecodeResult result = readDataMatrix(img);
            ASSERT_TRUE(result.ok()) << turn << (degraded ? " blurred" : " clean");
            EXPECT_EQ(result.value()->textString(), data);
            // The symbol's centre is the image's; its corners lie 64 px
            // (half the 128 px side turned) round it, within the module
            // points' half-module inset.
            for (const SymbolPointHandle& p : result.value()->points()) {
                // The reported points are the centres of the corner modules. Half a module is 2 px
                // along each side, or 2.8 px along the diagonal, so about 87.7 px is expected,
                // give or take 4.
                const double r = std::hypot(p->x() - img.cols / 2.0, p->y() - img.rows / 2.0);
                EXPECT_NEAR(r, 64.0 * std::sqrt(2.0) - 2.0 * std::sqrt(2.0), 4.0) << turn;
            }
        }
    }
}

// A symbol made by libdmtx with its encodation forced.
struct DmtxSymbol {
    // Stays empty when libdmtx refuses the data; callers test this.
    cv::Mat image;
    // In symbol order, so the first one shows which encodation was latched.
    std::vector<uint8_t> codewords;
};

// Properties have to be set before encoding, because the encode call draws the image with them.
// The margin of 3 modules serves as the quiet zone.
DmtxSymbol encodeWithDmtx(const std::string& data, int scheme, int moduleSize) {
    DmtxSymbol symbol;
    DmtxEncode* enc = dmtxEncodeCreate();
    dmtxEncodeSetProp(enc, DmtxPropScheme, scheme);
    dmtxEncodeSetProp(enc, DmtxPropModuleSize, moduleSize);
    dmtxEncodeSetProp(enc, DmtxPropMarginSize, 3 * moduleSize);
    // A copy, since libdmtx takes a pointer to non-const bytes.
    std::vector<unsigned char> bytes(data.begin(), data.end());
    if (dmtxEncodeDataMatrix(enc, static_cast<int>(bytes.size()), bytes.data()) == DmtxPass) {
        const int width = dmtxImageGetProp(enc->image, DmtxPropWidth);
        const int height = dmtxImageGetProp(enc->image, DmtxPropHeight);
        const int bytesPerPixel = dmtxImageGetProp(enc->image, DmtxPropBytesPerPixel);
        const int rowBytes = dmtxImageGetProp(enc->image, DmtxPropRowSizeBytes);
        symbol.image.create(height, width, CV_8UC1);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Takes the first byte of each pixel, which is enough for a black and white
                // drawing. Rows are stepped by rowBytes, which may be larger than width *
                // bytesPerPixel.
                symbol.image.at<uint8_t>(y, x) = enc->image->pxl[y * rowBytes + x * bytesPerPixel];
            }
        }
        symbol.codewords.assign(enc->message->code, enc->message->code + enc->message->codeSize);
    }
    // Frees the image and the message along with the encoder, so both must have been copied by
    // now.
    dmtxEncodeDestroy(&enc);
    return symbol;
}

TEST(DataMatrixReaderTest, EveryEncodationRoundTripsThroughLibdmtx) {
    std::string binary;
    // 37 is odd, so the first 256 values are all different and 300 bytes contain every byte value.
    // Base 256 states a length up to 249 in one codeword; 300 needs two (249 + 300 / 250 = 250,
    // then 300 % 250 = 50), while the 40-byte case needs one.
    for (int i = 0; i < 300; ++i) binary.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    const struct {
        const char* name;
        int scheme;
        int latch;  // first codeword; 0 for ASCII
        std::string data;
    } cases[] = {
        {"ASCII", DmtxSchemeAscii, 0, "Hello, World! 0123456789"},
        {"C40", DmtxSchemeC40, 230, "C40 DATA 12345 with lower case, punctuation & more"},
        {"Text", DmtxSchemeText, 239, "text mode data 12345 With Upper Case & {braces}"},
        {"X12", DmtxSchemeX12, 238, "X12*DATA>12345 ABCDEFGHIJKLMNOPQRSTUVWXYZ\r"},
        {"EDIFACT", DmtxSchemeEdifact, 240, "EDIFACT: DATA <1234> [@^] ?!"},
        {"Base 256", DmtxSchemeBase256, 231, binary.substr(0, 40)},
        {"Base 256, two length codewords", DmtxSchemeBase256, 231, binary},
    };
    for (const auto& c : cases) {
        const DmtxSymbol symbol = encodeWithDmtx(c.data, c.scheme, 4);
        ASSERT_FALSE(symbol.image.empty()) << c.name;
        if (c.latch != 0) {
            // Makes sure libdmtx really used the forced scheme; plain ASCII encoding would give
            // the right text as well and hide an untested decoder branch.
            ASSERT_EQ(symbol.codewords.at(0), c.latch) << c.name;
        } else {
            // ASCII has no latch. The H that starts the text is codeword 72 + 1 = 73, and digit
            // pairs end at 229, so a value below 230 rules out the other schemes.
            ASSERT_LT(symbol.codewords.at(0), 230) << c.name;
        }
        const DecodeResult result = readDataMatrix(symbol.image);
        ASSERT_TRUE(result.ok()) << c.name;
        EXPECT_EQ(result.value()->textString(), c.data) << c.name;
    }
}

TEST(DataMatrixReaderTest, ControlCodewordsFromZintDecodeToTheirMeaning) {
    const struct {
        const char* name;
        std::string data;
        std::function<void(zint_symbol*)> setup;
        uint8_t firstCodeword;
        std::string expected;
    } cases[] = {
        // The macro header and trailer are compressed into codeword 236 and
        // come back as their control characters.
        {"macro 05", "[)>\x1E" "05\x1D" "ORDER 4711\x1E\x04", [](zint_symbol*) {}, 236,
         "[)>\x1E" "05\x1D" "ORDER 4711\x1E\x04"},
        {"macro 06", "[)>\x1E" "06\x1D" "1234\x1E\x04", [](zint_symbol*) {}, 237, "[)>\x1E" "06\x1D" "1234\x1E\x04"},
        // ECI and structured append carry parameters that are not text.
        {"ECI", "caf\xC3\xA9", [](zint_symbol* s) { s->eci = 26; }, 241, "caf\xC3\xA9"},
        {"structured append", "PART ONE",
         [](zint_symbol* s) {
             s->structapp.index = 1;
             s->structapp.count = 2;
         },
         233, "PART ONE"},
        // GS1: FNC1 first, and between a variable-length field and the next.
        {"GS1", "[10]AB12[17]140704", [](zint_symbol* s) { s->input_mode = GS1_MODE; }, 232,
         "\x1D" "10AB12\x1D" "17140704"},
    };
    for (const auto& c : cases) {
        // Calls encodeWith directly, because dataMatrix() has no hook for ECI, structured append
        // or GS1 settings.
        const symbols::Modules modules = symbols::encodeWith(BARCODE_DATAMATRIX, c.data, c.setup);
        ASSERT_GT(modules.width, 0) << c.name;
        const DecodeResult result = readDataMatrix(symbols::render(modules, 4, 2));
        ASSERT_TRUE(result.ok()) << c.name;
        // Without this check the macro cases could pass on a symbol that spells the header out as
        // ordinary characters.
        ASSERT_EQ(rawBytesOf(result).at(0), c.firstCodeword) << c.name;
        EXPECT_EQ(result.value()->textString(), c.expected) << c.name;
    }
}

// ASCII codewords are the character plus 1, digit pairs the number plus 130: 135 reads 05. C40,
// Text and X12 pack three values as 1600a + 40b + c + 1: 0x5866 is 22630, and 22629 = 14 * 1600 +
// 5 * 40 + 29. EDIFACT packs 6-bit values: 0x04 0x27 0xC0 starts 000001 000010 011111, which is A,
// B and unlatch, and the remaining bits are dropped.
TEST(DataMatrixBitStreamDecoderTest, CodewordSequences) {
    // Base 256 adds (149 * position) % 255 + 1 to each codeword, positions counted from 1. At
    // position 2 that is 44, so 46 means length 2, and 44 means length 0, which runs to the end of
    // the data. At position 3 it is 193: 41 - 193 + 256 = 104, the letter h. At position 4 it is
    // 87: 192 - 87 = 105, the letter i.
    const struct {
        const char* name;
        std::vector<uint8_t> codewords;
        // Whether decoding should succeed. Sequences that break off inside a parameter or a Base
        // 256 run must fail and not return the part read so far.
        bool ok;
        // Not compared when `ok` is false.
        std::string text;
    } cases[] = {
        {"digit pairs", {135, 229, 130}, true, "059900"},
        {"upper shift then a letter", {235, 66}, true, "\xC1"},
        {"upper shift waits over digits", {235, 130, 66}, true, "00\xC1"},
        {"pad ends the data", {66, 129, 67, 68}, true, "A"},
        {"FNC1", {232, 50, 51}, true, "\x1D" "12"},
        {"reader programming adds nothing", {234, 66}, true, "A"},
        {"ECI, one codeword", {241, 27, 66}, true, "A"},
        {"ECI, two codewords", {241, 130, 10, 66}, true, "A"},
        {"ECI, three codewords", {241, 200, 10, 10, 66}, true, "A"},
        {"ECI without its value", {66, 241}, false, ""},
        {"structured append", {233, 33, 10, 20, 66}, true, "A"},
        {"structured append cut short", {233, 33, 10}, false, ""},
        {"macro 05", {236, 66}, true, "[)>\x1E" "05\x1D" "A\x1E\x04"},
        {"macro 06", {237, 66}, true, "[)>\x1E" "06\x1D" "A\x1E\x04"},
        {"254 last", {66, 254}, true, "A"},
        {"254 before more data", {66, 254, 67}, false, ""},
        {"codeword 0", {0}, false, ""},
        {"codeword 242", {242}, false, ""},
        // 0x58 0x66 packs the values 14, 5, 29.
        {"C40", {230, 0x58, 0x66}, true, "A1P"},
        {"Text", {239, 0x58, 0x66}, true, "a1p"},
        {"ANSI X12", {238, 0x58, 0x66}, true, "A1P"},
        {"C40 last codeword is ASCII", {230, 0x58, 0x66, 67}, true, "A1PB"},
        {"C40 unlatch", {230, 0x58, 0x66, 254, 67}, true, "A1PB"},
        // Values 2, 0, 3: shift 3, grave accent, space.
        {"C40 shift 3", {230, 12, 132}, true, "` "},
        {"Text shift 3", {239, 12, 132}, true, "` "},
        // Values 2, 32, 3: Text has no shift-3 character 32.
        {"Text shift 3 beyond its set", {239, 17, 132}, false, ""},
        // EDIFACT A, B, unlatch; ASCII resumes at the next codeword.
        {"EDIFACT", {240, 0x04, 0x27, 0xC0, 68}, true, "ABC"},
        {"EDIFACT unlatch first", {240, 0x7C, 67, 68}, true, "BC"},
        // Base 256 "hi": length 2 and the bytes, randomised by position.
        {"Base 256", {231, 46, 41, 192}, true, "hi"},
        {"Base 256 to the end", {231, 44, 41, 192}, true, "hi"},
        {"Base 256 cut short", {231, 46, 41}, false, ""},
    };
    for (const auto& c : cases) {
        const auto bytes = makeCounted<ByteArray>(c.codewords);
        const auto result = DataMatrixBitStreamDecoder::decode(bytes);
        // Has to stop the test on a mismatch, since value() is read below whenever success was
        // expected.
        ASSERT_EQ(result.ok(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(result.value()->text->text, c.text) << c.name;
            // The codewords come back unchanged, with latches, pads and parameters that add
            // nothing to the text.
            EXPECT_EQ(result.value()->rawBytes->values, c.codewords) << c.name;
        }
    }
}

TEST(DataMatrixDecoderTest, CorrectsErrorsAndRefusesWhatItCannotCorrect) {
    const DataMatrixVersion& version = *DataMatrixVersion::all()[4];  // 18 x 18: 18 data, 14 error codewords
    const std::string data = digitsFor(version);
    const symbols::Modules modules = dataMatrix(data, 5);
    BitGrid grid = symbols::gridOf(modules);
    const DataMatrixDecoder decoder;

    // Damage inside the data region: flip one module in each of several rows
    // (at most one codeword each).
    for (int y = 2; y <= 12; y += 5) grid.flip(5, y);
    auto corrected = decoder.decode(grid);
    ASSERT_TRUE(corrected.ok());
    EXPECT_EQ(corrected.value()->text->text, data);

    // Far more damage than 7 codewords can absorb.
    for (int y = 1; y < 17; ++y) {
        // Works on the grid already damaged above. Rows and columns 1 to 16 are the data region,
        // so the solid and alternating borders at 0 and 17 stay intact and only the codewords can
        // cause the refusal. Every second column is flipped, about half of the 256 modules.
        for (int x = 1; x < 17; x += 2) grid.flip(x, y);
    }
    EXPECT_FALSE(decoder.decode(grid).ok());

    // Sizes that are no symbol size.
    EXPECT_FALSE(decoder.decode(BitGrid(10, 9)).ok());
    EXPECT_FALSE(decoder.decode(BitGrid(11, 11)).ok());
    // The largest square size is 144 x 144.
    EXPECT_FALSE(decoder.decode(BitGrid(146, 146)).ok());
    // Here the columns are passed first, then the rows: 32 by 8 is size 26, the symbol 8 modules
    // high.
    EXPECT_EQ(DataMatrixVersion::forDimensions(32, 8)->versionNumber(), 26);
    EXPECT_EQ(DataMatrixVersion::forDimensions(18, 8)->versionNumber(), 25);
}

// Records what a reader reports while it searches, so that a test can check both the points and
// how often they were sent.
class CountingSink : public SymbolPointSink {
public:
    void onDetectionStarted() override {}
    void reportPoints(const std::vector<cv::Point2f>& points) override {
        reports.push_back(points);
    }
    // One entry per reportPoints call, in call order, so its size is the number of reports.
    std::vector<std::vector<cv::Point2f>> reports;
};

TEST(DataMatrixReaderTest, ReportsTheCornersToThePointSinkOnce) {
    const symbols::Modules modules = dataMatrix("POINTS");
    const int px = 5, quiet = 3;
    const cv::Mat img = symbols::render(modules, px, quiet);
    auto sink = makeCounted<CountingSink>();
    // The test keeps its own handle to the sink, to look at the reports after the read.
    DecodeOptions options{OptionBits::kDataMatrix, sink};
    const DecodeResult result = readDataMatrix(img, &options);
    ASSERT_TRUE(result.ok());
    // A reader may look at an image more than once, but the sink must hear of the symbol a single
    // time.
    ASSERT_EQ(sink->reports.size(), 1u);
    ASSERT_EQ(sink->reports[0].size(), 4u);
    // Top-left, bottom-left, top-right, bottom-right: near the centres of the
    // corner modules.
    const float lo = (quiet + 0.5f) * px, hi = (quiet + modules.width - 0.5f) * px;
    const cv::Point2f expected[4] = {{lo, lo}, {lo, hi}, {hi, lo}, {hi, hi}};
    for (int i = 0; i < 4; ++i) {
        // A tolerance of one module.
        EXPECT_NEAR(sink->reports[0][i].x, expected[i].x, px) << i;
        EXPECT_NEAR(sink->reports[0][i].y, expected[i].y, px) << i;
    }
    ASSERT_EQ(result.value()->points().size(), 4u);
}

TEST(DataMatrixReaderTest, ImagesWithoutASymbolReadNothing) {
    cv::Mat noise(200, 200, CV_8UC1);
    // The upper bound is exclusive, so 256 gives the full byte range.
    cv::randu(noise, 0, 256);
    cv::Mat blank(200, 200, CV_8UC1, cv::Scalar(255));
    cv::Mat tiny(20, 20, CV_8UC1, cv::Scalar(0));
    // A symbol cut off by the image edge.
    const cv::Mat whole = symbols::render(dataMatrix("CROPPED", 3), 4, 2);
    // The image is (14 + 4) * 4 = 72 px wide and is cut to 48. After the 8 px margin, 40 px
    // remain, 10 of the 14 columns: the solid left border is there, the alternating right one is
    // gone.
    const cv::Mat cut = whole(cv::Rect(0, 0, whole.cols * 2 / 3, whole.rows)).clone();
    for (const cv::Mat& img : {noise, blank, tiny, cut}) EXPECT_FALSE(readDataMatrix(img).ok());
}

// Each image is decoded with both formats requested, so the set must settle on the right reader
// itself; the format check tells which one answered.
TEST(TwoDimensionalReadersTest, DecoderSetRunsBothReaders) {
    SymbolReaderFactories factories;
    factories.dataMatrix = &DataMatrixSymbolReader::create;
    factories.aztec = &AztecSymbolReader::create;
    const cv::Mat dm = symbols::render(dataMatrix("DATA MATRIX"), 4, 2);
    const cv::Mat aztec = symbols::render(symbols::encode(BARCODE_AZTEC, "AZTEC CODE"), 4, 2);
    for (const auto& [img, text, format] :
         {std::tuple{dm, "DATA MATRIX", qzx::BarcodeType::DataMatrix}, std::tuple{aztec, "AZTEC CODE", qzx::BarcodeType::Aztec}}) {
        // A new set for each image, so nothing kept from the first read can help the second.
        SymbologyDecoderSet set(factories);
        auto binarizer = makeCounted<LocalBlockBinarizer>(makeCounted<MatLuminanceView>(img));
        BinaryImage image(binarizer);
        const DecodeResult result = set.decode(image, DecodeOptions{OptionBits::kDataMatrix | OptionBits::kAztec, {}});
        ASSERT_TRUE(result.ok()) << text;
        EXPECT_EQ(result.value()->textString(), text);
        EXPECT_EQ(result.value()->format(), static_cast<uint32_t>(format));
    }
}

// A light, uneven scene with text and lines, the symbol on a white label
// off the middle.
cv::Mat sceneWith(const cv::Mat& label, cv::Point at) {
    cv::Mat scene(400, 640, CV_8UC1);
    for (int y = 0; y < scene.rows; ++y) {
        // Brightness rises from 170 at the top left to 195 at the bottom right: (639 + 399) / 40 =
        // 25.
        for (int x = 0; x < scene.cols; ++x) scene.at<uint8_t>(y, x) = static_cast<uint8_t>(170 + (x + y) / 40);
    }
    const char* words[] = {"INVOICE 2024", "Total 42.10", "Batch 7731", "Lot A-19"};
    for (int i = 0; i < 8; ++i) {
        cv::putText(scene, words[i % 4], cv::Point(20 + (i * 157) % 560, 30 + i * 47), cv::FONT_HERSHEY_SIMPLEX, 0.9,
                    cv::Scalar(40), 2);
    }
    cv::line(scene, {0, 390}, {639, 10}, cv::Scalar(60), 3);
    cv::line(scene, {0, 200}, {639, 220}, cv::Scalar(80), 2);
    // Copied last, so the label covers the text and lines beneath it. copyTo writes into the scene
    // because size and type match; otherwise it would allocate a separate image.
    label.copyTo(scene(cv::Rect(at.x, at.y, label.cols, label.rows)));
    return scene;
}

// The symbol's dark modules at `dark`, light ones at `light`.
cv::Mat faint(const cv::Mat& img, int dark, int light) {
    cv::Mat out;
    // Linear map from 0 to `dark` and from 255 to `light`. With 95 and 135 the scale is 40 / 255,
    // which leaves 40 grey levels of contrast.
    img.convertTo(out, CV_8U, (light - dark) / 255.0, dark);
    return out;
}

TEST(TwoDimensionalReadersTest, SymbolsInAClutteredSceneAndFaintSymbolsDecode) {
    const std::string text = "LABEL 0815";
    const cv::Mat dm = symbols::render(dataMatrix(text), 3, 2);
    const cv::Mat aztec = symbols::render(symbols::encode(BARCODE_AZTEC, text), 3, 2);
    DataMatrixSymbolReader dataMatrixReader;
    AztecSymbolReader aztecReader;
    const struct {
        const char* name;
        // Two cases share each reader, so this also shows that a reader can be used again for a
        // different image.
        SymbolReader& reader;
        cv::Mat image;
    } cases[] = {
        {"Data Matrix in a scene", dataMatrixReader, sceneWith(dm, {470, 250})},
        {"Aztec in a scene", aztecReader, sceneWith(aztec, {60, 280})},
        {"faint Data Matrix", dataMatrixReader, faint(symbols::render(dataMatrix(text), 2, 12), 95, 135)},
        {"faint Aztec", aztecReader, faint(symbols::render(symbols::encode(BARCODE_AZTEC, text), 2, 12), 95, 135)},
    };
    for (const auto& c : cases) {
        const DecodeResult result = symbols::decodeImage(c.reader, c.image);
        ASSERT_TRUE(result.ok()) << c.name;
        EXPECT_EQ(result.value()->textString(), text) << c.name;
    }
}

// `symbol` printed straight onto `scene` at `at` with a third of the ink: a
// module darkens the surface under it by a third (light pixels of `symbol`
// leave it as it is).
cv::Mat printedFaintly(cv::Mat scene, const cv::Mat& symbol, cv::Point at) {
    cv::Mat area = scene(cv::Rect(at.x, at.y, symbol.cols, symbol.rows));
    for (int y = 0; y < symbol.rows; ++y) {
        for (int x = 0; x < symbol.cols; ++x) {
            // 1 for black, 0 for white, and a fraction for the grey edges that turning leaves. A
            // black module on a surface of 180 gives 180 * (1 - 1 / 3) = 120.
            const double ink = (255 - symbol.at<uint8_t>(y, x)) / 255.0;
            area.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(area.at<uint8_t>(y, x) * (1.0 - ink / 3.0));
        }
    }
    return scene;
}

// A symbol turned by 30 to 45 degrees and printed faintly on a surface with
// text and lines round it, sharp and (up to 40 degrees) blurred (sigma 1.2)
// with JPEG at 60: the border search over the whole image finds the text,
// so the symbol is read from its region, which covers less than a quarter
// of its box, in a threshold that keeps its faint modules.
TEST(DataMatrixReaderTest, TurnedFaintSymbolsOnABusySurfaceDecode) {
    const std::string text = "SHIPMENT 4471-AX/09";
    // No quiet margin is drawn, so the surface itself is what borders the symbol.
    const cv::Mat upright = symbols::render(dataMatrix(text), 4, 0);
    // A one-pixel white label in the corner leaves the scene practically without a label.
    const cv::Mat surface = sceneWith(cv::Mat(1, 1, CV_8UC1, cv::Scalar(255)), {0, 0});
    const struct {
        double turn;
        bool degraded;
    } cases[] = {{30, false}, {40, false}, {45, false}, {30, true}, {35, true}, {40, true}};
    for (const auto& [turn, degraded] : cases) {
        // Each case prints on its own clone; without it the symbols of earlier cases would pile up
        // on the surface.
        cv::Mat img = printedFaintly(surface.clone(), symbols::turned(upright, turn), {30, 60});
        if (degraded) {
            cv::GaussianBlur(img, img, cv::Size(), 1.2);
            std::vector<uint8_t> jpeg;
            cv::imencode(".jpg", img, jpeg, {cv::IMWRITE_JPEG_QUALITY, 60});
            img = cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE);
        }
        const DecodeResult result = readDataMatrix(img);
        ASSERT_TRUE(result.ok()) << turn << (degraded ? " blurred" : " sharp");
        EXPECT_EQ(result.value()->textString(), text);
    }
}

// The image as seen with its left side turned away: that side a quarter
// shorter, corners a little off.
cv::Mat keystoned(const cv::Mat& img) {
    const float w = static_cast<float>(img.cols), h = static_cast<float>(img.rows);
    // Top-left, top-right, bottom-right, bottom-left. Both arrays must use this order, since
    // corners are paired by index.
    const cv::Point2f from[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    // The left side runs from 0.125 h to 0.86 h, which is 0.735 h, against 0.99 h on the right:
    // about a quarter shorter.
    const cv::Point2f to[4] = {{0.02f * w, 0.125f * h}, {w, 0.01f * h}, {0.98f * w, h}, {0, 0.86f * h}};
    cv::Mat out;
    cv::warpPerspective(img, out, cv::getPerspectiveTransform(from, to), img.size(), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(255));
    return out;
}

// Covers a square and a long rectangular Data Matrix, and both Aztec kinds: size option 3 is
// compact with 3 layers, 9 is full-size with 5.
TEST(TwoDimensionalReadersTest, SymbolsSeenAtAnAngleDecode) {
    const std::string text = "KEYSTONE 2024-12";
    DataMatrixSymbolReader dataMatrixReader;
    AztecSymbolReader aztecReader;
    const struct {
        const char* name;
        SymbolReader& reader;
        symbols::Modules modules;
    } cases[] = {
        {"Data Matrix 24 x 24", dataMatrixReader, dataMatrix(text, 8)},
        {"Data Matrix 16 x 48", dataMatrixReader, dataMatrix(text, 30)},
        {"compact Aztec", aztecReader, symbols::encodeWith(BARCODE_AZTEC, text, [](zint_symbol* s) { s->option_2 = 3; })},
        {"full-size Aztec", aztecReader, symbols::encodeWith(BARCODE_AZTEC, text, [](zint_symbol* s) { s->option_2 = 9; })},
    };
    for (const auto& c : cases) {
        // An empty matrix would still render as a white margin, so a refusal by zint is caught
        // here and not reported as a failed read.
        ASSERT_GT(c.modules.width, 0) << c.name;
        const DecodeResult result = symbols::decodeImage(c.reader, keystoned(symbols::render(c.modules, 4, 4)));
        ASSERT_TRUE(result.ok()) << c.name;
        EXPECT_EQ(result.value()->textString(), text) << c.name;
    }
}

}  // namespace
