#include <gtest/gtest.h>

#include <cmath>

#include <rapidjson/document.h>

#include "ocr/tarvic/models/EnsembleClassifier.h"
#include "ocr/tarvic/models/ModelArchive.h"
#include "ocr/tarvic/models/ModelReaders.h"
#include "ocr/tarvic/models/TarvicModel.h"
#include "ocr/tarvic/models/TarvicModelRegistry.h"
#include "ocr/tarvic/models/TarvicSharedData.h"
#include "tests/ocr/tarvic/models/ModelTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;

/// Reads the shared data and then a model document against it.
struct Reading {
    explicit Reading(const std::string& modelJson, const Entries& entries = fullModelEntries())
        : cfs(cfsOf(entries)) {
        rapidjson::Document document;
        EXPECT_TRUE(parseModelJson(spanOf(kSharedDataJson), document));
        ModelReadContext sharedContext{cfs.get(), nullptr, nullptr, &sharedError};
        shared = readSharedData(document, sharedContext);
        ModelReadContext context{cfs.get(), shared.get(), nullptr, &error};
        model = readModelDocument(spanOf(modelJson), context);
    }

    std::string written() const {
        ModelReadError writeError = 0;
        return model ? writeModelDocument(*model, writeError) : std::string();
    }

    qzx::CfsRef cfs;
    ModelReadError sharedError = 0;
    ModelReadError error = 0;
    std::unique_ptr<TarvicSharedData> shared;
    std::unique_ptr<TarvicModelSet> model;
};

const TarvicModel& asModel(const TarvicModelSet& set) {
    EXPECT_EQ(set.typeCode(), kTarvicModelType);
    return static_cast<const TarvicModel&>(set);
}

/// The classifiers of the full model, by position.
struct FullTree {
    explicit FullTree(const TarvicModel& model)
        : vote(static_cast<const VotingClassifier&>(*model.processor_->classifier_)),
          ensemble(static_cast<const EnsembleClassifier&>(*vote.classifiers[0])),
          ncm(static_cast<const NcmClassifier&>(*ensemble.classifiers[0])),
          network(static_cast<const NetworkClassifier&>(*ensemble.classifiers[1])) {}
    const VotingClassifier& vote;
    const EnsembleClassifier& ensemble;
    const NcmClassifier& ncm;
    const NetworkClassifier& network;
};

TEST(ModelDocumentTest, EveryTypeWritesWhatItReadsByteForByte) {
    const std::string dictionaries[] = {
        kLanguageDictionaryJson,
        R"({"type":18,"id":"group"})",
        R"({"type":19,"id":"none"})",
    };
    for (const std::string& dictionary : dictionaries) {
        LogCapture log;
        Reading first(fullModelJson(dictionary));
        ASSERT_TRUE(first.model) << dictionary;
        EXPECT_EQ(first.error, 0);
        EXPECT_TRUE(asModel(*first.model).isComplete());
        const std::string text = first.written();
        Reading second(text);
        EXPECT_EQ(second.error, 0);
        EXPECT_EQ(second.written(), text);
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }

    // Shared data and registries as well.
    ModelReadError error = 0;
    Reading reading(fullModelJson());
    const std::string sharedText = writeModelDocument(*reading.shared, error);
    rapidjson::Document document;
    ASSERT_TRUE(parseModelJson(spanOf(sharedText), document));
    ModelReadContext context{nullptr, nullptr, nullptr, &error};
    EXPECT_EQ(writeModelDocument(*readSharedData(document, context), error), sharedText);
    EXPECT_EQ(error, 0);
}

TEST(ModelDocumentTest, MembersAreWrittenInTheirOrderWithTheirKeys) {
    Reading reading(fullModelJson());
    ASSERT_TRUE(reading.model);
    const FullTree tree(asModel(*reading.model));
    ModelReadError error = 0;
    const auto& pca = static_cast<const PcaFeatures&>(*tree.network.featureExtractor);
    struct Case {
        const ModelObject* object;
        const char* text;
    };
    const Case cases[] = {
        {tree.ensemble.voter.get(),
         R"({"type":4,"id":"hard","qualityThreshold":0.800000011920929,)"
         R"("hardlist":[{"code":48,"font":255},{"code":79,"font":0}]})"},
        {static_cast<const DirectionHistogramFeatures&>(*tree.ncm.featureExtractor).normalizer.get(),
         R"({"type":14,"id":"norm","dim":20,"padding":1,"margin":0.10000000149011612,"useSquaring":true,)"
         R"("useProcessed":false})"},
        {&pca,
         R"({"type":2,"id":"pca","featureExtractor":{"type":11,"id":"mm","normalizer":{"type":15,"id":"sine",)"
         R"("dim":2,"padding":0,"margin":0.0,"useSquaring":false,"useProcessed":true},"min":-1.0,"max":1.0},)"
         R"("dimOut":2,"dimIn":4,"mean":[0.5,0.5,0.5,0.5],"pca":[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0]})"},
        {tree.vote.voter.get(), R"({"type":21,"id":"q","qualityThreshold":0.6000000238418579})"},
        {tree.vote.classifiers[1].get(), R"({"type":13,"id":"rules"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writeModelDocument(*c.object, error), c.text);
    }
    const std::string network = writeModelDocument(tree.network, error);
    EXPECT_TRUE(network.starts_with(R"({"type":10,"id":"net","model_path":"net","feature_extractor":)")) << network;
    EXPECT_TRUE(network.ends_with(R"("certain_threshold":0.8999999761581421,"quality_threshold":0.30000001192092898})"))
        << network;

    // The NCM classifier writes its counts from what it holds; row k of the
    // means entry is class k's mean.
    const std::string ncm = writeModelDocument(tree.ncm, error);
    EXPECT_TRUE(ncm.starts_with(R"({"type":0,"id":"ncm","path":"means","classesNmr":2,"featuresNmr":64,)"
                                R"("classes":[{"code":65,"font":255},{"code":66,"font":3}],"featureExtractor":)"))
        << ncm;
    EXPECT_TRUE(ncm.ends_with(R"("maxError":1500.5,"certainThreshold":0.75,"candidateQualityThreshold":0.25,)"
                              R"("classNmr":2})"))
        << ncm;
    ASSERT_EQ(tree.ncm.classes.size(), 2u);
    EXPECT_EQ(tree.ncm.classes[1].mean[0], 32.0f);
    EXPECT_EQ(tree.ncm.classes[1].mean[63], 63.5f);
    EXPECT_EQ(tree.ncm.meansEntry(), fullModelEntries()["means"]);
    EXPECT_EQ(tree.ncm.maxError, 1500.5f);

    // The direction histogram derives its bins from "directions".
    const auto& dh = static_cast<const DirectionHistogramFeatures&>(*tree.ncm.featureExtractor);
    EXPECT_EQ(dh.bins, 8);
    EXPECT_EQ(dh.binWidth, 0.7853982f);
    EXPECT_EQ(tree.network.network->kind(), 1);
    EXPECT_EQ(tree.network.network->labels(), (std::vector<uint32_t>{'A', 'B'}));
    EXPECT_EQ(error, 0);
}

TEST(ModelDocumentTest, RegistryPairsAreKeptByDocumentTypeAndTheLaterPairWins) {
    Reading reading(R"({"type":8,"id":"reg","models":[{"documentType":3,"modelPath":"a"},)"
                    R"({"documentType":1,"modelPath":"c"},{"documentType":3,"modelPath":"b"}]})");
    ASSERT_TRUE(reading.model);
    EXPECT_EQ(reading.error, 0);
    EXPECT_EQ(reading.written(),
              R"({"type":8,"id":"reg","models":[{"documentType":1,"modelPath":"c"},{"documentType":3,"modelPath":"b"}]})");

    // No pairs: flagged without a log line, and no loader.
    LogCapture log;
    Reading empty(R"({"type":8,"id":"reg","models":[]})");
    EXPECT_EQ(empty.error, 1);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(static_cast<TarvicModelRegistry&>(*empty.model).loader_);
}

TEST(ModelDocumentTest, ReadingFailuresLogTheirLinesAndNoneLoads) {
    struct Case {
        const char* name;
        std::string json;
        std::vector<std::string> lines;
        Entries entries = fullModelEntries();
    };
    const std::string full = fullModelJson();
    Entries kind2 = fullModelEntries();
    kind2["net"] = networkEntry(2, {'A', 'B'}, 2, 4);
    Entries badNode = fullModelEntries();
    badNode["net"] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    const Case cases[] = {
        {"margin as integer", replaced(full, R"("margin":0.1)", R"("margin":0)"), {"118:json error"}},
        {"hardlist threshold as integer", replaced(full, R"("qualityThreshold":0.8)", R"("qualityThreshold":1)"),
         {"50:json error"}},
        {"quality threshold as integer", replaced(full, R"("qualityThreshold":0.6)", R"("qualityThreshold":1)"),
         {"44:json error"}},
        {"useSquaring as number", replaced(full, R"("useSquaring":true)", R"("useSquaring":1)"), {"122:json error"}},
        {"classesNmr as float", replaced(full, R"("classesNmr":2,)", R"("classesNmr":2.0,)"), {"151:json error"}},
        {"means of another size", replaced(full, R"("featuresNmr":64)", R"("featuresNmr":63)"), {"161:json error"}},
        {"means entry absent", replaced(full, R"("path":"means")", R"("path":"other")"), {"160:json error"}},
        {"more classes than rows", replaced(full, R"({"code":66,"font":3}])", R"({"code":66,"font":3},{"code":67,"font":3}])"),
         {"166:json error"}},
        {"classNmr not the class count", replaced(full, R"("classNmr":2})", R"("classNmr":3})"), {"206:json error"}},
        {"font wider than 8 bits", replaced(full, R"({"code":66,"font":3})", R"({"code":66,"font":256})"),
         {"178:json error"}},
        {"code wider than 16 bits", replaced(full, R"({"code":79,"font":0})", R"({"code":65536,"font":0})"),
         {"61:json error"}},
        {"missing id", replaced(full, R"("id":"norm",)", ""), {"69:json error"}},
        {"id not a string", replaced(full, R"("id":"norm",)", R"("id":5,)"), {"70:json error"}},
        {"model inside an ensemble", replaced(full, R"({"type":10,"id":"net")", R"({"type":7,"id":"net")"),
         {"53:json error"}},
        {"blocks do not tile", replaced(full, R"("blockDim":5)", R"("blockDim":6)"), {"191:json error"}},
        {"block side 0", replaced(full, R"("blockDim":5)", R"("blockDim":0)"), {"181:json error"}},
        {"dim 0", replaced(full, R"("dim":20)", R"("dim":0)"), {"110:json error", "191:json error"}},
        {"PCA mean too short", replaced(full, R"("mean":[0.5,0.5,0.5,0.5])", R"("mean":[0.5,0.5,0.5])"),
         {"79:json error"}},
        {"PCA weight not a number", replaced(full, R"([1,0,0,0,0,1,0,0])", R"([1,0,0,0,0,1,0,"0"])"),
         {"92:json error"}},
        {"number beyond float", replaced(full, R"("maxError":1500.5)", R"("maxError":1e39)"), {"194:json error"}},
        {"processor of another type", replaced(full, R"("type":22)", R"("type":23)"),
         {"37:json error", "45:json error"}},
        {"processor without classifier",
         replaced(full, R"("id":"proc","classifier":)", R"("id":"proc","classifierX":)"), {"43:json error"}},
        {"dictionary without type", replaced(full, R"("type":17,)", ""), {"32:json error", "50:json error"}},
        {"dictionary of another type", replaced(full, R"("type":17,)", R"("type":5,)"),
         {"44:json error", "50:json error"}},
        {"unknown word list", replaced(full, R"("dict":"english")", R"("dict":"french")"), {"52:json error"}},
        {"language wider than 8 bits", replaced(full, R"("language":1)", R"("language":259)"), {"45:json error"}},
        {"unknown CharData", replaced(full, R"("charData":"metrics")", R"("charData":"other")"), {"56:json error"}},
        {"not an object", "[1,2]", {"117:json error"}},
        {"top level of another type", replaced(full, R"({"type":7,"id":"full")", R"({"type":9,"id":"full")"),
         {"39:json error"}},
        {"network of kind 2", full, {"120:Undefined network type"}, kind2},
        {"network entry absent", replaced(full, R"("model_path":"net")", R"("model_path":"nothing")"), {}},
        {"network node unknown", full, {"87:TorchStage::loadFromStream() - ERROR: Node type not recognized!"}, badNode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        {
            LogCapture log;
            Reading reading(c.json, c.entries);
            EXPECT_EQ(reading.error, 1);
            lines = log.lines;
        }
        EXPECT_EQ(lines, c.lines);
        // The same document in an archive is refused as a whole.
        Entries entries = c.entries;
        entries["TarvicSharedData"] = bytesOf(kSharedDataJson);
        entries["TarvicModel"] = bytesOf(c.json);
        LogCapture quiet;
        ModelArchiveContents contents;
        EXPECT_FALSE(readModelArchive(*cfsOf(entries), nullptr, contents));
        EXPECT_FALSE(contents.model);
    }
}

TEST(ModelDocumentTest, NetworkOutputMustMatchItsLabels) {
    Entries entries = fullModelEntries();
    entries["net"] = networkEntry(1, {'A', 'B', 'C'}, 2, 4);
    LogCapture log;
    Reading reading(fullModelJson(), entries);
    EXPECT_EQ(reading.error, 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Network net gives 2 values for 3 labels"), std::string::npos) << log.lines[0];
}

TEST(ModelDocumentTest, EnsembleKeepsAnEmptySlotForAMemberItCannotRead) {
    LogCapture log;
    Reading reading(replaced(fullModelJson(), R"({"type":10,"id":"net")", R"({"type":7,"id":"net")"));
    ASSERT_TRUE(reading.model);
    const auto& vote = static_cast<const VotingClassifier&>(*asModel(*reading.model).processor_->classifier_);
    const auto& ensemble = static_cast<const EnsembleClassifier&>(*vote.classifiers[0]);
    ASSERT_EQ(ensemble.classifiers.size(), 2u);
    EXPECT_TRUE(ensemble.classifiers[0]);
    EXPECT_FALSE(ensemble.classifiers[1]);
    // Reading went on after the slot: the voter and the weights are there.
    EXPECT_TRUE(ensemble.voter);
    EXPECT_EQ(ensemble.certaintyUpdate, 0.7f);
}

TEST(ModelDocumentTest, NestingIsBoundedAndEmptyClassifierListsAreRefused) {
    std::string deep = R"({"type":13,"id":"leaf"})";
    for (int i = 0; i < 40; ++i) {
        deep = R"({"type":20,"id":"v","classifiers":[)" + deep + R"(],"voter":{"type":21,"id":"q","qualityThreshold":0.5}})";
    }
    const std::string model = replaced(fullModelJson(), R"({"type":13,"id":"rules"})", deep);
    {
        LogCapture log;
        Reading reading(model);
        EXPECT_EQ(reading.error, 1);
        EXPECT_EQ(log.lines, std::vector<std::string>{"53:json error"});
    }
    struct Case {
        std::string json;
        const char* line;
    };
    const Case cases[] = {
        {replaced(fullModelJson(), R"({"type":13,"id":"rules"})", R"({"type":20,"id":"e","classifiers":[],"voter":{"type":21,"id":"q","qualityThreshold":0.5}})"),
         "46:json error"},
        {replaced(fullModelJson(), R"({"type":13,"id":"rules"})", R"({"type":3,"id":"e","classifiers":[],"voter":{"type":21,"id":"q","qualityThreshold":0.5},"qualityBoost":1,"certaintyUpdate":1})"),
         "78:json error"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Reading reading(c.json);
        EXPECT_EQ(reading.error, 1);
        EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
    }
}

}  // namespace
}  // namespace ocr

namespace ocr {
namespace {

TEST(ModelJsonTest, TextEndsAtItsFirstNulAndNestingIsBounded) {
    using testing::spanOf;
    struct Case {
        std::string text;
        bool parsed;
    };
    const Case cases[] = {
        {std::string(R"({"a":1})") + '\0' + "trailing bytes", true},
        {R"({"a":1} x)", false},
        {"[1]", false},
        {"", false},
        {R"({"a":)" + std::string(127, '[') + std::string(127, ']') + "}", true},
        {R"({"a":)" + std::string(128, '[') + std::string(128, ']') + "}", false},
        {R"({"a":"[[[[)" + std::string(200, '[') + R"(\"]"})", true},
    };
    for (const Case& c : cases) {
        rapidjson::Document document;
        EXPECT_EQ(parseModelJson(spanOf(c.text), document), c.parsed) << c.text.substr(0, 20);
    }
    rapidjson::Document document;
    ASSERT_TRUE(parseModelJson(spanOf(R"({"k":[1,-2,3.5,"s",true,null,{"n":{}}],"k2":1e39})"), document));
    EXPECT_EQ(document["k"][1].GetInt(), -2);
    EXPECT_TRUE(document["k"][2].IsDouble());
    EXPECT_STREQ(document["k"][3].GetString(), "s");
    EXPECT_TRUE(document["k"][6]["n"].IsObject());
    float value = 0;
    EXPECT_FALSE(jsonToFloat(document["k2"], value));
    EXPECT_TRUE(jsonToFloat(document["k"][2], value));
    EXPECT_EQ(value, 3.5f);
}

}  // namespace
}  // namespace ocr

namespace ocr {
namespace {

TEST(ModelJsonTest, WriterSeparatesEscapesAndKeepsDecimalPoints) {
    ModelJsonWriter writer;
    writer.StartObject();
    writer.Key("a\"b");
    writer.String("x\n\x01\x7f\xC3\xA9\\");
    writer.Key("n");
    writer.StartArray();
    writer.Int(-3);
    writer.Double(1.0);
    writer.Double(0.1);
    writer.Double(double(0.1f));
    writer.Double(-2e-7);
    writer.Double(std::nan(""));
    writer.Bool(false);
    writer.Null();
    writer.StartObject();
    writer.EndObject();
    writer.EndArray();
    writer.Key("z");
    writer.Int64(-9007199254740993);
    writer.EndObject();
    EXPECT_EQ(writer.text(), "{\"a\\\"b\":\"x\\n\\u0001\x7f\xC3\xA9\\\\\",\"n\":[-3,1.0,0.1,0.10000000149011612,-2e-7,"
                             "null,false,null,{}],\"z\":-9007199254740993}");
}

}  // namespace
}  // namespace ocr
