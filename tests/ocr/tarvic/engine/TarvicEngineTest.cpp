// The classic engine end to end with the models of the resource bundle: lines
// rendered with fonts and sizes the models were not made from, distorted,
// read back; and the run's failure paths.

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <random>
#include <set>

#include "core/runtime/Log.h"
#include "core/runtime/ResourceBundle.h"
#include "ocr/tarvic/engine/AdvancedImageProcessor.h"
#include "ocr/tarvic/engine/OcrAnalyzer.h"
#include "ocr/tarvic/engine/TarvicEngine.h"
#include "ocr/tarvic/models/CharData.h"
#include "ocr/tarvic/models/EnsembleClassifier.h"
#include "ocr/tarvic/models/Voter.h"
#include "ocr/vexnet/Tensor.h"
#include "tools/tarvic-models/EditDistance.h"
#include "tools/tarvic-models/ModelRecipes.h"
#include "tools/tarvic-models/TextRendering.h"
#include "tools/tarvic-models/ZoneText.h"

namespace ocr {
namespace {

using namespace ocr::rendering;

class CountingDelegate : public OcrEngineDelegate {
public:
    void showImage(const cv::Mat&) override { ++shown; }
    int shown = 0;
};

/// The bundle of the source tree, for every test of this file.
/// A line drawn in `font` at `size` pixels.
struct DrawnLine {
    std::string font;
    int size;
    std::string text;
};

class TarvicEngineTest : public ::testing::Test {
protected:
    /// Every line reads as drawn (a field of the document type 15).
    static void expectReadAsDrawn(std::initializer_list<DrawnLine> lines);

    static void SetUpTestSuite() {
        qzx::setResourcesBundlePath(KELVATRI_SOURCE_DIR "/resources");
        engine_ = new TarvicEngine();
    }
    static void TearDownTestSuite() {
        delete engine_;
        engine_ = nullptr;
        qzx::setResourcesBundlePath("");
    }

    static std::string read(const cv::Mat& image, const TarvicEngineOptions& options, bool* flipped = nullptr) {
        CountingDelegate delegate;
        const OcrResult result = engine_->recognize(image, options, delegate);
        if (flipped) *flipped = result.flipped_;
        std::string text = result.text();
        // Lines end in line feeds; a block starts with one.
        text.erase(0, text.find_first_not_of('\n'));
        while (!text.empty() && text.back() == '\n') text.pop_back();
        std::string out;
        for (char c : text) {
            if (c == '\n' && !out.empty() && out.back() == '\n') continue;
            out.push_back(c);
        }
        return out;
    }

    /// `text` drawn in `font` at `size`, photographed (or distorted) under
    /// the bench's conditions drawn from `seed`, as the engine reads it as a
    /// field of the document type 15.
    static std::string readMarred(const std::string& font, int size, unsigned seed, bool photographed,
                                  const std::string& text) {
        LineFont face(font, size);
        EXPECT_TRUE(face.ok()) << font;
        if (!face.ok()) return {};
        RenderedLine line = face.render(utf32(text), size);
        std::mt19937 rng(seed);
        if (photographed) {
            photograph(line, randomPhotoConditions(rng, 0.03, 2.5, 0.6, 0.5, 8.0), rng);
        } else {
            distort(line, randomDistortion(rng, 2.0, 0.8, 8.0, false, 50), rng);
        }
        return read(line.image, optionsFor(15));
    }

    static TarvicEngineOptions optionsFor(uint8_t type) {
        TarvicEngineOptions options;
        options.documentType_ = type;
        return options;
    }

    /// The class means of a printed model: the first member of its ensemble.
    static const NcmClassifier& meansOf(uint8_t type) {
        const auto* ensemble =
            static_cast<const EnsembleClassifier*>(engine_->storage()->classifierFor(optionsFor(type)));
        return static_cast<const NcmClassifier&>(*ensemble->classifiers.front());
    }

    static TarvicEngine* engine_;
};

TarvicEngine* TarvicEngineTest::engine_ = nullptr;

cv::Mat renderLine(const std::string& font, int size, const std::string& text) {
    LineFont f(font, size);
    EXPECT_TRUE(f.ok()) << font;
    return f.render(utf32(text), size).image;
}

const std::string kOpenSans = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";
const std::string kRoboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

void TarvicEngineTest::expectReadAsDrawn(std::initializer_list<DrawnLine> lines) {
    for (const DrawnLine& line : lines)
        EXPECT_EQ(read(renderLine(line.font, line.size, line.text), optionsFor(15)), line.text)
            << line.font << " " << line.size;
}

/// A line tilted by `degrees`, blurred, noised from a generator seeded with
/// `seed` and put through JPEG at `quality`.
cv::Mat tiltedLine(const std::string& font, int size, const std::string& text, double degrees, double blur,
                   int quality, double noise = 0.0, unsigned seed = 1) {
    LineFont f(font, size);
    EXPECT_TRUE(f.ok()) << font;
    RenderedLine line = f.render(utf32(text), size);
    Distortion tilt;
    tilt.rotationDegrees = degrees;
    tilt.blurSigma = blur;
    tilt.noiseSigma = noise;
    tilt.jpegQuality = quality;
    std::mt19937 rng(seed);
    distort(line, tilt, rng);
    return line.image;
}

TEST_F(TarvicEngineTest, BundledModelsAreTheOnesTheToolMade) {
    // A network's outputs for a bar of ink down the middle of its input
    // (none when it does not run).
    const auto barOutputs = [](const vexnet::Sequential& network) {
        cv::Mat bar(24, 24, CV_32F, cv::Scalar(0.0f));
        bar(cv::Rect(10, 1, 4, 22)).setTo(1.0f);
        std::unique_ptr<vexnet::Tensor> input = vexnet::Tensor::create({24, 24, 1});
        input->setData(reinterpret_cast<const float*>(bar.data));
        std::unique_ptr<vexnet::Tensor> output;
        if (!network.run(std::move(input), output).ok() || !output) return std::vector<float>();
        return std::vector<float>(output->data(), output->data() + output->count());
    };
    // The figures the model tool printed when it wrote the archives
    // (tools/tarvic-models/measured.txt). The printed models are the class
    // means in an ensemble with the character network, which raises the
    // scores of the means' candidates it names by a tenth of its own.
    const struct {
        uint8_t type;
        size_t classes;
        float maxError;
        float certain;
    } models[] = {{15, 3134, 76355.68f, 0.5583f}};
    for (const auto& m : models) {
        const Classifier* classifier = engine_->storage()->classifierFor(optionsFor(m.type));
        ASSERT_TRUE(classifier) << int(m.type);
        ASSERT_EQ(classifier->typeCode(), kEnsembleClassifierType);
        const auto& ensemble = static_cast<const EnsembleClassifier&>(*classifier);
        ASSERT_EQ(ensemble.classifiers.size(), 2u);
        ASSERT_TRUE(ensemble.classifiers[0] && ensemble.classifiers[1]);
        ASSERT_EQ(ensemble.classifiers[0]->typeCode(), kNcmClassifierType);
        const auto& ncm = static_cast<const NcmClassifier&>(*ensemble.classifiers[0]);
        EXPECT_EQ(ncm.classes.size(), m.classes) << int(m.type);
        EXPECT_FLOAT_EQ(ncm.maxError, m.maxError) << int(m.type);
        EXPECT_NEAR(ncm.certainThreshold, m.certain, 1e-4f) << int(m.type);
        EXPECT_EQ(ncm.classes.front().mean.size(), 128u);
        EXPECT_FLOAT_EQ(ensemble.qualityBoost, 0.1f);
        EXPECT_FLOAT_EQ(ensemble.certaintyUpdate, ncm.certainThreshold);
        // The network is asked for every character: no score of the means
        // passes 1.
        ASSERT_TRUE(ensemble.voter);
        ASSERT_EQ(ensemble.voter->typeCode(), kQualityVoterType);
        EXPECT_FLOAT_EQ(static_cast<const QualityVoter&>(*ensemble.voter).qualityThreshold, 1.0f);
        ASSERT_EQ(ensemble.classifiers[1]->typeCode(), kNetworkClassifierType);
        const auto& network = static_cast<const NetworkClassifier&>(*ensemble.classifiers[1]);
        ASSERT_TRUE(network.network);
        const std::vector<uint32_t>& labels = network.network->labels();
        EXPECT_EQ(labels.size(), rendering::kPrintedCharset.size());
        // I, J, i, l and 1 share one output, and so do O, o and 0: on a bar
        // they read alike, and apart from the other characters.
        const std::vector<float> output = barOutputs(*network.network);
        ASSERT_EQ(output.size(), labels.size());
        const auto scoreOf = [&](char32_t code) {
            const size_t k = size_t(std::find(labels.begin(), labels.end(), uint32_t(code)) - labels.begin());
            return k < labels.size() ? output[k] : -2.0f;
        };
        EXPECT_EQ(scoreOf('I'), scoreOf('l'));
        EXPECT_EQ(scoreOf('I'), scoreOf('1'));
        EXPECT_EQ(scoreOf('I'), scoreOf('J'));
        EXPECT_EQ(scoreOf('O'), scoreOf('o'));
        EXPECT_EQ(scoreOf('O'), scoreOf('0'));
        EXPECT_NE(scoreOf('I'), scoreOf('O'));
        EXPECT_EQ(scoreOf('I'), scoreOf('i'));
        EXPECT_NE(scoreOf('I'), scoreOf('t'));
        EXPECT_TRUE(engine_->storage()->charDataFor(optionsFor(m.type)));
    }
    // The zone model is a network over the normalised character, one output
    // per character of the zones, made from renders rewritten as the engine
    // rewrites the zone model's pages, averaged with the networks the same
    // recipe trains from two other seeds for characters it reads with no
    // candidate certain above 0.999; those name every class.
    const Classifier* zone = engine_->storage()->classifierFor(optionsFor(11));
    ASSERT_TRUE(zone);
    ASSERT_EQ(zone->typeCode(), kEnsembleClassifierType);
    const auto& averaged = static_cast<const EnsembleClassifier&>(*zone);
    EXPECT_TRUE(averaged.averaged);
    ASSERT_TRUE(averaged.voter);
    ASSERT_EQ(averaged.voter->typeCode(), kQualityVoterType);
    EXPECT_FLOAT_EQ(static_cast<const QualityVoter&>(*averaged.voter).qualityThreshold, 0.999f);
    EXPECT_FLOAT_EQ(averaged.certaintyUpdate, 0.011873871f);
    ASSERT_EQ(averaged.classifiers.size(), 3u);
    std::vector<const vexnet::Sequential*> networks;
    for (size_t k = 0; k < averaged.classifiers.size(); ++k) {
        ASSERT_TRUE(averaged.classifiers[k]);
        ASSERT_EQ(averaged.classifiers[k]->typeCode(), kNetworkClassifierType);
        const auto& network = static_cast<const NetworkClassifier&>(*averaged.classifiers[k]);
        ASSERT_TRUE(network.network);
        EXPECT_EQ(network.network->labels().size(), 37u);
        EXPECT_FLOAT_EQ(network.certainThreshold, 0.011873871f);
        EXPECT_FLOAT_EQ(network.qualityThreshold, k == 0 ? 0.3f : 1.0f);
        networks.push_back(network.network.get());
    }
    // Three networks, not one thrice: a bar reads apart in each.
    std::vector<std::vector<float>> barScores;
    for (const vexnet::Sequential* network : networks) barScores.push_back(barOutputs(*network));
    ASSERT_EQ(barScores[0].size(), 37u);
    EXPECT_NE(barScores[0], barScores[1]);
    EXPECT_NE(barScores[0], barScores[2]);
    EXPECT_NE(barScores[1], barScores[2]);
    EXPECT_TRUE(engine_->storage()->charDataFor(optionsFor(11)));
    // The recipe it was made from: lines per size, the share of them drawn
    // from zones rather than random characters, pages rewritten at every
    // reading gain, and one photographed line in three at the hard end of
    // the noise and contrast.
    const ModelRecipe& mrtd = *findRecipe("mrtd");
    EXPECT_EQ(mrtd.linesPerSize, 360);
    EXPECT_DOUBLE_EQ(mrtd.zoneTextShare, 2.0 / 3.0);
    EXPECT_EQ(mrtd.photoCycle, 3);
    EXPECT_TRUE(mrtd.readingGainSamples);
    EXPECT_TRUE(mrtd.hardPhotographs);
    EXPECT_EQ(mrtd.averagedSeeds, (std::vector<uint32_t>{2026, 2027}));
    EXPECT_FLOAT_EQ(mrtd.averagedAskBelow, 0.999f);
    // Each class carries the font table's id of the typeface it was made
    // from, 0 for typefaces the table lacks.
    const auto fontsOf = [&](uint8_t type) {
        std::set<int> fonts;
        for (const NcmClass& c : meansOf(type).classes) fonts.insert(c.font);
        return fonts;
    };
    EXPECT_EQ(fontsOf(15), (std::set<int>{0, 3, 6, 15, 21, 33, 46, 47, 59, 64}));
    // The whole '!' is a class: the stem and its dot read together.
    const NcmClassifier& ncm = meansOf(15);
    EXPECT_EQ(std::count_if(ncm.classes.begin(), ncm.classes.end(), [](const NcmClass& c) { return c.code == '!'; }),
              32);
    // Width over height: one ratio for any font where the typefaces' medians
    // lie within the ratio check's band, one per typeface where they do not
    // (a hyphen, an 'm' of a monospaced face, a serif and a sans 'I'). A
    // table typeface that stands for several designs (0 for all the table
    // lacks, sans and serif alike; courier for two monospaced faces) takes
    // the middle of their medians.
    const CharData* metrics = engine_->storage()->charDataFor(optionsFor(15));
    ASSERT_TRUE(metrics);
    const struct {
        char16_t code;
        uint8_t font;
        float ratio;
    } ratios[] = {{'A', 0, 0.9143f}, {'A', 46, 0.6364f}, {'=', 0, 1.8333f}, {'=', 47, 1.4f},
                  {'-', 0, 2.6667f}, {'-', 15, 4.5f},    {'m', 0, 1.4583f}, {'m', 46, 0.9091f},
                  {'I', 0, 0.3125f},  {'I', 46, 0.6316f}, {'0', 0, 0.6667f}, {'0', 46, 0.6667f}};
    for (const auto& r : ratios) {
        const CharMetricsRef m = metrics->find(OcrCharKey{r.code, r.font});
        ASSERT_TRUE(m) << char(r.code) << " " << int(r.font);
        EXPECT_NEAR(m->ratio, r.ratio, 1e-4f) << char(r.code) << " " << int(r.font);
    }
    // A typeface the training fonts lack has no 'm' to check against.
    EXPECT_FALSE(metrics->find(OcrCharKey{'m', 74}));
}

/// A result of one block of lines 100 wide and as high as `heights` says.
TarvicResult resultOfLineHeights(const std::vector<int32_t>& heights) {
    TarvicResult result;
    TarvicBlock& block = result.blocks_.emplace_back();
    for (int32_t h : heights) block.lines_.emplace_back().box_ = cv::Rect(0, 0, 100, h);
    return result;
}

TEST(SmallTextTest, FieldsOfLowLinesAreReadAgain) {
    const struct {
        cv::Size size;
        std::vector<int32_t> heights;
        int type;
        bool again;
        int32_t dropped = 0;
    } cases[] = {
        {{600, 80}, {23}, 15, true},          {{600, 80}, {24}, 15, false},
        {{600, 80}, {20, 21, 30}, 15, true},  {{600, 80}, {20, 30, 31}, 15, false},
        {{600, 80}, {}, 15, true},            {{600, 80}, {10}, 11, false},
        {{640, 480}, {10}, 14, true},         {{641, 480}, {10}, 14, false},
        // Where low lines of text were dropped, pages up to 4 megapixels.
        {{2048, 2048}, {20}, 15, true, 1},    {{2049, 2048}, {20}, 15, false, 1},
        {{2048, 2048}, {24}, 15, false, 1},   {{2048, 2048}, {10}, 11, false, 1},
        // The dropped lines count among the lines: a heading and two body
        // lines tall enough to pass stand for a page of low lines.
        {{800, 600}, {70, 30, 30}, 15, false, 3}, {{800, 600}, {70, 30, 30}, 15, true, 4},
    };
    for (const auto& k : cases) {
        TarvicResult result = resultOfLineHeights(k.heights);
        if (k.heights.empty()) result.blocks_.clear();
        result.lowLinesDropped_ = k.dropped;
        EXPECT_EQ(readsSmallText(k.size, result, k.type), k.again)
            << k.size << " " << k.heights.size() << " lines, type " << k.type;
    }
}

TEST(SmallTextTest, BlurredLinesUpToTwiceTheSmallTextHeightAreReadAgain) {
    const struct {
        cv::Size size;
        std::vector<int32_t> heights;
        int type;
        bool again;
    } cases[] = {
        // Small text has a read of its own; a line of 24 to 47 pixels is read
        // again, of 48 not.
        {{600, 80}, {23}, 15, false},         {{600, 80}, {24}, 15, true},
        {{600, 80}, {47}, 15, true},          {{600, 80}, {48}, 15, false},
        {{600, 80}, {30, 40, 50}, 15, true},  {{600, 80}, {30, 50, 60}, 15, false},
        {{640, 480}, {30}, 15, true},         {{641, 480}, {30}, 15, false},
        {{600, 80}, {30}, 11, false},         {{600, 80}, {}, 15, false},
    };
    for (const auto& k : cases) {
        TarvicResult result = resultOfLineHeights(k.heights);
        if (k.heights.empty()) result.blocks_.clear();
        EXPECT_EQ(readsBlurredTextAgain(k.size, result, k.type), k.again)
            << k.size << " " << k.heights.size() << " lines, type " << k.type;
    }
}

// A line of `count` characters 12 pixels wide and `height` tall, `step`
// apart, each `rise` pixels lower than the one before.
TarvicLine slopedLine(int count, int height, int step, int rise) {
    TarvicLine line;
    for (int k = 0; k < count; ++k) line.chars_.emplace_back().box_ = cv::Rect(step * k, rise * k, 12, height);
    line.calculateBox();
    return line;
}

TEST(SmallTextTest, ATurnedLineIsAsHighAsItsCharacters) {
    // Ten characters 14 apart falling 2 pixels each (8.1 degrees): the
    // upright box is 18 pixels taller than the characters, the height across
    // the line only their width times the sine more (22 tall: 23.48, rounded
    // 23). Twelve characters falling 1 pixel every 28 are turned 2.05
    // degrees, every 29 1.97: the upright box counts there.
    const struct {
        const char* what;
        TarvicLine line;
        int32_t across;
    } cases[] = {
        {"level", slopedLine(10, 23, 14, 0), 23},
        {"8.1 degrees, 22 tall", slopedLine(10, 22, 14, 2), 23},
        {"8.1 degrees, 23 tall", slopedLine(10, 23, 14, 2), 24},
        {"2.05 degrees", slopedLine(12, 22, 28, 1), 22},
        {"1.97 degrees", slopedLine(12, 22, 29, 1), 33},
        {"one character", slopedLine(1, 30, 14, 2), 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lineHeightAcross(c.line), c.across);
    }
    EXPECT_EQ(slopedLine(10, 22, 14, 2).box_.height, 40);

    // So a field of small turned text is read again at twice the size, whose
    // line's upright box was never below 24.
    const auto fieldOf = [](const TarvicLine& line) {
        TarvicResult result;
        result.blocks_.emplace_back().lines_.push_back(line);
        return result;
    };
    EXPECT_TRUE(readsSmallText({600, 80}, fieldOf(slopedLine(10, 22, 14, 2)), 15));
    EXPECT_FALSE(readsSmallText({600, 80}, fieldOf(slopedLine(10, 23, 14, 2)), 15));
    EXPECT_FALSE(readsSmallText({600, 80}, fieldOf(slopedLine(10, 24, 14, 0)), 15));
    EXPECT_TRUE(readsSmallText({600, 80}, fieldOf(slopedLine(12, 23, 28, 1)), 15));
    EXPECT_FALSE(readsSmallText({600, 80}, fieldOf(slopedLine(12, 23, 29, 1)), 15));
}

TEST(SmallTextTest, TheSurerOfTheTwoReadsIsKept) {
    // A read of one line: its characters and their scores.
    const auto readOf = [](const std::string& text, std::vector<float> scores) {
        TarvicResult result;
        TarvicLine& line = result.blocks_.emplace_back().lines_.emplace_back();
        for (size_t i = 0; i < text.size(); ++i) {
            TarvicChar& c = line.chars_.emplace_back();
            c.value_ = text[i];
            c.score_ = scores[i];
        }
        return result;
    };
    // The first read: mean 0.87, its least glyph 0.8; a space scores nothing.
    const TarvicResult first = readOf("TO AL", {0.9f, 0.8f, 0.0f, 0.9f, 0.88f});
    const struct {
        std::string text;
        std::vector<float> scores;
        bool kept;
    } seconds[] = {
        // The second's least glyph 0.06 below the first's, then 0.04.
        {"yO AL", {0.74f, 0.85f, 0.0f, 0.86f, 0.86f}, true},
        {"yO AL", {0.76f, 0.85f, 0.0f, 0.86f, 0.86f}, false},
        // Its least glyph far below, but its mean the better: of as many
        // glyphs, then of one more (pieces of the T reading surer than it).
        {"yO AL", {0.5f, 1.0f, 0.0f, 1.0f, 1.0f}, false},
        {"IrO AL", {0.95f, 0.95f, 0.95f, 0.0f, 0.95f, 0.7f}, true},
        // The T broken into two and into three pieces, then into four.
        {"IrO AL", {0.6f, 0.7f, 0.8f, 0.0f, 0.8f, 0.8f}, true},
        {"Ir)O AL", {0.6f, 0.7f, 0.7f, 0.8f, 0.0f, 0.8f, 0.8f}, true},
        {"Ir)xO AL", {0.6f, 0.7f, 0.7f, 0.7f, 0.8f, 0.0f, 0.8f, 0.8f}, false},
        // Fewer glyphs than the first; a glyph where the first reads a space;
        // a space where the first reads none.
        {"O AL", {0.6f, 0.0f, 0.7f, 0.7f}, false},
        {"TO-AL", {0.9f, 0.7f, 0.6f, 0.7f, 0.7f}, false},
        {"yO A L", {0.74f, 0.85f, 0.0f, 0.86f, 0.0f, 0.86f}, false},
        // The same glyphs read at twice the size as surely.
        {"TO AL", {0.9f, 0.8f, 0.0f, 0.9f, 0.88f}, false},
    };
    for (const auto& k : seconds) {
        EXPECT_EQ(keepsFirstRead(first, readOf(k.text, k.scores)), k.kept) << k.text << " " << k.scores.front();
    }
    // A first read with no glyph gives way to any.
    EXPECT_FALSE(keepsFirstRead(TarvicResult(), readOf("yO AL", {0.1f, 0.1f, 0.0f, 0.1f, 0.1f})));
}

namespace {

/// A read of one line: its characters and their scores (0.9 each without).
TarvicResult lineRead(const std::string& text, std::vector<float> scores = {}) {
    TarvicResult result;
    TarvicLine& line = result.blocks_.emplace_back().lines_.emplace_back();
    for (size_t i = 0; i < text.size(); ++i) {
        TarvicChar& c = line.chars_.emplace_back();
        c.value_ = static_cast<unsigned char>(text[i]);
        c.score_ = i < scores.size() ? scores[i] : 0.9f;
        c.line_ = &line;
    }
    return result;
}

}  // namespace

TEST(SmallTextTest, StrayGlyphsAreThoseRealTextHardlyHolds) {
    const struct {
        const char* text;
        int32_t stray;
    } cases[] = {
        // A mark a broken glyph reads as, between letters or digits only.
        {"HDX46CWV9 /386>6141", 1},
        {")1DX 8,532!38", 1},
        {"Thank you! (12) R&D C++ 12/05", 0},
        // An apostrophe beside a digit or after a small letter and before a
        // capital; not in words.
        {"GDW98'I PZ", 1},
        {"BIv'C86", 1},
        {"don't O'Neil", 0},
        // An at sign beside a digit with no letter or digit on its other side.
        {"2663-@3-15", 1},
        {"12345@163.com a@b", 0},
        // The one small letter of a word beside a digit, when a digit reads
        // as it.
        {"DE12 9522 7t", 1},
        {"53i5 t023", 2},
        {"7x 5kg 2to", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(countStrayGlyphs(lineRead(c.text)), c.stray) << c.text;
    // Each line holds its own words.
    TarvicResult two = lineRead("7");
    TarvicLine& second = two.blocks_.front().lines_.emplace_back();
    second.chars_.emplace_back().value_ = 't';
    EXPECT_EQ(countStrayGlyphs(two), 0);
}

TEST(SmallTextTest, TheReadAtFourTimesTheSizeIsTakenWithFewerStrayGlyphsAndAsManyGlyphs) {
    // The read at twice the size held 20 glyphs, one of them stray.
    const std::string capitals = "ABCDEFGHIJKLMNOPQRSTUVW";
    const struct {
        const char* name;
        std::string largest;
        bool taken;
    } cases[] = {
        {"as many glyphs, none stray", capitals.substr(0, 20), true},
        {"a tenth fewer", capitals.substr(0, 18), true},
        {"more than a tenth fewer", capitals.substr(0, 17), false},
        {"a tenth more", capitals.substr(0, 22), true},
        {"more than a tenth more", capitals.substr(0, 23), false},
        {"as many stray glyphs", "HDX46CWV9 /386>61414A", false},
        {"nothing read", "", false},
    };
    for (const auto& c : cases) {
        const TarvicResult largest = c.largest.empty() ? TarvicResult() : lineRead(c.largest);
        EXPECT_EQ(takesLargestRead(1, 20, largest), c.taken) << c.name;
    }
}

TEST(SmallTextTest, AFieldReadWithStrayGlyphsIsReadAgain) {
    const struct {
        cv::Size size;
        const char* text;
        int type;
        bool again;
    } cases[] = {
        {{640, 480}, "I;268.79", 15, true},  {{641, 480}, "I;268.79", 15, false},
        {{640, 480}, "1,268.79", 15, false}, {{640, 480}, "I;268.79", 11, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readsStrayGlyphsAgain(c.size, lineRead(c.text), c.type), c.again)
            << c.size << " " << c.text << " type " << c.type;
    }
}

TEST(SmallTextTest, TheReadWithFewerStrayGlyphsIsKept) {
    const struct {
        const char* name;
        std::string first;
        std::vector<float> firstScores;
        std::string second;
        std::vector<float> secondScores;
        bool kept;
    } cases[] = {
        // As many glyphs, the second surer: its stray small letter keeps the
        // first, a letter no digit reads as does not.
        {"a stray t", "DE 71", {0.9f, 0.9f, 0.0f, 0.9f, 0.7f}, "DE 7t", {}, true},
        {"an x", "DE 71", {0.9f, 0.9f, 0.0f, 0.9f, 0.7f}, "DE 7x", {}, false},
        // The first stray, however sure: the second taken.
        {"a stray first", "DE 7t", {0.95f, 0.95f, 0.0f, 0.95f, 0.95f}, "DE 71", {0.9f, 0.9f, 0.0f, 0.9f, 0.7f},
         false},
        // A W broken into two more pieces, then three; a T into two pieces
        // and a space.
        {"two pieces more", "BWC8", {0.9f, 0.6f, 0.9f, 0.9f}, "BIv'C8", {}, true},
        {"three pieces more", "BWC8", {0.9f, 0.6f, 0.9f, 0.9f}, "BIv''C8", {}, false},
        {"a piece and a space more", "98TPZ", {}, "98'I PZ", {}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keepsFirstRead(lineRead(c.first, c.firstScores), lineRead(c.second, c.secondScores)), c.kept)
            << c.name;
    }
}

TEST(SmallTextTest, TheReadOfBlurredTextAtTwiceTheSizeIsTakenWithNoMoreGlyphs) {
    const struct {
        const char* name;
        std::string first;
        std::vector<float> firstScores;
        std::string second;
        bool taken;
    } cases[] = {
        // Letters run together and cut wrong come apart: fewer glyphs, or as
        // many with fewer spaces.
        {"rw cut into rvv", "rvvzyfm@nytym.com", {}, "rwzyfm@nytym.com", true},
        {"a space lost", "bzgrbq @ nyvue.com", {}, "bzgrbq@nyvue.com", true},
        // Specks of the paper read as marks, a gap read as a space, a stray
        // letter among digits.
        {"specks", "0,517.66 EUR", {}, "0,517.66 EUR . .", false},
        {"a space more", "xwnekd@sgzvy.com", {}, "x wnekd@sgzvy.com", false},
        {"a stray letter", "DE 711", {}, "DE 7t", false},
        // Fewer glyphs down to kBlurredReadLeastGlyphShare of the first's:
        // glyphs of a faint line lost.
        {"eight glyphs of ten", "abcdefghkm", {}, "abcdefgh", true},
        {"seven of ten", "abcdefghkm", {}, "abcdefg", false},
        {"a faint line", "0,285.90 EUR", {}, ", f", false},
        // The first the surer where the two differ.
        {"the first surer", "TO AL", {0.9f, 0.8f, 0.0f, 0.9f, 0.88f}, "yO AL", false},
    };
    for (const auto& c : cases) {
        std::vector<float> secondScores(c.second.size(), 0.9f);
        if (c.second == "yO AL") secondScores = {0.74f, 0.85f, 0.0f, 0.86f, 0.86f};
        EXPECT_EQ(takesBlurredTextRead(lineRead(c.first, c.firstScores), lineRead(c.second, secondScores)), c.taken)
            << c.name;
    }
}

namespace {

/// One glyph of a placed read: its character, score, left column and width.
struct Placed {
    char value;
    float score;
    int32_t x;
    int32_t width;
};

/// A read of one line of placed glyphs, 15 pixels high.
TarvicResult placedRead(const std::vector<Placed>& glyphs) {
    TarvicResult result;
    TarvicLine& line = result.blocks_.emplace_back().lines_.emplace_back();
    for (const Placed& g : glyphs) {
        TarvicChar& c = line.chars_.emplace_back();
        c.value_ = static_cast<unsigned char>(g.value);
        c.score_ = g.score;
        c.box_ = cv::Rect(g.x, 20, g.width, 15);
        c.line_ = &line;
    }
    return result;
}

}  // namespace

TEST(SmallTextTest, TheFirstReadKeepsEachPlaceItReadsSurer) {
    // "CJZ" of a photographed "TOTAL CJZLQ": the J read right at its size,
    // read as an I at twice the size. The other glyphs score 0.85 at the
    // first read and 1.0 at the second, so that the second's mean is the
    // better and nothing else keeps the first.
    const auto first = [](float j) {
        return placedRead({{'C', 0.85f, 94, 15}, {'J', j, 108, 8}, {'Z', 0.85f, 115, 13}});
    };
    const auto second = [](char i, float score) {
        return placedRead({{'C', 1.0f, 94, 15}, {i, score, 108, 8}, {'Z', 1.0f, 115, 13}});
    };
    const struct {
        const char* name;
        float firstScore;
        char secondValue;
        float secondScore;
        bool kept;
    } cases[] = {
        {"the J against the I", 0.9f, 'I', 0.74f, true},
        // The first's glyph at the least score kept, then just below it.
        {"at the least score", 0.8f, 'I', 0.6f, true},
        {"below the least score", 0.79f, 'I', 0.6f, false},
        // The first's glyph above the second's by just more than the gap,
        // then by the gap.
        {"past the gap", 0.9f, 'I', 0.81f, true},
        {"at the gap", 0.9f, 'I', 0.82f, false},
        // Both read the same glyph there: no place differs.
        {"the same glyphs", 0.9f, 'J', 0.74f, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keepsFirstRead(first(c.firstScore), second(c.secondValue, c.secondScore)), c.kept) << c.name;
    }
    // A speck only the first read holds is weighed at no place: the first
    // read, though surer at the J, gives way.
    TarvicResult speckled = first(0.9f);
    speckled.blocks_.front().lines_.front().chars_.push_back(TarvicChar());
    TarvicChar& speck = speckled.blocks_.front().lines_.front().chars_.back();
    speck.value_ = '.';
    speck.score_ = 0.37f;
    speck.box_ = cv::Rect(140, 32, 3, 3);
    EXPECT_FALSE(keepsFirstRead(speckled, second('I', 0.74f)));
    // A second read upside down holds its glyphs at other places.
    EXPECT_FALSE(keepsFirstRead(first(0.9f), second('I', 0.74f), false));
    // A first read of two lines is weighed as a whole.
    TarvicResult twoLines = first(0.9f);
    twoLines.blocks_.front().lines_.emplace_back();
    EXPECT_FALSE(keepsFirstRead(twoLines, second('I', 0.74f)));
}

TEST(SmallTextTest, TheReadOfBlurredTextKeepsTheFirstReadsCaseOfAStem) {
    // "Illi" of a blurred "Illinois Clay": the capital I read right at its
    // size, read as an l at twice the size.
    const auto textOf = [](const TarvicResult& result) {
        std::string text;
        for (const TarvicChar& c : result.blocks_.front().lines_.front().chars_) text += char(c.value_);
        return text;
    };
    const auto read = [](const char* text, int32_t firstX) {
        std::vector<Placed> glyphs;
        for (int32_t k = 0; text[k] != 0; ++k) glyphs.push_back({text[k], 0.9f, (k == 0 ? firstX : 10 * k), 4});
        return placedRead(glyphs);
    };
    const struct {
        const char* first;
        const char* second;
        // Where the second read's first glyph starts: the first read's
        // lies on columns 0 to 3.
        int32_t secondX;
        const char* kept;
    } cases[] = {
        {"Illi", "llli", 0, "Illi"},
        {"llli", "Illi", 0, "llli"},
        // Overlapping by one column, then only touching it.
        {"Illi", "llli", 3, "Illi"},
        {"Illi", "llli", 4, "llli"},
        // Other glyphs than the two stems are the second read's own.
        {"Illi", "1lli", 0, "1lli"},
        {"Illi", "Llli", 0, "Llli"},
        {"Ilti", "llli", 0, "Illi"},
        // Lines of as many glyphs only.
        {"Illi", "llli.", 0, "llli."},
    };
    for (const auto& c : cases) {
        TarvicResult second = read(c.second, c.secondX);
        keepFirstStemCase(read(c.first, 0), second);
        EXPECT_EQ(textOf(second), c.kept) << c.first << " " << c.second << " " << c.secondX;
    }
}

TEST(SmallTextTest, TheReadOfBlurredTextKeepsTheFirstReadsSurerCaseHookOrStop) {
    // "CXMJW" read "CXMIW" and "PAID" read "PAiD" at twice the size of a
    // blurred receipt line, the first read surer of its glyph.
    const auto textOf = [](const TarvicResult& result) {
        std::string text;
        for (const TarvicChar& c : result.blocks_.front().lines_.front().chars_) text += char(c.value_);
        return text;
    };
    // "AB?DE" with `middle` read at `score` in the middle.
    const auto read = [](char middle, float score) {
        return placedRead({{'A', 0.95f, 0, 8}, {'B', 0.95f, 10, 8}, {middle, score, 20, 8}, {'D', 0.95f, 30, 8},
                           {'E', 0.95f, 40, 8}});
    };
    const struct {
        char first;
        float firstScore;
        char second;
        float secondScore;
        char kept;
    } cases[] = {
        {'J', 0.907f, 'I', 0.899f, 'J'},
        {'J', 0.899f, 'I', 0.907f, 'I'},
        {'J', 0.9f, 'I', 0.9f, 'I'},
        {'I', 0.851f, 'i', 0.820f, 'I'},
        {'i', 0.851f, 'l', 0.820f, 'i'},
        {'C', 0.85f, 'c', 0.8f, 'C'},
        {'c', 0.8f, 'C', 0.85f, 'C'},
        {'.', 0.8f, ':', 0.7f, '.'},
        {',', 0.7f, ';', 0.8f, ';'},
        // Other glyphs are the second read's own, however sure the first.
        {'b', 0.9f, 't', 0.8f, 't'},
        {'J', 0.9f, 'T', 0.8f, 'T'},
        {'.', 0.9f, '-', 0.8f, '-'},
    };
    for (const auto& c : cases) {
        TarvicResult second = read(c.second, c.secondScore);
        keepFirstStemCase(read(c.first, c.firstScore), second);
        EXPECT_EQ(textOf(second)[2], c.kept) << c.first << " " << c.firstScore << " " << c.second << " " << c.secondScore;
    }
}

TEST(SmallTextTest, TheFirstReadKeepsANumbersMarkTheSecondRanIntoADigit) {
    // "3,109" of a photographed amount: the second read ran the comma into
    // the 1 and read a 4 there, surer than the first read's comma. Its
    // digits are 10 pixels wide.
    const TarvicResult first = placedRead(
        {{'3', 0.85f, 18, 10}, {',', 0.59f, 28, 5}, {'1', 0.82f, 32, 10}, {'0', 0.9f, 42, 10}, {'9', 0.95f, 53, 9}});
    const auto second = [](char merged, int32_t width) {
        return placedRead({{'3', 1.0f, 18, 10}, {merged, 0.62f, 28, width}, {'0', 1.0f, 42, 10}, {'9', 1.0f, 53, 9}});
    };
    const struct {
        const char* name;
        char merged;
        int32_t width;
        bool kept;
    } cases[] = {
        {"1.4 times its digits", '4', 14, true},
        {"1.3 times", '4', 13, true},
        {"1.2 times", '4', 12, false},
        {"a letter there", 'A', 14, false},
    };
    for (const auto& c : cases) EXPECT_EQ(keepsFirstRead(first, second(c.merged, c.width)), c.kept) << c.name;
    // A hyphen is no number's mark run into a digit.
    const TarvicResult hyphen = placedRead(
        {{'3', 0.85f, 18, 10}, {'-', 0.59f, 28, 5}, {'1', 0.82f, 32, 10}, {'0', 0.9f, 42, 10}, {'9', 0.95f, 53, 9}});
    EXPECT_FALSE(keepsFirstRead(hyphen, second('4', 14)));
}

TEST(SmallTextTest, GlyphsOverlappingByMoreThanHalfTheNarrowerShareAPlace) {
    // "XIYV" of a photographed "LXLYV" and the second read "XLYV": the L's
    // foot runs under the Y the first read holds, 0.47 sure. Joined with the
    // Y into one place, the first's least glyph there is the Y and the first
    // gives way; apart, the I (0.89) beats the L (0.75) and the first is kept.
    const TarvicResult first =
        placedRead({{'X', 1.0f, 92, 11}, {'I', 0.89f, 105, 5}, {'Y', 0.47f, 109, 14}, {'V', 0.99f, 122, 14}});
    const struct {
        int32_t width;
        bool kept;
    } cases[] = {
        // The L of 10 and of 9 pixels: the Y overlapped by 6 and 5 of them.
        {10, false},
        {9, false},
        // Of 8: by half of it, not more.
        {8, true},
    };
    for (const auto& c : cases) {
        const TarvicResult second = placedRead(
            {{'X', 0.96f, 92, 12}, {'L', 0.75f, 105, c.width}, {'Y', 0.88f, 111, 13}, {'V', 0.97f, 123, 13}});
        EXPECT_EQ(keepsFirstRead(first, second), c.kept) << "L of " << c.width;
    }
}

TEST(SmallTextTest, AStopOnTheBaselineOnlyTheSecondReadHoldsTakesIt) {
    // "rc" of "rsvnr.com": the first read lost the stop and reads the r
    // surer (0.91 against 0.61), which alone keeps it. The glyphs 15 high,
    // their feet at row 35: the stop's foot within kStopOnBaselineShare of
    // it (2.25 rows), its height at most kStopHeightShare (6 rows).
    const TarvicResult first = placedRead({{'r', 0.91f, 144, 7}, {'c', 0.98f, 156, 11}});
    const struct {
        const char* name;
        int32_t foot, height;
        bool certain;
        char last;
        bool kept;
    } cases[] = {
        {"on the baseline", 35, 4, true, 'c', false},
        {"2 rows low", 37, 4, true, 'c', false},
        {"3 rows low", 38, 4, true, 'c', true},
        {"2 rows high", 33, 4, true, 'c', false},
        {"3 rows high", 32, 4, true, 'c', true},
        {"6 rows", 35, 6, true, 'c', false},
        {"7 rows", 35, 7, true, 'c', true},
        {"unsure", 35, 4, false, 'c', true},
        {"another glyph besides", 35, 4, true, 'e', true},
    };
    for (const auto& c : cases) {
        TarvicResult second = placedRead({{'r', 0.61f, 144, 7}, {'.', 0.95f, 151, 4}, {c.last, 0.98f, 156, 11}});
        TarvicChar& stop = *std::next(second.blocks_.front().lines_.front().chars_.begin());
        stop.box_ = cv::Rect(151, c.foot - c.height, 4, c.height);
        stop.certain_ = c.certain;
        EXPECT_EQ(keepsFirstRead(first, second), c.kept) << c.name;
    }
}

TEST(SmallTextTest, BoxesOfTheLargerReadAreHalved) {
    TarvicResult result;
    TarvicBlock& block = result.blocks_.emplace_back();
    TarvicLine& line = block.lines_.emplace_back();
    line.chars_.emplace_back().box_ = cv::Rect(5, 7, 10, 9);
    line.chars_.emplace_back().box_ = cv::Rect(16, 8, 4, 4);
    halveBoxes(result);
    EXPECT_EQ(line.chars_.front().box_, cv::Rect(2, 3, 6, 5));
    EXPECT_EQ(line.chars_.back().box_, cv::Rect(8, 4, 2, 2));
    EXPECT_EQ(line.box_, cv::Rect(2, 3, 8, 5));
    EXPECT_EQ(result.box_, cv::Rect(2, 3, 8, 5));
}

TEST(SmallTextTest, SharpnessOfAStepAndOfItsBlur) {
    // Black and white halves: levels 1 and 254 of the box's histogram, the
    // steepest steps 255.
    cv::Mat step(20, 20, CV_8UC1, cv::Scalar(255));
    step.colRange(0, 10).setTo(0);
    EXPECT_NEAR(textSharpness(step, {0, 0, 20, 20}), 255.0f / 253.0f, 1e-5f);
    cv::Mat blurred;
    cv::GaussianBlur(step, blurred, cv::Size(0, 0), 1.0);
    EXPECT_LE(textSharpness(blurred, {0, 0, 20, 20}), AdvancedImageProcessor::kBlurredEdges);
    EXPECT_EQ(textSharpness(step, {30, 30, 5, 5}), 0.0f);
}

TEST(SmallTextTest, SharpSmallTextIsReadAtThreeTimesTheSize) {
    // A screen's line at 12 pixels, sharp, and the same line blurred.
    const std::string font = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreschola-regular.otf";
    cv::Mat line = renderLine(font, 12, "Your parcel is on its way");
    const cv::Rect all(0, 0, line.cols, line.rows);
    EXPECT_EQ(smallTextScale(textSharpness(line, all)), 3);
    cv::GaussianBlur(line, line, cv::Size(0, 0), 0.8);
    EXPECT_EQ(smallTextScale(textSharpness(line, all)), 2);
    // Edges exactly as steep as the levels lie apart are sharp; a shade less
    // steep are not.
    EXPECT_EQ(smallTextScale(1.0f), 3);
    EXPECT_EQ(smallTextScale(0.99f), 2);
}

TEST(SmallTextTest, BoxesOfAReadAtThreeTimesTheSizeAreShrunk) {
    TarvicResult result;
    TarvicLine& line = result.blocks_.emplace_back().lines_.emplace_back();
    line.chars_.emplace_back().box_ = cv::Rect(7, 9, 10, 13);
    line.chars_.emplace_back().box_ = cv::Rect(18, 12, 3, 3);
    shrinkBoxes(result, 3);
    EXPECT_EQ(line.chars_.front().box_, cv::Rect(2, 3, 4, 5));
    EXPECT_EQ(line.chars_.back().box_, cv::Rect(6, 4, 1, 1));
    EXPECT_EQ(result.box_, cv::Rect(2, 3, 5, 5));
}

TEST_F(TarvicEngineTest, SharpScreenTextOfElevenToThirteenPixelsReads) {
    // Anti-aliased screen text: enlarged twice, the grey columns between
    // tightly set letters stayed dark enough to join them ("Trockfng",
    // "Defvered", "Ycx.lr", "accoimt"); three times the size reads each line.
    const std::string gyre = "/usr/share/texmf/fonts/opentype/public/tex-gyre/";
    expectReadAsDrawn({{gyre + "texgyreschola-regular.otf", 12, "Your parcel is on its way"},
                       {gyre + "texgyreadventor-regular.otf", 11, "Your parcel is on its way"},
                       {gyre + "texgyreadventor-regular.otf", 12, "Tracking code 5520 1187 3346"},
                       {gyre + "texgyreadventor-regular.otf", 12, "Total 18.40 USD incl. tax"},
                       {gyre + "texgyrebonum-regular.otf", 12, "Privacy and account settings"},
                       {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", 13, "Delivered on Friday, 3 March"}});
}

TEST_F(TarvicEngineTest, SmallBlurredTextIsReadAtTwiceTheSize) {
    // Lines of 12 to 20 pixels, blurred: read as they are, glyphs touch or the
    // line falls below the line height filter; the engine reads them again
    // at twice the size and gives boxes in the image's pixels.
    // Read once, each of these read empty or wrong ("TOTAA 1.234$6 EUR").
    const struct {
        std::string font;
        int size;
        double blur;
    } cases[] = {
        {kDejaVu + "DejaVuSans.ttf", 12, 0.7},
        {kDejaVu + "DejaVuSans.ttf", 16, 1.1},
        {kLiberation + "LiberationSerif-Regular.ttf", 14, 0.7},
        {kLiberation + "LiberationSerif-Regular.ttf", 18, 0.9},
        {kLiberation + "LiberationSans-Regular.ttf", 13, 0.7},
        {kLiberation + "LiberationSans-Regular.ttf", 18, 1.1},
    };
    const std::string text = "TOTAL 1,234.56 EUR";
    for (const auto& k : cases) {
        cv::Mat line = renderLine(k.font, k.size, text);
        cv::GaussianBlur(line, line, cv::Size(0, 0), k.blur);
        CountingDelegate delegate;
        const OcrResult result = engine_->recognize(line, optionsFor(15), delegate);
        EXPECT_EQ(read(line, optionsFor(15)), text) << k.font << " " << k.size << " " << k.blur;
        EXPECT_EQ(delegate.shown, 1);
        ASSERT_FALSE(result.blocks_.empty());
        const Box& box = result.blocks_.front().lines_.front().box_;
        EXPECT_LE(box.x + box.width, line.cols);
        EXPECT_LE(box.y + box.height, line.rows);
        EXPECT_GE(box.width, line.cols / 2);
    }
}

TEST_F(TarvicEngineTest, PhotographedAddressesRunTogetherAreReadAtTwiceTheSize) {
    // Photographed lines of 28 to 36 pixels: read once, "rw" ran into one
    // blob cut into "rvv", a sans l read "!" and its c and l ran into a d.
    // Real "vv", "rn" and "cl" stay.
    const struct {
        std::string font;
        int size;
        unsigned seed;
        std::string text;
    } lines[] = {
        {kLiberation + "LiberationSans-Regular.ttf", 36, 1, "rwzyfm@nytym.com"},
        {kDejaVu + "DejaVuSans.ttf", 28, 2, "clara.dunn@mail.org"},
        {kLiberation + "LiberationSerif-Regular.ttf", 30, 4, "savvy@corner.net"},
        {kLiberation + "LiberationSans-Regular.ttf", 34, 1, "savvy@corner.net"},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(readMarred(l.font, l.size, l.seed, true, l.text), l.text) << l.font << " " << l.size;
    }
}

TEST_F(TarvicEngineTest, SharpLinesBelowTheLineHeightFilterAreReadAgain) {
    // A receipt at 19 pixels: the line with descenders passes the line height
    // filter (15), the one without falls below it and was lost.
    const std::string font = kLiberation + "LiberationSans-Regular.ttf";
    const cv::Mat first = renderLine(font, 19, "Coffee beans 2kg 12.50");
    const cv::Mat second = renderLine(font, 19, "Total EUR 18.83");
    cv::Mat page(first.rows + second.rows + 10, std::max(first.cols, second.cols), CV_8UC1, cv::Scalar(255));
    first.copyTo(page(cv::Rect(0, 0, first.cols, first.rows)));
    second.copyTo(page(cv::Rect(0, first.rows + 10, second.cols, second.rows)));
    EXPECT_EQ(read(page, optionsFor(15)), "Coffee beans 2kg 12.50\nTotal EUR 18.83");
}

TEST_F(TarvicEngineTest, AFieldInATightBoxReadsAsItsText) {
    // A box ruled a few pixels from the letters: the edges of the letters
    // ran into the box's, and the text detector dropped them with it (the
    // line read "_" or nothing).
    const cv::Mat line = renderLine(kLiberation + "LiberationSans-Regular.ttf", 24, "Amount due 1,250.00");
    for (const auto& [margin, width] : {std::pair{3, 1}, std::pair{4, 2}, std::pair{5, 3}}) {
        cv::Mat page(line.rows + 40, line.cols + 40, CV_8UC1, cv::Scalar(255));
        line.copyTo(page(cv::Rect(20, 20, line.cols, line.rows)));
        const cv::Rect ink = cv::boundingRect(page < 128);
        const cv::Rect box(ink.x - margin - width, ink.y - margin - width, ink.width + 2 * (margin + width),
                           ink.height + 2 * (margin + width));
        for (int k = 0; k < width; ++k)
            cv::rectangle(page, cv::Rect(box.x + k, box.y + k, box.width - 2 * k, box.height - 2 * k), cv::Scalar(0));
        EXPECT_EQ(read(page, optionsFor(15)), "Amount due 1,250.00") << margin << " " << width;
    }
}

TEST_F(TarvicEngineTest, StemsOfLettersSetLargeAreNoRules) {
    // Text a camera held close gives: stems taller than the least length of
    // a rule were painted over as rules ("Whol.e mil.k").
    const cv::Mat line = renderLine(kLiberation + "LiberationSerif-Regular.ttf", 90, "Whole milk 12.50");
    cv::Mat page(line.rows + 40, line.cols + 40, CV_8UC1, cv::Scalar(255));
    line.copyTo(page(cv::Rect(20, 20, line.cols, line.rows)));
    EXPECT_EQ(read(page, optionsFor(15)), "Whole milk 12.50");
}

TEST_F(TarvicEngineTest, TextTurnedAFewDegreesIsReadLevel) {
    // Turned by 4 to 8 degrees, a line's words drift out of each other's
    // height and its glyphs' boxes overlap: read as it stands, the page below
    // came apart into lines and words ("Coffee beans 1kg 12." and "50",
    // "shoppmg"). Its text is read level, and its boxes are the image's.
    LineFont font(kOpenSans, 26);
    const cv::Mat first = font.render(utf32("Coffee beans 1kg 12.50"), 26).image;
    const cv::Mat second = font.render(utf32("Thank you for shopping"), 26).image;
    cv::Mat page(first.rows + second.rows + 60, std::max(first.cols, second.cols) + 40, CV_8UC1, cv::Scalar(255));
    first.copyTo(page(cv::Rect(20, 20, first.cols, first.rows)));
    second.copyTo(page(cv::Rect(20, 40 + first.rows, second.cols, second.rows)));
    for (const double degrees : {4.0, -4.0, 8.0, -8.0}) {
        const cv::Point2f centre(0.5f * float(page.cols), 0.5f * float(page.rows));
        cv::Mat turn = cv::getRotationMatrix2D(centre, degrees, 1.0);
        const double c = std::abs(turn.at<double>(0, 0)), s = std::abs(turn.at<double>(0, 1));
        const cv::Size size(int(page.rows * s + page.cols * c), int(page.rows * c + page.cols * s));
        turn.at<double>(0, 2) += 0.5 * size.width - centre.x;
        turn.at<double>(1, 2) += 0.5 * size.height - centre.y;
        cv::Mat turned;
        cv::warpAffine(page, turned, turn, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
        EXPECT_EQ(read(turned, optionsFor(15)), "Coffee beans 1kg 12.50\nThank you for shopping") << degrees;
        CountingDelegate delegate;
        const OcrResult result = engine_->recognize(turned, optionsFor(15), delegate);
        ASSERT_FALSE(result.blocks_.empty());
        // The first glyph's box holds where the middle of its left edge was
        // turned to, and the line's box lies within the page.
        const OcrLine& line = result.blocks_.front().lines_.front();
        const cv::Rect ink = cv::boundingRect(cv::Mat(first < 128));
        const double x = 20.0 + ink.x, y = 20.0 + ink.y + 0.5 * ink.height;
        const cv::Point2d start(turn.at<double>(0, 0) * x + turn.at<double>(0, 1) * y + turn.at<double>(0, 2),
                                turn.at<double>(1, 0) * x + turn.at<double>(1, 1) * y + turn.at<double>(1, 2));
        // A block's first line starts with a line feed of no size.
        const auto glyphIt = std::find_if(line.chars_.begin(), line.chars_.end(),
                                              [](const CharWithVariants& c) { return c.char_.box.width > 0; });
        ASSERT_NE(glyphIt, line.chars_.end());
        const Box& glyph = glyphIt->char_.box;
        EXPECT_EQ(glyphIt->char_.value, 'C');
        EXPECT_TRUE(cv::Rect2d(glyph.x - 3, glyph.y - 3, glyph.width + 6, glyph.height + 6).contains(start))
            << degrees << ": " << start << " outside " << glyph.x << ", " << glyph.y << " " << glyph.width << " x "
            << glyph.height;
        EXPECT_GE(line.box_.x, 0);
        EXPECT_LE(line.box_.x + line.box_.width, turned.cols);
        EXPECT_LE(line.box_.y + line.box_.height, turned.rows);
    }
}

TEST_F(TarvicEngineTest, TheDotOfASmallIStaysWithItsStem) {
    // At 17 pixels the dot of an i is two pixels, dropped as a speck: the
    // bare stems read "b II ng t nerary" (the filter took most of them).
    const cv::Mat line = renderLine(kLiberation + "LiberationSans-Regular.ttf", 17, "billing itinerary");
    EXPECT_EQ(read(line, optionsFor(15)), "billing itinerary");
}

TEST_F(TarvicEngineTest, WordsThatBlurRanTogetherAreRead) {
    // Grey ink (100) on grey paper (200), blurred until the page's threshold
    // joins a whole word into one component: it is thresholded again, darker,
    // and falls apart into its letters. Read with one threshold, these read
    // "twbms@tsgzk.com", "twbr-.com", "-rsgzk.com" and "_.com".
    const struct {
        std::string font;
        int size;
        double blur;
    } cases[] = {
        {kLiberation + "LiberationSerif-Regular.ttf", 24, 1.0},
        {kLiberation + "LiberationSans-Regular.ttf", 20, 1.0},
        {kLiberation + "LiberationSans-Regular.ttf", 28, 1.4},
        {kDejaVu + "DejaVuSans.ttf", 28, 1.8},
    };
    const std::string text = "twbros@rsgzk.com";
    for (const auto& k : cases) {
        cv::Mat line = renderLine(k.font, k.size, text);
        line.convertTo(line, CV_8UC1, 100.0 / 255.0, 100);
        cv::GaussianBlur(line, line, cv::Size(0, 0), k.blur);
        EXPECT_EQ(read(line, optionsFor(15)), text) << k.font << " " << k.size << " " << k.blur;
    }
}

TEST_F(TarvicEngineTest, ReadsAnInvoiceLineExactly) {
    const cv::Mat line = renderLine(kDejaVu + "DejaVuSans.ttf", 24, "INVOICE 2024-03-15 TOTAL 1,234.56");
    CountingDelegate delegate;
    const OcrResult result = engine_->recognize(line, optionsFor(15), delegate);
    EXPECT_EQ(read(line, optionsFor(15)), "INVOICE 2024-03-15 TOTAL 1,234.56");
    EXPECT_EQ(delegate.shown, 1);
    EXPECT_FALSE(result.flipped_);
    // A colour copy reads the same.
    cv::Mat colour;
    cv::cvtColor(line, colour, cv::COLOR_GRAY2BGR);
    EXPECT_EQ(read(colour, optionsFor(15)), "INVOICE 2024-03-15 TOTAL 1,234.56");
}

TEST_F(TarvicEngineTest, PageTurnedUpsideDownReadsAndReportsFlipped) {
    LineFont font(kLiberation + "LiberationSans-Regular.ttf", 26);
    const cv::Mat first = font.render(utf32("PAYMENT DATE 2025-01-31"), 26).image;
    const cv::Mat second = font.render(utf32("TOTAL 4,870.25"), 26).image;
    cv::Mat page(first.rows + second.rows, std::max(first.cols, second.cols), CV_8UC1, cv::Scalar(255));
    first.copyTo(page(cv::Rect(0, 0, first.cols, first.rows)));
    second.copyTo(page(cv::Rect(0, first.rows, second.cols, second.rows)));
    cv::Mat turned;
    cv::flip(page, turned, -1);
    TarvicEngineOptions options = optionsFor(15);
    options.detectFlippedTextEnabled_ = true;
    bool flipped = false;
    EXPECT_EQ(read(turned, options, &flipped), "PAYMENT DATE 2025-01-31\nTOTAL 4,870.25");
    EXPECT_TRUE(flipped);
    EXPECT_EQ(read(page, options, &flipped), "PAYMENT DATE 2025-01-31\nTOTAL 4,870.25");
    EXPECT_FALSE(flipped);
}

TEST_F(TarvicEngineTest, DigitsWhitelistGivesNoLetters) {
    const cv::Mat line = renderLine(kDejaVu + "DejaVuSans.ttf", 28, "TOTAL 2024 SUM 1375");
    TarvicEngineOptions options = optionsFor(15);
    for (char c = '0'; c <= '9'; ++c) options.whitelist_.insert(OcrCharKey{uint16_t(c), 255});
    const std::string text = read(line, options);
    // Letters are left unclassified, never read as letters.
    EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return std::isalpha(uint8_t(c)); })) << text;
    EXPECT_NE(text.find("2024"), std::string::npos) << text;
    EXPECT_NE(text.find("1375"), std::string::npos) << text;
}

TEST_F(TarvicEngineTest, CancelMissingModelAndMissingStorageGiveEmptyResults) {
    const cv::Mat line = renderLine(kDejaVu + "DejaVuSans.ttf", 24, "TOTAL 12");
    CountingDelegate cancelled;
    cancelled.cancel_ = true;
    EXPECT_TRUE(engine_->recognize(line, optionsFor(15), cancelled).blocks_.empty());
    EXPECT_EQ(cancelled.shown, 0);

    // Cancelled during the run (when the processed image is shown).
    struct CancellingDelegate : OcrEngineDelegate {
        void showImage(const cv::Mat&) override { cancel_ = true; }
    } during;
    EXPECT_TRUE(engine_->recognize(line, optionsFor(15), during).blocks_.empty());
    CountingDelegate plain;
    EXPECT_FALSE(engine_->recognize(line, optionsFor(15), plain).blocks_.empty());

    // Croatian slips have no model here: logged, empty, the process lives.
    // (Archives read stay retained for the process, so this is a type no
    // other test of this program installs an archive for.)
    CountingDelegate missing;
    EXPECT_TRUE(engine_->recognize(line, optionsFor(2), missing).blocks_.empty());

    std::vector<std::string> messages;
    qzx::setLogSink([&](qzx::LogLevel, const std::string&, const std::string& m) { messages.push_back(m); });
    TarvicEngine empty(nullptr);
    CountingDelegate none;
    EXPECT_TRUE(empty.recognize(line, optionsFor(15), none).blocks_.empty());
    qzx::setLogSink({});
    EXPECT_EQ(messages, std::vector<std::string>{"TARVIC model not loaded"});
    EXPECT_EQ(none.shown, 0);

    // Images the engine does not read.
    CountingDelegate wrong;
    EXPECT_TRUE(engine_->recognize(cv::Mat(20, 20, CV_16UC1), optionsFor(15), wrong).blocks_.empty());
    EXPECT_TRUE(engine_->recognize(cv::Mat(), optionsFor(15), wrong).blocks_.empty());
}

TEST_F(TarvicEngineTest, AnalyzerSeesEveryStageAndThePostProcessorsInChainOrder) {
    const cv::Mat line = renderLine(kDejaVu + "DejaVuSans.ttf", 24, "TOTAL 12");
    OcrAnalyzer analyzer;
    OcrEngineDelegate delegate;
    delegate.pAnalyzer_ = &analyzer;
    TarvicEngineOptions options = optionsFor(15);
    options.advancedImageProcessingEnabled_ = false;
    engine_->recognize(line, options, delegate);
    ASSERT_EQ(analyzer.runRecords_.size(), 1u);
    std::vector<int32_t> kinds, types;
    for (const auto& record : analyzer.runRecords_[0]) {
        kinds.push_back(record->kind());
        if (record->kind() == OcrStageRecord::kPostprocessing) {
            types.push_back(static_cast<const PostprocessingStageRecord&>(*record).postprocessorType_);
        }
    }
    // No preprocessing record with the image processing off. The joiner runs
    // again after the splits.
    EXPECT_EQ(kinds.front(), OcrStageRecord::kSegmentation);
    EXPECT_EQ(kinds[1], OcrStageRecord::kClassification);
    EXPECT_EQ(types, (std::vector<int32_t>{4, 9, 1, 0, 3, 7, 6, 13, 3, 0, 2, 8, 11, 10, 14, 5}));
    // The spacer changed the page; the noise filter, switched off, did not.
    const auto& records = analyzer.runRecords_[0];
    EXPECT_TRUE(static_cast<const PostprocessingStageRecord&>(*records[records.size() - 3]).changed_);
    EXPECT_FALSE(static_cast<const PostprocessingStageRecord&>(*records[records.size() - 5]).changed_);
}

/// Lines of printed fields in the model's characters. Each piece is drawn in
/// a statement of its own, last piece first, so that every compiler renders
/// the same lines (the order of a '+' chain's operands is unspecified).
std::string fieldLine(std::mt19937& rng, int kind) {
    std::uniform_int_distribution<int> digit(0, 9);
    const auto digits = [&](int n) { return randomRun(rng, '0', 10, n); };
    const auto letters = [&](int n) { return randomRun(rng, 'A', 26, n); };
    switch (kind % 5) {
        case 0: {
            const std::string cents = digits(2), hundreds = digits(3), thousands = digits(1);
            return "TOTAL " + thousands + "," + hundreds + "." + cents;
        }
        case 1: {
            const std::string day = digits(1);
            const int month = 1 + digit(rng) % 9;
            const std::string year = digits(2);
            return "DATE 20" + year + "-0" + std::to_string(month) + "-1" + day;
        }
        case 2: {
            const std::string g4 = digits(4), g3 = digits(4), g2 = digits(4), check = digits(2);
            return "DE" + check + " " + g2 + " " + g3 + " " + g4;
        }
        case 3: {
            const std::string d2 = digits(6), l2 = letters(2), d1 = digits(2), l1 = letters(3);
            return l1 + d1 + l2 + d2;
        }
        default: {
            const std::string number = digits(3), second = letters(4), first = letters(5);
            return first + " " + second + " " + number;
        }
    }
}

TEST_F(TarvicEngineTest, HeldOutFontsAndSizesRead) {
    // Per held-out font: the character accuracy measured when the models
    // were made, less a small margin (see the report of the model tool).
    const ModelRecipe& recipe = *findRecipe("solvane_ocr");
    const double floors[] = {0.99, 0.99, 0.99};
    ASSERT_EQ(recipe.heldOutFonts.size(), 3u);
    std::mt19937 rng(77);
    for (size_t f = 0; f < recipe.heldOutFonts.size(); ++f) {
        const std::string& font = recipe.heldOutFonts[f];
        size_t errors = 0, total = 0;
        for (int size : recipe.heldOutSizes) {
            LineFont lineFont(font, size);
            ASSERT_TRUE(lineFont.ok()) << font;
            for (int kind = 0; kind < 5; ++kind) {
                const std::string truth = fieldLine(rng, kind);
                RenderedLine line = lineFont.render(utf32(truth), size);
                distort(line, randomDistortion(rng, 3.0, 0.8, 8.0, false, 50), rng);
                const std::string text = read(line.image, optionsFor(15));
                errors += editDistance(text, truth);
                total += truth.size();
            }
        }
        const double accuracy = 1.0 - double(errors) / double(total);
        EXPECT_GE(accuracy, floors[f]) << font << ": " << errors << " errors in " << total;
        std::printf("held-out %s: character accuracy %.4f\n", font.c_str(), accuracy);
    }
}

TEST_F(TarvicEngineTest, SerifDigitsLikeLettersReadAsDigits) {
    // Liberation Serif's one and zero also score as I, l and O: the group
    // after the country code read "DEIO" and "DEOI", and a one between
    // digits read 'l' or 'I' with a space on either side ("05 l 989").
    const std::string serif = kLiberation + "LiberationSerif-Regular.ttf";
    EXPECT_EQ(read(renderLine(serif, 26, "DE10 6258 4061 6535 99"), optionsFor(15)), "DE10 6258 4061 6535 99");
    EXPECT_EQ(read(renderLine(serif, 27, "DE01 4864 6558 6076 76"), optionsFor(15)), "DE01 4864 6558 6076 76");
    for (const auto& [size, seed] : {std::pair{23, 23}, {27, 7}, {27, 24}, {27, 28}}) {
        EXPECT_EQ(readMarred(serif, size, unsigned(seed), false, "0321 59 051989"), "0321 59 051989")
            << size << " px, seed " << seed;
    }
}

TEST_F(TarvicEngineTest, SerifLettersCutIntoStemsReadWhole) {
    // Blurred and noised, the arch of Liberation Serif's u and h breaks at
    // 27 px: the stems read "l1", "lI" or "ll" apart.
    const std::string serif = kLiberation + "LiberationSerif-Regular.ttf";
    for (unsigned seed : {4u, 6u, 23u}) {
        EXPECT_EQ(readMarred(serif, 27, seed, false, "chdrpp crbkuz yubmk"), "chdrpp crbkuz yubmk") << "seed " << seed;
    }
}

TEST_F(TarvicEngineTest, DistortedGlyphsOfUnseenFacesRead) {
    // Faces the means were not made from, photographed or distorted. Noto
    // Serif's I in "PAID" takes a piece of the A's foot into its box and the
    // means read it J (the foot of its stem reaches right); the means know
    // no one-storey a, and Andika's read o (the foot of its stem stands apart
    // from the bowl); Go's slashed zero at the end of a date read "@"; serif
    // ones between a capital and a digit read I ("DEI1", "BBZI0138").
    const struct {
        std::string font;
        int size;
        unsigned seed;
        bool photographed;
        std::string text;
    } lines[] = {
        {"/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", 27, 29, true, "TOTAL FSZBQ 7178 PAID"},
        {"/usr/share/fonts/truetype/andika/Andika-Regular.ttf", 33, 4, true, "azubqt@acxcd.com"},
        {"/usr/share/fonts/fonts-go/Go-Regular.ttf", 36, 50, true, "2028-04-20"},
        {kLiberation + "LiberationSerif-Regular.ttf", 26, 2, true, "DE11 8398 5220 6807 32"},
        {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf", 30, 3, false, "CSL47BBZ101387198"},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(readMarred(l.font, l.size, l.seed, l.photographed, l.text), l.text) << l.font;
    }
}

TEST_F(TarvicEngineTest, ThinStrokesOfPhotographedSerifCapitalsGrowBack) {
    // Liberation Serif photographed at low contrast: the hairlines of a C
    // and an H, and the thin join at the foot of a U, fall on the paper's
    // side of the page's threshold ("(:HY93", "tlHY93", "( 11Y93",
    // "MHE44SL;R"); grown back from the stems over the gray image they read
    // whole.
    const struct {
        int size;
        unsigned seed;
        const char* text;
    } lines[] = {
        {26, 36, "CHY93ZGG880999453"},
        {31, 33, "CHY93ZGG880999453"},
        {31, 58, "CHY93ZGG880999453"},
        {26, 2, "MHE44SUR879220186"},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(readMarred(kLiberation + "LiberationSerif-Regular.ttf", l.size, l.seed, true, l.text), l.text)
            << l.size << " " << l.seed;
    }
}

TEST_F(TarvicEngineTest, TheMarksOfTimesAndDatesReadBetweenTheirDigits) {
    // A zero right after a colon or slash read as the letter O stands by the
    // digit across the mark ("Zeit: 23:OO", "16:20:OO", "22/Ol/2002"); a
    // colon read as a semicolon, its lower dot resting on the digits'
    // baseline, is no comma ("10:52,24", "20:50,50", "10,01:20").
    const struct {
        std::string font;
        int size;
        unsigned seed;
        bool photographed;
        const char* text;
    } lines[] = {
        {kDejaVu + "DejaVuSansCondensed.ttf", 25, 4, false, "Zeit: 23:00"},
        {kLiberation + "LiberationSans-Regular.ttf", 38, 1, true, "16:20:00"},
        {kLiberation + "LiberationSerif-Regular.ttf", 25, 28, false, "22/01/2002"},
        {kDejaVu + "DejaVuSansCondensed.ttf", 23, 33, true, "10:52:24"},
        {kLiberation + "LiberationSansNarrow-Regular.ttf", 26, 9, true, "20:50:50"},
        {kDejaVu + "DejaVuSans.ttf", 28, 79, true, "10:01:20"},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(readMarred(l.font, l.size, l.seed, l.photographed, l.text), l.text) << l.font << " " << l.size;
    }
}

size_t countOf(const std::string& text, const std::string& glyph) {
    size_t n = 0;
    for (size_t at = text.find(glyph); at != std::string::npos; at = text.find(glyph, at + glyph.size())) ++n;
    return n;
}

TEST_F(TarvicEngineTest, CaseAndPunctuationFollowTheBaseline) {
    // Glyphs told apart only by size and place on the line: o and O, the
    // apostrophe and the comma. Without the case post-processor each of these
    // lines reads wrong.
    const struct {
        std::string font;
        int size;
        const char* text;
    } lines[] = {
        {kDejaVu + "DejaVuSans.ttf", 24, "cool SOON"},
        {kDejaVu + "DejaVuSans.ttf", 24, "it's 12, 34."},
        {kDejaVu + "DejaVuSans.ttf", 32, "say: hi, don't"},
        {kLiberation + "LiberationSans-Regular.ttf", 32, "it's 12, 34."},
    };
    // (The word post-processor also sets the case of a word's letters alike,
    // so it is off here as well.)
    TarvicEngineOptions noCase = optionsFor(15);
    noCase.casePostprocessorEnabled_ = false;
    noCase.wordProcessingEnabled_ = false;
    for (const auto& line : lines) {
        const cv::Mat image = renderLine(line.font, line.size, line.text);
        EXPECT_EQ(read(image, optionsFor(15)), line.text) << line.font << " " << line.size;
        EXPECT_NE(read(image, noCase), line.text) << line.font << " " << line.size;
    }
}

TEST_F(TarvicEngineTest, SerifHyphensInTiltedSmallDatesRead) {
    // A serif face's hyphen at these sizes is a blob 2 or 3 pixels high
    // standing 3 pixels above the baseline; tilted and compressed it was
    // taken for an underscore or dropped as an unplaced small blob
    // ("2050 07-18", "2004-06_24").
    const std::string font = kLiberation + "LiberationSerif-Regular.ttf";
    for (const char* date : {"2050-07-18", "2004-06-24"}) {
        for (const double degrees : {-1.0, 0.7, 1.2}) {
            for (int size = 21; size <= 23; ++size) {
                EXPECT_EQ(read(tiltedLine(font, size, date, degrees, 0.0, 70), optionsFor(15)), date)
                    << size << " px, " << degrees << " degrees";
            }
        }
    }
}

TEST_F(TarvicEngineTest, AWordGapBeforeANarrowOneStays) {
    // Open Sans and Roboto set a '1' in a digit-wide cell with most of the
    // width it lacks on its right: the gap before it is a word gap, the one
    // after it the usual gap between two digits. Taking half the width it
    // lacks off both sides ran the words together ("EUR18.83").
    expectReadAsDrawn({{kOpenSans, 34, "Total EUR 18.83"},
                       {kOpenSans, 26, "Total EUR 18.83"},
                       {kRoboto, 20, "Coffee beans 1kg 12.50"}});
}

TEST_F(TarvicEngineTest, AShortWordThatRisesAndFallsStaysOnItsLine) {
    // A short word whose first glyph rises above the others and whose last
    // falls below them ("keep", "dog", "Sep") has a minimum-area rectangle
    // tilted along that diagonal by 8 to 12 degrees; set apart by a wide gap
    // (or by a "y" that came apart) it was read as a line of its own:
    // "keep" above "your receipt". Each is one line, level or turned by 2
    // degrees (the turn the line grouping takes without levelling).
    const std::string urw = "/usr/share/fonts/opentype/urw-base35/";
    const std::string gyre = "/usr/share/texmf/fonts/opentype/public/tex-gyre/";
    const std::string noto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
    const struct {
        std::string font;
        int size;
        const char* drawn;
        const char* read;
    } lines[] = {
        {gyre + "texgyreschola-regular.otf", 24, "keep    your receipt", "keep your receipt"},
        {gyre + "texgyrebonum-regular.otf", 26, "dog    food sale", "dog food sale"},
        {gyre + "texgyreadventor-regular.otf", 24, "Sep    rent paid", "Sep rent paid"},
        {noto, 22, "dog    food sale", "dog food sale"},
        {urw + "NimbusRoman-Regular.otf", 26, "dog    food sale", "dog food sale"},
        {gyre + "texgyrebonum-regular.otf", 24, "keep    it dry", "keep it dry"},
    };
    for (const auto& l : lines) {
        for (const double degrees : {0.0, 2.0, -2.0}) {
            EXPECT_EQ(read(tiltedLine(l.font, l.size, l.drawn, degrees, 0.0, 0), optionsFor(15)), l.read)
                << l.font << " " << l.size << " " << degrees;
        }
    }
    // Nimbus Roman at 24 pixels with single spaces: the y of "your" comes
    // apart, which leaves "keep" a word of its own.
    const std::string keep = read(renderLine(urw + "NimbusRoman-Regular.otf", 24, "keep your receipt"), optionsFor(15));
    EXPECT_EQ(keep.find('\n'), std::string::npos) << keep;
    EXPECT_EQ(keep.substr(0, 5), "keep ") << keep;
}

TEST_F(TarvicEngineTest, AWordGapOfTwiceTheLetterGapsIsToldByItsWhite) {
    // Faces spaced tightly leave a word gap of just twice the letter gaps
    // around it where slanted or round sides face each other: the y's arm
    // reaches left over the k's leg ("Thankyou"), a 2 follows the k
    // ("milk2x"), a narrow one follows an s ("beans1kg"). The white between
    // the glyphs is over twice their neighbours'. Each line ran its words
    // together before.
    const std::string lato = "/usr/share/fonts/truetype/lato/Lato-Regular.ttf";
    const std::string robotoCondensed = "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf";
    expectReadAsDrawn({{kOpenSans, 34, "Thank you for shopping"},
                       {kOpenSans, 34, "Whole milk 2x 3.38"},
                       {lato, 26, "Thank you for shopping"},
                       {kRoboto, 32, "Thank you for shopping"},
                       {kRoboto, 30, "Whole milk 2x 3.38"},
                       {robotoCondensed, 28, "Coffee beans 1kg 12.50"}});
}

TEST_F(TarvicEngineTest, CapitalsBesideShorterDigitsKeepTheirPlace) {
    // The word PAID (19 pixels) after digits of 17 and 18: the full height
    // of the window, truncated from 17.75 to 17, once made its capitals
    // tall and lost the I ("PA D").
    const cv::Mat line = tiltedLine(kUrw + "NimbusSans-Regular.otf", 24, "TOTAL RXMKN 9397 PAID", 0.3, 0.3, 85);
    EXPECT_EQ(read(line, optionsFor(15)), "TOTAL RXMKN 9397 PAID");
}

TEST_F(TarvicEngineTest, GlyphsBesideUnreadBlobsStay) {
    // A kerned T under the A of a blob "AL", a full stop touching a blob
    // "wf": the merge of each with its blob read badly, and the certain
    // glyph was once dropped with it ("TO AL", "phywfcom").
    const struct {
        std::string font;
        int size;
        double degrees, blur;
        const char* text;
    } lines[] = {
        {kLiberation + "LiberationSerif-Regular.ttf", 22, 1.0, 0.77, "TOTAL JSYPM 9127 PAID"},
        {kDejaVu + "DejaVuSans.ttf", 25, 1.245, 0.5, "foduwa@phywf.com"},
        {kDejaVu + "DejaVuSans.ttf", 25, 1.0, 0.5, "foduwa@phywf.com"},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(read(tiltedLine(l.font, l.size, l.text, l.degrees, l.blur, 67), optionsFor(15)), l.text)
            << l.font << " " << l.size << " px, " << l.degrees << " degrees";
    }
}

TEST_F(TarvicEngineTest, PiecesThatOnlyImitateALetterGoBackTogether) {
    // A P read unsure, cut into its stem and bars (a certain F) and its bowl
    // (a bracket): "F)AI D"; a b touching an r, cut into a t and a bracket:
    // "aart)ng"; an h touching an f, cut into an f and a 1: "omtsff1".
    const struct {
        std::string font;
        int size;
        double degrees, blur;
        int quality;
        double noise;
        const char* text;
    } lines[] = {
        {kLiberation + "LiberationSans-Regular.ttf", 38, 0.0, 0.45, 74, 0.0, "TOTAL CTWMJ 1014 PAID"},
        {kLiberation + "LiberationSans-Regular.ttf", 37, 0.0, 0.3, 74, 0.0, "TOTAL CTWMJ 1014 PAID"},
        {kUrw + "NimbusSans-Regular.otf", 22, 1.428, 0.457, 73, 3.65, "aarbng@tunzf.com"},
        {kLiberation + "LiberationSans-Regular.ttf", 30, 0.119, 0.794, 78, 0.0, "omtsfh@bfxup.com"},
    };
    for (const auto& l : lines) {
        const cv::Mat image = tiltedLine(l.font, l.size, l.text, l.degrees, l.blur, l.quality, l.noise);
        EXPECT_EQ(read(image, optionsFor(15)), l.text) << l.font << " " << l.size;
    }
}

TEST_F(TarvicEngineTest, APhotographedPWithoutALegIsNoR) {
    // Photographed small sans capitals: the blur thickens the P's bowl and the
    // means read "RAID", though the foot of the glyph holds ink at the stem only.
    const struct {
        std::string font;
        int size;
        unsigned seed;
    } lines[] = {
        {kDejaVu + "DejaVuSans.ttf", 28, 17},
        {kLiberation + "LiberationSans-Regular.ttf", 26, 11},
        {kLiberation + "LiberationSans-Regular.ttf", 34, 30},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(readMarred(l.font, l.size, l.seed, true, "TOTAL MGUUX 4899 PAID"), "TOTAL MGUUX 4899 PAID")
            << l.font << " " << l.size;
    }
}

TEST_F(TarvicEngineTest, TouchingSmallLettersReadAsOneAreCut) {
    // Each pair touches and read as one certain letter with a low score:
    // "tf" as an umlaut u, "vt" as w, "tt" as m.
    const struct {
        std::string font;
        int size;
        double degrees, blur;
        int quality;
        const char* text;
    } lines[] = {
        {kUrw + "NimbusSans-Regular.otf", 40, 0.613, 0.585, 66, "pvecfx@svhtf.com"},
        {kLiberation + "LiberationSerif-Regular.ttf", 25, -1.628, 0.28, 57, "qhhwcg@pwbvt.com"},
        {kLiberation + "LiberationSerif-Regular.ttf", 34, 1.99, 0.785, 63, "adrxdx@ucttn.com"},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(read(tiltedLine(l.font, l.size, l.text, l.degrees, l.blur, l.quality), optionsFor(15)), l.text)
            << l.font << " " << l.size;
    }
}

TEST_F(TarvicEngineTest, ATTouchingADigitKeepsItsCrossbar) {
    // The T and the 2 touch; cut, the arms of the T's crossbar read as
    // hyphens and once won the path ("G-I-2", "G-12").
    for (unsigned seed : {2u, 4u}) {
        const cv::Mat line =
            tiltedLine(kDejaVu + "DejaVuSans.ttf", 23, "HAH52UGT250499600", -0.976, 0.498, 59, 7.643, seed);
        EXPECT_EQ(read(line, optionsFor(15)), "HAH52UGT250499600") << seed;
    }
}

TEST_F(TarvicEngineTest, SpacesGoBetweenWordsAndNeverBeforeAComma) {
    // Only the places of the spaces are checked: every run of other glyphs
    // is one x, a comma or full stop after it a comma.
    const auto spacing = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == ' ' || c == ',' || c == '.') {
                out += c == ' ' ? ' ' : ',';
            } else if (out.empty() || out.back() != 'x') {
                out += 'x';
            }
        }
        return out;
    };
    // (The digit 1 of the typeface the last font draws leaves wide empty
    // margins, which the spacer takes off the gaps next to it once the
    // model's classes carry that typeface's id.)
    const std::pair<std::string, int> fonts[] = {{kDejaVu + "DejaVuSans.ttf", 32},
                                                 {kLiberation + "LiberationSans-Regular.ttf", 24},
                                                 {kLiberation + "LiberationSans-Regular.ttf", 32},
                                                 {kUrw + "NimbusSans-Regular.otf", 24},
                                                 {kUrw + "NimbusSans-Regular.otf", 40}};
    // Words of four letters and of two (whose word gaps are two in five of
    // the line's gaps), dates and amounts, which take no space inside.
    // Groups of digits ending or starting with a 1, and a last word whose
    // I-D gap is wide against its only two neighbouring pairs.
    const char* lines[] = {"ABCD EFGH, IJKL MNOP.", "AB CD EF", "2011-11-19", "2071-05-19",
                           "2081-04-14", "1,234.56 EUR", "7,110.41", "6928 6561 20", "TOTAL 1743 14 PAID"};
    for (const auto& [font, size] : fonts) {
        for (const char* line : lines) {
            const std::string text = read(renderLine(font, size, line), optionsFor(15));
            EXPECT_EQ(spacing(text), spacing(line)) << font << " " << size << ": " << text;
        }
    }
    // A monospace face sets a comma or a colon in a whole cell: the empty
    // cell around it is no word gap.
    const std::pair<std::string, int> monospace[] = {{kDejaVu + "DejaVuSansMono.ttf", 24},
                                                     {kLiberation + "LiberationMono-Regular.ttf", 18},
                                                     {kLiberation + "LiberationMono-Regular.ttf", 32},
                                                     {kUrw + "NimbusMonoPS-Regular.otf", 24}};
    const char* amounts[] = {"Total: 568,252.70", "PAID 716,110.03", "664,723.73", "TOTAL 309,167.54 EUR",
                             "6928 6561 20"};
    for (const auto& [font, size] : monospace) {
        for (const char* line : amounts) {
            const std::string text = read(renderLine(font, size, line), optionsFor(15));
            EXPECT_EQ(spacing(text), spacing(line)) << font << " " << size << ": " << text;
        }
    }
}

TEST_F(TarvicEngineTest, AWordGapBeforeAHangingJIsMeasuredAboveItsHook) {
    // The J of this face hangs below the baseline and its hook reaches left
    // under the foot of the L before it: the boxes leave a letter's gap, the
    // ink of the rows the two share a word's.
    const std::pair<const char*, int> lines[] = {
        {"TOTAL JNHBQ 7062 PAID", 30}, {"TOTAL JGRIW 3214 PAID", 34}, {"TOTAL JQIPW 7230 PAID", 28},
        {"PAUL JONES", 26},            {"AL JA", 32},
    };
    for (const auto& [line, size] : lines) {
        EXPECT_EQ(read(renderLine(kDejaVu + "DejaVuSans.ttf", size, line), optionsFor(15)), line) << size;
    }
}

TEST_F(TarvicEngineTest, AWordGapBeforeAJHangingADescendersDepthIsMeasuredAboveItsHook) {
    // The J hangs a fifth of the height or more below the digit before it,
    // its hook reaching left under the word gap: half the ink gap beyond the
    // boxes left it a letter's gap ("June 14July 15", "Monday, 14June").
    expectReadAsDrawn({{kDejaVu + "DejaVuSans.ttf", 32, "June 14 July 15"},
                       {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", 13, "Sent on Monday, 14 June"}});
}

TEST_F(TarvicEngineTest, GlyphsOfSeveralPiecesReadAsOneCharacter) {
    // The segmenter cuts dots, bars and accents apart; the joiner puts each
    // glyph together again and the model knows the whole glyphs.
    const std::string text =
        read(renderLine(kDejaVu + "DejaVuSans.ttf", 32, "Hi! a:b; x=y \u00C4\u00D6 \u00F7"), optionsFor(15));
    EXPECT_EQ(text.substr(0, 3), "Hi!") << text;
    for (const char* glyph : {"!", ":", ";", "=", "\u00C4", "\u00D6", "\u00F7"}) {
        EXPECT_EQ(countOf(text, glyph), 1u) << glyph << " in " << text;
    }
    // Other typefaces and sizes read the '!' too, and no bare stem reads as one.
    const std::pair<std::string, int> exclaimed[] = {{kDejaVu + "DejaVuSans.ttf", 24},
                                                     {kDejaVu + "DejaVuSans.ttf", 40},
                                                     {kLiberation + "LiberationSans-Regular.ttf", 24},
                                                     {kLiberation + "LiberationSans-Regular.ttf", 32},
                                                     {kUrw + "NimbusSans-Regular.otf", 32}};
    for (const auto& [font, size] : exclaimed) {
        const std::string line = read(renderLine(font, size, "Hi! a:b;"), optionsFor(15));
        EXPECT_EQ(line.substr(0, 3), "Hi!") << line << " (" << font << " " << size << ")";
        EXPECT_EQ(countOf(line, "!"), 1u) << line << " (" << font << " " << size << ")";
        const std::string stems = read(renderLine(font, size, "Ill1 lil PAID TIL"), optionsFor(15));
        EXPECT_EQ(countOf(stems, "!"), 0u) << stems << " (" << font << " " << size << ")";
    }
    // No loose dot, tail or bar of i, :, ;, =, the umlauts or the division
    // sign is left.
    for (const char* piece : {".", ",", "-", "_"}) EXPECT_EQ(countOf(text, piece), 0u) << piece << " in " << text;
    // Accented capitals stand only 1.11 to 1.18 times the full height once
    // rendered this small; they still read as themselves.
    const std::pair<std::string, int> small[] = {{kDejaVu + "DejaVuSans.ttf", 20},
                                                 {kDejaVu + "DejaVuSans.ttf", 24},
                                                 {kLiberation + "LiberationSans-Regular.ttf", 28},
                                                 {kLiberation + "LiberationSans-Regular.ttf", 32}};
    for (const auto& [font, size] : small) {
        const std::string line = read(renderLine(font, size, "Hi! a:b; x=y \u00C4\u00D6 \u00F7"), optionsFor(15));
        for (const char* glyph : {"\u00C4", "\u00D6"}) {
            EXPECT_EQ(countOf(line, glyph), 1u) << glyph << " in " << line << " (" << font << " " << size << ")";
        }
    }
    // Smaller, the dot of the i, the colon, the semicolon (whose tail sinks
    // below the baseline) and the division sign (on the baseline, x-height
    // high) still join; the spaces are the spacer's matter.
    // (At 24 px in Liberation Sans the division sign's box is wider than the
    // model's metrics expect and its merged reading loses to the bar.)
    // At 20 px the bar and dots fall in the text line and are read as a
    // division sign once the merged group's reading loses to the bar.
    const std::pair<std::string, int> fonts[] = {{kDejaVu + "DejaVuSans.ttf", 20},
                                                 {kDejaVu + "DejaVuSans.ttf", 24},
                                                 {kDejaVu + "DejaVuSans.ttf", 32},
                                                 {kLiberation + "LiberationSans-Regular.ttf", 32}};
    for (const auto& [font, size] : fonts) {
        std::string small = read(renderLine(font, size, "Hi a:b; x \u00F7 y"), optionsFor(15));
        small.erase(std::remove(small.begin(), small.end(), ' '), small.end());
        EXPECT_EQ(small, "Hia:b;x\u00F7y") << font << " " << size;
    }
}

TEST_F(TarvicEngineTest, CapitalsWithUmlautsReadWithTheirDots) {
    // In a line of capitals and short letters the dots stand above the
    // line's top; they still join their capital.
    const std::pair<std::string, int> fonts[] = {{kDejaVu + "DejaVuSans.ttf", 24},
                                                 {kDejaVu + "DejaVuSans.ttf", 32},
                                                 {kDejaVu + "DejaVuSans.ttf", 40},
                                                 {kDejaVu + "DejaVuSerif.ttf", 32},
                                                 {kLiberation + "LiberationSans-Regular.ttf", 32},
                                                 {kLiberation + "LiberationSerif-Regular.ttf", 28},
                                                 {kLiberation + "LiberationSerif-Regular.ttf", 32},
                                                 {kLiberation + "LiberationSerif-Regular.ttf", 40}};
    for (const auto& [font, size] : fonts) {
        EXPECT_EQ(read(renderLine(font, size, "M\u00DCLLER \u00D6L \u00C4rzte"), optionsFor(15)),
                  "M\u00DCLLER \u00D6L \u00C4rzte")
            << font << " " << size;
    }
}

TEST_F(TarvicEngineTest, EqualsAndDivisionSignsBetweenShortWordsRead) {
    // With only two letters in the line the segmenter puts the bars and dots
    // in lines of their own; the joined glyph goes back between the letters,
    // in one line. (The letters' case is the case post-processor's matter.)
    const auto between = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        const size_t first = 1, last = text.size() - 1;
        return text.size() > 2 && text.find('\n') == std::string::npos ? text.substr(first, last - first) : text;
    };
    for (int size : {20, 24, 28, 32, 40}) {
        const std::string text = read(renderLine(kDejaVu + "DejaVuSans.ttf", size, "x=y"), optionsFor(15));
        EXPECT_EQ(between(text), "=") << size << ": " << text;
    }
    // (At 28 px the division sign's box, 18 x 12, is wider than the model's
    // metrics expect, and its merged reading is not certain.)
    for (int size : {20, 24, 32, 40}) {
        const std::string text = read(renderLine(kDejaVu + "DejaVuSans.ttf", size, "a \u00F7 b"), optionsFor(15));
        EXPECT_EQ(between(text), "\u00F7") << size << ": " << text;
    }
}

TEST_F(TarvicEngineTest, TouchingPairsAreSplitAndReadAgain) {
    // "mm" drawn 6 pixels tighter than the font spaces it is one blob that
    // reads as nothing certain; the horizontal split cuts it into two m.
    LineFont font(kDejaVu + "DejaVuSans.ttf", 32);
    const cv::Mat touching = font.render(utf32("mm"), 32, -6).image;
    cv::Mat ink, labels;
    cv::threshold(touching, ink, 128, 255, cv::THRESH_BINARY_INV);
    ASSERT_EQ(cv::connectedComponents(ink, labels), 2);  // background and one blob
    EXPECT_EQ(read(touching, optionsFor(15)), "mm");
    TarvicEngineOptions noSplits = optionsFor(15);
    noSplits.horizontalSplitPostprocessorEnabled_ = false;
    EXPECT_NE(read(touching, noSplits), "mm");
    // A certain W stays whole.
    EXPECT_EQ(read(font.render(utf32("WAVE"), 32, -3).image, optionsFor(15)), "WAVE");
    // "x17x" 4 pixels tight: x touches 1 and 7 touches x; "x1" reads as one
    // wrong glyph until the split cuts it.
    for (int size : {32, 40}) {
        LineFont sans(kLiberation + "LiberationSans-Regular.ttf", size);
        const cv::Mat digits = sans.render(utf32("x17x"), size, -4).image;
        cv::threshold(digits, ink, 128, 255, cv::THRESH_BINARY_INV);
        EXPECT_EQ(cv::connectedComponents(ink, labels), 3) << size;  // background, "x1" and "7x"
        EXPECT_EQ(read(digits, optionsFor(15)), "x17x") << size;
        EXPECT_NE(read(digits, noSplits), "x17x") << size;
    }
}

TEST_F(TarvicEngineTest, GlyphsThatTheSplitCouldCutReadWhole) {
    // Drawn tighter than the fonts space them, a 4 touches its neighbour and
    // the split must keep the 4's stem below its bar ("24=!7", "z!4304"
    // when it trimmed it). An at sign reaching below the baseline stays a
    // certain '@' that no path of its pieces beats ("((:i)" when the case
    // step lowered it). An R read uncertainly is cut into an F and its leg,
    // which reads '?' without a dot: such a piece counts nothing ("EUF?").
    const struct {
        std::string font;
        int size;
        int tighter;
        const char* text;
    } lines[] = {{kLiberation + "LiberationSerif-Regular.ttf", 26, -1, "2447"},
                 {kLiberation + "LiberationSerif-Regular.ttf", 26, -3, "2447"},
                 {kLiberation + "LiberationSans-Regular.ttf", 24, -1, "4604"},
                 {kLiberation + "LiberationSans-Regular.ttf", 39, 0, "nkekfx@fvhme.com"},
                 {kLiberation + "LiberationSans-Regular.ttf", 24, 0, "EUR RVM"},
                 {kLiberation + "LiberationSans-Regular.ttf", 35, 0, "EUR RVM"}};
    for (const auto& l : lines) {
        LineFont font(l.font, l.size);
        EXPECT_EQ(read(font.render(utf32(l.text), l.size, l.tighter).image, optionsFor(15)), l.text)
            << l.font << " " << l.size << " " << l.tighter;
    }
}

TEST_F(TarvicEngineTest, TouchingRnIsNotReadAsM) {
    // r drawn 2 to 4 pixels tighter than the font spaces it touches n, and
    // the blob reads as a certain m unless the split tells the two apart.
    const std::string dejaVu = kDejaVu + "DejaVuSans.ttf", liberation = kLiberation + "LiberationSans-Regular.ttf",
                      nimbus = kUrw + "NimbusSans-Regular.otf";
    TarvicEngineOptions noSplits = optionsFor(15);
    noSplits.horizontalSplitPostprocessorEnabled_ = false;
    const struct {
        const std::string& font;
        int size;
        int spacing;
        const char* text;
    } touching[] = {
        {dejaVu, 32, -2, "burn corn"}, {dejaVu, 32, -3, "burn corn"},   {dejaVu, 40, -4, "burn corn"},
        {liberation, 32, -3, "burn corn"}, {liberation, 40, -3, "burn corn"}, {nimbus, 32, -3, "burn"},
        {nimbus, 40, -4, "burn"},      {dejaVu, 32, -2, "rn"},          {nimbus, 32, -4, "rn"},
    };
    for (const auto& t : touching) {
        LineFont font(t.font, t.size);
        const cv::Mat image = font.render(utf32(t.text), t.size, t.spacing).image;
        const std::string where = t.font + " " + std::to_string(t.size) + " " + std::to_string(t.spacing);
        EXPECT_EQ(read(image, optionsFor(15)), t.text) << where;
        EXPECT_NE(read(image, noSplits).find('m'), std::string::npos) << where;
    }
    // Real m, alone, doubled and beside other letters, stays m.
    for (const std::string& font : {dejaVu, liberation, nimbus}) {
        for (int size : {32, 40}) {
            for (int spacing : {0, -3}) {
                LineFont lineFont(font, size);
                EXPECT_EQ(read(lineFont.render(utf32("mum memo"), size, spacing).image, optionsFor(15)), "mum memo")
                    << font << " " << size << " " << spacing;
                EXPECT_EQ(read(lineFont.render(utf32("mm"), size, spacing).image, optionsFor(15)), "mm")
                    << font << " " << size << " " << spacing;
            }
        }
    }
    // Bold and narrow m whose counters differ by a pixel of rounding.
    const struct {
        std::string font;
        int size;
    } rounded[] = {{kLiberation + "LiberationSans-Bold.ttf", 32}, {kUrw + "NimbusSans-Bold.otf", 24},
                   {kUrw + "NimbusSansNarrow-Regular.otf", 28}};
    for (const auto& r : rounded) {
        LineFont lineFont(r.font, r.size);
        EXPECT_EQ(read(lineFont.render(utf32("mum memo comma hammer"), r.size).image, optionsFor(15)),
                  "mum memo comma hammer")
            << r.font;
    }
}

TEST_F(TarvicEngineTest, AnRWhoseArmTouchesABowlIsNotReadAsM) {
    // Photographed, a serif r's arm runs into the u after it, and the blob
    // reads a certain m whose second counter the u's bowl closes at the foot.
    // The m of the lines beside them, photographed alike, stays.
    const std::string freeSerif = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf",
                      notoSerif = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf";
    const struct {
        std::string font;
        int size;
        unsigned seed;
        const char* text;
    } lines[] = {
        {freeSerif, 20, 1, "rumour"},          {freeSerif, 28, 1, "rumour"},
        {freeSerif, 28, 1, "harmony@drum.net"}, {notoSerif, 20, 2, "rumour"},
        {freeSerif, 20, 1, "summer common"},   {freeSerif, 28, 1, "summer common"},
        // Read uncertain, the "ro" blob is cut by the general split, where a
        // piece read m with one foot closed stands for nothing.
        {kLiberation + "LiberationSerif-Regular.ttf", 30, 1, "wyvoto@dhrok.com"},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(readMarred(l.font, l.size, l.seed, true, l.text), l.text) << l.font << " " << l.size;
    }
}

TEST_F(TarvicEngineTest, ASerifOneAloneInItsRegionKeepsItsHairlines) {
    // A serif 1 finds a text region of its own, whose straight stem measures
    // sharp though the line's round digits show the blur: its hairline flag
    // and foot were whitened as a sharp render's rims, and the bare stem read
    // I ("I 199", "I215"). The line's least sharpness keeps them.
    const std::string freeSerif = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf";
    const struct {
        const char* text;
        int size;
        unsigned seed;
    } lines[] = {
        {"TOTAL EHPGT 1199 PAID", 20, 6}, {"TOTAL EHPGT 1199 PAID", 20, 8},
        {"TOTAL EHPGT 1199 PAID", 30, 4},  {"TOTAL EHPGT 1199 PAID", 30, 7}, {"1215 1199 7117", 24, 7},
        {"1215 1199 7117", 30, 7},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(readMarred(freeSerif, l.size, l.seed, false, l.text), l.text) << l.size << " seed " << l.seed;
    }
}

TEST_F(TarvicEngineTest, DottedIBesideNIsNotReadAsM) {
    // In small serif print the i touches the n and the blob reads m; its
    // dot, dropped as a speck, tells it apart, and the serif r beside an n
    // comes apart though its pieces read a little worse than the m.
    const std::string serif = kLiberation + "LiberationSerif-Regular.ttf";
    TarvicEngineOptions noSplits = optionsFor(15);
    noSplits.horizontalSplitPostprocessorEnabled_ = false;
    const struct {
        int size;
        const char* text;
    } touching[] = {{16, "info"}, {16, "user@intranet"}, {16, "Corner"}, {18, "Corner"}, {20, "Corner"}};
    for (const auto& t : touching) {
        LineFont font(serif, t.size);
        const cv::Mat image = font.render(utf32(t.text), t.size).image;
        EXPECT_EQ(read(image, optionsFor(15)), t.text) << t.size;
        EXPECT_NE(read(image, noSplits).find('m'), std::string::npos) << t.text << " " << t.size;
    }
    // Real m, dotless, stays m.
    for (int size : {16, 18, 20}) {
        LineFont font(serif, size);
        EXPECT_EQ(read(font.render(utf32("mum memo"), size).image, optionsFor(15)), "mum memo") << size;
        EXPECT_EQ(read(font.render(utf32("Summer"), size).image, optionsFor(15)), "Summer") << size;
    }
}

TEST_F(TarvicEngineTest, AnITouchingTheGlyphBeforeItKeepsItsDot) {
    // Small blurred print: an r's arm or a u's stem runs into the i after
    // it and the blob reads n or m ("Spnngfield", "jmce"), or an i runs
    // into the n after it and the general split keeps them one piece, read
    // m ("mght"); the i's dot, faint and dropped as a speck, tells them
    // apart.
    const std::string gyre = "/usr/share/texmf/fonts/opentype/public/tex-gyre/";
    const struct {
        std::string font;
        int size;
        const char* text;
    } lines[] = {
        {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", 18, "Market Street 12, Springfield"},
        {gyre + "texgyreschola-regular.otf", 18, "1 x Orange juice 3,40"},
        {gyre + "texgyrepagella-regular.otf", 22, "Opening night"},
        // Pieces of the general split read m or n are looked at too ("frmt").
        {gyre + "texgyrebonum-regular.otf", 18, "fresh fruit juice"},
        // With its dot the i's piece reads i only: freely it reads the stub
        // of the touched glyph as an f's hook or an r's arm ("rum", "prmt").
        {gyre + "texgyrepagella-regular.otf", 18, "nice trim ruin"},
        {gyre + "texgyrepagella-regular.otf", 22, "drink print ring"},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(read(tiltedLine(l.font, l.size, l.text, 0.0, 0.6, 80), optionsFor(15)), l.text)
            << l.font << " " << l.size;
    }
}

TEST_F(TarvicEngineTest, AnITouchingTheNBeforeItIsCutThoughTheNKeepsItsFoot) {
    // A serif i runs into the n before it, the blob reads a sure m, and the
    // i's dot stands apart over its last stem. Cut there, the n keeps the
    // stub of the i's foot serif and reads low (0.42 against the m's 0.97
    // at 20 pixels); the dot alone tells the pair from an m.
    const std::string schola = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreschola-regular.otf";
    for (const int size : {20, 24}) {
        EXPECT_EQ(read(tiltedLine(schola, size, "Opening hours daily", 0.0, 0.0, 75), optionsFor(15)),
                  "Opening hours daily")
            << size;
    }
    EXPECT_EQ(read(tiltedLine(schola, 18, "Opening hours daily", 0.0, 0.6, 75), optionsFor(15)), "Opening hours daily");
}

TEST_F(TarvicEngineTest, AGeometricSansIBeforeAConsonantIsACapital) {
    // TeX Gyre Adventor draws I and l as one stem as high: the stem at a
    // word's start read l ("lnvoice").
    const std::string adventor = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreadventor-regular.otf";
    for (int size : {22, 28, 34}) {
        for (const char* text : {"Invoice number 2041", "Issue date", "Identity card", "Insurance"}) {
            EXPECT_EQ(read(tiltedLine(adventor, size, text, 0.0, 0.0, 80), optionsFor(15)), text) << size;
        }
    }
}

TEST_F(TarvicEngineTest, AnLBeforeAStopOrATallerLetterStays) {
    // Andika's l, a clean stem with round ends, is read unsure and dropped
    // as too narrow unless it stands among letters: before a domain's stop,
    // or beside a b drawn a pixel higher, it was lost.
    const std::string andika = "/usr/share/fonts/truetype/andika/Andika-Regular.ttf";
    EXPECT_EQ(read(renderLine(andika, 26, "savoyhotel.com"), optionsFor(15)), "savoyhotel.com");
    EXPECT_EQ(read(renderLine(andika, 24, "mail box"), optionsFor(15)), "mail box");
}

TEST_F(TarvicEngineTest, CapitalJReachingBelowTheBaselineIsNotSmallJ) {
    // DejaVu Sans's J sinks a quarter of the cap height below the baseline
    // and reads j unless its dotless top at the cap line tells them apart;
    // small j keeps its dot in every face.
    const std::string dejaVu = kDejaVu + "DejaVuSans.ttf";
    for (int size : {24, 31, 38}) {
        LineFont font(dejaVu, size);
        for (const char* text : {"Jam", "JUMP", "KJZ76RRJ325", "TOTAL PJKRK 8081", "jam", "jumps", "jump ajar"}) {
            EXPECT_EQ(read(font.render(utf32(text), size).image, optionsFor(15)), text) << size;
        }
    }
    for (const std::string& face : {kLiberation + "LiberationSans-Regular.ttf", kUrw + "NimbusSans-Regular.otf"}) {
        for (int size : {24, 31, 38}) {
            LineFont font(face, size);
            for (const char* text : {"Jam", "jam", "jumps"}) {
                EXPECT_EQ(read(font.render(utf32(text), size).image, optionsFor(15)), text) << face << " " << size;
            }
        }
    }
}

TEST_F(TarvicEngineTest, MachineReadableZonesOfEveryLayoutRead) {
    const ModelRecipe& recipe = *findRecipe("mrtd");
    std::mt19937 rng(11);
    for (int layout = 1; layout <= 3; ++layout) {
        size_t errors = 0, total = 0, exact = 0, lines = 0;
        for (int size : recipe.heldOutSizes) {
            LineFont font(kOcrB + "OCRB.otf", size);
            ASSERT_TRUE(font.ok());
            for (int zone = 0; zone < 2; ++zone) {
                for (const std::string& truth : zoneLines(rng, layout)) {
                    RenderedLine line = font.render(utf32(truth), size);
                    distort(line, randomDistortion(rng, 3.0, 0.8, 8.0, false, 50), rng);
                    const std::string text = read(line.image, optionsFor(11));
                    errors += editDistance(text, truth);
                    total += truth.size();
                    exact += text == truth;
                    ++lines;
                }
            }
        }
        EXPECT_GE(1.0 - double(errors) / double(total), 0.995) << "layout " << layout;
        EXPECT_GE(double(exact) / double(lines), 0.9) << "layout " << layout;
    }
}


TEST_F(TarvicEngineTest, ZoneLinesKeepACountryCodeWithTheLetterO) {
    // "UTO" stands before the surname in the first line and between the
    // document number and the birth date in the second: a letter O beside
    // digits that the word post-processor must leave a letter.
    const std::vector<std::string> zone = {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<",
                                           "L898902C36UTO7408122F1204159ZE184226B<<<<<10"};
    TarvicEngineOptions defaults;
    defaults.documentType_ = 11;
    for (const char* face : {"OCRB.otf", "OCRBS.otf"}) {
        for (int size : {22, 30, 40}) {
            LineFont font(kOcrB + face, size);
            ASSERT_TRUE(font.ok());
            for (const std::string& truth : zone) {
                const cv::Mat image = font.render(utf32(truth), size).image;
                EXPECT_EQ(read(image, defaults), truth) << face << " " << size;
                EXPECT_EQ(read(image, zoneReaderOptions()), truth) << face << " " << size;
            }
        }
    }
}

TEST_F(TarvicEngineTest, ZoneLinesOfLightPrintOnADarkGroundRead) {
    // Some documents print their zone light on a dark ground; the zone model
    // reads it as it reads the same line dark on light.
    LineFont font(kOcrB + "OCRB.otf", 30);
    ASSERT_TRUE(font.ok());
    for (const std::string truth : {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<",
                                    "L898902C36UTO7408122F1204159ZE184226B<<<<<10"}) {
        cv::Mat light;
        cv::bitwise_not(font.render(utf32(truth), 30).image, light);
        EXPECT_EQ(read(light, zoneReaderOptions()), truth);
    }
}

TEST_F(TarvicEngineTest, AFaintNoisyZoneIsReadWithTheLeastSmoothing) {
    // The fifth zone of two lines of 36 that bench/zone_readrate --seed=3 draws: faint small
    // print under heavy noise. Smoothed at every reading gain, its glyphs run into blobs (a D read
    // Q, a K read '<') and its check digits fail; its cells read a second time from the page
    // smoothed at kZoneFaintGain (ZonePage.h), it reads whole, from the page at 0.75 it does not.
    std::mt19937 rng(3u * 7919u + 2u);
    ZoneSample sample;
    for (int z = 0; z < 5; ++z) sample = zoneSample(rng, 2, z % 2, false);
    ASSERT_EQ(sample.lines.size(), 2u);
    EXPECT_EQ(read(sample.zone.image, zoneReaderOptions()), sample.lines[0] + "\n" + sample.lines[1]);
}

TEST_F(TarvicEngineTest, AZonesCellsAreReadAgainFromTheFaintPage) {
    // The 67th zone of three lines of 30 that bench/zone_readrate --seed=3 draws: the D of its
    // second line's optional data, read B from the cells of the page the lines were found on,
    // reads D from the same cells of the page smoothed at kZoneFaintGain (ZonePage.h); from the
    // page smoothed at 0.6, 0.65 or 0.75 it does not.
    std::mt19937 rng(3u * 7919u + 1u);
    ZoneSample sample;
    for (int z = 0; z < 67; ++z) sample = zoneSample(rng, 1, z % 2, false);
    ASSERT_EQ(sample.lines.size(), 3u);
    EXPECT_EQ(read(sample.zone.image, zoneReaderOptions()),
              sample.lines[0] + "\n" + sample.lines[1] + "\n" + sample.lines[2]);
}

/// The zone of `layout` that bench/zone_readrate --seed=`seed` draws with `first` as its first line.
ZoneSample benchZone(uint32_t seed, int layout, const std::string& first) {
    std::mt19937 rng(seed * 7919u + uint32_t(layout));
    ZoneSample sample;
    for (int z = 0; z < 100 && (sample.lines.empty() || sample.lines[0] != first); ++z) {
        sample = zoneSample(rng, layout, z % 2, false);
    }
    return sample;
}

TEST_F(TarvicEngineTest, AZonesUncertainGlyphsReadByTheAveragedNetworks) {
    // A zone of two lines of 44 that bench/zone_readrate --seed=2 draws: the M ending its
    // surname, read R by the zone's own network, reads M with the networks of the recipe's other
    // seeds averaged in for glyphs it reads with no candidate certain above 0.999; averaged in
    // below 0.99 only, or not at all, it stays R.
    const ZoneSample sample = benchZone(2, 3, "P<DBBHWYCHU<<SAKAM<<<<<<<<<<<<<<<<<<<<<<<<<<");
    ASSERT_EQ(sample.lines.size(), 2u);
    ASSERT_EQ(sample.lines[0], "P<DBBHWYCHU<<SAKAM<<<<<<<<<<<<<<<<<<<<<<<<<<");
    EXPECT_EQ(read(sample.zone.image, zoneReaderOptions()), sample.lines[0] + "\n" + sample.lines[1]);
}

TEST_F(TarvicEngineTest, ATurnedZonesReadingIsCompletedByTheAveragedNetworks) {
    // The first zone of two lines of 36 that bench/zone_readrate --seed=3 draws, turned upside
    // down: the zone's own network finds it turned, and the reading kept, read again by the
    // averaged networks as an upright one, reads whole; left as the own network read it turned, it
    // does not.
    const ZoneSample sample = benchZone(3, 2, "P<AOIBPEMJM<<FLDAH<<<<<<<<<<<<<<<<<<");
    ASSERT_EQ(sample.lines.size(), 2u);
    ASSERT_EQ(sample.lines[0], "P<AOIBPEMJM<<FLDAH<<<<<<<<<<<<<<<<<<");
    cv::Mat turned;
    cv::flip(sample.zone.image, turned, -1);
    bool flipped = false;
    EXPECT_EQ(read(turned, zoneReaderOptions(), &flipped), sample.lines[0] + "\n" + sample.lines[1]);
    EXPECT_TRUE(flipped);
}

TEST_F(TarvicEngineTest, ATurnedZonesCellsAreReadAgainFromTheTurnedFaintPage) {
    // Zones that bench/zone_readrate --seed=2 draws, one of each layout, turned upside down:
    // their cells, placed on the turned page, are read a second time from the faint page turned
    // with it and read whole; read from the faint page as it was taken (upside down), the cells
    // hold other glyphs and the zones misread (a filler read S, letters lost, an O read D).
    const struct {
        int layout;
        const char* first;
    } cases[] = {
        {1, "I<UMWJY82741973<<<<<<<<<<<<<<<"},
        {2, "P<DFTDTFOLO<<DHLHQ<<<<<<<<<<<<<<<<<<"},
        {3, "P<IOKQOGPMM<<UCPBN<<<<<<<<<<<<<<<<<<<<<<<<<<"},
    };
    for (const auto& c : cases) {
        const ZoneSample sample = benchZone(2, c.layout, c.first);
        ASSERT_EQ(sample.lines.front(), c.first);
        std::string truth;
        for (const std::string& line : sample.lines) truth += (truth.empty() ? "" : "\n") + line;
        cv::Mat turned;
        cv::rotate(sample.zone.image, turned, cv::ROTATE_180);
        bool flipped = false;
        EXPECT_EQ(read(turned, zoneReaderOptions(), &flipped), truth) << c.first;
        EXPECT_TRUE(flipped) << c.first;
    }
}

TEST_F(TarvicEngineTest, AZonesOrientationIsChosenByItsOwnNetworkAlone) {
    // A faint zone that bench/zone_readrate --seed=4 draws, misread either way up: the averaged
    // networks lower the upright reading's uncertain glyphs, so against a turned reading by the
    // zone's own network alone it would lose; both read by that network, upright wins.
    const ZoneSample sample = benchZone(4, 2, "P<DCAENTZLN<<KQVUD<<<<<<<<<<<<<<<<<<");
    ASSERT_EQ(sample.lines.size(), 2u);
    ASSERT_EQ(sample.lines[0], "P<DCAENTZLN<<KQVUD<<<<<<<<<<<<<<<<<<");
    bool flipped = true;
    const std::string text = read(sample.zone.image, zoneReaderOptions(), &flipped);
    EXPECT_FALSE(flipped);
    EXPECT_EQ(text.substr(0, text.find('\n')).size(), 36u) << text;
}

TEST_F(TarvicEngineTest, PhotographedZonesRead) {
    // Zones photographed on toned paper with light falling off, perspective,
    // tilt, blur, down-scaling to 0.6, contrast down to a third, noise up to
    // sigma 20 and JPEG, read with the zone reader's options. The bounds are
    // what the zone model reads now (tools/tarvic-models/measured.txt), less
    // a small margin.
    std::mt19937 rng(57);
    size_t errors = 0, total = 0, exactZones = 0, zones = 0;
    for (int layout = 1; layout <= 3; ++layout) {
        for (int face = 0; face < 2; ++face) {
            for (int k = 0; k < 3; ++k) {
                const ZoneSample sample = zoneSample(rng, layout, face, false);
                std::vector<std::string> read;
                std::string text = TarvicEngineTest::read(sample.zone.image, zoneReaderOptions()) + "\n";
                for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
                    if (end > at) read.push_back(text.substr(at, end - at));
                }
                bool exact = read.size() == sample.lines.size();
                for (size_t i = 0; i < sample.lines.size(); ++i) {
                    const std::string got = i < read.size() ? read[i] : std::string();
                    errors += editDistance(got, sample.lines[i]);
                    total += sample.lines[i].size();
                    exact = exact && got == sample.lines[i];
                }
                exactZones += exact;
                ++zones;
            }
        }
    }
    const double characters = 1.0 - double(errors) / double(total);
    // Now 0.9967 and 17 of 18, with every character of the zone's lines read a second time from
    // its cell's gray levels (ZoneCells.h); before, 0.9900 and 16, with the sex's place held to F,
    // M, X or a filler (ZoneFields.h); before, 0.9893 and 16, with the network made from pages at
    // every reading gain and one photographed line in three at the hard end of the noise and
    // contrast; before, 0.9907 and 16
    // (0.9860 and 16 with the check digits repaired), with the zone's page smoothed less and read
    // again while it disagrees with the layout (ZonePage.h kZoneReadingGains), a line off the
    // zone's width read cell by cell (ZoneCells.h) and each place held to its field's kind and the
    // check digits repaired (ZoneFields.h); before, 0.9727 and 15, with the network made from 360
    // lines per size and the zone's fillers kept against their line (CharFilterPostProcessor.h),
    // its fragments left apart and its ratios unchecked (PostProcessor.h); before, 0.9687 and 15,
    // with noisy zone pages segmented darker (ZonePage.h); before, 0.9533 and 14 with the lines
    // kept to the zone's width (ZoneLines.h), 0.9447 and 14 with O and 0 told apart by their
    // heights in the line (ZoneRoundGlyphs.h), pieces of lines joined (ZoneLines.h) and the network
    // made from zone lines too, 240 per size (160: 0.9460 and 13); before, 0.9327 and 12, with the
    // zone model's page rewritten (ZonePage.h) and the zone model a network made from such pages;
    // with the page as it is and the class means, 0.8893 and 5 (the components of noisy zones found
    // on a smoothed copy), 0.7887 and 7 (labelled as they were); the class means made from
    // distorted lines alone read 0.5400 and 5.
    EXPECT_GE(characters, 0.985) << "characters right";
    EXPECT_LE(characters, 0.999) << "characters right: a better model, update the bounds and measured.txt";
    EXPECT_GE(exactZones, 17u) << "of " << zones << " zones exact";
}

TEST_F(TarvicEngineTest, AWordsCapitalIStandsAtTheCapHeight) {
    // Sans faces the models were not made from, tilted or bold: the means
    // score the bare stem of an I and of an l alike, and the box's ratio,
    // which tilt and weight change, took the l ("lnvoice", "ltem 12 lndex
    // 4"). The I stands as high as the digits, an l would stand above them.
    // (Turned by 4 degrees, the Carlito line is read level, where at 32 px
    // its I and i read "lnvo ce": left to the classifier.)
    const std::string carlito = "/usr/share/fonts/truetype/crosextra/", openSans = "/usr/share/fonts/truetype/open-sans/",
                      lato = "/usr/share/fonts/truetype/lato/";
    const struct {
        std::string font;
        int size;
        double degrees;
        const char* text;
    } lines[] = {
        {carlito + "Carlito-Regular.ttf", 32, 2.5, "Invoice 2026-0412"},
        {carlito + "Carlito-Bold.ttf", 28, 0.0, "Invoice 2026-0412"},
        {openSans + "OpenSans-Regular.ttf", 24, 4.0, "Invoice 2026-0412"},
        {openSans + "OpenSans-Bold.ttf", 32, 0.0, "Item 12 Index 4"},
        {lato + "Lato-Regular.ttf", 26, 3.0, "Invoice 2026-0412"},
        {lato + "Lato-Bold.ttf", 26, 0.0, "Item 12 Index 4"},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(read(tiltedLine(l.font, l.size, l.text, l.degrees, 0.0, 0), optionsFor(15)), l.text)
            << l.font << " " << l.size << " px, " << l.degrees << " degrees";
    }
}

TEST_F(TarvicEngineTest, ACapitalIAfterASmallLetterStaysWhereItsLineTellsIt) {
    // A name holds a capital after a small letter. The l of these faces
    // rises two pixels or more above the capitals, and the I of the name
    // stands at their height; the word's pattern and the rule of a stem
    // after a small letter had read it l ("Mclntosh").
    const std::string sans = kLiberation + "LiberationSans-Regular.ttf", mono = kLiberation + "LiberationMono-Regular.ttf";
    expectReadAsDrawn({{mono, 26, "McIntosh apples 2.50"}, {sans, 34, "McIntosh apples 2.50"}});
}

TEST_F(TarvicEngineTest, AHostWithoutAStopGetsNone) {
    // A host on an intranet ends in the letters of a listed domain; no glyph
    // and no gap shows a stop there ("user@intra.net").
    const std::string dejaVu = kDejaVu + "DejaVuSans.ttf", sans = kLiberation + "LiberationSans-Regular.ttf",
                      serif = kLiberation + "LiberationSerif-Regular.ttf";
    expectReadAsDrawn({{dejaVu, 20, "user@intranet"}, {dejaVu, 24, "user@intranet"}, {sans, 20, "user@intranet"},
                       {serif, 26, "user@intranet"}});
}

TEST_F(TarvicEngineTest, ASerifOneBeforeLettersKeepsItsFlag) {
    // The means score the flagged stem of a serif one about as they score an
    // l, and the word of letters after it made it one ("1kg" read "lkg"). The
    // one's flag reaches further left than the l's serif, and the one stands
    // as high as the digits, the l above them.
    const std::string caladea = "/usr/share/fonts/truetype/crosextra/Caladea-Regular.ttf",
                      charis = "/usr/share/fonts/truetype/charis/CharisSIL-Regular.ttf";
    const struct {
        std::string font;
        int size;
    } lines[] = {
        {caladea, 24}, {caladea, 28}, {caladea, 32}, {charis, 20}, {charis, 24}, {charis, 28}, {charis, 32},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(read(renderLine(l.font, l.size, "Coffee beans 1kg 12.50"), optionsFor(15)), "Coffee beans 1kg 12.50")
            << l.font << " " << l.size << " px";
    }
}

TEST_F(TarvicEngineTest, ThinLAtAWordsEndStays) {
    // The l of "Total" in a small sans line is a stem 2 pixels wide that the
    // means read unsure; the filter of narrow unsure glyphs took it for a
    // speck ("Tota EUR").
    const std::string lato = "/usr/share/fonts/truetype/lato/Lato-Regular.ttf";
    EXPECT_EQ(read(renderLine(lato, 12, "Total EUR 18.83"), optionsFor(15)), "Total EUR 18.83");
}

TEST_F(TarvicEngineTest, SentencesKeepTheirStopsSpacesAndFi) {
    // A stop's typeface margins ate the word gap after it ("Mr.Jones",
    // "No.48213", "EUR.Thanks", "Dr.Smith"), and an f's hook runs into the
    // dot of the i after it, the blob read as the f alone ("fne", and "fle"
    // in a geometric sans whose blob is 0.57 of its height wide).
    const std::string noto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
    const std::string nimbus = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
    const std::string adventor = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreadventor-regular.otf";
    expectReadAsDrawn({{noto, 28, "Mr. Jones paid in full"},
                       {noto, 24, "Invoice No. 48213"},
                       {noto, 24, "12.50 EUR. Thanks"},
                       {noto, 21, "Dr. Smith St. Louis"},
                       {nimbus, 16, "It is fine, he said."},
                       {adventor, 17, "The file is attached"}});
}

}  // namespace
}  // namespace ocr
