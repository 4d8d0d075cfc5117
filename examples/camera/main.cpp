// camera: reads barcodes live from a webcam or a video file through the
// library's scanning screen (the barcode overlay hosted by a runner view
// controller) and prints the text of each symbol once, when it is first
// recognised. With --document it runs the document-capture screen instead:
// the first document captured automatically (or with the window's take-picture
// button) is straightened and written to the --output file, upright as the
// screen shows it.
//
//   camera [--barcode TYPES] [--window] [--snapshot FILE] [VIDEO | --device N]
//   camera --document [--output FILE] [--window] [--snapshot FILE] [VIDEO | --device N]
//
// TYPES is a comma-separated list of qr, datamatrix, aztec, pdf417, code128,
// code39, ean13, ean8, upca, upce, itf, or all (the default). Without VIDEO
// and --device, camera 0 is used. A video file is read at its own pace and
// the program ends with it; a camera runs until the window's q key or an
// interrupt. Each reader (the UPC/EAN symbologies are one) reads its own
// symbol of a frame, so symbols of different kinds in view are all printed.
// --snapshot writes the screen (camera picture under the overlay) as a PNG
// once it has settled (the picture faded in) after the first symbol has been
// read, or with --document while a document is in view. The exit status is 1
// when the video or camera cannot be opened or the snapshot cannot be
// written or taken, 2 for a usage error; with --document also 1 when no
// document was captured, and the message says why: the furthest the frames
// came (too blurred, no document found, partly outside, too small, never
// held steady, or its picture not recognised) and how many stopped where.

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/utils/logger.hpp>

#include <opencv2/imgcodecs.hpp>

#include "CommonFramework/API/Recognizers/QZVBarcodeRecognizer.h"
#include "CommonFramework/API/Recognizers/QZVDocumentCaptureRecognizer.h"
#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Utils/QZVKelvatriSDK.h"
#include "CommonFramework/Camera/QZVCameraManager.h"
#include "CommonFramework/UI/Controllers/QZVBarcodeOverlayViewController.h"
#include "CommonFramework/UI/Controllers/QZVDocumentCaptureOverlayViewController.h"
#include "core/runtime/ResourceBundle.h"
#include "CommonFramework/UI/Controllers/QZVViewControllerFactory.h"
#include "examples/common/CaptureSource.h"
#include "examples/common/ScreenWindow.h"
#include "platform/dispatch/MainQueue.h"

namespace {

using Enable = void (QZVBarcodeRecognizer::*)(bool);

struct Symbology {
    const char* name;
    Enable enable;
    int family;  // the reader: the UPC/EAN switches share one, every other switch has its own
};

const Symbology kSymbologies[] = {
    {"qr", &QZVBarcodeRecognizer::setScanQrCode, 0},         {"datamatrix", &QZVBarcodeRecognizer::setScanDataMatrix, 1},
    {"aztec", &QZVBarcodeRecognizer::setScanAztecCode, 2},   {"pdf417", &QZVBarcodeRecognizer::setScanPdf417, 3},
    {"code128", &QZVBarcodeRecognizer::setScanCode128, 4},   {"code39", &QZVBarcodeRecognizer::setScanCode39, 5},
    {"ean13", &QZVBarcodeRecognizer::setScanEan13, 6},       {"ean8", &QZVBarcodeRecognizer::setScanEan8, 6},
    {"upca", &QZVBarcodeRecognizer::setScanUpca, 6},         {"upce", &QZVBarcodeRecognizer::setScanUpce, 6},
    {"itf", &QZVBarcodeRecognizer::setScanItf, 7},
};
constexpr int kFamilies = 8;

constexpr const char* kUsage =
    "usage: camera [OPTION]... [VIDEO]\n"
    "Reads barcodes live from a camera or a video file and prints each symbol's text once;\n"
    "with --document, captures a document and writes it straightened.\n"
    "  --barcode TYPES  the symbologies to read: comma-separated qr, datamatrix, aztec, pdf417,\n"
    "                   code128, code39, ean13, ean8, upca, upce, itf, or all (the default)\n"
    "  --document       capture a document instead and write it straightened (see --output)\n"
    "  --output FILE    where --document writes the straightened document (default document.png)\n"
    "  --device N       read camera N (the default when no VIDEO is given: camera 0)\n"
    "  --window         show the scanning screen in a window (q closes it)\n"
    "  --snapshot FILE  write the screen as a PNG after the first symbol is read (with\n"
    "                   --document: while a document is in view)\n"
    "  -h, --help       print this help and exit\n"
    "Exit status: 0 when done, 1 when the video or camera cannot be opened, the snapshot\n"
    "or document cannot be written or no document was captured (the message says why),\n"
    "2 for a usage error.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// The frames the screen reads. Symbols: frames of the source's shape (cut to
// another, a wide picture would lose its sides and the symbols there).
// Documents: the source's own frames, never scaled up: a 640 x 480 picture
// blown up to 1280 x 720 is cut above and below (a page filling the height
// is no longer whole) and is twice as soft, so the quality gate refuses
// frames whose text still reads.
QZVCameraPreset cameraPresetFor(cv::Size frameSize, bool document) {
    if (document) return QZVCameraPresetHigh;
    const bool wide = frameSize.height > 0 && double(frameSize.width) / frameSize.height > 1.5;
    return wide ? QZVCameraPreset720p : QZVCameraPreset480p;
}

// The screen has the frames' shape, 640 points wide: the screen reads what
// it shows, so a screen of another shape would leave the frames' sides
// unread.
cv::Size2d screenSizeFor(QZVCameraPreset preset, cv::Size frameSize) {
    if (preset == QZVCameraPreset720p) return {640, 360};
    if (preset == QZVCameraPresetHigh && frameSize.width > 0 && frameSize.height > 0)
        return {640, std::round(640.0 * frameSize.height / frameSize.width)};
    return {640, 480};
}

// One recognizer per reader that `list` names: a recognizer reads one symbol
// of a frame, so each reader gets its own and a frame's symbols of different
// kinds are all read. Empty after a usage error.
std::vector<std::shared_ptr<QZVBarcodeRecognizer>> recognizersFor(const std::string& list) {
    std::vector<std::shared_ptr<QZVBarcodeRecognizer>> byFamily(kFamilies);
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        start = comma + 1;
        bool found = false;
        for (const Symbology& s : kSymbologies) {
            if (name == "all" || name == s.name) {
                auto& recognizer = byFamily[size_t(s.family)];
                if (!recognizer) recognizer = QZVBarcodeRecognizer::create();
                (*recognizer.*s.enable)(true);
                found = true;
            }
        }
        if (!found) {
            std::fprintf(stderr, "camera: unknown barcode type '%s'\n", name.c_str());
            return {};
        }
    }
    std::erase(byFamily, nullptr);
    return byFamily;
}

// Prints the text of every Valid result the first time it is seen; runs on
// the frame processing queue.
std::atomic<bool> interrupted{false};

class Printer : public QZVBarcodeOverlayViewControllerDelegate {
public:
    explicit Printer(std::vector<std::shared_ptr<QZVBarcodeRecognizer>> recognizers)
        : recognizers_(std::move(recognizers)) {}

    void barcodeOverlayViewControllerDidFinishScanning(QZVBarcodeOverlayViewController&,
                                                       QZVRecognizerResultState state) override {
        if (state != QZVRecognizerResultStateValid) return;
        for (const auto& recognizer : recognizers_) {
            const auto result = recognizer->result();
            if (!result || result->resultState() != QZVRecognizerResultStateValid) continue;
            const std::string text = result->stringData();
            std::lock_guard<std::mutex> lock(mutex_);
            if (!printed_.insert(text).second) continue;
            found = true;
            std::printf("%s: %s\n", QZVBarcodeRecognizerResult::toTypeName(result->barcodeType()).c_str(),
                        text.c_str());
            std::fflush(stdout);
        }
    }
    void barcodeOverlayViewControllerDidTapClose(QZVBarcodeOverlayViewController&) override { interrupted = true; }

    /// A symbol has been printed.
    std::atomic<bool> found{false};

private:
    std::vector<std::shared_ptr<QZVBarcodeRecognizer>> recognizers_;
    std::mutex mutex_;
    std::set<std::string> printed_;
};

// Writes the straightened document of the first capture whose still was
// recognised; main thread.
class DocumentWriter : public QZVDocumentCaptureOverlayViewControllerDelegate {
public:
    DocumentWriter(std::shared_ptr<QZVDocumentCaptureRecognizer> recognizer, std::string path)
        : recognizer_(std::move(recognizer)), path_(std::move(path)) {}

    void documentCaptureOverlayViewControllerDidCaptureHighResolutionImage(QZVDocumentCaptureOverlayViewController&,
                                                                          const std::shared_ptr<QZVImage>&,
                                                                          QZVRecognizerResultState state) override {
        if (done) return;
        if (state != QZVRecognizerResultStateValid) {
            ++refusedStills;
            return;
        }
        // Read now: scanning resumes from a reset state after this call.
        const cv::Mat image = recognizer_->result()->fullDocumentImage()->mat();
        if (image.empty()) return;
        done = true;
        if (!cv::imwrite(path_, image)) {
            std::fprintf(stderr, "camera: %s: cannot write the document\n", path_.c_str());
            failed = true;
            return;
        }
        std::printf("Document: %dx%d written to %s\n", image.cols, image.rows, path_.c_str());
        std::fflush(stdout);
    }
    void documentCaptureOverlayViewControllerDidFinishScanning(QZVDocumentCaptureOverlayViewController&,
                                                               QZVRecognizerResultState) override {}
    void documentCaptureOverlayViewControllerDidTapClose(QZVDocumentCaptureOverlayViewController&) override {
        interrupted = true;
    }

    /// Why nothing was captured, on the camera frames since the last capture
    /// (the furthest gate any of them reached) and the stills.
    std::string whyNothingCaptured() const {
        const Tally t = recognizer_->recognizer().tally();
        std::string why;
        if (refusedStills > 0) {
            why = "the document was seen steady, but no picture of it was recognised";
        } else if (t.frames == 0) {
            why = "no frame was looked at";
        } else if (t.unsteady > 0) {
            why = "the document was never held steady";
        } else if (t.tooSmall > 0) {
            why = "the document was too small in the frame";
        } else if (t.partlyOutside > 0) {
            why = "the document was never wholly in the frame";
        } else if (t.notFound > 0) {
            why = "no document was found";
        } else {
            why = "every frame was too blurred, or showed nothing sharp";
        }
        char counts[200];
        std::snprintf(counts, sizeof counts,
                      " (of %u frames: %u too blurred, %u without a document, %u partly outside, %u too small, "
                      "%u unsteady)",
                      t.frames, t.blurred, t.notFound, t.partlyOutside, t.tooSmall, t.unsteady);
        return why + counts;
    }

    bool done = false;
    bool failed = false;
    int refusedStills = 0;

private:
    using Tally = qzx::Recognizers::DocumentCaptureRecognizer::Tally;
    std::shared_ptr<QZVDocumentCaptureRecognizer> recognizer_;
    std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    std::string types;
    std::string video;
    int deviceIndex = -1;
    bool window = false;
    std::string snapshot;
    bool document = false;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--document") == 0) {
            document = true;
        } else if (std::strcmp(argv[i], "--output") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return usage();
            output = argv[++i];
        } else if (std::strcmp(argv[i], "--barcode") == 0) {
            if (i + 1 >= argc) return usage();
            types = argv[++i];
        } else if (std::strncmp(argv[i], "--barcode=", 10) == 0) {
            types = argv[i] + 10;
        } else if (std::strcmp(argv[i], "--device") == 0) {
            if (i + 1 >= argc) return usage();
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || n < 0 || n > 255) {
                std::fprintf(stderr, "camera: --device: '%s' is not a camera number\n", argv[i]);
                return usage();
            }
            deviceIndex = int(n);
        } else if (std::strcmp(argv[i], "--window") == 0) {
            window = true;
        } else if (std::strcmp(argv[i], "--snapshot") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return usage();
            snapshot = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "camera: unknown option '%s'\n", argv[i]);
            return usage();
        } else if (video.empty()) {
            video = argv[i];
        } else {
            std::fprintf(stderr, "camera: more than one video given\n");
            return usage();
        }
    }
    if (!video.empty() && deviceIndex >= 0) {
        std::fprintf(stderr, "camera: give a video or --device, not both\n");
        return usage();
    }
    if (video.empty() && deviceIndex < 0) deviceIndex = 0;
    if (document && !types.empty()) {
        std::fprintf(stderr, "camera: --document takes no --barcode\n");
        return usage();
    }
    if (!output.empty() && !document) {
        std::fprintf(stderr, "camera: --output goes with --document\n");
        return usage();
    }
    if (output.empty()) output = "document.png";

    const auto recognizers = recognizersFor(types.empty() ? "all" : types);
    if (recognizers.empty()) return usage();

    std::string sourceName;
    cv::Size frameSize;
    if (!example::installCaptureSource("camera", video, deviceIndex, sourceName, &frameSize)) return 1;

    const QZVCameraPreset preset = cameraPresetFor(frameSize, document);
    const cv::Size2d screenSize = screenSizeFor(preset, frameSize);
    auto settings = std::make_shared<QZVCameraSettings>();
    settings->setCameraPreset(preset);
    auto printer = std::make_shared<Printer>(recognizers);
    std::shared_ptr<DocumentWriter> writer;
    std::shared_ptr<QZVDocumentCaptureOverlayViewController> documentOverlay;
    std::shared_ptr<QZVOverlayViewController> overlay;
    if (document) {
        // The document network lives in the bundle's "deep" folder.
        QZVKelvatriSDK::sharedInstance();
        qzx::setResourcesBundlePath(qzx::resourcesBundlePath() + "/deep");
        auto capture = QZVDocumentCaptureRecognizer::create();
        capture->setReturnFullDocumentImage(true);
        writer = std::make_shared<DocumentWriter>(capture, output);
        auto captureSettings = std::make_shared<QZVDocumentCaptureOverlaySettings>();
        captureSettings->setCameraSettings(settings);
        documentOverlay = QZVDocumentCaptureOverlayViewController::create(captureSettings, capture, writer);
        overlay = documentOverlay;
    } else {
        auto collection = std::make_shared<QZVRecognizerCollection>(
            QZVRecognizerList(recognizers.begin(), recognizers.end()));
        // Each reader reports its symbol of a frame.
        collection->setAllowMultipleResults(true);
        overlay = QZVBarcodeOverlayViewController::create(std::make_shared<QZVBarcodeOverlaySettings>(), collection,
                                                          printer);
        overlay->setCameraSettings(settings);
    }
    // Frames are read as they come: landscape, the way the source delivers
    // them, so the screen shows them upright and a document comes out upright.
    QZVBaseCameraViewController::setStatusBarOrientation(3);
    auto screen = QZVViewControllerFactory::recognizerRunnerViewControllerWithOverlayViewController(overlay);
    if (!screen) {
        std::fprintf(stderr, "camera: %s: no camera to scan with\n", sourceName.c_str());
        return 1;
    }

    std::signal(SIGINT, [](int) { interrupted = true; });
    // The screen is the root of a window, which makes it appear. It has the
    // frames' shape: the screen reads what it shows, so a screen of another
    // shape would leave the frames' sides unread.
    example::ScreenWindow shown = example::showScreen("camera", screen, screenSize, window);

    const auto manager = screen->cameraManager();
    // A document is looked at once the camera has focused, as a camera does
    // when it starts: until a focus pass has ended the quality gate takes the
    // stricter threshold of an unfocused camera, and soft frames whose text
    // still reads (1280x720 at blur sigma 1.5) would all be refused.
    if (document && manager) manager->requestFocus();
    bool snapshotWritten = false;
    int status = 0;
    std::chrono::steady_clock::time_point endedAt{};
    while (!interrupted) {
        plat::MainQueue::drain();
        const auto session = manager->session();
        // Taken once the screen has settled: after the first symbol, or with
        // a document in view.
        const bool worthShowing =
            document ? documentOverlay->detectionState() == 2 || documentOverlay->detectionState() == 3
                     : bool(printer->found);
        // The take-picture button spins for as long as the screen searches.
        const plat::View* spinning = document ? documentOverlay->takePictureButton().get() : nullptr;
        if (!snapshot.empty() && !snapshotWritten && worthShowing && example::screenSettled(*screen, spinning)) {
            snapshotWritten = true;
            if (!example::writeSnapshot(shown, snapshot)) {
                std::fprintf(stderr, "camera: %s: cannot write the snapshot\n", snapshot.c_str());
                status = 1;
            }
        }
        if (writer && writer->done && (snapshot.empty() || snapshotWritten)) break;
        if (session && session->sourceEnded()) {
            // A capture under way when the video ends is given ten seconds.
            if (!writer || writer->done) break;
            if (endedAt == std::chrono::steady_clock::time_point{}) endedAt = std::chrono::steady_clock::now();
            if (std::chrono::steady_clock::now() - endedAt > std::chrono::seconds(10)) break;
        }
        if (shown.host) {
            if (shown.host->run(30) == 'q') break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The frames on their way are still read.
    const uint64_t frames = example::stopScreen(*screen);
    if (frames == 0) {
        std::fprintf(stderr, "camera: %s: no frames were delivered\n", sourceName.c_str());
        return 1;
    }
    if (writer && !writer->done) {
        std::fprintf(stderr, "camera: %s: no document was captured: %s\n", sourceName.c_str(),
                     writer->whyNothingCaptured().c_str());
        return 1;
    }
    if (writer && writer->failed) return 1;
    if (!snapshot.empty() && !snapshotWritten) {
        std::fprintf(stderr, "camera: %s: %s, no snapshot written\n", snapshot.c_str(),
                     document ? "no document was in view" : "no symbol was read");
        return 1;
    }
    return status;
}
