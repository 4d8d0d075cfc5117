/*
 * Checks two character classifiers and the step that picks a character's value from their
 * candidates. One classifier scores by squared distance to class means, the other by the outputs
 * of a small network. Both fixtures use tiny pages whose pixel values serve as the features, so
 * scores can be worked out by hand and compared exactly. In each, a test first adds classes or
 * builds the network, then calls run, which classifies the whole page as one character and returns
 * the candidates in a comparable form.
 */
#include "ocr/tarvic/models/Classifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ClassifierTestSupport.h"
#include "ModelTestSupport.h"
#include "ocr/vexnet/Linear.h"
#include "ocr/vexnet/Reshape.h"

namespace ocr {
namespace {

using testing::charWithBox;
using testing::FixedClassifier;
using testing::Scored;
using testing::scoredOf;

/// The squared distance summed as the classifier must: blocks of 8 into two
/// sets of four lane sums, the lanes added pairwise, then the rest one by one.
float laneReference(const std::vector<float>& a, const std::vector<float>& b) {
    // Float addition is not associative, so an exact match needs the same grouping, and std::fma
    // because it rounds once per step where a separate product and sum round twice. For 13 values
    // one block fills the lanes and five values go through the tail; below 8 values the lanes stay
    // 0.
    float lo[4] = {}, hi[4] = {};
    size_t k = 0;
    for (; k + 8 <= a.size(); k += 8) {
        for (size_t j = 0; j < 4; ++j) {
            lo[j] = std::fma(a[k + j] - b[k + j], a[k + j] - b[k + j], lo[j]);
            hi[j] = std::fma(a[k + 4 + j] - b[k + 4 + j], a[k + 4 + j] - b[k + 4 + j], hi[j]);
        }
    }
    float sum = ((lo[0] + hi[0]) + (lo[1] + hi[1])) + ((lo[2] + hi[2]) + (lo[3] + hi[3]));
    for (; k < a.size(); ++k) sum = std::fma(a[k] - b[k], a[k] - b[k], sum);
    return sum;
}

TEST(NcmSquaredDistanceTest, KeepsTheLaneSummationOrder) {
    // Lanes 2^24, 0, 1, 1: (l0 + l1) + (l2 + l3) keeps the two ones, a sum
    // from the left loses both; the five tail ones then round to even.
    const std::vector<float> a = {4096, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    const std::vector<float> zero(13, 0.0f);
    // 4096² is 2^24, where floats lie 2 apart. The lanes give 16777216 + 2 = 16777218. The first
    // tail one makes a tie that rounds to 16777220, and the other four tie back to that same
    // value.
    EXPECT_EQ(ncmSquaredDistance(a.data(), zero.data(), 13), 16777220.0f);
    float naive = 0;
    for (float v : a) naive += v * v;
    EXPECT_EQ(naive, 16777216.0f);

    std::mt19937 rng(23);
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    // Lengths 0 to 41 run from no block at all to five blocks and a tail of one, with each tail
    // length from 0 to 7 in between.
    for (size_t n = 0; n <= 41; ++n) {
        std::vector<float> x(n), y(n);
        for (size_t i = 0; i < n; ++i) {
            // Every fifth value is up to 40 times larger, so that small terms are rounded against
            // big ones and a changed summation order is likely to show.
            x[i] = value(rng) * (i % 5 == 0 ? 40.0f : 1.0f);
            y[i] = value(rng);
        }
        EXPECT_EQ(ncmSquaredDistance(x.data(), y.data(), n), laneReference(x, y)) << n;
    }
}

// The 13 features are 3, 13, ... 123, one block of 8 and a tail of 5. With maxError 100 a class
// scores 1 - distance / 100.
struct NcmFixture : ::testing::Test {
    NcmFixture() : page(1, 13, CV_8UC1), images(page, page, page) {
        // The pixels are written after images was built from page. The tests count on images
        // showing them, as copies of a cv::Mat share one pixel buffer.
        for (int i = 0; i < 13; ++i) page.at<uint8_t>(0, i) = uint8_t(10 * i + 3);
        for (int i = 0; i < 13; ++i) features.push_back(float(10 * i + 3));
        ncm.featureExtractor = std::make_unique<PlainFeatures>();
        ncm.maxError = 100.0f;
        ncm.certainThreshold = 0.5f;
        ncm.candidateQualityThreshold = 1.5f;
    }
    void addClass(int32_t code, uint8_t font, std::vector<float> mean) {
        ncm.classes.push_back({code, font, std::move(mean)});
        // The class count is a field of its own and must follow the vector whenever a class is
        // added.
        ncm.classNmr = int32_t(ncm.classes.size());
    }
    // Moving one feature by `by` puts the mean at squared distance by² from the page: 10 gives
    // score 0, 5 gives 0.75.
    std::vector<float> shifted(size_t at, float by) const {
        std::vector<float> m = features;
        m[at] += by;
        return m;
    }
    std::vector<Scored> run(const OcrCharKeySet& whitelist = {}) {
        std::vector<TarvicCandidate> out;
        ncm.classify(out, images, charWithBox(cv::Rect(0, 0, 13, 1)), false, whitelist, options);
        return scoredOf(out);
    }

    // Members are initialised in the order of declaration, so page has to stay above images, which
    // is built from it.
    cv::Mat page;
    TarvicImageSet images;
    std::vector<float> features;
    NcmClassifier ncm;
    TarvicEngineOptions options;
};

TEST_F(NcmFixture, ScoresByDistanceToTheClassMeans) {
    addClass('A', 3, features);           // at its mean: 1
    addClass('B', 0, shifted(12, 10.0f));  // at squared distance maxError: 0
    addClass('C', 0, shifted(0, 11.0f));   // farther: below 0, never listed
    EXPECT_EQ(run(), (std::vector<Scored>{{'A', 1.0f, true, 3}, {'B', 0.0f, false}}));
    // B scores exactly 1.0 less than A. That passed under the limit 1.5 but fails at 1.0, so a gap
    // equal to the limit is already too wide.
    ncm.candidateQualityThreshold = 1.0f;
    EXPECT_EQ(run(), (std::vector<Scored>{{'A', 1.0f, true, 3}}));
    // The certain flag is strict too: a score equal to the threshold is not certain.
    ncm.certainThreshold = 1.0f;
    EXPECT_EQ(run(), (std::vector<Scored>{{'A', 1.0f, false, 3}}));
}

TEST_F(NcmFixture, ThirteenFeaturesScoreAsTheLaneReference) {
    std::vector<float> mean(13);
    // The offsets differ from feature to feature and add up to a squared distance of about 5.07,
    // so the score is near 1 - 5.07 / 7.3 = 0.31. It stays above 0, where a class is still listed.
    for (int i = 0; i < 13; ++i) mean[i] = features[i] + 0.37f * float(i % 4) - 0.61f * float(i % 3);
    addClass('x', 0, mean);
    ncm.maxError = 7.3f;
    const float expected = 1.0f - laneReference(mean, features) / 7.3f;
    const std::vector<Scored> got = run();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].score, expected);
}

// A whitelist entry pairs a code with a font, and 255 stands for any font. A class needs a
// matching entry, while an empty whitelist admits them all.
TEST_F(NcmFixture, WhitelistLimitsWhichClassesCanWin) {
    addClass('A', 3, features);
    addClass('B', 0, shifted(12, 5.0f));  // 0.75
    const std::vector<Scored> both = {{'A', 1.0f, true, 3}, {'B', 0.75f, true}};
    struct Case {
        const char* what;
        OcrCharKeySet whitelist;
        std::vector<Scored> expected;
    };
    const Case cases[] = {
        {"empty: every class", {}, both},
        {"font of the class", {{'A', 3}, {'B', 0}}, both},
        {"any font", {{'A', 255}, {'B', 255}}, both},
        // A is outside: it is not listed at all, so it can never be chosen
        // (listed with score 0 it could win when every allowed class scored
        // below the candidate threshold).
        {"other font", {{'A', 4}, {'B', 0}}, {{'B', 0.75f, true}}},
        {"none of the classes", {{'Z', 255}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.whitelist), c.expected) << c.what;
}

// One mean of the wrong length voids the whole result: A matches the page perfectly, yet it is not
// returned either. A single warning is logged.
TEST_F(NcmFixture, MeanOfAnotherLengthStopsTheClassification) {
    addClass('A', 0, features);
    addClass('B', 0, std::vector<float>(12, 0.0f));
    testing::LogCapture log;
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(log.lines, std::vector<std::string>{"110:invalid NCM input dim 13, should be 12"});
    EXPECT_EQ(log.levels, std::vector<qzx::LogLevel>{qzx::kLogWarning});
}

// y and z tie at 0.7 and the later one wins. Value, font, certain flag and score all come from z,
// so the result is not certain although y was. The full candidate list is kept.
TEST(ClassifyCharTest, TakesTheLastOfTheBestCandidates) {
    const FixedClassifier classifier({testing::candidate('x', 0.5f), testing::candidate('y', 0.7f, true, 4),
                                      testing::candidate('z', 0.7f, false, 9), testing::candidate('w', 0.2f)});
    const cv::Mat page(30, 30, CV_8UC1, cv::Scalar(255));
    const TarvicImageSet images(page, page, page);
    TarvicChar c = charWithBox(cv::Rect(1, 1, 5, 5));
    classifyChar(classifier, c, images, false, {}, TarvicEngineOptions());
    EXPECT_EQ(c.candidates_.size(), 4u);
    EXPECT_EQ(c.value_, 'z');
    EXPECT_EQ(c.font_, 9);
    EXPECT_FALSE(c.certain_);
    EXPECT_EQ(c.score_, 0.7f);

    for (const cv::Rect box : {cv::Rect(1, 1, 0, 5), cv::Rect(1, 1, 5, 0)}) {
        TarvicChar empty = charWithBox(box);
        classifyChar(classifier, empty, images, false, {}, TarvicEngineOptions());
        EXPECT_TRUE(empty.candidates_.empty());
        EXPECT_EQ(empty.value_, -1);
    }
    // Only the first character reached the classifier; a box without width or height is turned
    // away before the call and keeps the value -1.
    EXPECT_EQ(classifier.calls, 1);

    // With no candidate to choose from, the value stays -1 as well.
    const FixedClassifier silent({});
    TarvicChar none = charWithBox(cv::Rect(1, 1, 5, 5));
    classifyChar(silent, none, images, false, {}, TarvicEngineOptions());
    EXPECT_EQ(none.value_, -1);
}

struct NetworkFixture : ::testing::Test {
    NetworkFixture() : page(2, 2, CV_8UC1, cv::Scalar(0)), images(page, page, page) {
        // The pixels give the inputs 10, 0, 0, 0, so only the weights of the first input can
        // affect an output.
        page.at<uint8_t>(0, 0) = 10;
        net.featureExtractor = std::make_unique<PlainFeatures>();
        net.qualityThreshold = 0.3f;
        net.certainThreshold = 0.7f;
    }
    /// Reshape to 4 values, then 3 outputs: biases -1.5, 0.2, 0.1 and the
    /// first input (10) weighted 0.05 into the third: x = (-1.5, 0.2, 0.6).
    void build(int32_t kind, bool withReshape = true) {
        auto network = std::make_unique<vexnet::Sequential>();
        if (withReshape) network->add(std::make_unique<vexnet::Reshape>(std::vector<uint32_t>{4}));
        std::unique_ptr<vexnet::Linear> linear = vexnet::Linear::create(4, 3);
        linear->bias().data()[0] = -1.5f;
        linear->bias().data()[1] = 0.2f;
        linear->bias().data()[2] = 0.1f;
        // Weights are stored input by input, with 3 outputs each: the index is output + input × 3,
        // here output 2 of input 0. The output becomes 0.1 + 0.05 × 10 = 0.6.
        linear->weight().data()[2 + 0 * 3] = 0.05f;
        network->add(std::move(linear));
        network->setKind(kind);
        network->setLabels({'a', 'b', 'c'});
        net.network = std::move(network);
    }
    std::vector<Scored> run(const OcrCharKeySet& whitelist = {}) {
        std::vector<TarvicCandidate> out;
        net.classify(out, images, charWithBox(cv::Rect(0, 0, 2, 2)), false, whitelist, options);
        return scoredOf(out);
    }

    // As images is built from page, page must be declared first.
    cv::Mat page;
    TarvicImageSet images;
    NetworkClassifier net;
    TarvicEngineOptions options;
};

TEST_F(NetworkFixture, ScoresAreHalfTheOutputsPlusAHalf) {
    for (int32_t kind : {0, 1}) {
        build(kind);
        // Scores 0 (from -0.25), 0.6, 0.8: within 0.3 of 0.8 are b and c.
        EXPECT_EQ(run(), (std::vector<Scored>{{'b', 0.6f, false}, {'c', 0.8f, true}})) << kind;
    }
    // The gap is taken from the score after it is raised to 0: a lies 0.8 below c and fits the
    // limit 1.0, while -0.25 would lie 1.05 below. Candidates come in label order, not by score.
    net.qualityThreshold = 1.0f;
    EXPECT_EQ(run(), (std::vector<Scored>{{'a', 0.0f, false}, {'b', 0.6f, false}, {'c', 0.8f, true}}));
}

TEST_F(NetworkFixture, ExcludedLabelsAreNeitherCountedNorListed) {
    build(0);
    // Without c, b is the best and within 0.3 of itself.
    EXPECT_EQ(run({{'b', 0}, {'a', 7}}), (std::vector<Scored>{{'b', 0.6f, false}}));
    // With c left out, a is 0.6 below b and fits the limit 0.7. Measured from c's 0.8 it would be
    // dropped. The entry for a names font 7 and still admits it, so here the code decides and not
    // the font.
    net.qualityThreshold = 0.7f;
    EXPECT_EQ(run({{'b', 0}, {'a', 7}}), (std::vector<Scored>{{'a', 0.0f, false}, {'b', 0.6f, false}}));
    EXPECT_TRUE(run({{'z', 255}}).empty());
}

TEST_F(NetworkFixture, FailuresAreLoggedAndGiveNoCandidates) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::string line;
    };
    // The last case empties the page for good, so a case that needs pixels has to come before it.
    const Case cases[] = {
        {"no layers",
         [&] {
             net.network = std::make_unique<vexnet::Sequential>();
         },
         "89:Sequential::forwardProp() - ERROR: Network is empty!"},
        {"layer failure", [&] { build(0, false); }, "89:Linear::init() - ERROR: input size mismatch!"},
        {"unknown kind", [&] { build(7); }, "120:Undefined network type"},
        {"no features",
         [&] {
             build(1);
             page = cv::Mat();
             // The set has to be rebuilt, because the old one was made from the previous page.
             images = TarvicImageSet(page, page, page);
         },
         "89:Reshape::init() - Bad input size!"},
    };
    for (const Case& c : cases) {
        c.setUp();
        // The capture starts after setUp, so the expected line is one logged by the classification
        // itself, and exactly one.
        testing::LogCapture log;
        EXPECT_TRUE(run().empty()) << c.what;
        EXPECT_EQ(log.lines, std::vector<std::string>{c.line}) << c.what;
        EXPECT_EQ(log.levels, std::vector<qzx::LogLevel>{qzx::kLogError}) << c.what;
    }
}

TEST_F(NetworkFixture, LabelsWithoutAnOutputAreNotScored) {
    build(0);
    auto labels = net.network->labels();
    // Four labels now face three outputs. The extra label must neither be scored nor disturb the
    // others, so the result equals that of the three-label network.
    labels.push_back('d');
    net.network->setLabels(labels);
    EXPECT_EQ(run(), (std::vector<Scored>{{'b', 0.6f, false}, {'c', 0.8f, true}}));
}

}  // namespace
}  // namespace ocr
