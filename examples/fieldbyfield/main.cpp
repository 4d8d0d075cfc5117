// fieldbyfield: the library's field-by-field screen over a webcam or a video
// file. The fields to read are given in order with --field; the screen reads
// the current field until the same text has come out --threshold times in a
// row, shows it on its card, and moves on when Next is pressed. When Next is
// pressed on the last field, every field's value is printed, one
// "FIELD: VALUE" line each, and the program ends.
//
//   fieldbyfield --field KIND [--field KIND]... [OPTION]... [VIDEO | --device N]
//
// In a window (--window) the screen takes the mouse: Next, Skip and the
// strip of titles as on a phone, and the card's text can be corrected with
// the keyboard. Without a window (or with --auto-next) Next is pressed for
// the user half a second after each field's value has appeared. --snapshot
// writes the screen as a PNG when the last field's value has appeared. The
// exit status is 1 when the video or camera cannot be opened, the snapshot
// cannot be written or the source ends before the last field is confirmed,
// 2 for a usage error.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/utils/logger.hpp>

#include "CommonFramework/API/Recognizers/QZVAmountParser.h"
#include "CommonFramework/API/Recognizers/QZVDateParser.h"
#include "CommonFramework/API/Recognizers/QZVEmailParser.h"
#include "CommonFramework/API/Recognizers/QZVIbanParser.h"
#include "CommonFramework/API/Recognizers/QZVLicensePlatesParser.h"
#include "CommonFramework/API/Recognizers/QZVRawParser.h"
#include "CommonFramework/API/Recognizers/QZVTopUpParser.h"
#include "CommonFramework/API/Recognizers/QZVVinParser.h"
#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/Camera/QZVCameraManager.h"
#include "CommonFramework/UI/Controllers/QZVFieldByFieldOverlayViewController.h"
#include "CommonFramework/UI/Controllers/QZVRecognizerRunnerViewController.h"
#include "CommonFramework/UI/Controllers/QZVViewControllerFactory.h"
#include "examples/common/CaptureSource.h"
#include "examples/common/ScreenWindow.h"
#include "platform/dispatch/MainQueue.h"

namespace {

using Clock = std::chrono::steady_clock;

struct FieldKind {
    const char* name;
    const char* title;
    const char* tooltip;
    std::shared_ptr<QZVParser> (*make)();
};

const FieldKind kKinds[] = {
    {"amount", "Amount", "Place the amount in the frame", []() -> std::shared_ptr<QZVParser> { return QZVAmountParser::create(); }},
    {"iban", "IBAN", "Place the IBAN in the frame", []() -> std::shared_ptr<QZVParser> { return QZVIbanParser::create(); }},
    {"date", "Date", "Place the date in the frame", []() -> std::shared_ptr<QZVParser> { return QZVDateParser::create(); }},
    {"e-mail", "E-mail", "Place the e-mail address in the frame",
     []() -> std::shared_ptr<QZVParser> { return QZVEmailParser::create(); }},
    {"vin", "VIN", "Place the vehicle number in the frame", []() -> std::shared_ptr<QZVParser> { return QZVVinParser::create(); }},
    {"plate", "Plate", "Place the licence plate in the frame",
     []() -> std::shared_ptr<QZVParser> { return QZVLicensePlatesParser::create(); }},
    {"top-up", "Top-up", "Place the top-up code in the frame",
     []() -> std::shared_ptr<QZVParser> { return QZVTopUpParser::create(); }},
    {"raw", "Text", "Place the text in the frame", []() -> std::shared_ptr<QZVParser> { return QZVRawParser::create(); }},
};

constexpr const char* kUsage =
    "usage: fieldbyfield --field KIND [--field KIND]... [OPTION]... [VIDEO]\n"
    "Reads form fields one after another with the field-by-field screen and prints their values\n"
    "when Next is pressed on the last field.\n"
    "  --field KIND      a field to read, in order: amount, iban, date, e-mail, vin, plate, top-up or raw\n"
    "  --threshold N     identical reads in a row that confirm a value (default 2)\n"
    "  --region W,H      the viewfinder's size as fractions of the screen (default 0.8,0.2)\n"
    "  --device N        read camera N (the default when no VIDEO is given: camera 0)\n"
    "  --window          show the screen in a window (q closes it; the mouse taps and swipes)\n"
    "  --auto-next       press Next when a field's value has appeared (always so without a window)\n"
    "  --snapshot FILE   write the screen as a PNG when the last field's value has appeared\n"
    "  -h, --help        print this help and exit\n"
    "Exit status: 0 when the values were printed, 1 when the video or camera cannot be opened, the\n"
    "snapshot cannot be written or the source ends first, 2 for a usage error.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

const FieldKind* kindNamed(const std::string& name) {
    for (const FieldKind& kind : kKinds) {
        if (name == kind.name) return &kind;
    }
    return nullptr;
}

std::atomic<bool> interrupted{false};

// Prints the values when the screen reports the last field confirmed (main thread).
class Printer : public QZVFieldByFieldOverlayViewControllerDelegate {
public:
    void fieldByFieldOverlayViewControllerDidFinishScanningWithElements(QZVFieldByFieldOverlayViewController&,
                                                                       const QZVScanElements& elements) override {
        if (done) return;
        for (const auto& element : elements) {
            std::printf("%s: %s\n", element->identifier().c_str(), element->value().value_or("").c_str());
        }
        std::fflush(stdout);
        done = true;
    }
    void fieldByFieldOverlayViewControllerWillClose(QZVFieldByFieldOverlayViewController&) override {
        interrupted = true;
    }

    bool done = false;
};

bool parseRegion(const std::string& text, float& width, float& height) {
    char* end = nullptr;
    const double w = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != ',') return false;
    const char* rest = end + 1;
    const double h = std::strtod(rest, &end);
    if (end == rest || *end != '\0') return false;
    if (!(w > 0 && w <= 1 && h > 0 && h <= 1)) return false;
    width = float(w);
    height = float(h);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    std::vector<const FieldKind*> fields;
    std::string video;
    int deviceIndex = -1;
    long threshold = 2;
    float regionWidth = 0.8f;
    float regionHeight = 0.2f;
    bool window = false;
    bool autoNext = false;
    std::string snapshot;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--field") {
            if (i + 1 >= argc) return usage();
            const FieldKind* kind = kindNamed(argv[++i]);
            if (!kind) {
                std::fprintf(stderr, "fieldbyfield: unknown field kind '%s'\n", argv[i]);
                return usage();
            }
            fields.push_back(kind);
        } else if (arg == "--threshold") {
            if (i + 1 >= argc) return usage();
            char* end = nullptr;
            threshold = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || threshold < 0 || threshold > 100) {
                std::fprintf(stderr, "fieldbyfield: --threshold: '%s' is not a count from 0 to 100\n", argv[i]);
                return usage();
            }
        } else if (arg == "--region") {
            if (i + 1 >= argc) return usage();
            if (!parseRegion(argv[++i], regionWidth, regionHeight)) {
                std::fprintf(stderr, "fieldbyfield: --region: '%s' is not W,H with fractions above 0 up to 1\n",
                             argv[i]);
                return usage();
            }
        } else if (arg == "--device") {
            if (i + 1 >= argc) return usage();
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || n < 0 || n > 255) {
                std::fprintf(stderr, "fieldbyfield: --device: '%s' is not a camera number\n", argv[i]);
                return usage();
            }
            deviceIndex = int(n);
        } else if (arg == "--window") {
            window = true;
        } else if (arg == "--auto-next") {
            autoNext = true;
        } else if (arg == "--snapshot") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return usage();
            snapshot = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "fieldbyfield: unknown option '%s'\n", arg.c_str());
            return usage();
        } else if (video.empty()) {
            video = arg;
        } else {
            std::fprintf(stderr, "fieldbyfield: more than one video given\n");
            return usage();
        }
    }
    if (fields.empty()) {
        std::fprintf(stderr, "fieldbyfield: give at least one --field\n");
        return usage();
    }
    if (!video.empty() && deviceIndex >= 0) {
        std::fprintf(stderr, "fieldbyfield: give a video or --device, not both\n");
        return usage();
    }
    if (video.empty() && deviceIndex < 0) deviceIndex = 0;

    std::string sourceName;
    if (!example::installCaptureSource("fieldbyfield", video, deviceIndex, sourceName)) return 1;

    auto elements = std::make_shared<QZVScanElements>();
    for (const FieldKind* kind : fields) {
        auto element = QZVScanElement::create(kind->name, kind->make());
        element->setLocalizedTitle(kind->title);
        element->setLocalizedTooltip(kind->tooltip);
        element->setScanningRegionWidth(regionWidth);
        element->setScanningRegionHeight(regionHeight);
        elements->push_back(element);
    }
    auto settings = std::make_shared<QZVFieldByFieldOverlaySettings>(elements);
    settings->setConsecutiveScanThreshold(threshold);
    auto camera = std::make_shared<QZVCameraSettings>();
    camera->setCameraPreset(QZVCameraPreset480p);
    settings->setCameraSettings(camera);
    auto printer = std::make_shared<Printer>();
    auto overlay = QZVFieldByFieldOverlayViewController::create(settings, printer);
    // Frames are read as they come: landscape, the way the source delivers them.
    QZVBaseCameraViewController::setStatusBarOrientation(3);
    auto screen = QZVViewControllerFactory::recognizerRunnerViewControllerWithOverlayViewController(overlay);
    if (!screen) {
        std::fprintf(stderr, "fieldbyfield: %s: no camera to scan with\n", sourceName.c_str());
        return 1;
    }

    std::signal(SIGINT, [](int) { interrupted = true; });
    // The screen is the root of a window, which makes it appear.
    example::ScreenWindow shown = example::showScreen("fieldbyfield", screen, {640, 480}, window);
    const auto& root = shown.root;
    const auto& host = shown.host;
    if (!host) autoNext = true;

    const auto manager = screen->cameraManager();
    bool snapshotWritten = false;
    int status = 0;
    // When the value on the card appeared (the epoch while none shows).
    Clock::time_point valueShownAt{};
    std::optional<Clock::time_point> sourceEndedAt;
    while (!interrupted && !printer->done) {
        plat::MainQueue::drain();
        // A value on the card, the strip at rest: what the user sees before pressing Next.
        const auto& next = overlay->buttonNext();
        const bool valueShown = next->isEnabled() && !next->isHidden() && overlay->movingPivotView() == 0 &&
                                overlay->scanResultView()->shown();
        if (!valueShown) {
            valueShownAt = {};
        } else if (valueShownAt == Clock::time_point{}) {
            valueShownAt = Clock::now();
        } else if (Clock::now() - valueShownAt > std::chrono::milliseconds(500)) {
            const bool last = overlay->currentElementIndex() + 1 == overlay->scanElements().size();
            if (last && !snapshot.empty() && !snapshotWritten) {
                snapshotWritten = true;
                if (!example::writeSnapshot(shown, snapshot)) {
                    std::fprintf(stderr, "fieldbyfield: %s: cannot write the snapshot\n", snapshot.c_str());
                    status = 1;
                }
            }
            if (autoNext) {
                // A tap on Next, where the user would tap.
                const cv::Rect2d frame = next->frame();
                root->tap(next->superview()->convertPoint({frame.x + frame.width / 2, frame.y + frame.height / 2},
                                                          nullptr));
                valueShownAt = {};
            }
        }
        const auto session = manager->session();
        if (session && session->sourceEnded() && !sourceEndedAt) {
            // The frames on their way are still read, and the last value may still be confirmed.
            if (auto output = manager->videoDataOutput()) output->waitUntilIdle(std::chrono::seconds(30));
            sourceEndedAt = Clock::now();
        }
        if (sourceEndedAt && Clock::now() - *sourceEndedAt > std::chrono::seconds(2)) break;
        if (host) {
            const int key = host->run(30);
            auto& keyboard = root->keyboard();
            if (keyboard.isVisible()) {
                if (key == 13 || key == 10) {
                    keyboard.pressReturn();
                } else if (key == 8 || key == 127) {
                    keyboard.backspace();
                } else if (key >= 32 && key < 127) {
                    keyboard.type(std::string(1, char(key)));
                }
            } else if (key == 'q') {
                break;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const uint64_t frames = example::stopScreen(*screen);
    if (frames == 0) {
        std::fprintf(stderr, "fieldbyfield: %s: no frames were delivered\n", sourceName.c_str());
        return 1;
    }
    if (!printer->done && !interrupted) {
        std::fprintf(stderr, "fieldbyfield: %s: the source ended before the last field was confirmed\n",
                     sourceName.c_str());
        return 1;
    }
    if (!snapshot.empty() && !snapshotWritten && printer->done) {
        std::fprintf(stderr, "fieldbyfield: %s: no snapshot written\n", snapshot.c_str());
        return 1;
    }
    return status;
}
