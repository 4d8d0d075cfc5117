// The public barcode-family recognizers: settings, copies, the symbology
// names, and their results over real symbols rendered with libzint and read
// by a real master recognizer.

#include "CommonFramework/API/Recognizers/QZVBarcodeRecognizer.h"

#include <gtest/gtest.h>
#include <zint.h>

#include "CommonFramework/API/Images/QZVCameraFrameFactory.h"
#include "CommonFramework/API/Utils/QZVException.h"
#include "CommonFramework/API/Recognizers/QZVPdf417Recognizer.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerCollection.h"
#include "CommonFramework/API/Recognizers/QZVSimNumberRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVVinRecognizer.h"
#include "platform/buffers/Image.h"
#include "recognition/MasterRecognizer.h"

namespace {

// A white image of the symbol libzint makes of `data`, 4 pixels per module
// and a quiet zone of 4 modules.
cv::Mat renderSymbol(int symbology, const std::string& data) {
    zint_symbol* s = ZBarcode_Create();
    s->symbology = symbology;
    // libzint returns 0 or a warning below 5 when it has made a symbol, and errors from 5 upwards.
    // A warning is therefore accepted.
    const bool ok =
        ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) < 5;
    const int module = 4, quiet = 4;
    // A symbol with a single row is a linear barcode. That row is repeated for 30 modules of
    // height, giving (30 + 8) * 4 = 152 pixels with the quiet zones.
    const bool linear = s->rows == 1;
    const int rows = linear ? 30 : s->rows;
    // The quiet zone is added on both sides before scaling, so a symbol 25 modules wide gives (25
    // + 8) * 4 = 132 pixels.
    cv::Mat image((rows + 2 * quiet) * module, (s->width + 2 * quiet) * module, CV_8UC1, cv::Scalar(255));
    for (int y = 0; ok && y < rows; ++y) {
        for (int x = 0; x < s->width; ++x) {
            // Modules are packed eight to a byte with the lowest bit first: x = 10 is bit 2 of
            // byte 1. A set bit is a dark module.
            if ((s->encoded_data[linear ? 0 : y][x >> 3] >> (x & 7)) & 1) {
                image(cv::Rect((x + quiet) * module, (y + quiet) * module, module, module)).setTo(0);
            }
        }
    }
    // The symbol can be freed here because the matrix has its own pixels. A failed encoding gives
    // an empty matrix, which callers have to check before scanning.
    ZBarcode_Delete(s);
    return ok ? image : cv::Mat();
}

// Runs the recognizers over still images, as a runner would.
class Scanner {
public:
    // The chain is built once, and later scans reuse it. A recognizer handed in here refuses
    // changes to its settings once it has been scanned with, until the Scanner is gone, so switch
    // on what is needed beforehand.
    explicit Scanner(const QZVRecognizerList& recognizers) {
        QZVRecognizerCollection collection(recognizers);
        master_.buildChain(collection.recognizerVector(), collection.allowMultipleResults());
    }
    qzx::RecognizerResultState scan(const cv::Mat& image) {
        auto frame = factory_.allocFrame(plat::Image::create(image), {0, 0, 1, 1}, 0, nullptr);
        master_.context().reset();
        // The context only borrows the frame, which this function owns. The pointer is set after
        // reset() and cleared again before the return, because the frame is destroyed when scan()
        // ends and the context would keep a dangling pointer.
        master_.context().cameraFrame_ = frame.get();
        const qzx::RecognizerResultState state = master_.recognize(qzx::canProcessFramePredicate);
        master_.context().cameraFrame_ = nullptr;
        return state;
    }

private:
    QZVCameraFrameFactory factory_;
    qzx::MasterRecognizer master_;
};

using Getter = bool (QZVBarcodeRecognizer::*)() const;
using Setter = void (QZVBarcodeRecognizer::*)(bool);
// Ties the getter and the setter of one setting to its default, so that a test can go through the
// settings in a loop. The name only appears in failure messages.
struct BarcodeProperty {
    const char* name;
    Getter get;
    Setter set;
    bool byDefault;
};
// A new setting needs a row here to be covered by the defaults and copy test. Every symbology is
// off by default; slowerThoroughScan, scanUncertain and autoScaleDetection are the settings that
// start switched on.
const BarcodeProperty kBarcodeProperties[] = {
    {"scanAztecCode", &QZVBarcodeRecognizer::scanAztecCode, &QZVBarcodeRecognizer::setScanAztecCode, false},
    {"scanCode128", &QZVBarcodeRecognizer::scanCode128, &QZVBarcodeRecognizer::setScanCode128, false},
    {"scanCode39", &QZVBarcodeRecognizer::scanCode39, &QZVBarcodeRecognizer::setScanCode39, false},
    {"scanDataMatrix", &QZVBarcodeRecognizer::scanDataMatrix, &QZVBarcodeRecognizer::setScanDataMatrix, false},
    {"scanEan13", &QZVBarcodeRecognizer::scanEan13, &QZVBarcodeRecognizer::setScanEan13, false},
    {"scanEan8", &QZVBarcodeRecognizer::scanEan8, &QZVBarcodeRecognizer::setScanEan8, false},
    {"scanItf", &QZVBarcodeRecognizer::scanItf, &QZVBarcodeRecognizer::setScanItf, false},
    {"scanPdf417", &QZVBarcodeRecognizer::scanPdf417, &QZVBarcodeRecognizer::setScanPdf417, false},
    {"scanQrCode", &QZVBarcodeRecognizer::scanQrCode, &QZVBarcodeRecognizer::setScanQrCode, false},
    {"scanUpca", &QZVBarcodeRecognizer::scanUpca, &QZVBarcodeRecognizer::setScanUpca, false},
    {"scanUpce", &QZVBarcodeRecognizer::scanUpce, &QZVBarcodeRecognizer::setScanUpce, false},
    {"scanInverse", &QZVBarcodeRecognizer::scanInverse, &QZVBarcodeRecognizer::setScanInverse, false},
    {"slowerThoroughScan", &QZVBarcodeRecognizer::slowerThoroughScan, &QZVBarcodeRecognizer::setSlowerThoroughScan,
     true},
    {"nullQuietZoneAllowed", &QZVBarcodeRecognizer::nullQuietZoneAllowed,
     &QZVBarcodeRecognizer::setNullQuietZoneAllowed, false},
    {"scanUncertain", &QZVBarcodeRecognizer::scanUncertain, &QZVBarcodeRecognizer::setScanUncertain, true},
    {"autoScaleDetection", &QZVBarcodeRecognizer::autoScaleDetection, &QZVBarcodeRecognizer::setAutoScaleDetection,
     true},
    {"readCode39AsExtendedData", &QZVBarcodeRecognizer::readCode39AsExtendedData,
     &QZVBarcodeRecognizer::setReadCode39AsExtendedData, false},
};

TEST(QZVBarcodeRecognizer, DefaultsAndCopiesOfEverySetting) {
    // Each property alone, so that a setter writing the wrong field shows.
    for (const BarcodeProperty& p : kBarcodeProperties) {
        // Each round starts from a fresh recognizer, so exactly one setting differs from its
        // default when the copy is made.
        auto recognizer = QZVBarcodeRecognizer::create();
        for (const BarcodeProperty& q : kBarcodeProperties) EXPECT_EQ((*recognizer.*q.get)(), q.byDefault) << q.name;
        (*recognizer.*p.set)(!p.byDefault);
        // copy() returns a base pointer, and the cast also proves that the copy has the right
        // type. The assertion has to come before the copy is dereferenced in the loop.
        auto copy = std::dynamic_pointer_cast<QZVBarcodeRecognizer>(recognizer->copy());
        ASSERT_NE(copy, nullptr);
        for (const BarcodeProperty& q : kBarcodeProperties) {
            // Rows are told apart by address. This works because both loops go through the same
            // array by reference; loops by value would compare the addresses of local copies. With
            // 17 rows, each round makes 17 checks on the original and 17 on the copy.
            const bool expected = &q == &p ? !q.byDefault : q.byDefault;
            EXPECT_EQ((*recognizer.*q.get)(), expected) << "after setting " << p.name << ": " << q.name;
            EXPECT_EQ((*copy.*q.get)(), expected) << "copy after setting " << p.name << ": " << q.name;
        }
    }
    auto recognizer = QZVBarcodeRecognizer::create();
    EXPECT_EQ(recognizer->getOptimalHudOrientation(), 30);
    EXPECT_FALSE(recognizer->requiresBgraFrame());
    EXPECT_TRUE(recognizer->recognizerImpl()->descriptor.canProcessFrame);
    EXPECT_FALSE(recognizer->recognizerImpl()->descriptor.canProcessString);
}

TEST(QZVPdf417Recognizer, DefaultsAndCopies) {
    auto recognizer = QZVPdf417Recognizer::create();
    EXPECT_FALSE(recognizer->scanInverse());
    EXPECT_FALSE(recognizer->nullQuietZoneAllowed());
    EXPECT_TRUE(recognizer->scanUncertain());
    // Two settings are moved off their defaults and the third stays, so a copy that mixed up
    // scanInverse and nullQuietZoneAllowed would show.
    recognizer->setScanInverse(true);
    recognizer->setScanUncertain(false);
    auto copy = std::dynamic_pointer_cast<QZVPdf417Recognizer>(recognizer->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->scanInverse());
    EXPECT_FALSE(copy->nullQuietZoneAllowed());
    EXPECT_FALSE(copy->scanUncertain());
}

TEST(QZVBarcode, TypesAndNames) {
    // The position in the array is the type number, so the order matters: index 7 is Code 128 and
    // index 11 is PDF417.
    const char* const names[] = {"None",    "QR Code",  "Data Matrix", "UPCE", "UPCA",  "EAN 8",
                                 "EAN 13",  "Code 128", "Code 39",     "ITF",  "Aztec", "PDF417"};
    for (int type = 0; type <= 11; ++type) {
        EXPECT_EQ(QZVBarcode::getBarcodeTypeNameFor(type), names[type]);
        EXPECT_EQ(QZVBarcodeRecognizerResult::toTypeName(type), names[type]);
        EXPECT_EQ(QZVBarcode::getBarcodeTypeFor(uint8_t(type)), type);
    }
    // The last value has its low 32 bits all zero. If the number were cut to 32 bits on the way,
    // it would pass for type 0 and give "None" instead of the error text.
    for (int64_t invalid : {-1L, 12L, 255L, int64_t(1) << 40}) {
        EXPECT_EQ(QZVBarcode::getBarcodeTypeNameFor(invalid), "Invalid QZX(BarcodeType) enum value!") << invalid;
    }
    // An unknown native byte turns into the valid type None, whereas the name lookup above answers
    // an unknown number with an error text.
    for (int native : {12, 200, 255}) EXPECT_EQ(QZVBarcode::getBarcodeTypeFor(uint8_t(native)), QZVBarcodeTypeNone);
}

TEST(QZVBarcodeRecognizer, ReadsSwitchedOnSymbologiesIntoItsLiveResult) {
    const cv::Mat qr = renderSymbol(BARCODE_QRCODE, "https://example.com/ticket?id=42");
    const cv::Mat other = renderSymbol(BARCODE_QRCODE, "second code");
    ASSERT_FALSE(qr.empty());
    ASSERT_FALSE(other.empty());

    auto recognizer = QZVBarcodeRecognizer::create();
    // The result is fetched once, before any scan. The same object shows what each later scan has
    // read, so it need not be fetched again.
    auto result = recognizer->result();
    EXPECT_EQ(result->resultState(), QZVRecognizerResultStateEmpty);
    EXPECT_TRUE(result->rawData().empty());
    EXPECT_EQ(result->barcodeType(), QZVBarcodeTypeNone);

    {
        // Nothing switched on: nothing read.
        Scanner scanner({recognizer});
        EXPECT_EQ(scanner.scan(qr), qzx::RecognizerResultState::Empty);
    }
    // This is allowed because the Scanner of the block above has been destroyed. Inside that
    // block, after its scan, the setter would throw as setScanCode128 does below.
    recognizer->setScanQrCode(true);
    Scanner scanner({recognizer});
    ASSERT_EQ(scanner.scan(qr), qzx::RecognizerResultState::Valid);
    EXPECT_EQ(result->resultState(), QZVRecognizerResultStateValid);
    EXPECT_EQ(result->barcodeType(), QZVBarcodeTypeQR);
    EXPECT_EQ(result->stringData(), "https://example.com/ticket?id=42");
    EXPECT_FALSE(result->uncertain());
    EXPECT_EQ(result->description(), "Barcode: https://example.com/ticket?id=42; Uncertain: false");
    // The text is plain ASCII, so the raw data must be the same bytes as the string.
    const std::string bytes = "https://example.com/ticket?id=42";
    EXPECT_EQ(result->rawData(), std::vector<uint8_t>(bytes.begin(), bytes.end()));

    // While the runner uses it, the settings stay as they are.
    EXPECT_THROW(recognizer->setScanCode128(true), QZVException);
    // The refused setter must throw before it writes anything, so the old value is still there.
    EXPECT_FALSE(recognizer->scanCode128());

    // A snapshot keeps the QR Code after the recognizer reads another symbol.
    auto snapshot = std::dynamic_pointer_cast<QZVBarcodeRecognizerResult>(result->copy());
    ASSERT_NE(snapshot, nullptr);
    // The same Scanner reads a second image without being rebuilt. The live result moves on to the
    // new text, while the snapshot keeps the type, text, bytes and state of the first read.
    ASSERT_EQ(scanner.scan(other), qzx::RecognizerResultState::Valid);
    EXPECT_EQ(result->stringData(), "second code");
    EXPECT_EQ(snapshot->barcodeType(), QZVBarcodeTypeQR);
    EXPECT_EQ(snapshot->stringData(), "https://example.com/ticket?id=42");
    EXPECT_EQ(snapshot->rawData(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_FALSE(snapshot->uncertain());
    EXPECT_EQ(snapshot->resultState(), QZVRecognizerResultStateValid);
}

TEST(QZVBarcodeRecognizerResult, TextOfTheNativeRead) {
    // The wrapper reads through a pointer to this object, so native must outlive result. Changes
    // made to native in the loop show in the next description without a new wrapper.
    qzx::Recognizers::BarcodeRecognizer_v2::Result native;
    QZVBarcodeRecognizerResult result(&native);
    struct Case {
        std::string bytes;
        bool uncertain;
        const char* description;
    };
    // The literals are split after some escapes because a hex escape takes in every hex digit that
    // follows, and "d" and "a" are hex digits. Bytes 8A and 9D are control codes in Latin-2 but
    // letters in Windows-1250. Byte 81 has no character in Windows-1250 either, so the last case
    // ends in the error text.
    const Case cases[] = {
        {"ABC", false, "Barcode: ABC; Uncertain: false"},
        {"ABC", true, "Barcode: ABC; Uncertain: true"},
        {"\xA3\xF3" "d\xBC", false, "Barcode: Łódź; Uncertain: false"},   // Latin-2
        {"\x8A\x9D" "a", false, "Barcode: Šťa; Uncertain: false"},       // Windows-1250
        {"\x81\x9C", false, "Barcode: Error in encoding!; Uncertain: false"},
    };
    for (const Case& c : cases) {
        native.barcodeData_.stringData = c.bytes;
        native.barcodeData_.dataIsUncertain = c.uncertain;
        EXPECT_EQ(result.description(), c.description);
    }
    // The type numbers end at 11, so 12 is the first byte past them. It must read as None and not
    // as a number outside the enum.
    native.barcodeData_.barcodeFormat = 12;  // not a symbology
    EXPECT_EQ(result.barcodeType(), QZVBarcodeTypeNone);
}

TEST(QZVSimNumberRecognizer, ResultAndCopies) {
    auto recognizer = QZVSimNumberRecognizer::create();
    EXPECT_EQ(recognizer->result()->simNumber(), "");
    // The native result is filled in by hand, so this test covers only what the wrapper reads and
    // copies and needs no image.
    recognizer->recognizer().result_.simNumber_ = "8938599123456789012";
    recognizer->recognizer().result_.state_ = qzx::RecognizerResultState::Valid;
    EXPECT_EQ(recognizer->result()->simNumber(), "8938599123456789012");
    EXPECT_EQ(recognizer->result()->description(), "8938599123456789012");
    auto snapshot = std::dynamic_pointer_cast<QZVSimNumberRecognizerResult>(recognizer->result()->copy());
    // Clearing the native number after the snapshot was taken shows that the snapshot holds its
    // own text.
    recognizer->recognizer().result_.simNumber_.clear();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->simNumber(), "8938599123456789012");
    EXPECT_EQ(snapshot->resultState(), QZVRecognizerResultStateValid);

    // A copy is a new recognizer: no result, not in use.
    auto copy = std::dynamic_pointer_cast<QZVSimNumberRecognizer>(recognizer->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), recognizer.get());
    // The original's native state is still Valid here, since only its number was cleared. An Empty
    // state in the copy therefore shows that the result was not carried over.
    EXPECT_EQ(copy->result()->resultState(), QZVRecognizerResultStateEmpty);
    EXPECT_FALSE(copy->recognizer().isInUse());
}

TEST(QZVVinRecognizer, ResultReadsTheWholeVinField) {
    auto recognizer = QZVVinRecognizer::create();
    // A reference to the recognizer's own result, so the writes below and the later reset act on
    // what the public result reads.
    auto& native = recognizer->recognizer().result_;
    EXPECT_EQ(recognizer->result()->vin(), "");
    // Every field gets a text of its own. If vin() read another index than 3, the failure would
    // name the field it took.
    for (size_t i = 0; i < native.vinData_.size(); ++i) native.vinData_[i] = "field " + std::to_string(i);
    native.vinData_[3] = "WVWZZZ1JZXW000001";
    native.state_ = qzx::RecognizerResultState::Valid;
    EXPECT_EQ(recognizer->result()->vin(), "WVWZZZ1JZXW000001");
    EXPECT_EQ(recognizer->result()->description(), "WVWZZZ1JZXW000001");

    auto snapshot = std::dynamic_pointer_cast<QZVVinRecognizerResult>(recognizer->result()->copy());
    native = {};
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->vin(), "WVWZZZ1JZXW000001");
    // Field 10 was never exposed through vin(), so finding it in the snapshot shows that the whole
    // native array was copied and not just the VIN.
    EXPECT_EQ(snapshot->recognizerResult()->vinData_[10], "field 10");
    EXPECT_EQ(snapshot->resultState(), QZVRecognizerResultStateValid);

    auto copy = std::dynamic_pointer_cast<QZVVinRecognizer>(recognizer->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), recognizer.get());
    EXPECT_EQ(copy->getOptimalHudOrientation(), 30);
    EXPECT_TRUE(copy->recognizerImpl()->descriptor.canProcessFrame);
}

}  // namespace
