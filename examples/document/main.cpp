// document: finds identity cards and travel documents in photos with the
// library's public detectors, through a runner.
//
//   document [--kind card|travel|any] [--output DIR] PHOTO...
//
// travel looks for the machine-readable zone of a passport, an identity card
// or a visa (TD1, TD2, TD3) and derives the whole document from it; card
// looks for the outline of an ID-1 or ID-2 card; any (the default) does both.
// For each photo it prints, per kind searched, what was found, the four
// corners in photo pixels (upper-left, upper-right, lower-left, lower-right),
// the zone's text lines when a zone was read, and the recognizer's state.
// With --output the straightened document is written to DIR as
// NAME-travel.png or NAME-card.png. The exit status is 1 when a photo cannot
// be read or an image cannot be written, 2 for a usage error.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include "CommonFramework/API/Images/QZVImage.h"
#include "CommonFramework/API/Recognizers/QZVDewarpPolicy.h"
#include "CommonFramework/API/Recognizers/QZVDocumentDetector.h"
#include "CommonFramework/API/Recognizers/QZVDocumentSpecification.h"
#include "CommonFramework/API/Recognizers/QZVImageReturnProcessor.h"
#include "CommonFramework/API/Recognizers/QZVMrtdDetector.h"
#include "CommonFramework/API/Recognizers/QZVOcrLayout.h"
#include "CommonFramework/API/Recognizers/QZVProcessorGroup.h"
#include "CommonFramework/API/Recognizers/QZVTemplatingClass.h"
#include "CommonFramework/API/Recognizers/QZVTemplatingRecognizer.h"
#include "CommonFramework/API/Runner/QZVCoordinator.h"
#include "CommonFramework/API/Runner/QZVRecognizerRunner.h"
#include "examples/common/ImageFile.h"
#include "platform/dispatch/Semaphore.h"

namespace {

constexpr const char* kUsage =
    "usage: document [--kind card|travel|any] [--output DIR] PHOTO...\n"
    "Finds identity cards and travel documents in photos and prints, for each photo, what was found,\n"
    "its four corners (upper-left, upper-right, lower-left, lower-right, in photo pixels), the text of\n"
    "a travel document's machine-readable zone and the recognizer's state.\n"
    "  --kind KIND   travel: passports, identity cards and visas by their machine-readable zone\n"
    "                (TD1, TD2, TD3); card: ID-1 and ID-2 cards by their outline; any: both (default)\n"
    "  --output DIR  write each straightened document to DIR as NAME-travel.png or NAME-card.png\n"
    "  -h, --help    print this help and exit\n"
    "Exit status: 0 when every photo was read, 1 when a photo cannot be read or an image cannot be\n"
    "written, 2 for a usage error.\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Keeps the zone text the travel-document detector read and signals the end
// of each photo.
class Reports : public QZVImageProcessingRecognizerRunnerDelegate, public QZVOcrRecognizerRunnerDelegate {
public:
    void recognizerRunnerDidFinishProcessingImage(QZVRecognizerRunner&, const std::shared_ptr<QZVImage>&) override {
        done_.signal();
    }
    void recognizerRunnerDidObtainOcrResult(QZVRecognizerRunner&, const std::shared_ptr<QZVOcrLayout>& layout,
                                            const std::string& name) override {
        if (name != "MrtdDetection") return;
        std::vector<std::string> lines;
        for (const auto& block : layout->blocks()) {
            for (const auto& line : block->lines()) {
                std::string text;
                for (const auto& c : line->chars()) {
                    const char16_t v = c->character()->value();
                    if (v > u' ' && v < 0x7F) text += char(v);  // spacers and line ends left out
                }
                if (!text.empty()) lines.push_back(text);
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        zoneLines_ = std::move(lines);
    }

    void waitForImage() { done_.wait(); }
    std::vector<std::string> zoneLines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return zoneLines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> zoneLines_;
    plat::Semaphore done_{0};
};

// The public detection status as words.
const char* statusName(int64_t status) {
    switch (status) {
        case 1: return "in the photo";
        case 4: return "too small";
        case 512: return "partly outside the photo";
        default: return "unknown status";
    }
}


// A templating recognizer over `detector` whose one class straightens the
// whole document at 250 dots per inch; `image` receives it.
std::shared_ptr<QZVDetectorRecognizer> straighteningRecognizer(const std::shared_ptr<QZVQuadWithSizeDetector>& detector,
                                                               std::shared_ptr<QZVImageReturnProcessor>& image) {
    image = QZVImageReturnProcessor::create();
    auto whole = QZVProcessorGroup::create(cv::Rect2d(0, 0, 1, 1), QZVDPIBasedDewarpPolicy::create(250), {image});
    auto document = QZVTemplatingClass::create();
    // A class without a classifier runs only its classification groups.
    document->setClassificationProcessorGroups({whole});
    auto recognizer = QZVDetectorRecognizer::create(detector);
    recognizer->setTemplatingClasses({document});
    return recognizer;
}

struct Kind {
    const char* name;  // the file name suffix of its image
    std::shared_ptr<QZVDetectorRecognizer> recognizer;
    std::shared_ptr<QZVImageReturnProcessor> image;
};

// Writes the straightened document; false with a message when it cannot.
bool writeImage(const Kind& kind, const std::string& photo, const std::string& directory) {
    const cv::Mat pixels = kind.image->result()->rawImage()->mat();
    if (pixels.empty()) return true;
    const std::string path =
        (std::filesystem::path(directory) / (std::filesystem::path(photo).stem().string() + "-" + kind.name + ".png"))
            .string();
    bool written = false;
    try {
        written = cv::imwrite(path, pixels);
    } catch (const cv::Exception&) {
        written = false;
    }
    if (!written) {
        std::fprintf(stderr, "document: %s: cannot write the image\n", path.c_str());
        return false;
    }
    std::printf("    written: %s (%dx%d)\n", path.c_str(), pixels.cols, pixels.rows);
    return true;
}

// Runs `recognizer` on the photo through a runner of its own: a templating
// recognizer skips a photo on which another one has already classified a
// document. Returns the zone lines the travel-document detector read.
std::vector<std::string> run(const std::shared_ptr<QZVRecognizer>& recognizer, const std::shared_ptr<QZVImage>& image) {
    auto runner = QZVRecognizerRunner::create(std::make_shared<QZVRecognizerCollection>(QZVRecognizerList{recognizer}));
    auto reports = std::make_shared<Reports>();
    runner->setImageProcessingRecognizerRunnerDelegate(reports);
    runner->metadataDelegates()->setOcrRecognizerRunnerDelegate(reports);
    runner->processImage(image);
    reports->waitForImage();
    runner.reset();
    QZVCoordinator::terminateProcessingQueues();
    return reports->zoneLines();
}

// The corners of a native detection as the photo shows them. (The public
// quadrangle relabels the corners of one whose left edge is steep, as a
// phone held upright sees a landscape frame; a photo is seen as it is.)
std::string corners(const Quadrangle& q) {
    char text[160];
    std::snprintf(text, sizeof text, "%d,%d %d,%d %d,%d %d,%d", q.upperLeft().x, q.upperLeft().y, q.upperRight().x,
                  q.upperRight().y, q.lowerLeft().x, q.lowerLeft().y, q.lowerRight().x, q.lowerRight().y);
    return text;
}

// Searches one photo for travel documents and prints what was found.
bool readTravelDocument(const std::string& path, const std::shared_ptr<QZVImage>& image, const std::string& output) {
    auto mrtd = QZVMrtdDetector::create();
    // The outline derived from the zone is replaced by the card's own edges
    // where the two agree.
    mrtd->setUseCardDetector(true);
    // Light print on dark documents is searched for as well.
    mrtd->detector().settings_.optimizeForBlackBackgrounds = true;
    Kind kind{"travel", nullptr, nullptr};
    kind.recognizer = straighteningRecognizer(mrtd, kind.image);
    const std::vector<std::string> lines = run(kind.recognizer, image);
    const std::string state = kind.recognizer->result()->resultStateString();
    const auto& found = mrtd->detector().result();
    static const char* const kLayouts[] = {"TD1", "TD2", "TD3"};
    const int code = found.detectionCode_;
    if (found.detectionStatus_ == 0 || code < 6 || code > 8) {
        std::printf("  travel document: none, %s\n", state.c_str());
        return true;
    }
    std::printf("  travel document: %s, %s, %s\n", kLayouts[code - 6], statusName(mrtd->result()->detectionStatus()),
                state.c_str());
    std::printf("    corners: %s\n", corners(found.detectionLocation_).c_str());
    std::printf("    zone corners: %s\n", corners(found.mrzLocation_).c_str());
    for (std::size_t k = 0; k < lines.size(); ++k)
        std::printf("    %s %s\n", k == 0 ? "zone:" : "     ", lines[k].c_str());
    return output.empty() || writeImage(kind, path, output);
}

// Searches one photo for the outline of a card and prints what was found.
bool readCard(const std::string& path, const std::shared_ptr<QZVImage>& image, const std::string& output) {
    auto cards = QZVDocumentDetector::create(
        {QZVDocumentSpecification::createFromPreset(0), QZVDocumentSpecification::createFromPreset(1)});
    Kind kind{"card", nullptr, nullptr};
    kind.recognizer = straighteningRecognizer(cards, kind.image);
    run(kind.recognizer, image);
    const std::string state = kind.recognizer->result()->resultStateString();
    const auto result = cards->result();
    if (result->detectionStatus() == 2) {
        std::printf("  card: none, %s\n", state.c_str());
        return true;
    }
    // The matched specification, told by its aspect ratio.
    const bool id1 = std::fabs(result->aspectRatio() - 85.6 / 53.98) < 1e-6;
    std::printf("  card: %s, %s, %s\n", id1 ? "ID-1 (85.6 x 54 mm)" : "ID-2 (105 x 74 mm)",
                statusName(result->detectionStatus()), state.c_str());
    std::printf("    corners: %s\n", corners(cards->detector().result().detectionLocation_).c_str());
    return output.empty() || writeImage(kind, path, output);
}

// Reads one photo; false when it cannot be read or an image not written.
bool readPhoto(const std::string& path, bool travel, bool card, const std::string& output) {
    std::string problem;
    const cv::Mat pixels = example::readImageFile(path, cv::IMREAD_COLOR, problem);
    if (pixels.empty()) {
        std::fprintf(stderr, "document: %s: %s\n", path.c_str(), problem.c_str());
        return false;
    }
    const auto image = QZVImage::imageWithUIImage(plat::Image::create(pixels));
    std::printf("%s\n", path.c_str());
    bool ok = true;
    if (travel && !readTravelDocument(path, image, output)) ok = false;
    if (card && !readCard(path, image, output)) ok = false;
    std::fflush(stdout);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Unreadable files are reported here, once; the image library stays quiet.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    std::string kind = "any";
    std::string output;
    std::vector<std::string> photos;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--kind" || arg == "--output") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "document: %s needs a value\n", arg.c_str());
                return usage();
            }
            (arg == "--kind" ? kind : output) = argv[++i];
        } else if (arg.rfind("--kind=", 0) == 0) {
            kind = arg.substr(7);
        } else if (arg.rfind("--output=", 0) == 0) {
            output = arg.substr(9);
        } else if (arg == "--") {
            while (++i < argc) photos.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "document: unknown option '%s'\n", arg.c_str());
            return usage();
        } else {
            photos.push_back(arg);
        }
    }
    if (kind != "card" && kind != "travel" && kind != "any") {
        std::fprintf(stderr, "document: unknown kind '%s'\n", kind.c_str());
        return usage();
    }
    if (photos.empty()) return usage();
    if (!output.empty() && !std::filesystem::is_directory(output)) {
        std::fprintf(stderr, "document: %s: not a directory\n", output.c_str());
        return 1;
    }

    int status = 0;
    for (const std::string& photo : photos)
        if (!readPhoto(photo, kind != "card", kind != "travel", output)) status = 1;
    return status;
}
