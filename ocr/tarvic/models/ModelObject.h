#pragma once
// Base of every object of the classic engine's models, their type codes, and
// the JSON writing shared by all of them.

#include <cstdint>
#include <functional>
#include <string>

#include "ocr/tarvic/models/ModelJsonWriter.h"

namespace ocr {

/// One flag shared by every reader of a document: 0 at the start, 1 after any
/// reading failure; the storage's serialize sets 37.
using ModelReadError = int32_t;

/// The JSON "type" of each model object.
enum ModelTypeCode : int32_t {
    kNcmClassifierType = 0,
    kDirectionHistogramFeaturesType = 1,
    kPcaFeaturesType = 2,
    kEnsembleClassifierType = 3,
    kHardlistVoterType = 4,
    kWordListType = 5,
    kCharDataType = 6,
    kTarvicModelType = 7,
    kTarvicModelRegistryType = 8,
    kTarvicModelStorageType = 9,
    kNetworkClassifierType = 10,
    kMinMaxFeaturesType = 11,
    kPlainFeaturesType = 12,
    kCompositeClassifierType = 13,
    kCharNormalizerType = 14,
    kSineCharNormalizerType = 15,
    kTarvicSharedDataType = 16,
    kLanguageDictionaryType = 17,
    kDictionaryGroupType = 18,
    kEmptyDictionaryType = 19,
    kVotingClassifierType = 20,
    kQualityVoterType = 21,
    kTarvicCharRecognitionProcessorType = 22,
};

/// Class name of a type code ("NcmClassifier", ...); "?" for other values.
const char* modelTypeName(int32_t typeCode);

class ModelObject;
/// Receives (role, object) for each object nested in or named by another.
using ModelChildVisitor = std::function<void(const char* role, const ModelObject& child)>;

/// A named model object. Objects nested in the JSON are owned by the object
/// that holds them; objects reached by name are owned by the shared data.
class ModelObject {
public:
    ModelObject() = default;
    explicit ModelObject(std::string id) : id_(std::move(id)) {}
    ModelObject(const ModelObject&) = delete;
    ModelObject& operator=(const ModelObject&) = delete;
    virtual ~ModelObject() = default;

    /// Writes the object's own members into the writer's current object.
    virtual void serialize(ModelJsonWriter& writer, ModelReadError& error) const = 0;
    virtual int32_t typeCode() const = 0;

    /// Calls `visit` for every object this one owns or names, in the order
    /// they are written. Nothing by default.
    virtual void forEachChild(const ModelChildVisitor& visit) const { (void)visit; }

    std::string id_;
};

/// Writes {"type", "id", members...} for a nested object; null for none.
void writeNestedModelObject(ModelJsonWriter& writer, const ModelObject* object, ModelReadError& error);

/// The JSON text of a whole document whose root is `object`.
std::string writeModelDocument(const ModelObject& object, ModelReadError& error);

/// Writers of the plain member kinds.
void writeKey(ModelJsonWriter& writer, const char* key);
void writeString(ModelJsonWriter& writer, const char* key, const std::string& value);
void writeInt(ModelJsonWriter& writer, const char* key, int64_t value);
/// Floats are written as doubles.
void writeFloat(ModelJsonWriter& writer, const char* key, float value);
void writeBool(ModelJsonWriter& writer, const char* key, bool value);

}  // namespace ocr
