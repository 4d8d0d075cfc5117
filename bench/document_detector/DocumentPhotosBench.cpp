// The documents table: travel documents and cards in rendered photos (TD1
// cards, TD2 cards, TD3 passport pages in OCR-B, and TD1 cards of light
// print on a dark ground) at several angles, tilts, scales, backgrounds and
// lightings, and table tops without a document. Each row is one kind of
// photo; its counters are measured once over all its photos:
//   photos     photos in the row
//   found      % whose document the travel-document detector (zone, derived
//              outline refined by the card detector, dark-ground search on,
//              as the document example runs it) reports with the right kind
//              and every corner within 3 % of the photo's diagonal
//   zone       % whose zone text is read exactly
//   card       % whose outline the document detector (ID-1 and ID-2 cards)
//              finds within the same 3 %
//   reported   photos on which a detector reports a document where there is
//              none (the empty row; elsewhere 0)
// The timed loop runs the travel-document detector on one photo per
// iteration, on one worker: the time is the time per photo on one core.

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/BenchWorkers.h"
#include "core/imaging/MatCameraFrame.h"
#include "core/runtime/ResourceBundle.h"
#include "parsing/RecognitionContext.h"
#include "parsing/SharedTarvicEngine.h"
#include "recognition/detectors/DocumentDetector.h"
#include "recognition/detectors/MRTDDetector.h"
#include "tests/recognition/detectors/MrzScenes.h"

namespace {

namespace scenes = qzx::mrz_scenes;
using qzx::detector::Detectors::DocumentDetector;
using qzx::detector::Detectors::DocumentDetectorEntity;
using qzx::detector::Detectors::MRTDDetector;
using qzx::detector::Detectors::MRTDDetectorEntity;
using scenes::Layout;

struct Row {
    Layout layout;
    bool inverted;
    bool withDocument;
    std::vector<double> widths;
    /// Cycle through TD1, TD2 and TD3 instead of `layout`.
    bool allLayouts = false;
};

const Row kRows[] = {
    {Layout::kTD1, false, true, {0.6, 0.75}},
    {Layout::kTD2, false, true, {0.6, 0.75}},
    {Layout::kTD3, false, true, {0.6, 0.75}},
    {Layout::kTD1, true, true, {0.6, 0.75}},
    // Documents 45 % of the photo's width: a passport page's filler
    // characters then have fewer dark pixels than the zone finder's smallest
    // character (a 38400th of the frame).
    {Layout::kTD1, false, true, {0.45}, true},
    {Layout::kTD3, false, false, {0.6, 0.75}},
};

// Angles -15 to 15 degrees, tilts 0 and 8 degrees (alternately to either
// side), the row's document widths as fractions of the photo's, and two
// backgrounds: smooth with streaks under even light, grainy wood under light
// that falls to 70 % across the photo.
std::vector<scenes::Photo> photosOf(const Row& row) {
    std::vector<scenes::Photo> photos;
    unsigned seed = 1;
    for (double angle : {-15.0, -7.0, 0.0, 7.0, 15.0})
        for (double tilt : {0.0, 8.0})
            for (double width : row.widths)
                for (int look = 0; look < 2; ++look) {
                    scenes::Photo p;
                    p.layout = row.allLayouts ? Layout(seed % 3) : row.layout;
                    p.inverted = row.inverted;
                    p.withDocument = row.withDocument;
                    p.rotationDegrees = angle;
                    p.tiltDegrees = (seed % 2 ? tilt : -tilt);
                    p.documentWidth = width;
                    p.backgroundKind = look;
                    p.lightFalloff = look == 0 ? 1.0 : 0.7;
                    p.seed = seed++;
                    photos.push_back(p);
                }
    return photos;
}

void useLibraryEngine() {
    static const bool once = [] {
        qzx::setResourcesBundlePath(std::string(KELVATRI_SOURCE_DIR) + "/resources");
        return true;
    }();
    (void)once;
}

MRTDDetectorEntity travelDetector() {
    MRTDDetector::Settings settings;
    settings.useCardDetector = true;
    settings.optimizeForBlackBackgrounds = true;
    MRTDDetectorEntity detector(settings);
    detector.initialize();
    return detector;
}

DocumentDetectorEntity cardDetector() {
    DocumentDetector::Settings settings;
    settings.specifications = {scanner::DocumentSpecification::createFromPreset(0),
                               scanner::DocumentSpecification::createFromPreset(1)};
    DocumentDetectorEntity detector(settings);
    detector.initialize();
    return detector;
}

// Every corner (upper-left, upper-right, lower-left, lower-right) within 3 %
// of the diagonal of the truth (upper-left, upper-right, lower-right,
// lower-left).
bool within(const Quadrangle& found, const std::array<cv::Point2f, 4>& truth, cv::Size frame) {
    const double limit = 0.03 * std::hypot(frame.width, frame.height);
    const int order[4] = {0, 1, 3, 2};
    for (int k = 0; k < 4; ++k) {
        const cv::Point_<short> p = found.points_[std::size_t(k)];
        if (cv::norm(cv::Point2f(p.x, p.y) - truth[std::size_t(order[k])]) > limit) return false;
    }
    return true;
}

std::vector<std::string> zoneText(const ocr::OcrResult* result) {
    std::vector<std::string> lines;
    if (result == nullptr) return lines;
    for (const ocr::OcrBlock& block : result->blocks_)
        for (const ocr::OcrLine& line : block.lines_) {
            std::string text;
            for (const ocr::CharWithVariants& c : line.chars_)
                if (c.char_.value > ' ') text += char(c.char_.value);
            lines.push_back(text);
        }
    return lines;
}

struct Score {
    int photos = 0, found = 0, zone = 0, card = 0, reported = 0;
};

Score scoreRow(const Row& row) {
    useLibraryEngine();
    Score score;
    for (const scenes::Photo& photo : photosOf(row)) {
        const int code = photo.layout == Layout::kTD1 ? 6 : photo.layout == Layout::kTD2 ? 7 : 8;
        const scenes::RenderedScene scene = scenes::renderPhoto(photo);
        mv::MatFrameOptions options;
        options.isStillImage = true;
        mv::MatCameraFrame frame(scene.bgr, options, nullptr, nullptr);
        qzx::RecognitionContext travelContext, cardContext;
        travelContext.cameraFrame_ = &frame;
        cardContext.cameraFrame_ = &frame;
        MRTDDetectorEntity travel = travelDetector();
        DocumentDetectorEntity card = cardDetector();
        travel.detect(travelContext);
        card.detect(cardContext);
        ++score.photos;
        if (!row.withDocument) {
            if (travel.result().detectionCode_ != 0 || card.result().detectionStatus_ != 0) ++score.reported;
            continue;
        }
        if (travel.result().detectionCode_ == code && within(travel.result().detectionLocation_, scene.document, photo.frame))
            ++score.found;
        if (travel.result().detectionCode_ != 0 && zoneText(travel.result().ocrResult_) == scene.lines) ++score.zone;
        if (card.result().detectionStatus_ != 0 && within(card.result().detectionLocation_, scene.document, photo.frame))
            ++score.card;
    }
    return score;
}

void BM_Documents(benchmark::State& state, int rowIndex) {
    benchutil::Workers workers(state);
    const Row& row = kRows[rowIndex];
    const Score score = scoreRow(row);
    std::vector<cv::Mat> images;
    for (const scenes::Photo& photo : photosOf(row)) images.push_back(scenes::renderPhoto(photo).bgr);
    MRTDDetectorEntity travel = travelDetector();
    mv::MatFrameOptions options;
    options.isStillImage = true;
    std::size_t next = 0;
    for (auto _ : state) {
        mv::MatCameraFrame frame(images[next], options, nullptr, nullptr);
        qzx::RecognitionContext context;
        context.cameraFrame_ = &frame;
        travel.detect(context);
        next = (next + 1) % images.size();
    }
    const double n = score.photos;
    state.counters["photos"] = n;
    state.counters["found%"] = 100.0 * score.found / n;
    state.counters["zone%"] = 100.0 * score.zone / n;
    state.counters["card%"] = 100.0 * score.card / n;
    state.counters["reported"] = score.reported;
}
BENCHMARK_CAPTURE(BM_Documents, td1, 0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_Documents, td2, 1)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_Documents, td3, 2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_Documents, td1_light_on_dark, 3)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_Documents, small_any_kind, 4)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_Documents, no_document, 5)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
