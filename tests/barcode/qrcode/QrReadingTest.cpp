// QR Code symbols read from camera-like images through the master recognizer
// and the barcode recognizer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/recognizers/BarcodeRecognizer.h"
#include "tests/barcode/BarcodeRunSupport.h"
#include "tests/barcode/qrcode/QrSymbols.h"

namespace qzx {
namespace {

using barcodetest::RecordingDelegate;
using barcodetest::runFrame;

// Reads drawn QR symbols from end to end and compares the outcome with what was encoded. A
// recognizer with the qrcode reader switched on is put into a MasterRecognizer chain, one frame is
// run, and read() then gathers the state, the barcode data and the delegate's events here. The
// images are turned, tilted, mirrored, inverted or made noisy before the run. A result stays in
// its recognizer from frame to frame, so each case starts with a new one; the last test keeps one
// on purpose to check that behaviour.
struct QrRun {
    RecognizerResultState state;
    BarcodeData data;
    RecordingDelegate delegate;
};

BarcodeRecognizerEntity qrRecognizer(bool scanInverse = false) {
    BarcodeRecognizerEntity recognizer;
    recognizer.settings_.availableReaders.qrcode = true;
    recognizer.settings_.multiReaderSettings.shouldScanInverse = scanInverse;
    return recognizer;
}

// The data is read back from the caller's own recognizer, so the chain has to work on that object
// and not on a copy. It can be taken only after runFrame has returned.
void read(BarcodeRecognizerEntity& recognizer, const cv::Mat& image, QrRun& run, bool still = false) {
    MasterRecognizer master;
    master.buildChain({recognizer}, false);
    run.state = runFrame(master, image, run.delegate, still);
    run.data = recognizer.result_.barcodeData_;
}

// Takes the length from the iterators, so control bytes and zeros in the payload do not cut the
// string short.
std::string bytesOf(const BarcodeData& data) { return std::string(data.rawBytes.begin(), data.rawBytes.end()); }

// Finder pattern centres of a symbol drawn by qrsymbols::render, mapped
// through the warp that placed it.
std::vector<cv::Point2f> finderCentres(const symbols::Modules& m, int px, const cv::Mat& transform) {
    const float d = static_cast<float>(m.width);
    std::vector<cv::Point2f> centres;
    for (cv::Point2f module : {cv::Point2f(3.5f, 3.5f), cv::Point2f(d - 3.5f, 3.5f), cv::Point2f(3.5f, d - 3.5f)}) {
        // A centre is 3.5 modules inside the symbol, and the quiet zone adds 4. For 21 modules at
        // 3 pixels, the left centre is (3.5 + 4) * 3 = 22.5 and the right one (17.5 + 4) * 3 =
        // 64.5.
        centres.emplace_back((module.x + 4) * static_cast<float>(px), (module.y + 4) * static_cast<float>(px));
    }
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(centres, mapped, transform);
    return mapped;
}

TEST(QrReading, VersionsLevelsScalesRotationsAndTiltsUnderNoiseAndJpeg) {
    const int versions[] = {1, 2, 7, 10, 25, 40};
    const int pixels[] = {3, 4};
    const double rotations[] = {0, 30, 45};
    const double tilts[] = {0, 20};
    const std::string text = qrsymbols::payload(2000, 11);
    int index = 0;
    for (int version : versions) {
        for (int level = 1; level <= 4; ++level, ++index) {
            // index runs on across the versions, and these settings repeat every six cases: 0 is 3
            // px, unturned and flat; 1 is 4 px at 30 degrees; 3 is 4 px, unturned and tilted by
            // 20.
            const int px = pixels[index % 2];
            const double rotation = rotations[index % 3];
            const double tilt = tilts[(index / 3) % 2];
            symbols::Modules m;
            // Version 1 is offered 22 characters and version 10 1210, while 25 and 40 get all
            // 2000, since substr stops at the end. The checks use the returned text, not the text
            // offered.
            const std::string data =
                qrsymbols::fitPayload(text.substr(0, 12 * version * version + 10), version, level, m);
            ASSERT_FALSE(data.empty());
            cv::Mat transform;
            cv::Mat image = qrsymbols::warp(qrsymbols::render(m, px), rotation, tilt, &transform);
            // Noise goes on before the JPEG step, as in a camera, so the compression has to work
            // on noisy pixels.
            image = qrsymbols::jpeg(qrsymbols::addNoise(image, 10.0, static_cast<unsigned>(index)), 60);

            BarcodeRecognizerEntity recognizer = qrRecognizer();
            QrRun run;
            read(recognizer, image, run);
            SCOPED_TRACE("version " + std::to_string(version) + " level " + std::to_string(level) + ", " +
                         std::to_string(px) + " px, rotated " + std::to_string(int(rotation)) + ", tilted " +
                         std::to_string(int(tilt)));
            EXPECT_EQ(run.state, RecognizerResultState::Valid);
            EXPECT_EQ(run.data.barcodeFormat, 1);
            EXPECT_EQ(bytesOf(run.data), data);
            EXPECT_EQ(run.data.stringData, data);
            // The allowed distance grows with the scale, 1.5 modules: 4.5 pixels at 3 px and 6 at
            // 4 px.
            EXPECT_TRUE(run.delegate.reported(finderCentres(m, px, transform), 1.5f * static_cast<float>(px)));
        }
    }
}

TEST(QrReading, MirroredSymbolsDecode) {
    // Version 9 carries version blocks, which begin at version 7, and version 2 has none, so
    // mirroring is tried both with and without them.
    for (int version : {2, 9}) {
        symbols::Modules m;
        const std::string data = qrsymbols::fitPayload(qrsymbols::payload(300, 5), version, 2, m);
        cv::Mat image;
        cv::flip(qrsymbols::warp(qrsymbols::render(m, 4), 15, 0), image, 1);
        BarcodeRecognizerEntity recognizer = qrRecognizer();
        QrRun run;
        read(recognizer, image, run);
        EXPECT_EQ(run.state, RecognizerResultState::Valid) << "version " << version;
        EXPECT_EQ(bytesOf(run.data), data);
    }
}

TEST(QrReading, WhiteOnBlackNeedsTheInverseSetting) {
    symbols::Modules m;
    const std::string data = qrsymbols::fitPayload("inverted symbol 0123456789", 3, 3, m);
    cv::Mat image;
    // Inverting after the warp turns the background dark too, so the quiet zone stays in contrast
    // with the modules.
    cv::bitwise_not(qrsymbols::warp(qrsymbols::render(m, 4), 10, 0), image);
    for (bool inverse : {false, true}) {
        // A new recognizer for each pass keeps a result from one setting out of the other.
        BarcodeRecognizerEntity recognizer = qrRecognizer(inverse);
        QrRun run;
        read(recognizer, image, run);
        EXPECT_EQ(run.state, inverse ? RecognizerResultState::Valid : RecognizerResultState::Empty);
        EXPECT_EQ(bytesOf(run.data), inverse ? data : "");
    }
}

TEST(QrReading, PayloadModesDecodeToTheirBytes) {
    struct Case {
        const char* what;
        qrsymbols::QrInput input;
        std::string bytes;
    };
    // Kanji goes in as UTF-8 and comes out as the four Shift_JIS bytes, unconverted. In the GS1
    // case the brackets are input notation only; field 10 has a variable length, so byte 1D ends
    // it before 21. That byte is a separate literal because a hex escape would also swallow the
    // digits 21 after it.
    const std::vector<Case> cases = {
        {"numeric", {"31415926535897932384626433", 0, 2, UNICODE_MODE}, "31415926535897932384626433"},
        {"alphanumeric", {"HELLO WORLD $%*+-./:", 0, 2, UNICODE_MODE}, "HELLO WORLD $%*+-./:"},
        {"byte", {"bytes \x01\x7F\xFE\xFF!", 0, 2, DATA_MODE}, "bytes \x01\x7F\xFE\xFF!"},
        {"Kanji kept as Shift_JIS", {"\xE7\x82\xB9\xE8\x8C\x97", 0, 2, UNICODE_MODE}, "\x93\x5F\xE4\xAA"},
        {"ECI UTF-8", {"caf\xC3\xA9", 0, 2, UNICODE_MODE, 26}, "caf\xC3\xA9"},
        {"FNC1 (GS1)",
         {"[01]09501101530003[10]AB12[21]X", 0, 2, GS1_MODE},
         std::string("010950110153000310AB12") + "\x1D" + "21X"},
    };
    for (const Case& c : cases) {
        const symbols::Modules m = qrsymbols::encode(c.input);
        ASSERT_GT(m.width, 0) << c.what;
        BarcodeRecognizerEntity recognizer = qrRecognizer();
        QrRun run;
        read(recognizer, qrsymbols::warp(qrsymbols::render(m, 4), 20, 0), run);
        EXPECT_EQ(run.state, RecognizerResultState::Valid) << c.what;
        EXPECT_EQ(bytesOf(run.data), c.bytes) << c.what;
        // The string must match the raw bytes exactly, even where they are not valid UTF-8.
        EXPECT_EQ(run.data.stringData, c.bytes) << c.what;
    }
}

TEST(QrReading, ValidResultOutlivesEmptyFramesUntilReset) {
    symbols::Modules m;
    const std::string data = qrsymbols::fitPayload("kept until reset", 2, 2, m);
    BarcodeRecognizerEntity recognizer = qrRecognizer();
    MasterRecognizer master;
    master.buildChain({recognizer}, false);
    RecordingDelegate delegate;
    EXPECT_EQ(runFrame(master, qrsymbols::render(m, 4), delegate), RecognizerResultState::Valid);

    const cv::Mat blank(300, 300, CV_8UC1, cv::Scalar(200));
    // Each frame gets its own delegate, so events.back() belongs to that frame and not to an
    // earlier one.
    RecordingDelegate second;
    runFrame(master, blank, second);
    EXPECT_EQ(recognizer.state(), RecognizerResultState::Valid);
    EXPECT_EQ(recognizer.result_.barcodeData_.stringData, data);
    EXPECT_EQ(second.events.back(), "finished:Valid");

    recognizer.reset(true);
    EXPECT_EQ(recognizer.state(), RecognizerResultState::Empty);
    EXPECT_TRUE(recognizer.result_.barcodeData_.empty());
    RecordingDelegate third;
    // The chain is still the one built at the start. An empty frame now gives Empty, so the old
    // result was not held anywhere else in it.
    EXPECT_EQ(runFrame(master, blank, third), RecognizerResultState::Empty);
}

}  // namespace
}  // namespace qzx
