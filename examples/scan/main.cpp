// scan: reads the barcodes in image files with the library's public runner.
//
//   scan [--barcode TYPES] [--inverse] [--fast] [--null-quiet-zone]
//        [--uncertain | --no-uncertain] FILE...
//
// TYPES is a comma-separated list of qr, datamatrix, aztec, pdf417, code128,
// code39, ean13, ean8, upca, upce, itf, or all (the default). For each file
// it prints the file name and the recognition state, then one line per
// barcode read: its type and its text (text that is not printable is shown
// with escapes; bytes that are no text in any encoding, as hex bytes). When a
// reader located a symbol it could not read (a symbol cut by the image edge),
// standard error says so. The exit status is 1 when a file cannot be read, 2
// for a usage error.
//
// One recognizer reads every chosen symbology at once, so a symbol gets the
// type the multi-reader's order gives it; after each read its reader is left
// out and the image is read again, so a page with symbols of several kinds
// prints each of them (one per reader: the UPC/EAN symbologies are one).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include "CommonFramework/API/Recognizers/QZVBarcode.h"
#include "CommonFramework/API/Recognizers/QZVBarcodeRecognizer.h"
#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Runner/QZVDisplayableDetection.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunnerMetadataDelegates.h"
#include "examples/common/ImageFile.h"
#include "platform/dispatch/Semaphore.h"

namespace {

using Enable = void (QZVBarcodeRecognizer::*)(bool);

struct Symbology {
    const char* option;
    Enable enable;
    QZVBarcodeType type;  // the type of its reads
    int stage;            // when the multi-reader tries it: PDF417 (0), 2-D (1), linear (2)
    int family;           // the reader: the UPC/EAN switches share one, every other switch has its own
};

const Symbology kSymbologies[] = {
    {"qr", &QZVBarcodeRecognizer::setScanQrCode, QZVBarcodeTypeQR, 1, 0},
    {"datamatrix", &QZVBarcodeRecognizer::setScanDataMatrix, QZVBarcodeTypeDataMatrix, 1, 1},
    {"aztec", &QZVBarcodeRecognizer::setScanAztecCode, QZVBarcodeTypeAztec, 1, 2},
    {"pdf417", &QZVBarcodeRecognizer::setScanPdf417, QZVBarcodeTypePdf417, 0, 3},
    {"code128", &QZVBarcodeRecognizer::setScanCode128, QZVBarcodeTypeCode128, 2, 4},
    {"code39", &QZVBarcodeRecognizer::setScanCode39, QZVBarcodeTypeCode39, 2, 5},
    {"ean13", &QZVBarcodeRecognizer::setScanEan13, QZVBarcodeTypeEAN13, 2, 6},
    {"ean8", &QZVBarcodeRecognizer::setScanEan8, QZVBarcodeTypeEAN8, 2, 6},
    {"upca", &QZVBarcodeRecognizer::setScanUpca, QZVBarcodeTypeUPCA, 2, 6},
    {"upce", &QZVBarcodeRecognizer::setScanUpce, QZVBarcodeTypeUPCE, 2, 6},
    {"itf", &QZVBarcodeRecognizer::setScanItf, QZVBarcodeTypeITF, 2, 7},
};

constexpr const char* kUsage =
    "usage: scan [OPTION]... FILE...\n"
    "Reads the barcodes of image files and prints each file's state and the texts read.\n"
    "  --barcode TYPES    the symbologies to read: comma-separated qr, datamatrix, aztec, pdf417,\n"
    "                     code128, code39, ean13, ean8, upca, upce, itf, or all (the default)\n"
    "  --inverse          also read light-on-dark symbols (off by default)\n"
    "  --fast             thorough search off: faster, but damaged or small symbols may be missed\n"
    "  --null-quiet-zone  also read PDF417 symbols without a quiet zone (off by default)\n"
    "  --uncertain        accept incomplete PDF417 symbols, shown as (uncertain) (the default)\n"
    "  --no-uncertain     refuse incomplete PDF417 symbols\n"
    "  -h, --help         print this help and exit\n"
    "A symbol that was located but could not be read is named on standard error.\n"
    "Exit status: 0 when every file was read, 1 when a file cannot be read, 2 for a usage error.\n";

// The recognizer's reading settings, as the options set them.
struct ReadingSettings {
    bool inverse = false;
    bool thorough = true;
    bool nullQuietZone = false;
    bool uncertain = true;
};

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

// Waits for the runner's reports on one image and keeps the scanning state
// and whether a reader located a symbol (whether or not it read it).
class Reports : public QZVScanningRecognizerRunnerDelegate,
                public QZVImageProcessingRecognizerRunnerDelegate,
                public QZVDetectionRecognizerRunnerDelegate {
public:
    unsigned respondsTo() const override { return kQZVRespondsToDidFinishDetectionWithDisplayablePoints; }
    void recognizerRunnerDidFinishDetectionWithDisplayablePoints(
        QZVRecognizerRunner&, const std::shared_ptr<QZVDisplayablePointsDetection>& points) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (points && !points->points().empty()) located_ = true;
    }
    bool located() {
        std::lock_guard<std::mutex> lock(mutex_);
        return located_;
    }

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
    bool located_ = false;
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

// One reading of `image` by a recognizer with `types` switched on; the
// result is empty when nothing was read.
std::shared_ptr<QZVBarcodeRecognizerResult> readOnce(const std::shared_ptr<QZVImage>& image,
                                                     const std::vector<const Symbology*>& types,
                                                     const ReadingSettings& settings,
                                                     QZVRecognizerResultState& state, bool& located) {
    auto recognizer = QZVBarcodeRecognizer::create();
    for (const Symbology* type : types) (*recognizer.*type->enable)(true);
    recognizer->setScanInverse(settings.inverse);
    recognizer->setSlowerThoroughScan(settings.thorough);
    recognizer->setNullQuietZoneAllowed(settings.nullQuietZone);
    recognizer->setScanUncertain(settings.uncertain);
    auto runner = QZVRecognizerRunner::create(std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer}));
    auto reports = std::make_shared<Reports>();
    runner->setScanningRecognizerRunnerDelegate(reports);
    runner->setImageProcessingRecognizerRunnerDelegate(reports);
    runner->metadataDelegates()->setDetectionRecognizerRunnerDelegate(reports);
    runner->processImage(image);
    const QZVRecognizerResultState reached = reports->waitForImage();
    if (reached > state) state = reached;
    if (reports->located()) located = true;
    auto result = recognizer->result();
    if (result->resultState() != QZVRecognizerResultStateValid) return nullptr;
    return result;
}

// The symbology whose reads have `type`, or nothing.
const Symbology* symbologyOf(int64_t type) {
    for (const Symbology& s : kSymbologies) {
        if (s.type == type) return &s;
    }
    return nullptr;
}

// Scans one file; false when it cannot be read.
bool scanFile(const char* path, const std::vector<const Symbology*>& types, const ReadingSettings& settings) {
    // A gray file stays one channel: the readers work on gray pixels.
    std::string problem;
    const cv::Mat pixels = example::readImageFile(path, cv::IMREAD_ANYCOLOR, problem);
    if (pixels.empty()) {
        std::fprintf(stderr, "scan: cannot read image '%s': %s\n", path, problem.c_str());
        return false;
    }
    const auto image = QZVImage::imageWithUIImage(plat::Image::create(pixels));

    // Every read leaves the reader that gave it out of the next reading,
    // until a reading finds nothing or no switch is left. The UPC/EAN
    // switches are one reader: a UPC-A symbol is also an EAN-13 symbol, and
    // a line crossing it obliquely can hold a well-formed EAN-8, so after a
    // UPC/EAN read the image is not searched for another. The stages the
    // multi-reader tried before the one that read found nothing in this
    // image, so their switches are left out too.
    QZVRecognizerResultState state = QZVRecognizerResultStateEmpty;
    bool located = false;
    std::vector<const Symbology*> remaining = types;
    std::vector<std::string> lines;
    while (!remaining.empty()) {
        const auto result = readOnce(image, remaining, settings, state, located);
        if (!result) break;
        const Symbology* read = symbologyOf(result->barcodeType());
        if (!read) break;
        const size_t before = remaining.size();
        std::erase_if(remaining, [&](const Symbology* s) { return s->family == read->family || s->stage < read->stage; });
        lines.push_back("  " + QZVBarcodeRecognizerResult::toTypeName(result->barcodeType()) + ": " +
                        printable(*result) + (result->uncertain() ? " (uncertain)" : ""));
        if (remaining.size() == before) break;  // nothing left out: the next reading would read it again
    }

    std::printf("%s: %s\n", path, stateName(state));
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (lines.empty() && located) {
        std::fprintf(stderr,
                     "scan: %s: a symbol was located but could not be read (is it whole, with its quiet zone, "
                     "inside the image?%s)\n",
                     path, settings.inverse ? "" : " light on dark? try --inverse");
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Unreadable files are reported here, once; the image library stays quiet.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    std::vector<const Symbology*> types;
    ReadingSettings settings;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--barcode") == 0) {
            if (i + 1 >= argc || !parseTypes(argv[++i], types)) return usage();
        } else if (std::strncmp(argv[i], "--barcode=", 10) == 0) {
            if (!parseTypes(argv[i] + 10, types)) return usage();
        } else if (std::strcmp(argv[i], "--inverse") == 0) {
            settings.inverse = true;
        } else if (std::strcmp(argv[i], "--fast") == 0) {
            settings.thorough = false;
        } else if (std::strcmp(argv[i], "--null-quiet-zone") == 0) {
            settings.nullQuietZone = true;
        } else if (std::strcmp(argv[i], "--uncertain") == 0) {
            settings.uncertain = true;
        } else if (std::strcmp(argv[i], "--no-uncertain") == 0) {
            settings.uncertain = false;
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
        if (!scanFile(file, types, settings)) status = 1;
    }
    return status;
}
