// scan: reads the barcodes in image files with the library's public runner.
//
//   scan [--barcode TYPES] FILE...
//
// TYPES is a comma-separated list of qr, datamatrix, aztec, pdf417, code128,
// code39, ean13, ean8, upca, upce, itf, or all (the default). For each file
// it prints the file name and the recognition state, then one line per
// barcode read: its type and its text (text that is not printable is shown
// with escapes; bytes that are no text in any encoding, as hex bytes). The
// exit status is 1 when a file cannot be read, 2 for a usage error.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include "CommonFramework/API/QZVBarcodeRecognizer.h"
#include "CommonFramework/API/QZVImage.h"
#include "CommonFramework/API/QZVRecognizerRunner.h"
#include "platform/dispatch/Semaphore.h"

namespace {

using Enable = void (QZVBarcodeRecognizer::*)(bool);

struct Symbology {
    const char* option;
    Enable enable;
};

const Symbology kSymbologies[] = {
    {"qr", &QZVBarcodeRecognizer::setScanQrCode},         {"datamatrix", &QZVBarcodeRecognizer::setScanDataMatrix},
    {"aztec", &QZVBarcodeRecognizer::setScanAztecCode},   {"pdf417", &QZVBarcodeRecognizer::setScanPdf417},
    {"code128", &QZVBarcodeRecognizer::setScanCode128},   {"code39", &QZVBarcodeRecognizer::setScanCode39},
    {"ean13", &QZVBarcodeRecognizer::setScanEan13},       {"ean8", &QZVBarcodeRecognizer::setScanEan8},
    {"upca", &QZVBarcodeRecognizer::setScanUpca},         {"upce", &QZVBarcodeRecognizer::setScanUpce},
    {"itf", &QZVBarcodeRecognizer::setScanItf},
};

constexpr const char* kUsage =
    "usage: scan [--barcode TYPES] FILE...\n"
    "Reads the barcodes of image files and prints each file's state and the texts read.\n"
    "  --barcode TYPES  the symbologies to read: comma-separated qr, datamatrix, aztec, pdf417,\n"
    "                   code128, code39, ean13, ean8, upca, upce, itf, or all (the default)\n"
    "  -h, --help       print this help and exit\n"
    "Exit status: 0 when every file was read, 1 when a file cannot be read, 2 for a usage error.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// The symbologies named in `list`, or nothing for an unknown name.
bool parseTypes(const std::string& list, std::vector<const Symbology*>& out) {
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        start = comma + 1;
        auto add = [&](const Symbology* s) {
            if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
        };
        if (name == "all") {
            for (const Symbology& s : kSymbologies) add(&s);
            continue;
        }
        const Symbology* found = nullptr;
        for (const Symbology& s : kSymbologies) {
            if (name == s.option) found = &s;
        }
        if (!found) {
            std::fprintf(stderr, "scan: unknown barcode type '%s'\n", name.c_str());
            return false;
        }
        add(found);
    }
    return true;
}

// The text as it can be shown on one line of a terminal.
std::string printable(const QZVBarcodeRecognizerResult& result) {
    const std::string text = result.stringData();
    if (text == "Error in encoding!") {
        std::string hex = "bytes:";
        char byte[4];
        for (uint8_t b : result.rawData()) {
            std::snprintf(byte, sizeof byte, " %02x", b);
            hex += byte;
        }
        return hex;
    }
    std::string shown;
    for (unsigned char c : text) {
        if (c == '\\') {
            shown += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        } else {
            shown += char(c);
        }
    }
    return shown;
}

// Waits for the runner's reports on one image and keeps the scanning state.
class Reports : public QZVScanningRecognizerRunnerDelegate, public QZVImageProcessingRecognizerRunnerDelegate {
public:
    void recognizerRunnerDidFinishScanningWithState(QZVRecognizerRunner&, QZVRecognizerResultState state) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state > state_) state_ = state;
    }
    void recognizerRunnerDidFinishProcessingImage(QZVRecognizerRunner&, const std::shared_ptr<QZVImage>&) override {
        done_.signal();
    }

    QZVRecognizerResultState waitForImage() {
        done_.wait();
        std::lock_guard<std::mutex> lock(mutex_);
        return state_;
    }

private:
    std::mutex mutex_;
    QZVRecognizerResultState state_ = QZVRecognizerResultStateEmpty;
    plat::Semaphore done_{0};
};

const char* stateName(QZVRecognizerResultState state) {
    switch (state) {
        case QZVRecognizerResultStateValid: return "Valid";
        case QZVRecognizerResultStateUncertain: return "Uncertain";
        case QZVRecognizerResultStateStageValid: return "StageValid";
        default: return "Empty";
    }
}

// Scans one file; false when it cannot be read.
bool scanFile(const char* path, const std::vector<const Symbology*>& types) {
    const cv::Mat pixels = cv::imread(path, cv::IMREAD_COLOR);
    if (pixels.empty()) {
        std::fprintf(stderr, "scan: cannot read image '%s'\n", path);
        return false;
    }

    // One recognizer per symbology, so that every kind of code on the page is
    // read; all of them run on each image.
    QZVRecognizerList recognizers;
    for (const Symbology* type : types) {
        auto recognizer = QZVBarcodeRecognizer::create();
        (*recognizer.*type->enable)(true);
        recognizers.push_back(recognizer);
    }
    auto collection = std::make_shared<QZVRecognizerCollection>(recognizers);
    collection->setAllowMultipleResults(true);
    auto runner = QZVRecognizerRunner::create(collection);
    auto reports = std::make_shared<Reports>();
    runner->setScanningRecognizerRunnerDelegate(reports);
    runner->setImageProcessingRecognizerRunnerDelegate(reports);

    runner->processImage(QZVImage::imageWithUIImage(plat::Image::create(pixels)));
    const QZVRecognizerResultState state = reports->waitForImage();

    std::printf("%s: %s\n", path, stateName(state));
    for (const auto& recognizer : recognizers) {
        auto result = std::static_pointer_cast<QZVBarcodeRecognizer>(recognizer)->result();
        if (result->resultState() != QZVRecognizerResultStateValid) continue;
        std::printf("  %s: %s\n", QZVBarcodeRecognizerResult::toTypeName(result->barcodeType()).c_str(),
                    printable(*result).c_str());
    }
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Unreadable files are reported here, once; the image library stays quiet.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    std::vector<const Symbology*> types;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--barcode") == 0) {
            if (i + 1 >= argc || !parseTypes(argv[++i], types)) return usage();
        } else if (std::strncmp(argv[i], "--barcode=", 10) == 0) {
            if (!parseTypes(argv[i] + 10, types)) return usage();
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--") == 0) {
            while (++i < argc) files.push_back(argv[i]);
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "scan: unknown option '%s'\n", argv[i]);
            return usage();
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) return usage();
    if (types.empty()) parseTypes("all", types);

    int status = 0;
    for (const char* file : files) {
        if (!scanFile(file, types)) status = 1;
    }
    return status;
}
