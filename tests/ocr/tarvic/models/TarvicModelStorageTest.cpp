/*
 * Takes recognition models from packed archives to live objects and back to bytes. The storage
 * tests write `.zzip` blobs into a scratch bundle folder, ask a `TarvicModelStorage` for parts of
 * the model by document type, and check objects, pointer identity and exact log lines. Shared data
 * is merged by id across archives, so models loaded later can point at metrics and word lists that
 * came with an earlier one. A registry adds a second lazy level, building its models when they are
 * first asked for. The closing tests cover metrics lookup by font, the refusal to serialize a
 * storage, and an archive that is written and read again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/runtime/ResourceArchive.h"
#include "core/runtime/ResourceBundle.h"
#include "core/runtime/RetainedResources.h"
#include "ocr/tarvic/models/ModelArchive.h"
#include "ocr/tarvic/models/TarvicModel.h"
#include "ocr/tarvic/models/TarvicModelRegistry.h"
#include "ocr/tarvic/models/TarvicModelStorage.h"
#include "tests/ocr/tarvic/models/ModelTestSupport.h"

namespace ocr {
namespace {

using namespace ocr::testing;
namespace fs = std::filesystem;

// Binary mode keeps the blob byte for byte, and an existing file is replaced. The parent folder
// must exist, since the stream creates none.
void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/// A scratch bundle folder that the storage reads model archives from. Each
/// test uses document types of its own: read archives stay retained for the
/// life of the process.
class TarvicModelStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tarvic-models-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        bundle_ = pattern;
        qzx::setResourcesBundlePath(bundle_.string());
    }
    void TearDown() override {
        // The bundle path outlives the fixture, so it is reset before the folder it names is
        // deleted.
        qzx::setResourcesBundlePath("");
        fs::remove_all(bundle_);
    }

    // The file name has to match the name the storage derives from the document type: type 9, for
    // example, looks for `model_kosovo.zzip`.
    void install(const char* resource, const std::vector<uint8_t>& blob) {
        writeFile(bundle_ / (std::string(resource) + ".zzip"), blob);
    }

    // The document type alone picks the archive here; the other options keep their defaults.
    static TarvicEngineOptions optionsFor(DocumentType documentType) {
        TarvicEngineOptions options;
        options.documentType_ = documentType;
        return options;
    }

    fs::path bundle_;
};

// Both constants must agree with `classesNmr` and `featuresNmr` in the JSON below, and their
// product, 192, is the number of floats in the `means` entry.
constexpr int kClasses = 3;
constexpr int kFeatures = 64;

/// A general model as a folder: nearest class means over direction
/// histograms (a 22-pixel normaliser in blocks of 5: 4 × 4 × 4 features),
/// character metrics and an English word list.
void writeGeneralModelFolder(const fs::path& folder) {
    fs::create_directories(folder);
    // The ids "metrics" and "english" are what the model's `charData` and `dict` fields refer to.
    // Font 255 is the wildcard, so code 65 is served for every font but code 103 for font 21
    // alone.
    writeFile(folder / "TarvicSharedData.json",
              bytesOf(R"({"type":16,"charData":{"data":[{"obj":{"type":6,"id":"metrics","data":[)"
                      R"({"code":65,"font":255,"ratio":0.7,"pointSizePct":1.0},)"
                      R"({"code":103,"font":21,"ratio":0.55,"pointSizePct":0.8}]}}]},)"
                      R"("dicts":{"data":[{"obj":{"type":5,"id":"english","words":["cab","cabin","bag"]}}]}})"));
    writeFile(folder / "TarvicModel.json",
              bytesOf(R"({"type":7,"id":"general","processor":{"type":22,"id":"proc","classifier":)"
                      R"({"type":0,"id":"ncm","path":"means","classesNmr":3,"featuresNmr":64,)"
                      R"("classes":[{"code":65,"font":255},{"code":66,"font":255},{"code":103,"font":21}],)"
                      R"("featureExtractor":{"type":1,"id":"dh","normalizer":{"type":14,"id":"norm","dim":20,)"
                      R"("padding":1,"margin":0.0,"useSquaring":false,"useProcessed":true},"blockDim":5,"directions":0},)"
                      R"("maxError":1000.0,"certainThreshold":0.8,"candidateQualityThreshold":0.2,"classNmr":3}},)"
                      R"("dictionary":{"type":17,"id":"en","language":1,"dict":"english"},"charData":"metrics"})"));
    // Value i is -1 + 0.125 * i, stored class after class. These steps are exact in binary
    // floating point, which lets the test compare means with plain equality.
    writeFile(folder / "means", floatEntry(kClasses * kFeatures, -1.0f, 0.125f));
}

// Follows one model from a folder through packing, loading and lookup, then removes the file to
// show where later requests are served from.
TEST_F(TarvicModelStorageTest, PackedGeneralModelLoadsOnceThroughTheBundle) {
    std::vector<uint8_t> blob;
    std::string error;
    // The unpacked folder is only the input of the packer; the storage reads the blob installed
    // under `model_general`.
    writeGeneralModelFolder(bundle_ / "general");
    ASSERT_TRUE(packModelFolder((bundle_ / "general").string(), blob, error)) << error;
    install("model_general", blob);

    TarvicModelStorage storage;
    const TarvicEngineOptions options = optionsFor(14);
    TarvicCharRecognitionProcessor* processor = storage.processorFor(options);
    ASSERT_TRUE(processor);
    // Must be fatal: the cast below is valid only for this classifier type.
    ASSERT_EQ(processor->classifier_->typeCode(), kNcmClassifierType);
    const auto& ncm = static_cast<const NcmClassifier&>(*processor->classifier_);
    ASSERT_EQ(ncm.classes.size(), size_t(kClasses));
    EXPECT_EQ(ncm.classes[2].code, 103);
    EXPECT_EQ(ncm.classes[2].font, 21);
    EXPECT_EQ(ncm.classes[0].mean[0], -1.0f);
    // The last float of the table, index 2 * 64 + 63 = 191, gives -1 + 23.875 = 22.875, so a
    // shifted or transposed table would show here.
    EXPECT_EQ(ncm.classes[2].mean[kFeatures - 1], -1.0f + 0.125f * float(kClasses * kFeatures - 1));
    // Same pointer, not an equal copy: the processor owns the classifier and the storage hands out
    // that very object.
    EXPECT_EQ(storage.classifierFor(options), processor->classifier_.get());

    const Dictionary* dictionary = storage.dictionaryFor(options);
    ASSERT_TRUE(dictionary);
    EXPECT_TRUE(dictionary->supportsLanguage(1));
    EXPECT_TRUE(static_cast<const LanguageDictionary*>(dictionary)->wordList->contains("cabin"));
    const CharData* metrics = storage.charDataFor(options);
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->find({103, 21})->ratio, 0.55f);
    // No entry names font 4; the wildcard entry of code 65 answers.
    EXPECT_EQ(metrics->find({65, 4})->pointSizePct, 1.0f);
    // Code 103 has metrics for font 21 and no wildcard, so font 22 finds nothing.
    EXPECT_FALSE(metrics->find({103, 22}));
    EXPECT_EQ(storage.sharedData().wordLists_.size(), 1u);

    // Nothing is read again: neither by this storage nor, from the retained
    // bytes, by the next one, even with the file gone.
    fs::remove(bundle_ / "model_general.zzip");
    EXPECT_EQ(storage.processorFor(options), processor);
    const qzx::RetainedLookup retained = qzx::findRetainedResource("model_general");
    ASSERT_TRUE(retained.found);
    // What is retained is the packed blob itself, not the models built from it, so a new storage
    // has to build its own.
    EXPECT_EQ(*qzx::retainedResources()[retained.position].data, blob);
    TarvicModelStorage second;
    EXPECT_TRUE(second.processorFor(options));
}

// Covers three ways to fail: no file, a readable archive with a bad model, and bytes that are no
// archive. In each case requests return null and a repeated request stays silent.
TEST_F(TarvicModelStorageTest, MissingOrFailingArchivesGiveNoModelSetAndAreNotRetried) {
    // model_kosovo is absent from the bundle.
    {
        LogCapture log;
        TarvicModelStorage storage;
        EXPECT_FALSE(storage.processorFor(optionsFor(9)));
        // The second request must not log again, as the expectation below holds exactly one line
        // for both calls.
        EXPECT_FALSE(storage.dictionaryFor(optionsFor(9)));
        // The process goes on, and the line says why.
        EXPECT_EQ(log.lines, std::vector<std::string>{"42:Failed to load resource model_kosovo: " +
                                                      (bundle_ / "model_kosovo.zzip").string() +
                                                      ": no such file or directory"});
        // A failed read leaves no retained entry behind.
        EXPECT_FALSE(qzx::findRetainedResource("model_kosovo").found);
    }
    // model_uk holds a model with one reading failure; model_eudl is no blob.
    Entries entries = fullModelEntries();
    entries["TarvicSharedData"] = bytesOf(kSharedDataJson);
    // The sole change is an integer 0 in place of 0.1. The general model above loads with 0.0, so
    // it is the number's form that is refused, not its value.
    entries["TarvicModel"] = bytesOf(replaced(fullModelJson(), R"("margin":0.1)", R"("margin":0)"));
    install("model_uk", blobOf(entries));
    install("model_eudl", bytesOf("not an archive"));
    // Type 6 maps to `model_uk` and type 7 to `model_eudl`.
    for (DocumentType documentType : {DocumentType(6), DocumentType(7)}) {
        LogCapture log;
        TarvicModelStorage storage;
        const TarvicEngineOptions options = optionsFor(documentType);
        EXPECT_FALSE(storage.processorFor(options));
        EXPECT_FALSE(storage.charDataFor(options));
        EXPECT_FALSE(storage.classifierFor(options));
        // The shared entry of `model_uk` is the same JSON that loads in other tests, yet none of
        // it reaches the storage when the model beside it fails.
        EXPECT_TRUE(storage.sharedData().charData_.entries().empty());
        ASSERT_FALSE(log.lines.empty());
        if (documentType == 6) {
            EXPECT_EQ(log.lines.front(), "118:json error");
        }
        // Logged once: the failed type is remembered.
        const size_t logged = log.lines.size();
        EXPECT_FALSE(storage.modelFor(documentType));
        EXPECT_EQ(log.lines.size(), logged);
    }
}

TEST_F(TarvicModelStorageTest, FirstArchiveKeepsSharedIdsForLaterModels) {
    // Builds archives whose shared data use the same ids, "metrics" and "english", with different
    // contents, so a lookup reveals which archive supplied the definition.
    auto archive = [](const char* ratio, const char* extraWords) {
        Entries entries = fullModelEntries();
        entries["TarvicSharedData"] = bytesOf(
            replaced(replaced(kSharedDataJson, R"("ratio":0.5)", std::string(R"("ratio":)") + ratio),
                     R"("words":["cab","cabin"])", std::string(R"("words":[)") + extraWords + "]"));
        entries["TarvicModel"] = bytesOf(fullModelJson());
        return blobOf(entries);
    };
    install("model_austrian", archive("0.25", R"("first")"));
    install("model_german", archive("0.9", R"("second")"));
    LogCapture log;
    TarvicModelStorage storage;
    // The order of these requests decides the outcome: type 0 loads `model_austrian` first, so its
    // definitions are the ones that stay.
    const CharData* first = storage.charDataFor(optionsFor(0));
    ASSERT_TRUE(first);
    EXPECT_TRUE(log.messages.empty());
    const CharData* second = storage.charDataFor(optionsFor(1));
    // The German model is bound to the Austrian metrics object, hence the ratio 0.25 and not its
    // own 0.9.
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->find({49, 7})->ratio, 0.25f);
    const auto* words = static_cast<const LanguageDictionary*>(storage.dictionaryFor(optionsFor(1)))->wordList;
    EXPECT_EQ(words->words(), std::vector<std::string>{"first"});
    EXPECT_EQ(log.messages, (std::vector<std::string>{
                                "Shared data already holds CharData \"metrics\"; the first definition stays",
                                "Shared data already holds word list \"english\"; the first definition stays"}));
    // A clash of ids is a warning and does not stop the second model from loading.
    EXPECT_EQ(log.levels, (std::vector<qzx::LogLevel>{qzx::kLogWarning, qzx::kLogWarning}));
}

// The archive's main entry is a registry, which maps document types to further entries of the same
// archive.
TEST_F(TarvicModelStorageTest, RegistryReadsEachModelOnFirstUse) {
    Entries entries = fullModelEntries();
    entries["TarvicSharedData"] = bytesOf(kSharedDataJson);
    // Type 3 is listed twice, `m_gone` has no entry, `m_bad` fails to read, and type 6 points back
    // at the registry's own entry.
    entries["TarvicModel"] = bytesOf(
        R"({"type":8,"id":"reg","models":[{"documentType":3,"modelPath":"m_a"},{"documentType":4,"modelPath":"m_gone"},)"
        R"({"documentType":5,"modelPath":"m_bad"},{"documentType":3,"modelPath":"m_b"},)"
        R"({"documentType":6,"modelPath":"TarvicModel"}]})");
    // The ids are changed so the test can tell which of the two type 3 entries was used.
    entries["m_a"] = bytesOf(replaced(fullModelJson(), R"("id":"full")", R"("id":"a")"));
    entries["m_b"] = bytesOf(replaced(fullModelJson(), R"("id":"full")", R"("id":"b")"));
    entries["m_bad"] = bytesOf(replaced(fullModelJson(), R"("blockDim":5)", R"("blockDim":6)"));
    install("model_dutch", blobOf(entries));

    TarvicModelStorage storage;
    // The processor request passes through the registry to the model of type 3, while `modelFor`
    // on the storage below returns the registry itself.
    ASSERT_TRUE(storage.processorFor(optionsFor(3)));
    auto* registry = static_cast<TarvicModelRegistry*>(storage.modelFor(3));
    ASSERT_EQ(registry->typeCode(), kTarvicModelRegistryType);
    TarvicModel* model = registry->modelFor(3);
    ASSERT_TRUE(model);
    // Of two entries for one document type, the later one counts.
    EXPECT_EQ(model->id_, "b");
    EXPECT_EQ(registry->modelFor(3), model);
    // Models built by the registry resolve their ids against the storage's shared data.
    EXPECT_EQ(model->charData_, storage.sharedData().charData_.find("metrics"));

    struct Case {
        DocumentType documentType;
        std::vector<std::string> lines;
    };
    // The order matters: the second case for type 5 expects silence because the first one has
    // already failed. Type 7 is not listed in the registry at all.
    const Case cases[] = {
        {4, {"83:Error reading model from cfs with file path m_gone"}},
        {5, {"191:json error", "90:Error creating model from buffer in cfs with file path m_bad"}},
        {6, {"90:Error creating model from buffer in cfs with file path TarvicModel"}},
        {7, {"126:Unknown model type eudl"}},
        {5, {}},  // a failed entry is not read again
    };
    for (const Case& c : cases) {
        // A fresh capture per case keeps earlier lines out of the comparison.
        LogCapture log;
        EXPECT_FALSE(registry->modelFor(c.documentType));
        EXPECT_EQ(log.lines, c.lines) << int(c.documentType);
    }
}

TEST(CharDataTest, WildcardFontsServeEveryFontAndLaterEntriesReplaceMatchingOnes) {
    CharData data("d");
    data.insert({49, 255}, {0.5f, 0.1f});
    data.insert({65, 3}, {0.7f, 0.2f});
    data.insert({65, 4}, {0.8f, 0.3f});
    data.insert({66, 4}, {0.9f, 0.4f});
    data.insert({66, 255}, {1.1f, 0.5f});  // replaces (66, 4)
    data.insert({65, 4}, {0.6f, 0.6f});    // replaces (65, 4)
    struct Case {
        OcrCharKey key;
        float ratio;  // 0: none
    };
    // Code 65 has fonts 3 and 4 but no wildcard, so font 5 misses, while asking for font 255
    // matches any font and yields font 3's 0.7.
    const Case cases[] = {
        {{49, 0}, 0.5f}, {{49, 255}, 0.5f}, {{65, 3}, 0.7f}, {{65, 4}, 0.6f}, {{65, 5}, 0},
        {{65, 255}, 0.7f}, {{66, 4}, 1.1f}, {{66, 9}, 1.1f}, {{50, 0}, 0},
    };
    for (const Case& c : cases) {
        const CharMetricsRef found = data.find(c.key);
        // A miss is mapped to 0, which works because no inserted ratio is 0.
        EXPECT_EQ(found ? found->ratio : 0.0f, c.ratio) << c.key.code << "/" << int(c.key.font);
    }
    // Six insertions, of which two replaced an entry, leave four.
    EXPECT_EQ(data.size(), 4u);
    ModelReadError error = 0;
    // The floats are written widened to double, so 0.1f appears as 0.10000000149011612. Entries
    // come out by code, then font.
    EXPECT_EQ(writeModelDocument(data, error),
              R"({"type":6,"id":"d","data":[{"code":49,"font":255,"ratio":0.5,"pointSizePct":0.10000000149011612},)"
              R"({"code":65,"font":3,"ratio":0.699999988079071,"pointSizePct":0.20000000298023225},)"
              R"({"code":65,"font":4,"ratio":0.6000000238418579,"pointSizePct":0.6000000238418579},)"
              R"({"code":66,"font":255,"ratio":1.100000023841858,"pointSizePct":0.5}]})");
    EXPECT_EQ(error, 0);
}

TEST(TarvicModelStorageWriteTest, StorageIsNoDocument) {
    TarvicModelStorage storage;
    ModelReadError error = 0;
    ModelJsonWriter writer;
    writer.StartObject();
    // The refusal shows in the error code; no key is written, so the object opened by the test
    // closes empty.
    storage.serialize(writer, error);
    writer.EndObject();
    EXPECT_EQ(error, 37);
    EXPECT_EQ(writer.text(), "{}");
}

}  // namespace
}  // namespace ocr

namespace ocr {
namespace {

using namespace ocr::testing;

// A round trip: a model read from one archive is put into a new registry, written, read again and
// built from the written bytes.
TEST(ModelArchiveWriteTest, BuiltRegistryIsWrittenWithItsModelsAndBinaryEntries) {
    Entries entries = fullModelEntries();
    entries["TarvicSharedData"] = bytesOf(kSharedDataJson);
    entries["TarvicModel"] = bytesOf(fullModelJson());
    const qzx::CfsRef cfs = cfsOf(entries);
    ModelArchiveContents built;
    // No outer shared data is passed, so the model's ids resolve within the archive's own shared
    // entry.
    ASSERT_TRUE(readModelArchive(*cfs, nullptr, built));

    TarvicModelRegistry registry;
    registry.id_ = "built";
    // `release` moves ownership out of `built` and into the registry, so `built.model` is null
    // from here on. `built.sharedData` stays behind and is still needed for the write.
    registry.addModel(11, "mrtd_model", std::unique_ptr<TarvicModel>(static_cast<TarvicModel*>(built.model.release())));
    std::vector<uint8_t> blob;
    ASSERT_TRUE(writeModelArchive(*built.sharedData, registry, blob));

    const qzx::CfsRef written = qzx::loadResourceArchive(blob.data(), blob.data() + blob.size());
    ASSERT_TRUE(written);
    std::vector<std::string> names;
    for (const auto& entry : written->entries()) names.push_back(entry.first);
    // The registry now takes the `TarvicModel` entry and the model sits under its registered path;
    // the binary tables it refers to are carried along under their old names.
    EXPECT_EQ(names, (std::vector<std::string>{"TarvicModel", "TarvicSharedData", "means", "mrtd_model", "net",
                                               "plainMeans"}));
    EXPECT_TRUE(std::ranges::equal(written->find("means"), entries["means"]));

    TarvicSharedData merged;
    ModelArchiveContents reread;
    ASSERT_TRUE(readModelArchive(*written, &merged, reread));
    // The merge has to come before `modelFor`: the registry builds its model on that call and
    // looks up "metrics" in `merged`.
    merged.mergeFrom(*reread.sharedData);
    auto& registryRead = static_cast<TarvicModelRegistry&>(*reread.model);
    TarvicModel* model = registryRead.modelFor(11);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->id_, "full");
    EXPECT_EQ(model->charData_, merged.charData_.find("metrics"));

    // A registry whose model is not built cannot be written.
    TarvicModelRegistry unread;
    unread.addModel(3, "missing", nullptr);
    LogCapture log;
    EXPECT_FALSE(writeModelArchive(merged, unread, blob));
    // The vector still held the first archive, so this shows that a failed write clears its
    // output.
    EXPECT_TRUE(blob.empty());
    EXPECT_EQ(log.messages, std::vector<std::string>{"The model of dutch_slip at missing is not built"});
}

}  // namespace
}  // namespace ocr
