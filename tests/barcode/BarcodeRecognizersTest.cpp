// The barcode-based recognizers: results, lifecycle, the PDF417 read shared
// through the recognition context, the Code 39 full-ASCII expansion and the
// SIM-number check.

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "barcode/recognizers/BarcodeRecognizer.h"
#include "barcode/recognizers/Pdf417Recognizer.h"
#include "barcode/recognizers/SimNumberRecognizer.h"
#include "barcode/recognizers/VinRecognizer.h"
#include "tests/barcode/BarcodeRunSupport.h"
#include "tests/barcode/oned/LinearSymbols.h"
#include "tests/barcode/pdf417/Pdf417Symbols.h"

namespace qzx {
namespace {

using barcodetest::RecordingDelegate;
using barcodetest::runFrame;

// The count belongs to the object and its handles, not to the value: copying or moving the data
// must leave the count on both sides as it was, or a later release would free an object that is
// still held.
TEST(BarcodeData, CopiesAndMovesKeepEachReferenceCount) {
    boost::intrusive_ptr<BarcodeData> held(new BarcodeData);
    held->barcodeFormat = static_cast<uint8_t>(BarcodeType::QrCode);
    held->stringData = "text";
    held->location = {{1, 2}};
    BarcodeData copy(*held);
    // held stands at 1 through its handle, but no handle points at this stack copy, so it starts
    // at 0 rather than taking over the 1.
    EXPECT_EQ(copy.referenceCount(), 0u);
    EXPECT_EQ(copy.stringData, "text");

    boost::intrusive_ptr<BarcodeData> target(new BarcodeData);
    // A second handle brings target to 2. Were the assignment to copy held's count of 1 as well,
    // dropping one handle would delete the object under the other.
    boost::intrusive_ptr<BarcodeData> second = target;
    *target = *held;
    EXPECT_EQ(target->referenceCount(), 2u);
    EXPECT_EQ(target->location, held->location);
    *target = *target;
    // After assignment to itself: an operator that cleared its target before copying would lose
    // the text here.
    EXPECT_EQ(target->stringData, "text");

    BarcodeData moved;
    moved = std::move(*held);
    // Only the string and the points leave the source. Its handle still owns it, so the count
    // stays 1, and the format is a plain number that the move copies without clearing.
    EXPECT_EQ(held->referenceCount(), 1u);
    EXPECT_EQ(held->barcodeFormat, 1);
    EXPECT_TRUE(held->stringData.empty() && held->location.empty());
    EXPECT_EQ(moved.stringData, "text");
}

// Code 39 writes full ASCII as a shift character ($, %, / or +) followed by a letter, so "+H+I"
// gives "hi" and "$M" gives 13, M being the 13th letter. One broken pair refuses the whole text: a
// shift at the end ("ABC%"), a letter without a meaning after that shift ("%X", "/P") or no letter
// at all ("+1"). Text without shifts passes unchanged.
TEST(Code39FullAscii, ExpandsShiftPairsAndRefusesBrokenOnes) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // The expected strings are built from character lists, not from literals, where a zero byte
    // matters: "%U" expands to char(0), and the list keeps it as the first of three characters.
    const std::vector<Case> cases = {
        {"%F%K", std::string{char(59), char(91)}},
        {"$M", std::string{char(13)}},
        {"$A$Z", std::string{char(1), char(26)}},
        {"%A%E%P%T", std::string{char(27), char(31), char(123), char(127)}},
        {"%U%V%W", std::string{char(0), '@', '`'}},
        {"/A/O/Z", std::string{"!/:"}},
        {"+H+I", std::string{"hi"}},
        {"CODE-39 OK.", std::string{"CODE-39 OK."}},
        {"ABC%", std::nullopt},
        {"%X", std::nullopt},
        {"/P", std::nullopt},
        {"+1", std::nullopt},
        {"$", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(expandCode39FullAscii(c.in), c.out) << c.in;
}

// The check digit in the long forms fits the Luhn sum: from the right, every second digit is
// doubled, with 9 taken off results over 9, and the total must divide by 10. 8901260123456789011
// adds up to 70; ending in 2 instead it gives 71 and is refused. Lengths 12 and 14 pass on their
// length alone, while 13, 18 and empty text are refused.
TEST(SimNumber, AcceptsTheSimLengthsAndChecksTheLongForms) {
    using Sim = Recognizers::SimNumberRecognizer;
    struct Case {
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"8901260123456789011", true},   // 19 digits, check digit right
        {"8901260123456789012", false},  // 19 digits, check digit wrong
        {"89014103211118510720", true},  // 20 digits
        {"89014103211118510721", false},
        {"8901260123 456789011", true},  // 20 characters: the space is skipped
        {"890126012 3456789012", false},
        {"898600220910", true},         // 12: no check digit
        {"12345678901234", true},       // 14: no check digit
        {"8986002209106", false},       // 13
        {"890126012345678901", false},  // 18
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Sim::isValidSimNumber(c.text), c.valid) << c.text;
}

cv::Mat linearImage(int symbology, const std::string& data) {
    const linear::Symbol symbol = linear::encode(symbology, data);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot be
    // used in a function that returns an image. A failed encoding is reported and the test runs
    // on.
    EXPECT_TRUE(symbol.ok()) << data;
    return linear::render(symbol.modules, 2.5, 12, 60);
}

// Extended reading rewrites the text of a Code 39 symbol after it is read. The same data in Code
// 128 is literal text and must stay "+H+I" even with the setting on.
TEST(BarcodeRecognizer, ExpandsOnlyCode39WhenAskedFor) {
    struct Case {
        int symbology;
        std::string data;
        bool extended;
        uint8_t format;
        std::string text;
    };
    const std::vector<Case> cases = {
        {BARCODE_CODE39, "+H+I", true, 8, "hi"},
        {BARCODE_CODE39, "+H+I", false, 8, "+H+I"},
        {BARCODE_CODE39, "ABC%", true, 8, "ABC%"},  // a broken pair: the read text stays
        {BARCODE_CODE128, "+H+I", true, 7, "+H+I"},
    };
    for (const Case& c : cases) {
        BarcodeRecognizerEntity recognizer;
        // Both readers are on in every case, so the format number (8 for Code 39, 7 for Code 128)
        // shows which of them made the read.
        recognizer.settings_.availableReaders.code39 = true;
        recognizer.settings_.availableReaders.code128 = true;
        recognizer.settings_.multiReaderSettings.readAsExtendedData = c.extended;
        MasterRecognizer master;
        master.buildChain({recognizer}, false);
        RecordingDelegate delegate;
        EXPECT_EQ(runFrame(master, linearImage(c.symbology, c.data), delegate), RecognizerResultState::Valid) << c.data;
        // The chain works on the caller's recognizer itself, so its result can be read from here
        // once the frame is done.
        const BarcodeData& read = recognizer.result_.barcodeData_;
        EXPECT_EQ(read.barcodeFormat, c.format) << c.data;
        EXPECT_EQ(read.stringData, c.text) << c.data;
        // The raw bytes follow the expansion too: "+H+I" leaves the two bytes of "hi", not the
        // four that were printed.
        EXPECT_EQ(std::string(read.rawBytes.begin(), read.rawBytes.end()), c.text) << c.data;
    }
}

// Runs the number check behind a real read. A refused symbol must look like no read at all: Empty
// state, empty number and "finished:Empty", whether the digits or the symbology ruled it out.
TEST(SimNumberRecognizer, AcceptsSimNumbersReadFromTheirBarcodes) {
    struct Case {
        int symbology;
        std::string data;
        bool valid;
    };
    const std::vector<Case> cases = {
        {BARCODE_CODE128, "8901260123456789011", true},
        {BARCODE_CODE128, "8901260123456789012", false},  // wrong check digit
        {BARCODE_CODE128, "89014103211118510720", true},
        {BARCODE_C25INTER, "898600220910", true},           // 12 digits: no check digit
        {BARCODE_CODE39, "12345678901234", true},
        {BARCODE_CODE128, "1234567890123", false},          // not a SIM length
        {BARCODE_EANX, "400638133393", false},              // not a SIM symbology
    };
    SimNumberRecognizerEntity recognizer;
    MasterRecognizer master;
    master.buildChain({recognizer}, false);
    for (const Case& c : cases) {
        RecordingDelegate delegate;
        const RecognizerResultState state = runFrame(master, linearImage(c.symbology, c.data), delegate);
        EXPECT_EQ(state, c.valid ? RecognizerResultState::Valid : RecognizerResultState::Empty) << c.data;
        EXPECT_EQ(recognizer.result_.simNumber_, c.valid ? c.data : "") << c.data;
        EXPECT_EQ(delegate.events.back(), c.valid ? "finished:Valid" : "finished:Empty") << c.data;
        // One recognizer serves all cases, and the first, valid one is followed directly by one
        // that must end with an empty number, so it is reset before the next frame.
        recognizer.reset(false);
    }
}

// The layouts differ in how finely they cut the 17 characters. The North American one fills eight
// fields, the European one six, and a VIN that fits neither may still yield just the number and
// its check digit, or the number alone.
TEST(VinRecognizer, FieldsOfTheFirstLayoutTheTextFits) {
    using F = ode::VinField;
    struct Case {
        std::string text;
        std::vector<std::pair<F, std::string>> fields;  // every other field empty
    };
    // The pieces join up to the full number: 1M8, GDM9A, check digit X in ninth place, year K,
    // plant P and serial 042788, which is 3 + 5 + 1 + 1 + 1 + 6 = 17 characters.
    const std::vector<std::pair<F, std::string>> northAmerican = {
        {F::CheckDigit, "X"}, {F::ModelYear, "K"}, {F::Vin, "1M8GDM9AXKP042788"}, {F::PlantCode, "P"},
        {F::Region, "North America"}, {F::SerialNumber, "042788"}, {F::VehicleAttributes, "GDM9A"}, {F::Wmi, "1M8"},
    };
    // In the European row the ninth character, 0, appears twice: as the check digit and as the end
    // of Vds (characters 4 to 9); Vis takes the last eight. In the row starting "%11M8" the ninth
    // character of the VIN is A, neither a digit nor X, and no check digit is expected.
    const std::vector<Case> cases = {
        {"1M8GDM9AXKP042788", northAmerican},
        // The label prefix is cut from a text of 19 or more bytes.
        {"%01M8GDM9AXKP042788", northAmerican},
        // Characters that cannot be in a VIN start the text afresh.
        {"I1M8GDM9AXKP042788", northAmerican},
        {" 1M8GDM9AXKP042788", northAmerican},
        // 18 bytes with the prefix: matched whole; the 0 after the % starts
        // it, and a VIN whose first character names no region is none.
        {"%01M8GDM9AXKP04278", {}},
        {"%11M8GDM9AXKP04278", {{F::Vin, "11M8GDM9AXKP04278"}}},
        {"WVWZZZ1J0XW000001",
         {{F::CheckDigit, "0"}, {F::Vin, "WVWZZZ1J0XW000001"}, {F::Region, "Europe"}, {F::Vds, "ZZZ1J0"},
          {F::Vis, "XW000001"}, {F::Wmi, "WVW"}}},
        {"JHMCM56557C404453", {{F::CheckDigit, "5"}, {F::Vin, "JHMCM56557C404453"}}},
        // An O inside, a lower-case letter, or too short: no layout completes.
        {"1M8GDM9AXKP0O2788", {}},
        {"1m8GDM9AXKP042788", {}},
        {"1M8GDM9AXKP04278", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // Starts with empty fields, and the whole array is compared, so a field filled in by the
        // wrong layout fails the case as well as a missing one.
        ode::VinFields expected{};
        for (const auto& [field, value] : c.fields) expected[static_cast<size_t>(field)] = value;
        EXPECT_EQ(Recognizers::VinRecognizer::fieldsOf(c.text), expected) << c.text;
    }
}

// Reads two frames with one recognizer and no reset between them, so the second must itself clear
// what the first left behind.
TEST(VinRecognizer, ReadSymbolIsValidOnlyWithAVin) {
    VinRecognizerEntity recognizer;
    MasterRecognizer master;
    master.buildChain({recognizer}, false);
    RecordingDelegate delegate;
    EXPECT_EQ(runFrame(master, linearImage(BARCODE_CODE128, "WVWZZZ1JZXW000001"), delegate),
              RecognizerResultState::Valid);
    // Fields are addressed by plain position here: 3 is the whole number and 10 its first three
    // characters. Reordering VinField would break these two lines.
    EXPECT_EQ(recognizer.result_.vinData_[3], "WVWZZZ1JZXW000001");
    EXPECT_EQ(recognizer.result_.vinData_[10], "WVW");

    // A symbol that holds no VIN replaces the fields and is no result.
    EXPECT_EQ(runFrame(master, linearImage(BARCODE_CODE128, "NOT A VIN"), delegate), RecognizerResultState::Empty);
    EXPECT_EQ(delegate.events.back(), "finished:Empty");
    for (const std::string& field : recognizer.result_.vinData_) EXPECT_TRUE(field.empty());
}

// A recognizer is in use while it holds an implementation. initialize builds one from the
// settings, takeOver moves one in from another recognizer, reconfigure applies changed settings
// and terminate lets it go. The steps below pass one reader along, so their order matters.
TEST(BarcodeRecognizer, LifecycleKeepsOrRebuildsTheReader) {
    BarcodeRecognizerEntity recognizer;
    recognizer.settings_.availableReaders.qrcode = true;
    EXPECT_FALSE(recognizer.isInUse());
    recognizer.initialize();
    ASSERT_TRUE(recognizer.isInUse());
    EXPECT_TRUE(recognizer.pImpl_->multiReader.readers().qrcode);
    EXPECT_TRUE(recognizer.pImpl_->multiReader.settings().slowerThoroughScan);

    // takeOver with the same settings keeps the other's implementation; with
    // different ones it is rebuilt from the receiver's settings.
    const auto* first = recognizer.pImpl_.get();
    // Built from the same settings, so the reader can be kept. The raw pointer first serves only
    // to compare addresses; the object behind it changes owner below and must not be reached
    // through it.
    BarcodeRecognizerEntity same(recognizer.settings_);
    same.takeOver(recognizer);
    EXPECT_EQ(same.pImpl_.get(), first);
    // The implementation has a single owner: the giver is left without one and is no longer in
    // use.
    EXPECT_FALSE(recognizer.isInUse());

    BarcodeRecognizerEntity other;
    other.settings_.availableReaders.dataMatrix = true;
    other.takeOver(same);
    ASSERT_TRUE(other.isInUse());
    EXPECT_NE(other.pImpl_.get(), first);
    EXPECT_TRUE(other.pImpl_->multiReader.readers().dataMatrix);
    // The rebuilt reader has only the receiver's formats; nothing of the QR setting of the
    // recognizer it took over from is merged in.
    EXPECT_FALSE(other.pImpl_->multiReader.readers().qrcode);

    BarcodeRecognizerEntity again(other.settings_);
    again.takeOver(other);
    ASSERT_TRUE(again.isInUse());
    // Set by hand, so that the Empty state expected after reconfigure shows that an old result is
    // dropped along with the old settings.
    again.result_.state_ = RecognizerResultState::Valid;
    again.settings_.multiReaderSettings.shouldScanInverse = true;
    again.reconfigure();
    EXPECT_EQ(again.state(), RecognizerResultState::Empty);
    EXPECT_TRUE(again.pImpl_->multiReader.settings().shouldScanInverse);
    again.terminate();
    EXPECT_FALSE(again.isInUse());
}

// Pins the full order of callbacks on an even gray image, where there is nothing to find. A
// delegate can rely on the finish call even when no points and no text turned up.
TEST(BarcodeRecognizer, ReportsStartAndFinishEvenWithoutARead) {
    BarcodeRecognizerEntity recognizer;
    recognizer.settings_.availableReaders.qrcode = true;
    MasterRecognizer master;
    master.buildChain({recognizer}, false);
    RecordingDelegate delegate;
    EXPECT_EQ(runFrame(master, cv::Mat(120, 160, CV_8UC1, cv::Scalar(90)), delegate), RecognizerResultState::Empty);
    EXPECT_EQ(delegate.events,
              (std::vector<std::string>{"detectionStarted", "noPoints", "recognitionStarted", "finished:Empty"}));
}

// Calls recognize directly on a context that has no camera frame, so the result can only come from
// the shared read in the cache slot.
TEST(Pdf417Recognizer, CopiesAReadSharedInTheContext) {
    Pdf417RecognizerEntity recognizer;
    recognizer.initialize();
    RecognitionContext context;
    RecordingDelegate delegate;
    context.setDelegate(&delegate);
    BarcodeData shared;
    shared.barcodeFormat = static_cast<uint8_t>(BarcodeType::Pdf417);
    shared.stringData = "shared read";
    shared.dataIsUncertain = true;
    // Only the address is stored, so shared has to outlive the recognize call.
    context.store(kCacheSlotPdf417Data, static_cast<const void*>(&shared));
    recognizer.recognize(context);
    EXPECT_EQ(recognizer.state(), RecognizerResultState::Valid);
    EXPECT_EQ(recognizer.result_.barcodeData_.stringData, "shared read");
    EXPECT_TRUE(recognizer.result_.barcodeData_.dataIsUncertain);
    // No detection or recognition events: the engine was not run, yet the recognizer still reports
    // its own finish.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"finished:Valid"}));
}

// The first recognizer leaves its read in the context and the second copies it, so both end with
// the same text and four corner points while the frame is searched once.
TEST(Pdf417Recognizer, TwoRecognizersOfAChainReadTheFrameOnce) {
    const std::string text = "PDF417 read once, shared";
    const cv::Mat image = pdf417_test::render(pdf417_test::encode(text, 2, 4), 3, 4);
    Pdf417RecognizerEntity first;
    Pdf417RecognizerEntity second;
    MasterRecognizer master;
    master.buildChain({first, second}, true);
    RecordingDelegate delegate;
    EXPECT_EQ(runFrame(master, image, delegate, true), RecognizerResultState::Valid);
    for (const Pdf417RecognizerEntity* r : {&first, &second}) {
        EXPECT_EQ(r->state(), RecognizerResultState::Valid);
        EXPECT_EQ(r->result_.barcodeData_.stringData, text);
        EXPECT_EQ(r->result_.barcodeData_.type(), BarcodeType::Pdf417);
        EXPECT_EQ(r->result_.barcodeData_.location.size(), 4u);
    }
    // The engine ran for the first recognizer only.
    EXPECT_EQ(std::count(delegate.events.begin(), delegate.events.end(), "detectionStarted"), 1);
    // Each recognizer reports its own finish, including the one that only copied the read.
    EXPECT_EQ(std::count(delegate.events.begin(), delegate.events.end(), "finished:Valid"), 2);
}

// Covers the reader setup first and then the frame gate that applies when reading without a quiet
// zone.
TEST(Pdf417Recognizer, StartsEmptyAndSkipsPoorFramesWhenReadingWithoutQuietZone) {
    Pdf417RecognizerEntity recognizer;
    recognizer.settings_.nullQuietZoneAllowed = true;
    recognizer.initialize();
    EXPECT_TRUE(recognizer.pImpl_->multiReader.readers().pdf417);
    EXPECT_FALSE(recognizer.pImpl_->multiReader.readers().qrcode);
    EXPECT_TRUE(recognizer.pImpl_->multiReader.settings().nullQuietZoneAllowed);
    EXPECT_TRUE(recognizer.pImpl_->multiReader.settings().slowerThoroughScan);

    // A live frame without a quality estimate does not pass the gate: no
    // read is made, so the detection is never started.
    recognizer.result_.state_ = RecognizerResultState::Valid;
    cv::Mat flat(100, 100, CV_8UC1, cv::Scalar(128));
    // Default options and no further frame data: unlike runFrame with stillImage set, this frame
    // is not marked as a still image.
    mv::MatCameraFrame frame(flat, mv::MatFrameOptions{}, nullptr, nullptr);
    RecognitionContext context;
    RecordingDelegate delegate;
    context.setDelegate(&delegate);
    context.cameraFrame_ = &frame;
    recognizer.recognize(context);
    // The state was set to Valid by hand above, so Empty shows that recognize drops the old result
    // even on a frame it skips.
    EXPECT_EQ(recognizer.state(), RecognizerResultState::Empty);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"finished:Empty"}));
    // A skipped frame must leave the slot null, since a later PDF417 recognizer would take a
    // pointer there for a finished read.
    EXPECT_EQ(context.pointerAt(kCacheSlotPdf417Data), nullptr);
}

// The symbologies are fixed by the recognizer, not chosen through its settings: Code 128, Code 39
// and Interleaved 2 of 5 are on without the test asking for them.
TEST(SimNumberRecognizer, ReadsOnlyTheSimSymbologiesAndReconfiguresInPlace) {
    SimNumberRecognizerEntity recognizer;
    recognizer.initialize();
    const Readers& readers = recognizer.pImpl_->multiReader.readers();
    EXPECT_TRUE(readers.code128 && readers.code39 && readers.itf);
    EXPECT_FALSE(readers.qrcode || readers.pdf417 || readers.ean13 || readers.dataMatrix);
    const auto* impl = recognizer.pImpl_.get();
    recognizer.result_.state_ = RecognizerResultState::Valid;
    recognizer.result_.simNumber_ = "898600220910";
    recognizer.reconfigure();
    // reconfigure keeps the same implementation object and clears only the result, both the state
    // and the number.
    EXPECT_EQ(recognizer.pImpl_.get(), impl);
    EXPECT_EQ(recognizer.state(), RecognizerResultState::Empty);
    EXPECT_TRUE(recognizer.result_.simNumber_.empty());
}

}  // namespace
}  // namespace qzx
