// Characters per second of the nearest-class-mean classifier on one thread:
// 128 direction-histogram features (a 22-pixel normalised image, 4 × 4 blocks
// of 8 directions) against 100 and 500 class means, with and without the
// feature extraction.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include <opencv2/imgproc.hpp>

#include "ocr/result/TarvicEngineOptions.h"
#include "ocr/result/TarvicImageSet.h"
#include "ocr/tarvic/engine/TarvicResult.h"
#include "ocr/tarvic/models/Classifier.h"

namespace {

// Measures classifying a glyph, and separately its two main costs: the distances to the class
// means and the feature extraction. A shared builder makes a classifier with random means, so the
// figures tell about speed and not about recognition quality. One item is one character in all
// three benchmarks, so their rates can be compared directly. The builder and the glyph page run
// before the timed loops.
std::unique_ptr<ocr::NcmClassifier> makeClassifier(int classes) {
    auto normalizer = std::make_unique<ocr::SineCharNormalizer>();
    // 20 pixels plus 1 of padding on both sides give the 22-pixel image.
    normalizer->dim = 20;
    normalizer->padding = 1;
    normalizer->margin = 0.1f;
    auto extractor = std::make_unique<ocr::DirectionHistogramFeatures>();
    extractor->normalizer = std::move(normalizer);
    // 20 / 5 = 4 blocks per side, and 4 x 4 blocks x 8 directions = 128 features. The means below
    // must have that same length, so a change here needs a change there.
    extractor->blockDim = 5;
    extractor->setDirections(1);
    auto ncm = std::make_unique<ocr::NcmClassifier>();
    ncm->featureExtractor = std::move(extractor);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(0.0f, 40.0f);
    for (int i = 0; i < classes; ++i) {
        ocr::NcmClass c{0x21 + i, 255, std::vector<float>(128)};
        for (float& v : c.mean) v = value(rng);
        ncm->classes.push_back(std::move(c));
    }
    // Repeats the length of the class list in a field of its own; the two have to be kept in step.
    ncm->classNmr = classes;
    ncm->maxError = 60000.0f;
    ncm->certainThreshold = 0.8f;
    ncm->candidateQualityThreshold = 0.2f;
    return ncm;
}

/// A 40 × 40 page with a ring-shaped glyph in a 24 × 32 box.
cv::Mat glyphPage() {
    cv::Mat page(40, 40, CV_8UC1, cv::Scalar(255));
    // Half axes 10 and 14 with a stroke of 3 reach about 8.5 to 31.5 across and 4.5 to 35.5 down,
    // which the box at (8, 4) of 24 x 32 encloses.
    cv::ellipse(page, cv::Point(20, 20), cv::Size(10, 14), 0, 0, 360, cv::Scalar(0), 3, cv::LINE_AA);
    return page;
}

void BM_NcmClassifyChar(benchmark::State& state) {
    const auto ncm = makeClassifier(int(state.range(0)));
    const cv::Mat page = glyphPage();
    const ocr::TarvicImageSet images(page, page, page);
    const ocr::TarvicEngineOptions options;
    for (auto _ : state) {
        // A new character per pass keeps the previous classification out of the next one.
        ocr::TarvicChar c;
        c.box_ = cv::Rect(8, 4, 24, 32);
        ocr::classifyChar(*ncm, c, images, false, options.whitelist_, options);
        benchmark::DoNotOptimize(c.value_);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NcmClassifyChar)->Arg(100)->Arg(500);

void BM_NcmDistancesOnly(benchmark::State& state) {
    const auto ncm = makeClassifier(int(state.range(0)));
    const std::vector<float> features(128, 12.5f);
    for (auto _ : state) {
        float sum = 0;
        // The distance function gets bare pointers and a count, so both vectors must hold at least
        // 128 values. Summing gives every distance a use, which stops the compiler from dropping
        // the calls.
        for (const ocr::NcmClass& c : ncm->classes) sum += ocr::ncmSquaredDistance(c.mean.data(), features.data(), 128);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NcmDistancesOnly)->Arg(100)->Arg(500);

void BM_DirectionHistogramExtract(benchmark::State& state) {
    // One class is enough, since the means are not used when extracting.
    const auto ncm = makeClassifier(1);
    const cv::Mat page = glyphPage();
    const ocr::TarvicImageSet images(page, page, page);
    std::vector<float> features;
    for (auto _ : state) {
        ncm->featureExtractor->extract(features, images, cv::Rect(8, 4, 24, 32), false);
        benchmark::DoNotOptimize(features.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectionHistogramExtract);

}  // namespace

BENCHMARK_MAIN();
