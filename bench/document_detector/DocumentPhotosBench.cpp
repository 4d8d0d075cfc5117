// The documents table: travel documents and cards in rendered photos (TD1
// cards, TD2 cards, TD3 passport pages in OCR-B, and TD1 cards of light
// print on a dark ground) at several angles, tilts, scales, backgrounds and
// lightings, and table tops and circuit boards without a document. Each row
// is one kind of photo; its counters are measured once over all its photos:
//   photos     photos in the row
//   found      % on which the travel-document detector (zone, derived
//              outline refined by the card detector, dark-ground search on,
//              as the document example runs it) reports the right kind
//   within     % found with every corner within 3 % of the photo's diagonal
//   worst      the largest corner error among the found, % of the diagonal
//   zone       % whose zone text is read exactly
//   card       % whose outline the document detector (ID-1 and ID-2 cards)
//              finds within the same 3 %
//   reported   photos on which a detector reports a document where there is
//              none (the rows without documents; elsewhere 0)
// With KELVATRI_DOCUMENTS_LIST set, every photo's outcome is written to
// standard error: the travel document's code, the corner error of the
// outline derived from the zone alone and of the reported one, how far the
// card's corners lie from the derived ones, whether the zone was read.
// Rows named heldout_* have seeds, angles, tilts, sizes and backgrounds
// (a checked tablecloth among them) of their own: they are only reported,
// never used to choose a constant.
// The timed loop runs the travel-document detector on one photo per
// iteration, on one worker: the time is the time per photo on one core.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
    /// The backgrounds' kinds, in turn (Photo::backgroundKind).
    std::vector<int> backgrounds = {0, 1};
    bool heldOut = false;
};

const Row kRows[] = {
    {Layout::kTD1, false, true, {0.6, 0.75}},
    {Layout::kTD2, false, true, {0.6, 0.75}},
    {Layout::kTD3, false, true, {0.6, 0.75}},
    {Layout::kTD1, true, true, {0.6, 0.75}},
    // Documents 45 % of the photo's width: a passport page's filler
    // characters then have fewer dark pixels than a 38400th of the frame.
    {Layout::kTD1, false, true, {0.45}, true},
    {Layout::kTD3, false, false, {0.6, 0.75}, false, {0, 1, 2}},
    // Held out.
    {Layout::kTD1, false, true, {0.52, 0.7}, true, {1, 3}, true},
    {Layout::kTD1, false, true, {0.42}, true, {0, 3}, true},
    {Layout::kTD3, false, false, {0.6}, false, {2, 3}, true},
};

// Tuning rows: angles -15 to 15 degrees, tilts 0 and 8 degrees (alternately
// to either side), the row's document widths as fractions of the photo's,
// and the row's backgrounds, the first under even light, the second under
// light that falls to 70 % across the photo (a third again under even
// light). Held-out rows: angles -18 to 12, tilts 4 and 11, light falling to
// 80 % on the second background, seeds from 7001.
std::vector<scenes::Photo> photosOf(const Row& row) {
    std::vector<scenes::Photo> photos;
    unsigned seed = row.heldOut ? 7001 : 1;
    const std::vector<double> angles = row.heldOut ? std::vector<double>{-18.0, -10.0, -3.0, 5.0, 12.0}
                                                   : std::vector<double>{-15.0, -7.0, 0.0, 7.0, 15.0};
    const std::vector<double> tilts = row.heldOut ? std::vector<double>{4.0, 11.0} : std::vector<double>{0.0, 8.0};
    for (double angle : angles)
        for (double tilt : tilts)
            for (double width : row.widths)
                for (std::size_t look = 0; look < row.backgrounds.size(); ++look) {
                    scenes::Photo p;
                    p.layout = row.allLayouts ? Layout(seed % 3) : row.layout;
                    p.inverted = row.inverted;
                    p.withDocument = row.withDocument;
                    p.rotationDegrees = angle;
                    p.tiltDegrees = (seed % 2 ? tilt : -tilt);
                    p.documentWidth = width;
                    p.backgroundKind = row.backgrounds[look];
                    p.lightFalloff = look == 1 ? (row.heldOut ? 0.8 : 0.7) : 1.0;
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

MRTDDetectorEntity travelDetector(bool withCard = true) {
    MRTDDetector::Settings settings;
    settings.useCardDetector = withCard;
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

// The largest distance of a corner (upper-left, upper-right, lower-left,
// lower-right) from the truth's (upper-left, upper-right, lower-right,
// lower-left), as a fraction of the photo's diagonal.
double cornerError(const Quadrangle& found, const std::array<cv::Point2f, 4>& truth, cv::Size frame) {
    const double diagonal = std::hypot(frame.width, frame.height);
    const int order[4] = {0, 1, 3, 2};
    double worst = 0.0;
    for (int k = 0; k < 4; ++k) {
        const cv::Point_<short> p = found.points_[std::size_t(k)];
        worst = std::max(worst, cv::norm(cv::Point2f(p.x, p.y) - truth[std::size_t(order[k])]) / diagonal);
    }
    return worst;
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
    int photos = 0, found = 0, within = 0, zone = 0, card = 0, reported = 0;
    double worst = 0.0;
};

Score scoreRow(const Row& row) {
    useLibraryEngine();
    const bool list = std::getenv("KELVATRI_DOCUMENTS_LIST") != nullptr;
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
        const auto& t = travel.result();
        if (list)
            std::fprintf(stderr, "seed %u kind %d angle %.0f tilt %.0f width %.2f background %d: code %d", photo.seed,
                         int(photo.layout), photo.rotationDegrees, photo.tiltDegrees, photo.documentWidth,
                         photo.backgroundKind, int(t.detectionCode_));
        if (!row.withDocument) {
            const bool reported = t.detectionCode_ != 0 || card.result().detectionStatus_ != 0;
            if (reported) ++score.reported;
            if (list)
                std::fprintf(stderr, " card %d%s\n", int(card.result().detectionStatus_), reported ? " REPORTED" : "");
            continue;
        }
        const double error = cornerError(t.detectionLocation_, scene.document, photo.frame);
        const double cardError = cornerError(card.result().detectionLocation_, scene.document, photo.frame);
        if (t.detectionCode_ == code) {
            ++score.found;
            score.worst = std::max(score.worst, error);
            if (error <= 0.03) ++score.within;
        }
        const bool zoneRead = t.detectionCode_ != 0 && zoneText(t.ocrResult_) == scene.lines;
        if (zoneRead) ++score.zone;
        if (card.result().detectionStatus_ != 0 && cardError <= 0.03) ++score.card;
        if (list) {
            // The outline derived from the zone alone, before the card's
            // edges refine it, and how far the card's upper and lower
            // corners lie from it as fractions of its height.
            qzx::RecognitionContext zoneContext;
            zoneContext.cameraFrame_ = &frame;
            MRTDDetectorEntity derived = travelDetector(false);
            derived.detect(zoneContext);
            const Quadrangle& dq = derived.result().detectionLocation_;
            std::fprintf(stderr, " derived %.2f %%", 100.0 * cornerError(dq, scene.document, photo.frame));
            if (card.result().detectionStatus_ != 0) {
                const Quadrangle& cq = card.result().detectionLocation_;
                const auto dist = [](cv::Point_<short> a, cv::Point_<short> b) {
                    return cv::norm(cv::Point2f(float(a.x - b.x), float(a.y - b.y)));
                };
                const double h = 0.5 * (dist(dq.upperLeft(), dq.lowerLeft()) + dist(dq.upperRight(), dq.lowerRight()));
                double apart[2] = {0.0, 0.0};
                for (std::size_t k = 0; k < 4; ++k) {
                    double nearest = 1e9;
                    for (std::size_t j = 0; j < 4; ++j) nearest = std::min(nearest, dist(dq.points_[k], cq.points_[j]));
                    apart[k / 2] = std::max(apart[k / 2], nearest / h);
                }
                std::fprintf(stderr, " card apart %.3f %.3f", apart[0], apart[1]);
            }
            std::fprintf(stderr, " error %.2f %% zone %s card %d error %.2f %%\n", 100.0 * error,
                         zoneRead ? "read" : "NOT READ", int(card.result().detectionStatus_), 100.0 * cardError);
            if (!zoneRead && t.detectionCode_ != 0)
                for (const std::string& line : zoneText(t.ocrResult_)) std::fprintf(stderr, "    %s\n", line.c_str());
        }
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
    state.counters["within%"] = 100.0 * score.within / n;
    state.counters["worst%"] = 100.0 * score.worst;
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
BENCHMARK_CAPTURE(BM_Documents, heldout_any_kind, 6)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_Documents, heldout_small_any_kind, 7)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_Documents, heldout_no_document, 8)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
