/*
 * Writes model objects as nested JSON through one shared writer. writeNestedModelObject opens the
 * object, writes the common head and lets the virtual serialize() add the rest, which may come
 * back here for nested objects.
 */
#include "ocr/tarvic/models/ModelObject.h"

namespace ocr {

const char* modelTypeName(int32_t typeCode) {
    static const char* const names[] = {
        "NcmClassifier",      "DirectionHistogramFeatures", "PcaFeatures",         "EnsembleClassifier",
        "HardlistVoter",      "WordList",                   "CharData",            "TarvicModel",
        "TarvicModelRegistry", "TarvicModelStorage",        "NetworkClassifier",   "MinMaxFeatures",
        "PlainFeatures",      "CompositeClassifier",        "CharNormalizer",      "SineCharNormalizer",
        "TarvicSharedData",   "LanguageDictionary",         "DictionaryGroup",     "EmptyDictionary",
        "VotingClassifier",   "QualityVoter",               "TarvicCharRecognitionProcessor",
    };
    // The code is the index into the table, so the names must keep the order of ModelTypeCode: 17
    // gives "LanguageDictionary".
    if (typeCode < 0 || typeCode >= int32_t(std::size(names))) return "?";
    return names[typeCode];
}

void writeKey(ModelJsonWriter& writer, const char* key) { writer.Key(key); }

void writeString(ModelJsonWriter& writer, const char* key, const std::string& value) {
    writer.Key(key);
    writer.String(value);
}

void writeInt(ModelJsonWriter& writer, const char* key, int64_t value) {
    writer.Key(key);
    writer.Int64(value);
}

void writeFloat(ModelJsonWriter& writer, const char* key, float value) {
    writer.Key(key);
    // Widening is exact, so 0.1f appears as 0.10000000149011612 and reads back to the same float.
    writer.Double(double(value));
}

void writeBool(ModelJsonWriter& writer, const char* key, bool value) {
    writer.Key(key);
    writer.Bool(value);
}

void writeNestedModelObject(ModelJsonWriter& writer, const ModelObject* object, ModelReadError& error) {
    if (!object) {
        // The caller has usually written a key already, so a missing object still needs a value.
        writer.Null();
        return;
    }
    writer.StartObject();
    writer.Key("type");
    writer.Int(object->typeCode());
    writeString(writer, "id", object->id_);
    object->serialize(writer, error);
    writer.EndObject();
}

std::string writeModelDocument(const ModelObject& object, ModelReadError& error) {
    ModelJsonWriter writer;
    writeNestedModelObject(writer, &object, error);
    // The text is returned whatever `error` holds; the caller has to look at it.
    return writer.text();
}

}  // namespace ocr
