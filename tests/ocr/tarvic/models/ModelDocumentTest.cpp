/*
 * Checks that models held as JSON documents survive being read and written, and that damaged ones
 * are refused with exact log lines. A Reading reads the shared data first and then a model that
 * may refer to it, and keeps both with their error flags. The failure tests change one piece of a
 * valid document or its archive entries, then compare the flag, the captured lines and what was
 * still built. A LogCapture has to be alive before the Reading is made, since the reading happens
 * in the constructor. The closing tests take the JSON parser and writer by themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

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
    // The shared data must be read before the model, whose context points at it; names such as a
    // word list or a CharData are looked up there. Each step has its own error flag, so a model
    // failure is not mixed up with one in the shared data. The flags have their initial 0 by the
    // time the body runs.
    explicit Reading(const std::string& modelJson, const Entries& entries = fullModelEntries())
        : cfs(cfsOf(entries)) {
        rapidjson::Document document;
        // Non-fatal on purpose of form: GoogleTest's fatal assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(parseModelJson(spanOf(kSharedDataJson), document));
        ModelReadContext sharedContext{cfs.get(), nullptr, nullptr, &sharedError};
        shared = readSharedData(document, sharedContext);
        ModelReadContext context{cfs.get(), shared.get(), nullptr, &error};
        model = readModelDocument(spanOf(modelJson), context);
    }

    // Gives an empty string when no model was built. The write error is dropped, so callers
    // compare the text instead.
    std::string written() const {
        ModelReadError writeError = 0;
        return model ? writeModelDocument(*model, writeError) : std::string();
    }

    // Members are destroyed in reverse order, so the model goes first while the shared data and
    // the archive it was read with still exist. Keep the model declared last.
    qzx::CfsRef cfs;
    ModelReadError sharedError = 0;
    ModelReadError error = 0;
    std::unique_ptr<TarvicSharedData> shared;
    std::unique_ptr<TarvicModelSet> model;
};

// The type code is the only check before the unchecked cast, and a mismatch is reported without
// stopping. Pass only sets read from a document of the Tarvic model type.
const TarvicModel& asModel(const TarvicModelSet& set) {
    EXPECT_EQ(set.typeCode(), kTarvicModelType);
    return static_cast<const TarvicModel&>(set);
}

/// The classifiers of the full model, by position.
struct FullTree {
    // Each reference is initialised from the one before, in the order in which the members are
    // declared, so that order must not change. The casts are unchecked and slots are dereferenced
    // directly, so the tree fits only a fully read model of this exact layout, and the references
    // are valid only while that model lives.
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

// The comparison is between the first written text and the text written after reading it again,
// not with the input. The input may spell a number as 0.1 where the writer gives the widened float
// 0.10000000149011612; from then on the text must be stable.
TEST(ModelDocumentTest, EveryTypeWritesWhatItReadsByteForByte) {
    const std::string dictionaries[] = {
        kLanguageDictionaryJson,
        R"({"type":18,"id":"group"})",
        R"({"type":19,"id":"none"})",
    };
    for (const std::string& dictionary : dictionaries) {
        // Created inside the loop so that each dictionary starts with no lines and a stray message
        // is tied to its own document.
        LogCapture log;
        Reading first(fullModelJson(dictionary));
        ASSERT_TRUE(first.model) << dictionary;
        EXPECT_EQ(first.error, 0);
        EXPECT_TRUE(asModel(*first.model).isComplete());
        const std::string text = first.written();
        Reading second(text);
        EXPECT_EQ(second.error, 0);
        EXPECT_EQ(second.written(), text);
        // The front line is only evaluated when the expectation fails, which means there is at
        // least one.
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }

    // Shared data and registries as well.
    ModelReadError error = 0;
    Reading reading(fullModelJson());
    const std::string sharedText = writeModelDocument(*reading.shared, error);
    rapidjson::Document document;
    ASSERT_TRUE(parseModelJson(spanOf(sharedText), document));
    // The shared data needs neither an archive nor other shared data to be read, so these pointers
    // stay null.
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
    // Holds objects taken from the read tree with their full expected text, so both the order of
    // the keys and the spelling of numbers are pinned down. Thresholds appear as floats widened to
    // double: 0.8 is written as 0.800000011920929.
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
    // Only both ends are compared, as the nested extractor between them is covered by the full
    // text above. This object spells its keys with underscores, unlike the others here.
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
    // Fatal, because the lines below index the second class.
    ASSERT_EQ(tree.ncm.classes.size(), 2u);
    // Class 1 starts at value 64 of the entry, right after the 64 features of class 0; feature 63
    // is the last one of its row.
    EXPECT_EQ(tree.ncm.classes[1].mean[0], 32.0f);
    EXPECT_EQ(tree.ncm.classes[1].mean[63], 63.5f);
    // The bytes rebuilt from the class means must equal the entry they were read from, so writing
    // a model loses nothing in them.
    EXPECT_EQ(tree.ncm.meansEntry(), fullModelEntries()["means"]);
    EXPECT_EQ(tree.ncm.maxError, 1500.5f);

    // The direction histogram derives its bins from "directions".
    const auto& dh = static_cast<const DirectionHistogramFeatures&>(*tree.ncm.featureExtractor);
    EXPECT_EQ(dh.bins, 8);
    // A full circle over 8 bins: 2π / 8 = 0.7853982 in single precision.
    EXPECT_EQ(dh.binWidth, 0.7853982f);
    EXPECT_EQ(tree.network.network->kind(), 1);
    EXPECT_EQ(tree.network.network->labels(), (std::vector<uint32_t>{'A', 'B'}));
    EXPECT_EQ(error, 0);
}

TEST(ModelDocumentTest, RegistryPairsAreKeptByDocumentTypeAndTheLaterPairWins) {
    // Type 3 is given twice around type 1. The result must come out sorted by type, with "b"
    // replacing "a" instead of standing next to it.
    Reading reading(R"({"type":8,"id":"reg","models":[{"documentType":3,"modelPath":"a"},)"
                    R"({"documentType":1,"modelPath":"c"},{"documentType":3,"modelPath":"b"}]})");
    ASSERT_TRUE(reading.model);
    EXPECT_EQ(reading.error, 0);
    EXPECT_EQ(reading.written(),
              R"({"type":8,"id":"reg","models":[{"documentType":1,"modelPath":"c"},{"documentType":3,"modelPath":"b"}]})");

    // No pairs: flagged without a log line, and no loader.
    LogCapture log;
    // An empty list still yields a registry object that can be inspected; only the flag and the
    // missing loader tell that it is of no use.
    Reading empty(R"({"type":8,"id":"reg","models":[]})");
    EXPECT_EQ(empty.error, 1);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(static_cast<TarvicModelRegistry&>(*empty.model).loader_);
}

TEST(ModelDocumentTest, ReadingFailuresLogTheirLinesAndNoneLoads) {
    // The entries have a default, so a case lists its own only when the archive is what it
    // damages. The lines must match in number, order and text.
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
    Entries truncatedMeans = fullModelEntries();
    // Cuts off one float: 2 classes × 64 features × 4 bytes = 512, so 508 remain and the size
    // check must refuse them.
    truncatedMeans["means"].resize(truncatedMeans["means"].size() - 4);
    // Each case replaces one piece of the valid JSON or uses a changed entry. Some log two lines
    // because reading goes on after an inner failure: with "dim" 0 the normaliser reports its
    // side, and the extractor around it then reports that the blocks do not tile. Integers where a
    // float is expected are refused too, which is why the writer has to keep decimal points.
    const Case cases[] = {
        {"margin as integer", replaced(full, R"("margin":0.1)", R"("margin":0)"), {"118:json error"}},
        {"hardlist threshold as integer", replaced(full, R"("qualityThreshold":0.8)", R"("qualityThreshold":1)"),
         {"50:json error"}},
        {"quality threshold as integer", replaced(full, R"("qualityThreshold":0.6)", R"("qualityThreshold":1)"),
         {"44:json error"}},
        {"useSquaring as number", replaced(full, R"("useSquaring":true)", R"("useSquaring":1)"), {"122:json error"}},
        {"classesNmr as float", replaced(full, R"("classesNmr":2,)", R"("classesNmr":2.0,)"), {"151:json error"}},
        // The binary means entry is reported as what it is, not as a JSON error.
        {"means of another size", replaced(full, R"("featuresNmr":64)", R"("featuresNmr":63)"),
         {"161:Model entry means holds 512 bytes, not the means of 2 classes of 63 features (4 bytes each)"}},
        {"means entry truncated", full,
         {"161:Model entry means holds 508 bytes, not the means of 2 classes of 64 features (4 bytes each)"},
         truncatedMeans},
        {"means entry absent", replaced(full, R"("path":"means")", R"("path":"other")"),
         {"160:Model entry other is missing or empty"}},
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
        {"dim beyond 1024", replaced(full, R"("dim":20)", R"("dim":1025)"), {"110:json error", "191:json error"}},
        {"padding beyond 512", replaced(full, R"("padding":1,)", R"("padding":513,)"), {"114:json error", "191:json error"}},
        {"normaliser of another type", replaced(full, R"({"type":14,"id":"norm")", R"({"type":16,"id":"norm")"),
         {"39:json error", "178:json error"}},
        {"PCA output length 0", replaced(full, R"("dimOut":2)", R"("dimOut":0)"), {"72:json error"}},
        {"hardlist entry not an object", replaced(full, R"([{"code":79,"font":0},)", R"([7,)"), {"54:json error"}},
        {"extractor of another type", replaced(full, R"({"type":12,"id":"px")", R"({"type":13,"id":"px")"),
         {"47:json error"}},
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
        {"network entry absent", replaced(full, R"("model_path":"net")", R"("model_path":"nothing")"),
         {"131:Model entry nothing is missing or empty"}},
        {"network node unknown", full, {"87:TorchStage::loadFromStream() - ERROR: Node type not recognized!"}, badNode},
    };
    for (const Case& c : cases) {
        // Adds the case name to failures below, which would otherwise show only the compared
        // values.
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        {
            // The inner block ends this capture before the second one below begins; the lines are
            // copied out because they go away with it.
            LogCapture log;
            Reading reading(c.json, c.entries);
            // The error is a flag and not a count: it is 1 for cases with two lines as well.
            EXPECT_EQ(reading.error, 1);
            lines = log.lines;
        }
        EXPECT_EQ(lines, c.lines);
        // The same document in an archive is refused as a whole.
        Entries entries = c.entries;
        // The archive is read by entry name, so both documents are placed beside the entries that
        // the model refers to.
        entries["TarvicSharedData"] = bytesOf(kSharedDataJson);
        entries["TarvicModel"] = bytesOf(c.json);
        // Keeps the repeated messages of the archive read out of the test output; its lines are
        // not compared.
        LogCapture quiet;
        ModelArchiveContents contents;
        // Stricter than reading the document alone, which may still return a partly built model
        // along with the error flag. From an archive no model may come out at all.
        EXPECT_FALSE(readModelArchive(*cfsOf(entries), nullptr, contents));
        EXPECT_FALSE(contents.model);
    }
}

TEST(ModelDocumentTest, SharedDataFailuresEndTheirListAsTheFormatSays) {
    // Besides the lines, a case states how much was kept, since a failure in one list does not
    // discard what came before it. A bad CharData, for instance, still leaves the word lists
    // readable, whereas a missing "charData" ends the reading before them.
    struct Case {
        const char* name;
        std::string json;
        std::vector<std::string> lines;
        size_t charData;     // CharData objects kept
        size_t metrics;      // entries of "metrics", when kept
        size_t wordLists;    // word lists kept
        // False only for the cases in which the type of the top object is missing or wrong; then
        // no object is returned and the counts are not looked at.
        bool built = true;
    };
    const std::string json = kSharedDataJson;
    const Case cases[] = {
        {"valid", json, {}, 1, 2, 1},
        {"failing entry ends the entries", replaced(json, R"("ratio":0.7)", R"("ratio":"x")"), {"49:json error"}, 1, 1,
         1},
        {"CharData without id", replaced(json, R"("id":"metrics",)", ""), {"69:json error", "80:json error"}, 0, 0, 1},
        {"element without obj", replaced(json, R"({"obj":{"type":6)", R"({"o":{"type":6)"), {"75:json error"}, 0, 0, 1},
        {"word list obj not an object", replaced(json, R"({"obj":{"type":5,"id":"english","words":["cab","cabin"]}})",
                                                 R"({"obj":[]})"),
         {"76:json error"}, 1, 2, 0},
        {"charData data missing", replaced(json, R"("charData":{"data")", R"("charData":{"d")"), {"67:json error"}, 0,
         0, 1},
        {"charData missing", replaced(json, R"("charData":{)", R"("c":{)"), {"185:json error"}, 0, 0, 0},
        {"dicts not an object", replaced(json, R"("dicts":{"data":[{"obj":{"type":5,"id":"english","words":["cab","cabin"]}}]})",
                                         R"("dicts":1)"),
         {"190:json error"}, 1, 2, 0},
        {"type of another object", replaced(json, R"({"type":16,)", R"({"type":6,)"), {"33:json error"}, 0, 0, 0,
         false},
        {"type missing", replaced(json, R"({"type":16,)", "{"), {"25:json error"}, 0, 0, 0, false},
        {"type not an integer", replaced(json, R"({"type":16,)", R"({"type":"16",)"), {"26:json error"}, 0, 0, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        rapidjson::Document document;
        // The damage lies in the content, not in the syntax, so the text must still parse;
        // otherwise the case would not reach the reader.
        ASSERT_TRUE(parseModelJson(spanOf(c.json), document));
        ModelReadError error = 0;
        ModelReadContext context{nullptr, nullptr, nullptr, &error};
        const auto shared = readSharedData(document, context);
        EXPECT_EQ(log.lines, c.lines);
        // The flag and the log must agree: a failure sets the flag to 1 and logs, and the valid
        // case does neither.
        EXPECT_EQ(error, c.lines.empty() ? 0 : 1);
        ASSERT_EQ(bool(shared), c.built);
        if (!shared) continue;
        EXPECT_EQ(shared->charData_.size(), c.charData);
        // The lookup gives null when the CharData was not kept, so its size is compared only if
        // present. In the case of the bad ratio one metrics entry is left, the one before the
        // failure.
        if (const CharData* metrics = shared->charData_.find("metrics")) {
            EXPECT_EQ(metrics->size(), c.metrics);
        }
        EXPECT_EQ(shared->wordLists_.size(), c.wordLists);
    }
}

// Three labels against an output of two values must be refused while reading, as label and output
// are paired by position when classifying.
TEST(ModelDocumentTest, NetworkOutputMustMatchItsLabels) {
    Entries entries = fullModelEntries();
    entries["net"] = networkEntry(1, {'A', 'B', 'C'}, 2, 4);
    LogCapture log;
    Reading reading(fullModelJson(), entries);
    EXPECT_EQ(reading.error, 1);
    ASSERT_EQ(log.lines.size(), 1u);
    // Only the telling part is searched for, so the text around it in the line may change.
    EXPECT_NE(log.lines[0].find("Network net gives 2 values for 3 labels"), std::string::npos) << log.lines[0];
}

TEST(ModelDocumentTest, EnsembleKeepsAnEmptySlotForAMemberItCannotRead) {
    LogCapture log;
    // Turning the network into type 7, which is not a classifier type, makes the second member
    // unreadable while the first stays valid.
    Reading reading(replaced(fullModelJson(), R"({"type":10,"id":"net")", R"({"type":7,"id":"net")"));
    ASSERT_TRUE(reading.model);
    // The path is walked by hand because FullTree would dereference the second slot as a network,
    // and that slot is null here.
    const auto& vote = static_cast<const VotingClassifier&>(*asModel(*reading.model).processor_->classifier_);
    const auto& ensemble = static_cast<const EnsembleClassifier&>(*vote.classifiers[0]);
    // The size stays 2: the slot is kept empty rather than dropped, so the position of a member in
    // the list still matches the document.
    ASSERT_EQ(ensemble.classifiers.size(), 2u);
    EXPECT_TRUE(ensemble.classifiers[0]);
    EXPECT_FALSE(ensemble.classifiers[1]);
    // Reading went on after the slot: the voter and the weights are there.
    EXPECT_TRUE(ensemble.voter);
    EXPECT_EQ(ensemble.certaintyUpdate, 0.7f);
}

TEST(ModelDocumentTest, EnsembleAveragesOnlyWhenItSaysSo) {
    // The closing brace is part of the searched text, so that the extra member can be put in just
    // before the object ends.
    const std::string weights = R"("qualityBoost":1.0,"certaintyUpdate":0.7})";
    struct Case {
        const char* members;
        bool averaged;
        bool error;
    };
    // Covers the member left out, true, false and a number. The number sets the error flag and
    // leaves averaging off, so 1 is not taken for true.
    for (const Case& c : {Case{"", false, false}, Case{R"(,"averaged":true)", true, false},
                          Case{R"(,"averaged":false)", false, false}, Case{R"(,"averaged":1)", false, true}}) {
        Reading reading(replaced(fullModelJson(), weights,
                                 std::string(R"("qualityBoost":1.0,"certaintyUpdate":0.7)") + c.members + "}"));
        ASSERT_TRUE(reading.model) << c.members;
        const FullTree tree(asModel(*reading.model));
        EXPECT_EQ(tree.ensemble.averaged, c.averaged) << c.members;
        EXPECT_EQ(reading.error != 0, c.error) << c.members;
        // Written back only when set.
        ModelReadError error = 0;
        // One comparison checks both directions: with averaging on, the text must end with the
        // member, and with it off it must not.
        EXPECT_EQ(writeModelDocument(tree.ensemble, error).ends_with(R"("certaintyUpdate":0.699999988079071,"averaged":true})"),
                  c.averaged)
            << writeModelDocument(tree.ensemble, error);
    }
}

TEST(ModelDocumentTest, NestingIsBoundedAndEmptyClassifierListsAreRefused) {
    // The chain hangs below the processor's voting classifier: a chain of n
    // voting classifiers puts its leaf at nesting depth n + 2.
    auto chain = [](int n) {
        std::string deep = R"({"type":13,"id":"leaf"})";
        // Builds from the inside out: each turn wraps the text so far in one more voting
        // classifier, and the result takes the place of the rules classifier.
        for (int i = 0; i < n; ++i) {
            deep = R"({"type":20,"id":"v","classifiers":[)" + deep +
                   R"(],"voter":{"type":21,"id":"q","qualityThreshold":0.5}})";
        }
        return replaced(fullModelJson(), R"({"type":13,"id":"rules"})", deep);
    };
    // A leaf 32 deep is read; one 33 deep is refused.
    for (const auto& [n, tooDeep] : {std::pair{30, false}, std::pair{31, true}}) {
        LogCapture log;
        Reading reading(chain(n));
        EXPECT_EQ(reading.error, tooDeep ? 1 : 0) << n;
        EXPECT_EQ(log.lines, tooDeep ? std::vector<std::string>{"53:json error"} : std::vector<std::string>{}) << n;
    }
    struct Case {
        std::string json;
        const char* line;
    };
    // The same damage in the two kinds of combiner, voting (type 20) and ensemble (type 3). An
    // empty list is refused although the voter beside it is valid.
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
    // The object itself counts as a level: with 127 arrays inside, the depth is 128 and still
    // parsed, while 128 arrays make 129 and are refused. Brackets within a string do not count,
    // even after an escaped quote, which does not end the string. A top level other than an object
    // is refused, as is text after the object unless a NUL comes first.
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
        // A fresh document for each case, so no result of an earlier parse can remain in it.
        rapidjson::Document document;
        EXPECT_EQ(parseModelJson(spanOf(c.text), document), c.parsed) << c.text.substr(0, 20);
    }
    rapidjson::Document document;
    // Fatal, since the lookups below require the keys and array elements to exist.
    ASSERT_TRUE(parseModelJson(spanOf(R"({"k":[1,-2,3.5,"s",true,null,{"n":{}}],"k2":1e39})"), document));
    EXPECT_EQ(document["k"][1].GetInt(), -2);
    EXPECT_TRUE(document["k"][2].IsDouble());
    EXPECT_STREQ(document["k"][3].GetString(), "s");
    EXPECT_TRUE(document["k"][6]["n"].IsObject());
    float value = 0;
    // JSON allows 1e39 and it fits a double, but the largest float is about 3.4e38, so the
    // conversion must report failure rather than give infinity.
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
    // Keeps its ".0", so it reads back as a floating-point number; the model reader refuses an
    // integer in such places.
    writer.Double(1.0);
    writer.Double(0.1);
    // Widening the float first shows its true value, 0.10000000149011612, whereas the double 0.1
    // above has a shorter exact spelling.
    writer.Double(double(0.1f));
    writer.Double(-2e-7);
    // JSON has no form for NaN, so null is written and the text stays valid.
    writer.Double(std::nan(""));
    writer.Bool(false);
    writer.Null();
    writer.StartObject();
    writer.EndObject();
    writer.EndArray();
    writer.Key("z");
    // This is -(2^53 + 1), which a double cannot hold exactly, so the last digit shows that
    // integers are written without passing through one.
    writer.Int64(-9007199254740993);
    writer.EndObject();
    EXPECT_EQ(writer.text(), "{\"a\\\"b\":\"x\\n\\u0001\x7f\xC3\xA9\\\\\",\"n\":[-3,1.0,0.1,0.10000000149011612,-2e-7,"
                             "null,false,null,{}],\"z\":-9007199254740993}");
}

}  // namespace
}  // namespace ocr
