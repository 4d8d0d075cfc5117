// minimal: prints the QR Code and Code 128 texts of one image file.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "CommonFramework/API/Recognizers/QZVBarcodeRecognizer.h"
#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVRecognizerCollection.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "platform/dispatch/Semaphore.h"

// The runner reports on its own queue; this delegate wakes main() once the
// image has been recognised.
class WaitForImage : public QZVImageProcessingRecognizerRunnerDelegate {
public:
    void recognizerRunnerDidFinishProcessingImage(QZVRecognizerRunner&, const std::shared_ptr<QZVImage>&) override {
        done.signal();
    }
    plat::Semaphore done{0};
};

int main(int argc, char** argv) {
    const char* usage = "usage: minimal IMAGE\nPrints the QR Code and Code 128 texts read in the image.\n";
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(argv[1], error)) {  // before the decoder warns on its own
        std::fprintf(stderr, "minimal: cannot read image '%s': no such file\n", argv[1]);
        return 1;
    }
    cv::Mat pixels;
    try {
        pixels = cv::imread(argv[1]);
    } catch (const cv::Exception&) {  // an image too large to decode
    }
    if (pixels.empty()) {
        std::fprintf(stderr, "minimal: cannot read image '%s'\n", argv[1]);
        return 1;
    }

    auto qr = QZVBarcodeRecognizer::create();
    qr->setScanQrCode(true);
    auto code128 = QZVBarcodeRecognizer::create();
    code128->setScanCode128(true);
    auto collection = std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{qr, code128});
    collection->setAllowMultipleResults(true);  // every recognizer reports, not only the first

    auto runner = QZVRecognizerRunner::create(collection);
    auto waiter = std::make_shared<WaitForImage>();
    runner->setImageProcessingRecognizerRunnerDelegate(waiter);  // held weakly
    runner->processImage(QZVImage::imageWithUIImage(plat::Image::create(pixels)));
    waiter->done.wait();

    for (const auto& recognizer : {qr, code128}) {
        auto result = recognizer->result();
        if (result->resultState() == QZVRecognizerResultStateValid) std::printf("%s\n", result->stringData().c_str());
    }
    return 0;
}
