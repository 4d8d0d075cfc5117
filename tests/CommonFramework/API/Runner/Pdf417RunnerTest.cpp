// The public PDF417 recognizer through the runner: a symbol in an image is
// read and reported on the processing queue.

#include <gtest/gtest.h>

#include <mutex>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVPdf417Recognizer.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "tests/barcode/pdf417/Pdf417Symbols.h"

namespace {

// Takes the recognizer's result inside the scan callback, so each stored text and uncertainty flag
// belongs to the state stored at the same index. The mutex covers the writes; the test reads the
// vectors without it, which is sound only after the queues have been drained.
class Recorder : public QZVScanningRecognizerRunnerDelegate {
public:
    explicit Recorder(std::shared_ptr<QZVPdf417Recognizer> recognizer) : recognizer_(std::move(recognizer)) {}
    void recognizerRunnerDidFinishScanningWithState(QZVRecognizerRunner&, QZVRecognizerResultState state) override {
        auto result = recognizer_->result();
        std::lock_guard<std::mutex> lock(mutex_);
        states.push_back(state);
        texts.push_back(result->stringData());
        uncertain.push_back(result->uncertain());
    }
    std::vector<QZVRecognizerResultState> states;
    std::vector<std::string> texts;
    std::vector<bool> uncertain;

private:
    std::shared_ptr<QZVPdf417Recognizer> recognizer_;
    std::mutex mutex_;
};

TEST(QZVPdf417Recognizer, ReadsASymbolThroughTheRunner) {
    const std::string text = "Runner PDF417: text and digits 0123456789";
    cv::Mat gray = pdf417_test::render(pdf417_test::encode(text, 3, 6), 3, 4);
    // A slight turn keeps the symbol's rows from lining up with the pixel rows, so reading has to
    // cope with a tilt.
    gray = pdf417_test::rotated(gray, -5.0);
    cv::Mat colour;
    cv::cvtColor(gray, colour, cv::COLOR_GRAY2BGR);

    auto recognizer = QZVPdf417Recognizer::create();
    auto runner = QZVRecognizerRunner::create(std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer}));
    auto recorder = std::make_shared<Recorder>(recognizer);
    runner->setScanningRecognizerRunnerDelegate(recorder);
    runner->processImage(QZVImage::imageWithUIImage(plat::Image::create(colour)));
    // The image was handed over on the main thread, where the call may return before recognition
    // ends. The recorder must not be read before this wait.
    QZVCoordinator::terminateProcessingQueues();

    // Calling back() on an empty vector is undefined, so a missing report has to end the test
    // here.
    ASSERT_FALSE(recorder->states.empty());
    EXPECT_EQ(recorder->states.back(), QZVRecognizerResultStateValid);
    EXPECT_EQ(recorder->texts.back(), text);
    EXPECT_FALSE(recorder->uncertain.back());
}

}  // namespace
