// Line segment detection per camera frame and dewarping of a document-sized
// quadrangle.

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "core/imaging/Dewarper.h"
#include "core/imaging/LineSegmentDetector.h"
#include "core/imaging/MatCameraFrame.h"
#include "tests/core/imaging/GeometryTestImages.h"

namespace {

using P = cv::Point_<short>;

// A 1280 x 720 frame: a rendered page on a textured table, slightly blurred.
cv::Mat cameraFrame() {
    const geometry_test::Page page = geometry_test::renderTextPage({700, 460}, 0.8, 2, 9);
    cv::Mat pageBgr;
    cv::cvtColor(page.gray, pageBgr, cv::COLOR_GRAY2BGR);
    cv::Mat frame = geometry_test::texturedBackground({1280, 720}, 4);
    // Corners go top left, top right, bottom left, bottom right, not around the outline. The
    // quadrangles below keep the same order.
    geometry_test::pasteWarped(pageBgr, frame,
                               Quadrangle(P(280, 110), P(1010, 140), P(250, 620), P(1040, 600)));
    // With an empty kernel size OpenCV derives the kernel from the sigma of 1.0.
    cv::GaussianBlur(frame, frame, cv::Size(0, 0), 1.0);
    return frame;
}

// Lies outside the pasted page on every side, for example (150, 45) against the page corner at
// (280, 110), yet within the 1280 x 720 frame. The straightened image therefore also shows a strip
// of the table.
const Quadrangle kSource(P(150, 45), P(1140, 70), P(120, 690), P(1175, 660));
// Has to match the output size written out in BM_WarpPerspectiveOnly, or the straightening times
// stop being comparable.
const Quadrangle kTarget = Quadrangle::fromSize(1000, 630);

void BM_LineSegmentDetector(benchmark::State& state) {
    cv::Mat gray;
    cv::cvtColor(cameraFrame(), gray, cv::COLOR_BGR2GRAY);
    mv::LineSegmentDetector detector;
    std::vector<mv::LineSegment> segments;
    for (auto _ : state) {
        // Emptying the list keeps its capacity, and the count reported after the loop is then that
        // of the last pass alone.
        segments.clear();
        detector.detectSegments(segments, gray);
        benchmark::DoNotOptimize(segments.data());
    }
    state.counters["segments"] = static_cast<double>(segments.size());
}
BENCHMARK(BM_LineSegmentDetector)->Unit(benchmark::kMillisecond);

// The matrix library's detector alone, for reference.
void BM_LineSegmentDetectorLibraryOnly(benchmark::State& state) {
    cv::Mat gray;
    cv::cvtColor(cameraFrame(), gray, cv::COLOR_BGR2GRAY);
    // Scale 1.0 searches the frame at full resolution, where the library's default first shrinks
    // it to 0.8. Without refinement, the density and false-alarm thresholds near the end of the
    // list have no effect.
    cv::Ptr<cv::LineSegmentDetector> lsd = cv::createLineSegmentDetector(cv::LSD_REFINE_NONE, 1.0, 0.6, 2.0, 22.5, 0, 0.7, 1024);
    std::vector<cv::Vec4f> lines;
    for (auto _ : state) {
        lines.clear();
        lsd->detect(gray, lines);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_LineSegmentDetectorLibraryOnly)->Unit(benchmark::kMillisecond);

void BM_ImageDewarper(benchmark::State& state) {
    const cv::Mat image = cameraFrame();
    // The frame is built once, outside the timing, and the image is declared before it so that it
    // outlives it.
    mv::MatCameraFrame frame(image, mv::MatFrameOptions{}, nullptr, nullptr);
    mv::ImageDewarper dewarper;
    cv::Mat out;
    int error = 0;
    for (auto _ : state) {
        dewarper.dewarp(frame, kSource, kTarget, out, error);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_ImageDewarper)->Unit(benchmark::kMillisecond);

void BM_AdapContrastDewarper(benchmark::State& state) {
    const cv::Mat image = cameraFrame();
    mv::MatCameraFrame frame(image, mv::MatFrameOptions{}, nullptr, nullptr);
    Ref<mv::AdapContrastDewarpParams> params(new mv::AdapContrastDewarpParams());
    // The converter is set on the parameters before the dewarper is constructed from them.
    params->setColorConverter(Ref<mv::PixelConverter>(new mv::MultiplicativePixelConverter(31, 142, 74, 0, nullptr)));
    mv::AdapContrastDewarper dewarper(params);
    cv::Mat out;
    int error = 0;
    for (auto _ : state) {
        // Same frame, source and target as in BM_ImageDewarper, so the gap between the two times
        // comes from the dewarper and its converter.
        dewarper.dewarp(frame, kSource, kTarget, out, error);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_AdapContrastDewarper)->Unit(benchmark::kMillisecond);

// Straightening alone with the matrix library, for reference.
void BM_WarpPerspectiveOnly(benchmark::State& state) {
    // One channel only, whereas the two dewarpers above start from the colour frame, so this time
    // covers less input data.
    cv::Mat gray;
    cv::cvtColor(cameraFrame(), gray, cv::COLOR_BGR2GRAY);
    const cv::Mat h = mv::perspectiveTransform(kSource, kTarget);
    cv::Mat out;
    for (auto _ : state) {
        // Without WARP_INVERSE_MAP the matrix is taken as source to target and inverted inside the
        // call, so that inversion is timed, while computing the matrix itself is not.
        cv::warpPerspective(gray, out, h, cv::Size(1000, 630), cv::INTER_LINEAR, cv::BORDER_REFLECT_101);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_WarpPerspectiveOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
