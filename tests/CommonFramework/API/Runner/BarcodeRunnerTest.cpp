// The library's first job end to end: a barcode recognizer in a collection, a
// runner over it, image files handed to processImage, and the results read in
// the scanning delegate.

#include <gtest/gtest.h>
#include <zint.h>

#include <filesystem>
#include <mutex>

#include <opencv2/imgcodecs.hpp>

#include "CommonFramework/API/Recognizers/QZVBarcodeRecognizer.h"
#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "platform/dispatch/Queue.h"

namespace {

namespace fs = std::filesystem;

// A PNG file of a QR Code libzint makes of `text` (an all-white PNG for an
// empty text), 3 pixels per module on a white page.
fs::path writePng(const fs::path& folder, const std::string& name, const std::string& text) {
    // OpenCV takes rows before columns, so the page is 320 wide and 240 high.
    cv::Mat page(240, 320, CV_8UC3, cv::Scalar(255, 255, 255));
    if (!text.empty()) {
        zint_symbol* s = ZBarcode_Create();
        s->symbology = BARCODE_QRCODE;
        // libzint returns warnings below 5 and errors from 5 up, so a warning still counts as a
        // usable symbol. EXPECT is used because ASSERT cannot return from a function with a
        // result.
        EXPECT_LT(ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(text.data()), int(text.size())), 5);
        for (int y = 0; y < s->rows; ++y) {
            for (int x = 0; x < s->width; ++x) {
                // Modules are packed eight to a byte, lowest bit first: x = 10 is bit 2 of byte 1.
                if ((s->encoded_data[y][x >> 3] >> (x & 7)) & 1) {
                    // Module x = 10 covers columns 90 to 92. From the top margin of 40 there is
                    // room for 66 modules downwards; a taller symbol would leave the page and
                    // OpenCV would throw.
                    page(cv::Rect(60 + x * 3, 40 + y * 3, 3, 3)).setTo(cv::Scalar(0, 0, 0));
                }
            }
        }
        ZBarcode_Delete(s);
    }
    const fs::path path = folder / name;
    // The extension of `name` selects the file format, so it has to end in .png.
    EXPECT_TRUE(cv::imwrite(path.string(), page));
    return path;
}

std::shared_ptr<QZVImage> loadImage(const fs::path& path) {
    // imread reports failure by an empty matrix, not an exception, hence the check that follows.
    const cv::Mat pixels = cv::imread(path.string(), cv::IMREAD_COLOR);
    EXPECT_FALSE(pixels.empty()) << path;
    return QZVImage::imageWithUIImage(plat::Image::create(pixels));
}

// Serves as both delegates of one runner and copies what it is told, so the test can inspect it
// after the callbacks.
class Recorder : public QZVScanningRecognizerRunnerDelegate, public QZVImageProcessingRecognizerRunnerDelegate {
public:
    struct Scan {
        QZVRecognizerResultState state;
        std::string queue;
        std::string text;
        QZVBarcodeType type;
    };

    explicit Recorder(std::shared_ptr<QZVBarcodeRecognizer> recognizer) : recognizer_(std::move(recognizer)) {}

    void recognizerRunnerDidFinishScanningWithState(QZVRecognizerRunner&, QZVRecognizerResultState state) override {
        // Results are read inside the callback, as an application does.
        auto result = recognizer_->result();
        // The lock covers only the recorder's own vector; the recognizer's result has already been
        // read. The queue label must be taken here, on the thread that runs the callback.
        std::lock_guard<std::mutex> lock(mutex_);
        scans.push_back({state, plat::Queue::currentLabel(), result->stringData(), result->barcodeType()});
    }
    void recognizerRunnerDidFinishProcessingImage(QZVRecognizerRunner&,
                                                  const std::shared_ptr<QZVImage>& image) override {
        std::lock_guard<std::mutex> lock(mutex_);
        images.push_back(image);
    }

    // The test reads both vectors without the lock, so it does so only after
    // terminateProcessingQueues.
    std::vector<Scan> scans;
    std::vector<std::shared_ptr<QZVImage>> images;

private:
    std::shared_ptr<QZVBarcodeRecognizer> recognizer_;
    std::mutex mutex_;
};

class BarcodeRunnerTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "barcode-runner-XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer, and
        // folder_ is set only afterwards.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        folder_ = pattern;
    }
    void TearDown() override {
        // The queues are ended before the folder goes.
        QZVCoordinator::terminateProcessingQueues();
        fs::remove_all(folder_);
    }

    fs::path folder_;
};

TEST_F(BarcodeRunnerTest, AQrCodeInAPngIsReportedValidOnceOnTheProcessingQueue) {
    const std::string text = "WIFI:S:kelvatri;T:WPA;P:scan-me-42;;";
    const fs::path qr = writePng(folder_, "qr.png", text);
    const fs::path blank = writePng(folder_, "blank.png", "");

    auto recognizer = QZVBarcodeRecognizer::create();
    recognizer->setScanQrCode(true);
    auto collection = std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer});
    auto runner = QZVRecognizerRunner::create(collection);
    auto recorder = std::make_shared<Recorder>(recognizer);
    runner->setScanningRecognizerRunnerDelegate(recorder);
    runner->setImageProcessingRecognizerRunnerDelegate(recorder);

    // Checks the queue label of every recorded scan, whatever its state, but returns only the
    // valid ones.
    auto validScans = [&] {
        std::vector<Recorder::Scan> valid;
        for (const Recorder::Scan& scan : recorder->scans) {
            EXPECT_EQ(scan.queue, "com.kelvatri.frame.processing");
            if (scan.state == QZVRecognizerResultStateValid) valid.push_back(scan);
        }
        return valid;
    };

    // Kept in a variable because the last check compares image pointers, not pixels.
    const auto blankImage = loadImage(blank);
    runner->processImage(blankImage);
    // Ending the queues after each image separates the two runs: the blank page is judged before
    // the code is handed in, and the same runner goes on afterwards.
    QZVCoordinator::terminateProcessingQueues();
    EXPECT_TRUE(validScans().empty());

    const auto qrImage = loadImage(qr);
    runner->processImage(qrImage);
    QZVCoordinator::terminateProcessingQueues();

    const std::vector<Recorder::Scan> valid = validScans();
    // Exactly one valid report is allowed over both images, and the assertion also guards the
    // indexing below.
    ASSERT_EQ(valid.size(), 1u);
    EXPECT_EQ(valid[0].text, text);
    EXPECT_EQ(valid[0].type, QZVBarcodeTypeQR);
    // The delegate must get back the same two image objects, once each and in the order of
    // submission.
    EXPECT_EQ(recorder->images, (std::vector<std::shared_ptr<QZVImage>>{blankImage, qrImage}));
}

}  // namespace
