// Classifiers read from their JSON model objects classify glyphs rendered
// with a real font; the class means are made from other renderings with the
// same extraction code a model-making tool uses.

#include <gtest/gtest.h>

#include <string>

#include <opencv2/imgproc.hpp>

#include "ClassifierTestSupport.h"
#include "ModelTestSupport.h"
#include "ocr/tarvic/models/ModelReaders.h"
#include "tests/ocr/tarvic/engine/RenderedPage.h"

namespace ocr {
namespace {

const std::string kDigits = "0123456789";

const char* const kExtractorJson =
    R"({"type":1,"id":"dh","normalizer":{"type":15,"id":"n","dim":20,"padding":1,"margin":0.1,)"
    R"("useSquaring":false,"useProcessed":false},"blockDim":5,"directions":1})";

/// A page holding one glyph and the box of its ink.
struct Glyph {
    cv::Mat page;
    cv::Rect box;
};

Glyph render(const char* font, int size, char ch, cv::Point pen) {
    testing::FontRenderer renderer(font, size);
    EXPECT_TRUE(renderer.ok()) << font;
    Glyph g{testing::whitePage(80, 80), {}};
    renderer.draw(g.page, std::string(1, ch), pen.x, pen.y);
    g.box = cv::boundingRect(g.page < 128);
    return g;
}

std::unique_ptr<Classifier> readDigitClassifier(qzx::Cfs& cfs) {
    // Means of the digits at 40 pixels, from the extractor the model names.
    rapidjson::Document extractorJson;
    extractorJson.Parse(kExtractorJson);
    ModelReadError error = 0;
    ModelReadContext context;
    context.cfs = &cfs;
    context.error = &error;
    const std::unique_ptr<FeatureExtractor> extractor = readFeatureExtractor(extractorJson, context);
    EXPECT_TRUE(extractor);
    if (!extractor) return nullptr;
    std::vector<uint8_t> means;
    std::string classes;
    for (char ch : kDigits) {
        const Glyph g = render(testing::kDejaVuSans, 40, ch, {20, 60});
        const std::vector<float> features = extractCharFeatures(*extractor, g.page, g.box, false);
        EXPECT_EQ(features.size(), 128u);
        for (float v : features) vexnet::appendFloat(means, v);
        classes += std::string(classes.empty() ? "" : ",") + R"({"code":)" + std::to_string(int(ch)) + R"(,"font":255})";
    }
    cfs.add("digitMeans", means.data(), means.data() + means.size());
    const std::string json = std::string(R"({"type":0,"id":"digits","path":"digitMeans","classesNmr":10,)") +
                             R"("featuresNmr":128,"classes":[)" + classes + R"(],"featureExtractor":)" + kExtractorJson +
                             R"(,"maxError":40000.0,"certainThreshold":0.8,"candidateQualityThreshold":0.25,)"
                             R"("classNmr":10})";
    rapidjson::Document document;
    document.Parse(json.c_str());
    std::unique_ptr<Classifier> classifier = readClassifier(document, context);
    EXPECT_EQ(error, 0);
    return classifier;
}

TEST(ModelClassificationTest, ClassMeansFromOneRenderingReadAnother) {
    qzx::CfsRef cfs(new qzx::Cfs());
    const std::unique_ptr<Classifier> classifier = readDigitClassifier(*cfs);
    ASSERT_TRUE(classifier);
    const TarvicEngineOptions options;
    std::string upright, upsideDown, whitelisted;
    for (char ch : kDigits) {
        const Glyph g = render(testing::kDejaVuSans, 34, ch, {27, 50});
        const TarvicImageSet images(g.page, g.page, g.page);
        TarvicChar c = testing::charWithBox(g.box);
        classifyChar(*classifier, c, images, false, {}, options);
        upright += char(c.value_);

        // The page turned by a half turn, read as turned back.
        cv::Mat turned;
        cv::flip(g.page, turned, -1);
        const TarvicImageSet turnedImages(turned, turned, turned);
        TarvicChar t = testing::charWithBox(cv::Rect(turned.cols - g.box.br().x, turned.rows - g.box.br().y,
                                                     g.box.width, g.box.height));
        classifyChar(*classifier, t, turnedImages, true, {}, options);
        upsideDown += char(t.value_);

        TarvicChar w = testing::charWithBox(g.box);
        classifyChar(*classifier, w, images, false, {{'1', 255}, {'7', 255}}, options);
        // Glyphs outside the whitelist are far from both allowed means; the
        // classes outside it then come with score 0.
        whitelisted += w.score_ == 0.0f ? '.' : char(w.value_);
    }
    EXPECT_EQ(upright, kDigits);
    EXPECT_EQ(upsideDown, kDigits);
    EXPECT_EQ(whitelisted, ".1.....7..");
}

}  // namespace
}  // namespace ocr
