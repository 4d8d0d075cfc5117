/*
 * Fills the classifiers from model JSON and from the binary archive entries that the JSON names,
 * and writes their settings back. Readers return nothing: they stop at the first failure and leave
 * the object partly filled, so a caller has to look at the error state behind the context. The
 * nearest-mean reader checks its counts against the entry's size before it copies rows, and the
 * network reader keeps a loaded network only after checking its kind and output count.
 */
#include "ocr/tarvic/models/Classifier.h"

#include <cstring>

#include "core/runtime/Log.h"
#include "ocr/tarvic/models/ModelReaders.h"
#include "ocr/vexnet/Linear.h"
#include "ocr/vexnet/TorchStage.h"

namespace ocr {

namespace {

// Assembles the bits lowest byte first, so the result depends neither on the machine's byte order
// nor on the alignment of p. The bytes 00 00 80 3F give 0x3F800000, which is 1.0.
float floatAt(const uint8_t* p) {
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The inverse of floatAt: 1.0 appends 00 00 80 3F.
void appendFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(bits >> shift));
}

// Without an archive the span has null data, which the readers handle as a missing entry.
std::span<const uint8_t> findEntry(const ModelReadContext& context, const std::string& name) {
    return context.cfs ? context.cfs->find(name) : std::span<const uint8_t>();
}

// A binary entry that a model object names is not in the archive.
void reportMissingEntry(ModelReadContext& context, int line, const std::string& name) {
    qzx::log(qzx::kLogError, "func", "line", line, "Model entry %s is missing or empty", name.c_str());
    if (context.error) *context.error = 1;
}

}  // namespace

void NcmClassifier::readMembers(const JsonValue& object, ModelReadContext& context) {
    int64_t classesNmr = 0;
    int64_t featuresNmr = 0;
    if (!readStringMember(object, "path", context, 146, 147, path)) return;
    if (!readInt64Member(object, "classesNmr", context, 150, 151, classesNmr)) return;
    if (!readInt64Member(object, "featuresNmr", context, 154, 155, featuresNmr)) return;
    const std::span<const uint8_t> means = findEntry(context, path);
    if (!means.data() || means.empty()) {
        reportMissingEntry(context, 160, path);
        return;
    }
    // Both counts are at most the number of floats, so the product fits.
    const int64_t floats = int64_t(means.size() / 4);
    // The size must match exactly: 3 classes of 4 features need 48 bytes. The copy loop below has
    // no bounds check of its own and relies on this.
    if (classesNmr < 1 || featuresNmr < 1 || classesNmr > floats || featuresNmr > floats ||
        uint64_t(classesNmr) * uint64_t(featuresNmr) * 4 != means.size()) {
        // The entry is binary: its size, not the JSON, is what is wrong.
        qzx::log(qzx::kLogError, "func", "line", 161,
                 "Model entry %s holds %zu bytes, not the means of %lld classes of %lld features (4 bytes each)",
                 path.c_str(), means.size(), (long long)classesNmr, (long long)featuresNmr);
        if (context.error) *context.error = 1;
        return;
    }
    const JsonValue* list = readArrayMember(object, "classes", context, 165, 166);
    if (!list) return;
    // Each listed class consumes one row of means, so a longer list would read past the entry and
    // a shorter one would leave rows unused.
    if (int64_t(list->Size()) != classesNmr) {
        reportJsonError(context, 166);
        return;
    }
    classes.reserve(size_t(classesNmr));
    // Moves on through the whole entry and is not reset per class: with 4 features the second
    // class starts at byte 16.
    const uint8_t* row = means.data();
    for (const JsonValue& element : list->GetArray()) {
        OcrCharKey key;
        if (!readCharKey(element, context, 166, 173, 174, 177, 178, key)) return;
        NcmClass& c = classes.emplace_back();
        c.code = key.code;
        c.font = key.font;
        c.mean.resize(size_t(featuresNmr));
        for (float& v : c.mean) {
            v = floatAt(row);
            row += 4;
        }
    }
    const JsonValue* json = readObjectMember(object, "featureExtractor", context, 189, 190);
    if (!json) return;
    // The result is not checked here; while it is null, classify returns without candidates.
    featureExtractor = readFeatureExtractor(*json, context);
    if (!readNumberMember(object, "maxError", context, 193, 194, maxError)) return;
    if (!readNumberMember(object, "certainThreshold", context, 197, 198, certainThreshold)) return;
    if (!readNumberMember(object, "candidateQualityThreshold", context, 201, 202, candidateQualityThreshold)) return;
    if (!readIntMember(object, "classNmr", context, 205, 206, classNmr)) return;
    // Distances are kept per class and candidates listed per scored class.
    if (int64_t(classNmr) != int64_t(classes.size())) reportJsonError(context, 206);
}

// Writes the rows in the order of the class list, which is how readMembers pairs them again; a row
// carries no code of its own.
std::vector<uint8_t> NcmClassifier::meansEntry() const {
    std::vector<uint8_t> bytes;
    for (const NcmClass& c : classes) {
        for (float v : c.mean) appendFloat(bytes, v);
    }
    return bytes;
}

void NcmClassifier::serialize(ModelJsonWriter& writer, ModelReadError& error) const {
    writeString(writer, "path", path);
    writeInt(writer, "classesNmr", int64_t(classes.size()));
    // The first class stands for all of them, since reading gives every mean the same length.
    writeInt(writer, "featuresNmr", classes.empty() ? 0 : int64_t(classes.front().mean.size()));
    writer.Key("classes");
    writer.StartArray();
    for (const NcmClass& c : classes) {
        writer.StartObject();
        writeInt(writer, "code", c.code);
        writeInt(writer, "font", c.font);
        writer.EndObject();
    }
    writer.EndArray();
    writeKey(writer, "featureExtractor");
    writeNestedModelObject(writer, featureExtractor.get(), error);
    writeFloat(writer, "maxError", maxError);
    writeFloat(writer, "certainThreshold", certainThreshold);
    writeFloat(writer, "candidateQualityThreshold", candidateQualityThreshold);
    writeInt(writer, "classNmr", classNmr);
}

void NcmClassifier::forEachChild(const ModelChildVisitor& visit) const {
    if (featureExtractor) visit("featureExtractor", *featureExtractor);
}

// Walks the layers in order and lets later ones override earlier ones: fully connected layers of
// 128 and then 36 outputs give 36, and a layer of type 7 after them gives -1. A nested sequence
// replaces the size with its own result, so one without a fully connected layer also gives -1.
int64_t networkOutputSize(const vexnet::Sequential& network) {
    int64_t size = -1;
    for (const auto& layer : network.layers()) {
        switch (layer->typeCode()) {
            case 1: size = networkOutputSize(static_cast<const vexnet::Sequential&>(*layer)); break;
            case 5: size = static_cast<const vexnet::Linear&>(*layer).outputSize(); break;
            case 7:
            case 10: size = -1; break;  // depends on the input's size
            default: break;             // keeps the number of values
        }
    }
    return size;
}

void NetworkClassifier::readMembers(const JsonValue& object, ModelReadContext& context) {
    if (!readStringMember(object, "model_path", context, 124, 125, modelPath)) return;
    const std::span<const uint8_t> entry = findEntry(context, modelPath);
    if (!entry.data()) {
        reportMissingEntry(context, 131, modelPath);
        return;
    }
    vexnet::WordStream words(entry);
    std::unique_ptr<vexnet::Sequential> loaded = vexnet::TorchStage::loadFromStream(words);
    if (!loaded) {
        if (context.error) *context.error = 1;
        return;
    }
    // These are the two kinds for which classify knows an input shape.
    if (loaded->kind() != 0 && loaded->kind() != 1) {
        qzx::log(qzx::kLogError, "func", "line", 120, "Undefined network type");
        if (context.error) *context.error = 1;
        return;
    }
    const int64_t outputs = networkOutputSize(*loaded);
    // A size of -1 cannot be compared and passes; classify then scores only as many labels as the
    // output has values.
    if (outputs >= 0 && uint64_t(outputs) != loaded->labels().size()) {
        qzx::log(qzx::kLogError, "func", "line", __LINE__, "Network %s gives %lld values for %zu labels",
                 modelPath.c_str(), (long long)outputs, loaded->labels().size());
        if (context.error) *context.error = 1;
        return;
    }
    // Stored only after the checks, so a refused stream leaves the member as it was. In a new
    // object that is null, and classify then gives no candidates.
    network = std::move(loaded);
    const JsonValue* json = readObjectMember(object, "feature_extractor", context, 146, 147);
    if (!json) return;
    featureExtractor = readFeatureExtractor(*json, context);
    if (!readNumberMember(object, "certain_threshold", context, 150, 151, certainThreshold)) return;
    readNumberMember(object, "quality_threshold", context, 154, 155, qualityThreshold);
}

void NetworkClassifier::serialize(ModelJsonWriter& writer, ModelReadError& error) const {
    writeString(writer, "model_path", modelPath);
    writeKey(writer, "feature_extractor");
    writeNestedModelObject(writer, featureExtractor.get(), error);
    writeFloat(writer, "certain_threshold", certainThreshold);
    writeFloat(writer, "quality_threshold", qualityThreshold);
}

void NetworkClassifier::forEachChild(const ModelChildVisitor& visit) const {
    if (featureExtractor) visit("feature_extractor", *featureExtractor);
}

// The constructor creates the rules, so there is no state to write.
void CompositeClassifier::serialize(ModelJsonWriter&, ModelReadError&) const {}

}  // namespace ocr
