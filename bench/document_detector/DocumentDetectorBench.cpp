// Document detection per camera frame (an ID card on 1280 x 720, an A4 page
// on 1920 x 1080), and the worst case of the quadrangle search: a cluttered
// frame, and the search alone over thousands of long segments.

#include <random>

#include <benchmark/benchmark.h>

#include "core/imaging/MatCameraFrame.h"
#include "parsing/RecognitionContext.h"
#include "recognition/detectors/DocumentDetector.h"
#include "recognition/detectors/DocumentSegmentsCache.h"
#include "tests/recognition/detectors/DocumentScenes.h"

namespace {

using qzx::detector::Detectors::DocumentDetector;
using qzx::detector::Detectors::DocumentDetectorEntity;
using scanner::DocumentSpecification;

DocumentDetectorEntity detectorFor(std::initializer_list<int> presets) {
    DocumentDetector::Settings settings;
    for (int p : presets) settings.specifications.push_back(DocumentSpecification::createFromPreset(p));
    DocumentDetectorEntity detector(settings);
    detector.initialize();
    return detector;
}

// One frame per iteration: a fresh context, so the line detection runs every time.
void runDetector(benchmark::State& state, const cv::Mat& image, std::initializer_list<int> presets) {
    DocumentDetectorEntity detector = detectorFor(presets);
    mv::MatFrameOptions options;
    options.isStillImage = true;
    std::size_t segments = 0;
    int found = 0;
    for (auto _ : state) {
        mv::MatCameraFrame frame(image, options, nullptr, nullptr);
        qzx::RecognitionContext context;
        context.cameraFrame_ = &frame;
        detector.detect(context);
        found = detector.result().detectionCode_;
        auto* cached = dynamic_cast<qzx::DocumentSegmentsCache*>(context.objectAt(qzx::kCacheSlotLineSegments));
        segments = cached != nullptr ? cached->segments_.size() : 0;
    }
    state.counters["segments"] = double(segments);
    state.counters["found"] = found;
}

void BM_CardFrame1280x720(benchmark::State& state) {
    const cv::Mat image = qzx::scenes::render({1.5858, {1280, 720}, 0.7, 8, 10, {0, 0}, 3}).bgr;
    runDetector(state, image, {0});
}
BENCHMARK(BM_CardFrame1280x720)->Unit(benchmark::kMillisecond);

void BM_PageFrame1920x1080(benchmark::State& state) {
    const cv::Mat image = qzx::scenes::render({0.7071, {1920, 1080}, 0.8, -6, 8, {0, 0}, 4}).bgr;
    runDetector(state, image, {5});
}
BENCHMARK(BM_PageFrame1920x1080)->Unit(benchmark::kMillisecond);

void BM_ThreeDocumentsOneFrame(benchmark::State& state) {
    const cv::Mat image = qzx::scenes::render({1.5858, {1280, 720}, 0.7, 8, 10, {0, 0}, 3}).bgr;
    runDetector(state, image, {0, 4, 5});
}
BENCHMARK(BM_ThreeDocumentsOneFrame)->Unit(benchmark::kMillisecond);

void BM_ClutteredFrame(benchmark::State& state) {
    const cv::Mat image = qzx::scenes::clutteredFrame({1920, 1080}, 3000, 7);
    runDetector(state, image, {0, 1, 4, 5, 6});
}
BENCHMARK(BM_ClutteredFrame)->Unit(benchmark::kMillisecond);

// The detector on a cluttered frame whose segments were found at full
// resolution (thousands of them), handed over through the context's cache
// as another detector of the frame would have left them.
void BM_ClutteredFrameManySegments(benchmark::State& state) {
    const cv::Mat image = qzx::scenes::clutteredFrame({1920, 1080}, int(state.range(0)), 9);
    cv::Mat gray;
    cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    mv::LineSegmentDetector lsd;
    std::vector<cv::Vec4f> segments;
    lsd.detect(gray, segments, std::atomic<bool>{false});
    DocumentDetectorEntity detector = detectorFor({0, 1, 4, 5, 6});
    mv::MatFrameOptions options;
    options.isStillImage = true;
    int found = 0;
    for (auto _ : state) {
        mv::MatCameraFrame frame(image, options, nullptr, nullptr);
        qzx::RecognitionContext context;
        context.cameraFrame_ = &frame;
        context.store(qzx::kCacheSlotLineSegments,
                      boost::intrusive_ptr<qzx::CacheObject>(
                          new qzx::DocumentSegmentsCache(cv::Rect2f(0, 0, 1920, 1080), segments)));
        detector.detect(context);
        found = detector.result().detectionCode_;
    }
    state.counters["segments"] = double(segments.size());
    state.counters["found"] = found;
}
BENCHMARK(BM_ClutteredFrameManySegments)->Arg(1500)->Arg(6000)->Unit(benchmark::kMillisecond);

// The search alone over long segments in both directions: every window
// reaches the per-family line cap.
void BM_QuadSearchWorstCase(benchmark::State& state) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> x(0, 1280), y(0, 720), len(60, 500), tilt(-0.3f, 0.3f);
    std::vector<cv::Vec4f> segments;
    for (int i = 0; i < state.range(0); ++i) {
        const float py = y(rng), px = x(rng);
        const cv::Point2f p(px, py);
        const float l = len(rng), a = tilt(rng) + (i % 2 ? float(CV_PI / 2) : 0.0f);
        segments.push_back({p.x, p.y, p.x + l * std::cos(a), p.y + l * std::sin(a)});
    }
    const DocumentSpecification card = DocumentSpecification::createFromPreset(0),
                                page = DocumentSpecification::createFromPreset(6);
    const qzx::SearchWindows windows = qzx::makeSearchWindows(1, {1280, 720}, {1280, 720}, {&card, &page});
    const qzx::QuadSearcher searcher;
    const std::atomic<bool> cancel{false};
    for (auto _ : state) benchmark::DoNotOptimize(searcher.search(segments, windows, cancel, nullptr));
    state.counters["segments"] = double(segments.size());
}
BENCHMARK(BM_QuadSearchWorstCase)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
